#pragma once
// The kinds of task group: what one unit of build work does. The raw values
// are stored and passed between subsystems; a raw value of 16 or more is no
// type.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelorin {

enum class BuildTaskGroupType : int {
    processFiles = 0,  // run files through their chains, copy items set to copy
    optimizeImages = 1,
    checkSyntax = 2,       // check script syntax only
    runBuildStep = 3,      // one build-step script of a whole-project build
    cleanBuildFolder = 4,  // empty and re-create the build folder
    installSusy = 5,
    installFoundationKindTwo = 6,
    installFoundationKindOne = 7,
    installFoundationOtherKind = 8,
    installBourbon = 9,
    installBitters = 10,
    packageInstall = 11,       // npm install
    packageUninstall = 12,     // npm uninstall
    packageUpdate = 13,        // npm update
    packagePrune = 14,         // npm prune
    kitCompileStatement = 15,  // the one file a Kit "@compile" statement waits for
};

inline constexpr int toInt(BuildTaskGroupType type) { return static_cast<int>(type); }

// The type of a raw value; nothing for values outside 0...15.
inline constexpr std::optional<BuildTaskGroupType> buildTaskGroupTypeFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 15) return std::nullopt;
    return static_cast<BuildTaskGroupType>(static_cast<int>(raw));
}

// Framework installs (5 to 10) and npm actions (11 to 14).
inline constexpr bool isFrameworkInstall(BuildTaskGroupType type) {
    return toInt(type) >= 5 && toInt(type) <= 10;
}
inline constexpr bool isPackageAction(BuildTaskGroupType type) {
    return toInt(type) >= 11 && toInt(type) <= 14;
}
// Whether the end of a group of this type may refresh connected browsers.
inline constexpr bool mayRefreshBrowsers(BuildTaskGroupType type) {
    switch (type) {
        case BuildTaskGroupType::processFiles:
        case BuildTaskGroupType::optimizeImages:
        case BuildTaskGroupType::checkSyntax:
        case BuildTaskGroupType::packageInstall:
        case BuildTaskGroupType::packageUpdate:
            return true;
        default:
            return false;
    }
}

}  // namespace pelorin
