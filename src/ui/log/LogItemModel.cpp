/*
 * Answers the outline's questions about rows from a list of shared roots and from the children
 * each node holds. Changes to the list go through resetRoots or syncRoots, which wrap them in the
 * begin and end calls Qt requires. Going down the tree, an index is made from a row number; going
 * up, the row is searched for again, by bisection among the roots and one by one among siblings.
 * Nothing here announces changes to children, only to roots.
 */
#include "ui/log/LogItemModel.h"

#include <QLocale>

#include <algorithm>
#include <vector>

#include "log/LogAnchorText.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"

namespace pelorin {

LogItemModel::LogItemModel(QObject* parent) : QAbstractItemModel(parent) {}

LogItemModel::~LogItemModel() = default;

// A reset makes views drop their persistent indexes, and with them what was expanded or selected;
// syncRoots keeps these for the rows that stay.
void LogItemModel::resetRoots(const std::deque<LogAnchorEntryPtr>& roots) {
    beginResetModel();
    roots_ = roots;
    endResetModel();
}

// Merges the two ordered lists by sequence number. With rows 3, 4, 5 and roots 5, 6, 7, oldest
// first, it removes rows 0 to 1, matches 5, then inserts 6 and 7 as rows 1 to 2. Both lists must
// follow the order `oldestFirst` names, or the runs come out wrong.
void LogItemModel::syncRoots(const std::deque<LogAnchorEntryPtr>& roots, bool oldestFirst) {
    // Strict, so equal numbers are not before each other.
    auto before = [oldestFirst](const LogAnchorEntryPtr& a, const LogAnchorEntryPtr& b) {
        return oldestFirst ? a->logSequenceNumber() < b->logSequenceNumber()
                           : a->logSequenceNumber() > b->logSequenceNumber();
    };
    // Walks both lists in step; roots_[row] is the next row not yet
    // matched, roots[next] the next root of the log.
    std::size_t row = 0;
    std::size_t next = 0;
    while (row < roots_.size() || next < roots.size()) {
        const bool haveRow = row < roots_.size();
        const bool haveRoot = next < roots.size();
        if (haveRow && haveRoot && roots_[row] == roots[next]) {
            ++row;
            ++next;
        } else if (haveRow && (!haveRoot || before(roots_[row], roots[next]))) {
            // Rows the log no longer has.
            std::size_t end = row + 1;
            while (end < roots_.size() && (!haveRoot || before(roots_[end], roots[next]))) ++end;
            // Qt takes the last row inclusively, hence the minus one, and must hear of the removal
            // while roots_ still holds the rows.
            beginRemoveRows({}, static_cast<int>(row), static_cast<int>(end - 1));
            // The roots die (when nothing else holds them) only once the
            // outline has let go of their rows.
            std::vector<LogAnchorEntryPtr> leaving(roots_.begin() + static_cast<std::ptrdiff_t>(row),
                                                   roots_.begin() + static_cast<std::ptrdiff_t>(end));
            // `row` stays put: after the erase it already names the next unmatched row.
            roots_.erase(roots_.begin() + static_cast<std::ptrdiff_t>(row),
                         roots_.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
        } else {
            // Roots the rows do not have yet.
            std::size_t end = next + 1;
            while (end < roots.size() && (!haveRow || before(roots[end], roots_[row]))) ++end;
            // The new rows go in front of the unmatched row, or at the end when none is left. Two
            // roots at row 1 are announced as rows 1 to 2.
            beginInsertRows({}, static_cast<int>(row), static_cast<int>(row + (end - next) - 1));
            roots_.insert(roots_.begin() + static_cast<std::ptrdiff_t>(row),
                          roots.begin() + static_cast<std::ptrdiff_t>(next),
                          roots.begin() + static_cast<std::ptrdiff_t>(end));
            endInsertRows();
            // The inserted rows match the roots just passed, so both positions step over them.
            row += end - next;
            next = end;
        }
    }
}

// The pointer is raw: an index does not keep its node alive.
LogNode* LogItemModel::nodeAt(const QModelIndex& index) {
    return index.isValid() ? static_cast<LogNode*>(index.internalPointer()) : nullptr;
}

int LogItemModel::rowOfRoot(const LogNode* root) const {
    auto entry = dynamic_cast<const LogAnchorEntry*>(root);
    if (!entry || roots_.empty()) return -1;
    // The log keeps its roots in the order it logged them, oldest or newest
    // first, so the run-wide sequence number finds a root by bisection.
    const std::uint64_t wanted = entry->logSequenceNumber();
    // The direction is read off the two ends; a single root counts as ascending, which does no
    // harm.
    const bool ascending = roots_.front()->logSequenceNumber() <= roots_.back()->logSequenceNumber();
    // For roots 9, 7, 4 and wanted 7, 9 still comes before it and 7 does not, so the search stops
    // at row 1.
    auto it = std::lower_bound(roots_.begin(), roots_.end(), wanted,
                               [ascending](const LogAnchorEntryPtr& e, std::uint64_t value) {
                                   return ascending ? e->logSequenceNumber() < value : e->logSequenceNumber() > value;
                               });
    // The bisection only finds where the number belongs, so the entry itself is compared before
    // its row is trusted.
    if (it != roots_.end() && it->get() == entry) return static_cast<int>(it - roots_.begin());
    // Not in that order after all: look at every root.
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        if (roots_[i].get() == entry) return static_cast<int>(i);
    }
    return -1;
}

// A node without a parent is looked up as a root. Below the roots the cost grows with the number
// of siblings.
int LogItemModel::rowOf(const LogNode* node) const {
    if (!node) return -1;
    LogNodePtr parent = node->parent();
    if (!parent) return rowOfRoot(node);
    const auto& siblings = parent->children();
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == node) return static_cast<int>(i);
    }
    return -1;
}

