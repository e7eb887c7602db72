/*
 * Builds the Rollup page's three sections once, in the constructor, and connects them to a store
 * each time sectionViews is called. The mode decides the store: the user defaults, or the selected
 * project through a key path target. Both entry tables are reloaded from that target and write
 * their own edits back, while the two checkboxes and the context field go through bindings_. When
 * the page is left, open table edits are ended and the bindings dropped.
 */
#include "ui/settings/tools/RollupSettingsPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/SettingsListPane.h"
#include "ui/settings/languages/panes/ProjectKeyPathTarget.h"
#include "ui/settings/tools/RollupEntriesTableController.h"

namespace pelorin {

RollupSettingsPage::RollupSettingsPage(SettingsAppController& app) : SettingsPage(app) {
    rollup_ = makeSection("rollupSectionView");
    rollup_->setTitle(QString("Rollup"));
    rollup_->setSubtitle(QString("Bundle JavaScript modules into a single file."));
    rollup_->setIconImageNamed("toolIcon-rollup");
    rollup_->setDocumentationTopic("rollup");
    treeshaking_ = new QCheckBox("Enable tree shaking", rollup_);
    treeshaking_->setObjectName("enableTreeshakingCheckbox");
    sideEffects_ = new QCheckBox("External modules have side effects", rollup_);
    sideEffects_->setObjectName("treeshakingExternalModuleSideEffectsCheckbox");
    context_ = new QLineEdit(rollup_);
    context_->setObjectName("contextTextfield");
    context_->setPlaceholderText("undefined");
    context_->setMinimumWidth(220);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(QString(), treeshaking_);
    form->addRow(QString(), sideEffects_);
    form->addRow("Context:", context_);
    rollup_->contentLayout()->addLayout(form);

    externalsSection_ = makeSection("externalsSectionView");
    externalsSection_->setTitle(QString("Externals and Globals"));
    externalsSection_->setSubtitle(QString(
        "Specify modules that Rollup should not bundle because they are external dependencies. Assign each a global "
        "variable name, if needed. (e.g. jquery: $)"));
    // The controller keeps these three texts as bare pointers for its whole life and reads them
    // again for headers and new entries, so they have to be string literals or last as long.
    externals_ = new RollupEntriesTableController(externalsSection_, "externalsTableView",
                                                  {"Module", "Global", "NewExternalModule"});
    externalsSection_->contentLayout()->addWidget(externals_->tableView());

    replacementsSection_ = makeSection("replacementsSectionView");
    replacementsSection_->setTitle(QString("String Replacements"));
    replacementsSection_->setSubtitle(QString(
        "Specify strings to be replaced during bundling. If the replacement starts with '$' and a matching "
        "environment variable is set, its value will be used. (e.g. $NODE_ENV)"));
    LinkButton* env = LinkButton::linkButton("Edit ENV Variables", Qt::AlignRight, std::nullopt);
    env->setObjectName("editEnvVarsLinkButton");
    QObject::connect(env, &QAbstractButton::clicked, env, [this] {
        // The environment variables are edited on the General page.
        if (SettingsListPane* list = appController().settingsListPane()) {
            // The list has a separate selection call for each mode, and the mode is read at the
            // time of the click, since one page object serves both.
            if (activeSettingsMode() == PSMode::projectSettings)
                list->setSelectedCategory(PSCategories::general);
            else
                list->setSelectedCategoryNewProjectDefaultsMode(PSCategories::general);
        }
    });
    replacementsSection_->setAccessoryLinkButton(env);
    replacements_ = new RollupEntriesTableController(replacementsSection_, "replacementsTableView",
                                                     {"Target", "Replacement", "New_Target_String"});
    replacementsSection_->contentLayout()->addWidget(replacements_->tableView());
}

RollupSettingsPage::~RollupSettingsPage() = default;

std::vector<PSSectionView*> RollupSettingsPage::sectionViews() {
    // The same widgets are bound again below, perhaps to another store, so the bindings to the
    // previous target have to go first.
    bindings_.unbindAll();
    std::shared_ptr<SettingsBindingTarget> target;
    if (activeSettingsMode() != PSMode::projectSettings) {
        target = SettingsBindingTarget::userDefaults(appController().defaults());
    } else {
        LPProject* project = appController().selectedProjectOrFramework();
        ObjectContext* main = appController().modelController().contexts().mainContext();
        // With no project, settings or main context the page has no sections, and this return
        // comes before a table is reloaded or a field bound.
        if (!project || !project->settings() || !main) return {};
        // The target starts at the project and carries the "settings." prefix, so the bare keys
        // below serve both modes.
        target = std::make_shared<ProjectKeyPathTarget>(*main, project->objectID(), "settings.");
    }
    // Each controller keeps a share of the target, which therefore outlives this call; bind is
    // handed only a reference.
    externals_->reload(target, "rollupExternalEntries");
    replacements_->reload(target, "rollupReplacementEntries");
    bindings_.bind(treeshaking_, *target, "rollupTreeshakingEnabled");
    bindings_.bind(sideEffects_, *target, "rollupTreeshakingModuleSideEffects");
    bindings_.bind(context_, *target, "rollupContext");
    return {rollup_, externalsSection_, replacementsSection_};
}

void RollupSettingsPage::didResignActiveStatus() {
    // Ending an open cell edit goes through the controller, which still has its target at this
    // point. unbindAll covers only the two checkboxes and the context field; the tables stay on
    // their target until the next reload.
    externals_->tableView()->finishPendingEdit();
    replacements_->tableView()->finishPendingEdit();
    bindings_.unbindAll();
}

}  // namespace pelorin
