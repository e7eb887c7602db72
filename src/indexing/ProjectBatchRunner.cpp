#include "indexing/ProjectBatchRunner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "indexing/CreatorLinks.h"
#include "indexing/FilesystemIndexer.h"
#include "indexing/ImportLinker.h"
#include "indexing/ItemInsertion.h"
#include "indexing/OutputRules.h"
#include "indexing/ProjectIndexer.h"
#include "indexing/ProjectLocator.h"
#include "model/ApplicationLink.h"
#include "model/BuildSteps.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/EnvironmentVariableApproval.h"
#include "model/ExternalServerApproval.h"
#include "model/FetchTemplates.h"
#include "model/HookApprovalKeeper.h"
#include "model/HookApprovals.h"
#include "model/HookSync.h"
#include "model/LPMigrator.h"
#include "model/ManualLinksRestore.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ProjectBatchSteps.h"
#include "model/ProjectConfigFile.h"
#include "model/ProjectEdits.h"
#include "model/ProjectLifecycle.h"
#include "model/SettingsSyncer.h"
#include "platform/FileStamp.h"
#include "platform/Hash.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerPool.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

using Ref = ModelController::Ref;

// What the indexing sequence needs of the controller's defaults and
// approvals, read on the main thread before the block is queued.
struct DefaultsSnapshot {
    Value::Dictionary userDefaults;
    HookApprovals::Map approvedHashes;
    bool autoDisableUnknownHooks = false;
    std::vector<Bytes> defaultHooks;
    std::vector<std::string> iconNames;
};

DefaultsSnapshot snapshotDefaults(ModelController& c) {
    DefaultsSnapshot s;
    UserDefaults& defaults = c.contexts().userDefaults();
    s.userDefaults = defaults.dictionaryRepresentation();
    s.approvedHashes = c.approvals().approvedHookHashes();
    s.autoDisableUnknownHooks = defaults.boolForKey("autoDisableUnknownHooks");
    s.defaultHooks = HookSync::defaultHookArchives(defaults.objectForKey("defaultHooks"));
    if (std::optional<Value::Array> names = UserDefaults::standard().arrayForKey("projectIconImageNames"))
        for (const Value& v : *names)
            if (std::optional<std::string> name = v.toString()) s.iconNames.push_back(*name);
    return s;
}

LPProject* mainProject(ModelController& c, std::int64_t id) {
    ObjectContext* main = c.contexts().mainContext();
    return main ? main->objectWithID<LPProject>(id) : nullptr;
}

std::string rootPathOf(LPProject& project) {
    LPProjectRootFolder* root = project.rootFolder();
    return root ? root->inputFullPath().value_or("") : std::string();
}

// True when an item the indexing just recorded is no longer on disk: the
// folder is being changed (deleted, say) under the indexer.
bool anItemVanished(LPProject& project) {
    std::error_code ec;
    for (LPFilesystemItem* item : project.memberItems()) {
        if (!item || item->isDeleted() || item->isShadowItem().value_or(false)) continue;
        std::optional<std::string> path = item->inputFullPath();
        if (path &&
            std::filesystem::symlink_status(*path, ec).type() == std::filesystem::file_type::not_found)
            return true;
    }
    return false;
}

// A refreshed project whose folder has gone: emptied and marked missing in
// the main context, which no indexing change can then contradict (the
// watcher's removals, say); the work context's changes to it are dropped.
void settleMissingProject(ObjectContext& work, const Ref& ref, std::int64_t id) {
    work.rollback();
    ref.onMainAndWait([id](ModelController& mc) {
        LPProject* project = mainProject(mc, id);
        if (project && !project->isDeleted()) ProjectLocator::markMissing(project);
        mc.batches().didFinishProcessing(project, false, true);
    });
}

