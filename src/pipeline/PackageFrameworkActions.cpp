/*
 * Maps package actions and framework installs to the task group types they run as, and words their
 * activity entries. An action goes through groupType() and startMessage() at its start, and its
 * group type with the result's severity through packageEnd() or frameworkEnd() at its end. The
 * functions keep no state and start nothing themselves; packageQueueKey() alone looks at a
 * project.
 */
#include "pipeline/PackageFrameworkActions.h"

#include "model/Entities.h"

namespace pelorin {

using Type = BuildTaskGroupType;

BuildTaskGroupType PackageFrameworkActions::groupType(PackageActionType action) {
    switch (action) {
        case PackageActionType::uninstall:
            return Type::packageUninstall;
        case PackageActionType::update:
            return Type::packageUpdate;
        case PackageActionType::prune:
            return Type::packagePrune;
        // Both installs share one group type, so the type alone does not tell a forced install
        // from a plain one. With no default here, a compiler can warn about an action added to the
        // enum but not handled.
        case PackageActionType::install:
        case PackageActionType::forceInstall:
            break;
    }
    return Type::packageInstall;
}

std::string PackageFrameworkActions::verb(PackageActionType action) {
    switch (action) {
        case PackageActionType::uninstall:
            return "Uninstalling";
        case PackageActionType::update:
            return "Updating";
        case PackageActionType::prune:
            return "Pruning";
        case PackageActionType::install:
        case PackageActionType::forceInstall:
            break;
    }
    return "Installing";
}

bool PackageFrameworkActions::isNoOp(PackageActionType action,
                                     const std::optional<std::vector<std::string>>& packages) {
    // Applies to uninstall alone: an install, update or prune without a package list is still an
    // action to run, worded "Installing Packages..." and the like.
    return action == PackageActionType::uninstall && (!packages || packages->empty());
}

std::string PackageFrameworkActions::startMessage(PackageActionType action,
                                                  const std::optional<std::vector<std::string>>& packages) {
    // A missing list and an empty one are worded alike. One package is named, more are counted:
    // three for an update give "Updating 3 Packages...".
    const std::size_t count = packages ? packages->size() : 0;
    if (count == 0) return verb(action) + " Packages...";
    if (count == 1) {
        const std::string& name = packages->front();
        return verb(action) + " \"" + (name.empty() ? std::string("Unknown") : name) + "\"...";
    }
    return verb(action) + " " + std::to_string(count) + " Packages...";
}

ActionEndWording PackageFrameworkActions::packageEnd(BuildTaskGroupType type, LPCompilerResultType severity) {
    const char* base;
    const char* complete;
    switch (type) {
        case Type::packageInstall:
            base = "Installation", complete = "Installation Complete";
            break;
        case Type::packageUninstall:
            base = "Uninstall", complete = "Uninstall Complete";
            break;
        case Type::packageUpdate:
            base = "Updates", complete = "Updates Complete";
            break;
        // Prune has no case of its own, and any type not listed above is worded as pruning too, so
        // callers should pass only package group types.
        default:
            base = "Pruning", complete = "Pruning Complete";
            break;
    }
    // A result of none ends like a success. Warnings change the text but still let browsers
    // refresh; the remaining severities read as failed, as in "Updates Failed", and skip the
    // refresh.
    if (severity == LPCompilerResultType::success || severity == LPCompilerResultType::none)
        return {complete, false};
    if (severity == LPCompilerResultType::warning) return {std::string(complete) + " (With Warnings)", false};
    return {std::string(base) + " Failed", true};
}

BuildTaskGroupType PackageFrameworkActions::foundationGroupType(FoundationInstallType kind) {
    if (kind == FoundationInstallType::foundation5KindOne) return Type::installFoundationKindOne;
    if (kind == FoundationInstallType::foundation5KindTwo) return Type::installFoundationKindTwo;
    // Any other number ends up here, so the exact kind is lost: a kind of 5 becomes
    // installFoundationOtherKind, which foundationInstallKind() turns back into current, 0.
    return Type::installFoundationOtherKind;
}

std::optional<FoundationInstallType> PackageFrameworkActions::foundationInstallKind(BuildTaskGroupType type) {
    switch (type) {
        case Type::installFoundationKindOne:
            return FoundationInstallType::foundation5KindOne;
        case Type::installFoundationKindTwo:
            return FoundationInstallType::foundation5KindTwo;
        case Type::installFoundationOtherKind:
            return FoundationInstallType::current;
        // Nothing, rather than current, tells the caller that the group is no Foundation install
        // at all.
        default:
            return std::nullopt;
    }
}

std::string PackageFrameworkActions::frameworkStartMessage(BuildTaskGroupType type) {
    switch (type) {
        case Type::installSusy:
            return "Installing Susy Files...";
        case Type::installBourbon:
            return "Installing Bourbon Files...";
        case Type::installBitters:
            return "Installing Bitters Files...";
        case Type::installFoundationKindOne:
        case Type::installFoundationKindTwo:
        case Type::installFoundationOtherKind:
            return "Installing Foundation...";
        default:
            // An empty text marks a type that is no framework install.
            return {};
    }
}

std::optional<ActionEndWording> PackageFrameworkActions::frameworkEnd(BuildTaskGroupType type,
                                                                      LPCompilerResultType severity) {
    switch (type) {
        case Type::installSusy:
        case Type::installBourbon:
        case Type::installBitters:
            // Stricter than packageEnd(): only success counts, so a warning or a result of none
            // also ends as "Installation Failed" without a browser refresh.
            if (severity == LPCompilerResultType::success) return ActionEndWording{"Installed Files", false};
            return ActionEndWording{"Installation Failed", true};
        case Type::installFoundationKindOne:
        case Type::installFoundationKindTwo:
        case Type::installFoundationOtherKind:
            // The severity is not looked at for Foundation, so this wording does not tell whether
            // the install worked.
            return ActionEndWording{"Finished", false};
        default:
            return std::nullopt;
    }
}

std::string PackageFrameworkActions::packageQueueKey(LPProject* project) {
    if (project) {
        // An empty uuid is passed over like a missing one; otherwise all projects with an empty
        // uuid would share one key.
        if (auto uuid = project->uuid(); uuid && !uuid->empty()) return *uuid;
        if (auto* root = project->rootFolder())
            if (auto path = root->inputFullPath()) return *path;
    }
    // No project, or one with neither uuid nor root path, gets this common key, so the npm runs of
    // such projects wait for each other.
    return "unknown";
}

}  // namespace pelorin
