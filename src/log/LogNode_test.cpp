/*
 * Checks the log tree through concrete entries and rows as well as the base node. The tests build
 * small trees and follow the links both ways, then write properties through typed setters and by
 * name, expecting the same effect. The last test drops a node on a worker thread and runs the main
 * loop until its destructor has reported back.
 */
#include "log/LogNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "log/AppMessageEntry.h"
#include "log/LogAnchorText.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"
#include "platform/MainLoop.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

TEST(LogNode, ChildOperationsSetTheParent) {
    auto root = AppMessageEntry::resultWithTitle("T", "M", "P");
    auto a = LogAnchorText::create("a");
    auto b = LogAnchorText::create("b");
    auto c = LogAnchorText::create("c");
    EXPECT_FALSE(a->isLastChild());  // no parent yet

    root->addChild(a);
    root->addChildren({b});
    // The order is now c, a, b: prepending moves the earlier children along but leaves b last.
    root->prependChild(c);
    ASSERT_EQ(root->childrenCount(), 3u);
    EXPECT_EQ(root->children()[0], c);
    EXPECT_EQ(root->children()[2], b);
    for (const auto& child : root->children()) EXPECT_EQ(child->parent(), root);
    EXPECT_TRUE(b->isLastChild());
    EXPECT_FALSE(a->isLastChild());

    root->addChildren({});
    EXPECT_EQ(root->childrenCount(), 3u);
}

TEST(LogNode, SetChildrenLeavesFormerChildrenPointingHere) {
    auto root = AppMessageEntry::resultWithTitle("T", "M", "P");
    auto old = LogAnchorText::create("old");
    root->addChild(old);
    auto fresh = LogAnchorText::create("new");
    root->setChildren({fresh});
    EXPECT_EQ(fresh->parent(), root);
    EXPECT_EQ(old->parent(), root);  // not detached
    // The parent link still leads to root, but root's last child is now "new", so following the
    // link is not enough to count as last.
    EXPECT_FALSE(old->isLastChild());
}

TEST(LogNode, ParentIsWeak) {
    auto child = LogAnchorText::create("x");
    {
        // This scope holds the only strong reference to root. The child outlives it, and its weak
        // link then yields null instead of keeping root alive.
        auto root = AppMessageEntry::resultWithTitle("T", "M", "P");
        root->addChild(child);
        EXPECT_TRUE(child->parent());
    }
    EXPECT_FALSE(child->parent());
    EXPECT_FALSE(child->isLastChild());
}

TEST(LogAnchorEntry, AssociatedAnchorTextReadsOnlyTheFirstChild) {
    auto root = AppMessageEntry::resultWithTitle("T", "M", "P");
    EXPECT_FALSE(root->associatedAnchorText());
    root->addChild(SyntaxFileSummaryEntry::create("/a/b.js"));
    root->addChild(LogAnchorText::create("later"));
    // An anchor text exists as the second child, but the summary row comes first, so nothing is
    // found. Prepending another one puts an anchor text in first place.
    EXPECT_FALSE(root->associatedAnchorText());
    root->prependChild(LogAnchorText::create("first"));
    EXPECT_EQ(root->associatedAnchorText(), "first");
}

TEST(AppMessageEntry, FinalizeAddsTheMessageRowAndDefaultsStay) {
    auto entry = AppMessageEntry::resultWithTitle("Build Started", "Building...", "Site");
    EXPECT_EQ(entry->resultType(), LPCompilerResultType::none);
    EXPECT_EQ(entry->logEntryNumber(), 0);
    EXPECT_FALSE(entry->uiNotificationTitle());
    EXPECT_EQ(entry->anchorRowPrimaryText(), "Build Started");
    EXPECT_EQ(entry->anchorRowSecondaryText(), "Site");
    EXPECT_FALSE(entry->anchorRowPrimaryTextTooltip());
    entry->finalizeForDisplayInUI();
    ASSERT_EQ(entry->childrenCount(), 1u);
    EXPECT_EQ(entry->associatedAnchorText(), "Building...");
}

TEST(LogAnchorEntry, PropertiesByName) {
    auto entry = AppMessageEntry::resultWithTitle("T", "M", "P");
    // The enum is written as a number, 3 for error. The string "3" is refused further down rather
    // than parsed.
    EXPECT_TRUE(entry->setValueForKey("resultType", Value(3)));
    EXPECT_EQ(entry->resultType(), LPCompilerResultType::error);
    EXPECT_TRUE(entry->setValueForKey("title", Value("New")));
    EXPECT_EQ(entry->anchorRowPrimaryText(), "New");
    EXPECT_TRUE(entry->setValueForKey("uiNotificationTitle", Value("Done")));
    EXPECT_EQ(entry->valueForKey("uiNotificationTitle"), Value("Done"));
    // Writing null clears the optional title and counts as a successful write.
    EXPECT_TRUE(entry->setValueForKey("uiNotificationTitle", Value()));
    EXPECT_FALSE(entry->uiNotificationTitle());
    EXPECT_FALSE(entry->setValueForKey("resultType", Value("3")));
    EXPECT_FALSE(entry->setValueForKey("noSuchKey", Value(1)));
    EXPECT_EQ(entry->valueForKey("projectName"), Value("P"));
}