// `onlyOver`: the configuration file is written only over the file as it
// was read.
ProjectIndexer::Services makeServices(const std::shared_ptr<const DefaultsSnapshot>& d, const Ref& ref,
                                      std::optional<ConfigFileExpectation> onlyOver = std::nullopt) {
    ProjectIndexer::Services s;
    std::vector<std::string> icons = d->iconNames;
    s.applyProjectAttributes = [icons](const Value::Dictionary* configuration, LPProject& project) {
        SettingsSyncer::applyProjectAttributes(configuration, project,
                                               [icons] { return ProjectIndexer::randomIconName(icons, 25); });
    };
    s.populateSettings = [d](LPProject& project, const Value::Dictionary* configuration) {
        SettingsSyncer::populateSettingsEntity(project, configuration, d->userDefaults,
                                               SettingsSyncer::canonicalDefaults());
    };
    s.syncHooks = [d](LPProject& project, const Value::Dictionary& configuration) {
        return HookSync::syncHooks(project, configuration, d->approvedHashes, d->autoDisableUnknownHooks);
    };
    s.warnAboutUnapprovedHooks = [ref](const std::vector<std::string>& names, LPProject& project) {
        if (ModelController* c = ref.controllerForWorkQueue())
            c->approvals().warnUserAboutUnapprovedHooks(names, &project);
    };
    s.disableUnapprovedExternalServer = [d](LPProject& project) {
        return ExternalServerApproval::disableUnapproved(project, d->approvedHashes);
    };
    s.warnAboutUnapprovedExternalServer = [ref](const std::string& address, LPProject& project) {
        if (ModelController* c = ref.controllerForWorkQueue())
            c->approvals().warnUserAboutUnapprovedExternalServer(address, &project);
    };
    s.approveExternalServer = [ref](LPProject& project) {
        auto entry = ExternalServerApproval::currentApproval(project);
        if (!entry) return;
        ref.onMainAndWait([entry = *entry](ModelController& mc) {
            mc.approvals().recordApproval(entry.first, entry.second);
        });
    };
    s.heldEnvironmentVariables = [d, ref](LPProject& project) -> std::vector<std::string> {
        if (!EnvironmentVariableApproval::awaitsApproval(project, d->approvedHashes)) return {};
        // The file named none, and this computer's defaults filled them in:
        // they are the user's own.
        std::vector<std::string> defaults;
        if (auto it = d->userDefaults.find("environmentVariableEntries"); it != d->userDefaults.end())
            if (const Value::Array* array = it->second.arrayPtr())
                for (const Value& v : *array)
                    if (const std::string* text = v.stringPtr()) defaults.push_back(*text);
        LPProjectSettings* settings = project.settings();
        auto entry = EnvironmentVariableApproval::currentApproval(project);
        if (settings && entry && settings->environmentVariableEntries() == defaults) {
            ref.onMainAndWait([entry = *entry](ModelController& mc) {
                mc.approvals().recordApproval(entry.first, entry.second);
            });
            return {};
        }
        return EnvironmentVariableApproval::heldNames(project);
    };
    s.warnAboutHeldEnvironmentVariables = [ref](const std::vector<std::string>& names, LPProject& project) {
        if (ModelController* c = ref.controllerForWorkQueue())
            c->approvals().warnUserAboutHeldEnvironmentVariables(names, &project);
    };
    s.approveEnvironmentVariables = [ref](LPProject& project) {
        auto entry = EnvironmentVariableApproval::currentApproval(project);
        if (!entry || entry->second.empty()) return;
        ref.onMainAndWait([entry = *entry](ModelController& mc) {
            mc.approvals().recordApproval(entry.first, entry.second);
        });
    };
    s.installDefaultHooks = [d](LPProject& project) { HookSync::installDefaultHooks(project, d->defaultHooks); };
    s.syncManualImportLinks = [](LPProject& project, const Value::Dictionary* configuration) {
        // A hand-made link the configuration no longer names goes as one
        // removed in the window does: a file left imported by none gets
        // back the output action its kind gives it.
        ManualLinksRestore::syncManualImportLinks(project, configuration, [](LPFile& released) {
            OutputRules::applyAutoOutputAction(&released, nullptr, false);
        });
    };
    s.syncBuildSteps = [d](LPProject& project, const Value::Dictionary* configuration) {
        BuildSteps::syncBuildSteps(project, configuration, d->approvedHashes, d->autoDisableUnknownHooks);
    };
    s.exportSettingsFile = [ref, onlyOver = std::move(onlyOver)](LPProject& project) {
        if (ref.isCancelled()) return false;
        // Nothing is written into a folder that went, or is going, while it
        // was indexed.
        if (!ProjectLocator::isInPlace(&project) || anItemVanished(project)) {
            ref.log("The folder of the project at " + rootPathOf(project) +
                    " went away or changed while it was being indexed, so its configuration file was not "
                    "written.");
            return false;
        }
        bool written = false;
        ref.whileAlive(
            [&](ModelController& c) { written = c.configFiles().exportSettingsFile(&project, onlyOver); });
        return written;
    };
    s.controllerCancelled = [ref] { return ref.isCancelled(); };
    s.log = [ref](const std::string& line) { ref.log(line); };
    return s;
}

// What an interrupted write of the configuration file left behind; the
// batch holds the model, so no write of ours is under way.
void removeStaleTemporaryFiles(const std::string& folder, const Ref& ref) {
    if (folder.empty()) return;
    for (const std::string& path : ProjectConfigFile::removeStaleTemporaryFiles(folder))
        ref.log("Removed " + path + ", left behind by an interrupted write of the project's configuration file.");
}

bool isFramework(const LPProject* project) { return project && project->isKindOf(LPFramework::entityName()); }

// Saves the work context; a failure rolls it back so that nothing of it
// rides along with a later save of the batch.
bool saveOrRollBack(ObjectContext& work, const Ref& ref, std::string& error) {
    if (ref.saveWorkContext(work, &error)) return true;
    work.rollback();
    return false;
}

}  // namespace

ProjectBatchRunner::ProjectBatchRunner(ModelController& controller) : controller_(controller) {}

std::shared_ptr<ProjectBatchRunner> ProjectBatchRunner::install(ModelController& controller) {
    auto runner = std::make_shared<ProjectBatchRunner>(controller);
    controller.setBatchRunner(runner);
    return runner;
}

// ---------------------------------------------------------------- adding

void ProjectBatchRunner::addNewProjects(const std::vector<std::string>& paths,
                                        const std::optional<std::string>& notificationNameOnSuccess) {
    if (paths.empty()) return;
    controller_.batches().beginAdding(paths.size(), false);
    for (const std::string& path : paths) add(path, false, notificationNameOnSuccess);
}

