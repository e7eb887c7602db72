/*
 * Checks the inspector's texts, sections and footer buttons, and the pane's command titles,
 * against rows the tests put in place themselves. The fixture first fills the shared registry
 * cache and the defaults, then builds the pane, then the inspector over it. A test changes the
 * outline view's selection with select(), the pane's refreshInspector service has the inspector
 * show itself again, and text(), sections() and footer() read back what it shows. Favourites stand
 * in for packages that are not installed, the Installed group for those that are.
 */
#include "ui/packages/PackageInspectorPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "packages/PackageRegistry.h"
#include "platform/UserDefaults.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/kit/LinkButton.h"
#include "ui/packages/PackagesListPane.h"
#include "ui/packages/PackagesOutlineModel.h"
#include "ui/packages/PackagesOutlineView.h"

namespace pelorin {
namespace {

// The wanted version differs from both the current and the latest one, so a breaking update has a
// limit to tell of: from 1.2.0 the settings allow 1.4.0, while 2.0.1 is out.
PackageUpdateInfo updateOf(const std::string& name, PackageUpdateType type) {
    PackageUpdateInfo u;
    u.name = name;
    u.updateType = type;
    u.currentVersion = "1.2.0";
    u.wantedVersion = "1.4.0";
    u.latestVersion = "2.0.1";
    return u;
}

// The inspector beside a pane whose rows the test sets: installed rows in
// the Installed group, favourites from the defaults.
class PackageInspectorTest : public pelorin::testing::ControllerTest {
protected:
    // Nothing here reaches a registry: the records are fresh, and the
    // registry named is a closed loopback port.
    static void SetUpTestSuite() { ::setenv("npm_config_registry", "http://127.0.0.1:9/", 1); }

    static Date now() {
        using namespace std::chrono;
        // Date counts seconds from a start 978307200 seconds after the system clock's epoch, so
        // the offset comes off. Without it the records' fetch times would lie decades in the
        // future.
        return Date{duration<double>(system_clock::now().time_since_epoch()).count() - 978307200.0};
    }

    // The order matters: the registry records and the stored favourites are in place before the
    // pane is built, and the pane before the inspector, which keeps a reference to it.
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        project_ = addProject("site");
        LPProjectSettings* settings = project_->settings();
        settings->setNpmAbbreviatedPath(std::string(""));
        settings->setNpmTargetDependencyListType(std::int64_t{1});
        settings->setNpmInstallOptionalDependencies(false);
        // Starts as false so that one click on the exact version checkbox has a change to write.
        settings->setNpmSaveExactVersion(false);
        settings->setNpmCreatePackageLock(true);

        // The latest version is put in the middle, at index 1, so a menu that simply chose its
        // first or last item would fail. The beta has no date, which gives an item with the bare
        // version.
        PackageRegistryInfo versions("insp-versions");
        versions.availableVersions = {PackageVersion("1.0.0", Date{0}), PackageVersion("1.1.0", Date{86400}),
                                      PackageVersion("2.0.0-beta", std::nullopt)};
        versions.availableVersions[0].numberOfDirectProductionDependencies = 0;
        versions.availableVersions[1].isLatest = true;
        // Three production and two development dependencies: the inspector is expected to say "3
        // Direct", so the development ones must stay out of the count.
        versions.availableVersions[1].numberOfDirectProductionDependencies = 3;
        versions.availableVersions[1].numberOfDirectDevelopmentDependencies = 2;
        versions.fetchedAt = now();
        PackageRegistry::shared().merge(versions);
        // This record is fresh but lists no versions, which is the case where the version menu has
        // only "Latest" to offer.
        PackageRegistryInfo other("insp-other");
        other.fetchedAt = now();
        PackageRegistry::shared().merge(other);
        // The display name differs from the package name by a space instead of a hyphen, so the
        // tests can tell which of the two a text uses. No licence is set, hence "[Unknown]" in the
        // inspector.
        PackageRegistryInfo installedInfo("insp-installed");
        installedInfo.uiName = "insp installed";
        installedInfo.author = "Ada";
        installedInfo.fetchedAt = now();
        PackageRegistry::shared().merge(installedInfo);