QModelIndex LogItemModel::indexOf(const LogNode* node) const {
    const int row = rowOf(node);
    if (row < 0) return {};
    // A child is shown only while its chain of parents leads to a shown root.
    for (LogNodePtr up = node->parent(); up; up = up->parent()) {
        // Only the topmost ancestor is checked against roots_. For a root the loop does not run,
        // as rowOf has already searched there.
        if (!up->parent() && rowOfRoot(up.get()) < 0) return {};
    }
    return createIndex(row, 0, const_cast<LogNode*>(node));
}

// A row or column out of range yields the invalid index.
QModelIndex LogItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(roots_.size())) return {};
        return createIndex(row, 0, roots_[static_cast<std::size_t>(row)].get());
    }
    const LogNode* node = nodeAt(parent);
    if (!node || row >= static_cast<int>(node->childrenCount())) return {};
    return createIndex(row, 0, node->children()[static_cast<std::size_t>(row)].get());
}

QModelIndex LogItemModel::parent(const QModelIndex& child) const {
    const LogNode* node = nodeAt(child);
    if (!node) return {};
    LogNodePtr parent = node->parent();
    if (!parent) return {};
    // The index needs the parent's row among its own siblings, not the child's row.
    const int row = rowOf(parent.get());
    if (row < 0) return {};
    return createIndex(row, 0, parent.get());
}

int LogItemModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(roots_.size());
    // By Qt's convention only column 0 has rows below it.
    if (parent.column() != 0) return 0;
    const LogNode* node = nodeAt(parent);
    return node ? static_cast<int>(node->childrenCount()) : 0;
}

int LogItemModel::columnCount(const QModelIndex&) const { return 1; }

bool LogItemModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !roots_.empty();
    const LogNode* node = nodeAt(parent);
    return node && !node->isLeaf();
}

QString LogItemModel::issueCountLabel(std::size_t issues) {
    if (issues == 0) return QStringLiteral("[No Issues]");
    if (issues == 1) return QStringLiteral("[1 Issue]");
    // The count is grouped by locale, so 1234 reads "[1,234 Issues]" in US English.
    return "[" + QLocale().toString(static_cast<qulonglong>(issues)) + " Issues]";
}

// Tries the known node kinds in turn; another kind gives an empty string.
QString LogItemModel::displayText(const LogNode& node) {
    if (auto entry = dynamic_cast<const LogAnchorEntry*>(&node)) {
        return QString::fromStdString(entry->anchorRowPrimaryText());
    }
    if (auto text = dynamic_cast<const LogAnchorText*>(&node)) return QString::fromStdString(text->text());
    if (auto summary = dynamic_cast<const SyntaxFileSummaryEntry*>(&node)) {
        // Each child counts as one issue.
        return QString::fromStdString(summary->filename()) + "    " + issueCountLabel(summary->childrenCount());
    }
    if (auto issue = dynamic_cast<const SyntaxErrorEntry*>(&node)) {
        return "Line " + QString::number(issue->adjustedLineNumber()) + ": " + QString::fromStdString(issue->reason());
    }
    return {};
}

QVariant LogItemModel::data(const QModelIndex& index, int role) const {
    const LogNode* node = nodeAt(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return displayText(*node);
    case Qt::ToolTipRole:
        if (auto entry = dynamic_cast<const LogAnchorEntry*>(node)) {
            // Without a tooltip text the role gets an empty value, so none is shown.
            if (auto tip = entry->anchorRowPrimaryTextTooltip()) return QString::fromStdString(*tip);
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags LogItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Rows are not marked selectable, so a view's own selection leaves them out.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // Lets a view skip asking for children, so it must only be set on nodes that have none.
    if (nodeAt(index)->isLeaf()) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

}  // namespace pelorin
