#pragma once
// The projects tree as an item model for the sidebar's tree view: group
// rows at the top level, their projects below. It keeps its own copy of the
// tree, taken at each rebuild of the controller's, and reads the projects'
// state (enabled, on disk, the line under the name) from the store when
// asked, so rows follow the model between rebuilds. Group rows cannot be
// selected. Main thread.
#include <QAbstractItemModel>

#include <memory>
#include <vector>

#include "platform/Subscription.h"
#include "model/EntityID.h"
#include "ui/projects/ProjectsTreeNode.h"

namespace pelorin {

class LPGroup;
class LPProject;
class ProjectsTreeController;

class ProjectsTreeItemModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        // The row's node identity (text).
        IdentityRole = Qt::UserRole + 1,
        // The item's object identifier.
        ObjectIDRole,
        IsGroupRole,
        IsFrameworkRole,
        // A project: enabled (true), disabled (false).
        IsEnabledRole,
        // A project: its folder is on disk.
        IsValidRole,
        // A project: the line under its name.
        SubtitleRole,
        // A project: its enable box takes clicks (the model is not busy).
        CheckboxEnabledRole,
        // A project: the picture it chose from its folder (a null image:
        // none, or none that loads).
        IconImageRole,
        // A project: its icon's name as stored (a stock picture's name, or
        // a path in its folder beginning with "/"; empty for none).
        IconNameRole,
        // A group: its show/hide button is on (collapsed): the group's
        // stored state is collapsed or was never chosen.
        IsCollapsedRole,
    };

    explicit ProjectsTreeItemModel(ProjectsTreeController& controller, QObject* parent = nullptr);
    ~ProjectsTreeItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames in place. An empty project name gives the folder's name back
    // (and the name counts as not chosen); an empty group name becomes
    // "Custom Group".
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const ProjectsTreeNode* node(const QModelIndex& index) const;
    // The row of the project's node; invalid when the tree does not show it.
    QModelIndex indexOfProject(ObjectID projectID) const;
    // The project of a row; null for a group row or a project gone.
    LPProject* project(const QModelIndex& index) const;
    // The group of a group row; null otherwise.
    LPGroup* group(const QModelIndex& index) const;
    // The position of a group row among the group rows; -1 for other rows.
    static int groupPosition(const QModelIndex& index);

    // Takes the controller's tree again (all rows are made anew).
    void reload();
    // Every row reads the store again (names, subtitles, states).
    void refreshRows();

private:
    ProjectsTreeController& controller_;
    std::vector<ProjectsTreeNode> roots_;
    std::vector<Subscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
