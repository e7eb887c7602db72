/*
 * Carries the values of a project's configuration dictionary into the project entity and its
 * settings entity, and decides what happens to values that cannot be used. Attributes are checked
 * one by one, so a bad one leaves the others in force. Settings are filled from the configuration,
 * the user defaults and the shipped defaults; the build folder name is then checked against the
 * source folder name and replaced if refused. Paths from the configuration pass through one
 * containment check below the project's root. Refused build folder names and paths outside the
 * project are reported through the log sink, the one piece of changeable state here, which a mutex
 * guards.
 */
#include "model/SettingsSyncer.h"

#include <filesystem>
#include <iostream>
#include <mutex>

#include "model/BuildEnvironment.h"
#include "model/BuildFolderName.h"
#include "model/ConfigFileRepresentation.h"
#include "model/ConfigFileWriter.h"
#include "model/ConfigValueReads.h"
#include "model/Entities.h"
#include "model/ModelLookups.h"
#include "model/PSKeys.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/Plist.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

// A function-local static is built on first use, so logging also works while other static objects
// are still being initialised.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

SettingsSyncer::LogSink& installedSink() {
    static SettingsSyncer::LogSink sink;
    return sink;
}

using configvalues::isNumberLike;
using configvalues::member;

// Gives an empty string both for a project without a root folder and for a root folder without a
// path; callers test for emptiness.
std::string rootPathOf(const LPProject& project) {
    LPProjectRootFolder* root = project.rootFolder();
    return root ? root->inputFullPath().value_or("") : std::string();
}

}  // namespace

void SettingsSyncer::setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(sink);
}

void SettingsSyncer::log(const std::string& line) {
    // The sink is copied under the lock and called after its release. The mutex is not recursive,
    // so a sink that logs or replaces the sink would otherwise deadlock. A line already under way
    // can still reach the old sink after setLogSink has returned.
    LogSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = installedSink();
    }
    if (sink) {
        sink(line);
    } else {
        std::cout << line << std::endl;
    }
}

void SettingsSyncer::applyProjectAttributes(const Value::Dictionary* configuration, LPProject& project,
                                            const RandomIconName& randomIcon) {
    if (!configuration) return;
    const Value* attributesValue = member(*configuration, PSDictKey::RootKey::projectAttributes);
    const Value::Dictionary* attributes = attributesValue ? attributesValue->dictionaryPtr() : nullptr;
    if (!attributes) return;
    namespace A = PSDictKey::ProjectAttributes;

    // The flag is the gate for the name: without a number-like flag the name is not looked at.
    // With the flag on and a name that is no text, the flag is still stored and the old name
    // stays.
    if (const Value* byUser = member(*attributes, A::displayValueSetByUser); isNumberLike(byUser)) {
        const bool setByUser = byUser->toBool().value_or(false);
        project.setDisplayValueWasSetByUser(setByUser);
        const Value* name = member(*attributes, A::displayValue);
        if (setByUser && name && name->isString()) project.setDisplayValue(*name->stringPtr());
    }
    if (const Value* byUser = member(*attributes, A::iconImageNameSetByUser); isNumberLike(byUser)) {
        project.setIconImageWasSetByUser(byUser->toBool().value_or(false));
    }
    // Comes after the flag above, because applyIconName may set that flag back to false; in the
    // reverse order the file's true would overwrite it.
    if (const Value* icon = member(*attributes, A::iconImageName); icon && icon->isString()) {
        applyIconName(*icon->stringPtr(), project, randomIcon);
    }
    if (const Value* created = member(*attributes, A::creationDate); created && created->isNumber()) {
        project.setCreationDate(Date{*created->toReal()});
    }
    if (const Value* built = member(*attributes, A::lastBuiltDate); built && built->isNumber()) {
        project.setLastBuiltDate(Date{*built->toReal()});
    }
}

void SettingsSyncer::applyIconName(const std::string& name, LPProject& project, const RandomIconName& randomIcon) {
    // The test for emptiness comes first, since front() on an empty string is undefined.
    if (name.empty() || name.front() != '/') {
        project.setIconImageName(name);
        return;
    }
    // The name is relative to the root folder despite its leading "/".
    std::optional<std::string> path = pathInsideProject(project, name, "project icon");
    // With an error code the check does not throw; a missing file or a folder counts as no icon
    // file.
    std::error_code ec;
    if (path && std::filesystem::is_regular_file(*path, ec)) {
        // Stores the name relative to the root, as the file gave it, not the full path found
        // above.
        project.setIconImageName(name);
        return;
    }
    project.setIconImageWasSetByUser(false);
    project.setIconImageName(randomIcon ? randomIcon() : std::string(kFallbackIconName));
}

