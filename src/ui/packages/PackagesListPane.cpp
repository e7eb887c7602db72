/*
 * Fills and sorts three groups of package rows (installed, favourites, search results) and turns
 * menu commands on them into npm actions. Readings arrive asynchronously, so their handlers first
 * check that the pane still exists and, where it matters, that the project or search text is
 * unchanged. Installed rows are read first, because updates are then attached to them and
 * favourites and results are linked to them by name. Commands work on the clicked row or the
 * selection, ask their questions and hand an action to the services; the notification of a
 * performed action starts a new reading.
 */
#include "ui/packages/PackagesListPane.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>
#include <set>
#include <unordered_map>

#include "model/Entities.h"
#include "model/ModelController.h"
#include "packages/NPMActionQueue.h"
#include "packages/NpmTool.h"
#include "packages/PackageActionRunner.h"
#include "packages/PackageRegistry.h"
#include "platform/AlertService.h"
#include "platform/DesktopServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/DocsPopover.h"
#include "ui/kit/LinkButton.h"
#include "ui/packages/PackageCustomInstallSheet.h"
#include "ui/packages/PackageProjectInstallSheet.h"
#include "ui/packages/PackagesOutlineModel.h"
#include "ui/packages/PackagesOutlineView.h"

namespace pelorin {

namespace {

// Shown by the install, uninstall, update and prune commands when usableProject refuses the
// project.
constexpr const char* kNoProjectText =
    "There is no active Project selected or the active Project is missing on disk.";

void diagnostic(const std::string& line) { std::cout << line << std::endl; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Uses the default locale's digit grouping, so 1234567 reads 1,234,567 under US English.
std::string formattedCount(std::int64_t n) {
    return QLocale().toString(static_cast<qlonglong>(n)).toStdString();
}

// Returns the code of the pressed button, which follows the order of the list passed in. Callers
// compare it with the first or second button and treat other answers as a cancel, so reordering
// the buttons changes what an answer means.
int ask(const std::string& title, const std::string& text, std::vector<std::string> buttons,
        AlertStyle style = AlertStyle::warning) {
    AlertRequest request;
    request.messageText = title;
    request.informativeText = text;
    request.buttons = std::move(buttons);
    request.style = style;
    return AlertService::run(request);
}

std::string describe(const PackageTableRowData& row) {
    return "<" + row.packageName.value_or("unnamed") + " " + row.installedVersion.value_or("-") + ">";
}

// The strings become the object names of the menu actions, and some differ from their enumerator,
// as toggleFavorite does. The switch has no default, so a compiler that warns about unhandled
// enumerators will point here when a command is added.
const char* commandName(PackagesListPane::Command command) {
    using C = PackagesListPane::Command;
    switch (command) {
        case C::presentCustomInstallSheet:
            return "presentCustomInstallSheet";
        case C::presentProjectInstallSheet:
            return "presentProjectInstallSheet";
        case C::installSelectedPackages:
            return "installSelectedPackages";
        case C::uninstallSelectedPackages:
            return "uninstallSelectedPackages";
        case C::updateSelectedPackages:
            return "updateSelectedPackages";
        case C::toggleFavorite:
            return "toggleFavoriteAction";
        case C::pruneExtraneousPackages:
            return "pruneExtraneousPackages";
        case C::showInFinder:
            return "showInFinderAction";
        case C::displayChangelogForSelectedPackage:
            return "displayChangelogForSelectedPackage";
        case C::openWebsite:
            return "openWebsiteAction";
        case C::updateAllOutdatedPackages:
            return "updateAllOutdatedPackages";
        case C::rescanForInstalledPackages:
            return "rescanForInstalledPackagesAction";
    }
    // Reached only by a value outside the enumerators above.
    return "";
}

}  // namespace

// Order matters here: the groups exist before the model that shows them, the model before the
// view's selection is observed, and the widgets before the first fill at the end, which reads the
// search field and reloads the outline.
PackagesListPane::PackagesListPane(UserDefaults& defaults, Services services, QWidget* parent)
    : QWidget(parent), defaults_(defaults), services_(std::move(services)) {
    setObjectName("packagesList");
    installedGroup_ = PackageTableRowData::group("Installed");
    favoritesGroup_ = PackageTableRowData::group("Favorites");
    searchGroup_ = PackageTableRowData::group("Search Results");
    installedPlaceholder_ = PackageTableRowData::placeholder("No Installed Packages Found");
    favoritesPlaceholder_ = PackageTableRowData::placeholder("No Favorite Packages Found");
    searchPlaceholder_ = PackageTableRowData::placeholder("No Results");

    searchField_ = new QLineEdit(this);
    searchField_->setObjectName("searchField");
    searchField_->setClearButtonEnabled(true);
    model_ = new PackagesOutlineModel(installedGroup_, favoritesGroup_, this);
    // All three groups are given at first; resetOutlineDataAndReload at the end of the constructor
    // narrows them to installed and favourites, as the search field is empty then.
    model_->setOutlineData({installedGroup_, favoritesGroup_, searchGroup_});
    outline_ = new PackagesOutlineView(this);
    outline_->setPackagesModel(model_);
    // Group headings and placeholders get no menu, and neither does a click that hits no row,
    // which arrives as null.
    outline_->setShouldShowMenuForRow([](PackageTableRowData* row) { return row && row->isPackage(); });
    QHeaderView* header = outline_->header();
    header->setSectionResizeMode(PackagesOutlineModel::nameColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(PackagesOutlineModel::descriptionColumn, QHeaderView::Stretch);
    // The other columns take the width of what they show.
    header->setSortIndicator(PackagesOutlineModel::nameColumn, Qt::AscendingOrder);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 0);
    layout->setSpacing(8);
    layout->addWidget(searchField_);
    layout->addWidget(outline_, 1);

    // The search goes when the text is committed (Return), or when the
    // field is cleared.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { searchFieldAction(); });
    // The clear button and plain deletion change the text without a Return, so emptying the field
    // brings back the installed and favourite groups at once. Other edits wait for Return.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) searchFieldAction();
    });
    // Connected after the model is set, because a Qt view gets a new selection model along with a
    // new model and a connection to the former one would stay silent.
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(); });
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        sortDescriptorsDidChange(column, order == Qt::AscendingOrder);
    });
    buildContextMenu();
    connect(outline_, &PackagesOutlineView::menuRequested, this, [this](QPoint at) {
        // Titles and enabled states depend on the clicked row, the selection and whether npm is
        // idle, so they are worked out just before the menu opens. The action's data holds the
        // command number stored by buildContextMenu; separators carry none and are passed over.
        for (QAction* action : contextMenu_->actions()) {
            if (action->isSeparator()) continue;
            const Validation v = validate(static_cast<Command>(action->data().toInt()));
            action->setText(v.title);
            action->setEnabled(v.enabled);
        }
        contextMenu_->exec(at);
    });

    setSearchPlaceholder();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {ModelController::FinishedRefreshingNotification,
                             PackageActionRunner::didPerformPackageActionNotification}) {
        // The work is posted to the main loop instead of being done while the notification is
        // delivered. The pane can be destroyed between the post and its turn, so the watch is
        // tested when the posted function runs.
        subscriptions_.push_back(
            center.observe(name, nullptr, [this, alive = alive_.watch()](const Notification&) {
                MainLoop::post([this, alive] {
                    if (alive) noteActionRequiringRepopulationOccurred();
                });
            }));
    }

    // The initial state: nothing selected, no installed packages yet, an
    // empty search, the favourites read.
    installedGroup_->setChildren({});
    searchPlaceholder_->placeholderTitle = "No Results";
    searchGroup_->setChildren({searchPlaceholder_});
    // Needs the search group and the outline in place, since it ends up in linkShadowedWrappers,
    // which walks the groups and reloads the view.
    repopulateFavorites();
    resetOutlineDataAndReload();
}

