/*
 * Checks response values on their own, with no server, socket or file: the paths are only stored,
 * so "/f" need not exist. The cases cover header order and replacement, the length known for
 * different bodies, the wording of the 413 answer and the form of multipart boundaries.
 */
#include "preview/PreviewResponse.h"

#include <gtest/gtest.h>

#include <set>

namespace pelorin {
namespace {

TEST(PreviewResponse, CarriesTheStandardHeadersWhichExtraHeadersReplace) {
    PreviewResponse plain(200, "text/css", PreviewResponse::EmptyBody{});
    PreviewResponse::Headers expected = {{"Cache-Control", "max-age=0, no-cache, no-store, must-revalidate"},
                                         {"Strict-Transport-Security", "max-age=0"},
                                         {"Accept-Ranges", "bytes"},
                                         {"Content-Type", "text/css"}};
    // Compares the whole list, so a change of order or an added standard header fails here too.
    EXPECT_EQ(plain.headers(), expected);
    // Cross-origin reads are never opened to every origin.
    EXPECT_FALSE(plain.header("Access-Control-Allow-Origin"));

    // The lower-case name shows that replacement ignores case and keeps the caller's spelling.
    // Without a content type there is no Content-Type header at all.
    PreviewResponse replaced(200, std::nullopt, PreviewResponse::EmptyBody{},
                             {{"cache-control", "no-cache"}, {"Location", "/x"}});
    PreviewResponse::Headers expectedReplaced = {{"Strict-Transport-Security", "max-age=0"},
                                                 {"Accept-Ranges", "bytes"},
                                                 {"cache-control", "no-cache"},
                                                 {"Location", "/x"}};
    EXPECT_EQ(replaced.headers(), expectedReplaced);
}

TEST(PreviewResponse, KnowsItsContentLengthExceptForMultipartBodies) {
    // Spans are given as start and length, so this one covers bytes 10 to 14.
    ByteRangeSet one({{10, 5}});
    ByteRangeSet two({{0, 1}, {5, 1}});
    EXPECT_EQ(PreviewResponse::file("/f", 1234, "text/plain").contentLength(), 1234u);
    EXPECT_EQ(PreviewResponse::singleRange("/f", 100, one, "text/plain").contentLength(), 5u);
    EXPECT_EQ(PreviewResponse::multipartRanges("/f", 100, two, "text/plain").contentLength(), std::nullopt);
    EXPECT_EQ(PreviewResponse::unsatisfiableRange(100).contentLength(), 0u);
    // The length of the text "400 Bad Request".
    EXPECT_EQ(PreviewResponse::badRequest().contentLength(), 15u);
    EXPECT_EQ(PreviewResponse::singleRange("/f", 100, one, "t").header("Content-Range"), "bytes 10-14/100");
    // An empty set turns the single-range answer into a 416.
    EXPECT_EQ(PreviewResponse::singleRange("/f", 100, ByteRangeSet(), "t").status(), 416);
    EXPECT_EQ(PreviewResponse::unsatisfiableRange(100).header("Content-Range"), "bytes */100");
}

TEST(PreviewResponse, PayloadTooLargeNamesTheLimitInMegabytesAndCloses) {
    // 1000 times 1048576, so the division in the message leaves no remainder.
    auto response = PreviewResponse::payloadTooLarge(1048576000);
    EXPECT_EQ(response.status(), 413);
    EXPECT_EQ(std::get<PreviewResponse::BytesBody>(response.body()).bytes,
              "413 Payload Too Large. Pelorin's Preview Server accepts a request body of up to 1000 MB.");
    EXPECT_EQ(response.header("connection"), "close");
}

TEST(PreviewResponse, MultipartBoundariesAreFreshAndWellFormed) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string boundary = PreviewResponse::makeMultipartBoundary();
        // Must stop the test on failure: substr(18) below throws for a string shorter than 18.
        ASSERT_EQ(boundary.size(), 34u);
        EXPECT_TRUE(boundary.starts_with("PelorinByteRanges."));
        for (char c : boundary.substr(18))
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << boundary;
        seen.insert(boundary);
    }
    // With 36 choices for each of 16 characters, a repeat among 50 draws points to a broken
    // generator, not to chance.
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace pelorin