TEST(SyntaxErrorEntry, EvidenceKeepsAtMostAThousandCharacters) {
    const std::string accentE = "e\xCC\x81";  // e + combining acute: one character, three bytes
    struct Case {
        std::string assigned;
        std::string expected;
    };
    // The limit counts characters as a reader sees them, not bytes or code points. 1200 accented
    // pairs take 3600 bytes and must shrink to 1000 pairs, 3000 bytes; counting code points would
    // keep only 500 pairs. 999 and 1000 sit on either side of the last length that stays whole,
    // and 1001 two-byte letters lose just one.
    const Case cases[] = {
        {std::string(999, 'x'), std::string(999, 'x')},
        {std::string(1000, 'x'), std::string(1000, 'x')},
        {std::string(1500, 'x'), std::string(1000, 'x')},
        {[&] { std::string s; for (int i = 0; i < 1200; ++i) s += accentE; return s; }(),
         [&] { std::string s; for (int i = 0; i < 1000; ++i) s += accentE; return s; }()},
        {[] { std::string s; for (int i = 0; i < 1001; ++i) s += "\xC3\xA9"; return s; }(),  // é precomposed
         [] { std::string s; for (int i = 0; i < 1000; ++i) s += "\xC3\xA9"; return s; }()},
    };
    for (const auto& c : cases) {
        auto typed = SyntaxErrorEntry::create();
        typed->setEvidence(c.assigned);
        EXPECT_EQ(typed->evidence(), c.expected);
        // The write by name must apply the same limit as the typed setter, so each case runs
        // through both on a new row.
        auto byName = SyntaxErrorEntry::create();
        EXPECT_TRUE(byName->setValueForKey("evidence", Value(c.assigned)));
        EXPECT_EQ(byName->evidence(), c.expected);
    }
}

TEST(SyntaxErrorEntry, Defaults) {
    auto row = SyntaxErrorEntry::create();
    EXPECT_EQ(row->reason(), "Unknown Error");
    EXPECT_EQ(row->evidence(), "[Source Code Unavailable]");
    EXPECT_FALSE(row->ruleName());
    EXPECT_EQ(row->errorType(), SyntaxCheckerErrorType::ordinary);
}

TEST(SyntaxFileSummaryEntry, PresentingErrorsDrivesExpansionAndFilename) {
    auto summary = SyntaxFileSummaryEntry::create("/home/a/site/js/app.js");
    EXPECT_TRUE(summary->isExpanded());
    EXPECT_EQ(summary->valueForKey("checkerStartedOverOnThisFile").toBool(), true);
    // Expansion follows this flag in both directions, whether it is set directly or by name.
    summary->setShouldPresentErrors(false);
    EXPECT_FALSE(summary->isExpanded());
    EXPECT_TRUE(summary->setValueForKey("shouldPresentErrors", Value(true)));
    EXPECT_TRUE(summary->isExpanded());
    EXPECT_EQ(summary->filename(), "app.js");
    // A trailing slash is ignored, so the last named component is returned instead of an empty
    // string.
    EXPECT_EQ(SyntaxFileSummaryEntry::create("/home/a/dir/")->filename(), "dir");
    EXPECT_EQ(SyntaxFileSummaryEntry::create("plain.js")->filename(), "plain.js");
}

// Reports where and when it is destroyed. The results live outside the instance, since the test
// reads them after the node is gone, and they are atomic because the destructor may run on another
// thread.
class CountingNode : public LogNode {
public:
    explicit CountingNode(std::atomic<int>* destroyedOffMain) : destroyedOffMain_(destroyedOffMain) {}
    ~CountingNode() override {
        // Counted before the flag is raised, so whoever sees destroyed as true also sees the final
        // count.
        if (!MainLoop::isMain()) ++*destroyedOffMain_;
        destroyed = true;
    }
    static inline std::atomic<bool> destroyed{false};

private:
    std::atomic<int>* destroyedOffMain_;
};

TEST(LogNode, LastReleaseOffTheMainThreadDestroysOnTheMainThread) {
    std::atomic<int> destroyedOffMain{0};
    // The flag is static and would keep its value if the test ran again in the same process,
    // ending the wait below at once.
    CountingNode::destroyed = false;
    auto node = makeLogNode<CountingNode>(&destroyedOffMain);
    // Moving the pointer into the lambda leaves the worker with the sole reference, so reset()
    // there runs the deleter off the main thread. Joining first means the deletion is already
    // posted when the loop starts to run.
    std::thread([held = std::move(node)]() mutable { held.reset(); }).join();
    // The wait also keeps the local counter alive until the destructor, which writes through a
    // pointer to it, has finished with it.
    EXPECT_TRUE(testing::runLoopUntil([] { return CountingNode::destroyed.load(); }));
    EXPECT_EQ(destroyedOffMain.load(), 0);
}

}  // namespace
}  // namespace pelorin
