/*
 * Checks how an npm action is put together from a project's settings: the folder npm runs in,
 * which dependencies it installs, which lists it updates, and the save and lock options. The
 * folder rules are tried on plain strings first and then on a real temporary tree with a symbolic
 * link. The project tests fill a TaskGroupTestModel through its settings object and read what
 * forProject returns, so a setting has to be stored before the call that depends on it.
 */
#include "packages/PackageAction.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace fs = std::filesystem;

namespace pelorin {
namespace {

using L = PackageDependencyList;

TEST(PackageActionTest, TheNpmFolderIsTheRootPlusTheSettingWithoutATrailingNodeModules) {
    // An empty folder means the setting is refused. Blanks and slashes at the ends do not count,
    // and node_modules is dropped only as the last part: web/node_modules/ gives /p/web, while
    // node_modules/web keeps both parts. Dots are judged by where the path ends up, so web/../site
    // stays inside /p.
    struct Case {
        std::string setting;
        std::optional<std::string> folder;
    } cases[] = {
        {"", "/p"},
        {"/", "/p"},
        {"  /  ", "/p"},
        {"node_modules", "/p"},
        {"/NODE_Modules/", "/p"},
        {"web/node_modules/", "/p/web"},
        {"Web/NODE_MODULES", "/p/Web"},
        {"node_modules/web", "/p/node_modules/web"},
        {"tools/web", "/p/tools/web"},
        {"\n tools/web/ \t", "/p/tools/web"},
        // The setting travels with the project: it never leads outside it.
        {"..", std::nullopt},
        {"../elsewhere", std::nullopt},
        {"web/../../elsewhere/node_modules", std::nullopt},
        {"web/../site", "/p/site"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackageAction::workingNPMDirectory("/p", c.setting), c.folder) << "'" << c.setting << "'";
}

TEST(PackageActionTest, ALinkInsideTheProjectDoesNotLeadNpmOutsideIt) {
    const pelorin::testing::TempFolder root;
    fs::create_directories(root / "project/web");
    fs::create_directories(root / "outside");
    // The link's own path lies under project, so comparing texts would accept it; only following
    // it shows that it ends in the sibling folder.
    fs::create_directory_symlink(root / "outside", root / "project/away");
    EXPECT_EQ(PackageAction::workingNPMDirectory((root / "project").string(), "web"), (root / "project/web").string());
    EXPECT_EQ(PackageAction::workingNPMDirectory((root / "project").string(), "away"), std::nullopt);
    // Nothing named deeper exists, so the link must be noticed even when the rest of the path is
    // not there.
    EXPECT_EQ(PackageAction::workingNPMDirectory((root / "project").string(), "away/deeper"), std::nullopt);
}

TEST(PackageActionTest, AnActionFromAProjectTakesItsNpmSettings) {
    // The install value is a sum of bits: production is 1 in all rows, development adds 2 and
    // optional dependencies add 4, so development with optional gives 1 + 2 + 4 = 7. A target of 0
    // still installs production but updates no list.
    struct Case {
        std::int64_t target;
        bool optional;
        std::int64_t install;
    } cases[] = {
        {L::production, false, 1},
        {L::production, true, 5},
        {L::development, false, 3},
        {L::development, true, 7},
        {0, false, 1},
        {0, true, 5},
    };
    for (const Case& c : cases) {
        testing::TaskGroupTestModel model("/work/site");
        model.settings->setNpmAbbreviatedPath(std::string("web"));
        model.settings->setNpmTargetDependencyListType(c.target);
        model.settings->setNpmInstallOptionalDependencies(c.optional);
        model.settings->setNpmSaveExactVersion(true);
        model.settings->setNpmCreatePackageLock(false);
        auto action = PackageAction::forProject(PackageActionType::install,
                                                std::vector<std::string>{"left-pad"}, model.project);
        // The lines below dereference the action, so a missing one must end the test here.
        ASSERT_TRUE(action);
        EXPECT_EQ(action->workingDirectory, "/work/site/web");
        EXPECT_EQ(action->dependenciesToInstall.rawValue, c.install) << c.target << c.optional;
        EXPECT_EQ(action->dependencyListsToUpdate.rawValue, c.target);
        EXPECT_TRUE(action->saveExactVersionsInLists);
        EXPECT_FALSE(action->npmUpdatePackageLockFile);
        EXPECT_FALSE(action->raiseSemVerLimitsForBreakingUpdates);
        EXPECT_FALSE(action->updateInfoEndpoints);
    }
}

TEST(PackageActionTest, NoActionWithoutAFolderOrASetting) {
    testing::TaskGroupTestModel model("/work/site");
    // Settings not yet filled in.
    EXPECT_FALSE(PackageAction::forProject(PackageActionType::install, std::nullopt, model.project));
    model.settings->setNpmAbbreviatedPath(std::string(""));
    model.settings->setNpmTargetDependencyListType(std::int64_t{1});
    model.settings->setNpmInstallOptionalDependencies(false);
    model.settings->setNpmSaveExactVersion(false);
    // Of the settings filled in these tests only the package lock is still unset, and that alone
    // withholds the action.
    EXPECT_FALSE(PackageAction::forProject(PackageActionType::install, std::nullopt, model.project));
    model.settings->setNpmCreatePackageLock(true);
    EXPECT_TRUE(PackageAction::forProject(PackageActionType::install, std::nullopt, model.project));
    model.settings->setNpmAbbreviatedPath(std::string("../x"));
    EXPECT_FALSE(PackageAction::forProject(PackageActionType::install, std::nullopt, model.project));
    model.project->setRootFolder(nullptr);
    // With the path valid again, the missing root folder is the only reason left for a refusal.
    model.settings->setNpmAbbreviatedPath(std::string(""));
    EXPECT_FALSE(PackageAction::workingNPMDirectoryForProject(model.project));
}

TEST(PackageActionTest, ANewActionInstallsProductionDependenciesAndUpdatesNoList) {
    PackageAction bare(PackageActionType::update, std::nullopt, "/x");
    EXPECT_EQ(bare.dependenciesToInstall.rawValue, L::production);
    EXPECT_TRUE(bare.dependencyListsToUpdate.empty());
    EXPECT_FALSE(bare.saveExactVersionsInLists);
    EXPECT_TRUE(bare.npmUpdatePackageLockFile);
}

}  // namespace
}  // namespace pelorin
