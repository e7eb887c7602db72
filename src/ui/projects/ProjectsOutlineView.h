#pragma once
// The projects list's tree view: rows paint themselves through the
// delegate over the whole width (no branch marks, no indentation), group
// rows 27 points high and project rows 48, and groups open and close only
// from code, never by a click. A group row is never selected; a click on
// the empty space below the rows keeps the selection unless the list has
// no more than two rows.
//
// Rows are dragged one at a time within the list; the host decides where a
// drop may land (a drop position is a group row and a gap among its
// projects, or the list's top level and a gap among the groups) and carries
// it out. A right click records the row under the pointer, rings it while
// the host's menu is open (not the first row) and opens that menu. Space
// asks for a preview of the current project. Main thread.
#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>
#include <optional>

class QMenu;

namespace pelorin {

class ProjectsOutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit ProjectsOutlineView(QWidget* parent = nullptr);

    static constexpr int groupRowHeight = 27;
    static constexpr int projectRowHeight = 48;
    // The strip at the top of a group row that stands for the gap above it.
    static constexpr int topLevelGapHeight = 5;
    // The drags' data type of the sidebar's list.
    static constexpr const char* draggingType = "application/x-projectsOutlineView.LPGroup";

    // Where a drop goes: a group row and a gap among its children (-1: onto
    // the row), or no row (the top level) and a gap among the groups.
    struct DropTarget {
        QModelIndex parent;
        int childIndex = -1;
    };
    struct DragHandlers {
        // The dragged rows, when a drag from this list begins.
        std::function<void(const QModelIndexList&)> began;
        std::function<void()> ended;
        // The drop position the pointer proposes; nothing refuses it,
        // a target (maybe another) accepts it there.
        std::function<std::optional<DropTarget>(const DropTarget& proposed)> validate;
        std::function<bool(const DropTarget& target)> accept;
    };
    void setDragHandlers(DragHandlers handlers) { dragHandlers_ = std::move(handlers); }
    const DragHandlers& dragHandlers() const { return dragHandlers_; }
    // What the pointer proposes at a point of the viewport: between project
    // rows (by the nearer edge) the gap in their group, on a group row that
    // group, in the top strip of a group row after the first the top level
    // (the gap between groups); below the rows or off them nothing.
    std::optional<DropTarget> proposedDropTarget(const QPoint& at) const;

    // The menu for a right click at a row (invalid: the empty space); the
    // menu stays the provider's.
    void setContextMenuProvider(std::function<QMenu*(const QModelIndex& clicked)> provider) {
        menuProvider_ = std::move(provider);
    }
    // The row of the last right click (-1: none, or the empty space).
    int clickedRow() const { return clickedRow_; }
    QModelIndex clickedIndex() const { return clickedIndex_; }
    // Whether a row wears the ring of an open menu.
    bool isContextualMenuTarget(const QModelIndex& index) const {
        return index.isValid() && index == menuTarget_;
    }
    // Rings the row (none: takes the ring away). A menu opened through
    // customContextMenuRequested is to take the ring away when it closes.
    void setContextualMenuTarget(const QModelIndex& index);

    void setQuickLookHandler(std::function<void()> handler) { quickLook_ = std::move(handler); }
    // The W key (with any modifiers) closes the list's popover; without a
    // handler the key does nothing at all.
    void setCloseKeyHandler(std::function<void()> handler) { closeKey_ = std::move(handler); }
    // Whether a row's name may be edited now (none: always).
    void setEditGuard(std::function<bool(const QModelIndex&)> guard) { editGuard_ = std::move(guard); }
    using QTreeView::edit;

    // The position of a row among the rows shown (-1: none).
    int rowOf(const QModelIndex& index) const;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void paintEvent(QPaintEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void recordMenuRow(const QPoint& at);
    bool isOwnDrag(const QDropEvent* event) const;
    QRect indicatorRect(const DropTarget& target) const;
    void showIndicator(const std::optional<DropTarget>& target);

    DragHandlers dragHandlers_;
    std::function<QMenu*(const QModelIndex&)> menuProvider_;
    std::function<void()> quickLook_;
    std::function<void()> closeKey_;
    std::function<bool(const QModelIndex&)> editGuard_;
    int clickedRow_ = -1;
    QPersistentModelIndex clickedIndex_;
    QPersistentModelIndex menuTarget_;
    QPersistentModelIndex pressed_;
    // The row under the pointer.
    QPersistentModelIndex hovered_;
    QPoint pressPoint_;
    QRect indicator_;
};

}  // namespace pelorin
