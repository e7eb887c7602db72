/*
 * Builds sorted lists of setting descriptors from entity descriptions, and converts single values
 * between the model's storage and the agent's form. The project, language, group and file lists
 * start from walk, which drops withheld names and sorts the rest, and go through describe before
 * the caller adds a language, group or propagation. Language and group entities are reached
 * through relationships of the project settings entity, so a code or group name is first looked up
 * in a fixed table that gives the relationship. A failed lookup comes back as nullptr, nullopt or
 * an empty list. Type and limits are checked apart from conversion, by accepts and limitRefusal.
 */
#include "agent/answers/AgentSettingsSchema.h"

#include <algorithm>
#include <set>

#include "model/Entities.h"
#include "model/LPFileTypeTable.h"
#include "model/SettingLimits.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "shared/Languages.h"

namespace pelorin {

namespace {

// Hidden from project, language and group settings. File lists use the separate list below, so a
// name that should disappear everywhere has to go into both.
const std::set<std::string> kWithheldNames = {"settingsFileVersion", "creatorBuild"};
// A vector because withheldFileNames hands out a copy and may append to it; fileDescriptors turns
// that copy into a set for walk.
const std::vector<std::string> kWithheldFileNames = {
    "alias",        "attributeFlags", "currentSize",  "fileType",    "initialSize",    "inputAbbreviatedPath",
    "inputFilename", "inputFullPath", "isLeaf",       "isShadowItem", "outputAbbreviatedPath", "outputAction",
    "outputFlags",  "outputFullPath", "valid",        "webpCurrentSize"};

// Attribute names of an entity in ascending byte order, without `withheld`.
std::vector<const AttributeDescription*> walk(const EntityDescription& entity, const std::set<std::string>& withheld) {
    // The result points at the entity's own attribute descriptions and copies none of them, so it
    // is for use on the spot, as the callers here do.
    std::vector<const AttributeDescription*> out;
    for (const AttributeDescription* a : entity.attributes())
        if (!withheld.count(a->name)) out.push_back(a);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return out;
}

// Fills in what all scopes share. Propagation starts as projectOnly, and only languageDescriptor
// replaces it, so project, group and file settings keep that value.
AgentSettingDescriptor describe(const AttributeDescription& a, AgentSettingScope scope) {
    AgentSettingDescriptor d;
    d.name = a.name;
    d.scope = scope;
    d.valueType = AgentSettingsSchema::valueType(a);
    d.isOptional = a.optional;
    d.propagation = AgentSettingPropagation::projectOnly;
    return d;
}

// The scope follows from the group having a row identity: a setting of esLintRules, identified by
// ruleName, becomes namedRow, while one of purgeCSS, which has no identity, becomes group.
AgentSettingDescriptor describeInGroup(const AttributeDescription& a, const AgentSettingsGroupDescriptor& group) {
    AgentSettingDescriptor d = describe(a, group.hasRows() ? AgentSettingScope::namedRow : AgentSettingScope::group);
    d.group = group.name;
    d.rowIdentityName = group.rowIdentityName;
    return d;
}

// The entity of a group's rows (or of its one object).
const EntityDescription* groupEntity(const AgentSettingsGroupDescriptor& group, const EntityDescription& settingsEntity) {
    // A settings entity without this relationship yields nullptr, which groupDescriptors turns
    // into an empty list.
    const RelationshipDescription* r = settingsEntity.relationship(group.relationship);
    return r ? r->destination : nullptr;
}

// The identity attribute says which row is meant, so it is not offered as a setting of that row.
// It is withheld only in its own group: flagName is hidden in uglifyFlags but would be listed in
// babelPlugins, whose identity is nameForCLI.
bool isWithheldInGroup(const std::string& name, const AgentSettingsGroupDescriptor& group) {
    return kWithheldNames.count(name) || (group.rowIdentityName && *group.rowIdentityName == name);
}

}  // namespace

// Built on the first call and kept for the life of the program, so references and pointers into
// the table stay valid.
const std::vector<AgentLanguageEntry>& AgentSettingsSchema::languages() {
    // Sorted by code.
    static const std::vector<AgentLanguageEntry> table = [] {
        std::vector<AgentLanguageEntry> out;
        for (const LanguageRow& row : languageRows())
            out.push_back({row.agentCode, row.defaultsKey, row.fileTypes});
        // languageRows need not be in code order. descriptors() walks this table, so the sort also
        // fixes the order in which its languages appear.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
        return out;
    }();
    return table;
}

// An exact, case-sensitive match. The pointer leads into the static table, so callers must not
// delete it.
const AgentLanguageEntry* AgentSettingsSchema::language(const std::string& code) {
    for (const auto& entry : languages())
        if (entry.code == code) return &entry;
    return nullptr;
}

// Each row gives the agent's name for the group, the relationship on the settings entity and the
// attribute that identifies a row. The first two differ for purgeCSS, so look up entities by the
// relationship and not by the name. A nullopt identity means the group is one object without rows.
const std::vector<AgentSettingsGroupDescriptor>& AgentSettingsSchema::groups() {
    static const std::vector<AgentSettingsGroupDescriptor> table = {
        {"purgeCSS", "purgeCSSSettings", std::nullopt},
        {"esLintRules", "esLintRules", std::string("ruleName")},
        {"babelPlugins", "babelPlugins", std::string("nameForCLI")},
        {"uglifyFlags", "uglifyFlags", std::string("flagName")},
        {"webpPresets", "webpPresets", std::string("name")},
    };
    return table;
}

std::optional<AgentSettingsGroupDescriptor> AgentSettingsSchema::group(const std::string& name) {
    for (const auto& g : groups())
        if (g.name == name) return g;
    return std::nullopt;
}

// Takes the entity from the context's model, so no project or settings object has to be at hand.
const EntityDescription* AgentSettingsSchema::projectSettingsEntity(const ObjectContext* context) {
    if (!context) return nullptr;
    return context->model().entity(LPProjectSettings::entityName());
}

std::vector<AgentSettingDescriptor> AgentSettingsSchema::projectDescriptors(const EntityDescription& entity) {
    std::vector<AgentSettingDescriptor> out;
    for (const AttributeDescription* a : walk(entity, kWithheldNames))
        out.push_back(describe(*a, AgentSettingScope::project));
    return out;
}

// An unknown code and a settings entity lacking the relationship both give nullptr. A caller that
// must tell them apart has to ask language() first.
const EntityDescription* AgentSettingsSchema::languageEntity(const std::string& code,
                                                             const EntityDescription& settingsEntity) {
    const AgentLanguageEntry* entry = language(code);
    if (!entry) return nullptr;
    const RelationshipDescription* r = settingsEntity.relationship(entry->relationship);
    return r ? r->destination : nullptr;
}

std::vector<AgentSettingDescriptor> AgentSettingsSchema::languageDescriptors(const std::string& code,
                                                                             const EntityDescription& settingsEntity) {
    std::vector<AgentSettingDescriptor> out;
    const EntityDescription* entity = languageEntity(code, settingsEntity);
    if (!entity) return out;
    for (const AttributeDescription* a : walk(*entity, kWithheldNames)) out.push_back(languageDescriptor(*a, code));
    return out;
}

AgentSettingDescriptor AgentSettingsSchema::languageDescriptor(const AttributeDescription& a, const std::string& code) {
    AgentSettingDescriptor d = describe(a, AgentSettingScope::language);
    d.language = code;
    // Depends on the attribute's name alone, so renaming an attribute can change what a write to
    // it does to existing files.
    d.propagation = propagation(a.name);
    return d;
}

// walk has already removed the general withheld names; the second test is there for the group's
// identity attribute.
std::vector<AgentSettingDescriptor> AgentSettingsSchema::groupDescriptors(const AgentSettingsGroupDescriptor& group,
                                                                          const EntityDescription& settingsEntity) {
    std::vector<AgentSettingDescriptor> out;
    const EntityDescription* entity = groupEntity(group, settingsEntity);
    if (!entity) return out;
    for (const AttributeDescription* a : walk(*entity, kWithheldNames))
        if (!isWithheldInGroup(a->name, group)) out.push_back(describeInGroup(*a, group));
    return out;
}

// A group name wins over a language: when both are given, the language is ignored. With neither,
// the name is looked up on the project settings entity itself.
std::optional<AgentSettingDescriptor> AgentSettingsSchema::descriptor(const std::string& name,
                                                                      const std::optional<std::string>& language,
                                                                      const std::optional<std::string>& groupName,
                                                                      const LPProject* project) {
    const LPProjectSettings* settings = project ? project->settings() : nullptr;
    if (!settings) return std::nullopt;
    const EntityDescription& entity = settings->entity();
    // The one attribute, looked up by name and described as the lists
    // describe it.
    if (groupName) {
        std::optional<AgentSettingsGroupDescriptor> g = group(*groupName);
        if (!g) return std::nullopt;
        // Searching the finished list keeps the row identity withheld here as well. Since d is a
        // reference, the move is what avoids copying the descriptor.
        for (AgentSettingDescriptor& d : groupDescriptors(*g, entity))
            if (d.name == name) return std::move(d);
        return std::nullopt;
    }
    // The lookups below go straight to the entity and bypass walk, so withheld names must be
    // stopped here. Without this test creatorBuild could be described although no list shows it.
    if (kWithheldNames.count(name)) return std::nullopt;
    if (language) {
        // The local variable hides the method of the same name, which is why the call is qualified
        // with the class.
        const EntityDescription* languageEntity = AgentSettingsSchema::languageEntity(*language, entity);
        const AttributeDescription* a = languageEntity ? languageEntity->attribute(name) : nullptr;
        if (!a) return std::nullopt;
        return languageDescriptor(*a, *language);
    }
    const AttributeDescription* a = entity.attribute(name);
    if (!a) return std::nullopt;
    return describe(*a, AgentSettingScope::project);
}

// Project settings come first, then each language in code order; group settings are not included.
// Nothing merges equal names, so tell entries apart by scope and language as well as by name.
std::vector<AgentSettingDescriptor> AgentSettingsSchema::descriptors(const LPProject* project) {
    const LPProjectSettings* settings = project ? project->settings() : nullptr;
    if (!settings) return {};
    std::vector<AgentSettingDescriptor> out = projectDescriptors(settings->entity());
    for (const auto& entry : languages()) {
        auto more = languageDescriptors(entry.code, settings->entity());
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

std::vector<std::string> AgentSettingsSchema::withheldFileNames(const EntityDescription& fileEntity) {
    std::vector<std::string> out = kWithheldFileNames;
    // This one entity withholds a further name, which the other file entities still list.
    if (fileEntity.name() == "LPFileLITCOFFEE") out.push_back("syntaxCheckerStyle");
    return out;
}

// The language is only written into the descriptors; it is not checked against the entity.
std::vector<AgentSettingDescriptor> AgentSettingsSchema::fileDescriptors(const EntityDescription& fileEntity,
                                                                         const std::optional<std::string>& language) {
    std::vector<std::string> names = withheldFileNames(fileEntity);
    std::set<std::string> withheld(names.begin(), names.end());
    std::vector<AgentSettingDescriptor> out;
    for (const AttributeDescription* a : walk(fileEntity, withheld)) {
        AgentSettingDescriptor d = describe(*a, AgentSettingScope::file);
        d.language = language;
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<AgentSettingDescriptor> AgentSettingsSchema::fileDescriptors(const std::string& code,
                                                                         const ObjectContext* context) {
    const AgentLanguageEntry* entry = language(code);
    if (!entry || !context) return {};
    // A language's mask can cover several file types, each with an entity of its own. Keying by
    // name merges their attributes into one list and, like walk, leaves it in ascending order.
    // When two entities share a name, the descriptor of the higher type bit replaces the earlier
    // one.
    std::map<std::string, AgentSettingDescriptor> byName;
    for (LPFileType type : singleTypes(entry->fileTypeMask)) {
        std::optional<std::string> entityName = LPFileTypeTable::entityName(type);
        // Types that have no entity name, or whose entity is not in this model, add nothing and do
        // not fail the whole list.
        if (!entityName) continue;
        const EntityDescription* entity = context->model().entity(*entityName);
        if (!entity) continue;
        for (auto& d : fileDescriptors(*entity, code)) byName[d.name] = d;
    }
    std::vector<AgentSettingDescriptor> out;
    out.reserve(byName.size());
    for (auto& [name, d] : byName) out.push_back(d);
    return out;
}

// Splits a mask into its single bits, lowest first: a mask with bits 1 and 4 set gives the types
// for 2 and 16. Bits from 48 upward are not examined, so a file type placed there would be left
// out.
std::vector<LPFileType> AgentSettingsSchema::singleTypes(LPFileType mask) {
    std::vector<LPFileType> out;
    for (int bit = 0; bit < 48; ++bit) {
        // The 1 has to be 64 bits wide, because shifting a 32-bit int by up to 47 places is
        // undefined.
        const LPFileType single = fileTypeFromBits(std::int64_t{1} << bit);
        if (hasAnyFileType(mask, single)) out.push_back(single);
    }
    return out;
}

AgentSettingValueType AgentSettingsSchema::valueType(const AttributeDescription& attribute) {
    switch (attribute.type) {
        case AttributeType::Integer: return AgentSettingValueType::integer;
        case AttributeType::Double: return AgentSettingValueType::decimal;
        case AttributeType::String: return AgentSettingValueType::text;
        case AttributeType::Boolean: return AgentSettingValueType::boolean;
        case AttributeType::Date: return AgentSettingValueType::date;
        case AttributeType::Binary: return AgentSettingValueType::binary;
        case AttributeType::StringList: return AgentSettingValueType::stringList;
        // A keyed archive of an object (a hook's predicate): nothing an
        // agent can read or write as a plain value.
        case AttributeType::Transformable: return AgentSettingValueType::unsupported;
    }
    return AgentSettingValueType::unsupported;
}

AgentSettingPropagation AgentSettingsSchema::propagation(const std::string& name) {
    // rfind with position 0 can match only at the start, so this is a prefix test. A name that
    // merely contains autoOutput further in still counts as copiedToExistingFiles.
    return name.rfind(outputRulePrefix, 0) == 0 ? AgentSettingPropagation::newFilesOnly
                                                : AgentSettingPropagation::copiedToExistingFiles;
}

// Never reports a mismatch: a stored value that does not convert reads as false, 0, empty text or
// an empty list. Only null is told apart, as absent, and that is tested before the type.
AgentSettingValue AgentSettingsSchema::value(AgentSettingValueType type, const Value& stored) {
    if (stored.isNull()) return AgentSettingValue::absent();
    switch (type) {
        case AgentSettingValueType::boolean: {
            // Only booleans and numbers are converted. Stored text reads as false, even the word
            // "true".
            if (stored.isBool() || stored.isNumber()) return AgentSettingValue::boolean(stored.toBool().value_or(false));
            return AgentSettingValue::boolean(false);
        }
        case AgentSettingValueType::integer: {
            // Booleans are handled before toInteger, so true reads as 1 and false as 0 whatever
            // that conversion makes of them. The decimal case does the same.
            if (stored.isBool()) return AgentSettingValue::integer(*stored.boolPtr() ? 1 : 0);
            return AgentSettingValue::integer(stored.toInteger().value_or(0));
        }
        case AgentSettingValueType::decimal: {
            if (stored.isBool()) return AgentSettingValue::decimal(*stored.boolPtr() ? 1 : 0);
            return AgentSettingValue::decimal(stored.toReal().value_or(0));
        }
        case AgentSettingValueType::text: return AgentSettingValue::text(stored.toString().value_or(""));
        case AgentSettingValueType::stringList: {
            std::vector<std::string> list;
            if (const Value::Array* a = stored.arrayPtr()) {
                for (const Value& v : *a) {
                    // One element that is not a string empties the whole result: "a", 3, "b" gives
                    // an empty list and not "a", "b".
                    if (!v.isString()) return AgentSettingValue::list({});
                    list.push_back(*v.stringPtr());
                }
            }
            return AgentSettingValue::list(std::move(list));
        }
        // Dates, binary data and unsupported types read as absent even when something is stored.
        // Look at the descriptor's valueType to tell this from an unset value.
        default: return AgentSettingValue::absent();
    }
}

AgentSettingValue AgentSettingsSchema::value(const AgentSettingDescriptor& d, const ManagedObject& object) {
    return value(d.valueType, object.valueForKey(d.name));
}

std::optional<std::string> AgentSettingsSchema::limitRefusal(const std::string& name,
                                                             const AgentSettingValue& value,
                                                             const EntityDescription* entity) {
    // An absent value passes without looking at whether the setting is optional; accepts does not
    // look either, so a caller that cares must check isOptional.
    if (!entity || value.isAbsent()) return std::nullopt;
    return settingLimitRefusal(*entity, name, storedValue(value));
}

// Works from the value's own kind, not the setting's type: an integer 3 meant for a decimal
// setting is stored as an integer, and value() turns it into a decimal when it is read. Call
// accepts beforehand, since nothing here compares the value with the attribute.
Value AgentSettingsSchema::storedValue(const AgentSettingValue& v) {
    const auto& s = v.storage();
    switch (v.kind()) {
        case AgentSettingValue::Case::boolean: return Value(std::get<bool>(s));
        case AgentSettingValue::Case::integer: return Value(static_cast<long long>(std::get<std::int64_t>(s)));
        case AgentSettingValue::Case::decimal: return Value(std::get<double>(s));
        case AgentSettingValue::Case::text: return Value(std::get<std::string>(s));
        case AgentSettingValue::Case::list: {
            Value::Array a;
            for (const auto& e : std::get<std::vector<std::string>>(s)) a.emplace_back(e);
            return Value(std::move(a));
        }
        case AgentSettingValue::Case::absent: return Value();
    }
    return Value();
}

// An integer fits a decimal setting, but not the reverse: 3 is accepted for a decimal, 2.0 is
// refused for an integer. Absent fits every type, and it is the only value that date, binary and
// unsupported settings accept.
bool AgentSettingsSchema::accepts(const AgentSettingValue& v, AgentSettingValueType type) {
    switch (v.kind()) {
        case AgentSettingValue::Case::boolean: return type == AgentSettingValueType::boolean;
        case AgentSettingValue::Case::integer:
            return type == AgentSettingValueType::integer || type == AgentSettingValueType::decimal;
        case AgentSettingValue::Case::decimal: return type == AgentSettingValueType::decimal;
        case AgentSettingValue::Case::text: return type == AgentSettingValueType::text;
        case AgentSettingValue::Case::list: return type == AgentSettingValueType::stringList;
        case AgentSettingValue::Case::absent: return true;
    }
    return false;
}

std::string AgentSettingsSchema::typeName(AgentSettingValueType type) { return std::string(rawValue(type)); }

}  // namespace pelorin
