/*
 * Finds which values a setting takes and words the refusal of any other. A static table, filled
 * from the entity table and completed by hand, ties an entity and attribute name to either a list
 * of enum numbers, a range or a text length. The entity form of settingLimitRefusal looks the row
 * up through settingLimits and hands it to the form that checks the value. Nothing here changes or
 * stores a value; nullopt stands for acceptance throughout.
 */
#include "model/SettingLimits.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "model/Entities.h"
#include "model/EntityEnums.h"
#include "platform/WordList.h"
#include "platform/store/EntityDescription.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace {

// The numbers of each enum's enumerators, in their order.
template <class Enum>
struct EnumNumbers;

// Specializes EnumNumbers with the listed enumerators cast to 64-bit integers at compile time.
// Both arrays are static members, so a span over `numbers` stays valid for the whole run.
#define PELORIN_ENUM_NUMBERS(Enum, ...)                                                                 \
    template <>                                                                                         \
    struct EnumNumbers<Enum> {                                                                          \
        static constexpr Enum values[] = {__VA_ARGS__};                                                 \
        static constexpr auto numbers = [] {                                                            \
            std::array<std::int64_t, std::size(values)> out{};                                          \
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int64_t>(values[i]); \
            return out;                                                                                 \
        }();                                                                                            \
    };

// The lists decide what is accepted: an enumerator left out here is refused as a value. An enum
// used in the entity table without a list does not compile, because the primary template is only
// declared. The order is also that of the numbers in the refusal text.
PELORIN_ENUM_NUMBERS(SassOutputStyle, SassOutputStyle::nested, SassOutputStyle::expanded,
                     SassOutputStyle::compact, SassOutputStyle::compressed)
PELORIN_ENUM_NUMBERS(LessOutputStyle, LessOutputStyle::normal, LessOutputStyle::minified)
PELORIN_ENUM_NUMBERS(StylusOutputStyle, StylusOutputStyle::normal, StylusOutputStyle::compressed)
PELORIN_ENUM_NUMBERS(CoffeeOutputStyle, CoffeeOutputStyle::wrapped, CoffeeOutputStyle::bare)
PELORIN_ENUM_NUMBERS(JSONOutputStyle, JSONOutputStyle::pretty, JSONOutputStyle::minified)
PELORIN_ENUM_NUMBERS(MarkdownOutputStyle, MarkdownOutputStyle::completeDocument,
                     MarkdownOutputStyle::fragment)
PELORIN_ENUM_NUMBERS(SlimOutputStyle, SlimOutputStyle::pretty, SlimOutputStyle::compact)
PELORIN_ENUM_NUMBERS(PugOutputStyle, PugOutputStyle::pretty, PugOutputStyle::compact)
PELORIN_ENUM_NUMBERS(BundleFormat, BundleFormat::none, BundleFormat::amd, BundleFormat::cjs,
                     BundleFormat::esm, BundleFormat::iife, BundleFormat::system, BundleFormat::umd)
PELORIN_ENUM_NUMBERS(JSTranspilerStyle, JSTranspilerStyle::none, JSTranspilerStyle::babel)
PELORIN_ENUM_NUMBERS(CoffeeTranspilerStyle, CoffeeTranspilerStyle::none, CoffeeTranspilerStyle::babel)
PELORIN_ENUM_NUMBERS(TSConfigFileHandling, TSConfigFileHandling::perFileOptions,
                     TSConfigFileHandling::projectConfigFile)
PELORIN_ENUM_NUMBERS(OutputAction, OutputAction::process, OutputAction::ignore, OutputAction::copy)
PELORIN_ENUM_NUMBERS(GroupType, GroupType::projects, GroupType::frameworks, GroupType::custom)
PELORIN_ENUM_NUMBERS(LPBuildEnvironment, LPBuildEnvironmentProduction, LPBuildEnvironmentDevelopment)
PELORIN_ENUM_NUMBERS(EnvironmentalBool, EnvironmentalBool::never, EnvironmentalBool::always,
                     EnvironmentalBool::productionOnly, EnvironmentalBool::developmentOnly)
#undef PELORIN_ENUM_NUMBERS

struct LimitRow {
    const char* entity;
    // Compared by its characters, since the key looked up is a string_view.
    const char* key;
    SettingLimits limits;
};