// From here on each watch handed to a pending callback reads false, so answers that come in late
// return before they touch the destroyed pane.
PackagesListPane::~PackagesListPane() { alive_.end(); }

const std::vector<PackageRow>& PackagesListPane::outlineData() const { return model_->outlineData(); }

void PackagesListPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Ignoring them avoids a new npm scan each time.
    if (!event->spontaneous()) viewWillAppear();
}

// Reads the installed packages at each showing. That also makes up for changes that
// currentProjectChanged and noteActionRequiringRepopulationOccurred skipped while the pane was
// hidden.
void PackagesListPane::viewWillAppear() {
    if (!askedForPackageCount_) {
        // The registry's package count, for the search field's placeholder;
        // asked once, when the pane first shows.
        askedForPackageCount_ = true;
        // The flag is already set, so a failed request is not repeated and the placeholder keeps
        // its text without a number.
        NpmTool::registryTotalPackageCount().start(
            [this, alive = alive_.watch()](std::optional<std::int64_t> count) {
                if (!alive) return;
                npmRegistryPackageCount_ = count;
                setSearchPlaceholder();
            },
            [](const std::exception_ptr&) {});
    }
    repopulateInstalledPackages();
    refreshInspector();
}

// Posted, so the project and the pane's visibility are looked at when the main loop gets to it. A
// hidden pane does nothing, since viewWillAppear reads the packages at the next showing. Without
// an isShown service the pane counts as hidden.
void PackagesListPane::currentProjectChanged() {
    MainLoop::post([this, alive = alive_.watch()] {
        if (alive && services_.isShown && services_.isShown()) repopulateInstalledPackages();
    });
}

void PackagesListPane::noteActionRequiringRepopulationOccurred() {
    if (!services_.isShown || !services_.isShown()) return;
    repopulateInstalledPackages();
    refreshInspector();
}

void PackagesListPane::makeSearchFieldFirstResponder() {
    if (!searchField_->window()) return;
    searchField_->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets the next keystroke replace it.
    searchField_->selectAll();
}

// The service callbacks are optional. Here, as elsewhere in the pane, an unset one is tested for
// and skipped before it would be called.
void PackagesListPane::refreshInspector() {
    if (services_.refreshInspector) services_.refreshInspector();
}

// Called at construction, when the count is unknown, and again once it arrives. A count of 2000000
// gives "Search 2,000,000 npm Packages" under US English.
void PackagesListPane::setSearchPlaceholder() {
    if (!npmRegistryPackageCount_) {
        searchField_->setPlaceholderText("Search npm Packages");
        return;
    }
    searchField_->setPlaceholderText(
        QString::fromStdString("Search " + formattedCount(*npmRegistryPackageCount_) + " npm Packages"));
}

// The summary serves the inspector and also decides in validate whether Update All is enabled. The
// reading of outdated packages later fills in its two update counts.
void PackagesListPane::setRootSummary(std::optional<PackageRootSummary> summary) {
    rootSummary_ = std::move(summary);
    refreshInspector();
}

// A path from the services wins. A missing service or an empty path falls back to the one NpmTool
// finds.
std::string PackagesListPane::npmPath() const {
    std::string path = services_.npmPath ? services_.npmPath() : std::string();
    return path.empty() ? NpmTool::pathToNPMCLI() : path;
}

// An empty string stands for no project or one without a uuid. Callbacks compare the result with
// the uuid they captured at the start, which shows whether the user switched projects in the
// meantime.
std::string PackagesListPane::currentProjectUuid() const {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    return project ? project->uuid().value_or("") : "";
}

// A missing project, a missing root folder and a folder whose validity is unknown all count as
// unusable.
bool PackagesListPane::usableProject(LPProject* project) const {
    return project && project->rootFolder() && project->rootFolder()->valid().value_or(false);
}

// For messages with nothing to choose, so the answer is dropped.
void PackagesListPane::alert(const std::string& title, const std::string& text) { ask(title, text, {"OK"}); }

// --- lists

