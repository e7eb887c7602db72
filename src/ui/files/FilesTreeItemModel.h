#pragma once
// The files tree as an item model for the files outline. It holds the tree
// it was last given (its nodes stay valid until the next reload) and reads
// each row's state (dimmed, icon) from the store when asked. Main thread.
#include <QAbstractItemModel>

#include <memory>

namespace pelorin {

class FilesTree;
class FilesTreeController;
struct FilesTreeNode;

class FilesTreeItemModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    enum Role {
        IdentityRole = Qt::UserRole + 1,
        ObjectIDRole,
        IsLeafRole,
        // The row is drawn dimmed: a skipped folder, an ignored, invalid or
        // generated file.
        DimmedRole,
        // The name of the row's icon: "listing-folder", "listing-file",
        // "listing-image" or "listing-target".
        IconNameRole,
    };

    explicit FilesTreeItemModel(FilesTreeController& controller, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    static const FilesTreeNode* node(const QModelIndex& index);
    QModelIndex indexOf(const FilesTreeNode* node) const;
    const FilesTree& tree() const { return *tree_; }

    // Takes the controller's current tree (every row is made anew).
    void reload();
    // Every row reads the store again.
    void refreshRows();

  private:
    FilesTreeController& controller_;
    std::shared_ptr<const FilesTree> tree_;
};

}  // namespace pelorin
