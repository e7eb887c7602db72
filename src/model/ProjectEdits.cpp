/*
 * Applies edits to the project model on behalf of a controller, from output paths and the build
 * folder to languages, WebP presets, hooks, build steps and names. Edits that create or delete
 * model objects first check that the controller's queue is idle and give up if it is not; many
 * then hold the queue busy until they return. Output rules are worked out by the batch runner,
 * which may be absent, and creator links are rebuilt for the projects it reports. A build folder
 * switch can instead be queued until idle, and then runs through the same guarded edit.
 */
#include "model/ProjectEdits.h"

#include <algorithm>
#include <filesystem>

#include "model/ApplicationLink.h"
#include "model/BuildSteps.h"
#include "model/ConfigFileRepresentation.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/HookApprovalKeeper.h"
#include "model/HookSync.h"
#include "model/LanguageSettingsCopy.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelBatchRunner.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/SettingsSyncer.h"
#include "model/UserLanguages.h"
#include "platform/NotificationCenter.h"
#include "platform/Uuid.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

// Stands in for a deleted preset, so that files and language defaults which used it still name a
// preset.
constexpr const char* kDefaultWebpPreset = "lppnwebp-default";

// Only builds the text; the caller logs it and returns. The argument must read on from "refused
// to", as in "delete user language defaults".
std::string refusal(const std::string& what) {
    return "LPModelController refused to " + what +
           " because it was indexing. The caller should have awaited -waitUntilIdle() first.";
}

// Clears and restores busy around a guarded edit.
class BusyScope {
public:
    // The flag is set to true here and to false in the destructor, whatever it was before. Open a
    // scope only after isBusy() has returned false, and never inside another one, since the inner
    // scope would clear the flag while the outer edit is still running.
    explicit BusyScope(ModelController& c) : c_(c) { c_.queue().setBusy(true); }
    ~BusyScope() { c_.queue().setBusy(false); }
    // A copy would clear the flag a second time, possibly during a later edit.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ModelController& c_;
};

template <class Set>
std::vector<LPProject*> toList(const Set& projects) {
    return std::vector<LPProject*>(projects.begin(), projects.end());
}

}  // namespace

// ---------------------------------------------------------------- output actions and folders

void ProjectEdits::setOutputAction(OutputAction action, const std::vector<LPFilesystemItem*>& items,
                                        bool isUserCommand) {
    if (!c_.batchRunner()) return;
    // The runner returns the projects it touched, so links are rebuilt for those alone.
    c_.rebuildCreatorLinks(toList(c_.batchRunner()->setOutputAction(action, items, isUserCommand)));
}

void ProjectEdits::setOutputActionForAllItemsUnderFolder(OutputAction action, LPFolder* folder) {
    if (c_.batchRunner()) c_.batchRunner()->setOutputActionForEverythingUnder(action, folder);
}

// The result tells whether the rules could reach every file in the list; it does not gate the
// edit, which runs for the whole list either way. An empty list gives true, and a missing batch
// runner gives false with nothing changed.
bool ProjectEdits::setOutputFolderForFiles(const std::vector<LPFile*>& files, const std::string& folderPath,
                                                const std::optional<std::string>& filenamePattern) {
    if (!c_.batchRunner()) return false;
    // The rules pass over a file that is missing on disk or has no project.
    const bool everyFile = std::all_of(files.begin(), files.end(), [](LPFile* file) {
        LPProject* project = file ? file->parentProject() : nullptr;
        LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
        // An unset valid flag counts as missing on disk, and a null entry in the list makes the
        // result false instead of crashing.
        return file && file->valid().value_or(false) && root && root->inputFullPath();
    });
    c_.rebuildCreatorLinks(toList(c_.batchRunner()->setOutputFolder(folderPath, files, filenamePattern)));
    // Posted after the links are rebuilt, so observers don't read links that still reflect the old
    // paths.
    NotificationCenter::defaultCenter().post(ModelController::DidChangeOutputPathsNotification, &c_);
    return everyFile;
}

void ProjectEdits::setOutputFolderForFolder(LPFolder* folder, const std::string& folderPath) {
    if (!c_.batchRunner()) return;
    c_.batchRunner()->setOutputFolderForFolder(folderPath, folder);
    NotificationCenter::defaultCenter().post(ModelController::DidChangeOutputPathsNotification, &c_);
}

// ---------------------------------------------------------------- build folder

