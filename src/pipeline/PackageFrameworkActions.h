#pragma once
// npm actions (install, uninstall, update, prune) and framework installs
// (Susy, Foundation, Bourbon, Bitters) run as task groups of their own
// types, so that they share the activity area, the list of active groups,
// the log and notifications. This is the pipeline's side: which group type
// an action runs as, and how its activity entry is worded at the start and
// at the end. The npm runs and the file copying belong to the package and
// framework engines.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log/LPCompilerResultType.h"
#include "pipeline/BuildTaskGroupType.h"

namespace pelorin {

class LPProject;

enum class PackageActionType : int { install = 0, forceInstall = 1, uninstall = 2, update = 3, prune = 4 };

// The Foundation install kind is passed to the installer unchanged; the
// group type only records it. `current` installs the current Foundation; the
// Foundation 5 kinds (and any other number) are refused by the installer.
enum class FoundationInstallType : std::int64_t { current = 0, foundation5KindOne = 1, foundation5KindTwo = 2 };
// The Susy major version of an install (and the number a project's
// susyVersion setting stores). Every number but 3 reads as Susy 2.
enum class SusyVersion : std::int64_t { susy2 = 2, susy3 = 3 };

// What the end of an action shows and whether browsers may be refreshed.
struct ActionEndWording {
    std::string message;
    bool skipBrowserRefresh = false;
    friend bool operator==(const ActionEndWording&, const ActionEndWording&) = default;
};

struct PackageFrameworkActions {
    static BuildTaskGroupType groupType(PackageActionType action);
    // "Installing", "Uninstalling", "Updating", "Pruning".
    static std::string verb(PackageActionType action);
    // "Installing Packages...", "Installing \"left-pad\"...", "Updating 3
    // Packages..."; no package list counts as none. An empty name reads
    // "Unknown".
    static std::string startMessage(PackageActionType action,
                                    const std::optional<std::vector<std::string>>& packages);
    // An uninstall with no packages does nothing at all.
    static bool isNoOp(PackageActionType action, const std::optional<std::vector<std::string>>& packages);
    // "Installation Complete", "... (With Warnings)", "... Failed"; a failure
    // refreshes no browser.
    static ActionEndWording packageEnd(BuildTaskGroupType type, LPCompilerResultType severity);

    // Foundation: kind 1 runs as type 7, kind 2 as type 6, any other as 8;
    // and back: 7 gives 1, 6 gives 2, 8 gives 0.
    static BuildTaskGroupType foundationGroupType(FoundationInstallType kind);
    static std::optional<FoundationInstallType> foundationInstallKind(BuildTaskGroupType type);
    // The start texts of the framework installs.
    static std::string frameworkStartMessage(BuildTaskGroupType type);
    // Susy, Bourbon, Bitters: "Installed Files" on success, else
    // "Installation Failed" with no browser refresh; Foundation: "Finished"
    // whatever happened; other types: nothing.
    static std::optional<ActionEndWording> frameworkEnd(BuildTaskGroupType type,
                                                        LPCompilerResultType severity);
    // Susy 3 for version 3, Susy 2 otherwise.
    static int susyMajorVersion(SusyVersion version) { return version == SusyVersion::susy3 ? 3 : 2; }

    // The key under which npm runs of one project wait for each other: the
    // project's uuid, else its root folder's path, else "unknown".
    static std::string packageQueueKey(LPProject* project);
};

}  // namespace pelorin
