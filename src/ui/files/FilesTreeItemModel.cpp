/*
 * Presents the controller's tree to Qt views as a model with one column. Each index carries a raw
 * pointer to its node, so the model shares ownership of the tree it shows and changes it only
 * inside a reset in reload(). Names and identities come from the node, while dimming, icons,
 * tooltips and drag data are read from the live item through the controller. Those can therefore
 * change without a new tree, and refreshRows() announces that.
 */
#include "ui/files/FilesTreeItemModel.h"

#include <QMimeData>
#include <QUrl>

#include <utility>

#include "model/Entities.h"
#include "platform/WorkerPool.h"
#include "shared/LPConstants.h"
#include "ui/files/FilesTree.h"
#include "ui/files/FilesTreeController.h"

namespace pelorin {

namespace {

constexpr std::int64_t kIgnoreAction = 1;

// A folder is dimmed only when its index setting is present and false. Other items are dimmed when
// another file creates them, when their validity is absent or false, or when their output action
// is the ignore value; an absent action does not dim.
bool isDimmed(const LPFilesystemItem& item) {
    if (const auto* folder = dynamic_cast<const LPFolder*>(&item)) {
        const std::optional<bool> index = folder->shouldIndex();
        return index && !*index;
    }
    const auto* file = dynamic_cast<const LPFile*>(&item);
    if (file && file->createdByFile()) return true;
    const std::optional<bool> valid = item.valid();
    const std::optional<std::int64_t> action = item.outputAction();
    return !valid || !*valid || (action && *action == kIgnoreAction);
}

// The order of the tests matters: an image created by another file gets the target icon, not the
// image icon.
QString iconName(const LPFilesystemItem& item) {
    if (dynamic_cast<const LPFolder*>(&item)) return "listing-folder";
    const auto* file = dynamic_cast<const LPFile*>(&item);
    if (file && file->createdByFile()) return "listing-target";
    const LPFileType type = item.fileType().value_or(LPFileTypeNone);
    if (isFileTypeAnImage(type) || type == LPFileTypeSVG) return "listing-image";
    return "listing-file";
}

}  // namespace

// Holds its own reference to the tree, so nodes behind existing indexes stay alive when the
// controller moves on to a newer tree before reload() is called.
FilesTreeItemModel::FilesTreeItemModel(FilesTreeController& controller, QObject* parent)
    : QAbstractItemModel(parent), controller_(controller), tree_(controller.tree()) {}

const FilesTreeNode* FilesTreeItemModel::node(const QModelIndex& index) {
    return index.isValid() ? static_cast<const FilesTreeNode*>(index.internalPointer()) : nullptr;
}

// A null node gives the invalid index, which stands for the root in Qt; parent() relies on this
// for top-level nodes. The const_cast serves to store the pointer, and node() hands it back as
// const.
QModelIndex FilesTreeItemModel::indexOf(const FilesTreeNode* node) const {
    return node ? createIndex(node->row, 0, const_cast<FilesTreeNode*>(node)) : QModelIndex();
}

QModelIndex FilesTreeItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const auto& list = parent.isValid() ? node(parent)->children : tree_->rootNodes();
    // A row past the end gives an invalid index instead of reading outside the list.
    if (static_cast<std::size_t>(row) >= list.size()) return {};
    return createIndex(row, 0, list[static_cast<std::size_t>(row)].get());
}

QModelIndex FilesTreeItemModel::parent(const QModelIndex& child) const {
    const FilesTreeNode* n = node(child);
    return n ? indexOf(n->parent) : QModelIndex();
}

int FilesTreeItemModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention children hang from column 0 alone. The invalid root index has column -1
    // and passes.
    if (parent.column() > 0) return 0;
    return static_cast<int>(parent.isValid() ? node(parent)->children.size() : tree_->rootNodes().size());
}

int FilesTreeItemModel::columnCount(const QModelIndex&) const { return 1; }

// A folder without shown children reports none, so the view offers nothing to expand.
bool FilesTreeItemModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !tree_->rootNodes().empty();
    const FilesTreeNode* n = node(parent);
    return n && !n->isLeaf && !n->children.empty();
}

QVariant FilesTreeItemModel::data(const QModelIndex& index, int role) const {
    const FilesTreeNode* n = node(index);
    if (!n) return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(n->displayName);
        case IdentityRole:
            return QString::fromStdString(n->identity);
        case ObjectIDRole:
            return QVariant::fromValue<qulonglong>(n->itemID);
        case IsLeafRole:
            return n->isLeaf;
        case DimmedRole: {
            const LPFilesystemItem* item = controller_.item(*n);
            return item && isDimmed(*item);
        }
        case IconNameRole: {
            const LPFilesystemItem* item = controller_.item(*n);
            // When the object is gone, the node's own leaf flag still picks a fitting icon.
            return item ? iconName(*item) : QString(n->isLeaf ? "listing-file" : "listing-folder");
        }
        case Qt::ToolTipRole: {
            const LPFilesystemItem* item = controller_.item(*n);
            return item ? QString::fromStdString(item->inputAbbreviatedPath().value_or("")) : QVariant();
        }
        default:
            return {};
    }
}

Qt::ItemFlags FilesTreeItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (const FilesTreeNode* n = node(index))
        if (const LPFilesystemItem* item = controller_.item(*n))
            if (item->inputFullPath() && item->valid().value_or(false)) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList FilesTreeItemModel::mimeTypes() const { return {"text/uri-list"}; }

// Repeats the test made in flags(), because a selection may mix rows that can be dragged with rows
// that cannot; the latter are left out.
QMimeData* FilesTreeItemModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes)
        if (const FilesTreeNode* n = node(index))
            if (const LPFilesystemItem* item = controller_.item(*n))
                if (item->inputFullPath() && item->valid().value_or(false))
                    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(*item->inputFullPath())));
    // Qt's item views start no drag when they get null. Otherwise the caller takes ownership of
    // the returned object.
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// The swap sits between the two reset calls so that views drop their indexes along with the old
// tree. The old tree is kept until endResetModel() returns, since those indexes point into it. A
// reset also loses the view's expansion and selection, which must be restored afterwards.
void FilesTreeItemModel::reload() {
    beginResetModel();
    std::shared_ptr<const FilesTree> old = std::exchange(tree_, controller_.tree());
    endResetModel();
    // A large tree takes a while to free: a worker does it.
    WorkerPool::shared().async([old = std::move(old)]() mutable { old.reset(); });
}

// Announces changed data without a reset, so expansion and selection stay. An empty tree returns
// early, as index(-1, 0) would not be a valid end of the range.
void FilesTreeItemModel::refreshRows() {
    if (rowCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

}  // namespace pelorin
