/*
 * Presents the controller's groups and projects to Qt views as a two-level, one-column tree. Rows
 * come from a private copy of the nodes, while names and states are looked up in the store by
 * object identifier each time data() is asked. A rebuild by the controller replaces the copy
 * inside a model reset; the other notifications just emit dataChanged, so that views ask again. An
 * index leads through node() to a tree node, and from there through project() or group() to the
 * stored object, which may be gone. Renames travel the other way, from setData() to the model's
 * edits, and the controller rearranges its tree afterwards from the main loop.
 */
#include "ui/projects/ProjectsTreeItemModel.h"

#include <QGuiApplication>
#include <QImage>
#include <QtMath>
#include <QLocale>

#include "model/Entities.h"
#include "model/EntityValues.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/BoundedImageReader.h"
#include "ui/kit/ProjectIconImage.h"
#include "ui/projects/ProjectsOutlineRowDelegate.h"
#include "ui/projects/ProjectsPaneRowText.h"
#include "ui/projects/ProjectsTreeController.h"

namespace pelorin {

namespace {

// A top-level (group) row has the internal id 0; a project row carries its
// group's row plus one.
constexpr quintptr kGroupLevel = 0;

}  // namespace

// Copies the tree at once, so the model has its rows before the first rebuild notification
// arrives. The subscriptions are kept in a member, since their callbacks use this object.
ProjectsTreeItemModel::ProjectsTreeItemModel(ProjectsTreeController& controller, QObject* parent)
    : QAbstractItemModel(parent), controller_(controller), roots_(controller.model().rootNodes()) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    subscriptions_.push_back(center.observe(ProjectsTreeController::didRebuildNotification, &controller_,
                                            [this](const Notification&) { reload(); }));
    // The current project's name or state changed: its row shows it.
    subscriptions_.push_back(center.observe(ProjectsTreeController::selectionAttributesDidChangeNotification,
                                            &controller_, [this](const Notification&) { refreshRows(); }));
    // The user gave a project another icon.
    subscriptions_.push_back(center.observe(ProjectIconImage::didChangeNotification, nullptr,
                                            [this](const Notification&) { refreshRows(); }));
    // Tells the window's tree dump which role names a row's picture.
    setProperty("pictureRole", static_cast<int>(IconNameRole));
    // Counts, enabled states and folders that indexing or the user changed.
    for (const char* name :
         {ModelController::FinishedAddingProjectsNotification,
          ModelController::FinishedRefreshingNotification, ModelController::DidChangeEnabledStateOnProject})
        subscriptions_.push_back(center.observe(name, nullptr, [this](const Notification&) {
            // The notification can arrive on another thread, but the rows and the signals to views
            // belong to the main one. On the main thread the refresh runs immediately; otherwise
            // it is queued.
            if (MainLoop::isMain()) {
                refreshRows();
                return;
            }
            // The queued call may run after the model is destroyed. It holds the flag weakly, so
            // it neither prolongs the flag's life nor touches this object once the flag has
            // expired or turned false.
            MainLoop::post([this, alive = std::weak_ptr<bool>(alive_)] {
                if (auto a = alive.lock(); a && *a) refreshRows();
            });
        }));
    // The enable boxes take clicks only while the model is not busy.
    subscriptions_.push_back(controller_.modelController().queue().busy().subscribe(
        [this, alive = std::weak_ptr<bool>(alive_)](const bool&, const bool&) {
            // Both values passed in are ignored, because data() asks the queue itself whether it
            // is busy when it answers CheckboxEnabledRole.
            if (MainLoop::isMain()) {
                refreshRows();
                return;
            }
            MainLoop::post([this, alive] {
                if (auto a = alive.lock(); a && *a) refreshRows();
            });
        }));
}

// Turns the flag off before the members are torn down, so a queued call that finds it still
// allocated does nothing.
ProjectsTreeItemModel::~ProjectsTreeItemModel() { *alive_ = false; }

// The copy must be replaced between the two reset calls: existing indexes hold positions in the
// old tree, and the reset makes views drop them. Node pointers obtained earlier from node() are
// invalid afterwards.
void ProjectsTreeItemModel::reload() {
    beginResetModel();
    roots_ = controller_.model().rootNodes();
    endResetModel();
}

// Announces changed contents, not changed structure; added, removed or moved rows need reload(). A
// dataChanged range must lie under one parent, so each group gets a signal for itself and one for
// its children. Two groups with three and zero projects give three signals: group 0, its rows 0 to
// 2, and group 1.
void ProjectsTreeItemModel::refreshRows() {
    for (int g = 0; g < static_cast<int>(roots_.size()); ++g) {
        const QModelIndex group = index(g, 0);
        emit dataChanged(group, group);
        const int children = rowCount(group);
        // An empty group is skipped because its last row would be -1, which gives an invalid
        // index.
        if (children > 0) emit dataChanged(index(0, 0, group), index(children - 1, 0, group));
    }
}

