/*
 * Checks the npm install sheets by driving their controls directly and reading back the
 * PackageAction they hand over. The fixture supplies a project with known npm settings, and its
 * services record actions in actions_ in place of running them. The tests call viewWillAppear()
 * and installButtonAction() themselves, so present() isn't needed. Controls are found by object
 * name, so the names in the sheets must match those used here.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "packages/PackageAction.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/packages/PackageCustomInstallSheet.h"
#include "ui/packages/PackageProjectInstallSheet.h"

namespace pelorin {
namespace {

TEST(PackageCustomInstallSheetTest, TypedEndpoints) {
    struct Case {
        const char* typed;
        std::vector<std::string> endpoints;
    };
    // Spaces, tabs and line breaks drop out and only commas split, with empty pieces kept. So
    // "gulp\nsass" becomes the single endpoint "gulpsass", and blank text gives one empty
    // endpoint, not an empty list.
    const std::vector<Case> cases = {
        {"lodash, react@18", {"lodash", "react@18"}},
        {"gulp\nsass", {"gulpsass"}},
        {"gulp,\nsass", {"gulp", "sass"}},
        {"my package", {"mypackage"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {" \n\t", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackageCustomInstallSheet::endpoints(c.typed), c.endpoints) << c.typed;
    // Tags 1, 2 and 4 keep their number; 3 and 9 both give 0.
    for (const auto& [tag, list] :
         std::vector<std::pair<int, std::int64_t>>{{1, 1}, {2, 2}, {3, 0}, {4, 4}, {9, 0}})
        EXPECT_EQ(PackageCustomInstallSheet::dependencyListForTag(tag), list) << tag;
}

// The sheets over a real project and its npm settings.
class PackageInstallSheetsTest : public pelorin::testing::ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        project_ = addProject("site");
        LPProjectSettings* settings = project_->settings();
        settings->setNpmAbbreviatedPath(std::string(""));
        settings->setNpmTargetDependencyListType(std::int64_t{2});
        settings->setNpmInstallOptionalDependencies(true);
        settings->setNpmSaveExactVersion(true);
        settings->setNpmCreatePackageLock(false);
    }
    // Works for either sheet through its own Services type; the braces follow the field order,
    // project lookup first, then the runner.
    template <class Sheet>
    typename Sheet::Services services() {
        return {[this] { return project_; },
                [this](const PackageAction& action, LPProject*) { actions_.push_back(action); }};
    }

    LPProject* project_ = nullptr;
    std::vector<PackageAction> actions_;
    pelorin::testing::RecordingAlertPresenter alerts_;
};

TEST_F(PackageInstallSheetsTest, CustomInstallTakesTheOptionsShownAndRefusesNothingTyped) {
    PackageCustomInstallSheet sheet(services<PackageCustomInstallSheet>());
    sheet.viewWillAppear();
    auto* list = sheet.findChild<QComboBox*>("saveToDependencyListPopUpButton");
    EXPECT_EQ(list->currentData().toInt(), 2);
    EXPECT_TRUE(sheet.findChild<QCheckBox*>("installOptionalDependenciesCheckbox")->isChecked());
    EXPECT_FALSE(sheet.findChild<QCheckBox*>("saveToPackageLockJSONCheckbox")->isChecked());

    auto* field = sheet.findChild<QLineEdit*>("packageEndpointsTextField");
    // Each of these parses to a list whose first endpoint is empty: ",lodash" gives "" and
    // "lodash". The alert must appear and no action may be recorded.
    for (const char* refused : {"", "  ", ",lodash"}) {
        field->setText(refused);
        sheet.installButtonAction();
        EXPECT_EQ(alerts_.messageTexts().back(), "No Valid Endpoints") << refused;
    }
    EXPECT_TRUE(actions_.empty());

    field->setText("lodash, react@18");
    // Tag 3 maps to dependency list 0, which the action must carry in place of the 2 from the
    // settings.
    list->setCurrentIndex(list->findData(3));
    sheet.findChild<QCheckBox*>("installOptionalDependenciesCheckbox")->setChecked(false);
    sheet.installButtonAction();
    ASSERT_EQ(actions_.size(), 1u);
    const PackageAction& action = actions_.front();
    EXPECT_EQ(*action.packageEndpoints, (std::vector<std::string>{"lodash", "react@18"}));
    EXPECT_EQ(action.dependencyListsToUpdate.rawValue, 0);
    EXPECT_EQ(action.dependenciesToInstall.rawValue, 1);
    // No control is touched for this one; the value matches the setting made in SetUp().
    EXPECT_TRUE(action.saveExactVersionsInLists);
    EXPECT_FALSE(action.npmUpdatePackageLockFile);
    // Shown again: the options come back from the settings, the text stays.
    sheet.viewWillAppear();
    EXPECT_EQ(list->currentData().toInt(), 2);
    EXPECT_EQ(field->text(), "lodash, react@18");
}

TEST_F(PackageInstallSheetsTest, InstallFromPackageJsonListsAsChosen) {
    PackageProjectInstallSheet sheet(services<PackageProjectInstallSheet>());
    struct Case {
        int environment;
        bool optional;
        bool lock;
        std::int64_t installs;
    };
    // The values add up from production 1, development 2 and optional 4: the second case gives 1 +
    // 2 + 4 = 7, the third 1 + 4 = 5. The third also follows a case that chose environment 2, so
    // it shows that viewWillAppear() goes back to 1.
    for (const Case& c : {Case{1, false, false, 1}, Case{2, true, true, 7}, Case{1, true, false, 5}}) {
        sheet.viewWillAppear();
        auto* environment = sheet.findChild<QComboBox*>("environmentPopUpButton");
        EXPECT_EQ(environment->currentData().toInt(), 1);
        environment->setCurrentIndex(environment->findData(c.environment));
        sheet.findChild<QCheckBox*>("installOptionalDependenciesCheckbox")->setChecked(c.optional);
        sheet.findChild<QCheckBox*>("createPackageLockCheckbox")->setChecked(c.lock);
        actions_.clear();
        sheet.installButtonAction();
        ASSERT_EQ(actions_.size(), 1u);
        EXPECT_EQ(actions_.front().dependenciesToInstall.rawValue, c.installs);
        EXPECT_EQ(actions_.front().npmUpdatePackageLockFile, c.lock);
        // Passes for an absent list and for an empty one; either way no packages are named.
        EXPECT_FALSE(actions_.front().packageEndpoints && !actions_.front().packageEndpoints->empty());
    }
    // A project whose npm folder cannot be determined: the alert, no action.
    project_->settings()->setNpmAbbreviatedPath(std::string("../outside"));
    actions_.clear();
    // The sheet isn't filled again: the action is built from the project at click time, so the new
    // path takes effect at once.
    sheet.installButtonAction();
    EXPECT_EQ(alerts_.messageTexts().back(), "Installation Error");
    EXPECT_TRUE(actions_.empty());
}

}  // namespace
}  // namespace pelorin
