/*
 * Checks the wording and lookups behind package and framework actions: an action's group type and
 * start message, the text and flag that describe its end, the Foundation and Susy mappings, and
 * the key chosen for a project's package queue. The inputs are mostly plain enum values and name
 * lists held in tables; the queue key test alone builds a project from a test model. No state
 * passes from one test to another.
 */
#include "pipeline/PackageFrameworkActions.h"

#include <gtest/gtest.h>

#include "pipeline/TaskGroupTestModel.h"

namespace pelorin {
namespace {

using A = PackageActionType;
using T = BuildTaskGroupType;
using R = LPCompilerResultType;
using Names = std::optional<std::vector<std::string>>;

TEST(PackageFrameworkActionsTest, PackageActionsRunAsTheirGroupTypesWithTheirWording) {
    struct Case {
        A action;
        // An empty optional means no list was given, while the `update` row spells out the vector
        // type to get a list that is present but empty. Both end in the general "Packages"
        // wording.
        Names packages;
        T type;
        std::string start;
    } cases[] = {
        {A::install, Names{{"left-pad"}}, T::packageInstall, "Installing \"left-pad\"..."},
        {A::forceInstall, std::nullopt, T::packageInstall, "Installing Packages..."},
        {A::uninstall, Names{{"a", "b", "c"}}, T::packageUninstall, "Uninstalling 3 Packages..."},
        {A::update, Names{std::vector<std::string>{}}, T::packageUpdate, "Updating Packages..."},
        {A::prune, Names{{""}}, T::packagePrune, "Pruning \"Unknown\"..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackageFrameworkActions::groupType(c.action), c.type) << c.start;
        // One name is quoted, three names become "3 Packages", and a single blank name reads as
        // "Unknown".
        EXPECT_EQ(PackageFrameworkActions::startMessage(c.action, c.packages), c.start);
    }
    EXPECT_TRUE(PackageFrameworkActions::isNoOp(A::uninstall, std::nullopt));
    EXPECT_TRUE(PackageFrameworkActions::isNoOp(A::uninstall, Names{std::vector<std::string>{}}));
    // An install without names still has work to do, matching the "Installing Packages..." row
    // above, so it must not be skipped like an uninstall without names.
    EXPECT_FALSE(PackageFrameworkActions::isNoOp(A::install, std::nullopt));
}

TEST(PackageFrameworkActionsTest, TheEndOfAnActionIsWordedBySeverity) {
    struct Case {
        T type;
        R severity;
        ActionEndWording wording;
    } cases[] = {
        {T::packageInstall, R::success, {"Installation Complete", false}},
        {T::packageInstall, R::none, {"Installation Complete", false}},
        {T::packageUninstall, R::warning, {"Uninstall Complete (With Warnings)", false}},
        {T::packageUpdate, R::warning, {"Updates Complete (With Warnings)", false}},
        {T::packagePrune, R::error, {"Pruning Failed", true}},
        {T::packageInstall, R::error, {"Installation Failed", true}},
    };
    // `none` is worded like success, and a warning changes the text but leaves the flag false; the
    // flag is true just in the error rows.
    for (const auto& c : cases)
        EXPECT_EQ(PackageFrameworkActions::packageEnd(c.type, c.severity), c.wording) << c.wording.message;

    EXPECT_EQ(PackageFrameworkActions::frameworkEnd(T::installBourbon, R::success),
              (ActionEndWording{"Installed Files", false}));
    // A warning counts as a failure for this framework install, whereas the package rows above
    // still call it complete.
    EXPECT_EQ(PackageFrameworkActions::frameworkEnd(T::installSusy, R::warning),
              (ActionEndWording{"Installation Failed", true}));
    EXPECT_EQ(PackageFrameworkActions::frameworkEnd(T::installFoundationKindTwo, R::error),
              (ActionEndWording{"Finished", false}));
    // A package group type has no framework wording, so the result is empty.
    EXPECT_FALSE(PackageFrameworkActions::frameworkEnd(T::packageInstall, R::success));
}

TEST(PackageFrameworkActionsTest, FoundationKindsAndSusyVersions) {
    using Kind = FoundationInstallType;
    EXPECT_EQ(PackageFrameworkActions::foundationGroupType(Kind::foundation5KindOne), T::installFoundationKindOne);
    EXPECT_EQ(PackageFrameworkActions::foundationGroupType(Kind::foundation5KindTwo), T::installFoundationKindTwo);
    // The number 5 matches neither of the two kinds above and lands in the catch-all group, which
    // maps back to `current` below.
    EXPECT_EQ(PackageFrameworkActions::foundationGroupType(static_cast<Kind>(5)), T::installFoundationOtherKind);
    EXPECT_EQ(PackageFrameworkActions::foundationInstallKind(T::installFoundationKindOne), Kind::foundation5KindOne);
    EXPECT_EQ(PackageFrameworkActions::foundationInstallKind(T::installFoundationKindTwo), Kind::foundation5KindTwo);
    EXPECT_EQ(PackageFrameworkActions::foundationInstallKind(T::installFoundationOtherKind), Kind::current);
    EXPECT_FALSE(PackageFrameworkActions::foundationInstallKind(T::installSusy));
    EXPECT_EQ(PackageFrameworkActions::frameworkStartMessage(T::installFoundationOtherKind),
              "Installing Foundation...");
    EXPECT_EQ(PackageFrameworkActions::frameworkStartMessage(T::installBitters),
              "Installing Bitters Files...");
    EXPECT_EQ(PackageFrameworkActions::susyMajorVersion(SusyVersion::susy3), 3);
    EXPECT_EQ(PackageFrameworkActions::susyMajorVersion(SusyVersion::susy2), 2);
    // An unexpected version number falls back to 2.
    EXPECT_EQ(PackageFrameworkActions::susyMajorVersion(static_cast<SusyVersion>(7)), 2);
}

TEST(PackageFrameworkActionsTest, QueueKey) {
    testing::TaskGroupTestModel m;
    // This must run before the UUID is set, because the UUID takes precedence from then on.
    EXPECT_EQ(PackageFrameworkActions::packageQueueKey(m.project), "/work/site");
    m.project->setUuid(std::string("U-1"));
    EXPECT_EQ(PackageFrameworkActions::packageQueueKey(m.project), "U-1");
    EXPECT_EQ(PackageFrameworkActions::packageQueueKey(nullptr), "unknown");
}

}  // namespace
}  // namespace pelorin
