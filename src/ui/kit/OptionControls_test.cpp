// Option controls over real model objects: what they show for one object and
// for several that agree or disagree, and what a user's change writes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <memory>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"
#include "ui/kit/OptionControls.h"
#include "ui/kit/ValueTransformer.h"

namespace pelorin {
namespace {

// Gives each test its own in-memory store, so that values set by one test cannot reach another.
// The objects are used through plain pointers while the fixture holds the context.
class OptionControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ObjectContext::makeInMemory(projectObjectModel());
        // A fatal check, since the tests would otherwise insert into a null context.
        ASSERT_TRUE(context_);
    }
    LPFileCSS* css() { return context_->insert<LPFileCSS>(); }
    std::vector<ManagedObject*> objects(std::initializer_list<ManagedObject*> list) { return list; }

    std::unique_ptr<ObjectContext> context_;
};

// A pop-up over the shared environmentalBoolItems list, whose "Always" item has the tag 1; the
// agreement rule is left to the caller.
OptionDescriptor popUp(std::string outlet, std::string key, OptionAgreement agreement) {
    OptionDescriptor d;
    d.outlet = std::move(outlet);
    d.key = std::move(key);
    d.kind = OptionControlKind::popUp;
    d.items = environmentalBoolItems();
    d.agreement = agreement;
    return d;
}

// A check box with the default agreement and no absentValue, so an object without a stored value
// has nothing to agree on.
OptionDescriptor checkBox(std::string outlet, std::string key) {
    OptionDescriptor d;
    d.outlet = std::move(outlet);
    d.key = std::move(key);
    d.kind = OptionControlKind::checkBox;
    d.title = "Run";
    return d;
}

