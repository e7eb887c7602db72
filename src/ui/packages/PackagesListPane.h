#pragma once
// The packages pane: for the current project, one outline with the npm
// packages installed in the project's npm folder (each with its own
// dependencies, annotated with available updates), the user's favourite
// packages, and the results of a registry search; and the pane's commands
// (install, uninstall, update, prune, changelog, websites, folders, the two
// install sheets), titled and enabled by validate().
//
// Readings of a project's packages go through the project's npm queue and
// are dropped when the current project changed meanwhile; search results
// are dropped when the search text changed meanwhile. Main thread only.
#include <QModelIndexList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packages/PackageAction.h"
#include "packages/PackageRecords.h"
#include "platform/LivenessToken.h"
#include "platform/Subscription.h"
#include "platform/Task.h"
#include "shared/DefaultsKeys.h"
#include "ui/packages/PackageTableRowData.h"

class QLineEdit;
class QMenu;

namespace pelorin {

class LPProject;
class DocsPopover;
class PackageCustomInstallSheet;
class PackageProjectInstallSheet;
class PackagesOutlineModel;
class PackagesOutlineView;
class UserDefaults;

// What kinds of rows are selected.
struct PackageListSelectionType {
    static constexpr int installed = 1;
    static constexpr int notInstalled = 2;
    static constexpr int updateable = 4;
    int rawValue = 0;
    bool contains(int member) const { return (rawValue & member) == member; }
};

class PackagesListPane : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* favoritesKey = DefaultsKeys::npmFavorites;
    static constexpr const char* suppressShortSearchAlertKey = DefaultsKeys::suppressNPMShortSearchWarning;

    struct Services {
        // The current project, or null.
        std::function<LPProject*()> currentProject;
        // No model work and no task group running.
        std::function<bool()> isIdle;
        // Hands an npm action to the build coordinator.
        std::function<void(const PackageAction&, LPProject*)> performPackageAction;
        // npm's program (the engines' npm when empty).
        std::function<std::string()> npmPath;
        // The package inspector presents itself again.
        std::function<void()> refreshInspector;
        // The version chosen in the package inspector, if any.
        std::function<std::optional<std::string>()> customVersionToInstall;
        // The changelog page of a package (sanitised HTML).
        std::function<Task<std::string>(std::string packageName)> fetchChangelog;
        // Whether the pane is the command pane's shown child.
        std::function<bool()> isShown;
    };

    // The pane's commands, as its menus and the inspector name them.
    enum class Command {
        presentCustomInstallSheet,
        presentProjectInstallSheet,
        installSelectedPackages,
        uninstallSelectedPackages,
        updateSelectedPackages,
        toggleFavorite,
        pruneExtraneousPackages,
        showInFinder,
        displayChangelogForSelectedPackage,
        openWebsite,
        updateAllOutdatedPackages,
        rescanForInstalledPackages,
    };
    struct Validation {
        QString title;
        bool enabled = false;
    };

    PackagesListPane(UserDefaults& defaults, Services services, QWidget* parent = nullptr);
    ~PackagesListPane() override;

    // The pane is about to show: the installed list is read again.
    void viewWillAppear();
    // The current project changed (read again while shown).
    void currentProjectChanged();
    // After an npm action or a model refresh: read again while shown.
    void noteActionRequiringRepopulationOccurred();
    void makeSearchFieldFirstResponder();

    void repopulateInstalledPackages();
    void repopulateOutdatedPackages();
    void repopulateFavorites();
    void repopulateSearchResults();
    void linkShadowedWrappers();
    void resetOutlineDataAndReload();
    // The search field's text was committed.
    void searchFieldAction();
    void toggleFavoriteAction();
    void rescanForInstalledPackagesAction();
    // The selected rows, or the row a context menu was opened over when it
    // is not selected.
    std::vector<PackageRow> packageWrappersToOperateOn() const;

    // Commands.
    void perform(Command command);
    Validation validate(Command command) const;
    void presentCustomInstallSheet();
    void presentProjectInstallSheet();
    void installSelectedPackages();
    void uninstallSelectedPackages();
    void updatePackages(const std::vector<PackageRow>& rows);
    void updateAllOutdatedPackages();
    void pruneExtraneousPackages();
    void displayChangelog(const PackageRow& row);
    void openWebsiteAction();
    void showInFinderAction();

    // The web address opened for a package: its homepage when the registry
    // has an http or https one, else a web search for its name.
    static std::optional<std::string> websiteFor(const std::string& packageName);

    const std::vector<PackageRow>& selectedItems() const { return selectedItems_; }
    PackageListSelectionType selectedItemTypes() const { return selectedItemTypes_; }
    const std::optional<PackageRootSummary>& rootSummary() const { return rootSummary_; }
    const PackageRow& installedPackagesGroup() const { return installedGroup_; }
    const PackageRow& favoritePackagesGroup() const { return favoritesGroup_; }
    const PackageRow& searchedPackagesGroup() const { return searchGroup_; }
    const std::vector<PackageRow>& outlineData() const;

    PackagesOutlineView* outlineView() const { return outline_; }
    PackagesOutlineModel* outlineModel() const { return model_; }
    QLineEdit* searchField() const { return searchField_; }
    // The changelog's popover, once a changelog was asked for.
    DocsPopover* changelogPopover() const { return changelogPopover_.get(); }
    // Sorts the row's subtree by the outline's sort column and reloads.
    void sortAndReloadPackageTableRowData(const PackageRow& row);
    // The header was clicked: every group is sorted by the column.
    void sortDescriptorsDidChange(int column, bool ascending);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fetchChangelog(const std::string& packageName);
    void selectionDidChange();
    QModelIndexList selectedRowIndexes() const;
    void refreshInspector();
    void setSearchPlaceholder();
    void setRootSummary(std::optional<PackageRootSummary> summary);
    bool usableProject(LPProject* project) const;
    std::string npmPath() const;
    std::string currentProjectUuid() const;
    std::vector<std::string> favoriteNames(bool* isList = nullptr) const;
    QString displayName(const PackageTableRowData& row) const;
    void buildContextMenu();
    void alert(const std::string& title, const std::string& text);

    UserDefaults& defaults_;
    Services services_;
    QLineEdit* searchField_ = nullptr;
    PackagesOutlineView* outline_ = nullptr;
    PackagesOutlineModel* model_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    std::unique_ptr<DocsPopover> changelogPopover_;
    // Children of the window they were first shown on.
    QPointer<PackageCustomInstallSheet> customInstallSheet_;
    QPointer<PackageProjectInstallSheet> projectInstallSheet_;
    bool askedForPackageCount_ = false;
    std::optional<std::int64_t> npmRegistryPackageCount_;
    std::optional<PackageRootSummary> rootSummary_;
    PackageRow installedGroup_;
    PackageRow favoritesGroup_;
    PackageRow searchGroup_;
    PackageRow installedPlaceholder_;
    PackageRow favoritesPlaceholder_;
    PackageRow searchPlaceholder_;
    std::vector<PackageRow> selectedItems_;
    PackageListSelectionType selectedItemTypes_;
    // The sort column and direction; none after a search.
    std::optional<PackageSortMethod> sortMethod_ = PackageSortMethod::name;
    bool sortAscending_ = true;
    std::vector<Subscription> subscriptions_;
    LivenessToken alive_;
};

}  // namespace pelorin