void SettingsSyncer::populateSettingsEntity(LPProject& project, const Value::Dictionary* configuration,
                                            const Value::Dictionary& userDefaults,
                                            const Value::Dictionary& canonical) {
    ObjectContext* context = project.context();
    if (!context) return;
    LPProjectSettings* settings = project.settings();
    if (!settings) {
        settings = context->insert<LPProjectSettings>();
        if (!settings) return;
        settings->setParentProject(&project);
    }
    // Read before the settings are filled, since filling may overwrite the name that is needed as
    // the first replacement.
    const std::optional<std::string> buildFolderBefore = settings->buildFolderName();
    populateProjectSettings(*settings, configuration, userDefaults, canonical);
    // The tools see the NODE_ENV of the build environment the file chose, as
    // they do after a change in the window. The build environment decides,
    // so that reading the same file again comes to the same settings.
    BuildEnvironment::syncBuildEnvironmentWithNodeEnv(
        *settings, ProjectSettingsEnvironmentSyncPriority::buildEnvironmentValue);
    keepBuildFolderNameAcceptable(project, *settings, buildFolderBefore, userDefaults, canonical);
}

void SettingsSyncer::keepBuildFolderNameAcceptable(const LPProject& project, LPProjectSettings& settings,
                                                   const std::optional<std::string>& before,
                                                   const Value::Dictionary& userDefaults,
                                                   const Value::Dictionary& canonical) {
    const std::optional<std::string> name = settings.buildFolderName();
    const std::optional<std::string> source = settings.sourceFolderName();
    // Gives the reason for refusing a name, or nothing when it is acceptable. The source folder
    // name is the one now in the settings, so this runs after they are filled.
    const auto refusal = [&](const std::string& candidate) {
        return BuildFolderName::refusal(candidate,
                                        source ? std::optional<std::string_view>(*source) : std::nullopt);
    };
    if (!name) return;
    const std::optional<std::string> refused = refusal(*name);
    if (!refused) return;
    // The name kept is the one the project had, else the user's default,
    // else the shipped one; with none acceptable the build folder is off.
    std::vector<std::string> candidates;
    if (before) candidates.push_back(*before);
    // User defaults come before shipped ones, and the first acceptable candidate wins. With "a"
    // from before refused and "b" from the user accepted, "b" is kept and the shipped name is not
    // tried.
    for (const Value::Dictionary* dictionary : {&userDefaults, &canonical}) {
        auto it = dictionary->find(PSDictKey::ProjectSettings::buildFolderName);
        if (it != dictionary->end())
            if (const std::string* text = it->second.stringPtr()) candidates.push_back(*text);
    }
    std::optional<std::string> kept;
    for (const std::string& candidate : candidates)
        if (!refusal(candidate)) {
            kept = candidate;
            break;
        }
    log("The build folder \"" + *name + "\" in the configuration file of the project at " +
        rootPathOf(project) + " was ignored: " + *refused +
        (kept ? " The build folder stays \"" + *kept + "\"."
              : " The project builds without a build folder."));
    if (kept) {
        settings.setBuildFolderName(*kept);
    } else {
        // The refused name stays in the settings; the switch alone turns the build folder off.
        settings.setBuildFolderActive(false);
    }
}

void SettingsSyncer::populateSettingsEntity(LPProject& project, const Value::Dictionary* configuration,
                                            const UserDefaults& userDefaults) {
    populateSettingsEntity(project, configuration, userDefaults.dictionaryRepresentation(), canonicalDefaults());
}

const Value::Dictionary& SettingsSyncer::canonicalDefaults() {
    // The result is kept for the life of the process, including the empty dictionary of a failed
    // read.
    static const Value::Dictionary canonical = [] {
        std::optional<Value> plist = readPlistFile(resourcesDirectory() / "AppDefaults.plist");
        if (plist && plist->isDictionary()) return *plist->dictionaryPtr();
        return Value::Dictionary{};
    }();
    return canonical;
}

std::optional<std::string> SettingsSyncer::pathInsideProject(const LPProject& project,
                                                             std::string_view relativePath, std::string_view what) {
    const std::string root = standardizePath(rootPathOf(project));
    // Without a root, the joined path would start at the top of the file system. This case returns
    // without a log line.
    if (root.empty()) return std::nullopt;
    // Both sides are standardised before they are compared. With the root "/srv/site",
    // "/../outside.png" becomes "/srv/outside.png" and is refused.
    const std::string path = standardizePath(root + "/" + std::string(relativePath));
    if (!liesBelow(path, root)) {
        log("The " + std::string(what) + " \"" + std::string(relativePath) +
            "\" in the configuration file of the project at " + root + " lies outside the project and was ignored.");
        return std::nullopt;
    }
    return path;
}

std::map<std::string, LPFile*> SettingsSyncer::filesByFullPath(const LPProject& project) {
    std::map<std::string, LPFile*> files;
    LPProjectRootFolder* root = project.rootFolder();
    if (!root) return files;
    for (LPFilesystemItem* item : ModelLookups::items(root)) {
        // The kind check is what makes the static_cast below valid.
        if (!item || item->isDeleted() || !item->isKindOf(LPFile::entityName())) continue;
        if (std::optional<std::string> path = item->inputFullPath()) {
            // emplace keeps the first file when two items have the same path. The map holds plain
            // pointers and owns none of the files.
            files.emplace(*path, static_cast<LPFile*>(item));
        }
    }
    return files;
}

}  // namespace pelorin
