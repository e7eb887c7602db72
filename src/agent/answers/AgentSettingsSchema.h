#pragma once
// The one derivation of setting descriptors from the object model's entity
// descriptions: which settings a project, a language, a group of rows or a
// file holds, of what type, and what writing one does to existing files.
// Reading a model attribute as an agent value, turning an agent value back
// into what the model stores, and deciding which values a setting accepts
// live here too. Nothing is cached; main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/wire/AgentSettingValue.h"
#include "platform/Value.h"
#include "shared/LPConstants.h"

namespace pelorin {

class EntityDescription;
class LPProject;
class ManagedObject;
class ObjectContext;
struct AttributeDescription;

struct AgentSettingsGroupDescriptor {
    std::string name;
    std::string relationship;
    std::optional<std::string> rowIdentityName;
    bool hasRows() const { return rowIdentityName.has_value(); }
    bool operator==(const AgentSettingsGroupDescriptor&) const = default;
};

struct AgentLanguageEntry {
    std::string code;
    std::string relationship;
    LPFileType fileTypeMask = LPFileTypeNone;
};

class AgentSettingsSchema {
public:
    static constexpr const char* userDefinedLanguage = "userDefined";
    static constexpr const char* outputRulePrefix = "autoOutput";

    // The 20 language codes in ascending order of code.
    static const std::vector<AgentLanguageEntry>& languages();
    static const AgentLanguageEntry* language(const std::string& code);
    static const std::vector<AgentSettingsGroupDescriptor>& groups();
    static std::optional<AgentSettingsGroupDescriptor> group(const std::string& name);

    static const EntityDescription* projectSettingsEntity(const ObjectContext* context);
    static std::vector<AgentSettingDescriptor> projectDescriptors(const EntityDescription& settingsEntity);
    static const EntityDescription* languageEntity(const std::string& code, const EntityDescription& settingsEntity);
    static std::vector<AgentSettingDescriptor> languageDescriptors(const std::string& code,
                                                                   const EntityDescription& settingsEntity);
    // One attribute of the language's defaults, as languageDescriptors gives it.
    static AgentSettingDescriptor languageDescriptor(const AttributeDescription& attribute, const std::string& code);
    static std::vector<AgentSettingDescriptor> groupDescriptors(const AgentSettingsGroupDescriptor& group,
                                                                const EntityDescription& settingsEntity);
    static std::optional<AgentSettingDescriptor> descriptor(const std::string& name,
                                                            const std::optional<std::string>& language,
                                                            const std::optional<std::string>& group,
                                                            const LPProject* project);
    static std::vector<AgentSettingDescriptor> descriptors(const LPProject* project);

    static std::vector<std::string> withheldFileNames(const EntityDescription& fileEntity);
    static std::vector<AgentSettingDescriptor> fileDescriptors(const EntityDescription& fileEntity,
                                                               const std::optional<std::string>& language);
    static std::vector<AgentSettingDescriptor> fileDescriptors(const std::string& language,
                                                               const ObjectContext* context);
    static std::vector<LPFileType> singleTypes(LPFileType mask);

    static AgentSettingValueType valueType(const AttributeDescription& attribute);
    static AgentSettingPropagation propagation(const std::string& name);
    static AgentSettingValue value(const AgentSettingDescriptor& descriptor, const ManagedObject& object);
    static AgentSettingValue value(AgentSettingValueType type, const Value& stored);
    static Value storedValue(const AgentSettingValue& value);
    static bool accepts(const AgentSettingValue& value, AgentSettingValueType type);
    // Why the value of the setting `name` of objects of `entity` is not one
    // the setting takes (an enumerated setting's unknown number, a number out
    // of its range); nullopt when it is, or when `entity` is null.
    static std::optional<std::string> limitRefusal(const std::string& name, const AgentSettingValue& value,
                                                   const EntityDescription* entity);
    // "boolean", "integer", ... as descriptors name them.
    static std::string typeName(AgentSettingValueType type);
};

}  // namespace pelorin