void ProjectEdits::setBuildFolderActive(bool active, LPProject* project) {
    if (!project) return;
    LPProjectSettings* settings = project->settings();
    // Turning off a build folder that is already off, or was never set, ends here without a log
    // entry, even while busy. Turning on always goes further, even if the flag is already on.
    if (!active && !(settings && settings->buildFolderActive().value_or(false))) return;
    if (c_.queue().isBusy()) {
        c_.log(refusal("change the build folder for \"" + project->displayValue().value_or("a project") + "\""));
        return;
    }
    BusyScope busy(c_);
    // The runner hands back the output paths it could not move into the build folder. Without a
    // runner the list is empty, so no warning appears, though the links are still rebuilt.
    std::vector<std::string> outside = c_.batchRunner() ? c_.batchRunner()->setBuildFolder(active, project)
                                                            : std::vector<std::string>{};
    c_.rebuildCreatorLinks({project});
    if (!outside.empty()) warnUserAboutOutputPathsOutsideProject(outside, project);
}

// Queues the switch instead of refusing it when the controller is busy. The caller passes both the
// wanted state and the state before the change, because the stored flag may already hold the new
// value by the time the work runs.
void ProjectEdits::switchBuildFolder(LPProject* project, bool active, bool wasActive, bool keepWebsiteRoot) {
    if (!project || !c_.contexts().mainContextIfOpen()) return;
    // The work may run much later, when the project could be gone, so it keeps the ID and looks
    // the object up again instead of holding a pointer.
    const auto id = project->objectID();
    c_.queue().whenIdle([this, id, active, wasActive, keepWebsiteRoot] {
        // The main context may have closed during the wait, so it is fetched again and the work
        // ends quietly if it, the project or the settings no longer exist.
        ObjectContext* main = c_.contexts().mainContextIfOpen();
        LPProject* p = main ? main->objectWithID<LPProject>(id) : nullptr;
        LPProjectSettings* settings = p && !p->isDeleted() ? p->settings() : nullptr;
        if (!settings) return;
        // The switch starts from the state before the change: turning on
        // sets the outputs of generated files to be ignored only then, and
        // turning off moves outputs out of the build folder only from on.
        if (settings->buildFolderActive().value_or(false) != wasActive)
            settings->setBuildFolderActive(wasActive);
        setBuildFolderActive(active, p);
        // setBuildFolderActive returns nothing and can leave the flag as it was. With wasActive
        // false, active true and no batch runner, the flag is still false here, and this line
        // stores true.
        if (settings->buildFolderActive().value_or(false) != active) settings->setBuildFolderActive(active);
        // The root follows the build folder: its name when on, empty when off or when no name is
        // set.
        if (!keepWebsiteRoot)
            settings->setWebsiteRelativeRoot(active ? settings->buildFolderName().value_or("") : std::string());
        NotificationCenter::defaultCenter().post(
            ModelController::ActiveProjectDidChangeServerSettingsNotification, nullptr);
    });
}

// Expects at least one path. An empty list would take the plural wording and name no items, which
// is why the caller tests for it first.
void ProjectEdits::warnUserAboutOutputPathsOutsideProject(const std::vector<std::string>& paths,
                                                               LPProject* project) {
    std::string message;
    if (paths.size() == 1) {
        message =
            "The item below has an output path outside of the project folder. As a result, Pelorin can't "
            "automatically translate this item's output path into the build folder. You need to manually adjust "
            "the output path for:\n\n" +
            paths.front();
    } else {
        message =
            "The items below have output paths outside of the project folder. As a result, Pelorin can't "
            "automatically translate these items' output paths into the build folder. You need to manually "
            "adjust the output paths for:";
        // Each path gets a blank line before it, so two paths form two separate paragraphs under
        // the text.
        for (const std::string& p : paths) message += "\n\n" + p;
    }
    c_.app().showAppMessage({"Build Folder Warning", message,
                             project ? project->displayValue().value_or("") : "",
                             ModelAppMessage::Severity::warning});
}

// ---------------------------------------------------------------- languages

bool ProjectEdits::createNewUserLanguageDefaults(LPProject* project, const std::string& extension) {
    // Tested before the null check, so a call made while busy is logged even if the project is
    // null.
    if (c_.queue().isBusy()) {
        c_.log(refusal("create user language defaults"));
        return false;
    }
    if (!project) return false;
    BusyScope busy(c_);
    return UserLanguages::makeUserLanguage(extension, *project);
}

bool ProjectEdits::deleteUserLanguageDefaults(const std::string& extension, LPProject* project) {
    if (c_.queue().isBusy()) {
        c_.log(refusal("delete user language defaults"));
        return false;
    }
    if (!project) return false;
    BusyScope busy(c_);
    return UserLanguages::deleteUserLanguage(extension, *project);
}

