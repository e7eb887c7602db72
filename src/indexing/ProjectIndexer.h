#pragma once
// The per-project indexing driver: runs the fixed sequence that brings one
// project or framework in line with its folder and its configuration file
// (settings, file walk, creator links, framework links, import links,
// hand-made links, shadow pruning, build steps, configuration-file export),
// creates the entities of a folder being added, reads a folder's
// configuration file and links projects and frameworks to each other.
//
// Stateless. The model controller runs it inside its work context; what the
// sequence needs of the controller comes through Services.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "indexing/IndexFlow.h"
#include "platform/Value.h"

namespace pelorin {

class LPProject;
class ObjectContext;

namespace ProjectIndexer {

enum class IndexError : std::int64_t {
    cancelled = 0,
    bookmarkUnavailable = 1,
    groupMissing = 2,
    filesystemSyncFailed = 3,
    creatorLinkingFailed = 4,
    importLinkingFailed = 5,
    entityCreationFailed = 6,
};
// The text the user sees.
std::string description(IndexError error);

struct IndexFailure {
    IndexError error;
    std::string description() const { return ProjectIndexer::description(error); }
};

// What the sequence uses of the model controller and the settings code.
// Every member may be empty: that step is then left out.
struct Services {
    // Display name, icon and dates from "projectAttributes".
    std::function<void(const Value::Dictionary* configuration, LPProject& project)> applyProjectAttributes;
    // Creates the settings entity when missing and fills it.
    std::function<void(LPProject& project, const Value::Dictionary* configuration)> populateSettings;
    // Brings the hooks in line with the file; returns the names of the hooks
    // that were switched off for lack of approval.
    std::function<std::vector<std::string>(LPProject& project, const Value::Dictionary& configuration)> syncHooks;
    std::function<void(const std::vector<std::string>& names, LPProject& project)> warnAboutUnapprovedHooks;
    // After the settings came from the file: switches the project's external
    // server off when its address is not approved here; returns the
    // address when it did.
    std::function<std::optional<std::string>(LPProject& project)> disableUnapprovedExternalServer;
    std::function<void(const std::string& address, LPProject& project)> warnAboutUnapprovedExternalServer;
    // A new project's settings came from this computer's defaults: the
    // external server they name is approved.
    std::function<void(LPProject& project)> approveExternalServer;
    // After the settings came from the file: the names of the project's
    // environment variables that are held back for lack of approval (none
    // when they are approved).
    std::function<std::vector<std::string>(LPProject& project)> heldEnvironmentVariables;
    std::function<void(const std::vector<std::string>& names, LPProject& project)> warnAboutHeldEnvironmentVariables;
    // A new project's environment variables came from this computer's
    // defaults: they are approved.
    std::function<void(LPProject& project)> approveEnvironmentVariables;
    std::function<void(LPProject& project)> installDefaultHooks;
    std::function<void(LPProject& project, const Value::Dictionary* configuration)> syncManualImportLinks;
    std::function<void(LPProject& project, const Value::Dictionary* configuration)> syncBuildSteps;
    std::function<bool(LPProject& project)> exportSettingsFile;
    // True when the controller is gone or its cancel flag is set.
    std::function<bool()> controllerCancelled;
    // Where the sequence's log lines go (the indexing log when empty).
    std::function<void(const std::string&)> log;
};

// Runs the sequence; nothing when it ran to the end.
std::optional<IndexFailure> index(LPProject* project, IndexFlow flow, const Value::Dictionary* configDict,
                                  const Services& services, const std::function<bool()>& isCancelled);

// Inserts the project (a framework when asked), its root folder with a
// bookmark, an icon and a place in the sidebar. `iconNames` is the
// "projectIconImageNames" list (may be empty).
struct MadeProject {
    LPProject* project = nullptr;
    std::optional<IndexFailure> failure;
};
MadeProject makeProject(const std::string& path, bool isFramework, ObjectContext& context,
                        const std::vector<std::string>& iconNames = {});

std::optional<Value::Dictionary> settingsForFolder(const std::string& folderPath,
                                                   const std::function<std::optional<Value::Dictionary>(
                                                       const Value::Dictionary&)>& convertPreviousVersion = {});
std::optional<Value::Dictionary> settingsForProject(LPProject* project);
// The configuration file settingsForProject reads; empty without a root folder.
std::string settingsFilePath(LPProject* project);
std::optional<Value::Dictionary> readSettings(const std::string& path, const std::string& describing);

// Lets go of settings read from a configuration file when it goes out of
// scope (declare it after them). The settings of a large file (thousands of
// file entries) take hundreds of megabytes, which the allocator keeps
// resident once freed: after such settings go, the free memory is given back
// to the system (releaseFreeMemorySoon).
class SettingsRelease {
public:
    explicit SettingsRelease(std::optional<Value::Dictionary>& settings) : settings_(settings) {}
    ~SettingsRelease();
    SettingsRelease(const SettingsRelease&) = delete;
    SettingsRelease& operator=(const SettingsRelease&) = delete;

    // File entries from this many on make settings large.
    static constexpr std::size_t largeFileEntryCount = 5000;
    static bool isLarge(const std::optional<Value::Dictionary>& settings);

private:
    std::optional<Value::Dictionary>& settings_;
};

void linkToAllFrameworks(LPProject* project, ObjectContext& context);
void linkToEverything(LPProject* framework, ObjectContext& context);
std::vector<LPProject*> allProjectsAndFrameworks(ObjectContext& context);
// A random element of `names` among its first `limit` (all when none);
// "brackets_gray" for an empty list.
std::string randomIconName(const std::vector<std::string>& names, std::optional<std::size_t> limit);

}  // namespace ProjectIndexer

}  // namespace pelorin
