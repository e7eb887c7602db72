// Controls bound to a project's settings in a real model controller (real
// store file, configuration files written by its ConfigFileSync), changed
// through the agent interface's brokers and by the user.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentAppOperations.h"
#include "agent/answers/AgentDefaultsBroker.h"
#include "agent/answers/AgentSettingsBroker.h"
#include "agent/answers/testing/ModelActivitySource.h"
#include "agent/wire/AgentSettingsRecords.h"
#include "model/ConfigFileSync.h"
#include "model/ControllerTestFixture.h"
#include "model/SettingsSyncer.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "ui/kit/Binding.h"
#include "ui/kit/ModelBindingSource.h"
#include "ui/kit/UserDefaultsBindingSource.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// A running model with one project, the brokers that change it as an agent would, and plain
// controls. The controls start unbound; each test binds the ones it needs, since some tests also
// watch what happens without a binding.
class ModelBindingTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        auto o = options();
        o.settingsFileRewriteDelay = 200ms;
        ModelController& model = start(std::move(o));
        project_ = addProject("site");
        // Gives the settings their starting values; it is separate from defaults_, which the
        // defaults broker and the last check box work on.
        UserDefaults canonical;
        canonical.registerDefaults(SettingsSyncer::canonicalDefaults());
        SettingsSyncer::populateSettingsEntity(*project_, nullptr, canonical);
        // Finishes the setup's own changes, so that they are not still pending when a test binds
        // its controls.
        main().processPendingChanges();
        source_ = std::make_shared<testing::ModelActivitySource>(model);
        monitor_ = std::make_unique<AgentActivityMonitor>(source_);
        settingsBroker_ = std::make_unique<AgentSettingsBroker>(model, *monitor_);
        defaultsBroker_ = std::make_unique<AgentDefaultsBroker>(model, defaults_);

        // Each item's data equals its index, so the tests can compare currentIndex() with the
        // stored number.
        popUp_.addItem("Full", 0);
        popUp_.addItem("Short", 1);
        popUp_.addItem("None", 2);
        slider_.setRange(0, 10);
    }
    void TearDown() override {
        // Users go before what they use: the settings broker before the monitor it refers to, and
        // all of them before the base fixture is torn down.
        defaultsBroker_.reset();
        settingsBroker_.reset();
        monitor_.reset();
        ControllerTest::TearDown();
    }

    Binding* bindSetting(QWidget* control, const std::string& key, const std::string& transformer = {}) {
        return Binding::bind(
            control, std::make_unique<ModelBindingSource>(main(), project_->objectID(), "settings." + key),
            transformer);
    }
    void bindAll() {
        // The first and the last box use the same key name in different stores, one in the
        // project's settings and one in the user defaults, so a change to one must not be taken
        // for a change to the other.
        bindings_ = {bindSetting(&check_, "uglifyMangleNames"), bindSetting(&popUp_, "sassWarningStyle"),
                     bindSetting(&field_, "buildFolderName", "capitalizedString"),
                     bindSetting(&slider_, "browserRefreshDelay", "doubleToInt"),
                     Binding::bind(&defaultCheck_, std::make_unique<UserDefaultsBindingSource>(defaults_,
                                                                                               "uglifyMangleNames"))};
        // A failed ASSERT here leaves this function only, not the test that called it.
        for (Binding* b : bindings_) ASSERT_TRUE(b);
    }

    void applyThroughAgent(AgentSettingsPatch patch) {
        patch.path = (root_ / "site").string();
        bool done = false;
        // Both callbacks end the wait, so a failed change does not hold the test for the full 60
        // seconds; the caller's own checks then show that nothing changed. They write to a local
        // variable, which stays alive because the loop runs here until one of them has come.
        settingsBroker_->apply(std::move(patch), 30).start([&](const AgentSettingsOutcome&) { done = true; },
                                                           [&](const std::exception_ptr&) { done = true; });
        ASSERT_TRUE(pelorin::testing::runLoopUntil([&] { return done; }, 60s));
    }

    // The project's settings as its configuration file holds them, or null.
    nlohmann::json writtenSettings() const {
        std::ifstream in(root_ / "site" / ConfigFileSync::visibleConfigFileName);
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        // Parsing without exceptions turns unreadable text into a discarded value. That case, a
        // missing file and a file without project settings all give null, so a caller can poll
        // until the file has been written.
        const auto json = nlohmann::json::parse(text.str(), nullptr, false);
        if (json.is_discarded() || !json.contains("projectSettings")) return nullptr;
        return json["projectSettings"];
    }

    LPProject* project_ = nullptr;
    UserDefaults defaults_;
    std::shared_ptr<testing::ModelActivitySource> source_;
    std::unique_ptr<AgentActivityMonitor> monitor_;
    std::unique_ptr<AgentSettingsBroker> settingsBroker_;
    std::unique_ptr<AgentDefaultsBroker> defaultsBroker_;
    QCheckBox check_;
    QComboBox popUp_;
    QLineEdit field_;
    QSlider slider_{Qt::Horizontal};
    QCheckBox defaultCheck_;
    std::vector<Binding*> bindings_;
};