void ProjectBatchRunner::addNewFrameworks(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    controller_.batches().beginAdding(paths.size(), true);
    for (const std::string& path : paths) add(path, true, std::nullopt);
}

void ProjectBatchRunner::add(const std::string& path, bool asFramework,
                             const std::optional<std::string>& notificationName) {
    ModelController& c = controller_;
    ObjectContext* main = c.contexts().mainContext();
    if (!main) {
        // Without a store nothing can be added; the folder is still counted
        // so that the batch ends.
        c.batches().countWithoutProject(false);
        return;
    }
    const std::string resolved = resolveSymlinksInPath(path);
    ProjectLocator::AddOutcome outcome =
        ProjectLocator::evaluateAdd(resolved, asFramework, ProjectLocator::existingProjects(*main));
    std::vector<LPProject*> replacing;
    switch (outcome.kind) {
        case ProjectLocator::AddOutcome::Kind::refuse:
            c.app().presentIndexingAlert(outcome.message, outcome.details, outcome.offeringHelp);
            c.batches().countWithoutProject(false);
            return;
        case ProjectLocator::AddOutcome::Kind::selectExisting:
            c.app().selectProjectOrFramework(outcome.existing);
            c.batches().countWithoutProject(false);
            return;
        case ProjectLocator::AddOutcome::Kind::askBeforeReplacing: {
            auto [message, details] = ProjectLocator::nestedProjectWarning(resolved, outcome.projects);
            // The question may be answered in a window while the model goes
            // on changing: the projects are looked up again afterwards, and
            // those gone meanwhile have nothing left to replace.
            std::vector<ObjectID> ids;
            for (LPProject* p : outcome.projects) ids.push_back(p->objectID());
            if (!c.batches().userApprovesReplacing(message, details)) {
                c.batches().countWithoutProject(false);
                return;
            }
            main = c.contexts().mainContext();
            if (!main) {
                c.batches().countWithoutProject(false);
                return;
            }
            for (ObjectID id : ids)
                if (auto* p = main->objectWithID<LPProject>(id); p && !p->isDeleted()) replacing.push_back(p);
            break;
        }
        case ProjectLocator::AddOutcome::Kind::add:
            replacing = outcome.projects;
            break;
    }
    c.batches().replaceProjects(replacing);
    if (!asFramework) c.queue().setCanAbortQueue(true);
    // What is written in the folder while it is read is acted on once the
    // new project is watched.
    if (auto bridge = c.appBridge()) bridge->holdChangesDuringRefresh(resolved);
    create(resolved, asFramework, notificationName);
}

void ProjectBatchRunner::create(const std::string& path, bool asFramework,
                                const std::optional<std::string>& notificationName) {
    ModelController& c = controller_;
    auto defaults = std::make_shared<const DefaultsSnapshot>(snapshotDefaults(c));
    bool queued = c.performInBackground([path, asFramework, notificationName, defaults](ObjectContext& work,
                                                                                         const Ref& ref) {
        if (ref.isCancelled()) return;
        const std::string noun = asFramework ? "framework" : "project";
        auto fail = [&](const std::string& reason) {
            work.rollback();
            ref.onMain([path, noun, reason](ModelController& mc) {
                mc.batches().reportAddFailure(path, noun, reason);
            });
        };

        ProjectIndexer::MadeProject made = ProjectIndexer::makeProject(path, asFramework, work, defaults->iconNames);
        if (!made.project || made.failure) {
            fail(made.failure ? made.failure->description()
                              : ProjectIndexer::description(ProjectIndexer::IndexError::entityCreationFailed));
            return;
        }
        LPProject* project = made.project;
        // A new project is switched on: it is watched and refreshed from now.
        if (!project->enabled()) project->setEnabled(true);
        removeStaleTemporaryFiles(path, ref);
        std::optional<Value::Dictionary> dict =
            ProjectIndexer::settingsForFolder(path, [](const Value::Dictionary& old) {
                return std::optional<Value::Dictionary>(LPMigrator::PN3SettingsFromPreviousVersionSettings(old));
            });
        const ProjectIndexer::SettingsRelease releaseSettings(dict);
        std::optional<ProjectIndexer::IndexFailure> failure =
            ProjectIndexer::index(project, asFramework ? IndexFlow::framework : IndexFlow::project,
                                  dict ? &*dict : nullptr, makeServices(defaults, ref),
                                  [ref] { return ref.isCancelled(); });
        const bool folderWent = !ProjectLocator::isInPlace(project);
        if (failure && ref.isCancelled()) {
            // A cancel drops the folder without a word; what it made goes
            // with it.
            work.rollback();
            return;
        }
        if (failure && !folderWent) {
            ref.log("An error occurred while adding the " + noun + " at this path: " + path +
                    " Error: " + failure->description());
            fail(failure->description());
            return;
        }

        // An add builds nothing of what the walk found; the list is emptied
        // here rather than item by item on the main thread.
        for (LPFilesystemItem* item : project->itemsToProcessAfterRefreshing().toVector())
            project->removeItemsToProcessAfterRefreshingObject(item);
        // The folder went while it was being indexed: the project is kept,
        // empty and missing (nothing else knows its items yet).
        if (folderWent) {
            ref.log("The folder at " + path + " went away while it was being added; the " + noun +
                    " is listed as missing.");
            ProjectLocator::markMissing(project);
        }

        const std::int64_t id = project->objectID();
        std::string error;
        if (!saveOrRollBack(work, ref, error)) {
            ref.log("Error saving the background context after adding the " + noun + " at " + path + ": " + error);
            ref.onMain([path, noun, error](ModelController& mc) {
                mc.batches().reportAddFailure(path, noun, error);
            });
            return;
        }
        ref.onMainAndWait([id, notificationName](ModelController& mc) {
            LPProject* added = mainProject(mc, id);
            mc.batches().didFinishProcessing(added, true, false);
            if (notificationName && added)
                NotificationCenter::defaultCenter().post(*notificationName, &mc, {{"project", std::any(added)}});
        });
    });
    if (!queued) c.batches().countWithoutProject(false);
}