template <class Enum>
constexpr SettingLimits choicesOf() {
    // Minimum and maximum are not read while `choices` has elements, so the zeros set no range.
    return {std::span<const std::int64_t>(EnumNumbers<Enum>::numbers), 0, 0};
}

// Every enumerated attribute of the entity table, and the numbers that need
// a range.
const LimitRow kLimitRows[] = {
#define PELORIN_ENTITY(E, P, S)
#define PELORIN_ATTR_EX(E, n, N, T, D, I)
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)
#define PELORIN_END(E)
#define PELORIN_ENUM_ATTR(E, n, N, Enum) {E::entityName(), #n, choicesOf<Enum>()},
#define PELORIN_ENVBOOL_ATTR(E, n, N) {E::entityName(), #n, choicesOf<EnvironmentalBool>()},
#define PELORIN_FLAGS_ATTR(E, n, N, Flag)
#define PELORIN_FILETYPE_ATTR(E, n, N)
#include "model/EntityTable.inc"
    // Seconds; the window's field offers the same.
    {LPProjectSettings::entityName(), "browserRefreshDelay", {{}, 0, 60}},
    // Passed to the compiler as one argument.
    {LPProjectSettings::entityName(), "tsLibString", {{}, 0, 0, kLongestTypeScriptLibList}},
};

// Up to 15 significant digits without trailing zeros: 60 gives "60" and 0.5 gives "0.5". The
// longest such text, with sign and exponent, fits the 32 bytes.
std::string numberText(double number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", number);
    return buffer;
}

}  // namespace

// Walks from the entity up through its parents and scans the whole table at each step, so a row of
// the entity itself wins over one of a parent for the same key.
std::optional<SettingLimits> settingLimits(const EntityDescription& entity, std::string_view key) {
    for (const EntityDescription* e = &entity; e; e = e->parent())
        for (const LimitRow& row : kLimitRows)
            if (row.key == key && row.entity == e->name()) return row.limits;
    return std::nullopt;
}

std::optional<std::string> settingLimitRefusal(std::string_view key, const SettingLimits& limits,
                                               const Value& value) {
    // Text is measured only against the length limit, which is inclusive: 8192 bytes pass for
    // "tsLibString", 8193 do not. Text given to a setting with no length limit is not refused
    // here, whatever its choices or range.
    if (const std::string* text = value.stringPtr()) {
        if (!limits.longestText || text->size() <= limits.longestText) return std::nullopt;
        return std::string(key) + " takes at most " + std::to_string(limits.longestText) +
               " characters, not " + std::to_string(text->size());
    }
    // Stays empty for null, lists and dictionaries, which are therefore not refused. A Boolean
    // counts as 0 or 1.
    std::optional<double> number;
    if (const std::int64_t* i = value.integerPtr()) number = static_cast<double>(*i);
    if (const double* d = value.realPtr()) number = *d;
    if (const bool* b = value.boolPtr()) number = *b ? 1 : 0;
    // A limit on length says nothing about numbers, so a number for a text setting passes too.
    if (!number || limits.longestText) return std::nullopt;
    // Integers are printed from their own 64-bit value, because a double cannot hold every integer
    // beyond 2^53 and would show another number.
    const std::string given = value.integerPtr() ? std::to_string(*value.integerPtr()) : numberText(*number);
    std::string out(key);
    if (!limits.choices.empty()) {
        // Integers are compared as integers for the same reason; a real matches only when it
        // equals a choice exactly, so 1.0 is taken as 1 and 1.5 matches none.
        for (std::int64_t choice : limits.choices)
            if (value.integerPtr() ? *value.integerPtr() == choice : *number == static_cast<double>(choice))
                return std::nullopt;
        out += " takes only " + listedInWords(limits.choices, "or");
    } else {
        // Both ends belong to the range; infinities and NaN are refused. For "browserRefreshDelay"
        // 60 passes, and 61 gives "browserRefreshDelay takes a number from 0 to 60, not 61".
        if (std::isfinite(*number) && *number >= limits.minimum && *number <= limits.maximum)
            return std::nullopt;
        out += " takes a number from " + numberText(limits.minimum) + " to " + numberText(limits.maximum);
    }
    return out + ", not " + given;
}

std::optional<std::string> settingLimitRefusal(const EntityDescription& entity, std::string_view key,
                                               const Value& value) {
    std::optional<SettingLimits> limits = settingLimits(entity, key);
    return limits ? settingLimitRefusal(key, *limits, value) : std::nullopt;
}

}  // namespace pelorin
