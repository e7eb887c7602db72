/*
 * Lets the user edit the Babel options of the selected project, or the defaults for new projects.
 * The constructor builds the sections once; sectionViews then binds the controls to the store of
 * the active mode and decides which sections to show. Most controls are bound straight to a key,
 * but the React and Flow boxes share one number and are loaded and stored by hand. The plugin
 * table is filled from the search text and the current target, and its changes go back through
 * that same target.
 */
#include "ui/settings/tools/BabelSettingsPage.h"

#include <QCheckBox>

#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/AlertService.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/SettingsListPane.h"
#include "ui/settings/languages/panes/ProjectKeyPathTarget.h"
#include "ui/settings/tools/LintSettingRows.h"
#include "ui/settings/tools/LintSettingsTable.h"

namespace pelorin {

namespace {

constexpr const char* kBabelSite = "https://babeljs.io/";

// The item data are the values stored under "babelConfigType", and sectionViews tests for 2. Both
// sections build their pop-up here, so the same stored value selects the same choice in each.
QComboBox* configTypePopUp(QWidget* parent, const char* name) {
    auto* popUp = new QComboBox(parent);
    popUp->setObjectName(name);
    popUp->addItem("Use These Settings (With the Environment Preset)", 0);
    popUp->addItem("Use These Settings (Without the Environment Preset)", 1);
    popUp->addItem("Use Only the Project's Babel Configuration", 2);
    return popUp;
}

// Used for both the short and the full form of the page, which are not shown together, so the page
// looks the same at the top in either.
void setBabelHeader(PSSectionView* section) {
    section->setTitle(QString("Babel"));
    section->setSubtitle(QString("Lets you write next-generation JavaScript today by transforming it into syntax that "
                                 "current browsers understand."));
    section->setIconImageNamed("toolIcon-babel");
    section->setDocumentationAddress(QString(kBabelSite));
}

}  // namespace

// Creates the controls without loading any values. The installer may be empty; builtInsChanged
// checks it before calling it.
BabelSettingsPage::BabelSettingsPage(SettingsAppController& app, PackageInstaller installer)
    : SettingsPage(app), installer_(std::move(installer)) {
    // This section stands alone when the project's own Babel configuration is used. Its pop-up is
    // bound to the same key as the one in the full page, so the user can switch back from here.
    disabled_ = makeSection("disabledSettingsSectionView");
    setBabelHeader(disabled_);
    disabledConfigType_ = configTypePopUp(disabled_, "disabledSettingsConfigTypePopUpButton");
    auto* disabledForm = new QFormLayout;
    disabledForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    disabledForm->addRow("Configuration:", disabledConfigType_);
    disabled_->contentLayout()->addLayout(disabledForm);

    intro_ = makeSection("introSectionView");
    setBabelHeader(intro_);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    configType_ = configTypePopUp(intro_, "configTypePopUpButton");
    form->addRow("Configuration:", configType_);
    // Both helpers append a row to the form, so the order of the calls below is the order on the
    // page. They capture by reference and must not be kept beyond the constructor.
    auto check = [&](const char* name, const char* title) {
        auto* box = new QCheckBox(title, intro_);
        box->setObjectName(name);
        form->addRow(QString(), box);
        return box;
    };
    allowRC_ = check("allowRCFilesCheckbox", "Allow the project's .babelrc and babel.config files");
    react_ = check("reactPresetCheckbox", "React preset");
    flow_ = check("flowPresetCheckbox", "Flow preset");
    useBuiltIns_ = new QComboBox(intro_);
    useBuiltIns_->setObjectName("useBuiltInsPopUpButton");
    useBuiltIns_->addItem("Off", 0);
    useBuiltIns_->addItem("Entry", 1);
    useBuiltIns_->addItem("Usage", 2);
    form->addRow("Use Built-Ins:", useBuiltIns_);
    // activated is sent for the user's choices and not when code sets the index, so loading the
    // page does not raise the question. The queued connection lets the pop-up finish its signal,
    // with the handlers connected directly to it, before an alert opens.
    QObject::connect(useBuiltIns_, &QComboBox::activated, useBuiltIns_, [this] { builtInsChanged(); },
                     Qt::QueuedConnection);
    auto field = [&](const char* name, const char* label, const char* placeholder) {
        auto* f = new QLineEdit(intro_);
        f->setObjectName(name);
        f->setPlaceholderText(placeholder);
        f->setMinimumWidth(260);
        form->addRow(label, f);
        return f;
    };
    moduleID_ = field("moduleIDTextField", "Module ID:", "");
    before_ = field("beforeCommentTextField", "Comment Before:", "");
    after_ = field("afterCommentTextField", "Comment After:", "");
    exclude_ = field("excludeTextField", "Exclude:", "Comma-separated paths");
    stripComments_ = check("stripCommentsCheckbox", "Strip comments");
    retainLines_ = check("retainLineNumbersCheckbox", "Retain line numbers");
    insertModuleIDs_ = check("insertModuleIDsCheckbox", "Insert module IDs");
    auto* browsers = new QPushButton("Edit Target Browsers…", intro_);
    browsers->setObjectName("editTargetBrowsersButton");
    form->addRow(QString(), browsers);
    // The mode is read at the click, because the same button serves the project and the new
    // project defaults. Without a settings list pane the click does nothing.
    QObject::connect(browsers, &QPushButton::clicked, browsers, [this] {
        if (SettingsListPane* list = appController().settingsListPane()) {
            if (activeSettingsMode() == PSMode::projectSettings)
                list->setSelectedCategory(PSCategories::targetBrowsers);
            else
                list->setSelectedCategoryNewProjectDefaultsMode(PSCategories::targetBrowsers);
        }
    });
    intro_->contentLayout()->addLayout(form);
    // clicked comes from the user alone, whereas toggled would also fire when sectionViews calls
    // setChecked and would write the loaded value straight back.
    QObject::connect(react_, &QCheckBox::clicked, react_, [this] { presetChanged(); });
    QObject::connect(flow_, &QCheckBox::clicked, flow_, [this] { presetChanged(); });
    // Choosing the project's own configuration shows that choice alone.
    for (QComboBox* popUp : {configType_, disabledConfigType_})
        QObject::connect(popUp, &QComboBox::activated, popUp, [this] { appController().updateSettingsInspector(); },
                         Qt::QueuedConnection);

    custom_ = makeSection("customPresetsAndPluginsSectionView");
    custom_->setTitle(QString("Custom Presets/Plugins"));
    custom_->setSubtitle(QString("Optional comma-separated lists of preset/plugin names to pass to Babel. These must be "
                                 "installed in a 'node_modules' folder within the project."));
    auto* customForm = new QFormLayout;
    customForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    customForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    customPresets_ = new QLineEdit(custom_);
    customPresets_->setObjectName("customPresetsTextField");
    customPresets_->setMinimumWidth(300);
    customPlugins_ = new QLineEdit(custom_);
    customPlugins_->setObjectName("customPluginsTextField");
    customPlugins_->setMinimumWidth(300);
    customForm->addRow("Presets:", customPresets_);
    customForm->addRow("Plugins:", customPlugins_);
    custom_->contentLayout()->addLayout(customForm);

    search_ = makeSection("searchSectionView");
    search_->setMarginTop(21);
    search_->setMarginBottom(5);
    // The callback runs when the search asks for it and reads the field's text at that moment, so
    // the table needs no copy of the filter.
    searchField_ = LintSettingsTable::addSearchField(search_, "Search Plugins", [this] { reloadBabelPluginsTable(); });

    tableSection_ = makeSection("tableWrapperSectionView");
    table_ = LintSettingsTable::addToSection(tableSection_, LintSettingsTable::Kind::babel);
    // The handlers are positional, and the two empty ones leave their actions without effect here.
    // The first asks for target() at each change, so a plugin is stored for the mode active at
    // that time.
    table_->setHandlers({
        [this](const LintSettingRow& row, bool active) { storeBabelPlugin(target(), row.name, active); },
        {},
        {},
        [this] {
            // Gives the table its own rows again with the new flag, so switching the descriptions
            // neither reads the settings again nor loses the filter.
            showDescriptions_ = !showDescriptions_;
            table_->setRows(table_->rows(), showDescriptions_);
        },
    });
}

BabelSettingsPage::~BabelSettingsPage() = default;

// Made anew at each call, since the mode and the selected project can change while the page
// exists. The number is 0 for a project and 1 for new projects; the settings pointer may be null
// when no project is selected.
LintSettingsTarget BabelSettingsPage::target() const {
    return {activeSettingsMode() == PSMode::projectSettings ? 0 : 1, appController().selectedProjectSettings(),
            &appController().defaults()};
}

// Releases the old bindings first, because the mode or the project may have changed since the last
// call. Then it picks the store, binds the controls, loads the two preset boxes and returns the
// sections to show.
std::vector<PSSectionView*> BabelSettingsPage::sectionViews() {
    bindings_.unbindAll();
    std::shared_ptr<SettingsBindingTarget> t;
    Value presets;
    if (activeSettingsMode() != PSMode::projectSettings) {
        t = SettingsBindingTarget::userDefaults(appController().defaults());
        presets = appController().defaults().objectForKey(DefaultsKeys::babel7PresetType);
    } else if (LPProject* project = appController().selectedProjectOrFramework();
               project && project->settings() && appController().modelController().contexts().mainContext()) {
        // The target is given the project's object id and the prefix "settings.", so the same key
        // names work here as in the user defaults. Without a project, its settings or a main
        // context, t stays empty and no control is bound.
        t = std::make_shared<ProjectKeyPathTarget>(
            *appController().modelController().contexts().mainContext(), project->objectID(), "settings.");
        presets = project->settings()->valueForKey("babel7PresetType");
    }
    bool projectsOwn = false;
    // The value is a set of bits in which 2 is React and 4 is Flow: 6 checks both boxes, 3 just
    // React and 1 neither. With a store but no readable number it is 1; without a store it is 0.
    const std::int64_t preset = t ? presets.toInteger().value_or(1) : 0;
    if (t) {
        bindings_.bind(configType_, *t, "babelConfigType");
        bindings_.bind(disabledConfigType_, *t, "babelConfigType");
        bindings_.bind(allowRC_, *t, "babelAllowRCFiles");
        bindings_.bind(useBuiltIns_, *t, "babelUseBuiltInsType");
        bindings_.bind(moduleID_, *t, "babelModuleID");
        bindings_.bind(before_, *t, "babelAuxiliaryCommentBefore");
        bindings_.bind(after_, *t, "babelAuxiliaryCommentAfter");
        bindings_.bind(stripComments_, *t, "babelNoComments");
        bindings_.bind(retainLines_, *t, "babelRetainLines");
        bindings_.bind(insertModuleIDs_, *t, "babelInsertModuleIDs");
        bindings_.bind(exclude_, *t, "babelExcludeString");
        bindings_.bind(customPlugins_, *t, "babelCustomPluginsList");
        bindings_.bind(customPresets_, *t, "babelCustomPresetsList");
        // Read from the pop-up after the bind, so it relies on the stored value having been loaded
        // into it. Moving this above the binds would test the choice left from the previous
        // project or mode.
        projectsOwn = configType_->currentData().toLongLong() == 2;
    }
    // Set by hand because a binding joins one control to one key, and these two boxes share a key;
    // presetChanged is the way back.
    react_->setChecked(preset & 2);
    flow_->setChecked(preset & 4);
    reloadBabelPluginsTable();
    // The other options would have no bearing on this choice, so the short section replaces them
    // all.
    if (projectsOwn) return {disabled_};
    return {intro_, custom_, search_, tableSection_};
}

// Empties the table and releases the bindings while the page is out of use. sectionViews restores
// both, and showDescriptions_ keeps its state for the next visit.
void BabelSettingsPage::didResignActiveStatus() {
    table_->setRows({}, showDescriptions_);
    bindings_.unbindAll();
}

// Asks for the rows anew from the current target, so it serves both a changed search text and a
// changed project or mode.
void BabelSettingsPage::reloadBabelPluginsTable() {
    table_->setRows(babelPluginRows(target(), searchField_->text().toStdString()), showDescriptions_);
}

// Warns that the chosen setting needs two npm packages and, for a project, offers to install them.
// "Off" needs neither and returns at once. The setting itself is not changed here, whatever the
// user answers.
void BabelSettingsPage::builtInsChanged() {
    if (useBuiltIns_->currentData().toLongLong() == 0) return;
    AlertRequest request;
    request.messageText = "Dependencies Required";
    // New projects have no folder to look in or install to, so the message just informs.
    if (activeSettingsMode() != PSMode::projectSettings) {
        request.informativeText =
            "When \"useBuiltins\" is enabled, you must install two npm packages into each project: \"core-js\" and "
            "\"regenerator-runtime\". You can do this in the Packages area within Pelorin.";
        AlertService::run(request);
        return;
    }
    LPProject* project = appController().selectedProjectOrFramework();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    const std::optional<std::string> folder = root ? root->inputFullPath() : std::nullopt;
    // Without a root folder path the packages can be neither looked for nor installed, so no
    // question is asked.
    if (!folder) return;
    // With an error code, exists does not throw; a folder that cannot be read gives false and
    // counts as not installed.
    std::error_code ec;
    const std::filesystem::path modules = std::filesystem::path(*folder) / "node_modules";
    // Both packages must be present; if just one is found, the question still comes and both are
    // requested.
    if (std::filesystem::exists(modules / "core-js/package.json", ec) &&
        std::filesystem::exists(modules / "regenerator-runtime/package.json", ec))
        return;
    request.informativeText =
        "When \"useBuiltins\" is enabled, you must install the npm packages \"core-js\" and \"regenerator-runtime\" in "
        "your project or Babel will not work. Do you want to install those now?";
    request.buttons = {"Install", "Skip"};
    // The id is taken before the alert opens, because the project may be deleted while the
    // question waits and the pointer would then no longer be valid.
    const ObjectID id = project->objectID();
    // "Install" is the first button, so any other answer leaves without installing.
    if (AlertService::run(request) != kAlertFirstButtonReturn) return;
    // The question waited in a loop of its own: find the project again.
    ObjectContext* main = appController().modelController().contexts().mainContext();
    auto* again = ModelLookups::object<LPProject>(id, main);
    // A project that has gone, an empty installer and an installer that returns false all lead to
    // the same message below.
    if (again && installer_ && installer_(*again, {"core-js", "regenerator-runtime"})) return;
    AlertRequest failed;
    failed.messageText = "Failed To Install";
    failed.informativeText = "The required packages, \"core-js\" and \"regenerator-runtime\", failed to install. You can "
                             "install them manually from the Packages area.";
    AlertService::run(failed);
}

// Stores both boxes as one number, so a click on either writes the state of the two together.
// sectionViews splits it again by the bits 2 and 4. In project mode without selected settings
// nothing is stored.
void BabelSettingsPage::presetChanged() {
    const Value value(presetValue(react_->isChecked(), flow_->isChecked()));
    if (activeSettingsMode() != PSMode::projectSettings) {
        appController().defaults().set(DefaultsKeys::babel7PresetType, value);
    } else if (LPProjectSettings* settings = appController().selectedProjectSettings()) {
        settings->setValueForKey("babel7PresetType", value);
    }
}

}  // namespace pelorin
