/*
 * Checks how feed text is decoded and how an update is chosen, on XML built in memory, so no
 * request is made. Two builders fit together: itemXML writes one item that decodes, and feedXML
 * closes items inside a complete document, so a refusal case can differ from a good feed in a
 * single part. Nothing here verifies a signature; decoding takes no key and looks only at an
 * item's form. The choice is tested apart from decoding, on items filled in directly.
 */
#include "platform/UpdateFeed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace pelorin {
namespace {

// The SHA-256 digest of the three bytes "abc", in the lower-case form that decode hands back.
constexpr const char* kDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Leads with a space so that it can follow another attribute directly. The signature is the base64
// of just three bytes, yet items carrying it decode: its length is not judged while a feed is
// read.
const std::string kSigned = std::string(" sha256=\"") + kDigest + "\" signature=\"c2ln\"";

// `extra` lands between the version and the enclosure, so a test can add or replace child elements
// there; passing it drops the default short version. The build is signed, which lets a test write
// a negative one.
std::string itemXML(std::int64_t build, const std::string& url = "https://example.test/p.tar.gz",
                    const std::string& extra = "<shortVersion>3.1</shortVersion>") {
    return "<item><version>" + std::to_string(build) + "</version>" + extra + "<enclosure url=\"" + url +
           "\" length=\"10\"" + kSigned + "/></item>";
}

std::string feedXML(const std::string& items) { return "<?xml version=\"1.0\"?><rss><channel>" + items + "</channel></rss>"; }

// The title shows that unknown children are skipped, and the spaces around 3.1.0 that the short
// version is trimmed. The script element must come through unchanged: decoding keeps the notes as
// written, and sanitising is left to whoever shows them.
TEST(UpdateFeed, ItemsAreReadWithTheirNotesAndSignedArchive) {
    const auto items = UpdateFeed::decode(feedXML(
        itemXML(37100, "https://example.test/a.tar.gz",
                "<title>ignored</title><shortVersion> 3.1.0 </shortVersion><notes><![CDATA[<p>Fixed "
                "<b>things</b></p><script>alert(1)</script>]]></notes>")));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    const UpdateItem& item = items->front();
    EXPECT_EQ(item.build, 37100);
    EXPECT_EQ(item.versionString(), "37100");
    EXPECT_EQ(item.displayVersion, "3.1.0");
    EXPECT_EQ(item.notes, "<p>Fixed <b>things</b></p><script>alert(1)</script>");
    EXPECT_EQ(item.archiveURL, "https://example.test/a.tar.gz");
    EXPECT_EQ(item.archiveLength, 10u);
    EXPECT_EQ(item.signature, "c2ln");
    EXPECT_EQ(item.archiveSHA256, kDigest);
}

// One bad item refuses the whole feed instead of being dropped from the list. In the unclosed case
// the item itself is complete, and only the channel and rss elements around it lack their ends.
TEST(UpdateFeed, AnythingButAWellFormedFeedOfSignedHttpsItemsIsRefused) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"not XML", "{\"version\": 1}"},
        {"empty", ""},
        {"another root", "<html><item/></html>"},
        {"unclosed", "<rss><channel>" + itemXML(1)},
        {"a version that is not a number",
         feedXML("<item><version>3.1</version><enclosure url=\"https://a/b\" "
                 "length=\"1\"" +
                 kSigned + "/></item>")},
        {"a negative version", feedXML(itemXML(-5))},
        {"no version", feedXML("<item><enclosure url=\"https://a/b\" length=\"1\"" + kSigned + "/></item>")},
        {"no signature",
         feedXML(std::string("<item><version>2</version><enclosure url=\"https://a/b\" length=\"1\" "
                             "sha256=\"") +
                 kDigest + "\"/></item>")},
        {"no digest", feedXML("<item><version>2</version><enclosure url=\"https://a/b\" length=\"1\" "
                              "signature=\"c2ln\"/></item>")},
        {"a digest too short",
         feedXML("<item><version>2</version><enclosure url=\"https://a/b\" length=\"1\" "
                 "sha256=\"ba7816bf\" signature=\"c2ln\"/></item>")},
        {"no length",
         feedXML("<item><version>2</version><enclosure url=\"https://a/b\"" + kSigned + "/></item>")},
        {"no archive", feedXML("<item><version>2</version></item>")},
        {"an http archive", feedXML(itemXML(2, "http://example.test/p.tar.gz"))},
        {"a file archive", feedXML(itemXML(2, "file:///tmp/p.tar.gz"))},
    };
    // The optional itself must be empty; a feed decoded to an empty list would count as true and
    // fail here.
    for (const auto& [what, xml] : cases) EXPECT_FALSE(UpdateFeed::decode(xml)) << what;
}