        Value::Array favourites{Value("insp-versions"), Value("insp-other")};
        defaults_.set(PackagesListPane::favoritesKey, Value(favourites));
        PackagesListPane::Services s;
        s.currentProject = [this] { return project_; };
        s.isIdle = [] { return true; };
        s.isShown = [] { return false; };
        // The pane exists before the inspector and outlives it in TearDown, so a refresh asked for
        // at either end finds a null inspector_ and does nothing.
        s.refreshInspector = [this] {
            if (inspector_) inspector_->updatePackageInspector();
        };
        // A package action handed to this service is only recorded; nothing is installed or
        // removed.
        s.performPackageAction = [this](const PackageAction& a, LPProject*) { actions_.push_back(a); };
        pane_ = std::make_unique<PackagesListPane>(defaults_, std::move(s));
        inspector_ = std::make_unique<PackageInspectorPane>(
            *pane_, PackageInspectorPane::Services{[this] { return project_; }, {}});

        breaking_ = PackageTableRowData::package(PackageTableRowType::installed, "insp-installed",
                                                 std::string("1.2.0"));
        breaking_->availableUpdate = updateOf("insp-installed", PackageUpdateType::breaking);
        breaking_->installedDirectDependenciesCount = 2;
        breaking_->installedTotalDependenciesCount = 9;
        // This row has neither an update nor a registry record, so whatever the inspector says of
        // it comes from the row or is a fallback text.
        plain_ =
            PackageTableRowData::package(PackageTableRowType::installed, "insp-plain", std::string("3.0.0"));
        // The rows go straight into the group, so the view has to be reloaded before select()
        // looks for their indexes.
        pane_->installedPackagesGroup()->setChildren({breaking_, plain_});
        pane_->outlineView()->reloadData();
    }
    // The inspector goes first because it refers to the pane. Both go before the base fixture is
    // torn down, since their services still hand out project_.
    void TearDown() override {
        inspector_.reset();
        pane_.reset();
        ControllerTest::TearDown();
    }
    // Replaces the whole selection, so an empty list clears it. The rows must already be in the
    // pane's model. A failed ASSERT leaves only this helper: the old selection stays and the
    // calling test runs on.
    void select(const std::vector<PackageRow>& rows) {
        QItemSelection selection;
        for (const PackageRow& row : rows) {
            QModelIndex index = pane_->outlineModel()->indexFor(row.get());
            ASSERT_TRUE(index.isValid());
            // The range runs from the row's own index to the file size column, so the cells
            // between them are selected as well.
            selection.select(index, index.siblingAtColumn(PackagesOutlineModel::fileSizeColumn));
        }
        pane_->outlineView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Gives the pane's own row object, which select() needs because it looks rows up by pointer.
    // The result is null if no favourite has that name.
    PackageRow favourite(const std::string& name) {
        for (const PackageRow& row : pane_->favoritePackagesGroup()->children())
            if (row->packageName == name) return row;
        return nullptr;
    }
    // A control that is absent, or is neither a label nor a button, gives a marker text with its
    // name. The comparison then fails readably instead of crashing on a null pointer.
    QString text(const char* name) {
        QWidget* w = inspector_->control(name);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        return "<missing " + QString(name) + ">";
    }
    std::vector<std::string> sections() {
        std::vector<std::string> out;
        for (InspectorPaneSectionView* s : inspector_->shownSections())
            out.push_back(s->objectName().toStdString());
        return out;
    }
    // Gives an empty list when no footer is shown. The tests compare the buttons' order too, with
    // the primary action first.
    std::vector<QString> footer() {
        std::vector<QString> out;
        if (QWidget* f = inspector_->shownFooter())
            for (QPushButton* b : f->findChildren<QPushButton*>()) out.push_back(b->text());
        return out;
    }

    UserDefaults defaults_;
    pelorin::testing::RecordingAlertPresenter alerts_;
    LPProject* project_ = nullptr;
    std::unique_ptr<PackagesListPane> pane_;
    std::unique_ptr<PackageInspectorPane> inspector_;
    // These are the same objects the Installed group holds, so a change made through them shows in
    // the pane and inspector after a refresh.
    PackageRow breaking_;
    PackageRow plain_;
    std::vector<PackageAction> actions_;
};

TEST_F(PackageInspectorTest, OneInstalledPackageWithABreakingUpdate) {
    select({breaking_});
    EXPECT_EQ(text("titleButton"), "insp installed");
    // Installed and latest come from 1.2.0 and 2.0.1; the last sentence appears because the wanted
    // version, 1.4.0, stops short of the latest.
    EXPECT_EQ(
        text("statusTextField"),
        "Installed: 1.2.0\nLatest: 2.0.1\n\nYour settings currently limit this package to version 1.4.0.\n");
    EXPECT_EQ(text("authorTextField"), "Ada");
    EXPECT_EQ(text("licenseTextField"), "[Unknown]");
    EXPECT_EQ(text("dependencyCountTextField"), "2 Direct, 9 Total");
    // An installed row gets no installation options section, unlike the favourite in the versions
    // test.
    EXPECT_EQ(sections(), std::vector<std::string>{"titleSectionView"});
    EXPECT_EQ(footer(), (std::vector<QString>{"Update", "Uninstall"}));
}

TEST_F(PackageInspectorTest, AnInstalledPackageSaysWhatItsPackageJsonSays) {
    // The registry's record is a placeholder (nothing fetched yet): the name
    // as written, and the installed package.json's description and licence.
    PackageRegistry::shared().infoCreatingIfNeeded("normalize.css");
    InstalledPackage installed("normalize.css", "8.0.1", "node_modules/normalize.css");
    installed.description = "A modern alternative to CSS resets";
    installed.license = "MIT";
    installed.author = "Nicolas";
    PackageRow row = PackageTableRowData::fromInstalled(installed);
    // setChildren replaces the group's list, so the fixture's two rows are named again to keep
    // plain_ selectable below.
    pane_->installedPackagesGroup()->setChildren({breaking_, plain_, row});
    pane_->outlineView()->reloadData();
    select({row});
    EXPECT_EQ(text("titleButton"), "normalize.css");
    EXPECT_EQ(text("descriptionTextField"), "A modern alternative to CSS resets");
    EXPECT_EQ(text("licenseTextField"), "MIT");
    EXPECT_EQ(text("authorTextField"), "Nicolas");

    // A package that says nothing of itself, with no record at all.
    select({plain_});
    EXPECT_EQ(text("titleButton"), "insp-plain");
    EXPECT_EQ(text("descriptionTextField"), "No Description Available");
}

// An installed package of which the registry knows nothing (offline) still
// shows the sizes its installed files were measured at, as its row does.
TEST_F(PackageInspectorTest, AnInstalledPackageWithoutARecordShowsItsMeasuredSizes) {
    plain_->installedAllocatedSize = FileSize(8192);
    plain_->installedRawSize = FileSize(4200);
    pane_->outlineView()->reloadData();
    select({plain_});
    const QModelIndex row = pane_->outlineModel()->indexFor(plain_.get());
    // The expected text is taken from the outline's own size column, so the test holds the two
    // views together without fixing how 8192 bytes are written.
    const QString listed =
        pane_->outlineModel()
            ->data(row.siblingAtColumn(PackagesOutlineModel::fileSizeColumn), Qt::DisplayRole)
            .toString();
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(text("allocatedSizeTextField"), listed);
    EXPECT_NE(text("rawSizeTextField"), "-");
    // Without measured sizes either, both say so.
    plain_->installedAllocatedSize.reset();
    plain_->installedRawSize.reset();
    // Selecting plain_ again while it is still selected would change nothing and so signal
    // nothing. Going by way of breaking_ forces a refresh that reads the cleared sizes.
    select({breaking_});
    select({plain_});
    EXPECT_EQ(text("allocatedSizeTextField"), "-");
    EXPECT_EQ(text("rawSizeTextField"), "-");
}

TEST_F(PackageInspectorTest, OneSearchableVersionedPackageOffersItsVersions) {
    select({favourite("insp-versions")});
    auto* menu = static_cast<QComboBox*>(inspector_->control("installVersionPopUpButton"));
    ASSERT_EQ(menu->count(), 3);
    // Only the two ends are checked, as the date between them may be written differently from one
    // locale or time zone to another.
    EXPECT_TRUE(menu->itemText(1).startsWith("1.1.0    -    "));
    EXPECT_TRUE(menu->itemText(1).endsWith(" (Latest)"));
    EXPECT_EQ(menu->itemText(2), "2.0.0-beta");
    EXPECT_EQ(menu->currentIndex(), 1);
    EXPECT_EQ(inspector_->customPackageVersionToInstall(), "1.1.0");
    EXPECT_EQ(text("dependencyCountTextField"), "3 Direct");
    EXPECT_EQ(text("statusTextField"), "Not Installed");
    EXPECT_EQ(sections(), (std::vector<std::string>{"titleSectionView", "installationOptionsSectionView"}));
    EXPECT_EQ(footer(), std::vector<QString>{"Install"});
    // Another version: its own count; the install takes it.
    menu->setCurrentIndex(0);
    // Setting the index in code does not emit activated(), which Qt keeps for the user's own
    // choice, so the test emits it. Version 1.0.0 has zero production dependencies, shown as
    // "None".
    emit menu->activated(0);
    EXPECT_EQ(text("dependencyCountTextField"), "None");

    // Without versions: one disabled "Latest".
    select({favourite("insp-other")});
    // The menu pointer from above is still good: the inspector refills the same combo box for each
    // selection.
    EXPECT_EQ(menu->count(), 1);
    EXPECT_EQ(menu->itemText(0), "Latest");
    EXPECT_FALSE(menu->isEnabled());
    // The "Latest" item is only a label, so no particular version is passed on to the install.
    EXPECT_FALSE(inspector_->customPackageVersionToInstall());
}

TEST_F(PackageInspectorTest, MixedAndEmptySelections) {
    // Two installed rows and one that is not: the notice replaces the details, counts all three
    // rows and leaves no footer.
    select({breaking_, plain_, favourite("insp-versions")});
    EXPECT_EQ(inspector_->typeOfPane(), SectionedInspectorPaneType::staticCentered);
    EXPECT_EQ(sections(), std::vector<std::string>{"unlikeSectionView"});
    EXPECT_EQ(text("unlikeTitleTextField"), "3 Packages");
    EXPECT_TRUE(footer().empty());

    select({breaking_, plain_});
    EXPECT_EQ(text("titleButton"), "2 Packages");
    // One row has the author "Ada" and the other has none, which counts as differing values.
    EXPECT_EQ(text("authorTextField"), "[Multiple Values]");
    // One outdated row among the two is enough for "Update All" to be offered.
    EXPECT_EQ(footer(), (std::vector<QString>{"Update All", "Uninstall All"}));

    select({});
    EXPECT_EQ(sections(),
              (std::vector<std::string>{"summarySectionView", "tasksSectionView", "configSectionView"}));
    // The fixture gives the pane no package summary, so each figure shows a dash rather than a
    // zero.
    for (const char* field :
         {"summaryInstalledPackagesCountTextField", "summaryOutdatedPackagesCountTextField",
          "summaryFilesCountTextField", "summaryRawSizeTextField", "summaryAllocatedSizeTextField"})
        EXPECT_EQ(text(field), "-") << field;
    EXPECT_TRUE(footer().empty());
}

TEST_F(PackageInspectorTest, InstallationOptionsWriteTheProjectsSettingsAfterEveryRefresh) {
    // Two selections in a row refresh the inspector twice before the click, so the checkbox must
    // still be tied to the settings after being filled again.
    select({favourite("insp-versions")});
    select({favourite("insp-other")});
    auto* exact = static_cast<QCheckBox*>(inspector_->control("installUseExactVersionCheckbox"));
    EXPECT_FALSE(exact->isChecked());
    exact->click();
    EXPECT_EQ(project_->settings()->npmSaveExactVersion(), true);
    // Nothing selected: the options are not shown and write nothing.
    select({});
    // The box was left checked, so if it were still tied to the settings this click would write
    // false. The value staying true shows that the tie is gone.
    exact->click();
    EXPECT_EQ(project_->settings()->npmSaveExactVersion(), true);
}

TEST_F(PackageInspectorTest, MenuItemsAreTitledAndEnabledByTheRows) {
    using C = PackagesListPane::Command;
    struct Expect {
        C command;
        QString title;
        bool enabled;
    };
    // The first argument names the selection under test, so a failure tells which of the cases
    // below it came from.
    auto check = [&](const char* what, const std::vector<Expect>& expected) {
        for (const Expect& e : expected) {
            const PackagesListPane::Validation v = pane_->validate(e.command);
            EXPECT_EQ(v.title, e.title) << what;
            EXPECT_EQ(v.enabled, e.enabled) << what << " " << e.title.toStdString();
        }
    };
    select({});
    check("no rows", {{C::installSelectedPackages, "Install Package", false},
                      {C::uninstallSelectedPackages, "Uninstall Package", false},
                      {C::updateSelectedPackages, "Update Package", false},
                      {C::displayChangelogForSelectedPackage, "View Changelog For Selected Package", false},
                      {C::showInFinder, "Show in File Manager\u2026", true},
                      {C::openWebsite, "Open Website…", true},
                      {C::toggleFavorite, "Add To Favorites", false},
                      {C::updateAllOutdatedPackages, "Update All Outdated Packages", false}});
    select({breaking_});
    // The titles draw on different names: uninstall and update use the display name 'insp
    // installed', the changelog the package name 'insp-installed'.
    check("one installed row",
          {{C::installSelectedPackages, "Install Package", false},
           {C::uninstallSelectedPackages, "Uninstall 'insp installed'", true},
           {C::updateSelectedPackages, "Update 'insp installed'", true},
           {C::displayChangelogForSelectedPackage, "View Changelog For 'insp-installed'", true},
           {C::showInFinder, "Show in File Manager\u2026", false},
           {C::toggleFavorite, "Add To Favorites", true}});
    select({favourite("insp-versions"), favourite("insp-other")});
    // With several rows the install title gives their number instead of a name, and the website
    // title turns plural. Removal is offered because both rows are favourites already.
    check("two favourites", {{C::installSelectedPackages, "Install 2 Packages", true},
                             {C::toggleFavorite, "Remove From Favorites", true},
                             {C::openWebsite, "Open Websites…", true}});
    select({breaking_, favourite("insp-versions")});
    check("mixed favourites", {{C::toggleFavorite, "Add/Remove From Favorites", true}});

    // Toggling swaps each row: the favourite goes, the other comes.
    pane_->toggleFavoriteAction();
    std::vector<std::string> names;
    const std::optional<Value::Array> stored = defaults_.arrayForKey(PackagesListPane::favoritesKey);
    ASSERT_TRUE(stored);
    for (const Value& v : *stored) names.push_back(*v.stringPtr());
    // Sorted so that the check does not depend on where the toggle puts a new favourite. From
    // insp-versions and insp-other, the first is swapped for insp-installed; insp-other was not
    // selected and stays.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"insp-installed", "insp-other"}));
}

}  // namespace
}  // namespace pelorin
