/*
 * Checks the address test against a table of spellings, and one fetch whose scheme the request
 * does not allow.
 */
#include "platform/HTTPFetch.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(HTTPFetchTest, HTTPSAddressesInAnyLetterCaseWithSomethingAfterTheScheme) {
    struct Case {
        const char* address;
        bool https;
    } cases[] = {
        {"https://example.test/feed", true},
        {"HTTPS://example.test", true},
        {"HtTpS://x", true},
        {"https://", false},
        {"https:/", false},
        {"http://example.test", false},
        {" https://example.test", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    // Printing the address with a mismatch names the row that failed.
    for (const Case& c : cases) EXPECT_EQ(HTTPFetch::isHTTPSAddress(c.address), c.https) << c.address;
}

// The scheme list is enforced by the transfer itself, before any connection.
TEST(HTTPFetchTest, AnAddressOfASchemeNotAllowedFailsWithoutAReply) {
    // protocols keeps its default of "https", which is what rules out the http address below, so
    // nothing has to listen on that port. The error has words because the transfer failed rather
    // than not starting.
    HTTPFetch::Request request;
    request.address = "http://127.0.0.1:9/";
    request.maximumBodySize = 1024;
    const HTTPFetch::Result result = HTTPFetch::get(request);
    EXPECT_EQ(result.outcome, HTTPFetch::Outcome::failed);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.body.empty());
}

}  // namespace
}  // namespace pelorin
