#pragma once
// A pen (a small page of HTML, CSS and JavaScript) as the pen service
// takes it when a pen is made from posted data, and its JSON.
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

enum class CodePenLayout { top, left, right };
enum class CodePenHTMLPreProcessor { none, slim, haml, markdown };
enum class CodePenCSSPreProcessor { none, less, scss, sass, stylus };
enum class CodePenCSSStarter { normalize, reset, neither };
enum class CodePenCSSPrefix { autoprefixer, prefixfree, neither };
enum class CodePenJSPreProcessor { none, coffeescript, babel, livescript, typescript };

// Each value's raw string is its name; a string naming no value (matched
// exactly) gives none.
std::string rawValue(CodePenLayout value);
std::string rawValue(CodePenHTMLPreProcessor value);
std::string rawValue(CodePenCSSPreProcessor value);
std::string rawValue(CodePenCSSStarter value);
std::string rawValue(CodePenCSSPrefix value);
std::string rawValue(CodePenJSPreProcessor value);
std::optional<CodePenLayout> codePenLayout(const std::string& raw);
std::optional<CodePenHTMLPreProcessor> codePenHTMLPreProcessor(const std::string& raw);
std::optional<CodePenCSSPreProcessor> codePenCSSPreProcessor(const std::string& raw);
std::optional<CodePenCSSStarter> codePenCSSStarter(const std::string& raw);
std::optional<CodePenCSSPrefix> codePenCSSPrefix(const std::string& raw);
std::optional<CodePenJSPreProcessor> codePenJSPreProcessor(const std::string& raw);

struct CodePenPost {
    std::string title = "New Pen";
    std::string description = "A Pen exported from Pelorin.";
    bool isPrivate = false;
    std::vector<std::string> tags;
    // One digit per editor (HTML, CSS, JavaScript): "1" shown, "0" not.
    std::string editors = "111";
    CodePenLayout layout = CodePenLayout::left;
    std::optional<std::string> html;
    CodePenHTMLPreProcessor htmlPreProcessor = CodePenHTMLPreProcessor::none;
    std::optional<std::string> css;
    CodePenCSSPreProcessor cssPreProcessor = CodePenCSSPreProcessor::none;
    CodePenCSSStarter cssStarter = CodePenCSSStarter::neither;
    CodePenCSSPrefix cssPrefix = CodePenCSSPrefix::autoprefixer;
    std::optional<std::string> js;
    CodePenJSPreProcessor jsPreProcessor = CodePenJSPreProcessor::none;

    // The record's JSON, compact, keys in the record's order ("title",
    // "description", "private", "tags", "editors", "layout", "html",
    // "html_pre_processor", "css", "css_pre_processor", "css_starter",
    // "css_prefix", "js", "js_pre_processor"); html, css and js are left
    // out when absent. First sets `editors` from which of the three are
    // present (an empty text counts).
    std::string jsonRepresentation();

    bool operator==(const CodePenPost&) const = default;
};

}  // namespace pelorin