void PackagesListPane::repopulateInstalledPackages() {
    // The group keeps this one placeholder row while npm runs. The callbacks below change only its
    // title, which is enough because the same row object is still the group's child. The reload
    // comes before the job is queued so that the scanning text can show.
    installedPlaceholder_->placeholderTitle = "Scanning…";
    installedGroup_->setChildren({installedPlaceholder_});
    outline_->reloadData();

    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    // No project is nothing to complain of (the last one removed, or the
    // pane shown as the window is taken down).
    if (!project) {
        installedPlaceholder_->placeholderTitle = "No Active Project";
        outline_->reloadData();
        return;
    }
    // Both are needed: the folder is where npm looks, and the uuid is the queue's key and later
    // the test for a project switch.
    std::optional<std::string> folder = PackageAction::workingNPMDirectoryForProject(project);
    std::optional<std::string> uuid = project->uuid();
    if (!folder || !uuid) {
        alert("Unable To Determine Installed Packages",
              "The active Project does not exist on disk or is damaged. Try removing the Project from "
              "Pelorin and "
              "re-adding it.");
        return;
    }
    const std::string path = npmPath();
    // The job gets its own copies of the folder and the npm path, so it uses neither the pane nor
    // the project while it runs.
    NPMActionQueue::shared()
        .enqueue<NpmTool::InstalledReading>(
            *uuid, [folder = *folder, path] { return NpmTool::determineInstalledPackages(folder, path); })
        .start(
            [this, alive = alive_.watch(), uuid = *uuid](NpmTool::InstalledReading reading) {
                // Drops the reading when the pane is gone or another project is current. If the
                // user goes from project A to B during A's scan, the captured uuid is A's and no
                // longer matches, so A's packages never appear under B.
                if (!alive || currentProjectUuid() != uuid) return;
                setRootSummary(reading.summary);
                // The group still holds only the placeholder, so a new title says it all.
                // linkShadowedWrappers is called even so: the former installed rows are gone,
                // favourites must lose their links to them, and it reloads the outline.
                if (reading.error) {
                    alert("Error Determining Installed Packages", *reading.error);
                    installedPlaceholder_->placeholderTitle = "Error Determining Installed Packages";
                    linkShadowedWrappers();
                    return;
                }
                if (reading.packages.empty()) {
                    installedPlaceholder_->placeholderTitle = "No Installed Packages";
                    linkShadowedWrappers();
                    return;
                }
                std::vector<PackageRow> rows;
                std::vector<std::string> names;
                // Rows are made for the top-level packages, while the names are collected from
                // each package's whole subtree, so registry details are fetched for nested
                // packages too.
                for (const InstalledPackage& p : reading.packages) {
                    rows.push_back(PackageTableRowData::fromInstalled(p));
                    for (std::string& n : p.namesInSubtree()) names.push_back(std::move(n));
                }
                // The order counts: children first, then sorting, then linking, which looks up
                // these very rows by name. Outdated packages are asked for last because updates
                // are attached to rows that must already be in the tree.
                installedGroup_->setChildren(std::move(rows));
                sortAndReloadPackageTableRowData(installedGroup_);
                linkShadowedWrappers();
                repopulateOutdatedPackages();
                // Registry details arrive after the rows are shown, and sorting by description
                // depends on them, so the group is sorted again then. If the refresh fails, the
                // list stays as it is.
                NpmTool::refreshRegistryInfo(std::move(names))
                    .start(
                        [this, alive, uuid](bool) {
                            if (alive && currentProjectUuid() == uuid)
                                sortAndReloadPackageTableRowData(installedGroup_);
                        },
                        [](const std::exception_ptr&) {});
            },
            [](const std::exception_ptr&) {});
}

// Runs after the installed rows are in place. It looks up project, folder and uuid afresh and
// returns quietly without them, since repopulateInstalledPackages has already dealt with those
// cases.
void PackagesListPane::repopulateOutdatedPackages() {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    std::optional<std::string> folder =
        project ? PackageAction::workingNPMDirectoryForProject(project) : std::nullopt;
    std::optional<std::string> uuid = project ? project->uuid() : std::nullopt;
    if (!project || !folder || !uuid) return;
    const std::string path = npmPath();
    NPMActionQueue::shared()
        .enqueue<NpmTool::OutdatedReading>(
            *uuid, [folder = *folder, path] { return NpmTool::determineOutdatedPackages(folder, 0, path); })
        .start(
            [this, alive = alive_.watch(), uuid = *uuid](NpmTool::OutdatedReading reading) {
                // Same guard as for the installed reading: updates of a project that is no longer
                // current must not be attached to another project's rows.
                if (!alive || currentProjectUuid() != uuid) return;
                // No list at all means the check failed; an empty list means it worked and found
                // nothing newer. Only the first is reported. In both cases the column is headed
                // plain "Description".
                if (!reading.updates) {
                    model_->setHeaderTitle(PackagesOutlineModel::descriptionColumn, "Description");
                    alert("Error Checking For Package Updates",
                          reading.error.value_or(
                              "npm encountered an unknown problem while scanning packages for "
                              "available updates. Is this computer connected to the Internet?"));
                    return;
                }
                model_->setHeaderTitle(PackagesOutlineModel::descriptionColumn,
                                       reading.updates->empty() ? "Description" : "Description & Updates");
                // Updates go to rows at any depth, matched by folder as well as name, so a nested
                // copy can be outdated while the top-level one is not.
                installedGroup_->recursivelyPopulateWrappersWithAvailableUpdates(*reading.updates);
                outline_->reloadData();
                // The summary came with the installed reading and lacks its update counts until
                // now. If this reading brings no summary the counts become 0, which also clears
                // numbers left from before.
                if (rootSummary_) {
                    rootSummary_->numberOfSafeUpdatesAvailable =
                        reading.summary ? reading.summary->numberOfSafeUpdatesAvailable : 0;
                    rootSummary_->numberOfBreakingUpdatesAvailable =
                        reading.summary ? reading.summary->numberOfBreakingUpdatesAvailable : 0;
                    refreshInspector();
                }
            },
            [](const std::exception_ptr&) {});
}

// Reads the stored favourites. The optional flag tells an empty list from a stored value that
// cannot be used, because the returned names are empty in both cases.
std::vector<std::string> PackagesListPane::favoriteNames(bool* isList) const {
    std::vector<std::string> names;
    // No value at all is an empty list; a value of another kind is none.
    std::optional<Value::Array> array = defaults_.arrayForKey(favoritesKey);
    // With no key stored, ok is true and the list is empty. A stored string in place of an array
    // gives false. One item that is not a string, as in ["a", 5], also gives false, and then "a"
    // is dropped along with it.
    bool ok = array.has_value() || !defaults_.hasKey(favoritesKey);
    if (array)
        for (const Value& v : *array) {
            if (const std::string* s = v.stringPtr())
                names.push_back(*s);
            else
                ok = false;
        }
    if (isList) *isList = ok;
    if (!ok) names.clear();
    return names;
}

// Rebuilds the group from the stored names. Names give rows, an empty list gives the placeholder,
// and an unusable value leaves the group without children.
void PackagesListPane::repopulateFavorites() {
    favoritesGroup_->setChildren({});
    bool isList = false;
    std::vector<std::string> names = favoriteNames(&isList);
    if (isList && !names.empty()) {
        std::vector<PackageRow> rows;
        for (const std::string& name : names) {
            // Makes sure the registry has an entry for the name before a row refers to it.
            PackageRegistry::shared().infoCreatingIfNeeded(name);
            rows.push_back(PackageTableRowData::package(PackageTableRowType::favorite, name, std::nullopt));
        }
        favoritesGroup_->setChildren(std::move(rows));
        // The group is shown at once further down and sorted again here when the details arrive,
        // because descriptions can change the order.
        NpmTool::refreshRegistryInfo(names).start(
            [this, alive = alive_.watch()](bool) {
                if (alive) sortAndReloadPackageTableRowData(favoritesGroup_);
            },
            [](const std::exception_ptr&) {});
    } else if (isList) {
        favoritesPlaceholder_->placeholderTitle = "No Favorites Saved";
        favoritesGroup_->setChildren({favoritesPlaceholder_});
    }
    // The rows are new and carry no link to their installed counterpart yet. Without it the
    // commands would offer to install a favourite that is already installed.
    linkShadowedWrappers();
    sortAndReloadPackageTableRowData(favoritesGroup_);
}

