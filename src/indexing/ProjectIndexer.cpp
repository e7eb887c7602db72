/*
 * Turns a folder on disk into an indexed project record. makeProject inserts the project and its
 * root folder into the object context, and index then applies settings, scans the filesystem,
 * links creators, frameworks and imports, and for a non-framework exports a settings file. The
 * settings readers supply the dictionary that index takes as configDict, where null means no
 * config file applies. Failures travel back as IndexFailure values, which description turns into
 * text for the user. Host behaviour comes in through the optional callbacks in Services, so each
 * one is tested before it is called.
 */
#include "indexing/ProjectIndexer.h"

#include <sys/stat.h>

#include <random>

#include "indexing/CreatorLinks.h"
#include "indexing/FilesystemIndexer.h"
#include "indexing/FilesystemSnapshot.h"
#include "indexing/ImportLinker.h"
#include "indexing/IndexingLog.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/ProjectConfigFile.h"
#include "platform/Dates.h"
#include "platform/FreeMemory.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"
#include "platform/store/ObjectContext.h"

namespace pelorin::ProjectIndexer {

std::string description(IndexError error) {
    switch (error) {
        case IndexError::cancelled: return "The operation was cancelled.";
        case IndexError::bookmarkUnavailable:
            return "The system could not create a bookmark for the folder. Please try again.";
        case IndexError::groupMissing:
            return "Pelorin's list of projects is damaged. Please restart the app and try again.";
        case IndexError::filesystemSyncFailed:
            return "An error occurred while Pelorin was scanning this folder's contents. Please try again.";
        case IndexError::creatorLinkingFailed:
            return "An error occurred while Pelorin was determining which files create other files in this project. "
                   "Please try again.";
        case IndexError::importLinkingFailed:
            return "An error occurred while Pelorin was determining which files import other files in this project. "
                   "Please try again.";
        case IndexError::entityCreationFailed:
            return "Pelorin could not create a record for this folder. Please restart the app and try again.";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler that
    // warns about unhandled enumerators can point here when IndexError grows.
    return "";
}

namespace {

// Has two paths. With a dictionary, its values are applied and whatever is unapproved is disabled
// or reported; without one, a project that has no settings yet gets defaults, which are approved
// directly. applyProjectAttributes runs on both paths and must accept a null dictionary.
void applySettings(const Value::Dictionary* dict, LPProject& project, const Services& s) {
    if (s.applyProjectAttributes) s.applyProjectAttributes(dict, project);
    if (dict) {
        if (s.syncHooks) {
            std::vector<std::string> unapproved = s.syncHooks(project, *dict);
            if (!unapproved.empty() && s.warnAboutUnapprovedHooks) s.warnAboutUnapprovedHooks(unapproved, project);
        }
        if (s.populateSettings) s.populateSettings(project, dict);
        // This check and the next receive only the project, not the dictionary, so they have to
        // follow populateSettings to see the values that came from the file.
        if (s.disableUnapprovedExternalServer) {
            std::optional<std::string> address = s.disableUnapprovedExternalServer(project);
            if (address && s.warnAboutUnapprovedExternalServer) s.warnAboutUnapprovedExternalServer(*address, project);
        }
        if (s.heldEnvironmentVariables) {
            std::vector<std::string> held = s.heldEnvironmentVariables(project);
            if (!held.empty() && s.warnAboutHeldEnvironmentVariables) s.warnAboutHeldEnvironmentVariables(held, project);
        }
        return;
    }
    // Without a config file, existing settings are kept. Going on would put defaults over them
    // each time the project is indexed again.
    if (project.settings()) return;
    if (s.installDefaultHooks) s.installDefaultHooks(project);
    if (s.populateSettings) s.populateSettings(project, nullptr);
    if (s.approveExternalServer) s.approveExternalServer(project);
    if (s.approveEnvironmentVariables) s.approveEnvironmentVariables(project);
}

IndexFailure failure(IndexError e) { return IndexFailure{e}; }

}  // namespace

// Runs the stages in a fixed order and stops at the first failure; nullopt means success. Nothing
// is rolled back, so a failed or cancelled run leaves the changes of earlier stages in the
// context.
std::optional<IndexFailure> index(LPProject* project, IndexFlow flow, const Value::Dictionary* configDict,
                                  const Services& services, const std::function<bool()>& isCancelled) {
    if (!project) return failure(IndexError::entityCreationFailed);
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    // The stages poll stop, which watches both cancellation sources. failedOr looks at isCancelled
    // alone, so a stage that fails while only controllerCancelled is set reports its own error,
    // not cancelled.
    std::function<bool()> stop = [&] {
        return (services.controllerCancelled && services.controllerCancelled()) || cancelled();
    };
    auto failedOr = [&](IndexError e) { return failure(cancelled() ? IndexError::cancelled : e); };

    applySettings(configDict, *project, services);
    if (cancelled()) return failure(IndexError::cancelled);
    if (!FilesystemIndexer::syncToFilesystem(project, configDict, stop))
        return failedOr(IndexError::filesystemSyncFailed);
    LPProjectRootFolder* root = project->rootFolder();
    if (!root) return failure(IndexError::entityCreationFailed);
    if (!FilesystemIndexer::linkCreators(root, stop)) return failedOr(IndexError::creatorLinkingFailed);
    // Links are inserted without looking for existing ones, so these two flows suit a project that
    // has not been linked yet. Any other flow value adds no framework links.
    if (ObjectContext* context = project->context()) {
        if (flow == IndexFlow::project) linkToAllFrameworks(project, *context);
        else if (flow == IndexFlow::framework && dynamic_cast<LPFramework*>(project))
            linkToEverything(project, *context);
    }
    if (!ImportLinker::linkImports(project, stop)) return failedOr(IndexError::importLinkingFailed);
    if (services.syncManualImportLinks) services.syncManualImportLinks(*project, configDict);
    ImportLinker::pruneShadowItems(project);
    if (services.syncBuildSteps) services.syncBuildSteps(*project, configDict);
    if (!dynamic_cast<LPFramework*>(project) && services.exportSettingsFile) services.exportSettingsFile(*project);
    return std::nullopt;
}

// Check failure before using the result: project may be set even when the call failed, because it
// is stored before the later steps. Objects already inserted stay in the context on failure, so
// the caller has to deal with them.
MadeProject makeProject(const std::string& path, bool isFramework, ObjectContext& context,
                        const std::vector<std::string>& iconNames) {
    MadeProject made;
    ManagedObject* object = context.insertNewObject(isFramework ? "LPFramework" : "LPProject");
    auto* project = dynamic_cast<LPProject*>(object);
    if (!project) {
        made.failure = failure(IndexError::entityCreationFailed);
        return made;
    }
    made.project = project;
    auto* root = dynamic_cast<LPProjectRootFolder*>(context.insertNewObject("LPProjectRootFolder"));
    if (!root) {
        made.failure = failure(IndexError::entityCreationFailed);
        return made;
    }
    project->setUuid(makeUuidString());
    project->setDisplayValue(lastPathComponent(path));
    project->setCreationDate(dateNow());
    root->setInputFullPath(path);
    root->setInputFilename(lastPathComponent(path));
    root->setInputAbbreviatedPath(std::string("/"));
    root->setValid(true);
    root->setFileType(LPFileTypeFolder);
    root->setRepresentedProject(project);
    root->setParentProject(project);
    std::optional<Bytes> alias = bookmarkData(path);
    // stat follows symbolic links, so a link to a folder is accepted, while a plain file or a
    // missing path ends in bookmarkUnavailable.
    struct stat st {};
    if (!alias || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        indexingLog("Unable to create a bookmark for this path: " + path + " Error: not a folder that can be examined");
        made.failure = failure(IndexError::bookmarkUnavailable);
        return made;
    }
    root->setAlias(*alias);
    project->setIconImageName(randomIconName(iconNames, 25));
    const char* templateName = isFramework ? "FetchFrameworksGroup" : "FetchProjectsGroup";
    std::optional<std::vector<ManagedObject*>> groups = FetchTemplates::run(context, templateName);
    LPGroup* group = groups && !groups->empty() ? dynamic_cast<LPGroup*>(groups->front()) : nullptr;
    if (!group) {
        indexingLog(std::string("Unable to fetch the ") + templateName + " group while adding a project at path: " +
                    path);
        made.failure = failure(IndexError::groupMissing);
        return made;
    }
    // The child count becomes the new index: a group with three children gives 3. It is read
    // before setParentGroup so that the new project cannot be included in the count.
    project->setSortIndex(static_cast<std::int64_t>(group->children().size()));
    project->setParentGroup(group);
    return made;
}

// Returns nullopt both for a missing file and for one that cannot be read, but logs only the
// second, since having no config file is normal. describing is used only in the log message.
std::optional<Value::Dictionary> readSettings(const std::string& path, const std::string& describing) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    ProjectConfigFileResult r = ProjectConfigFile::verifiedSettings(path);
    if (!r.settings) {
        indexingLog("An error occurred while reading the config file for the project at: " + describing +
                    ". The configuration file was ignored.");
        return std::nullopt;
    }
    return r.settings;
}

// Counts the entries directly under "files". Absent settings, a missing key or a null dictionary
// pointer count as not large, and a count equal to the threshold counts as large.
bool SettingsRelease::isLarge(const std::optional<Value::Dictionary>& settings) {
    if (!settings) return false;
    auto files = settings->find("files");
    const Value::Dictionary* entries = files != settings->end() ? files->second.dictionaryPtr() : nullptr;
    return entries && entries->size() >= largeFileEntryCount;
}

// The size has to be tested before the reset, which empties settings_. The reset comes before the
// release request so that the dictionary's memory is already free by then.
SettingsRelease::~SettingsRelease() {
    if (!isLarge(settings_)) return;
    settings_.reset();
    releaseFreeMemorySoon();
}

// The first file that reads successfully wins: the visible name, then the hidden one, then the
// previous version's file. A visible file that fails to read is logged and the search goes on to
// the hidden one.
std::optional<Value::Dictionary> settingsForFolder(
    const std::string& folder,
    const std::function<std::optional<Value::Dictionary>(const Value::Dictionary&)>& convertPreviousVersion) {
    if (auto d = readSettings(appendingPathComponent(folder, "config.pelorin3"), folder)) return d;
    if (auto d = readSettings(appendingPathComponent(folder, ".config.pelorin3"), folder)) return d;
    // Without a converter the old file is not even opened, as its contents could not be used.
    if (!convertPreviousVersion) return std::nullopt;
    // The previous version's file passes the same reader and checks as a
    // current one; its conversion then brings it up to this build.
    std::string old = appendingPathComponent(folder, "config.pelorin");
    struct stat st {};
    if (::stat(old.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    ProjectConfigFileResult r = ProjectConfigFile::verifiedSettings(old, std::uint64_t{0});
    if (!r.settings) {
        indexingLog("An error occurred while reading the config file for the project at: " + folder +
                    ". The configuration file was ignored.");
        return std::nullopt;
    }
    return convertPreviousVersion(*r.settings);
}

std::string settingsFilePath(LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath) return {};
    LPProjectSettings* settings = project->settings();
    bool hidden = settings && settings->hideConfigFile().value_or(false);
    return appendingPathComponent(*rootPath, hidden ? ".config.pelorin3" : "config.pelorin3");
}

std::optional<Value::Dictionary> settingsForProject(LPProject* project) {
    const std::string path = settingsFilePath(project);
    if (path.empty()) return std::nullopt;
    return readSettings(path, deletingLastPathComponent(path));
}

// A failed fetch gives an empty list, so callers cannot tell it from a store without projects.
// Deleted objects that the fetch still returns are skipped.
std::vector<LPProject*> allProjectsAndFrameworks(ObjectContext& context) {
    std::optional<std::vector<ManagedObject*>> all = FetchTemplates::run(context, "FetchAllProjectsAndFrameworks");
    std::vector<LPProject*> out;
    if (!all) return out;
    for (ManagedObject* o : *all)
        if (auto* p = dynamic_cast<LPProject*>(o); p && !p->isDeleted()) out.push_back(p);
    return out;
}

namespace {

void insertFrameworkLink(ObjectContext& context, LPProject* project, LPFramework* framework) {
    auto* link = context.insert<LPProjectFrameworkLink>();
    link->setProject(project);
    link->setFramework(framework);
    link->setEnabled(true);
}

}  // namespace

void linkToAllFrameworks(LPProject* project, ObjectContext& context) {
    if (!project) return;
    // The item != project test matters when the project is itself a framework, which would
    // otherwise be linked to itself.
    for (LPProject* item : allProjectsAndFrameworks(context))
        if (auto* framework = dynamic_cast<LPFramework*>(item); framework && item != project)
            insertFrameworkLink(context, project, framework);
}

// Each other framework gets a link in both directions, while an ordinary project only gets one to
// this framework. With two other frameworks and three projects that makes 2 * 2 + 3 = 7 links.
void linkToEverything(LPProject* frameworkProject, ObjectContext& context) {
    auto* framework = dynamic_cast<LPFramework*>(frameworkProject);
    if (!framework) return;
    for (LPProject* item : allProjectsAndFrameworks(context)) {
        if (item == framework) continue;
        if (auto* other = dynamic_cast<LPFramework*>(item)) {
            insertFrameworkLink(context, framework, other);
            insertFrameworkLink(context, other, framework);
        } else {
            insertFrameworkLink(context, item, framework);
        }
    }
}

// Picks from the first limit names. With 40 names and a limit of 25 the index runs from 0 to 24;
// with 10 names it runs from 0 to 9. A missing or zero limit means the whole list.
std::string randomIconName(const std::vector<std::string>& names, std::optional<std::size_t> limit) {
    if (names.empty()) return "brackets_gray";
    std::size_t bound = names.size();
    if (limit && *limit > 0 && *limit < bound) bound = *limit;
    // One engine per thread, seeded on first use, so concurrent calls need no lock.
    static thread_local std::mt19937 engine{std::random_device{}()};
    // Both ends of the range are inclusive, hence bound - 1. The empty check above keeps that
    // subtraction from wrapping around.
    std::uniform_int_distribution<std::size_t> pick(0, bound - 1);
    return names[pick(engine)];
}

}  // namespace pelorin::ProjectIndexer
