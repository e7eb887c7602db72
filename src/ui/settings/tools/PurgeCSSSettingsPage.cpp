/*
 * Builds the page's sections once and connects them to a store each time they are asked for. The
 * constructor creates the check boxes and lists without values. sectionViews then picks the store
 * through target and ties the switches to it with bindings_ and the lists with reload, each by its
 * key. didResignActiveStatus takes those ties away again, so the widgets outlast any one project
 * or mode.
 */
#include "ui/settings/tools/PurgeCSSSettingsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/languages/panes/ProjectKeyPathTarget.h"
#include "ui/settings/tools/SimpleListTableController.h"

namespace pelorin {

PurgeCSSSettingsPage::PurgeCSSSettingsPage(SettingsAppController& app) : SettingsPage(app) {
    top_ = makeSection("topSectionView");
    top_->setTitle(QString("PurgeCSS"));
    top_->setSubtitle(QString("Removes unused CSS selectors to reduce stylesheet file size."));
    top_->setIconImageNamed("toolIcon-purgeCSS");
    top_->setDocumentationTopic("purgecss");
    // Adds each box to the section's layout as it is made, so the order of the calls is the order
    // on the page.
    auto check = [this](const char* name, const char* title) {
        auto* box = new QCheckBox(title, top_);
        box->setObjectName(name);
        top_->contentLayout()->addWidget(box);
        return box;
    };
    removeFontFace_ = check("removeFontFaceCheckbox", "Remove unused @font-face rules");
    removeKeyframes_ = check("removeKeyframesCheckbox", "Remove unused @keyframes");
    removeVariables_ = check("removeVariablesCheckbox", "Remove unused CSS variables");
    auto* contentTitle = new QLabel("Files scanned for the selectors in use:", top_);
    top_->contentLayout()->addSpacing(8);
    top_->contentLayout()->addWidget(contentTitle);
    content_ = new SimpleListTableController(top_, "pagesTableView", "**/*.newextension");
    top_->contentLayout()->addWidget(content_->tableView());

    // The last parameter is a reference to a member pointer: the helper stores the new list there
    // and returns the section around it, so one call sets two members.
    auto listSection = [this](const char* name, const char* title, const char* subtitle, const char* table,
                              const char* placeholder, SimpleListTableController*& list) {
        PSSectionView* section = makeSection(name);
        section->setTitle(QString(title));
        section->setSubtitle(QString(subtitle));
        list = new SimpleListTableController(section, table, placeholder);
        section->contentLayout()->addWidget(list->tableView());
        return section;
    };
    skippedSection_ = listSection("skippedListSectionView", "Skipped Content",
                                  "Glob patterns matching folders that should not be scanned for CSS rules.",
                                  "skippedListTableView", "excludedFolderName/**", skipped_);
    safeSection_ = listSection("safeListSectionView", "Safe List",
                               "Selectors to always keep. Entries may be strings or RegEx patterns.",
                               "safeListTableView", "newSelectorName", safe_);
    blockSection_ = listSection("blockListSectionView", "Block List",
                                "Selectors to always remove. Entries may be strings or RegEx patterns.",
                                "blockListTableView", "newSelectorName", block_);
}

PurgeCSSSettingsPage::~PurgeCSSSettingsPage() = default;

// Outside project mode the store is the "purgeCSS" dictionary of the user defaults. In project
// mode the result is null unless a project is selected, a main context exists and the project has
// PurgeCSS settings; callers must check for that.
std::shared_ptr<SettingsBindingTarget> PurgeCSSSettingsPage::target() const {
    if (activeSettingsMode() != PSMode::projectSettings)
        return SettingsBindingTarget::userDefaultsDictionary(appController().defaults(), "purgeCSS");
    LPProject* project = appController().selectedProjectOrFramework();
    ObjectContext* main = appController().modelController().contexts().mainContext();
    if (!project || !main || !project->settings() || !project->settings()->purgeCSSSettings()) return nullptr;
    // The project is named by its object ID, not by pointer. The key path ends in a dot, ready for
    // keys such as "removeFontFace".
    return std::make_shared<ProjectKeyPathTarget>(*main, project->objectID(), "settings.purgeCSSSettings.");
}

std::vector<PSSectionView*> PurgeCSSSettingsPage::sectionViews() {
    // Dropped before the new target is known, so that a switch of project or mode leaves no box
    // tied to the previous store.
    bindings_.unbindAll();
    std::shared_ptr<SettingsBindingTarget> t = target();
    // Without a store there is nothing to edit, and the page offers no sections.
    if (!t) return {};
    bindings_.bind(removeFontFace_, *t, "removeFontFace");
    bindings_.bind(removeKeyframes_, *t, "removeKeyframes");
    bindings_.bind(removeVariables_, *t, "removeVariables");
    content_->reload(t, "contentEntries");
    safe_->reload(t, "safelistEntries");
    block_->reload(t, "blocklistEntries");
    skipped_->reload(t, "skippedEntries");
    // The order of the returned sections, not that of the reloads above, has skipped content
    // directly after the top section.
    return {top_, skippedSection_, safeSection_, blockSection_};
}

void PurgeCSSSettingsPage::didResignActiveStatus() {
    bindings_.unbindAll();
    for (SimpleListTableController* list : {content_, safe_, block_, skipped_}) {
        // An open edit is finished while the list still has its target; the reload after it takes
        // the target away.
        list->tableView()->finishPendingEdit();
        list->reload(nullptr, {});
    }
}

}  // namespace pelorin