void PackagesListPane::repopulateSearchResults() {
    // The field's current text drives everything here. An empty field only resets the placeholder
    // and sends no request.
    searchGroup_->setChildren({});
    const std::string text = searchField_->text().toStdString();
    if (text.empty()) {
        searchPlaceholder_->placeholderTitle = "No Results";
        searchGroup_->setChildren({searchPlaceholder_});
        outline_->reloadData();
        return;
    }
    searchPlaceholder_->placeholderTitle = "Searching the npm Registry\u2026";
    searchGroup_->setChildren({searchPlaceholder_});
    outline_->reloadData();
    NpmTool::searchForPackages(text).start(
        [this, alive = alive_.watch(), text](NpmTool::SearchResult result) {
            // Compares with the text in the field now, not with the last search sent. If the user
            // searched for "react" and has since typed "redux", the answer for "react" is dropped
            // even before Return is pressed.
            if (!alive || searchField_->text().toStdString() != text) return;
            // Shared by the three outcomes below. The group is expanded and reloaded before
            // scrolling, so that the scroll works on the rows as they now stand.
            auto expandAndScroll = [this] {
                searchGroup_->isExpanded = true;
                outline_->reloadData();
                outline_->scrollRowToTop(searchGroup_.get());
            };
            // An error counts only when no names came with it; a partial answer is shown as a
            // normal result.
            if (result.error && result.names.empty()) {
                alert("Search Error", *result.error);
                searchPlaceholder_->placeholderTitle = "Error Searching For " + quoted(text);
                expandAndScroll();
                return;
            }
            if (result.names.empty()) {
                searchPlaceholder_->placeholderTitle = "No Results For " + quoted(text);
                expandAndScroll();
                return;
            }
            // Results keep the registry's order.
            sortMethod_.reset();
            outline_->header()->setSortIndicator(-1, Qt::AscendingOrder);
            std::vector<PackageRow> rows;
            for (const std::string& name : result.names)
                rows.push_back(
                    PackageTableRowData::package(PackageTableRowType::searchResult, name, std::nullopt));
            searchGroup_->setChildren(std::move(rows));
            // Links results to installed packages of the same name, so that they offer Uninstall
            // in place of Install.
            linkShadowedWrappers();
            expandAndScroll();
            NpmTool::refreshRegistryInfo(result.names)
                .start(
                    [this, alive, text](bool) {
                        // Reloads without sorting, so the registry's order survives the arrival of
                        // the details.
                        if (alive && searchField_->text().toStdString() == text) outline_->reloadData();
                    },
                    [](const std::exception_ptr&) {});
        },
        [](const std::exception_ptr&) {});
}

// Links each favourite and search result to the installed row of the same name, or clears the link
// if there is none. Call it whenever one of the groups gets new children. It reloads the outline
// itself, so callers need not.
void PackagesListPane::linkShadowedWrappers() {
    std::unordered_map<std::string, PackageRow> installed;
    // Only direct children are entered, so a package present solely as a dependency of another
    // does not count as installed here. Should a name occur twice, the later row wins.
    for (const PackageRow& row : installedGroup_->children())
        if (row->packageName) installed[*row->packageName] = row;
    for (const PackageRow* group : {&favoritesGroup_, &searchGroup_})
        for (const PackageRow& row : (*group)->children()) {
            auto it = row->packageName ? installed.find(*row->packageName) : installed.end();
            // The link is weak, so it does not keep replaced installed rows alive. Readers test
            // expired() and see a package as not installed once its row is gone.
            row->shadowedInstalledWrapper =
                it == installed.end() ? std::weak_ptr<PackageTableRowData>() : it->second;
        }
    outline_->reloadData();
}

// The field's text decides the view: empty shows installed and favourites, anything else shows the
// search group alone. Hidden groups keep their rows, so clearing the search needs no new scan.
void PackagesListPane::resetOutlineDataAndReload() {
    if (searchField_->text().isEmpty())
        model_->setOutlineData({installedGroup_, favoritesGroup_});
    else
        model_->setOutlineData({searchGroup_});
    outline_->reloadData();
}

void PackagesListPane::searchFieldAction() {
    const QString text = searchField_->text();
    const qsizetype n = text.size();
    // Applies to one to three characters: "npm" is asked about, "vite" is not, and neither is an
    // empty field. The length is counted in UTF-16 units, as QString does. The alert only informs,
    // and the search goes ahead afterwards.
    if (n >= 1 && n <= 3 && !defaults_.boolForKey(suppressShortSearchAlertKey)) {
        AlertRequest request;
        request.messageText = "Search Term Is Too Short";
        request.informativeText =
            "The npm registry prohibits searches of fewer than four characters, so Pelorin will try to find "
            "one "
            "exact match for " +
            quoted(text.toStdString()) +
            ".\n\nTo see more results, provide a longer search term. It can include descriptions, authors, "
            "and "
            "more; not just package names.";
        request.style = AlertStyle::warning;
        request.showsSuppressionButton = true;
        // A ticked box is stored in the defaults, so the condition above stays false from then on.
        if (AlertService::ask(request).suppressionChecked)
            defaults_.set(suppressShortSearchAlertKey, Value(true));
    }
    // The search group has to be on view before repopulateSearchResults puts its "Searching" row
    // there.
    resetOutlineDataAndReload();
    repopulateSearchResults();
}

// Flips each name on its own rather than making them all alike: with "a" stored and "a" and "b"
// selected, the result is "b" alone. That is why validate offers "Add/Remove" for a mixed
// selection.
void PackagesListPane::toggleFavoriteAction() {
    std::vector<std::string> stored = favoriteNames();
    std::set<std::string> names(stored.begin(), stored.end());
    for (const PackageRow& row : packageWrappersToOperateOn()) {
        if (!row->packageName) continue;
        // erase returns 0 when the name was not there, and only then is it inserted.
        if (!names.erase(*row->packageName)) names.insert(*row->packageName);
    }
    // The set yields its names sorted and without duplicates, so the stored list ends up in name
    // order whatever it was before.
    Value::Array array;
    for (const std::string& name : names) array.emplace_back(name);
    defaults_.set(favoritesKey, Value(std::move(array)));
    repopulateFavorites();
}

void PackagesListPane::rescanForInstalledPackagesAction() {
    repopulateInstalledPackages();
    refreshInspector();
}

QModelIndexList PackagesListPane::selectedRowIndexes() const {
    // A row counts as selected when any of its cells is.
    QModelIndexList rows;
    // The selection lists each cell, so a row with all columns selected turns up once per column.
    // Reducing the cells to column 0 and skipping repeats leaves one index per row.
    for (const QModelIndex& index : outline_->selectionModel()->selectedIndexes()) {
        const QModelIndex first = index.siblingAtColumn(0);
        if (!rows.contains(first)) rows.append(first);
    }
    // Qt gives no useful order for selected cells. Sorting by position on screen makes the first
    // entry the topmost row, which the changelog command and the custom version in
    // installSelectedPackages depend on.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return outline_->visualRect(a).top() < outline_->visualRect(b).top();
    });
    return rows;
}

