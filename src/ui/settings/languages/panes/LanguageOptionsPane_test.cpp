// Every language page, made by the Languages category as the window makes
// it, bound in both settings modes to a real model controller's project and
// to user defaults; each control edited as a user edits it: the edit lands
// in its one key and nowhere else, and only a language default is offered
// to the project's existing files.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/SettingsSyncer.h"
#include "platform/AlertService.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/languages/LanguagesSettingsPage.h"
#include "ui/settings/languages/panes/ImageLanguagePane.h"
#include "ui/settings/languages/panes/LanguageOptionsPane.h"
#include "ui/settings/languages/panes/LanguagePaneRegistration.h"
#include "ui/settings/languages/panes/SvgLanguagePane.h"
#include "ui/settings/languages/panes/TypeScriptLanguagePane.h"
#include "ui/settings/languages/panes/UserLanguagesPane.h"
#include "ui/settings/languages/panes/WebpLanguagePane.h"
#include "ui/settings/languages/panes/WebpPresetStore.h"

namespace pelorin {
namespace {

// Edits the control as a user does and returns the value it now shows.
Value editAsUser(QWidget* control) {
    if (auto* popUp = qobject_cast<QComboBox*>(control)) {
        const int from = popUp->currentIndex();
        // The pop-up is moved by key, because a key press sends activated as a user's choice does,
        // while setCurrentIndex() would not. It goes down, or up from the last item; with a single
        // item it could not move and the check below would fail.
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
        // With the old text selected, typing replaces it and the field holds exactly "edited".
        // Return then sends editingFinished, the signal that counts as an edit; typing alone does
        // not.
        field->selectAll();
        QTest::keyClicks(field, "edited");
        QTest::keyClick(field, Qt::Key_Return);
        return Value(std::string("edited"));
    }
    auto* slider = qobject_cast<QSlider*>(control);
    EXPECT_TRUE(slider);
    const int from = slider->value();
    // An arrow key goes through actionTriggered and not through a drag's release. At the maximum
    // the step goes left, so the value changes there too: with the default step of 1, 100 of 100
    // becomes 99.
    QTest::keyClick(slider, from < slider->maximum() ? Qt::Key_Right : Qt::Key_Left);
    return Value(static_cast<std::int64_t>(slider->value()));
}

// The control's value and the stored one may differ in type. Two numbers are compared as reals, so
// integer 75 matches 75.0; if either side is a bool, both are read as bools; the rest must be
// equal as they are.
bool sameNumberOrValue(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) return a.toReal() == b.toReal();
    if (a.isBool() || b.isBool()) return a.toBool() == b.toBool();
    return a == b;
}

// Answers every alert with "Skip" and keeps what was asked.
class RecordingAlerts : public AlertPresenter {
public:
    AlertAnswer present(const AlertRequest& request) override {
        asked.push_back(request.messageText);
        return {answer, false, false};
    }
    // The button to press; a test can change it between edits, as the SVG test does to agree
    // instead of skip.
    int answer = kAlertSecondButtonReturn;
    bool answersOnAnyThread() const override { return true; }
    std::vector<std::string> asked;
};

// Fixture holding one project named "site", user defaults with the shipped values, and the
// settings page with the registered panes. Tests call present() for a category and mode, act on
// the controls, let main().processPendingChanges() settle the model and read the stores back;
// dismiss() ends a presentation.
class LanguagePanesTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ModelController& model = start();
        project_ = addProject("site");
        // The shipped defaults are registered first because populateSettingsEntity() fills the
        // project's settings with defaults_ as its source.
        defaults_.registerDefaults(SettingsSyncer::canonicalDefaults());
        SettingsSyncer::populateSettingsEntity(*project_, nullptr, defaults_);
        main().processPendingChanges();
        // The app controller is made with this observable, and the panes ask it for the selected
        // project, so project mode has a project to show from the start.
        selection_ = project_->objectID();
        app_ = std::make_unique<SettingsAppController>(model, defaults_, selection_);
        auto panes = std::make_shared<PSLanguagePanes>();
        registerLanguagePanes(*panes);
        root_ = std::make_unique<LanguagesSettingsPage>(*app_, panes);
        // The presenter is shared by the whole process. The previous one is kept so that TearDown
        // can put it back before alerts_, a member of this fixture, is destroyed.
        previous_ = AlertService::installPresenter(&alerts_);
    }
    void TearDown() override {
        AlertService::installPresenter(previous_);
        // root_ was built from *app_, and app_ from the model, so they go in that order, ahead of
        // the base's own teardown.
        root_.reset();
        app_.reset();
        ControllerTest::TearDown();
    }

    // Presents a category as the settings inspector does and shows its
    // sections in a window.
    std::vector<PSSectionView*> present(PSCategory category, PSMode mode) {
        // The previous window is taken down first, as the page may hand out the same section
        // widgets again.
        dismiss();
        root_->setActiveCategory(category);
        root_->setActiveSettingsMode(mode);
        std::vector<PSSectionView*> sections = root_->sectionViews();
        window_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window_.get());
        // Adding a section to this layout makes the window its parent. That is why dismiss() has
        // to take the sections out before the window is deleted.
        for (PSSectionView* s : sections) column->addWidget(s);
        window_->show();
        return sections;
    }
    // The sections belong to their panes: they leave the window first.
    void dismiss() {
        root_->willReloadOrResignActiveStatus();
        if (window_)
            for (QWidget* child : window_->findChildren<PSSectionView*>(Qt::FindDirectChildrenOnly))
                child->setParent(nullptr);
        window_.reset();
    }

    // Every attribute of the project's settings and of its language
    // defaults, to see that an edit touched one key only.
    std::map<std::string, Value> snapshot() {
        std::map<std::string, Value> all;
        LPProjectSettings* settings = project_->settings();
        // Keys are built from the prefix and the attribute name: "tsConfigFileHandlingType" for
        // the settings themselves, "languageDefaultsPNG.optimizerType" for a language. The edit
        // test below forms its path in the same way, so both must change together.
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
    Observable<ObjectID> selection_{0};
    std::unique_ptr<SettingsAppController> app_;
    std::unique_ptr<LanguagesSettingsPage> root_;
    std::unique_ptr<QWidget> window_;
    RecordingAlerts alerts_;
    AlertPresenter* previous_ = nullptr;
};

