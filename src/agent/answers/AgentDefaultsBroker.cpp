#include "agent/answers/AgentDefaultsBroker.h"

#include "agent/answers/AgentSettingsBroker.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/AgentSettingsSchema.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

namespace pelorin {

AgentDefaultsBroker::AgentDefaultsBroker(ModelController& modelController, UserDefaults& defaults)
    : model_(modelController), defaults_(defaults) {}

const EntityDescription& AgentDefaultsBroker::settingsEntity() {
    const EntityDescription* e = AgentSettingsSchema::projectSettingsEntity(model_.contexts().mainContext());
    if (!e) throw AgentSettingsError::settingsUnavailable();
    return *e;
}

std::vector<AgentSettingDescriptor> AgentDefaultsBroker::schema(const std::optional<std::string>& language) {
    const EntityDescription& entity = settingsEntity();
    if (language) {
        if (!AgentSettingsSchema::language(*language)) throw AgentSettingsError::unknownLanguage(*language);
        return AgentSettingsSchema::languageDescriptors(*language, entity);
    }
    std::vector<AgentSettingDescriptor> out = AgentSettingsSchema::projectDescriptors(entity);
    for (const auto& entry : AgentSettingsSchema::languages()) {
        auto more = AgentSettingsSchema::languageDescriptors(entry.code, entity);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

AgentDefaultsSnapshot AgentDefaultsBroker::snapshot() {
    const EntityDescription& entity = settingsEntity();
    AgentDefaultsSnapshot out;
    for (const auto& d : AgentSettingsSchema::projectDescriptors(entity))
        out.project[d.name] = AgentSettingsSchema::value(d.valueType, defaults_.objectForKey(d.name));
    for (const auto& entry : AgentSettingsSchema::languages()) {
        Value stored = defaults_.objectForKey(entry.relationship);
        const Value::Dictionary* dict = stored.dictionaryPtr();
        AgentSettingValueMap values;
        for (const auto& d : AgentSettingsSchema::languageDescriptors(entry.code, entity)) {
            const Value* member = dict ? stored.find(d.name) : nullptr;
            values[d.name] = member ? AgentSettingsSchema::value(d.valueType, *member) : AgentSettingValue::absent();
        }
        out.languages[entry.code] = std::move(values);
    }
    return out;
}

AgentSettingValueMap AgentDefaultsBroker::resolvedValues(
    const AgentSettingValueMap& values, const std::map<std::string, std::string>& literals,
    const std::map<std::string, AgentSettingDescriptor>& descriptors) {
    AgentSettingValueMap out = values;
    std::vector<std::string> unknown, mistyped;
    for (const auto& [name, text] : literals) {
        auto it = descriptors.find(name);
        if (it == descriptors.end()) {
            unknown.push_back(name);
            continue;
        }
        std::optional<AgentSettingValue> v = AgentSettingsBroker::coerce(text, it->second.valueType);
        if (!v) {
            mistyped.push_back(std::string(name)
                                   .append("=")
                                   .append(text)
                                   .append(" (expected ")
                                   .append(AgentSettingsSchema::typeName(it->second.valueType))
                                   .append(")"));
            continue;
        }
        out[name] = *v;
    }
    if (!unknown.empty() || !mistyped.empty()) throw AgentSettingsError::patchRefused(unknown, mistyped, {});
    return out;
}

void AgentDefaultsBroker::refuseUnsuitableValues(
    const AgentSettingValueMap& values, const std::map<std::string, AgentSettingDescriptor>& descriptors,
    bool removalNeedsOptional, const EntityDescription* entity) {
    std::vector<std::string> unknown, mistyped;
    for (const auto& [name, value] : values) {
        auto it = descriptors.find(name);
        if (it == descriptors.end()) {
            unknown.push_back(name);
            continue;
        }
        const AgentSettingDescriptor& d = it->second;
        if (value.kind() == AgentSettingValue::Case::list && d.valueType == AgentSettingValueType::stringList) {
            if (auto bad = AgentSettingsBroker::entryWithReservedDelimiter(
                    std::get<std::vector<std::string>>(value.storage()))) {
                mistyped.push_back(name + " (the entry \"" + *bad + "\" contains a reserved delimiter)");
            }
            continue;
        }
        const bool unwritable = d.valueType == AgentSettingValueType::date ||
                                d.valueType == AgentSettingValueType::binary ||
                                d.valueType == AgentSettingValueType::unsupported;
        if (!AgentSettingsSchema::accepts(value, d.valueType) || (unwritable && !value.isAbsent()) ||
            (removalNeedsOptional && value.isAbsent() && !d.isOptional))
            mistyped.push_back(name + " (expected " + AgentSettingsSchema::typeName(d.valueType) + ")");
        else if (std::optional<std::string> refusal = AgentSettingsSchema::limitRefusal(name, value, entity))
            mistyped.push_back(*refusal);
    }
    if (!unknown.empty() || !mistyped.empty()) throw AgentSettingsError::patchRefused(unknown, mistyped, {});
}

void AgentDefaultsBroker::keepOrTakeBack(const Value::Dictionary& before, const std::vector<std::string>& keys) {
    std::string error;
    if (defaults_.synchronize(&error)) return;
    for (const std::string& key : keys) {
        auto it = before.find(key);
        if (it != before.end())
            defaults_.set(key, it->second);
        else
            defaults_.remove(key);
    }
    throw AgentSettingsError::preferencesNotWritten(defaults_.file().string(), error);
}

AgentDefaultsOutcome AgentDefaultsBroker::apply(const AgentDefaultsPatch& patch) {
    if (patch.values.empty() && patch.literals.empty()) throw AgentSettingsError::nothingToChange();
    const EntityDescription& entity = settingsEntity();
    const AgentLanguageEntry* language = nullptr;
    if (patch.language) {
        language = AgentSettingsSchema::language(*patch.language);
        if (!language) throw AgentSettingsError::unknownLanguage(*patch.language);
    }
    std::map<std::string, AgentSettingDescriptor> descriptors;
    for (auto& d : language ? AgentSettingsSchema::languageDescriptors(language->code, entity)
                            : AgentSettingsSchema::projectDescriptors(entity))
        descriptors.emplace(d.name, d);

    AgentSettingValueMap values = resolvedValues(patch.values, patch.literals, descriptors);
    refuseUnsuitableValues(values, descriptors, false,
                           language ? AgentSettingsSchema::languageEntity(language->code, entity) : &entity);
    // A new project takes these folders as its own: they stay inside it.
    if (!language) AgentSettingsBroker::refuseFoldersLeadingOutside(values);

    // The whole patch reaches the preferences file in one write before the
    // answer, or none of it stays.
    const Value::Dictionary before = defaults_.persistentDomain();
    std::vector<std::string> touched;
    UserDefaults::WriteBatch batch(defaults_);
    AgentDefaultsOutcome outcome;
    if (!language) {
        for (const auto& [name, value] : values) {
            touched.push_back(name);
            if (value.isAbsent())
                defaults_.remove(name);
            else
                defaults_.set(name, AgentSettingsSchema::storedValue(value));
        }
        keepOrTakeBack(before, touched);
        for (const auto& [name, value] : values)
            outcome.applied[name] = AgentSettingsSchema::value(descriptors.at(name).valueType,
                                                               defaults_.objectForKey(name));
        return outcome;
    }

    const std::string key = language->relationship;
    // The user-defined languages keep a list of per-extension entries under
    // this key; writing one dictionary in its place would lose that list.
    if (defaults_.objectForKey(key).isArray() || language->code == AgentSettingsSchema::userDefinedLanguage) {
        std::vector<std::string> refused;
        for (const auto& [name, value] : values) refused.push_back(name);
        throw AgentSettingsError::patchRefused({}, {}, refused);
    }
    const Value::Dictionary registered = defaults_.registeredDefaults();
    auto shippedIt = registered.find(key);
    const Value::Dictionary* shipped = shippedIt == registered.end() ? nullptr : shippedIt->second.dictionaryPtr();
    Value heldValue = defaults_.objectForKey(key);
    Value::Dictionary held = heldValue.dictionaryPtr() ? *heldValue.dictionaryPtr() : Value::Dictionary{};
    for (const auto& [name, value] : values) {
        if (!value.isAbsent()) {
            held[name] = AgentSettingsSchema::storedValue(value);
        } else if (shipped && shipped->count(name)) {
            held[name] = shipped->at(name);
        } else {
            held.erase(name);
        }
    }
    touched.push_back(key);
    defaults_.set(key, Value(held));
    keepOrTakeBack(before, touched);
    Value after = defaults_.objectForKey(key);
    for (const auto& [name, value] : values) {
        const Value* member = after.find(name);
        outcome.applied[name] = member ? AgentSettingsSchema::value(descriptors.at(name).valueType, *member)
                                       : AgentSettingValue::absent();
    }
    return outcome;
}

}  // namespace pelorin