// Decides which rows a command applies to. A clicked row outside the selection stands alone, as
// with a right-click elsewhere in the list. A clicked row inside the selection, or no clicked row,
// means the whole selection.
std::vector<PackageRow> PackagesListPane::packageWrappersToOperateOn() const {
    std::vector<PackageRow> rows;
    PackageTableRowData* clicked = outline_->clickedRow();
    if (clicked) {
        const QModelIndex index = model_->indexFor(clicked);
        // shared_from_this works because rows are owned through shared pointers held by their
        // parents. The result keeps the row alive even if the list is refilled while a question is
        // open.
        if (index.isValid() && !selectedRowIndexes().contains(index)) return {clicked->shared_from_this()};
    }
    QModelIndexList selected = selectedRowIndexes();
    for (const QModelIndex& index : selected)
        if (PackageRow row = model_->sharedRowFor(index)) rows.push_back(row);
    return rows;
}

void PackagesListPane::selectionDidChange() {
    std::vector<PackageRow> rows;
    PackageListSelectionType types;
    QModelIndexList selected = selectedRowIndexes();
    // A cell selected alone (from outside, or by the keyboard) selects its
    // whole row.
    QItemSelection whole;
    for (const QModelIndex& index : selected)
        whole.select(index, index.siblingAtColumn(model_->columnCount() - 1));
    // Compares cell counts: if one cell of a row was selected, the widened selection is larger and
    // has to be applied. When they agree there is nothing to do.
    if (whole.indexes().size() != outline_->selectionModel()->selectedIndexes().size()) {
        // Blocking signals keeps the select call from running this method again. It also keeps the
        // view from hearing of the change, hence the explicit repaint of the viewport.
        const QSignalBlocker quiet(outline_->selectionModel());
        outline_->selectionModel()->select(whole, QItemSelectionModel::ClearAndSelect);
        outline_->viewport()->update();
    }
    for (const QModelIndex& index : selected) {
        PackageRow row = model_->sharedRowFor(index);
        if (!row) continue;
        // The types are bits that add up over the rows, so a mixed selection carries both
        // installed and notInstalled. Only the row's own version is looked at, not its link to an
        // installed row.
        types.rawValue |= row->installedVersion ? PackageListSelectionType::installed
                                                : PackageListSelectionType::notInstalled;
        if (row->availableUpdate) types.rawValue |= PackageListSelectionType::updateable;
        rows.push_back(row);
    }
    // Stored before the inspector is refreshed, so it finds the new selection when it asks.
    selectedItems_ = std::move(rows);
    selectedItemTypes_ = types;
    refreshInspector();
}

// With no sort method, as after a search, the rows keep their order and only the view is reloaded.
void PackagesListPane::sortAndReloadPackageTableRowData(const PackageRow& row) {
    if (sortMethod_) row->recursivelySort(*sortMethod_, sortAscending_);
    outline_->reloadData();
}

void PackagesListPane::sortDescriptorsDidChange(int column, bool ascending) {
    std::optional<PackageSortMethod> method =
        packageSortMethodFromKey(PackagesOutlineModel::columnIdentifier(column));
    // A column whose identifier is no sort key clears the method and leaves the rows as they are.
    if (!method) {
        diagnostic(
            "The Packages OutlineView changed sort descriptors, but the new one didn't exist, didn't have a "
            "key, or the key didn't match a known PackageSortMethod.");
        sortMethod_.reset();
        return;
    }
    sortMethod_ = method;
    sortAscending_ = ascending;
    // Groups that are not on view are sorted too, so they are in the right order when the search
    // is cleared or begun.
    for (const PackageRow* group : {&installedGroup_, &favoritesGroup_, &searchGroup_})
        (*group)->recursivelySort(*method, ascending);
    outline_->reloadData();
}

// --- commands

void PackagesListPane::buildContextMenu() {
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName("packagesContextMenu");
    using C = Command;
    // An empty entry stands for a separator. The list fixes the order of the menu.
    const std::vector<std::optional<Command>> items = {
        C::installSelectedPackages,
        C::uninstallSelectedPackages,
        C::updateSelectedPackages,
        std::nullopt,
        C::displayChangelogForSelectedPackage,
        C::openWebsite,
        C::showInFinder,
        std::nullopt,
        C::toggleFavorite,
        std::nullopt,
        C::updateAllOutdatedPackages,
        C::pruneExtraneousPackages,
        C::rescanForInstalledPackages,
        std::nullopt,
        C::presentCustomInstallSheet,
        C::presentProjectInstallSheet,
    };
    for (const std::optional<Command>& item : items) {
        if (!item) {
            contextMenu_->addSeparator();
            continue;
        }
        // The title is a first value that gets replaced each time the menu opens. validate reads
        // the outline and the model, so the menu can be built only after both exist.
        QAction* action = contextMenu_->addAction(validate(*item).title);
        action->setObjectName(commandName(*item));
        // The enumerator is stored as an integer, and the menuRequested handler casts it back to
        // ask validate about it.
        action->setData(static_cast<int>(*item));
        connect(action, &QAction::triggered, this, [this, command = *item] { perform(command); });
    }
}

// Runs a command without asking validate first. The methods therefore sort out unsuitable rows and
// missing projects on their own.
void PackagesListPane::perform(Command command) {
    using C = Command;
    switch (command) {
        case C::presentCustomInstallSheet:
            presentCustomInstallSheet();
            break;
        case C::presentProjectInstallSheet:
            presentProjectInstallSheet();
            break;
        case C::installSelectedPackages:
            installSelectedPackages();
            break;
        case C::uninstallSelectedPackages:
            uninstallSelectedPackages();
            break;
        case C::updateSelectedPackages:
            updatePackages(packageWrappersToOperateOn());
            break;
        case C::toggleFavorite:
            toggleFavoriteAction();
            break;
        case C::pruneExtraneousPackages:
            pruneExtraneousPackages();
            break;
        case C::showInFinder:
            showInFinderAction();
            break;
        case C::displayChangelogForSelectedPackage: {
            // Rows come in screen order, so of several selected packages the topmost one has its
            // changelog shown.
            std::vector<PackageRow> rows = packageWrappersToOperateOn();
            if (!rows.empty()) displayChangelog(rows.front());
            break;
        }
        case C::openWebsite:
            openWebsiteAction();
            break;
        case C::updateAllOutdatedPackages:
            updateAllOutdatedPackages();
            break;
        case C::rescanForInstalledPackages:
            rescanForInstalledPackagesAction();
            break;
    }
}