// Packs a row's place into the index without any pointer. Group 2 becomes row 2 with id 0, and the
// fourth project in it becomes row 3 with id 3. The added one keeps the children of group 0, whose
// id is 1, distinct from group rows.
QModelIndex ProjectsTreeItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid())
        return row < static_cast<int>(roots_.size()) ? createIndex(row, 0, kGroupLevel) : QModelIndex();
    // Projects have no children, so a parent that is itself a project row yields nothing.
    if (parent.internalId() != kGroupLevel) return {};
    // The parent's row is used without a range check, so the parent has to be an index made since
    // the last reload.
    const auto& children = roots_[static_cast<std::size_t>(parent.row())].children;
    return row < static_cast<int>(children.size()) ? createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1)
                                                   : QModelIndex();
}

// Undoes the packing of index(): id 3 names group row 2. Group rows answer with the invalid index,
// which stands for the root.
QModelIndex ProjectsTreeItemModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kGroupLevel) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupLevel);
}

int ProjectsTreeItemModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(roots_.size());
    if (const ProjectsTreeNode* n = node(parent); n && n->isGroup) return static_cast<int>(n->children.size());
    return 0;
}

int ProjectsTreeItemModel::columnCount(const QModelIndex&) const { return 1; }

// The pointer leads into roots_ and holds until the next reload, so callers use it at once.
// Invalid indexes, indexes of another model (such as a proxy on top of this one) and positions
// beyond the current tree give null.
const ProjectsTreeNode* ProjectsTreeItemModel::node(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    if (index.internalId() == kGroupLevel) {
        const auto row = static_cast<std::size_t>(index.row());
        return row < roots_.size() ? &roots_[row] : nullptr;
    }
    const auto group = static_cast<std::size_t>(index.internalId() - 1);
    if (group >= roots_.size()) return nullptr;
    const auto row = static_cast<std::size_t>(index.row());
    return row < roots_[group].children.size() ? &roots_[group].children[row] : nullptr;
}

// Searches the projects group by group and returns the first match. A group's identifier finds
// nothing, because only child nodes are compared.
QModelIndex ProjectsTreeItemModel::indexOfProject(ObjectID projectID) const {
    for (std::size_t g = 0; g < roots_.size(); ++g)
        for (std::size_t p = 0; p < roots_[g].children.size(); ++p)
            if (roots_[g].children[p].itemID == projectID)
                return createIndex(static_cast<int>(p), 0, static_cast<quintptr>(g) + 1);
    return {};
}

// Resolves the identifier afresh at each call, so a project deleted since the last rebuild gives
// null although its row is still there. Callers must check the result even for a valid project
// row.
LPProject* ProjectsTreeItemModel::project(const QModelIndex& index) const {
    const ProjectsTreeNode* n = node(index);
    ObjectContext* context = controller_.context();
    if (!n || n->isGroup || !context) return nullptr;
    auto* p = ModelLookups::object<LPProject>(n->itemID, context);
    return p && !p->isDeleted() ? p : nullptr;
}

LPGroup* ProjectsTreeItemModel::group(const QModelIndex& index) const {
    const ProjectsTreeNode* n = node(index);
    ObjectContext* context = controller_.context();
    if (!n || !n->isGroup || !context) return nullptr;
    auto* g = ModelLookups::object<LPGroup>(n->itemID, context);
    return g && !g->isDeleted() ? g : nullptr;
}

// Needs no tree: a valid index without a parent is a group row, so group row 2 gives 2 and any
// project row gives -1.
int ProjectsTreeItemModel::groupPosition(const QModelIndex& index) {
    return index.isValid() && !index.parent().isValid() ? index.row() : -1;
}

namespace {

// The picture a project chose: a path from its folder's top ("/img/a.png"),
// read at the size the row shows it.
QImage customIcon(const LPProject& project) {
    const std::string name = project.iconImageName().value_or("");
    const LPProjectRootFolder* root = project.rootFolder();
    // The leading slash tells a path in the project's folder from a stock picture's name, which
    // has no file to read here. A project without a root folder or a known path gives a null image
    // too.
    if (name.empty() || name.front() != '/' || !root || !root->inputFullPath()) return {};
    // Converts the row's logical size to device pixels, rounding up so the picture is not too
    // small. A size of 18 at a ratio of 1.25 is 22.5, read as 23.
    const int side = qCeil(ProjectsOutlineRowDelegate::iconSize * qApp->devicePixelRatio());
    // The name brings its own slash, so plain joining works: "/home/site" and "/img/a.png" give
    // "/home/site/img/a.png". Nothing is cached here; each request for the role reads the picture
    // again.
    return BoundedImageReader::read(QString::fromStdString(*root->inputFullPath() + name), QSize(side, side)).image;
}

}  // namespace

