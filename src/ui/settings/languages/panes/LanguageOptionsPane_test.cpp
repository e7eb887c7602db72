// Every language pane's controls, bound in both settings modes to a real
// model controller's project and to user defaults, each edited as a user
// edits it: the edit lands in its one key and nowhere else.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/SettingsSyncer.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "ui/settings/languages/panes/LanguageOptionsPane.h"

namespace pelorin {
namespace {

// Edits the control as a user does and returns the value it now shows.
Value editAsUser(QWidget* control) {
    if (auto* popUp = qobject_cast<QComboBox*>(control)) {
        const int from = popUp->currentIndex();
        QTest::keyClick(popUp, from + 1 < popUp->count() ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_NE(popUp->currentIndex(), from) << control->objectName().toStdString();
        return Value(static_cast<std::int64_t>(popUp->currentData().toLongLong()));
    }
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->click();
        return Value(check->isChecked());
    }
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "edited");
        QTest::keyClick(field, Qt::Key_Return);
        return Value(std::string("edited"));
    }
    auto* slider = qobject_cast<QSlider*>(control);
    EXPECT_TRUE(slider);
    const int from = slider->value();
    QTest::keyClick(slider, from < slider->maximum() ? Qt::Key_Right : Qt::Key_Left);
    return Value(static_cast<std::int64_t>(slider->value()));
}

bool sameNumberOrValue(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) return a.toReal() == b.toReal();
    if (a.isBool() || b.isBool()) return a.toBool() == b.toBool();
    return a == b;
}

class LanguagePanesTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        project_ = addProject("site");
        UserDefaults canonical;
        canonical.registerDefaults(SettingsSyncer::canonicalDefaults());
        SettingsSyncer::populateSettingsEntity(*project_, nullptr, canonical);
        main().processPendingChanges();
        defaults_.registerDefaults(SettingsSyncer::canonicalDefaults());
    }

    // Every attribute of the project's settings and of its language
    // defaults, to see that an edit touched one key only.
    std::map<std::string, Value> snapshot() {
        std::map<std::string, Value> all;
        LPProjectSettings* settings = project_->settings();
        auto add = [&](const std::string& prefix, const ManagedObject& o) {
            for (const AttributeDescription* a : o.entity().attributes())
                all[prefix + a->name] = o.valueForKey(a->name);
        };
        add("", *settings);
        for (const LanguagePaneSpec& spec : languagePaneSpecs()) {
            if (ManagedObject* d = settings->objectForKey(spec.defaultsKey))
                add(std::string(spec.defaultsKey) + ".", *d);
        }
        return all;
    }

    UserDefaults defaults_;
    LPProject* project_ = nullptr;
};

TEST_F(LanguagePanesTest, EachControlWritesItsOneKeyInEachMode) {
    for (const LanguagePaneSpec& spec : languagePaneSpecs()) {
        if (std::string(spec.code) == "USER") continue;  // bound to the chosen extension: its own test
        for (int mode : {0, 1}) {
            SCOPED_TRACE(std::string(spec.code) + " mode " + std::to_string(mode));
            LanguageOptionsPane pane(spec);
            pane.show();
            std::vector<std::string> handled;
            pane.setLanguageSettingHandler(
                [&](const LanguageOption& option, QWidget*) { handled.push_back(option.key); });
            LanguagePaneTarget target{mode, &main(), project_->objectID(), &defaults_};
            ASSERT_TRUE(pane.bind(target));
            for (const LanguageOption& option : spec.options) {
                SCOPED_TRACE(option.outlet);
                QWidget* control = pane.control(option.outlet);
                ASSERT_TRUE(control);
                const bool projectWide = option.target == OptionTarget::projectSettings;
                handled.clear();
                if (mode == 0) {
                    std::map<std::string, Value> before = snapshot();
                    Value shown = editAsUser(control);
                    ::pelorin::testing::runLoopFor(std::chrono::milliseconds(0));
                    main().processPendingChanges();
                    std::map<std::string, Value> after = snapshot();
                    const std::string path =
                        projectWide ? std::string(option.key) : std::string(spec.defaultsKey) + "." + option.key;
                    ASSERT_TRUE(after.count(path)) << "no attribute " << path;
                    EXPECT_TRUE(sameNumberOrValue(after[path], shown)) << path;
                    after.erase(path);
                    before.erase(path);
                    EXPECT_EQ(before, after);
                } else {
                    const Value::Dictionary beforeAll = defaults_.persistentDomain();
                    Value::Dictionary was = defaults_.dictionaryForKey(spec.defaultsKey).value_or(Value::Dictionary{});
                    Value shown = editAsUser(control);
                    ::pelorin::testing::runLoopFor(std::chrono::milliseconds(0));
                    Value::Dictionary afterAll = defaults_.persistentDomain();
                    if (projectWide) {
                        EXPECT_TRUE(sameNumberOrValue(afterAll[option.key], shown));
                        afterAll.erase(option.key);
                        Value::Dictionary expected = beforeAll;
                        expected.erase(option.key);
                        EXPECT_EQ(afterAll, expected);
                    } else {
                        Value::Dictionary dictionary = *afterAll[spec.defaultsKey].dictionaryPtr();
                        EXPECT_TRUE(sameNumberOrValue(dictionary[option.key], shown));
                        // The rest of the dictionary is what it was (the
                        // registered one, on the first edit).
                        dictionary.erase(option.key);
                        was.erase(option.key);
                        EXPECT_EQ(dictionary, was);
                        afterAll.erase(spec.defaultsKey);
                        Value::Dictionary expected = beforeAll;
                        expected.erase(spec.defaultsKey);
                        EXPECT_EQ(afterAll, expected);
                    }
                }
                // Only a language default is offered to existing files.
                if (projectWide) {
                    EXPECT_TRUE(handled.empty());
                } else {
                    // A slider's key press is handed over from the loop.
                    EXPECT_TRUE(::pelorin::testing::runLoopUntil([&] { return !handled.empty(); }));
                    EXPECT_EQ(handled, std::vector<std::string>{option.key});
                }
            }
            pane.unbind();
        }
    }
}

}  // namespace
}  // namespace pelorin