// Prefers the registry's display name, then the package name, and gives an empty string for a row
// with neither.
QString PackagesListPane::displayName(const PackageTableRowData& row) const {
    if (const PackageRegistryInfo* info = row.registryInfo()) return QString::fromStdString(info->uiName);
    return QString::fromStdString(row.packageName.value_or(""));
}

// Works out title and state for one command from the rows it would act on at this moment. Without
// an isIdle service npm is taken to be idle.
PackagesListPane::Validation PackagesListPane::validate(Command command) const {
    using C = Command;
    const std::vector<PackageRow> rows = packageWrappersToOperateOn();
    const bool idle = services_.isIdle ? services_.isIdle() : true;
    const QString plural = rows.size() >= 2 ? "s" : "";
    // Builds titles from the rows a command can use. One gives "Install 'react'", four give
    // "Install 4 Packages". With none the wording follows all chosen rows: "Install Package" for
    // one, "Install Packages" for two or more. A single row without any name gets the general
    // title instead of empty quotes.
    auto countTitle = [&](const std::vector<PackageRow>& candidates, const QString& verb) {
        if (candidates.empty()) return verb + " Package" + plural;
        if (candidates.size() == 1) {
            const QString name = displayName(*candidates.front());
            return name.isEmpty() && !candidates.front()->packageName ? verb + " Package"
                                                                      : verb + " '" + name + "'";
        }
        return verb + " " + QString::number(candidates.size()) + " Packages";
    };
    std::vector<PackageRow> install, uninstall, update;
    for (const PackageRow& row : rows) {
        // A favourite or result linked to an installed row counts as installed although it has no
        // version of its own. Each row thus lands in exactly one of install and uninstall; update
        // is decided separately.
        const bool shadowed = !row->shadowedInstalledWrapper.expired();
        if (!row->installedVersion && !shadowed) install.push_back(row);
        if (row->installedVersion || shadowed) uninstall.push_back(row);
        if (row->availableUpdate) update.push_back(row);
    }
    switch (command) {
        case C::presentCustomInstallSheet:
            return {"Install a Custom Package…", idle};
        case C::presentProjectInstallSheet:
            return {"Install From package.json File", idle};
        case C::installSelectedPackages:
            return {countTitle(install, "Install"), !install.empty() && idle};
        case C::uninstallSelectedPackages:
            return {countTitle(uninstall, "Uninstall"), !uninstall.empty() && idle};
        case C::updateSelectedPackages:
            return {countTitle(update, "Update"), !update.empty() && idle};
        case C::toggleFavorite: {
            if (rows.empty()) return {"Add To Favorites", false};
            const std::vector<std::string> stored = favoriteNames();
            const std::set<std::string> favourites(stored.begin(), stored.end());
            // Stays empty until the first row with a name sets it. The first row that differs from
            // it settles the mixed title, so the rest need no look.
            std::optional<bool> areFavourites;
            for (const PackageRow& row : rows) {
                if (!row->packageName) continue;
                const bool favourite = favourites.count(*row->packageName) > 0;
                if (!areFavourites)
                    areFavourites = favourite;
                else if (*areFavourites != favourite)
                    return {"Add/Remove From Favorites", true};
            }
            return {areFavourites.value_or(false) ? "Remove From Favorites" : "Add To Favorites", true};
        }
        case C::pruneExtraneousPackages:
            return {"Prune Extraneous Packages", idle};
        case C::showInFinder: {
            bool all = true;
            // A single row without an installed path disables the command for the whole selection.
            for (const PackageRow& row : rows) all = all && row->installedRelativePath.has_value();
            return {rows.size() < 2 ? "Show in File Manager\u2026" : "Show All in File Manager\u2026", all};
        }
        case C::displayChangelogForSelectedPackage:
            if (!rows.empty() && rows.front()->packageName)
                return {QString::fromStdString("View Changelog For '" + *rows.front()->packageName + "'"),
                        true};
            return {"View Changelog For Selected Package", false};
        case C::openWebsite:
            return {rows.size() < 2 ? "Open Website…" : "Open Websites…", true};
        case C::updateAllOutdatedPackages:
            // Needs the summary from the installed reading, so the command stays disabled until
            // that has arrived.
            return {"Update All Outdated Packages",
                    idle && rootSummary_ && rootSummary_->numberOfOutdatedPackages() != 0};
        case C::rescanForInstalledPackages:
            return {"Redetermine Installed Packages", idle};
    }
    return {};
}

void PackagesListPane::presentCustomInstallSheet() {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    QWidget* main = window();
    if (!project || !main) return;
    // Made on first use and presented again after that. It receives copies of the services it
    // needs, not a link to the pane.
    if (!customInstallSheet_) {
        PackageCustomInstallSheet::Services s{services_.currentProject, services_.performPackageAction};
        customInstallSheet_ = new PackageCustomInstallSheet(std::move(s), main);
    }
    customInstallSheet_->present(main);
}

void PackagesListPane::presentProjectInstallSheet() {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    QWidget* main = window();
    if (!project || !main) return;
    if (!projectInstallSheet_) {
        PackageProjectInstallSheet::Services s{services_.currentProject, services_.performPackageAction};
        projectInstallSheet_ = new PackageProjectInstallSheet(std::move(s), main);
    }
    projectInstallSheet_->present(main);
}

void PackagesListPane::installSelectedPackages() {
    std::vector<PackageRow> candidates;
    // The same test as in validate, repeated because the rows can include installed ones; those
    // are left out without a message.
    for (const PackageRow& row : packageWrappersToOperateOn())
        if (!row->installedVersion && row->shadowedInstalledWrapper.expired()) candidates.push_back(row);
    if (candidates.empty()) return;
    // Asks only above ten, so 10 packages start at once and 11 need a yes. The size is tested
    // first, which keeps the question from opening for small selections.
    if (candidates.size() > 10 &&
        ask("Are You Sure?",
            "You have " + formattedCount(static_cast<std::int64_t>(candidates.size())) +
                " packages selected. Do you really want to install all of them?",
            {"Install All", "Cancel"}) != kAlertFirstButtonReturn)
        return;
    std::optional<std::string> version;
    // The chosen version belongs to the selected item. It is used only if the single candidate is
    // that very row, so a right-click on another package does not install it at a version picked
    // for something else.
    if (candidates.size() == 1 && !selectedItems_.empty() && selectedItems_.front() == candidates.front() &&
        services_.customVersionToInstall)
        version = services_.customVersionToInstall();
    std::vector<std::string> endpoints;
    for (const PackageRow& row : candidates) {
        if (!row->packageName) {
            diagnostic("Skipping install of the package for row " + describe(*row) +
                       " because it names no package.");
            continue;
        }
        endpoints.push_back(*row->packageName + (version ? "@" + *version : ""));
    }
    if (endpoints.empty()) {
        alert("Unable To Install",
              "The registered names of selected items are missing. Restart Pelorin and try installing again. "
              "If the "
              "issue persists, please contact support.");
        return;
    }
    // Looked up after the question above, since the project can change or vanish while that is
    // open.
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    if (!usableProject(project)) {
        alert("Unable To Install", kNoProjectText);
        return;
    }
    std::optional<PackageAction> action =
        PackageAction::forProject(PackageActionType::install, endpoints, project);
    if (!action) return;
    if (services_.performPackageAction) services_.performPackageAction(*action, project);
}

