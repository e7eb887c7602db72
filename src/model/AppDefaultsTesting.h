#pragma once
// What the tests of the shipped defaults share: where the source tree keeps
// the "AppDefaults" property list, and the PurgeCSS settings with their kinds.
// Header only; used by *_test.cpp.
#include <filesystem>
#include <span>

#include "model/ConfigFileKeyTables.h"
#include "model/PSKeys.h"
#include "BuildPaths.h"

namespace pelorin::testing {

inline std::filesystem::path appDefaultsPlistPath() {
    return std::filesystem::path(PELORIN_SOURCE_DIR) / "resources" / "AppDefaults.plist";
}

inline std::span<const SettingKeySpec> purgeCSSKeySpecs() {
    namespace P = PSDictKey::ProjectSettings::PurgeCSSSettings;
    static const SettingKeySpec keys[] = {
        {P::contentEntries, SettingKind::StringList},
        {P::safelistEntries, SettingKind::StringList},
        {P::blocklistEntries, SettingKind::StringList},
        {P::skippedEntries, SettingKind::StringList},
        {P::removeFontFace, SettingKind::Number},
        {P::removeKeyframes, SettingKind::Number},
        {P::removeVariables, SettingKind::Number},
    };
    return keys;
}

}  // namespace pelorin::testing
