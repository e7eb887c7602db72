/*
 * Keeps a project's build environment setting and the NODE_ENV entry among its environment
 * variables in agreement. The priority says which side wins: either the entry's value sets the
 * build environment, or the build environment rewrites the entry. Without any NODE_ENV entry
 * nothing changes, and none is added.
 */
#include "model/BuildEnvironment.h"

#include <optional>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

constexpr const char* kSeparator = ":::";
constexpr const char* kNodeEnvPrefix = "NODE_ENV:::";


}  // namespace

void BuildEnvironment::syncBuildEnvironmentWithNodeEnv(LPProjectSettings& settings,
                                                       ProjectSettingsEnvironmentSyncPriority priority) {
    std::optional<std::vector<std::string>> entries = settings.environmentVariableEntries();
    if (!entries) return;
    const std::string* first = nullptr;
    for (const std::string& entry : *entries) {
        if (entry.find(kNodeEnvPrefix) != std::string::npos) {
            first = &entry;
            break;
        }
    }
    if (!first) return;

    if (priority == ProjectSettingsEnvironmentSyncPriority::nodeEnvValue) {
        // The value is the second piece between separators.
        const std::string& entry = *first;
        // The 3 is the separator's length. In "NODE_ENV:::Production:::x" the value runs from 11
        // up to 21, giving "Production"; with no second separator it runs to the end.
        const std::size_t start = entry.find(kSeparator) + 3;
        const std::size_t end = entry.find(kSeparator, start);
        const std::string value = entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (equalsIgnoringASCIICase(value, "production")) {
            settings.setBuildEnvironment(LPBuildEnvironmentProduction);
        } else if (equalsIgnoringASCIICase(value, "development")) {
            settings.setBuildEnvironment(LPBuildEnvironmentDevelopment);
        }
        // Any other value, such as "staging", leaves the build environment as it was.
        return;
    }

    // A project that has no build environment set has nothing to impose, so its entries stay; the
    // fallback on the next line is therefore not used to invent one.
    if (!settings.buildEnvironment()) return;
    const LPBuildEnvironment environment = settings.buildEnvironmentOr(LPBuildEnvironmentProduction);
    std::vector<std::string> updated;
    for (const std::string& entry : *entries) {
        // Entries for other variables are kept unchanged and in their order.
        if (entry.rfind(kNodeEnvPrefix, 0) != 0) {
            updated.push_back(entry);
        } else if (environment == LPBuildEnvironmentProduction) {
            updated.emplace_back("NODE_ENV:::production");
        } else if (environment == LPBuildEnvironmentDevelopment) {
            updated.emplace_back("NODE_ENV:::development");
        }
    }
    if (!updated.empty()) settings.setEnvironmentVariableEntries(updated);
}

}  // namespace pelorin
