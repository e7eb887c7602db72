#pragma once
// The new-project defaults through the agent interface: their snapshot,
// a patch (whole or nothing) and their schema. They live in the user
// defaults: a project-wide default under its setting's name, one language's
// defaults as one dictionary under the language's relationship name.
// Main thread only.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/wire/AgentSettingsRecords.h"
#include "platform/Value.h"

namespace pelorin {

class EntityDescription;
class ModelController;
class UserDefaults;

class AgentDefaultsBroker {
public:
    AgentDefaultsBroker(ModelController& modelController, UserDefaults& defaults);

    AgentDefaultsSnapshot snapshot();
    AgentDefaultsOutcome apply(const AgentDefaultsPatch& patch);
    std::vector<AgentSettingDescriptor> schema(const std::optional<std::string>& language);

    // The values of a patch with its literals converted by the descriptors;
    // refuses unknown names and literals that do not convert.
    static AgentSettingValueMap resolvedValues(const AgentSettingValueMap& values,
                                               const std::map<std::string, std::string>& literals,
                                               const std::map<std::string, AgentSettingDescriptor>& descriptors);

    // Refuses the patch when a value names no descriptor or does not suit its
    // descriptor's type (a string list entry with a reserved delimiter, a date,
    // binary or unsupported value that is not a removal). With
    // `removalNeedsOptional`, removing a value that is not optional is refused too.
    static void refuseUnsuitableValues(const AgentSettingValueMap& values,
                                       const std::map<std::string, AgentSettingDescriptor>& descriptors,
                                       bool removalNeedsOptional, const EntityDescription* entity);

private:
    const EntityDescription& settingsEntity();
    // Writes the preferences file now; when that fails, gives `keys` back
    // the values they had in `before` (the persistent domain) and throws.
    void keepOrTakeBack(const Value::Dictionary& before, const std::vector<std::string>& keys);

    ModelController& model_;
    UserDefaults& defaults_;
};

}  // namespace pelorin
