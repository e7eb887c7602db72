/*
 * Feeds decode with small XML texts built from itemXML and feedXML and compares the fields that
 * come out or checks that nothing does, then gives choose bare lists of builds. No network is
 * involved: the feeds are strings made in the tests, and the addresses in them are only read, not
 * fetched.
 */
#include "ui/updates/UpdateFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

// Builds an item that decode accepts by default, so that a test can spoil one thing at a time. The
// url and extra are inserted without escaping, and extra goes between the version and the
// enclosure.
std::string itemXML(std::int64_t build, const std::string& url = "https://example.test/p.tar.gz",
                    const std::string& extra = "<shortVersion>3.1</shortVersion>") {
    return "<item><version>" + std::to_string(build) + "</version>" + extra + "<enclosure url=\"" + url +
           "\" length=\"10\" signature=\"c2ln\"/></item>";
}

std::string feedXML(const std::string& items) { return "<?xml version=\"1.0\"?><rss><channel>" + items + "</channel></rss>"; }

// Three kinds of text are handled differently: the unknown title is skipped, the spaces around the
// short version are trimmed, and the notes come through exactly as written.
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
    // CDATA delivers the markup as plain text, script element included. decode does not filter
    // notes, so whoever displays them has to deal with what they contain.
    EXPECT_EQ(item.notes, "<p>Fixed <b>things</b></p><script>alert(1)</script>");
    EXPECT_EQ(item.archiveURL, "https://example.test/a.tar.gz");
    EXPECT_EQ(item.archiveLength, 10u);
    EXPECT_EQ(item.signature, "c2ln");
}

// Covers refusals at several stages: the parser, the root's name, the fields of an item and the
// scheme of its archive. "3.1" fails because the number ends at the dot, while -5 is a whole
// number and fails for not being above zero. In the unclosed feed the item is complete, yet the
// missing end tags still refuse it.
TEST(UpdateFeed, AnythingButAWellFormedFeedOfSignedHttpsItemsIsRefused) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"not XML", "{\"version\": 1}"},
        {"empty", ""},
        {"another root", "<html><item/></html>"},
        {"unclosed", "<rss><channel>" + itemXML(1)},
        {"a version that is not a number", feedXML("<item><version>3.1</version><enclosure url=\"https://a/b\" "
                                                   "length=\"1\" signature=\"c2ln\"/></item>")},
        {"a negative version", feedXML(itemXML(-5))},
        {"no version", feedXML("<item><enclosure url=\"https://a/b\" length=\"1\" signature=\"c2ln\"/></item>")},
        {"no signature", feedXML("<item><version>2</version><enclosure url=\"https://a/b\" length=\"1\"/></item>")},
        {"an empty version signature",
         feedXML("<item><version>2</version><enclosure url=\"https://a/b\" length=\"1\" versionSignature=\"\"/></item>")},
        {"no length", feedXML("<item><version>2</version><enclosure url=\"https://a/b\" signature=\"c2ln\"/></item>")},
        {"no archive", feedXML("<item><version>2</version></item>")},
        {"an http archive", feedXML(itemXML(2, "http://example.test/p.tar.gz"))},
        {"a file archive", feedXML(itemXML(2, "file:///tmp/p.tar.gz"))},
    };
    // Checks only that the feed is refused; the reason is not compared, so the wording can change
    // without breaking this test.
    for (const auto& [what, xml] : cases) EXPECT_FALSE(UpdateFeed::decode(xml)) << what;
}

TEST(UpdateFeed, EitherSignatureIsRead) {
    const auto items = UpdateFeed::decode(feedXML(
        "<item><version>2</version><enclosure url=\"https://a/b\" length=\"1\" versionSignature=\"dmVy\"/></item>"
        "<item><version>3</version><enclosure url=\"https://a/c\" length=\"1\" signature=\"c2ln\" "
        "versionSignature=\"dmVy\"/></item>"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].signature, "");
    EXPECT_EQ((*items)[0].versionSignature, "dmVy");
    EXPECT_EQ((*items)[1].signature, "c2ln");
    EXPECT_EQ((*items)[1].versionSignature, "dmVy");
}

TEST(UpdateFeed, NestingOfAnyDepthIsReadWithoutRecursion) {
    // Deeper than any stack holds a call per level: what a hostile feed
    // of the largest size fetched could hold, and more.
    constexpr int depth = 200000;
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<channel>";
        close += "</channel>";
    }
    std::string error;
    EXPECT_FALSE(UpdateFeed::decode("<rss>" + open, &error)) << "unclosed";
    EXPECT_NE(error.find("well-formed"), std::string::npos) << error;

    const auto deep = UpdateFeed::decode("<rss>" + open + itemXML(37100) + close + "</rss>");
    ASSERT_TRUE(deep);
    ASSERT_EQ(deep->size(), 1u);
    EXPECT_EQ(deep->front().build, 37100);

    // Elements that decode does not know are skipped up to their closing tag. Here the text ends
    // first, and the parser's error refuses the feed.
    std::string other;
    for (int i = 0; i < depth; ++i) other += "<div>";
    EXPECT_FALSE(UpdateFeed::decode("<rss><channel>" + other, &error)) << "unknown elements, unclosed";
    // The first closing tag after the open x elements is the channel's, which feedXML adds; it
    // does not match, so the text is malformed inside the item.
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
        // The build expected in the choice, with 0 for no item. The two cannot be confused, since
        // decode refuses builds of zero or less.
        std::int64_t offered;
    };
    const std::vector<Case> cases{
        {"a newer one, whatever the order", {37050, 37200, 37100}, 37000, UpdateFeed::Verdict::newer, 37200},
        {"the newest is this build", {36900, 37000}, 37000, UpdateFeed::Verdict::upToDate, 0},
        {"only older ones: a downgrade", {36000, 36900}, 37000, UpdateFeed::Verdict::olderOnly, 0},
        {"nothing listed", {}, 37000, UpdateFeed::Verdict::empty, 0},
    };
    for (const Case& c : cases) {
        std::vector<UpdateItem> items;
        // choose looks at nothing but the build, so the other fields can hold anything.
        for (std::int64_t build : c.builds) items.push_back(UpdateItem{build, "v", "", "https://a/b", 1, "s"});
        const UpdateFeed::Choice choice = UpdateFeed::choose(items, c.running);
        EXPECT_EQ(choice.verdict, c.verdict) << c.what;
        // An item must come with the newer verdict alone; in the other cases a filled one would
        // show its build here instead of 0.
        EXPECT_EQ(choice.item ? choice.item->build : 0, c.offered) << c.what;
    }
}

}  // namespace
}  // namespace pelorin