// ---------------------------------------------------------------- refreshing

void ProjectBatchRunner::refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects) {
    if (projects.empty()) return;
    std::string text;
    if (projects.size() == 1)
        text = "Refreshing \"" + (projects.front() ? projects.front()->displayValue().value_or("") : "") + "\"";
    else
        text = "Refreshing " + std::to_string(projects.size()) + " projects...";
    refresh(projects, text);
}

void ProjectBatchRunner::refreshAllProjectsAndFrameworks(const void* sender) {
    ModelController& c = controller_;
    if (c.queue().isBusy()) {
        if (sender == &c) c.queue().refreshAllProjectsAndFrameworks(sender);  // queues
        return;
    }
    ObjectContext* main = c.contexts().mainContext();
    if (!main) return;
    std::vector<LPProject*> chosen;
    for (LPProject* p : ProjectIndexer::allProjectsAndFrameworks(*main))
        if (p && p->enabled().value_or(false)) chosen.push_back(p);
    if (chosen.empty()) {
        c.batches().setSkipAutoBuildAfterRefresh(false);
        return;
    }
    refresh(chosen, "Refreshing all enabled projects & frameworks...");
}

void ProjectBatchRunner::refresh(const std::vector<LPProject*>& projects, const std::string& announcing) {
    for (LPProject* p : controller_.batches().beginRefresh(projects, announcing)) dispatchRefresh(p);
}