bool ProjectEdits::applyDefaultLanguageSetting(const std::string& keyPath, LPLanguageDefaults* defaults,
                                               LPFileType fileType, LPProject* project,
                                               const std::optional<std::string>& fileExtension) {
    // Returns false without logging, and the same value covers null arguments, so a caller can't
    // tell the two apart from the result.
    if (c_.queue().isBusy()) return false;
    if (!defaults || !project) return false;
    BusyScope busy(c_);
    return LanguageSettingsCopy::applyLanguageSetting(keyPath, *defaults, fileType, *project, fileExtension);
}

bool ProjectEdits::applyDefaultPSOutputPaths(LPFileType fileType, LPProject* project,
                                             const std::optional<std::string>& fileExtension) {
    if (c_.queue().isBusy()) return false;
    if (!project) return false;
    BusyScope busy(c_);
    // The spinner stays up until finishSpinner below, so a return added between the two calls
    // would leave it showing.
    c_.app().showSpinnerMessage("Setting New Output Paths...");
    if (c_.batchRunner()) {
        for (LPFile* file : LanguageSettingsCopy::files(fileType, *project, fileExtension)) {
            c_.batchRunner()->applyAutoOutputAction(file, nullptr, true);
            c_.batchRunner()->applyAutoOutputPath(file, nullptr);
        }
    }
    c_.rebuildCreatorLinks({project});
    c_.app().finishSpinner("Set New Output Paths");
    // True means the request was accepted, not that a file changed: it is also the result when no
    // file matches or there is no batch runner.
    return true;
}

// ---------------------------------------------------------------- WebP presets

LPWebpPreset* ProjectEdits::createNewWebpPreset(LPProject* project) {
    if (c_.queue().isBusy() || !project) return nullptr;
    BusyScope busy(c_);
    LPProjectSettings* settings = project->settings();
    ObjectContext* context = project->context();
    // Checked before the insert, so a failure here leaves no ownerless preset in the context.
    if (!settings || !context) return nullptr;
    auto* preset = context->insert<LPWebpPreset>();
    if (!preset) return nullptr;
    const Value::Dictionary& canonical = SettingsSyncer::canonicalDefaults();
    auto it = canonical.find("webpPresetCanonicalTemplate");
    // If the template is absent or is not a dictionary, the preset keeps the values it was
    // inserted with.
    if (it != canonical.end())
        if (const Value::Dictionary* templ = it->second.dictionaryPtr())
            populateWebpPreset(*preset, nullptr, nullptr, *templ);
    // Owner, UUID and name are written after the template, so they win over anything it may have
    // filled in. The UUID must be fresh because files refer to a preset by that string.
    preset->setParentProjectSettings(settings);
    preset->setUuidString(makeUuidString());
    preset->setName(std::string("New Custom Preset"));
    return preset;
}

// Files and language defaults hold the preset's UUID as plain text, so each reference found has to
// be moved to the default preset by hand before the object is deleted.
bool ProjectEdits::deleteWebpPreset(LPWebpPreset* preset) {
    if (c_.queue().isBusy() || !preset) return false;
    std::optional<std::string> uuid = preset->uuidString();
    ObjectContext* context = preset->context();
    // A preset without a UUID is refused. Otherwise the comparisons below would match WebP files
    // whose own preset is unset, as two empty optionals are equal.
    if (!uuid || !context) return false;

    // Covers the files of the whole context, not just those of the preset's project.
    for (ManagedObject* o : context->fetchAll(LPFile::entityName())) {
        if (o->isKindOf(LPFileWEBP::entityName())) {
            auto* webp = static_cast<LPFileWEBP*>(o);
            if (webp->optimizationPresetUUID() == uuid) webp->setOptimizationPresetUUID(std::string(kDefaultWebpPreset));
        } else if (o->isKindOf(LPFileJPG::entityName()) || o->isKindOf(LPFilePNG::entityName()) ||
                   o->isKindOf(LPFileGIF::entityName())) {
            // These image types are handled together through the key name, whereas WebP files use
            // their own typed accessor.
            if (o->valueForKey("webpOptimizationPresetUUID").toString() == uuid)
                o->setValueForKey("webpOptimizationPresetUUID", Value(std::string(kDefaultWebpPreset)));
        }
    }
    // The project must be found now, because the link to the owner is cleared further down.
    LPProjectSettings* owner = preset->parentProjectSettings();
    LPProject* project = owner ? owner->parentProject() : nullptr;
    if (LPProjectSettings* settings = project ? project->settings() : nullptr) {
        std::vector<ManagedObject*> imageDefaults = {settings->languageDefaultsPNG(), settings->languageDefaultsJPG(),
                                                     settings->languageDefaultsGIF()};
        // Any of the language defaults may be missing, hence the null test for each.
        for (ManagedObject* d : imageDefaults)
            if (d && d->valueForKey("webpOptimizationPresetUUID").toString() == uuid)
                d->setValueForKey("webpOptimizationPresetUUID", Value(std::string(kDefaultWebpPreset)));
        if (LPLanguageDefaultsWEBP* w = settings->languageDefaultsWEBP())
            if (w->optimizationPresetUUID() == uuid) w->setOptimizationPresetUUID(std::string(kDefaultWebpPreset));
    }
    preset->setParentProjectSettings(nullptr);
    context->deleteObject(preset);
    context->processPendingChanges();
    return true;
}