// For each language, mode and row the store is read, the control edited and the store read again.
// The edited key is checked against the value shown, then erased from both readings; whatever is
// left must be equal, which shows that no other key moved.
TEST_F(LanguagePanesTest, EachControlWritesItsOneKeyInEachMode) {
    for (const LanguagePaneSpec& spec : languagePaneSpecs()) {
        if (std::string(spec.code) == "USER") continue;  // bound to the chosen extension: its own test
        for (PSMode mode : {PSMode::projectSettings, PSMode::newProjectDefaults}) {
            SCOPED_TRACE(std::string(spec.code) + " mode " + std::to_string(static_cast<int>(mode)));
            std::vector<PSSectionView*> sections = present(spec.category, mode);
            auto* pane = dynamic_cast<LanguageOptionsPane*>(root_->languagePane(spec.category));
            ASSERT_TRUE(pane);
            // Every pop-up shows the shipped default (new projects) and the
            // project's value taken from it.
            for (const LanguageOption& option : spec.options)
                if (option.control == OptionControl::popUp) {
                    auto* popUp = qobject_cast<QComboBox*>(pane->control(option.outlet));
                    // The constructor leaves pop-ups at index -1, so 0 or more means that the
                    // binding found an item for the stored value.
                    EXPECT_GE(popUp->currentIndex(), 0) << option.outlet << " shows nothing";
                }
            // The page's sections, then the Output section.
            ASSERT_GE(sections.size(), 2u);
            EXPECT_EQ(sections.front()->title(), QString::fromUtf8(spec.sectionTitles[0]));
            EXPECT_EQ(sections.back()->title(), QString::fromUtf8(spec.fileTypeUIName) + " Output");
            for (const LanguageOption& option : spec.options) {
                SCOPED_TRACE(option.outlet);
                QWidget* control = pane->control(option.outlet);
                ASSERT_TRUE(control);
                // A control that another choice switches off (the WebP
                // quality while no WebP image is made) still holds its key.
                control->setEnabled(true);
                const bool projectWide = option.target == OptionTarget::projectSettings;
                alerts_.asked.clear();
                if (mode == PSMode::projectSettings) {
                    std::map<std::string, Value> before = snapshot();
                    Value shown = editAsUser(control);
                    main().processPendingChanges();
                    std::map<std::string, Value> after = snapshot();
                    const std::string path =
                        projectWide ? std::string(option.key) : std::string(spec.defaultsKey) + "." + option.key;
                    // Checked before after[path] is read, since operator[] would add an empty
                    // value for a missing key and blur a wrong path with a wrong value.
                    ASSERT_TRUE(after.count(path)) << "no attribute " << path;
                    EXPECT_TRUE(sameNumberOrValue(after[path], shown)) << path;
                    after.erase(path);
                    before.erase(path);
                    EXPECT_EQ(before, after);
                    // Only a language default is offered to existing files.
                    if (projectWide) {
                        ::pelorin::testing::runLoopFor(std::chrono::milliseconds(20));
                        // An alert that must not come can be tested only by waiting: rowEdited()
                        // runs from the event queue, so the loop was run for 20 ms to deliver it.
                        EXPECT_TRUE(alerts_.asked.empty());
                    } else {
                        // The offer comes from a queued call, so it has not been made yet when
                        // editAsUser() returns; the loop runs until it is recorded.
                        EXPECT_TRUE(::pelorin::testing::runLoopUntil([&] { return !alerts_.asked.empty(); }));
                        EXPECT_EQ(alerts_.asked, std::vector<std::string>{"Existing Files Will Be Modified"});
                    }
                } else {
                    const Value::Dictionary beforeAll = defaults_.persistentDomain();
                    // dictionaryForKey() also sees the registered values, while persistentDomain()
                    // holds what was stored. The first edit of a language stores its whole
                    // dictionary, so the untouched entries are compared with what was visible
                    // before and not with what was stored before.
                    Value::Dictionary was = defaults_.dictionaryForKey(spec.defaultsKey).value_or(Value::Dictionary{});
                    Value shown = editAsUser(control);
                    Value::Dictionary afterAll = defaults_.persistentDomain();
                    if (projectWide) {
                        EXPECT_TRUE(sameNumberOrValue(afterAll[option.key], shown));
                        // Erased from both sides because the key may be new in the domain or may
                        // replace a stored value; either way the other keys must be the same.
                        afterAll.erase(option.key);
                        Value::Dictionary expected = beforeAll;
                        expected.erase(option.key);
                        EXPECT_EQ(afterAll, expected);
                    } else {
                        // The pointer is tested before it is followed: a language default has to
                        // be stored inside the language's dictionary, not as a key of its own.
                        ASSERT_TRUE(afterAll[spec.defaultsKey].dictionaryPtr());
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
                    // New projects' defaults touch no existing file.
                    ::pelorin::testing::runLoopFor(std::chrono::milliseconds(20));
                    EXPECT_TRUE(alerts_.asked.empty());
                }
            }
            dismiss();
        }
    }
}

// Each case stores a handling value, presents the page afresh and compares the section titles. The
// value 1 drops "Compiler Options"; 0, 2 and nothing stored keep it. The list of sections is
// worked out at presentation, so the value has to be stored first.
TEST_F(LanguagePanesTest, TypeScriptLeavesOutCompilerOptionsWhileTsconfigDecides) {
    struct Case {
        PSMode mode;
        Value handling;  // null: nothing stored
        std::vector<QString> titles;
    } cases[] = {
        {PSMode::projectSettings, Value(), {"TypeScript Options", "Compiler Options", "TypeScript Output"}},
        {PSMode::projectSettings, Value(std::int64_t{0}), {"TypeScript Options", "Compiler Options", "TypeScript Output"}},
        {PSMode::projectSettings, Value(std::int64_t{1}), {"TypeScript Options", "TypeScript Output"}},
        {PSMode::projectSettings, Value(std::int64_t{2}), {"TypeScript Options", "Compiler Options", "TypeScript Output"}},
        {PSMode::newProjectDefaults, Value(), {"TypeScript Options", "Compiler Options", "TypeScript Output"}},
        {PSMode::newProjectDefaults, Value(std::int64_t{1}), {"TypeScript Options", "TypeScript Output"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // For a project, nothing stored is a null attribute; in the user defaults it is a missing
        // key, hence remove() and not a null value.
        if (c.mode == PSMode::projectSettings)
            project_->settings()->setValueForKey("tsConfigFileHandlingType", c.handling);
        else if (c.handling.isNull())
            defaults_.remove("tsConfigFileHandlingType");
        else
            defaults_.set("tsConfigFileHandlingType", c.handling);
        main().processPendingChanges();
        std::vector<QString> titles;
        for (PSSectionView* s : present(PSCategories::typescript, c.mode)) titles.push_back(s->title().value_or(""));
        EXPECT_EQ(titles, c.titles);
        dismiss();
    }
    // Choosing the project's tsconfig.json in the pop-up stores 1; the next
    // presentation (the inspector's update) leaves the compiler options out.
    project_->settings()->setValueForKey("tsConfigFileHandlingType", Value(std::int64_t{0}));
    present(PSCategories::typescript, PSMode::projectSettings);
    auto* pane = dynamic_cast<LanguageOptionsPane*>(root_->languagePane(PSCategories::typescript));
    auto* popUp = qobject_cast<QComboBox*>(pane->control("configFileHandlingPopUpButton"));
    ASSERT_TRUE(popUp);
    // The item for 1 follows the item for 0, so one step down from the 0 stored above selects it.
    QTest::keyClick(popUp, Qt::Key_Down);
    main().processPendingChanges();
    EXPECT_EQ(project_->settings()->valueForKey("tsConfigFileHandlingType"), Value(std::int64_t{1}));
    EXPECT_EQ(present(PSCategories::typescript, PSMode::projectSettings).size(), 2u);
    dismiss();
}

// The cases also fix which reason wins when several apply: ".*x" starts with a period but is
// refused for its wildcard, and "../up" for its slash. Case is ignored for built-in and listed
// names, so "SCSS" and "FOO" are refused, the latter against the listed "foo".
TEST(UserLanguageExtensions, RefusedWithTheirReason) {
    const std::vector<std::string> listed = {"foo"};
    struct Case {
        const char* typed;
        const char* problem;  // null: accepted
    } cases[] = {
        {"", "The extension must not be blank."},
        {"my ext", "The extension must not contain whitespace or newline characters."},
        {".*x", "The extension must not contain wildcard characters (*)."},
        {"tpl/x", "The extension must not contain slashes (/)."},
        {"../up", "The extension must not contain slashes (/)."},
        {"SCSS", "Pelorin has built-in support for *.scss files. Select that language from the list to adjust defaults."},
        {".tpl", "The extension must not start with a period."},
        {"FOO", "You have already added *.foo as a custom file type. Select that extension from the list to adjust "
                "defaults."},
        {"tpl", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> problem = UserLanguagesPane::extensionProblem(c.typed, listed);
        if (c.problem)
            EXPECT_EQ(problem.value_or("accepted"), c.problem) << c.typed;
        else
            EXPECT_FALSE(problem) << c.typed << ": " << *problem;
    }
}

// Adds two extensions, edits the selected one and removes both, reading the results from the store
// of the mode. Each pass ends with an empty list.
TEST_F(LanguagePanesTest, UserLanguagesAddSelectAndEditInBothModes) {
    for (PSMode mode : {PSMode::newProjectDefaults, PSMode::projectSettings}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(present(PSCategories::other, mode).size(), 1u);  // nothing selected: the list alone
        auto* pane = dynamic_cast<UserLanguagesPane*>(root_->languagePane(PSCategories::other));
        ASSERT_TRUE(pane);
        // Refused: an alert, nothing added.
        alerts_.asked.clear();
        EXPECT_FALSE(pane->addExtension("tpl/x"));
        EXPECT_EQ(alerts_.asked, std::vector<std::string>{"Invalid Extension"});
        for (const char* extension : {"zzz", "Tpl"}) {
            ASSERT_TRUE(pane->addExtension(extension));
            // The pane's list is refreshed by a presentation, so each failed look presents the
            // category again; the comma expression then yields false to keep the loop running. The
            // search uses lower case because "Tpl" is listed as "tpl".
            ASSERT_TRUE(::pelorin::testing::runLoopUntil([&] {
                return std::find(pane->listedExtensions().begin(), pane->listedExtensions().end(),
                                 QString(extension).toLower().toStdString()) != pane->listedExtensions().end() ||
                       (present(PSCategories::other, mode), false);
            }));
        }
        std::vector<PSSectionView*> sections = present(PSCategories::other, mode);
        EXPECT_EQ(pane->listedExtensions(), (std::vector<std::string>{"tpl", "zzz"}));
        // The list, the selected language's options and its Output section. "Tpl" was added last
        // and is the one selected, though the list puts it before "zzz".
        ASSERT_EQ(sections.size(), 3u);
        EXPECT_EQ(sections.back()->title(), QString("*.tpl Output"));

        // The selected language's switch writes that language only.
        auto* check = sections[1]->findChild<QCheckBox*>("cacheBusterCheckbox");
        ASSERT_TRUE(check);
        const bool was = check->isChecked();
        check->click();
        main().processPendingChanges();
        // Looks the extension up where the mode keeps it: among the project's language objects or
        // in the user defaults' array of dictionaries. Nullopt stands for an unknown extension or
        // an unset switch.
        auto stored = [&](const std::string& extension) -> std::optional<bool> {
            if (mode == PSMode::projectSettings) {
                for (LPLanguageDefaultsUSER* l : project_->settings()->languageDefaultsUserDefined())
                    if (l->fileExtension() == extension) return l->shouldRunCacheBuster();
                return std::nullopt;
            }
            const Value::Array all = defaults_.arrayForKey("languageDefaultsUserDefined").value_or(Value::Array{});
            for (const Value& entry : all)
                if (entry.find("fileExtension") && *entry.find("fileExtension") == Value(extension))
                    return entry.find("shouldRunCacheBuster") ? entry.find("shouldRunCacheBuster")->toBool()
                                                              : std::nullopt;
            return std::nullopt;
        };
        // Both languages began with the same switch value, so the selected one must now hold the
        // opposite and the other still `was`. An unset switch counts as off.
        EXPECT_EQ(stored("tpl").value_or(false), !was);
        EXPECT_EQ(stored("zzz").value_or(false), was);

        // Removing the selected language leaves the list alone.
        pane->removeLanguage(0);
        // Index 0 of the ordered list was "tpl", the selected language. With the selection gone
        // the page has one section, as at the start.
        EXPECT_TRUE(::pelorin::testing::runLoopUntil([&] { return present(PSCategories::other, mode).size() == 1u; }));
        EXPECT_EQ(pane->listedExtensions(), std::vector<std::string>{"zzz"});
        pane->removeLanguage(0);
        EXPECT_TRUE(::pelorin::testing::runLoopUntil([&] {
            present(PSCategories::other, mode);
            return pane->listedExtensions().empty();
        }));
        dismiss();
    }
}

// The word is added at one end of the scale only: "(Lossless)" at 100 but not at 99, "(Off)" at 0
// but not at 60 or 50. The plain number style shows 0 as "0".
TEST(SliderValueLabels, ShowTheirUnitAndEnds) {
    struct Case {
        SliderText style;
        int value;
        const char* text;
    } cases[] = {{SliderText::percent, 75, "75%"},          {SliderText::percentLossless, 100, "100% (Lossless)"},
                 {SliderText::percentLossless, 99, "99%"},   {SliderText::percentOff, 0, "0% (Off)"},
                 {SliderText::percentOff, 60, "60%"},        {SliderText::numberOff, 0, "0 (Off)"},
                 {SliderText::numberOff, 50, "50"},          {SliderText::number, 0, "0"}};
    for (const Case& c : cases) EXPECT_EQ(sliderValueText(c.style, c.value), c.text) << c.value;
}

// The pairs show three rules. A kMax of 0 brings kMin to 0 as well: 4, 0 gives 0, 0. Otherwise a
// kMax that is not above kMin becomes kMin + 1: 7, 2 gives 7, 8. And kMax is held to at most kMin
// + 30: 2, 40 gives 2, 32, while 1, 31 is exactly 30 apart and stays.
TEST(WebpPresetKRange, KeptBelowAndWithin30) {
    struct Case {
        std::int64_t kMin, kMax, wantMin, wantMax;
    } cases[] = {{3, 5, 3, 5}, {5, 5, 5, 6}, {7, 2, 7, 8}, {4, 0, 0, 0}, {0, 31, 0, 30}, {2, 40, 2, 32}, {1, 31, 1, 31}};
    for (const Case& c : cases) {
        auto [kMin, kMax] = WebpPresetStore::consistentKRange(c.kMin, c.kMax);
        EXPECT_EQ(kMin, c.wantMin) << c.kMin << "," << c.kMax;
        EXPECT_EQ(kMax, c.wantMax) << c.kMin << "," << c.kMax;
    }
}

// A custom preset chosen by every image language, then deleted from the
// presets list: each of them falls back to the default preset.
TEST_F(LanguagePanesTest, DeletingAWebpPresetFallsBackToTheDefaultPreset) {
    // PNG, JPEG and GIF keep their preset under one key name and WebP under another, with its own
    // pop-up name, so both are part of the table.
    struct Language {
        PSCategory category;
        const char* defaultsKey;
        const char* presetKey;
        const char* popUp;
    } languages[] = {{PSCategories::png, "languageDefaultsPNG", "webpOptimizationPresetUUID", "webpActivePresetPopUpButton"},
                     {PSCategories::jpeg, "languageDefaultsJPG", "webpOptimizationPresetUUID", "webpActivePresetPopUpButton"},
                     {PSCategories::gif, "languageDefaultsGIF", "webpOptimizationPresetUUID", "webpActivePresetPopUpButton"},
                     {PSCategories::webp, "languageDefaultsWEBP", "optimizationPresetUUID", "activeOptimizationPresetPopUpButton"}};
    for (PSMode mode : {PSMode::projectSettings, PSMode::newProjectDefaults}) {
        SCOPED_TRACE(static_cast<int>(mode));
        present(PSCategories::webp, mode);
        auto* webp = dynamic_cast<WebpLanguagePane*>(root_->languagePane(PSCategories::webp));
        ASSERT_TRUE(webp);
        webp->addPreset();
        main().processPendingChanges();
        present(PSCategories::webp, mode);
        ASSERT_EQ(webp->listedPresets().size(), 1u);
        // The id is kept because the languages store it, and renaming does not change it. The name
        // is trimmed on the way: "  Hero Images " is found in the pop-ups as "Hero Images".
        const std::string id = webp->listedPresets()[0].first;
        webp->renamePreset(0, "  Hero Images ");
        main().processPendingChanges();

        auto stored = [&](const Language& l) -> std::optional<std::string> {
            if (mode == PSMode::projectSettings) {
                ManagedObject* d = project_->settings()->objectForKey(l.defaultsKey);
                return d ? d->valueForKey(l.presetKey).toString() : std::nullopt;
            }
            std::optional<Value::Dictionary> d = defaults_.dictionaryForKey(l.defaultsKey);
            if (!d || !d->count(l.presetKey)) return std::nullopt;
            return (*d)[l.presetKey].toString();
        };
        for (const Language& l : languages) {
            SCOPED_TRACE(l.defaultsKey);
            present(l.category, mode);
            auto* pane = dynamic_cast<ImageLanguagePane*>(root_->languagePane(l.category));
            ASSERT_TRUE(pane);
            QComboBox* popUp = pane->presetPopUp();
            EXPECT_EQ(popUp->objectName(), l.popUp);
            const int index = popUp->findText("Hero Images");
            ASSERT_GE(index, 0);
            // setCurrentIndex() sends no activated signal, so it is sent by hand to pass for a
            // user's choice.
            popUp->setCurrentIndex(index);
            emit popUp->activated(index);
            main().processPendingChanges();
            EXPECT_TRUE(::pelorin::testing::runLoopUntil([&] { return stored(l) == std::optional<std::string>(id); }));
        }

        present(PSCategories::webp, mode);
        webp->removePreset(0);
        main().processPendingChanges();
        // Read before another page is presented: removing the preset itself has to rewrite the id
        // in the four languages. An id left behind would name a preset that no longer exists.
        for (const Language& l : languages) EXPECT_EQ(stored(l).value_or(""), "lppnwebp-default") << l.defaultsKey;
        present(PSCategories::webp, mode);
        EXPECT_TRUE(webp->listedPresets().empty());
        dismiss();
    }
}

// The PNG page shown while its settings change elsewhere (its project's
// configuration file read again): the quality is offered exactly while the
// optimiser shown is PNGQuant, and the WebP pop-up shows the stored preset
// with the RGB quality enabled and titled by it.
TEST_F(LanguagePanesTest, ThePngPageFollowsItsOptimizerAndPresetChangedElsewhere) {
    present(PSCategories::png, PSMode::projectSettings);
    auto* pane = dynamic_cast<ImageLanguagePane*>(root_->languagePane(PSCategories::png));
    ASSERT_TRUE(pane);
    ManagedObject* png = project_->settings()->objectForKey("languageDefaultsPNG");
    ASSERT_TRUE(png);
    // The widgets are taken once from the window and kept through the cases: the page has to
    // update the controls it shows, with no new presentation.
    QWidget* quality = window_->findChild<QWidget*>("qualitySlider");
    QWidget* rgb = window_->findChild<QWidget*>("webpRGBQualitySlider");
    auto* rgbTitle = window_->findChild<QLabel*>("webpRGBQualityTitle");
    ASSERT_TRUE(quality && rgb && rgbTitle);
    // The middle case switches both sliders off and the third on again, so each is seen changing
    // in both directions. The lossless preset keeps the RGB slider in use but titles it
    // "Compression:".
    struct Case {
        std::int64_t optimizer;
        const char* preset;
        bool qualityEnabled;
        bool rgbEnabled;
        const char* rgbTitle;
    } cases[] = {{1, "lppnwebp-lossless", true, true, "Compression:"},
                 {2, "lppnwebp-none", false, false, "RGB Quality:"},
                 {1, "lppnwebp-default", true, true, "RGB Quality:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        png->setValueForKey("optimizerType", Value(c.optimizer));
        png->setValueForKey("webpOptimizationPresetUUID", Value(std::string(c.preset)));
        main().processPendingChanges();
        QCoreApplication::processEvents();
        EXPECT_EQ(quality->isEnabled(), c.qualityEnabled);
        EXPECT_EQ(pane->presetPopUp()->currentData().toString().toStdString(), c.preset);
        EXPECT_EQ(rgb->isEnabled(), c.rgbEnabled);
        EXPECT_EQ(rgbTitle->text().toStdString(), c.rgbTitle);
    }
    dismiss();
}

// Two presets are made so that a write to the wrong one would show. The selected preset's switch
// is clicked, then both are read back by id; after that the kMin and kMax sliders check that the
// pair is put right together.
TEST_F(LanguagePanesTest, WebpPresetEditorWritesTheSelectedPreset) {
    for (PSMode mode : {PSMode::projectSettings, PSMode::newProjectDefaults}) {
        SCOPED_TRACE(static_cast<int>(mode));
        present(PSCategories::webp, mode);
        auto* webp = dynamic_cast<WebpLanguagePane*>(root_->languagePane(PSCategories::webp));
        webp->addPreset();
        webp->addPreset();
        main().processPendingChanges();
        present(PSCategories::webp, mode);
        ASSERT_EQ(webp->listedPresets().size(), 2u);
        // The editor belongs to the selected preset, so the page is presented again after the
        // selection changes.
        webp->selectPreset(1);
        std::vector<PSSectionView*> sections = present(PSCategories::webp, mode);
        // The editor comes before the Output section.
        ASSERT_GE(sections.size(), 2u);
        ASSERT_EQ(sections[sections.size() - 2]->objectName(), QString("presetSectionView"));
        const std::string chosen = webp->listedPresets()[1].first;
        // The encoding, kept as a flag, shows as its pop-up's item.
        auto* encoding = qobject_cast<QComboBox*>(webp->editorControl("presetEncodingTypePopUpButton"));
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding->currentText(), "Lossy");
        auto* strong = qobject_cast<QCheckBox*>(webp->editorControl("presetStrongFilteringCheckbox"));
        ASSERT_TRUE(strong);
        const bool was = strong->isChecked();
        strong->click();
        main().processPendingChanges();
        auto strongOf = [&](const std::string& id) -> std::optional<bool> {
            if (mode == PSMode::projectSettings) {
                for (LPWebpPreset* p : project_->settings()->webpPresets())
                    if (p->uuidString() == id) return p->valueForKey("strongFiltering").toBool();
                return std::nullopt;
            }
            const Value::Array all = defaults_.arrayForKey("webpPresetsUserDefined").value_or(Value::Array{});
            for (const Value& e : all)
                if (e.find("uuidString") && *e.find("uuidString") == Value(id))
                    return e.find("strongFiltering") ? e.find("strongFiltering")->toBool() : std::nullopt;
            return std::nullopt;
        };
        EXPECT_EQ(strongOf(chosen).value_or(!was), !was);
        EXPECT_EQ(strongOf(webp->listedPresets()[0].first).value_or(was), was);
        // kMin at or above kMax is put right.
        auto* kMin = qobject_cast<QSlider*>(webp->editorControl("presetKMinStepper"));
        auto* kMax = qobject_cast<QSlider*>(webp->editorControl("presetKMaxStepper"));
        ASSERT_TRUE(kMin && kMax);
        // setValue() alone is not an edit; the release sent after it is, as at the end of a drag.
        // With kMax at 10, a kMin of 40 forces kMax up to 40 + 1 = 41.
        kMax->setValue(10);
        emit kMax->sliderReleased();
        kMin->setValue(40);
        emit kMin->sliderReleased();
        EXPECT_TRUE(::pelorin::testing::runLoopUntil([&] {
            main().processPendingChanges();
            return kMin->value() == 40 && kMax->value() == 41;
        })) << kMin->value() << " " << kMax->value();
        dismiss();
    }
}

// The plug-ins of an SVG file are its own choice: a change of the SVG
// defaults' plug-ins reaches the project's SVG files only when the user
// agrees, like any other language default.
TEST_F(LanguagePanesTest, SvgPluginsReachExistingFilesOnlyWhenConfirmed) {
    // The file is tied to the project whose defaults are edited below and gets a mask of its own.
    // 0x5 has bits 0 and 2 set (1 + 4) and not bit 3, the one the check box changes.
    auto* svg = main().insert<LPFileSVG>();
    svg->setInputFullPath((testing::ControllerTest::root_ / "site" / "logo.svg").string());
    svg->setInputAbbreviatedPath(std::string("/logo.svg"));
    svg->setFileType(LPFileTypeSVG);
    svg->setParentProject(project_);
    svg->setParentItem(project_->rootFolder());
    const std::int64_t ownMask = 0x5;  // cleanupAttrs and removeXMLProcInst only
    svg->setValueForKey("pluginMask", Value(ownMask));
    main().processPendingChanges();

    std::vector<PSSectionView*> sections = present(PSCategories::svg, PSMode::projectSettings);
    auto* box = sections.front()->findChild<QCheckBox*>("removeCommentsCheckbox");  // bit 3
    ASSERT_TRUE(box);
    auto defaultsMask = [&] {
        return project_->settings()->objectForKey("languageDefaultsSVG")->valueForKey("pluginMask").toInteger().value_or(0);
    };
    const std::int64_t before = defaultsMask();
    // Bit 3 has the value 8: a mask of 13 (8 + 4 + 1) shows the box checked, a mask of 5
    // unchecked.
    EXPECT_EQ(box->isChecked(), ((before >> 3) & 1) != 0);

    struct Step {
        int answer;
        bool filesFollow;
    } steps[] = {{kAlertSecondButtonReturn, false}, {kAlertFirstButtonReturn, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.answer);
        alerts_.asked.clear();
        alerts_.answer = step.answer;
        box->click();
        main().processPendingChanges();
        // Built from `before` in both steps: the first click flips bit 3 and the second flips it
        // back, so the mask ends at its starting value and the other bits stay as they were.
        EXPECT_EQ(defaultsMask(), SvgLanguagePane::withBit(before, 3, box->isChecked()) ) << "the defaults always change";
        EXPECT_EQ(alerts_.asked, std::vector<std::string>{"Existing Files Will Be Modified"});
        const std::int64_t fileMask = svg->valueForKey("pluginMask").toInteger().value_or(-1);
        // On Skip the file keeps its 0x5. On agreement it takes the whole defaults mask, not just
        // bit 3, so its own choice is replaced.
        if (step.filesFollow)
            EXPECT_EQ(fileMask, defaultsMask());
        else
            EXPECT_EQ(fileMask, ownMask);
    }
    // For new projects: the mask inside the SVG defaults dictionary, no question.
    present(PSCategories::svg, PSMode::newProjectDefaults);
    alerts_.asked.clear();
    // The mask is an entry of the language's dictionary here. `box` is the same widget as before:
    // the pane keeps its controls, and present() has bound them to the user defaults.
    const std::int64_t stored = defaults_.dictionaryForKey("languageDefaultsSVG")->at("pluginMask").toInteger().value_or(0);
    box->click();
    EXPECT_EQ(defaults_.dictionaryForKey("languageDefaultsSVG")->at("pluginMask").toInteger().value_or(0),
              SvgLanguagePane::withBit(stored, 3, box->isChecked()));
    EXPECT_TRUE(alerts_.asked.empty());
    dismiss();
}

}  // namespace
}  // namespace pelorin