void ProjectBatchRunner::dispatchRefresh(LPProject* project) {
    ModelController& c = controller_;
    const std::int64_t id = project->objectID();
    const bool rewriteFirst = c.configFiles().shouldRewriteSettingsFile(project);
    const bool fileIsBehind = c.configFiles().hasUnwrittenSettingsFile(project);
    // Edits of the project's settings made from here on are newer than the
    // file the refresh reads: its save must not land over them.
    const std::uint64_t editsAtStart = c.configFiles().settingsEditCount(project);
    auto defaults = std::make_shared<const DefaultsSnapshot>(snapshotDefaults(c));
    bool queued = c.performInBackground([id, rewriteFirst, fileIsBehind, editsAtStart, defaults,
                                         settingsRead = settingsReadHook_](ObjectContext& work, const Ref& ref) {
        LPProject* project = work.objectWithID<LPProject>(id);
        if (!project || project->isDeleted() || project->isMissing()) {
            ref.onMainAndWait([](ModelController& mc) { mc.batches().countWithoutProject(true); });
            return;
        }
        bool rewritten = false;
        // A folder losing its items is being deleted (or changed) under
        // us: a configuration file gone with them must not come back into
        // it. The file is neither written now nor read, and the model keeps
        // its settings; the end of the refresh writes it if the folder
        // stays.
        bool heldBack = false;
        if (rewriteFirst) {
            if (ProjectLocator::isInPlace(project) && anItemVanished(*project)) {
                heldBack = true;
                ref.log("Items of the project at " + rootPathOf(*project) +
                        " went away before it was refreshed, so its configuration file was not written first.");
            } else if (ModelController* mc = ref.controllerForWorkQueue(); mc && !ref.isCancelled()) {
                rewritten = mc->configFiles().exportSettingsFile(project);
            }
        }
        // A file that still lacks the settings the model has is older than
        // they are: it is not read back over them.
        const bool readFile = !heldBack && (!fileIsBehind || rewritten);

        // Where the folder is now.
        ProjectLocator::Location location = ProjectLocator::locate(project);
        if (location.isMissing()) {
            settleMissingProject(work, ref, id);
            return;
        }
        std::vector<ProjectLocator::LocatedProject> others = ProjectLocator::others(project, work);
        if (LPProject* container = ProjectLocator::container(project, *location.presentPath, others)) {
            const std::int64_t containerID = container->objectID();
            const std::string containerName = container->displayValue().value_or("another project");
            ref.onMainAndWait([id](ModelController& mc) { mc.lifecycle().prepareToRemoveProject(id); });
            work.deleteObject(project);
            work.processPendingChanges();
            std::string error;
            if (!saveOrRollBack(work, ref, error))
                ref.log("Saving the removal of a project swallowed by " + containerName + " failed: " + error);
            ref.onMain([containerID](ModelController& mc) {
                if (LPProject* holder = mainProject(mc, containerID)) {
                    if (isFramework(holder))
                        mc.queue().refreshAllProjectsAndFrameworks(&mc);
                    else
                        mc.queue().refreshProjectsOrFrameworks({holder});
                }
                mc.batches().countWithoutProject(true);
            });
            return;
        }
        for (LPProject* inside : ProjectLocator::projectsContained(project, *location.presentPath, others)) {
            const std::int64_t insideID = inside->objectID();
            ref.onMainAndWait(
                [insideID](ModelController& mc) { mc.lifecycle().prepareToRemoveProject(insideID); });
            work.deleteObject(inside);
            work.processPendingChanges();
        }
        ProjectLocator::adopt(*location.presentPath, project);

        const std::string settingsPath = ProjectIndexer::settingsFilePath(project);
        removeStaleTemporaryFiles(deletingLastPathComponent(settingsPath), ref);
        const std::optional<std::string> readDigest = sha256HexOfFile(settingsPath, ProjectConfigFile::maxFileSize);
        std::optional<Value::Dictionary> dict;
        const ProjectIndexer::SettingsRelease releaseSettings(dict);
        if (readFile) {
            dict = ProjectIndexer::settingsForProject(project);
            if (settingsRead) settingsRead(settingsPath);
        } else if (!heldBack) {
            ref.log("The configuration file " + settingsPath +
                    " could not be written with the project's latest settings, so it was not read back over them.");
        }
        // The file written at the end of the refresh must not replace an
        // edit made by hand after the file was read, also not one that lands
        // while it is being written: that edit is read again when the change
        // is noticed.
        ProjectIndexer::Services services = makeServices(defaults, ref, ConfigFileExpectation{settingsPath, readDigest});
        services.exportSettingsFile = [exportFile = std::move(services.exportSettingsFile), settingsPath,
                                       readDigest, ref](LPProject& p) {
            if (sha256HexOfFile(settingsPath, ProjectConfigFile::maxFileSize) != readDigest) {
                ref.log("The configuration file " + settingsPath +
                        " changed while its project was being refreshed, so it was left as it is.");
                return false;
            }
            return exportFile && exportFile(p);
        };
        // A build-folder choice that the file changed moves the outputs once
        // the refresh is over, as the switch in the window does.
        const LPProjectSettings* settingsBefore = project->settings();
        const std::optional<OutputRules::BuildFolderChoice> choiceBefore =
            settingsBefore ? std::optional(OutputRules::BuildFolderChoice::of(*settingsBefore)) : std::nullopt;
        const std::optional<std::string> websiteRootBefore =
            settingsBefore ? settingsBefore->websiteRelativeRoot() : std::nullopt;
        std::optional<ProjectIndexer::IndexFailure> failure =
            ProjectIndexer::index(project, IndexFlow::withoutFrameworkLinks, dict ? &*dict : nullptr, services,
                                  [ref] { return ref.isCancelled(); });
        if (!ProjectLocator::isInPlace(project)) {
            // The folder went while it was being indexed.
            settleMissingProject(work, ref, id);
            return;
        }
        if (failure) {
            LPProjectRootFolder* root = project->rootFolder();
            const std::string name = root ? root->inputFilename().value_or("") : std::string();
            const std::string description = failure->description();
            // What the failed run changed is not kept for a later save.
            work.rollback();
            ref.log("An error occurred while refreshing the project: " + name + " Error: " + description);
            ref.onMainAndWait([id, name, description](ModelController& mc) {
                mc.app().presentIndexingAlert("Error Refreshing \"" + name + "\"", description, false);
                mc.batches().didFinishProcessing(mainProject(mc, id), false, true);
            });
            return;
        }

        // What the refresh found new leaves the project's list here, saved
        // with the rest of the refresh, instead of one item at a time on the
        // main thread after the save (thousands of items' rows made again
        // there); the main thread is handed the items.
        std::vector<std::int64_t> found;
        for (LPFilesystemItem* item : project->itemsToProcessAfterRefreshing().toVector()) {
            found.push_back(item->objectID());
            project->removeItemsToProcessAfterRefreshingObject(item);
        }
        struct Switch {
            bool active, wasActive, keepWebsiteRoot;
        };
        std::optional<Switch> buildFolderSwitch;
        if (const LPProjectSettings* settings = project->settings(); settings && dict && choiceBefore) {
            const OutputRules::BuildFolderChoice after = OutputRules::BuildFolderChoice::of(*settings);
            if (after.movesOutputsFrom(*choiceBefore))
                buildFolderSwitch = Switch{after.active, choiceBefore->active,
                                           settings->websiteRelativeRoot() != websiteRootBefore};
        }
        // Asked on the main thread in the very turn the changes land: an edit
        // of the project's settings made in the window (or through the agent)
        // while the refresh ran refuses them, and the project is refreshed
        // again, its file written with the edit first.
        bool editedMeanwhile = false;
        work.setSaveGuard([ref, id, editsAtStart, &editedMeanwhile]() -> std::optional<std::string> {
            ModelController* mc = ref.controllerForWorkQueue();
            LPProject* p = mc ? mainProject(*mc, id) : nullptr;
            if (!p || mc->configFiles().settingsEditCount(p) == editsAtStart) return std::nullopt;
            editedMeanwhile = true;
            return std::string("the project's settings were changed while it was being refreshed");
        });
        std::string error;
        const bool saved = saveOrRollBack(work, ref, error);
        if (!saved) {
            if (editedMeanwhile)
                ref.log("The settings of the project at " + location.presentPath.value_or("") +
                        " were changed while it was being refreshed, so it is refreshed again with them.");
            else
                ref.log("Saving a refreshed project failed, so the refresh's changes were discarded: " + error);
            found.clear();
            buildFolderSwitch.reset();
        }
        ref.onMainAndWait([id, saved, editedMeanwhile, &found, buildFolderSwitch](ModelController& mc) {
            mc.batches().didFinishProcessing(mainProject(mc, id), saved, true, std::move(found));
            if (editedMeanwhile) {
                if (LPProject* p = mainProject(mc, id)) {
                    mc.configFiles().rewriteBeforeNextRead(p);
                    mc.queue().refreshProjectsOrFrameworks({p});
                }
            }
            if (buildFolderSwitch)
                mc.edits().switchBuildFolder(mainProject(mc, id), buildFolderSwitch->active,
                                             buildFolderSwitch->wasActive,
                                             buildFolderSwitch->keepWebsiteRoot);
        });
    });
    if (!queued) c.batches().countWithoutProject(true);
}