void PackagesListPane::uninstallSelectedPackages() {
    std::vector<PackageRow> candidates;
    // A favourite or search result counts when its link to an installed row is alive, matching
    // validate.
    for (const PackageRow& row : packageWrappersToOperateOn())
        if (row->installedVersion || !row->shadowedInstalledWrapper.expired()) candidates.push_back(row);
    if (candidates.empty()) return;
    std::vector<std::string> nested;
    for (const PackageRow& row : candidates) {
        PackageRow parent = row->parent();
        if (parent && parent != installedGroup_ && row->packageName) nested.push_back(*row->packageName);
    }
    const std::string prune =
        "\n\nYou should uninstall only top-level packages. To remove others safely, run the 'Prune "
        "Extraneous "
        "Packages' task instead.\n\nHow do you want to proceed?";
    if (!nested.empty()) {
        const std::string text =
            nested.size() == 1
                ? "Although you did not install '" + nested.front() +
                      "' directly, it's required to make other packages work." + prune
                : "Although you did not install " + std::to_string(nested.size()) +
                      " of these packages directly, they are required to make others work." + prune;
        // Cancel comes first in this alert, so going ahead is the second button, unlike in the
        // question about large selections. Only one of the two is asked: this one takes the place
        // of the other.
        if (ask("Are You Sure?", text, {"Cancel", "Uninstall"}) != kAlertSecondButtonReturn) return;
    } else if (candidates.size() > 10 &&
               ask("Are You Sure?",
                   "You have " + formattedCount(static_cast<std::int64_t>(candidates.size())) +
                       " packages selected. Do you really want to uninstall all of them?",
                   {"Uninstall All", "Cancel"}) != kAlertFirstButtonReturn) {
        return;
    }
    std::vector<std::string> names;
    for (const PackageRow& row : candidates) {
        if (!row->packageName) {
            diagnostic("Skipping uninstall of the package for row " + describe(*row) +
                       " because it names no package.");
            continue;
        }
        names.push_back(*row->packageName);
    }
    if (names.empty()) {
        alert("Unable To Uninstall",
              "The registered names of selected items are missing. Restart Pelorin and try uninstalling "
              "again. If the "
              "issue persists, please contact support.");
        return;
    }
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    if (!usableProject(project)) {
        alert("Unable To Uninstall", kNoProjectText);
        return;
    }
    // Built before the question about package.json, so the user is not asked when there is no
    // action to carry the answer.
    std::optional<PackageAction> action =
        PackageAction::forProject(PackageActionType::uninstall, names, project);
    if (!action) {
        diagnostic("Failed to init uninstall action. Aborting.");
        return;
    }
    const std::string text =
        names.size() == 1
            ? "If your project no longer uses this package and it's a production dependency, you should "
              "remove it "
              "from the dependency list in 'package.json'.\n\nIf this package is an optional or development "
              "dependency, you should keep it in the list."
            : "If your Project no longer uses these packages and they are production dependencies, you "
              "should remove "
              "them from the dependency list in 'package.json'.\n\nIf they are optional or development "
              "dependencies, "
              "you should keep them in the list.";
    const int answer = ask("Remove From package.json?", text, {"Remove From List", "Keep In List", "Cancel"});
    // The first button takes the packages out of all four dependency lists, the second passes an
    // empty set so none is changed, and anything else drops the action before it has started.
    if (answer == kAlertFirstButtonReturn)
        action->dependencyListsToUpdate =
            PackageDependencyList{PackageDependencyList::production | PackageDependencyList::development |
                                  PackageDependencyList::optional | PackageDependencyList::bundle};
    else if (answer == kAlertSecondButtonReturn)
        action->dependencyListsToUpdate = PackageDependencyList{0};
    else
        return;
    // The project may have gone while the question was up.
    project = services_.currentProject ? services_.currentProject() : nullptr;
    if (project && services_.performPackageAction) services_.performPackageAction(*action, project);
}

// Serves both the update of selected rows and Update All. Rows without an update are skipped, and
// nothing is asked or done when none is left.
void PackagesListPane::updatePackages(const std::vector<PackageRow>& rows) {
    std::vector<PackageUpdateInfo> updates;
    for (const PackageRow& row : rows)
        if (row->availableUpdate) updates.push_back(*row->availableUpdate);
    if (updates.empty()) return;
    std::size_t breaking = 0;
    const PackageUpdateInfo* firstBreaking = nullptr;
    // Counts the breaking updates and remembers the first one, whose name appears in the text when
    // it is the only one. The pointer refers into the updates vector, which must not change until
    // that text is built.
    for (const PackageUpdateInfo& u : updates)
        if (u.updateType == PackageUpdateType::breaking && breaking++ == 0) firstBreaking = &u;
    bool raise = false;
    if (breaking > 0) {
        // With a wanted version of 1.4.0 and a latest of 2.0.0, raising sets the limit to ^2.0.0,
        // while keeping it installs 1.4.0.
        const bool one = breaking == 1;
        const std::string text =
            one ? "'" + firstBreaking->name + "' is limited to version " + firstBreaking->wantedVersion +
                      " by your 'package.json' file.\n\nDo you want to raise the allowed limit to ^" +
                      firstBreaking->latestVersion +
                      " and update to the latest release, or keep the current limit and install the newest "
                      "version "
                      "that respects it (" +
                      firstBreaking->wantedVersion + ")?"
                : std::to_string(breaking) +
                      " outdated packages are limited to older releases by your 'package.json' file.\n\nDo "
                      "you want "
                      "to raise the allowed limits and update to the latest releases, or keep the current "
                      "limits and "
                      "install the newest versions that respect them?";
        const int answer = ask(one ? "Increase Version Limit?" : "Increase Version Limits?", text,
                               one ? std::vector<std::string>{"Raise Limit", "Keep Limit", "Cancel"}
                                   : std::vector<std::string>{"Raise Limits", "Keep Limits", "Cancel"});
        // Keeping the limit leaves raise false and carries on; only the remaining answers stop the
        // update. The choice covers the whole action, not single packages.
        if (answer == kAlertFirstButtonReturn)
            raise = true;
        else if (answer != kAlertSecondButtonReturn)
            return;
    }
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    if (!usableProject(project)) {
        alert("Unable To Update", kNoProjectText);
        return;
    }
    // No names are passed here. What to update travels in updateInfoEndpoints, which carries
    // versions and folders as well.
    std::optional<PackageAction> action =
        PackageAction::forProject(PackageActionType::update, std::nullopt, project);
    if (!action) {
        diagnostic("Failed to init updateAction. Aborting.");
        return;
    }
    action->updateInfoEndpoints = updates;
    action->raiseSemVerLimitsForBreakingUpdates = raise;
    if (services_.performPackageAction) services_.performPackageAction(*action, project);
}