TEST_F(OptionControlsTest, AgreementOverStoredValues) {
    using V = std::optional<std::int64_t>;
    // One row of the table. An empty entry in values is an object that stores nothing, and an
    // empty list is an empty selection.
    struct Case {
        const char* name;
        std::vector<V> values;  // cssoStyle of each object
        OptionAgreement agreement;
        std::optional<std::int64_t> shown;  // none: mixed
    };
    // The rule decides what counts as a common value: 7 is none under environmentalBool even for
    // one object, while two objects with 7 agree on it under anyValue.
    const Case cases[] = {
        {"one object", {1}, OptionAgreement::environmentalBool, 1},
        {"one object without a value", {std::nullopt}, OptionAgreement::environmentalBool, std::nullopt},
        {"equal values", {2, 2, 2}, OptionAgreement::environmentalBool, 2},
        {"one differs", {1, 1, 2}, OptionAgreement::environmentalBool, std::nullopt},
        {"one without a value", {1, std::nullopt}, OptionAgreement::environmentalBool, std::nullopt},
        {"out of range alone", {7}, OptionAgreement::environmentalBool, std::nullopt},
        {"out of range, any value", {7, 7}, OptionAgreement::anyValue, 7},
        {"negative, any value", {-1}, OptionAgreement::anyValue, -1},
        {"no objects", {}, OptionAgreement::anyValue, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const ManagedObject*> files;
        for (const V& v : c.values) {
            LPFileCSS* f = css();
            f->setCssoStyle(v);
            files.push_back(f);
        }
        const std::optional<Value> agreed = agreedOptionValue(popUp("p", "cssoStyle", c.agreement), files);
        // Fatal, so that the value is read below only when there is one.
        ASSERT_EQ(agreed.has_value(), c.shown.has_value());
        if (c.shown) {
            EXPECT_EQ(agreed->toInteger(), c.shown);
        }
    }
}

// Two true flags agree on true, and true with false is mixed. One object without a stored flag
// gives no answer either, rather than false.
TEST_F(OptionControlsTest, CheckBoxAgreementComparesTruth) {
    LPFileCSS* a = css();
    LPFileCSS* b = css();
    a->setShouldRunAutoprefixer(true);
    b->setShouldRunAutoprefixer(true);
    const OptionDescriptor box = checkBox("autoprefixerCheckbox", "shouldRunAutoprefixer");
    EXPECT_EQ(agreedOptionValue(box, {a, b}), std::optional<Value>(Value(true)));
    b->setShouldRunAutoprefixer(false);
    EXPECT_FALSE(agreedOptionValue(box, {a, b}));
    b->setShouldRunAutoprefixer(std::nullopt);
    EXPECT_FALSE(agreedOptionValue(box, {b}));
}

// The count returned is the number of objects written, which shows the difference between the
// kinds: a pop-up passes over objects that already hold the value, a check box does not.
TEST_F(OptionControlsTest, PopUpWritesSkipObjectsThatHoldTheValueCheckBoxesWriteAll) {
    LPFileCSS* a = css();
    LPFileCSS* b = css();
    LPFileCSS* c = css();
    a->setCssoStyle(1);
    b->setCssoStyle(1);
    c->setCssoStyle(2);
    const OptionDescriptor p = popUp("cssoStylePopUpButton", "cssoStyle", OptionAgreement::environmentalBool);
    // The first two already hold 1, so only the third, with 2, is written and the count is 1.
    EXPECT_EQ(writeOptionValue(p, {a, b, c}, Value(1)), 1u);
    EXPECT_EQ(c->cssoStyle(), 1);
    // The value -1 stands for no choice, so nothing is written and the stored 1 stays.
    EXPECT_EQ(writeOptionValue(p, {a, b, c}, Value(-1)), 0u);  // no item chosen
    EXPECT_EQ(a->cssoStyle(), 1);

    a->setShouldRunAutoprefixer(true);
    const OptionDescriptor box = checkBox("autoprefixerCheckbox", "shouldRunAutoprefixer");
    // One object is already true, yet all three are written and counted.
    EXPECT_EQ(writeOptionValue(box, {a, b, c}, Value(true)), 3u);
    EXPECT_EQ(b->shouldRunAutoprefixer(), true);
}

// Shows a model 0/1 flag as its opposite.
class NegatingTransformer : public ValueTransformer {
public:
    // A value that cannot be read as a flag counts as false, so it shows as true.
    Value transformedValue(const Value& v) const override { return Value(!v.toBool().value_or(false)); }
    Value reverseTransformedValue(const Value& v) const override { return Value(!v.toBool().value_or(false)); }
};

// A stored true shows as false, and writing the shown value true stores false, so both directions
// go through the transformer.
TEST_F(OptionControlsTest, TransformerConvertsBothWays) {
    LPFileCSS* a = css();
    a->setCombineImports(true);
    OptionDescriptor box = checkBox("dontCombine", "combineImports");
    box.transformer = std::make_shared<NegatingTransformer>();
    EXPECT_EQ(agreedOptionValue(box, {a}), std::optional<Value>(Value(false)));
    writeOptionValue(box, {a}, Value(true));
    EXPECT_EQ(a->combineImports(), false);
}

// Follows two controls through a mixed selection, a user's change to each and then a selection of
// one object, with a log of the writes.
TEST_F(OptionControlsTest, ControlsShowMixedStateAndWriteWhatTheyShow) {
    LPFileCSS* a = css();
    LPFileCSS* b = css();
    a->setCssoStyle(1);
    b->setCssoStyle(2);
    a->setShouldRunAutoprefixer(true);
    // The callback captures this list by reference, so a later change of selection is seen at the
    // next show() or write.
    std::vector<ManagedObject*> selection{a, b};
    OptionControls controls({popUp("cssoStylePopUpButton", "cssoStyle", OptionAgreement::environmentalBool),
                             checkBox("autoprefixerCheckbox", "shouldRunAutoprefixer")},
                            [&] { return selection; });
    std::vector<std::string> writes;
    controls.setWritten([&](const OptionDescriptor& d, std::size_t) { writes.push_back(d.outlet); });
    // The form has no parent, so the test owns it. Declared after the controls object, it is
    // destroyed first, while the state its handlers use still exists.
    std::unique_ptr<QWidget> form(controls.makeForm());
    auto* combo = qobject_cast<QComboBox*>(controls.control("cssoStylePopUpButton"));
    auto* box = qobject_cast<QCheckBox*>(controls.control("autoprefixerCheckbox"));
    ASSERT_TRUE(combo && box);
    EXPECT_EQ(combo->objectName(), "cssoStylePopUpButton");
    EXPECT_EQ(combo->itemData(combo->findText("Always")).toLongLong(), 1);

    controls.show();
    EXPECT_TRUE(writes.empty());  // showing writes nothing
    // The stored 1 and 2 disagree, so no row is selected.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(box->isTristate());
    // One object stores true and the other nothing, which counts as mixed.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);

    // A click on the mixed box turns it on for both, and it stays two-state.
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_FALSE(box->isTristate());
    EXPECT_EQ(a->shouldRunAutoprefixer(), true);
    EXPECT_EQ(b->shouldRunAutoprefixer(), true);

    const int always = combo->findData(QVariant::fromValue<qlonglong>(1));
    combo->setCurrentIndex(always);
    // Setting the index does not send activated, so the test sends it by hand, as a user's choice
    // would.
    emit combo->activated(always);
    EXPECT_EQ(b->cssoStyle(), 1);
    // One entry for each change, in order; an entry too many would mean that a handler had written
    // on its own.
    EXPECT_EQ(writes, (std::vector<std::string>{"autoprefixerCheckbox", "cssoStylePopUpButton"}));

    // One object alone: its own values, two-state.
    selection = {b};
    // The box was left two-state and the pop-up on a row; show() has to work both out again from
    // the one object.
    controls.show();
    EXPECT_EQ(combo->currentIndex(), always);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_FALSE(box->isTristate());
}

// Checks the two controls that are edited by typing or stepping, each found in the form by its
// outlet name.
TEST_F(OptionControlsTest, TextFieldsAndNumbersWriteWhatTheyShow) {
    LPFileCSS* a = css();
    a->setInputFullPath("/site/a.css");
    QWidget root;
    OptionDescriptor text;
    text.outlet = "pathField";
    text.key = "inputFullPath";
    text.kind = OptionControlKind::textField;
    OptionDescriptor number;
    number.outlet = "qualitySpin";
    number.key = "cssoStyle";
    number.kind = OptionControlKind::spinBox;
    // The spin box takes its range from the descriptor, so the 2 set below has to fit under this
    // maximum.
    number.maximum = 3;
    OptionControls controls({text, number}, [&] { return std::vector<ManagedObject*>{a}; });
    QWidget* form = controls.makeForm(&root);
    auto* edit = form->findChild<QLineEdit*>("pathField");
    auto* spin = form->findChild<QSpinBox*>("qualitySpin");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(spin, nullptr);
    controls.show();
    EXPECT_EQ(edit->text(), "/site/a.css");
    // An object without a value looks the same as objects that disagree.
    EXPECT_EQ(spin->specialValueText(), "Multiple Values");  // no value stored

    edit->setFocus();
    // With all the text selected, typing replaces the old path instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, "/site/b.css");
    // The typed keys marked the field as modified, and Return then sends editingFinished, which
    // writes it.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(a->inputFullPath(), "/site/b.css");
    // Unlike a pop-up's activated, valueChanged is sent for a change from code too, so setting the
    // value is enough to write it.
    spin->setValue(2);
    EXPECT_EQ(a->cssoStyle(), 2);
}

// Covers pop-up items told apart by identifier, the label beside a slider and a control whose
// enabled state depends on another key.
TEST_F(OptionControlsTest, StringItemsSlidersWithValueLabelsAndEnabling) {
    LPFilePNG* a = context_->insert<LPFilePNG>();
    LPFilePNG* b = context_->insert<LPFilePNG>();
    a->setOptimizerType(2);
    b->setOptimizerType(2);
    // Only the first object gets a quality; the second stays without one to make the selection
    // mixed.
    a->setQuality(80);
    a->setWebpOptimizationPresetUUID("lppnwebp-none");
    b->setWebpOptimizationPresetUUID("lppnwebp-photo");
    std::vector<ManagedObject*> selection{a, b};

    OptionDescriptor preset;
    preset.outlet = "webpPresetPopUpButton";
    preset.key = "webpOptimizationPresetUUID";
    preset.kind = OptionControlKind::popUp;
    // Both tags are 0, so only the identifiers can tell the two items apart.
    preset.items = {{0, "None", "", false, "lppnwebp-none"}, {0, "Photo", "", false, "lppnwebp-photo"}};
    OptionDescriptor quality;
    quality.outlet = "qualitySlider";
    quality.key = "quality";
    quality.kind = OptionControlKind::slider;
    quality.absentValue = 100;
    quality.valueLabelOutlet = "qualityLabel";
    // With both objects at 2 the slider is disabled; it becomes enabled once one of them holds
    // another value.
    quality.enabling = OptionEnabling{"optimizerType", {Value(2)}};
    OptionControls controls({preset, quality}, [&] { return selection; });
    std::unique_ptr<QWidget> form(controls.makeForm());
    auto* combo = qobject_cast<QComboBox*>(controls.control("webpPresetPopUpButton"));
    auto* slider = qobject_cast<QSlider*>(controls.control("qualitySlider"));
    auto* label = form->findChild<QLabel*>("qualityLabel");
    ASSERT_TRUE(combo && slider && label);

    controls.show();
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(slider->value(), 80);  // the first object's, though b holds none
    EXPECT_EQ(label->text(), "[Multiple Values]");
    EXPECT_FALSE(slider->isEnabled());  // both use the lossless optimiser

    // There are no separators here, so row 1 is the second item, "Photo".
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(a->webpOptimizationPresetUUID(), "lppnwebp-photo");

    b->setOptimizerType(1);
    // The optimizer type was changed directly on the model, so the slider's state follows only
    // when show() runs again.
    controls.show();
    EXPECT_TRUE(slider->isEnabled());
    // Both objects now hold the photo preset, one from the start and one from the choice above.
    EXPECT_EQ(combo->currentIndex(), 1);
    // The slider is not being dragged, so the change is written at once to both objects, including
    // the one that had no quality.
    slider->setValue(60);
    EXPECT_EQ(a->quality(), 60);
    EXPECT_EQ(b->quality(), 60);
    // The write gives both objects one value, so the number and its suffix take the place of the
    // mixed text.
    EXPECT_EQ(label->text(), "60%");
}

}  // namespace
}  // namespace pelorin
