/*
 * Runs the settings page shared by the language categories: it finds or makes the pane of the
 * active category and configures one Output section for whichever pane is current. sectionViews()
 * sets the current pane, the pane then calls back for the Output section, and
 * willReloadOrResignActiveStatus() unbinds and clears it again. Between those two calls the
 * handlers that store or apply settings do nothing. Output controls write defaults through the
 * pane's binding target, while existing files change only through the Apply button or
 * languageSettingAction(), each of which can ask first.
 */
#include "ui/settings/languages/LanguagesSettingsPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <iostream>

#include "indexing/OutputRules.h"
#include "model/Entities.h"
#include "model/LanguageSettingsCopy.h"
#include "model/ModelController.h"
#include "model/ProjectEdits.h"
#include "platform/AlertService.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "shared/LPConstants.h"
#include "ui/kit/LanguageWindow.h"
#include "ui/kit/LinkButton.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/SettingsListPane.h"
#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/languages/PSLanguage.h"
#include "ui/settings/languages/StandardOutputSectionView.h"

namespace pelorin {

namespace {

// Shared ending of the log lines written when the Output section is handed back before all its
// controls are bound and set.
constexpr const char* incomplete =
    ". Aborting configuration of OutputPath sectionView and returning it in an incomplete state.";

}  // namespace

// The pointer refers into the map. Map entries do not move when others are added, so it stays
// usable; adding the same category again replaces the factory in place.
const PSLanguagePanes::Factory* PSLanguagePanes::factoryFor(PSCategory category) const {
    const auto found = factories_.find(category);
    return found == factories_.end() ? nullptr : &found->second;
}

LanguagesSettingsPage::LanguagesSettingsPage(SettingsAppController& appController,
                                             std::shared_ptr<const PSLanguagePanes> panes)
    : SettingsPage(appController), panes_(std::move(panes)) {
    output_ = new StandardOutputSectionView;
    keep(output_);
    output_->setSubtitle(QString(standingOutputSubtitle));
    // The three buttons share one handler, which tells them apart by the pointer passed along.
    // With output_ as the context object, these connections end when the section is destroyed.
    for (QRadioButton* radio :
         {output_->outputPathRadioButton1(), output_->outputPathRadioButton2(), output_->outputPathRadioButton3()})
        QObject::connect(radio, &QRadioButton::clicked, output_, [this, radio] { outputPathRadioButtonsAction(radio); });
    QObject::connect(output_->relativeToPopUpButton(), QOverload<int>::of(&QComboBox::activated), output_,
                     [this](int) { relativeToPopUpButtonAction(); });
    QObject::connect(output_->buildFolderOptionsLink(), &LinkButton::triggered, output_,
                     [this] { buildFolderOptionsLinkAction(); });
    QObject::connect(output_->applyButton(), &QPushButton::clicked, output_,
                     [this] { applyOutputPathChangesButtonAction(); });
}

// The order matters: bindings go while the controls and targets are still there, and current_
// points into made_, so it is cleared before the panes are destroyed. The panes hold a reference
// to this page and are destroyed while its members still exist.
LanguagesSettingsPage::~LanguagesSettingsPage() {
    outputBindings_.unbindAll();
    current_ = nullptr;
    made_.clear();
}

PSLanguage* LanguagesSettingsPage::languagePane(PSCategory category) {
    const auto found = made_.find(category);
    if (found != made_.end()) return found->second.get();
    const PSLanguagePanes::Factory* make = panes_ ? panes_->factoryFor(category) : nullptr;
    // Nothing is cached for a category without a factory, so one registered later is still found
    // on the next call.
    if (!make) return nullptr;
    // The map owns the pane and the raw pointer is only borrowed. The right side is evaluated
    // first, so a factory that throws leaves no empty entry behind.
    PSLanguage* pane = (made_[category] = (*make)(*this, appController())).get();
    return pane;
}

std::vector<PSSectionView*> LanguagesSettingsPage::sectionViews() {
    PSLanguage* pane = languagePane(activeCategory());
    if (!pane) return {};
    // Before the pane's sections: its Output section reads the current pane.
    current_ = pane;
    return pane->sectionViews(activeSettingsMode());
}

// The Output bindings are dropped while the pane is still current, then the pane drops its own.
// Clearing current_ last makes late control signals harmless until sectionViews() picks a pane
// again.
void LanguagesSettingsPage::willReloadOrResignActiveStatus() {
    outputBindings_.unbindAll();
    if (current_) current_->willReloadOrResignActiveStatus();
    current_ = nullptr;
}

void LanguagesSettingsPage::didAppearWithActiveStatus() {
    if (current_) current_->didAppearWithActiveStatus();
}

QString LanguagesSettingsPage::gerund(const QString& verb) {
    QString stem = verb;
    // Only one final lower-case "e" is dropped: "Compile" becomes "Compil" and then "Compiling",
    // while "Minify" simply gets the ending.
    if (stem.endsWith('e')) stem.chop(1);
    return stem + "ing";
}

// Reworks the same widget for the current pane on every call, in the order texts, bindings, path
// style. Every exit returns that widget, so a pane can always add it to its list; an early exit
// logs an error and leaves the remaining steps undone.
PSSectionView* LanguagesSettingsPage::configuredStandardOutputSectionView() {
    if (!current_) {
        std::cout << "Error: currentLanguageController was nil in configuredStandardOutputSectionView()" << incomplete
                  << std::endl;
        return output_;
    }
    const QString verb = current_->processingTerm();
    const QString name = current_->fileTypeUIName();
    output_->setTitle(name + " Output");
    QComboBox* action = output_->outputActionPopUpButton();
    auto titleItem = [action](int tag, const QString& title) {
        // Items are looked up by their tag, not their position, so reordering them would not mix
        // up the titles. A missing tag is skipped.
        const int index = action->findData(tag);
        if (index >= 0) action->setItemText(index, title);
    };
    // With "Compile" and "Sass" the three titles read "Compile Sass Files on Change/Build",
    // "Ignore Sass on Change/Build" and "Copy Sass Files (Without Compiling) on Change/Build".
    titleItem(0, verb + " " + name + " Files on Change/Build");
    titleItem(1, "Ignore " + name + " on Change/Build");
    titleItem(2, "Copy " + name + " Files (Without " + gerund(verb) + ") on Change/Build");

    // Stays false when no project settings are selected or the project has no value of its own;
    // the user defaults are consulted only outside project mode.
    bool buildFolderOn = false;
    if (activeSettingsMode() == PSMode::projectSettings) {
        if (LPProjectSettings* settings = appController().selectedProjectSettings())
            buildFolderOn = settings->buildFolderActive().value_or(false);
    } else {
        buildFolderOn = appController().defaults().boolForKey(DefaultsKeys::buildFolderActive);
    }
    // The build folder changes only the wording here. The stored style numbers and the item
    // positions 0 and 1 mean the same choice either way.
    output_->outputPathRadioButton1()->setText(buildFolderOn ? "Mirror the source folder into the build folder"
                                                             : "Same folder as the source file");
    output_->relativeToPopUpButton()->setItemText(
        0, buildFolderOn ? "The Source File's Folder (Mirrored Into Build Folder)" : "The Source File's Folder");
    output_->relativeToPopUpButton()->setItemText(1, buildFolderOn ? "The Project's Build Folder"
                                                                   : "The Project's Root Folder");
    // Done before the target is tested, so the subtitle fits the pane even if binding stops below.
    updateOutputPathSubtitle();

    const std::shared_ptr<SettingsBindingTarget> target = current_->bindingInfo(activeSettingsMode());
    if (!target) {
        std::cout << "Error: 'bindingTarget' was nil in configuredStandardOutputSectionView()" << incomplete
                  << std::endl;
        return output_;
    }
    outputBindings_.bind(action, *target, "autoOutputAction");
    outputBindings_.bind(output_->relativeToPathTextField(), *target, "autoOutputPathRelativePath");
    outputBindings_.bind(output_->replacePathComponentTextField1(), *target, "autoOutputPathReplace1");
    outputBindings_.bind(output_->replacePathComponentTextField2(), *target, "autoOutputPathReplace2");
    outputBindings_.bind(output_->outputPathFilenamePatternTextField(), *target, "autoOutputPathFilenamePattern");

    // The style is not bound like the fields above, because one number is spread over three radio
    // buttons and a pop-up. It is read here by hand and written back by the action methods.
    const std::optional<std::int64_t> style = target->value("autoOutputPathStyle").toInteger();
    if (!style) {
        std::cout << "Error: 'autoOutputPathStyle' was missing in configuredStandardOutputSectionView()"
                  << incomplete << std::endl;
        return output_;
    }
    // Styles 1 and 2 both belong to the second radio button and differ only in the pop-up: 1 shows
    // item 1 (project or build folder), 2 shows item 0 (the source file's folder). Styles 0 and 3
    // also leave the pop-up on item 0.
    output_->relativeToPopUpButton()->setCurrentIndex(*style == 1 ? 1 : 0);
    switch (*style) {
        case 0: output_->setRadioStates(true, false, false); break;
        case 1:
        case 2: output_->setRadioStates(false, true, false); break;
        case 3: output_->setRadioStates(false, false, true); break;
        default: break;
    }
    return output_;
}

// Puts an extra notice above the standing subtitle for TypeScript while bundleFormat is 0. A
// missing target or an unset value counts as 0, so the notice shows then too. Other languages get
// the plain subtitle.
void LanguagesSettingsPage::updateOutputPathSubtitle() {
    QString subtitle = standingOutputSubtitle;
    if (current_ && current_->affectedFileType() == LPFileTypeTypeScript) {
        const std::shared_ptr<SettingsBindingTarget> target = current_->bindingInfo(activeSettingsMode());
        const std::int64_t format = target ? target->value("bundleFormat").toInteger().value_or(0) : 0;
        if (format == 0)
            subtitle = "TypeScript controls output paths. To set your own, enable bundling above.\n\n" + subtitle;
    }
    output_->setSubtitle(subtitle);
}

// Asks the pane for its target anew on each call, so the value goes to the object of the present
// mode and project. Without a pane or a target nothing is stored.
void LanguagesSettingsPage::storeOutputPathStyle(std::int64_t style) {
    if (!current_) return;
    if (const std::shared_ptr<SettingsBindingTarget> target = current_->bindingInfo(activeSettingsMode()))
        target->setValue("autoOutputPathStyle", Value(style));
}

void LanguagesSettingsPage::outputPathRadioButtonsAction(QObject* sender) {
    auto* button = qobject_cast<QRadioButton*>(sender);
    if (!button || !current_) return;
    endEditing();
    if (button == output_->outputPathRadioButton1()) {
        storeOutputPathStyle(0);
        // The radio buttons are not exclusive by themselves, so the other two must be cleared
        // here. This also checks the clicked button again if it was already on, since the click
        // has just switched it off.
        output_->setRadioStates(true, false, false);
    } else if (button == output_->outputPathRadioButton2()) {
        // The pop-up position and the style number run crosswise: item 0 stores 2 and item 1
        // stores 1. This must stay the reverse of the mapping in
        // configuredStandardOutputSectionView().
        storeOutputPathStyle(output_->relativeToPopUpButton()->currentIndex() == 0 ? 2 : 1);
        output_->setRadioStates(false, true, false);
    } else if (button == output_->outputPathRadioButton3()) {
        storeOutputPathStyle(3);
        output_->setRadioStates(false, false, true);
    }
}

// Choosing a folder implies the relative path option, so the second radio button is switched on
// even if another was active, and the matching style is stored.
void LanguagesSettingsPage::relativeToPopUpButtonAction() {
    output_->setRadioStates(false, true, false);
    if (!current_) return;
    const int item = output_->relativeToPopUpButton()->currentIndex();
    if (item == 1)
        storeOutputPathStyle(1);
    else if (item == 0)
        storeOutputPathStyle(2);
}

void LanguagesSettingsPage::buildFolderOptionsLinkAction() {
    SettingsListPane* list = appController().settingsListPane();
    if (!list) return;
    // Both branches lead to the same category; the page's mode decides which of the list's two
    // setters is used.
    if (activeSettingsMode() != PSMode::projectSettings)
        list->setSelectedCategoryNewProjectDefaultsMode(PSCategories::buildProcess);
    else
        list->setSelectedCategory(PSCategories::buildProcess);
}

// Applies the rules to existing files, in project mode only. The pane and project are tested
// before the question, so nobody is asked about a change that cannot happen, and again after it.
void LanguagesSettingsPage::applyOutputPathChangesButtonAction() {
    endEditing();
    if (activeSettingsMode() != PSMode::projectSettings) return;
    if (!current_ || !appController().selectedProjectOrFramework()) return;
    UserDefaults& defaults = appController().defaults();
    // Once the question is suppressed, a click on Apply goes straight to the change.
    if (!defaults.boolForKey(DefaultsKeys::suppressApplyDefaultOutputPathsAlert)) {
        AlertRequest question;
        question.messageText = "Are You Sure?";
        question.informativeText = "The output path for every " +
                                   (current_ ? current_->fileTypeUIName().toStdString() : std::string("Unknown")) +
                                   " file in this project will be changed to match the rules you specified here. "
                                   "(Other file settings will not be affected.)";
        question.showsSuppressionButton = true;
        question.buttons = {"Cancel", "Change Output Paths"};
        const AlertAnswer answer = AlertService::ask(question);
        if (answer.suppressionChecked) defaults.set(DefaultsKeys::suppressApplyDefaultOutputPathsAlert, Value(true));
        // "Cancel" is listed first, so the go-ahead is the second button; any other answer ends
        // here. Reordering the buttons means changing this test as well.
        if (answer.button != kAlertSecondButtonReturn) return;
    }
    // The question waited in a loop of its own: look again.
    LPProject* project = appController().selectedProjectOrFramework();
    if (!current_ || !project) return;
    appController().modelController().edits().applyDefaultPSOutputPaths(current_->affectedFileType(), project,
                                                                        current_->affectedFileExtension());
}

// The go-ahead is the first button here, unlike in the Apply question. When the user ticks the
// suppression box, languageSettingAction() stops asking and copies each later change at once.
bool LanguagesSettingsPage::showAutoApplyLanguageSettingAlert() {
    AlertRequest question;
    question.messageText = "Existing Files Will Be Modified";
    question.informativeText =
        "Changing a setting here automatically applies the new value to all existing files of this type. Confirm "
        "that you want to modify settings for existing files:";
    question.showsSuppressionButton = true;
    question.buttons = {"Modify Existing Files", "Skip"};
    const AlertAnswer answer = AlertService::ask(question);
    if (answer.suppressionChecked)
        appController().defaults().set(DefaultsKeys::suppressAutoApplyLanguageSettingAlert, Value(true));
    return answer.button == kAlertFirstButtonReturn;
}

// Copies one changed default onto the project's existing files of the language. Defaults for new
// projects have no files to change, so any other mode returns at once. Skipping the question
// leaves the files alone; the default itself is not reverted.
void LanguagesSettingsPage::languageSettingAction(const std::string& key) {
    if (activeSettingsMode() != PSMode::projectSettings || !current_) return;
    if (!appController().selectedProjectOrFramework()) return;
    if (!appController().defaults().boolForKey(DefaultsKeys::suppressAutoApplyLanguageSettingAlert) &&
        !showAutoApplyLanguageSettingAlert())
        return;
    // The question waited in a loop of its own: look again.
    LPProject* project = appController().selectedProjectOrFramework();
    // The pane's own object (a user-defined language's is one of several).
    const std::shared_ptr<SettingsBindingTarget> target =
        project && current_ ? current_->bindingInfo(PSMode::projectSettings) : nullptr;
    // dynamic_cast gives null for a null pointer as well as for another type, so a lost project,
    // pane or target and an unexpected object all end in the one error branch below.
    auto* languageDefaults = dynamic_cast<LPLanguageDefaults*>(target ? target->object() : nullptr);
    if (key.empty() || !languageDefaults) {
        std::cout << "Error in PSLanguageController languageSettingAction(_:): 'keyPath' and/or 'langDefaults' was "
                     "nil or an unexpected type."
                  << std::endl;
        return;
    }
    // The step for output names runs only if the copy reports success and the key is
    // "outputFormat"; any other key is finished once the copy is made.
    if (appController().modelController().edits().applyDefaultLanguageSetting(
            key, languageDefaults, current_->affectedFileType(), project,
            current_->affectedFileExtension()) &&
        key == "outputFormat") {
        // The files' outputs are named after their new format.
        for (LPFile* file : LanguageSettingsCopy::files(current_->affectedFileType(), *project,
                                                        current_->affectedFileExtension()))
            OutputRules::followOutputFormat(file);
    }
}

// The list is shared between the registered maker and the caller. The lambda's copy of the pointer
// keeps it alive after this function returns, which the returned reference relies on. Pages look
// factories up on demand, so panes may be added after registration.
PSLanguagePanes& registerLanguagesCategory(SettingsPaneRegistry& registry) {
    auto panes = std::make_shared<PSLanguagePanes>();
    std::vector<PSCategory> categories;
    for (const LanguageWindowRow& row : languageWindowRows()) categories.push_back(categoryOfNumber(row.category));
    // The rows come in the language window's order; the registry is given ascending categories
    // instead.
    std::sort(categories.begin(), categories.end());
    registry.add("languages", std::move(categories), [panes](SettingsAppController& app) {
        return std::make_unique<LanguagesSettingsPage>(app, panes);
    });
    return *panes;
}

}  // namespace pelorin
