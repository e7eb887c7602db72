#pragma once
// The choices the pop-ups offer for enumerated settings: one table per
// enumeration, in menu order, from which both the settings panes and the file
// inspector make their items. The two word some choices differently and do
// not always offer the same ones, so a row carries each place's title; a null
// title leaves the choice out of that place's pop-up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/EntityEnums.h"
#include "shared/SharedConstants.h"
#include "ui/kit/OptionDescriptor.h"

namespace pelorin {

template <class Enum>
struct EnumChoice {
    Enum value;
    const char* label;           // in the settings panes; null: not offered there
    const char* inspectorLabel;  // in the file inspector; null: not offered there
    const char* inspectorToolTip = "";
    bool inspectorSeparatorBefore = false;

    // The number the value is stored as (and the pop-up item's tag).
    constexpr std::int64_t number() const { return static_cast<std::int64_t>(value); }
};

// How many choices of `table` the settings panes offer.
template <class Enum, std::size_t N>
constexpr std::size_t settingsChoiceCount(const EnumChoice<Enum> (&table)[N]) {
    std::size_t count = 0;
    for (const EnumChoice<Enum>& choice : table)
        if (choice.label) ++count;
    return count;
}

// The file inspector's items of `table`.
template <class Enum, std::size_t N>
std::vector<OptionItem> inspectorChoiceItems(const EnumChoice<Enum> (&table)[N]) {
    std::vector<OptionItem> items;
    for (const EnumChoice<Enum>& choice : table)
        if (choice.inspectorLabel)
            items.push_back({choice.number(), choice.inspectorLabel, choice.inspectorToolTip,
                             choice.inspectorSeparatorBefore});
    return items;
}

// Steps that run never, always, or in builds of one environment.
inline constexpr EnumChoice<EnvironmentalBool> kEnvironmentalBoolChoices[] = {
    {EnvironmentalBool::never, "Never", "Never"},
    {EnvironmentalBool::always, "Always", "Always"},
    {EnvironmentalBool::productionOnly, "Production Builds Only", "Production Builds Only",
     "Only in production builds", true},
    {EnvironmentalBool::developmentOnly, "Development Builds Only", "Development Builds Only",
     "Only in development builds"},
};

inline constexpr EnumChoice<LPBuildEnvironment> kBuildEnvironmentChoices[] = {
    {LPBuildEnvironmentProduction, "Production", nullptr},
    {LPBuildEnvironmentDevelopment, "Development", nullptr},
};

inline constexpr EnumChoice<BundleFormat> kBundleFormatChoices[] = {
    {BundleFormat::none, "No Bundling", "None"},
    {BundleFormat::amd, "AMD", "AMD", "", true},
    {BundleFormat::cjs, "CommonJS", "CommonJS"},
    {BundleFormat::esm, "ES Module", "ES Module"},
    {BundleFormat::iife, "IIFE", "IIFE"},
    {BundleFormat::system, "SystemJS", "SystemJS"},
    {BundleFormat::umd, "UMD", "UMD"},
};

// The inspector's "Expanded" writes the older nested style, which
// configuration upgrades turn into expanded; the settings pane writes
// expanded itself.
inline constexpr EnumChoice<SassOutputStyle> kSassOutputStyleChoices[] = {
    {SassOutputStyle::nested, nullptr, "Expanded"},
    {SassOutputStyle::expanded, "Expanded", nullptr},
    {SassOutputStyle::compressed, "Compressed", "Compressed"},
};

inline constexpr EnumChoice<LessOutputStyle> kLessOutputStyleChoices[] = {
    {LessOutputStyle::normal, "Expanded", "Regular"},
    {LessOutputStyle::minified, "Minified", "Minified"},
};

inline constexpr EnumChoice<StylusOutputStyle> kStylusOutputStyleChoices[] = {
    {StylusOutputStyle::normal, "Expanded", "Uncompressed"},
    {StylusOutputStyle::compressed, "Compressed", "Compressed"},
};

inline constexpr EnumChoice<CoffeeOutputStyle> kCoffeeOutputStyleChoices[] = {
    {CoffeeOutputStyle::wrapped, "Wrapped in a Function", "Regular"},
    {CoffeeOutputStyle::bare, "Bare", "Bare"},
};

inline constexpr EnumChoice<JSONOutputStyle> kJSONOutputStyleChoices[] = {
    {JSONOutputStyle::pretty, "Pretty-Printed", "Pretty-Printed"},
    {JSONOutputStyle::minified, "Minified", "Minified"},
};

inline constexpr EnumChoice<MarkdownOutputStyle> kMarkdownOutputStyleChoices[] = {
    {MarkdownOutputStyle::completeDocument, "Complete Document", "Complete Document"},
    {MarkdownOutputStyle::fragment, "Snippet", "Snippet"},
};

inline constexpr EnumChoice<SlimOutputStyle> kSlimOutputStyleChoices[] = {
    {SlimOutputStyle::pretty, "Pretty", "Indented"},
    {SlimOutputStyle::compact, "Compact", "Compact"},
};

inline constexpr EnumChoice<PugOutputStyle> kPugOutputStyleChoices[] = {
    {PugOutputStyle::pretty, "Pretty", "Pretty"},
    {PugOutputStyle::compact, "Compact", "Compact"},
};

inline constexpr EnumChoice<JSTranspilerStyle> kJSTranspilerStyleChoices[] = {
    {JSTranspilerStyle::none, "Nothing", "None"},
    {JSTranspilerStyle::babel, "Babel", "Babel"},
};

inline constexpr EnumChoice<CoffeeTranspilerStyle> kCoffeeTranspilerStyleChoices[] = {
    {CoffeeTranspilerStyle::none, "Nothing", "None"},
    {CoffeeTranspilerStyle::babel, "Babel", "Babel"},
};

inline constexpr EnumChoice<TSConfigFileHandling> kTSConfigFileHandlingChoices[] = {
    {TSConfigFileHandling::perFileOptions, "Use These Settings", nullptr},
    {TSConfigFileHandling::projectConfigFile, "Use the Project's tsconfig.json", nullptr},
};

// The choice table of each enumeration that a setting is stored as (the
// Enum column of model/ProjectSettingsTable.inc and the enumerated options of
// model/EntityTable.inc), found by the enumeration: choicesOf(Enum{}).
constexpr const auto& choicesOf(EnvironmentalBool) { return kEnvironmentalBoolChoices; }
constexpr const auto& choicesOf(LPBuildEnvironment) { return kBuildEnvironmentChoices; }
constexpr const auto& choicesOf(BundleFormat) { return kBundleFormatChoices; }
constexpr const auto& choicesOf(SassOutputStyle) { return kSassOutputStyleChoices; }
constexpr const auto& choicesOf(LessOutputStyle) { return kLessOutputStyleChoices; }
constexpr const auto& choicesOf(StylusOutputStyle) { return kStylusOutputStyleChoices; }
constexpr const auto& choicesOf(CoffeeOutputStyle) { return kCoffeeOutputStyleChoices; }
constexpr const auto& choicesOf(JSONOutputStyle) { return kJSONOutputStyleChoices; }
constexpr const auto& choicesOf(MarkdownOutputStyle) { return kMarkdownOutputStyleChoices; }
constexpr const auto& choicesOf(SlimOutputStyle) { return kSlimOutputStyleChoices; }
constexpr const auto& choicesOf(PugOutputStyle) { return kPugOutputStyleChoices; }
constexpr const auto& choicesOf(JSTranspilerStyle) { return kJSTranspilerStyleChoices; }
constexpr const auto& choicesOf(CoffeeTranspilerStyle) { return kCoffeeTranspilerStyleChoices; }
constexpr const auto& choicesOf(TSConfigFileHandling) { return kTSConfigFileHandlingChoices; }

}  // namespace pelorin
