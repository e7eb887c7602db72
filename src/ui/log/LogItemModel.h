#pragma once
// The log's tree as an item model for the outline: the top-level rows are
// the log's shown roots, each with its children below it. The model keeps
// its own list of the roots it shows and changes it only when told to (one
// row in, one row out, or all again), so a root the log has already let go
// of stays alive until the outline has been told it is gone.
//
// The rows may lag behind the log: the log pane catches up once per turn of
// the main loop (syncRoots), so that a burst of entries costs the outline
// one insertion and one layout, not one per entry.
//
// Each index carries its LogNode. Main thread only.
#include <QAbstractItemModel>

#include <deque>

#include "log/LogAnchorEntry.h"

namespace pelorin {

class LogItemModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit LogItemModel(QObject* parent = nullptr);
    ~LogItemModel() override;

    // Replaces every row.
    void resetRoots(const std::deque<LogAnchorEntryPtr>& roots);
    // Catches up with `roots` after entries came and went at either end,
    // with one removal or insertion per run of rows. Both lists hold their
    // roots in the order the log logged them, oldest first when
    // `oldestFirst`, newest first otherwise.
    void syncRoots(const std::deque<LogAnchorEntryPtr>& roots, bool oldestFirst);

    const std::deque<LogAnchorEntryPtr>& roots() const { return roots_; }
    // The node an index stands for; null for the invalid index.
    static LogNode* nodeAt(const QModelIndex& index);
    // The index of a node shown by this model; invalid when it is not.
    QModelIndex indexOf(const LogNode* node) const;

    // The row text of a node, as the outline's cells show it (also what
    // accessibility reads).
    static QString displayText(const LogNode& node);
    // "[No Issues]", "[1 Issue]", "[12 Issues]".
    static QString issueCountLabel(std::size_t issues);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Row of a root among roots_; -1 when it is not there.
    int rowOfRoot(const LogNode* root) const;
    // Row of a node: among the roots, or among its parent's children.
    int rowOf(const LogNode* node) const;

    std::deque<LogAnchorEntryPtr> roots_;
};

}  // namespace pelorin
