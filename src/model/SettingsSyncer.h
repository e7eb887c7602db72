#pragma once
// Applying a project configuration dictionary (the top-level object of
// "config.pelorin3") to a project's entities, and the place and bytes of
// the project's configuration file. Stateless: every function works on the
// entities it is handed, in their own context, on the caller's thread.
//
// The other parts of applying a file live beside this class: HookSync
// (hooks and their approval), BuildSteps, UserLanguages,
// LanguageSettingsCopy and ManualLinksRestore. All of them report problems
// as single lines through SettingsSyncer::log, which goes to the sink the
// model controller connects (standard output until one is set).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

class LPFile;
class LPProject;
class LPProjectSettings;
class UserDefaults;

class SettingsSyncer {
public:
    using LogSink = std::function<void(const std::string& line)>;
    // Replaces the sink of the model's messages; an empty sink restores
    // standard output. Thread-safe.
    static void setLogSink(LogSink sink);
    static void log(const std::string& line);

    // Chooses a built-in project icon at random (the indexer's choice).
    using RandomIconName = std::function<std::string()>;
    // The icon used when no chooser is given.
    static constexpr const char* kFallbackIconName = "brackets_gray";

    // Display name, icon and dates from "projectAttributes"; a value of the
    // wrong kind is skipped on its own.
    static void applyProjectAttributes(const Value::Dictionary* configuration, LPProject& project,
                                       const RandomIconName& randomIcon = {});
    // An icon name: a built-in name as it is; "/path" names an image file
    // below the project's root folder and is kept only when such a file
    // exists inside the project. Otherwise the project gets a random
    // built-in icon and iconImageWasSetByUser becomes false.
    static void applyIconName(const std::string& name, LPProject& project, const RandomIconName& randomIcon = {});

    // Creates the project's settings entity when missing and fills it (with
    // its languages, lists and presets) from the whole configuration
    // dictionary, the user defaults and the canonical dictionary.
    static void populateSettingsEntity(LPProject& project, const Value::Dictionary* configuration,
                                       const Value::Dictionary& userDefaults, const Value::Dictionary& canonical);
    static void populateSettingsEntity(LPProject& project, const Value::Dictionary* configuration,
                                       const UserDefaults& userDefaults);
    // The shipped "AppDefaults.plist" of the resources folder; empty when
    // missing or not a dictionary. Read once.
    static const Value::Dictionary& canonicalDefaults();
    // A build folder name the configuration file brought that may not be
    // one (see BuildFolderName) is ignored with a log line: the project
    // keeps `before`, else the user's default or the shipped name, else
    // builds without a build folder.
    static void keepBuildFolderNameAcceptable(const LPProject& project, LPProjectSettings& settings,
                                              const std::optional<std::string>& before,
                                              const Value::Dictionary& userDefaults,
                                              const Value::Dictionary& canonical);

    // Paths a file gives relative to the project's root folder: the full,
    // standardised path, or nothing (with a log line naming `what`) when it
    // leads outside the project or the project has no root path.
    static std::optional<std::string> pathInsideProject(const LPProject& project, std::string_view relativePath,
                                                        std::string_view what);
    // The project's files (never folders) below its root folder, by full path.
    static std::map<std::string, LPFile*> filesByFullPath(const LPProject& project);
};

}  // namespace pelorin