// Accepts names only, so a check state is refused. A row whose group or project is gone is refused
// as well.
bool ProjectsTreeItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole) return false;
    const std::string text = value.toString().toStdString();
    ProjectEdits& edits = controller_.modelController().edits();
    if (LPGroup* g = group(index)) {
        edits.renameGroup(g, text);
    } else if (LPProject* p = project(index)) {
        if (!text.empty()) {
            edits.nameProject(p, text);
        } else {
            edits.nameProjectAfterItsFolder(p);
        }
    } else {
        return false;
    }
    // The context is not null here, since group() and project() find nothing without one. Pending
    // changes are handled before the signal, because views respond to it by reading data() again.
    EntityValues::processPendingChanges(controller_.context());
    emit dataChanged(index, index);
    // The tree takes the new name once the editor has gone.
    MainLoop::post([this, alive = std::weak_ptr<bool>(alive_)] {
        // Runs after setData() has returned, so a reset that rearranging may lead to does not
        // invalidate the index while the caller still uses it.
        if (auto a = alive.lock(); a && *a) controller_.rearrangeObjects();
    });
    return true;
}

QVariant ProjectsTreeItemModel::data(const QModelIndex& index, int role) const {
    const ProjectsTreeNode* n = node(index);
    if (!n) return {};
    // These roles are answered from the node alone, so they still work when the stored object is
    // gone.
    switch (role) {
        case IdentityRole: return QString::fromStdString(n->identity);
        case ObjectIDRole: return QVariant::fromValue<qint64>(n->itemID);
        case IsGroupRole: return n->isGroup;
        default: break;
    }
    if (n->isGroup) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::EditRole) {
            const LPGroup* g = group(index);
            // The stored name wins over the node's, so a rename from "A" to "B" shows "B" before
            // the tree is rebuilt. The node's name serves only when the group is gone; a group
            // that exists without a name shows empty text.
            return QString::fromStdString(g ? g->displayValue().value_or("") : n->displayName);
        }
        if (role == IsCollapsedRole) {
            const LPGroup* g = group(index);
            // Only a stored true counts as expanded; false, no value and a missing group all
            // report collapsed.
            return !(g && g->isExpanded().value_or(false));
        }
        return {};
    }
    // May be null from here on, so each case that reads the project deals with that itself.
    const LPProject* p = project(index);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole:
            // The name as it is now; the node's until the project is gone.
            return QString::fromStdString(p ? p->displayValue().value_or("") : n->displayName);
        case IsFrameworkRole: return dynamic_cast<const LPFramework*>(p) != nullptr;
        case IsEnabledRole: return p && p->enabled().value_or(false);
        case Qt::CheckStateRole:
            // An empty value makes a standard view draw no check box, whereas Unchecked would draw
            // an empty one. Frameworks therefore get no box, though IsEnabledRole still reports
            // their state.
            if (!p || dynamic_cast<const LPFramework*>(p)) return {};
            return p->enabled().value_or(false) ? Qt::Checked : Qt::Unchecked;
        case IsValidRole: return p && p->rootFolder() && p->rootFolder()->valid().value_or(false);
        case CheckboxEnabledRole:
            return !controller_.modelController().queue().isBusy();
        case IconImageRole: return p ? customIcon(*p) : QImage();
        case IconNameRole: return p ? QString::fromStdString(p->iconImageName().value_or("")) : QString();
        case SubtitleRole:
        case Qt::AccessibleDescriptionRole:
        case Qt::ToolTipRole:
            if (!p) return {};
            // The tooltip is the folder's path if there is a root folder, even when that path is
            // unknown and the text empty. Without a root folder it falls through to the subtitle.
            if (role == Qt::ToolTipRole && p->rootFolder())
                return QString::fromStdString(p->rootFolder()->inputFullPath().value_or(""));
            // Counts are written in the default locale, so 12345 reads "12,345" in US English.
            return QString::fromStdString(ProjectsPaneRowText::subheading(*p, [](std::int64_t count) {
                return std::optional<std::string>(QLocale().toString(static_cast<qlonglong>(count)).toStdString());
            }));
        default: return {};
    }
}

// Only groups accept drops; project rows can be dragged but not dropped onto. The invalid root
// index has no flags, so it takes no drops either. Rows are not marked checkable, which keeps a
// view's standard check handling from calling setData().
Qt::ItemFlags ProjectsTreeItemModel::flags(const QModelIndex& index) const {
    const ProjectsTreeNode* n = node(index);
    if (!n) return Qt::NoItemFlags;
    // Groups are never selected.
    if (n->isGroup) return Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

}  // namespace pelorin
