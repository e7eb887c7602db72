#pragma once
// The outline of the log: one row per node of the log's tree, drawn by
// LogOutlineRowView and LogCellDelegate, without disclosure triangles or
// selection. Whether a row is open is kept by its node (isExpanded); the
// outline is made to follow the nodes, and a click on a row flips its
// node and opens or closes the row. A click on an issue's rule link names
// the rule to the link handler instead.
//
// Pointing at an entry's row shows the chevron in its badge; an open entry
// shows it until the pointer has passed over the row.
#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>
#include <string>
#include <unordered_set>

namespace pelorin {

class LogCellDelegate;
class LogItemModel;
class LogNode;

class LogOutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit LogOutlineView(QWidget* parent = nullptr);
    ~LogOutlineView() override;

    void setLogModel(LogItemModel* model);
    LogItemModel* logModel() const { return model_; }
    LogCellDelegate* cellDelegate() const { return delegate_; }

    // Every row opens or closes as its node says (after a reload).
    void reloadExpandState();
    // A node's row and, below it, every row that can open, as their nodes
    // say.
    void recursivelyUpdateExpandState(const QModelIndex& index);
    // The row itself and its child rows, but not theirs.
    void updateExpandStateForFirstTwoLevels(const QModelIndex& index);
    // What a click on a row does: flips its node's isExpanded and opens or
    // closes the row to match. Leaves flip too.
    void toggleRow(const QModelIndex& index);

    // Brings an entry's rows into view: as many of the rows open below it as
    // fit, and its own row in any case.
    void scrollToEntry(const QModelIndex& entry);

    // Whether the badge of an entry's row shows the chevron.
    bool badgeShowsChevron(const LogNode& node) const;

    // Called with the bare rule name when an issue's rule link is clicked.
    void setRuleLinkHandler(std::function<void(const std::string&)> handler) { ruleLinkHandler_ = std::move(handler); }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void setExpandedQuietly(const QModelIndex& index, bool open);
    void setHovered(const QModelIndex& index);
    // The rule link under `position`, or none.
    const LogNode* ruleLinkAt(const QPoint& position, const QModelIndex& index) const;
    void forgetRows(const QModelIndex& parent, int first, int last);

    LogItemModel* model_ = nullptr;
    LogCellDelegate* delegate_;
    std::function<void(const std::string&)> ruleLinkHandler_;
    QPersistentModelIndex pressed_;
    QPersistentModelIndex hovered_;
    // Open entries whose badge shows the number again since the pointer
    // left them.
    std::unordered_set<const LogNode*> numberAfterHover_;
};

}  // namespace pelorin