TEST_F(ModelBindingTest, AgentChangesMoveTheControlsAndEditsReachTheConfigurationFile) {
    bindAll();

    // A change through the agent interface moves each control.
    AgentSettingsPatch patch;
    // The opposite of what the box shows, so there is a change to see whatever the starting value
    // is.
    patch.values["uglifyMangleNames"] = AgentSettingValue::boolean(!check_.isChecked());
    patch.values["sassWarningStyle"] = AgentSettingValue::integer(2);
    patch.values["buildFolderName"] = AgentSettingValue::text("public");
    // With doubleToInt the slider shows 3 for 3.6: the fraction is dropped, not rounded. In the
    // same way the field shows "Public" for the stored "public".
    patch.values["browserRefreshDelay"] = AgentSettingValue::decimal(3.6);
    // Taken before the change is applied, since the wait below compares against it.
    const bool wasChecked = check_.isChecked();
    applyThroughAgent(patch);
    EXPECT_TRUE(pelorin::testing::runLoopUntil(
        [&] {
            return check_.isChecked() != wasChecked && popUp_.currentIndex() == 2 && field_.text() == "Public" &&
                   slider_.value() == 3;
        },
        60s))
        << check_.isChecked() << " " << popUp_.currentIndex() << " " << field_.text().toStdString() << " "
        << slider_.value();

    AgentDefaultsPatch defaultsPatch;
    defaultsPatch.values["uglifyMangleNames"] = AgentSettingValue::boolean(!defaultCheck_.isChecked());
    const bool defaultWasChecked = defaultCheck_.isChecked();
    defaultsBroker_->apply(defaultsPatch);
    EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return defaultCheck_.isChecked() != defaultWasChecked; }, 60s));

    // The user's edits reach the model and, after the write delay, the
    // project's configuration file.
    check_.click();
    popUp_.setCurrentIndex(1);
    // Selects the old text so that the typing replaces it.
    field_.selectAll();
    QTest::keyClicks(&field_, "dist");
    QTest::keyClick(&field_, Qt::Key_Return);
    slider_.setValue(7);
    defaultCheck_.click();
    // Read without running the loop first: the edits must be in the model as soon as they are
    // made. The name is stored as typed, "dist", because the capital is for display only.
    EXPECT_EQ(project_->settings()->buildFolderName(), std::optional<std::string>("dist"));
    EXPECT_EQ(project_->settings()->browserRefreshDelay(), std::optional<double>(7.0));
    // The broker turned the value over once and the click turned it back: from false to true to
    // false, or the other way round.
    EXPECT_EQ(defaults_.boolForKey("uglifyMangleNames"), defaultWasChecked);
    const bool mangle = check_.isChecked();
    nlohmann::json written;
    EXPECT_TRUE(pelorin::testing::runLoopUntil(
        [&] {
            // Read afresh on each turn, as the file follows only after the write delay. The
            // fallbacks, such as -1, differ from the expected values, so a missing key counts as
            // not yet written. The check box's setting is in the file as 1 or 0, not as true or
            // false.
            written = writtenSettings();
            return written.is_object() && written.value("buildFolderName", "") == "dist" &&
                   written.value("browserRefreshDelay", 0.0) == 7.0 && written.value("sassWarningStyle", -1) == 1 &&
                   written.value("uglifyMangleNames", -1) == (mangle ? 1 : 0);
        },
        60s))
        << written.dump();
}

TEST_F(ModelBindingTest, AfterUnbindingNothingMoves) {
    bindAll();
    // Deleting a binding is what unbinds its control; bindings_ must not be used after this.
    for (Binding* b : bindings_) delete b;

    AgentSettingsPatch patch;
    patch.values["sassWarningStyle"] = AgentSettingValue::integer(2);
    patch.values["buildFolderName"] = AgentSettingValue::text("elsewhere");
    patch.values["browserRefreshDelay"] = AgentSettingValue::decimal(9);
    // Taken after the unbinding and before the change, so any later movement would show.
    const int index = popUp_.currentIndex();
    const QString text = field_.text();
    const int position = slider_.value();
    applyThroughAgent(patch);
    // Proves that the change did reach the model; otherwise the controls would stay still for the
    // wrong reason.
    ASSERT_EQ(project_->settings()->buildFolderName(), std::optional<std::string>("elsewhere"));
    // Gives a late notice its chance to arrive before the controls are compared.
    main().processPendingChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(popUp_.currentIndex(), index);
    EXPECT_EQ(field_.text(), text);
    EXPECT_EQ(slider_.value(), position);

    // Edits of the controls store nothing.
    popUp_.setCurrentIndex(0);
    slider_.setValue(1);
    field_.selectAll();
    QTest::keyClicks(&field_, "typed");
    QTest::keyClick(&field_, Qt::Key_Return);
    // The agent's 2, 9 and "elsewhere" are still there, not the 0, 1 and "typed" just entered in
    // the controls.
    EXPECT_EQ(project_->settings()->sassWarningStyle(), std::optional<std::int64_t>(2));
    EXPECT_EQ(project_->settings()->browserRefreshDelay(), std::optional<double>(9.0));
    EXPECT_EQ(project_->settings()->buildFolderName(), std::optional<std::string>("elsewhere"));
}

TEST_F(ModelBindingTest, AControlOfADeletedObjectShowsNothingAndStoresNothing) {
    ASSERT_TRUE(bindSetting(&field_, "buildFolderName"));
    // Only the settings object goes. The source starts from the project, which remains, so here
    // the key path breaks at its first step.
    main().deleteObject(project_->settings());
    main().processPendingChanges();
    EXPECT_EQ(field_.text(), "");
    field_.selectAll();
    QTest::keyClicks(&field_, "orphan");
    QTest::keyClick(&field_, Qt::Key_Return);
    // The edit finds nothing to be stored in, and the field goes back to the empty text of a null
    // value.
    EXPECT_EQ(field_.text(), "");
}

}  // namespace
}  // namespace pelorin
