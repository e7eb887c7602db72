#pragma once
// The files list's tree view. After every reload it puts back each folder's
// saved expansion (all files) or opens every folder (any other scope),
// flagging those changes so that they are not recorded. Space asks for a
// preview, Ctrl+A selects every row. A right click never changes the
// selection: it records the clicked row (-1 away from the rows) for the
// context menu, which acts on it alone when it lies outside the selection.
// Main thread.
#include <QTreeView>

#include <functional>

namespace pelorin {

class FilesTreeController;
class FilesTreeItemModel;
struct FilesTreeNode;

class FilesOutlineView : public QTreeView {
    Q_OBJECT

  public:
    explicit FilesOutlineView(QWidget* parent = nullptr);

    // True only while reloadData() runs.
    bool delegateShouldIgnoreExpandsAndCollapses() const { return ignoreExpansion_; }
    void setFilesTreeController(FilesTreeController* controller) { controller_ = controller; }
    void setQuickLook(std::function<void()> showQuickLook) { showQuickLook_ = std::move(showQuickLook); }
    FilesTreeItemModel* filesModel() const;

    // Takes the controller's tree and restores expansion.
    void reloadData();
    // The row under the last right click, -1 when there was none.
    QModelIndex clickedIndex() const { return clicked_; }
    void clearClickedIndex();
    // While the context menu is up, the rows it acts on (the clicked row,
    // or the selection holding it) are ringed.
    void setContextMenuShown(bool shown);
    Q_INVOKABLE bool isMenuTarget(const QModelIndex& index) const;
    // Expands the node with all its descendants, or collapses them all.
    void setBranchExpanded(const QModelIndex& index, bool expanded);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

signals:
    // The context menu is wanted at a global point (clickedIndex() is set).
    void contextMenuRequestedAt(QPoint globalPosition);

  private:
    void restoreExpansion(const FilesTreeNode& node);

    FilesTreeController* controller_ = nullptr;
    std::function<void()> showQuickLook_;
    bool ignoreExpansion_ = false;
    bool menuShown_ = false;
    QPersistentModelIndex clicked_;
};

}  // namespace pelorin