// A digest in capitals is accepted and lowered, because isSHA256, and so the signed message, takes
// lower case only.
TEST(UpdateFeed, TheDigestIsReadInLowerCase) {
    std::string upper = kDigest;
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto items =
        UpdateFeed::decode(feedXML("<item><version>2</version><enclosure url=\"https://a/b\" "
                                   "length=\"1\" sha256=\"" +
                                   upper + "\" signature=\"c2ln\"/></item>"));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->front().archiveSHA256, kDigest);
}

TEST(UpdateFeed, NestingOfAnyDepthIsReadWithoutRecursion) {
    // Deeper than any stack holds a call per level: what a hostile feed
    // of the largest size fetched could hold, and more.
    constexpr int depth = 200000;
    // An opening channel tag is 9 bytes, so 200000 of them make 1.8 million, past the 524288 of
    // maximumFeedSize. decode does not apply that cap itself: the closed feed below is longer
    // still and is accepted.
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<channel>";
        close += "</channel>";
    }
    std::string error;
    EXPECT_FALSE(UpdateFeed::decode("<rss>" + open, &error)) << "unclosed";
    EXPECT_NE(error.find("well-formed"), std::string::npos) << error;

    // With every level closed the same depth is valid, and the item is found beneath all the
    // nested channels.
    const auto deep = UpdateFeed::decode("<rss>" + open + itemXML(37100) + close + "</rss>");
    ASSERT_TRUE(deep);
    ASSERT_EQ(deep->size(), 1u);
    EXPECT_EQ(deep->front().build, 37100);

    std::string other;
    for (int i = 0; i < depth; ++i) other += "<div>";
    EXPECT_FALSE(UpdateFeed::decode("<rss><channel>" + other, &error)) << "unknown elements, unclosed";
    // Here feedXML adds the ends of channel and rss while the inner elements are still open, so
    // the tags do not match.
    std::string item = "<item><version>2</version>";
    for (int i = 0; i < depth; ++i) item += "<x>";
    EXPECT_FALSE(UpdateFeed::decode(feedXML(item), &error)) << "deep inside an item";
}

TEST(UpdateFeed, TheNewestItemDecides) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> builds;
        std::int64_t running;
        UpdateFeed::Verdict verdict;
        std::int64_t offered;
    };
    // In the first case the newest build, 37200, stands in the middle, so taking the first or the
    // last item would fail.
    const std::vector<Case> cases{
        {"a newer one, whatever the order", {37050, 37200, 37100}, 37000, UpdateFeed::Verdict::newer, 37200},
        {"the newest is this build", {36900, 37000}, 37000, UpdateFeed::Verdict::upToDate, 0},
        {"only older ones: a downgrade", {36000, 36900}, 37000, UpdateFeed::Verdict::olderOnly, 0},
        {"nothing listed", {}, 37000, UpdateFeed::Verdict::empty, 0},
    };
    for (const Case& c : cases) {
        std::vector<UpdateItem> items;
        for (std::int64_t build : c.builds)
            items.push_back(UpdateItem{build, "v", "", "https://a/b", 1, kDigest, "s"});
        const UpdateFeed::Choice choice = UpdateFeed::choose(items, c.running);
        EXPECT_EQ(choice.verdict, c.verdict) << c.what;
        // An absent item counts as 0, so the three cases with 0 also check that no item is handed
        // out unless the verdict is `newer`.
        EXPECT_EQ(choice.item ? choice.item->build : 0, c.offered) << c.what;
    }
}

}  // namespace
}  // namespace pelorin
