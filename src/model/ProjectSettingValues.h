#pragma once
// A project's scalar settings as its builds, previews and sheets take them:
// the stored value, or the table's default for new projects when the
// project stores none (model/ProjectSettingsTable.inc), so that no caller
// guesses a default of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "platform/Value.h"

namespace pelorin {

class ProjectSettingValues {
public:
#define PELORIN_SETTING(name, Name, Type, Default) PELORIN_SETTING_VALUE_##Type(name, Default)
#define PELORIN_ENUM_SETTING(name, Name, Enum, Default) \
    static Enum name(const LPProjectSettings& settings) { return settings.name##Or(Default); }
#define PELORIN_SETTING_VALUE_Boolean(name, Default) \
    static bool name(const LPProjectSettings& settings) { return settings.name().value_or(Default); }
#define PELORIN_SETTING_VALUE_Integer(name, Default) \
    static std::int64_t name(const LPProjectSettings& settings) { return settings.name().value_or(Default); }
#define PELORIN_SETTING_VALUE_Double(name, Default) \
    static double name(const LPProjectSettings& settings) { return settings.name().value_or(Default); }
#define PELORIN_SETTING_VALUE_String(name, Default) \
    static std::string name(const LPProjectSettings& settings) { return settings.name().value_or(Default); }
#define PELORIN_SETTING_VALUE_StringList(name, Default)                                       \
    static std::vector<std::string> name(const LPProjectSettings& settings) {                 \
        if (std::optional<std::vector<std::string>> stored = settings.name()) return *stored; \
        return strings(Value::Array Default);                                                 \
    }
#include "model/ProjectSettingsTable.inc"
#undef PELORIN_SETTING_VALUE_Boolean
#undef PELORIN_SETTING_VALUE_Integer
#undef PELORIN_SETTING_VALUE_Double
#undef PELORIN_SETTING_VALUE_String
#undef PELORIN_SETTING_VALUE_StringList

private:
    static std::vector<std::string> strings(const Value::Array& array) {
        std::vector<std::string> out;
        for (const Value& value : array)
            if (const std::string* text = value.stringPtr()) out.push_back(*text);
        return out;
    }
};

}  // namespace pelorin
