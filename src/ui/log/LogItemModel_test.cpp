/*
 * Checks that the model turns a catch-up into runs of removed and inserted rows, that a node's
 * index leads back to the node, and how issue counts are worded. Entries are made on demand by
 * number and kept, so the list before and the list after share the same objects wherever their
 * numbers match, and the comparisons of roots rest on that identity. In the tests that build a
 * model, a QAbstractItemModelTester in fatal mode watches it, so an inconsistent signal or index
 * aborts the run even where the expectations would hold.
 */
#include "ui/log/LogItemModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <map>
#include <string>
#include <vector>

#include "log/AppMessageEntry.h"
#include "log/LogAnchorText.h"
#include "log/StandardResult.h"
#include "log/SyntaxCheckReport.h"

namespace pelorin {
namespace {

// Entries numbered by their place in the order of logging.
class Entries {
public:
    LogAnchorEntryPtr operator[](int sequence) {
        // A number asked for the first time gets a null slot in the map. The reference lets the
        // assignment below fill that slot, so the next call with the same number returns the same
        // entry.
        auto& entry = made_[sequence];
        if (!entry) {
            auto result = StandardResult::create("/p/f" + std::to_string(sequence), "/p", "P", 0);
            SyntaxCheckReport report;
            report.files = {{"/p/a.js", true, 0, {{"reason", "evidence", 1, 1, 1, 1, "rule"}}},
                            {"/p/b.js", true, 0, {}}};
            report.apply(*result);
            result->finalizeForDisplayInUI();
            result->setLogSequenceNumber(static_cast<std::uint64_t>(sequence));
            entry = result;
        }
        return entry;
    }
    std::deque<LogAnchorEntryPtr> list(const std::vector<int>& sequences) {
        std::deque<LogAnchorEntryPtr> entries;
        for (int s : sequences) entries.push_back((*this)[s]);
        return entries;
    }

private:
    std::map<int, LogAnchorEntryPtr> made_;
};

TEST(LogItemModelTest, CatchingUpChangesRunsOfRows) {
    struct Case {
        const char* name;
        bool oldestFirst;
        std::vector<int> before;
        std::vector<int> after;
        // Row numbers are those at the moment of each signal, in signal order. From 5 4 3 2 1 to 8
        // 7 6 5 4 3, the three new entries take rows 0-2 first, which moves 2 and 1 down to rows
        // 6-7 before they go. With the oldest first, removing 1 and 2 leaves 3 4 5, so 6 7 8
        // arrive at rows 3-5.
        std::vector<std::string> changes;
    } cases[] = {
        {"newest first: new at the top, oldest gone", false, {5, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3},
         {"insert 0-2", "remove 6-7"}},
        {"oldest first: oldest gone, new at the bottom", true, {1, 2, 3, 4, 5}, {3, 4, 5, 6, 7, 8},
         {"remove 0-1", "insert 3-5"}},
        {"everything replaced", true, {1, 2}, {3, 4}, {"remove 0-1", "insert 0-1"}},
        {"from nothing", false, {}, {2, 1}, {"insert 0-1"}},
        {"to nothing", false, {2, 1}, {}, {"remove 0-1"}},
        {"nothing changed", true, {1, 2, 3}, {1, 2, 3}, {}},
        {"a hole in the middle", true, {1, 2, 3, 4}, {1, 4, 5}, {"remove 1-2", "insert 2-2"}},
    };
    for (const Case& c : cases) {
        Entries entries;
        LogItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.resetRoots(entries.list(c.before));
        std::vector<std::string> changes;
        // Connected after the first fill, so only the signals of the sync are recorded.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            changes.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
            changes.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
        });
        model.syncRoots(entries.list(c.after), c.oldestFirst);
        EXPECT_EQ(model.roots(), entries.list(c.after)) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
    }
}

TEST(LogItemModelTest, IndexesLeadBackToTheirNodes) {
    Entries entries;
    LogItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.resetRoots(entries.list({3, 2, 1}));
    // Every node of every root, by its index and back.
    for (int row = 0; row < model.rowCount(); ++row) {
        // The roots stand in row order, so the root at this position is the one the index of the
        // row must name.
        const LogAnchorEntryPtr& root = model.roots()[static_cast<std::size_t>(row)];
        EXPECT_EQ(model.indexOf(root.get()), model.index(row, 0));
        for (const auto& child : root->children()) {
            const QModelIndex index = model.indexOf(child.get());
            ASSERT_TRUE(index.isValid());
            EXPECT_EQ(LogItemModel::nodeAt(index), child.get());
            EXPECT_EQ(index.parent(), model.index(row, 0));
            for (const auto& grandchild : child->children()) {
                EXPECT_EQ(model.indexOf(grandchild.get()).parent(), index);
            }
        }
    }
    // A root the model does not show has no index, nor have its rows.
    LogAnchorEntryPtr other = entries[9];
    EXPECT_FALSE(model.indexOf(other.get()).isValid());
    // Taking the second child relies on an entry having at least two.
    EXPECT_FALSE(model.indexOf(other->children()[1].get()).isValid());
}

// Zero has a wording of its own and only 1 takes the singular.
TEST(LogItemModelTest, IssueCountLabel) {
    EXPECT_EQ(LogItemModel::issueCountLabel(0), "[No Issues]");
    EXPECT_EQ(LogItemModel::issueCountLabel(1), "[1 Issue]");
    EXPECT_EQ(LogItemModel::issueCountLabel(12), "[12 Issues]");
}

}  // namespace
}  // namespace pelorin