// Searches the whole installed tree and ignores the selection, so outdated packages nested below
// others are included.
void PackagesListPane::updateAllOutdatedPackages() {
    std::vector<PackageRow> outdated = installedGroup_->coalescedOutdatedPackageTableRowDatas();
    if (outdated.empty()) {
        alert("No Updates Available", "All installed packages are up-to-date.");
        return;
    }
    updatePackages(outdated);
}

void PackagesListPane::pruneExtraneousPackages() {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    if (!usableProject(project)) {
        alert("Unable To Prune Packages", kNoProjectText);
        return;
    }
    std::optional<PackageAction> action =
        PackageAction::forProject(PackageActionType::prune, std::nullopt, project);
    if (!action) {
        diagnostic("Failed to init pruneAction. Aborting");
        return;
    }
    // Starts with production dependencies alone, which is what "Remove" means. "Keep" adds the
    // development ones to the set, and other answers drop the action.
    action->dependenciesToInstall = PackageDependencyList{PackageDependencyList::production};
    const int answer =
        ask("Remove Development Dependencies?",
            "Pruning uninstalls packages that are not required by your 'package.json' file. "
            "Simultaneously, it installs any missing packages.\n\nPruning can also uninstall "
            "development dependencies. Do you want to remove or keep development dependencies?",
            {"Remove", "Keep", "Cancel"});
    if (answer == kAlertSecondButtonReturn)
        action->dependenciesToInstall.insert(PackageDependencyList::development);
    else if (answer != kAlertFirstButtonReturn)
        return;
    // The project is looked up again because it may have gone while the question was open.
    project = services_.currentProject ? services_.currentProject() : nullptr;
    if (project && services_.performPackageAction) services_.performPackageAction(*action, project);
}

// Opens the popover in its waiting state before the fetch starts, so there is something to see
// during the download. The popover is made once and reused.
void PackagesListPane::displayChangelog(const PackageRow& row) {
    if (!row || !row->packageName) return;
    if (!changelogPopover_) {
        changelogPopover_ = std::make_unique<DocsPopover>();
        changelogPopover_->setObjectName("changelogPopover");
    }
    changelogPopover_->showWaiting(this, "'" + displayName(*row) + "' Changelog", "Downloading Changelog…");
    fetchChangelog(*row->packageName);
}

// The popover must exist by now, which displayChangelog sees to. Without a fetch service the
// popover keeps its waiting text.
void PackagesListPane::fetchChangelog(const std::string& packageName) {
    if (!services_.fetchChangelog) return;
    // A fetch that fails shows the error view; its retry fetches again.
    changelogPopover_->setRetry([this, packageName] { fetchChangelog(packageName); });
    services_.fetchChangelog(packageName)
        .start(
            [this, alive = alive_.watch()](const std::string& html) {
                if (alive) changelogPopover_->reloadWithNewHTMLContent(QString::fromStdString(html), QUrl());
            },
            [this, alive = alive_.watch()](const std::exception_ptr&) {
                if (alive) changelogPopover_->showFailure();
            });
}

// Gives the address to open for a package: its homepage if that is a web page, otherwise a web
// search for its name. An empty name gives none.
std::optional<std::string> PackagesListPane::websiteFor(const std::string& packageName) {
    const PackageRegistryInfo* info = PackageRegistry::shared().info(packageName);
    if (info && info->homepageURL) {
        // Only web pages open; anything else the registry names is ignored
        // and the package is searched for instead.
        if (LinkButton::opensInBrowser(QString::fromStdString(*info->homepageURL))) return *info->homepageURL;
    }
    // Encoding keeps characters with a meaning in addresses from breaking the query: "@scope/pkg"
    // becomes "%40scope%2Fpkg", and an "&" would otherwise end the search term.
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(packageName));
    if (encoded.isEmpty()) return std::nullopt;
    const QUrl url(QString("https://www.google.com/search?q=") + QString::fromLatin1(encoded));
    if (!url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void PackagesListPane::openWebsiteAction() {
    const std::vector<PackageRow> rows = packageWrappersToOperateOn();
    // Five or fewer rows open without a question. The count is of rows, before equal addresses are
    // merged.
    if (rows.size() > 5 && ask("Are You Sure?",
                               "You have " + formattedCount(static_cast<std::int64_t>(rows.size())) +
                                   " packages selected. Do you really want to open that many websites?",
                               {"Open Websites", "Cancel"}) != kAlertFirstButtonReturn)
        return;
    // A set, so packages that share a homepage open it once. Pages open in alphabetical order of
    // address, not in list order.
    std::set<std::string> addresses;
    for (const PackageRow& row : rows)
        if (row->packageName)
            if (std::optional<std::string> address = websiteFor(*row->packageName))
                addresses.insert(*address);
    for (const std::string& address : addresses) DesktopServices::shared().openURL(address);
}

void PackagesListPane::showInFinderAction() {
    const std::vector<PackageRow> rows = packageWrappersToOperateOn();
    if (rows.size() > 5 && ask("Are You Sure?",
                               "You have " + formattedCount(static_cast<std::int64_t>(rows.size())) +
                                   " packages selected. Do you really want to open that many file manager windows?",
                               {"Open All", "Cancel"}) != kAlertFirstButtonReturn)
        return;
    // Read after the question, so the paths are built from the project that is current when the
    // user answers.
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    std::optional<std::string> folder =
        project ? PackageAction::workingNPMDirectoryForProject(project) : std::nullopt;
    if (!folder) {
        alert("Unable To Show In File Manager", "The active Project is not valid or cannot be found on disk.");
        return;
    }
    std::vector<std::string> paths;
    // Installed paths are relative to the npm folder: "/work/app" and "node_modules/dep" give
    // "/work/app/node_modules/dep". lexically_normal folds "." and ".." by text alone and does not
    // look at the disk. Rows without a path are left out, and with none left nothing is opened.
    for (const PackageRow& row : rows)
        if (row->installedRelativePath)
            paths.push_back(
                (std::filesystem::path(*folder) / *row->installedRelativePath).lexically_normal().string());
    if (!paths.empty()) DesktopServices::shared().revealFiles(paths);
}

}  // namespace pelorin