void ProjectBatchRunner::rebuildCreatorLinks(const std::vector<LPProject*>& projects) {
    std::function<bool()> cancelled = controller_.queue().cancellationTest();
    for (LPProject* p : projects)
        if (LPProjectRootFolder* root = p ? p->rootFolder() : nullptr)
            FilesystemIndexer::linkCreators(root, cancelled);
}

// ---------------------------------------------------------------- one new item

namespace {

// More entries than this below a new folder, and the project is refreshed
// instead: the main thread takes a new item in at once, at 0.05-0.15 ms an
// entry, within a turn of the main loop that must stay short.
constexpr std::size_t maxEntriesTakenInAlone = 64;
// A burst of new items (files copied in by the thousand) is one refresh
// rather than a search of the project's files for each.
constexpr int maxInsertionsUnderWay = 16;

// How long a turn of the main loop links again the files that name new
// items.
constexpr auto relinkingTurn = std::chrono::milliseconds(4);
// Configuration files this big or bigger are read ahead for insertions.
constexpr std::int64_t settingsReadAheadFrom = std::int64_t{128} * 1024;

// What identifies a configuration file's content as read.
FileStamp settingsFileStamp(const std::string& path) { return FileStamp::of(path, FileStamp::Links::follow); }

}  // namespace

struct ProjectBatchRunner::SettingsRead {
    std::string path;
    FileStamp stamp;
    std::optional<Value::Dictionary> settings;
    // Let go of off the main thread (see readSettingsAhead).
    ProjectIndexer::SettingsRelease release{settings};
};

bool ProjectBatchRunner::canInsertAlone(LPProject* project) const {
    ModelController& c = controller_;
    // A batch under way reads the folder itself; a framework's files change
    // what its projects import.
    return c.contexts().mainContext() && project && !project->isDeleted() && !project->isMissing() &&
           !isFramework(project) && !(c.queue().isBusy() && insertionsUnderWay_ == 0) &&
           insertionsUnderWay_ < maxInsertionsUnderWay;
}

std::shared_ptr<const ProjectBatchRunner::SettingsRead> ProjectBatchRunner::settingsReadAheadFor(
    LPProject* project, const std::string& path) const {
    auto it = settingsReadAhead_.find(project->objectID());
    if (it == settingsReadAhead_.end() || it->second->path != path ||
        !(it->second->stamp == settingsFileStamp(path)))
        return nullptr;
    return it->second;
}

bool ProjectBatchRunner::readSettingsAhead(LPProject* project, std::function<void()> then) {
    ModelController& c = controller_;
    if (!canInsertAlone(project)) return false;
    // Read as insertNewItems would read it: once the writes asked for are
    // done, and only when the file is not behind the model.
    c.configFiles().waitForSettingsFileWrites();
    if (c.configFiles().hasUnwrittenSettingsFile(project) ||
        c.configFiles().isProjectAwaitingSettingsFileRewrite(project))
        return false;
    const std::string path = ProjectIndexer::settingsFilePath(project);
    if (path.empty() || settingsReadAheadFor(project, path)) return false;
    // A big project's file takes tens of milliseconds to read and parse; a
    // small one is read where it is needed, at once.
    if (const FileStamp stamp = settingsFileStamp(path); !stamp.exists || stamp.size < settingsReadAheadFrom)
        return false;
    WorkerPool::background().async([self = weak_from_this(), id = project->objectID(), path,
                                    then = std::move(then)]() mutable {
        auto read = std::make_shared<SettingsRead>();
        read->path = path;
        read->stamp = settingsFileStamp(path);
        read->settings = ProjectIndexer::readSettings(path, deletingLastPathComponent(path));
        // Changed while it was read: not kept (insertNewItems reads it), and
        // let go of here rather than on the main thread.
        if (!(settingsFileStamp(path) == read->stamp)) read.reset();
        MainLoop::post([self, id, read = std::move(read), then = std::move(then)]() mutable {
            if (auto runner = self.lock(); runner && read) {
                std::shared_ptr<const SettingsRead> replaced = std::move(runner->settingsReadAhead_[id]);
                runner->settingsReadAhead_[id] = std::move(read);
                if (replaced) WorkerPool::background().async([replaced = std::move(replaced)] {});
            }
            then();
        });
    });
    return true;
}

