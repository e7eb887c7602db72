#pragma once
// The value form of a project's PurgeCSS settings, as the PostCSS step
// reads them: lists without a value are empty, switches without one false.
#include <string>
#include <vector>

namespace pelorin {

class LPPurgeCSSSettings;

struct PurgeCSSSettings {
    std::vector<std::string> contentEntries;
    std::vector<std::string> safelistEntries;
    std::vector<std::string> blocklistEntries;
    std::vector<std::string> skippedEntries;
    bool removeFontFace = false;
    bool removeKeyframes = false;
    bool removeVariables = false;

    PurgeCSSSettings() = default;
    explicit PurgeCSSSettings(const LPPurgeCSSSettings& entity);

    friend bool operator==(const PurgeCSSSettings&, const PurgeCSSSettings&) = default;
};

}  // namespace pelorin
