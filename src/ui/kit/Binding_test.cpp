/*
 * Exercises bindings on real controls, with user defaults as the source. The tests bind through
 * the fixture, then change one side and check the other: defaults set on the main thread show in
 * the control at once, while a change from another thread needs the main loop to run. The typing
 * helper can leave an edit unfinished, which one test uses to reach the state where a text field
 * holds back incoming changes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>
#include <thread>

#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "ui/kit/Binding.h"
#include "ui/kit/UserDefaultsBindingSource.h"

namespace pelorin {
namespace {

class BindingTest : public ::testing::Test {
protected:
    Binding* bind(QWidget* control, const std::string& key, const std::string& transformer = {}) {
        return Binding::bind(control, std::make_unique<UserDefaultsBindingSource>(defaults_, key), transformer);
    }
    // Types into a field as the user does, then ends the edit with Return.
    static void type(QLineEdit& field, const QString& text, bool finish = true) {
        // Key events, unlike setText, mark the field as modified; selecting first makes the typing
        // replace the old text.
        field.selectAll();
        QTest::keyClicks(&field, text);
        if (finish) QTest::keyClick(&field, Qt::Key_Return);
    }

    // Outlives the controls, which are locals of the test bodies, so their bindings end while the
    // defaults still exist.
    UserDefaults defaults_;
};

TEST_F(BindingTest, EachControlKindFollowsItsValueAndStoresItsEdits) {
    QCheckBox check;
    QComboBox popUp;
    popUp.addItem("Ten", 10);
    popUp.addItem("Twenty", 20);
    popUp.addItem("Thirty", 30);
    QLineEdit field;
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 10);

    defaults_.set("flag", true);
    defaults_.set("tag", 20);
    defaults_.set("name", "sass");
    defaults_.set("delay", 2.7);
    ASSERT_TRUE(bind(&check, "flag"));
    ASSERT_TRUE(bind(&popUp, "tag"));
    ASSERT_TRUE(bind(&field, "name", "capitalizedString"));
    ASSERT_TRUE(bind(&slider, "delay", "doubleToInt"));
    // The values as they were when bound.
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(popUp.currentIndex(), 1);
    EXPECT_EQ(field.text(), "Sass");
    EXPECT_EQ(slider.value(), 2);

    // A change of the value moves the control.
    defaults_.set("flag", false);
    defaults_.set("tag", 30);
    // The expected "IOS" shows that only the first letter is raised and the rest is kept.
    defaults_.set("name", "iOS");
    defaults_.set("delay", 7.9);
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(popUp.currentIndex(), 2);
    EXPECT_EQ(field.text(), "IOS");
    EXPECT_EQ(slider.value(), 7);
    // Values the control cannot show: no item with the tag, a slider's
    // range, nothing at all.
    defaults_.set("tag", 99);
    defaults_.set("delay", 1e9);
    defaults_.remove("name");
    EXPECT_EQ(popUp.currentIndex(), -1);
    EXPECT_EQ(slider.value(), 10);
    EXPECT_EQ(field.text(), "");

    // An edit of the control stores the value, through the reverse.
    check.click();
    EXPECT_EQ(defaults_.objectForKey("flag"), Value(true));
    // The index is -1 after the unknown tag 99, so choosing item 0 is a change and emits its
    // signal.
    popUp.setCurrentIndex(0);
    EXPECT_EQ(defaults_.objectForKey("tag"), Value(10));
    type(field, "less");
    EXPECT_EQ(defaults_.objectForKey("name"), Value("less"));
    EXPECT_EQ(field.text(), "Less");
    slider.setValue(4);
    EXPECT_EQ(defaults_.objectForKey("delay"), Value(4.0));
    // The slider hands over the integer 4; the reverse of doubleToInt makes it a real again,
    // keeping the stored type.
    EXPECT_TRUE(defaults_.objectForKey("delay").isReal());
}

TEST_F(BindingTest, AChangeWhileTheUserTypesLeavesTheTypingAlone) {
    QLineEdit field;
    defaults_.set("name", "first");
    ASSERT_TRUE(bind(&field, "name"));
    type(field, "typed", /*finish=*/false);
    EXPECT_TRUE(Binding::isEditingText());

    // Held back by the modified field, though the new value is already in the defaults.
    defaults_.set("name", "from elsewhere");
    EXPECT_EQ(field.text(), "typed");
    EXPECT_EQ(defaults_.objectForKey("name"), Value("from elsewhere"));

    // Ending text editing for the application stores the typing.
    Binding::commitAllEditing();
    EXPECT_FALSE(Binding::isEditingText());
    EXPECT_EQ(defaults_.objectForKey("name"), Value("typed"));
    EXPECT_EQ(field.text(), "typed");

    // An edit that is dropped (no change typed) shows the stored value.
    defaults_.set("name", "later");
    // The commit left the field unmodified, so nothing holds this change back.
    EXPECT_EQ(field.text(), "later");
}

TEST_F(BindingTest, AfterUnbindingNothingMovesEitherWay) {
    auto check = std::make_unique<QCheckBox>();
    QLineEdit field;
    defaults_.set("flag", false);
    defaults_.set("name", "kept");
    ASSERT_TRUE(bind(check.get(), "flag"));
    Binding* fieldBinding = bind(&field, "name");
    ASSERT_TRUE(fieldBinding);

    delete fieldBinding;
    defaults_.set("name", "changed");
    EXPECT_EQ(field.text(), "kept");
    type(field, "edited");
    EXPECT_EQ(defaults_.objectForKey("name"), Value("changed"));
    // The field has lost its binding, so typing in it no longer counts as unsaved editing.
    EXPECT_FALSE(Binding::isEditingText());

    // A control that goes takes its binding with it.
    check.reset();
    // An observer left behind would reach for the destroyed check box here.
    defaults_.set("flag", true);
    defaults_.set("flag", false);
    EXPECT_EQ(defaults_.objectForKey("flag"), Value(false));
}

TEST_F(BindingTest, AValueChangedOnAnotherThreadMovesTheControlOnTheMainThread) {
    QCheckBox check;
    ASSERT_TRUE(bind(&check, "flag"));
    EXPECT_FALSE(check.isChecked());
    // Joined first, so the change has been made by the time the loop runs and only the queued
    // refresh remains.
    std::thread([this] { defaults_.set("flag", true); }).join();
    EXPECT_TRUE(testing::runLoopUntil([&] { return check.isChecked(); }, std::chrono::seconds(60)));
}

TEST_F(BindingTest, ControlsAndTransformersWithoutABindingAreRefused) {
    QLabel label;
    QCheckBox check;
    QPushButton* plain = new QPushButton(&check);  // not checkable
    EXPECT_EQ(bind(&label, "x"), nullptr);
    EXPECT_EQ(bind(plain, "x"), nullptr);
    EXPECT_EQ(bind(&check, "x", "noSuchTransformer"), nullptr);
    // Set after the refusals, to show that no observation was left on the check box.
    defaults_.set("x", true);
    EXPECT_FALSE(check.isChecked());
}

}  // namespace
}  // namespace pelorin
