/*
 * Converts the pen settings to and from their raw strings and writes a post as JSON. One table per
 * enum pairs values with names, and two templates search it in either direction, so both
 * conversions always agree. The public overloads only choose the table; jsonRepresentation uses
 * the value-to-name direction for each setting it writes.
 */
#include "ui/inspectors/CodePenPost.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace pelorin {

namespace {

// Searches the table from the start; a value without a row gives an empty string, so a new
// enumerator needs a row here to appear in the JSON.
template <class Enum, std::size_t N>
std::string nameOf(Enum value, const std::array<std::pair<Enum, const char*>, N>& names) {
    for (const auto& [v, name] : names)
        if (v == value) return name;
    return {};
}

// Compares whole strings with case, so "scss" finds its value while "SCSS" gives none.
template <class Enum, std::size_t N>
std::optional<Enum> valueOf(const std::string& raw,
                            const std::array<std::pair<Enum, const char*>, N>& names) {
    for (const auto& [v, name] : names)
        if (raw == name) return v;
    return std::nullopt;
}

using L = CodePenLayout;
using H = CodePenHTMLPreProcessor;
using C = CodePenCSSPreProcessor;
using S = CodePenCSSStarter;
using P = CodePenCSSPrefix;
using J = CodePenJSPreProcessor;
// In each table the stated size must equal the number of rows. A size too large would leave a row
// with a null name, which valueOf would then compare with a string.
constexpr std::array<std::pair<L, const char*>, 3> layouts{
    {{L::top, "top"}, {L::left, "left"}, {L::right, "right"}}};
constexpr std::array<std::pair<H, const char*>, 4> htmlProcessors{
    {{H::none, "none"}, {H::slim, "slim"}, {H::haml, "haml"}, {H::markdown, "markdown"}}};
constexpr std::array<std::pair<C, const char*>, 5> cssProcessors{
    {{C::none, "none"}, {C::less, "less"}, {C::scss, "scss"}, {C::sass, "sass"}, {C::stylus, "stylus"}}};
constexpr std::array<std::pair<S, const char*>, 3> starters{
    {{S::normalize, "normalize"}, {S::reset, "reset"}, {S::neither, "neither"}}};
constexpr std::array<std::pair<P, const char*>, 3> prefixes{
    {{P::autoprefixer, "autoprefixer"}, {P::prefixfree, "prefixfree"}, {P::neither, "neither"}}};
constexpr std::array<std::pair<J, const char*>, 5> jsProcessors{{{J::none, "none"},
                                                                 {J::coffeescript, "coffeescript"},
                                                                 {J::babel, "babel"},
                                                                 {J::livescript, "livescript"},
                                                                 {J::typescript, "typescript"}}};

}  // namespace

std::string rawValue(CodePenLayout value) { return nameOf(value, layouts); }
std::string rawValue(CodePenHTMLPreProcessor value) { return nameOf(value, htmlProcessors); }
std::string rawValue(CodePenCSSPreProcessor value) { return nameOf(value, cssProcessors); }
std::string rawValue(CodePenCSSStarter value) { return nameOf(value, starters); }
std::string rawValue(CodePenCSSPrefix value) { return nameOf(value, prefixes); }
std::string rawValue(CodePenJSPreProcessor value) { return nameOf(value, jsProcessors); }
std::optional<CodePenLayout> codePenLayout(const std::string& raw) { return valueOf(raw, layouts); }
std::optional<CodePenHTMLPreProcessor> codePenHTMLPreProcessor(const std::string& raw) {
    return valueOf(raw, htmlProcessors);
}
std::optional<CodePenCSSPreProcessor> codePenCSSPreProcessor(const std::string& raw) {
    return valueOf(raw, cssProcessors);
}
std::optional<CodePenCSSStarter> codePenCSSStarter(const std::string& raw) { return valueOf(raw, starters); }
std::optional<CodePenCSSPrefix> codePenCSSPrefix(const std::string& raw) { return valueOf(raw, prefixes); }
std::optional<CodePenJSPreProcessor> codePenJSPreProcessor(const std::string& raw) {
    return valueOf(raw, jsProcessors);
}

// Overwrites any editors value the caller set, which can also change how the post compares with an
// earlier copy.
std::string CodePenPost::jsonRepresentation() {
    // With html and js present and css absent this gives "101". The first digit is made a
    // std::string so that + joins text instead of adding to a pointer.
    editors = std::string(html ? "1" : "0") + (css ? "1" : "0") + (js ? "1" : "0");
    // The ordered type keeps keys as inserted, so the order of the assignments below is the order
    // in the output; the default json type would sort them.
    nlohmann::ordered_json out;
    out["title"] = title;
    out["description"] = description;
    out["private"] = isPrivate;
    out["tags"] = tags;
    out["editors"] = editors;
    out["layout"] = rawValue(layout);
    if (html) out["html"] = *html;
    out["html_pre_processor"] = rawValue(htmlPreProcessor);
    if (css) out["css"] = *css;
    out["css_pre_processor"] = rawValue(cssPreProcessor);
    out["css_starter"] = rawValue(cssStarter);
    out["css_prefix"] = rawValue(cssPrefix);
    if (js) out["js"] = *js;
    out["js_pre_processor"] = rawValue(jsPreProcessor);
    // Throws if a string is not valid UTF-8, as dump() is strict by default.
    return out.dump();
}

}  // namespace pelorin