// ---------------------------------------------------------------- hooks and build steps

LPHook* ProjectEdits::establishNewHook(LPProject* project) {
    if (c_.queue().isBusy()) {
        c_.log("LPModelController asked to establish a new hook while the modelController was busy.");
        return nullptr;
    }
    if (!project) return nullptr;
    BusyScope busy(c_);
    return HookSync::makeHook(*project);
}

bool ProjectEdits::deleteHook(LPHook* hook) {
    if (c_.queue().isBusy()) {
        c_.log("LPModelController asked to delete a hook while the modelController was busy.");
        return false;
    }
    if (!hook) return false;
    BusyScope busy(c_);
    // Done while the hook still exists, since the approval is looked up from the hook itself.
    c_.approvals().forgetApproval(hook);
    if (ObjectContext* context = hook->context()) {
        context->deleteObject(hook);
        context->processPendingChanges();
    }
    // A hook that belongs to no context also gives true; only its approval is dropped.
    return true;
}

LPBuildStep* ProjectEdits::establishNewBuildStep(std::int64_t type, LPProject* project, std::size_t at) {
    if (c_.queue().isBusy()) {
        c_.log("LPModelController asked to establish a new buildStep while the modelController was busy.");
        return nullptr;
    }
    if (!project) return nullptr;
    BusyScope busy(c_);
    // The type and position are passed on as received, with no range check here.
    return BuildSteps::makeBuildStep(type, *project, at);
}

bool ProjectEdits::deleteBuildStep(LPBuildStep* step) {
    if (c_.queue().isBusy()) {
        c_.log("LPModelController asked to delete a buildStep while the modelController was busy.");
        return false;
    }
    if (!step) return false;
    BusyScope busy(c_);
    BuildSteps::deleteBuildStep(*step);
    return true;
}

// ---------------------------------------------------------------- single values

void ProjectEdits::setGroupExpanded(LPGroup* group, bool expanded) {
    // This and the setters below write their values directly, with no busy test.
    if (group) group->setIsExpanded(expanded);
}

void ProjectEdits::renameGroup(LPGroup* group, const std::string& name) {
    // A group is never left with an empty name by this call.
    if (group) group->setDisplayValue(name.empty() ? std::string("Custom Group") : name);
}

void ProjectEdits::nameProject(LPProject* project, const std::string& name) {
    if (!project) return;
    project->setDisplayValue(name);
    // Marks the name as the user's own choice; nameProjectAfterItsFolder clears the mark again.
    project->setDisplayValueWasSetByUser(true);
}

// Takes the last part of the root path: "/Sites/shop" gives "shop". A project without a root path,
// or a path ending in a slash, yields an empty last part, and the unnamed text is used instead.
void ProjectEdits::nameProjectAfterItsFolder(LPProject* project, const std::string& unnamed) {
    if (!project) return;
    const std::string name =
        std::filesystem::path(ModelLookups::rootPath(project).value_or("")).filename().string();
    project->setDisplayValue(name.empty() ? unnamed : name);
    project->setDisplayValueWasSetByUser(false);
}

void ProjectEdits::chooseProjectIcon(LPProject* project, const std::optional<std::string>& name) {
    if (!project) return;
    project->setIconImageName(name);
    // Set even when the name is empty, so clearing the icon also counts as the user's choice.
    project->setIconImageWasSetByUser(true);
}

void ProjectEdits::setImportLinkFollowedForSyntaxChecking(LPImportLink* link, bool follow) {
    // An unset value counts as true. Asking for true on such a link writes nothing, while asking
    // for false stores it, so the model changes only when the effective value does.
    if (link && link->followForSyntaxChecking().value_or(true) != follow)
        link->setFollowForSyntaxChecking(follow);
}

}  // namespace pelorin