void ProjectBatchRunner::forgetSettingsReadAhead() {
    if (settingsReadAhead_.empty()) return;
    // A big file's settings take milliseconds to free: not on the main thread.
    WorkerPool::background().async([reads = std::move(settingsReadAhead_)] {});
    settingsReadAhead_.clear();
}

std::optional<std::vector<std::string>> ProjectBatchRunner::insertNewItems(LPProject* project,
                                                                           const std::string& path) {
    ModelController& c = controller_;
    ObjectContext* main = c.contexts().mainContext();
    if (!canInsertAlone(project)) return std::nullopt;
    const ItemInsertion::Place place = ItemInsertion::placeFor(project, path);
    if (!place.parent) return std::nullopt;
    if (!FetchTemplates::itemByInputFullPathExcludingShadows(*main, place.top).empty())
        return std::vector<std::string>{};
    // A project's folder moved in: the refresh settles which project keeps
    // what.
    for (LPProject* other : FetchTemplates::allProjectsAndFrameworks(*main)) {
        const std::string otherRoot = other && other != project ? rootPathOf(*other) : std::string();
        if (!otherRoot.empty() && (otherRoot == place.top || isPathAChildOfPath(otherRoot, place.top)))
            return std::nullopt;
    }
    // Inside a folder the project skips: nothing to take in.
    if (place.parent != project->rootFolder() && !place.parent->shouldIndex().value_or(false))
        return std::vector<std::string>{};

    // The configuration file's entries for the new files, as a refresh
    // reads them; a file behind the model's settings is not read.
    // What was read ahead serves while the file stays as it was read.
    c.configFiles().waitForSettingsFileWrites();
    std::optional<Value::Dictionary> dict;
    const ProjectIndexer::SettingsRelease releaseSettings(dict);
    std::shared_ptr<const SettingsRead> ahead;
    const Value::Dictionary* settings = nullptr;
    if (!c.configFiles().hasUnwrittenSettingsFile(project) &&
        !c.configFiles().isProjectAwaitingSettingsFileRewrite(project)) {
        const std::string settingsPath = ProjectIndexer::settingsFilePath(project);
        if ((ahead = settingsReadAheadFor(project, settingsPath))) {
            if (ahead->settings) settings = &*ahead->settings;
        } else if ((dict = ProjectIndexer::settingsForProject(project))) {
            settings = &*dict;
        }
    }
    FilesystemIndexer::Insertion inserted = FilesystemIndexer::insertItems(
        project, place.parent, place.top, settings, maxEntriesTakenInAlone);
    if (inserted.needsWholeWalk) return std::nullopt;
    if (inserted.paths.empty()) return std::vector<std::string>{};

    std::vector<LPFile*> files;
    for (const std::string& p : inserted.paths)
        for (LPFilesystemItem* item : FetchTemplates::itemByInputFullPathExcludingShadows(*main, p))
            if (auto* file = dynamic_cast<LPFile*>(item); file && file->parentProject() == project) files.push_back(file);
    FilesystemIndexer::linkCreatorsOfNewFiles(project, files);
    for (LPFile* file : files)
        if (shouldManageImportsForFileOfType(file->fileType().value_or(LPFileTypeNone)) &&
            !file->createdByFile())
            ImportLinker::linkImportsBeforeCompiling(file);
    main->processPendingChanges();

    // The files whose statements may name what came: read on the work
    // queue, those that do are linked again on the main thread. Insertions
    // that come while a search waits join it.
    struct stat st {};
    const bool isFolder = ::lstat(place.top.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    PendingSearch search;
    search.projectID = project->objectID();
    search.words = ItemInsertion::namesStatementsUse(place.top, isFolder);
    for (LPFile* file : files) search.types |= file->fileType().value_or(LPFileTypeNone);
    search.inserted = inserted.paths;
    for (LPFilesystemItem* item : inserted.found) search.found.push_back(item->objectID());
    pendingSearches_.push_back(std::move(search));
    if (insertionsUnderWay_++ == 0) c.queue().beginBatch();
    if (!searchQueued_) queueImporterSearch();
    return std::move(inserted.paths);
}

void ProjectBatchRunner::queueImporterSearch() {
    std::weak_ptr<ProjectBatchRunner> self = weak_from_this();
    searchQueued_ = controller_.performInBackground([self](ObjectContext&, const Ref& ref) {
        // Taken on the main thread when the search begins: the files to
        // read, and every word of the insertions waiting for it.
        std::vector<PendingSearch> taken;
        std::vector<std::pair<std::int64_t, std::string>> candidates;
        std::vector<std::string> words;
        ref.onMainAndWait([&](ModelController& mc) {
            auto runner = self.lock();
            if (!runner) return;
            taken.swap(runner->pendingSearches_);
            runner->searchQueued_ = false;
            ObjectContext* main = mc.contexts().mainContext();
            std::map<std::int64_t, std::pair<LPFileType, std::vector<std::string>>> byProject;
            for (const PendingSearch& search : taken) {
                auto& [types, inserted] = byProject[search.projectID];
                types |= search.types;
                inserted.insert(inserted.end(), search.inserted.begin(), search.inserted.end());
                for (const std::string& word : search.words)
                    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
            }
            for (const auto& [id, wanted] : byProject)
                if (LPProject* project = main ? main->objectWithID<LPProject>(id) : nullptr;
                    project && !project->isDeleted()) {
                    auto files = ItemInsertion::filesWithImports(project, wanted.first, wanted.second);
                    candidates.insert(candidates.end(), files.begin(), files.end());
                }
        });
        std::vector<std::int64_t> naming;
        for (const auto& [id, candidate] : candidates) {
            if (ref.isCancelled()) break;
            if (ItemInsertion::fileMentionsAny(candidate, words)) naming.push_back(id);
        }
        ref.onMain([self, taken = std::move(taken), naming = std::move(naming)](ModelController& mc) mutable {
            if (auto runner = self.lock()) runner->finishInsertions(mc, std::move(taken), std::move(naming));
        });
    });
    if (!searchQueued_) {
        std::vector<PendingSearch> taken;
        taken.swap(pendingSearches_);
        finishInsertions(controller_, std::move(taken), {});
    }
}

void ProjectBatchRunner::finishInsertions(ModelController& c, std::vector<PendingSearch> done,
                                          std::vector<std::int64_t> naming, std::size_t from) {
    if (ObjectContext* main = c.contexts().mainContext()) {
        // Thousands of files may name what came (a partial's name that every
        // stylesheet imports): they are linked again a few milliseconds per
        // turn of the main loop; the insertions end after the last.
        const auto deadline = std::chrono::steady_clock::now() + relinkingTurn;
        std::size_t next = from;
        for (; next < naming.size(); ++next) {
            if (next > from && std::chrono::steady_clock::now() >= deadline) break;
            if (LPFile* file = main->objectWithID<LPFile>(naming[next]); file && !file->isDeleted())
                ImportLinker::linkImportsBeforeCompiling(file);
        }
        main->processPendingChanges();
        if (next < naming.size()) {
            MainLoop::post([self = weak_from_this(), done = std::move(done), naming = std::move(naming), next]() mutable {
                if (auto runner = self.lock())
                    runner->finishInsertions(runner->controller_, std::move(done), std::move(naming), next);
            });
            return;
        }
        for (PendingSearch& search : done)
            if (LPProject* project = main->objectWithID<LPProject>(search.projectID); project && !project->isDeleted())
                c.batches().autoBuildInsertedItems(project, std::move(search.found));
    }
    insertionsUnderWay_ -= static_cast<int>(done.size());
    if (insertionsUnderWay_ > 0) return;
    insertionsUnderWay_ = 0;
    NotificationCenter::defaultCenter().post(ModelController::FinishedRefreshingNotification, &c);
    c.queue().finishBatch();
}

// ---------------------------------------------------------------- output rules

std::set<LPProject*> ProjectBatchRunner::setOutputAction(OutputAction action,
                                                         const std::vector<LPFilesystemItem*>& items,
                                                         bool isUserCommand) {
    return OutputRules::setOutputAction(action, items, isUserCommand);
}

void ProjectBatchRunner::setOutputActionForEverythingUnder(OutputAction action, LPFolder* folder) {
    OutputRules::setOutputAction(action, folder);
}

std::set<LPProject*> ProjectBatchRunner::setOutputFolder(const std::string& folderPath,
                                                         const std::vector<LPFile*>& files,
                                                         const std::optional<std::string>& filenamePattern) {
    return OutputRules::setOutputFolder(folderPath, files, filenamePattern);
}

void ProjectBatchRunner::setOutputFolderForFolder(const std::string& outputPath, LPFolder* folder) {
    OutputRules::setOutputFolder(outputPath, folder);
}

void ProjectBatchRunner::applyAutoOutputAction(LPFile* file, const Value::Dictionary* override,
                                               bool skipIfImportedAndIgnored) {
    OutputRules::applyAutoOutputAction(file, override, skipIfImportedAndIgnored);
}

void ProjectBatchRunner::applyAutoOutputPath(LPFilesystemItem* item, const Value::Dictionary* override) {
    OutputRules::applyAutoOutputPath(item, override);
}

std::vector<std::string> ProjectBatchRunner::setBuildFolder(bool active, LPProject* project) {
    std::vector<std::string> outside = OutputRules::setBuildFolder(active, project);
    if (active) leaveBuildFolderOut(project);
    return outside;
}

// The build folder is skipped from now on, as the next reading of the
// project would find: what it held while it was a folder like any other
// (an npm install's node_modules, say) leaves the project now, or a build
// before that reading would copy it into the build folder inside itself.
void ProjectBatchRunner::leaveBuildFolderOut(LPProject* project) {
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    const std::optional<std::string> buildFolder =
        root ? OutputRules::buildFolderPath(project->settings(), *root) : std::nullopt;
    ObjectContext* context = project ? project->context() : nullptr;
    if (!buildFolder || !context) return;
    bool dropped = false;
    for (LPFilesystemItem* item : project->memberItems().toVector()) {
        if (item->isDeleted() || item->isShadowItem().value_or(false)) continue;
        const std::optional<std::string> path = item->inputFullPath();
        if (!path) continue;
        if (*path == *buildFolder) {
            if (auto* folder = dynamic_cast<LPFolder*>(item)) folder->setShouldIndex(false);
        } else if (liesBelow(*path, *buildFolder)) {
            context->deleteObject(item);
            dropped = true;
        }
    }
    if (dropped) context->processPendingChanges();
}

}  // namespace pelorin
