#pragma once
// The scripts node runs with "-e": a JavaScript text kept in the engines
// folder's "templates" folder. Our templates take their parameters as one
// JSON object, given as the argument after the script (or on standard input),
// and parse it; a path named `it's "x".scss` therefore reaches the tool as
// that text and can never become code.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelorin {

class ScriptTemplate {
public:
    // A template that could not be loaded, used anyway.
    class Missing : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Loads engines/templates/<name>.<fileExtension>. When it is missing or
    // not UTF-8 text, the missing-components alert naming `describedAs` is
    // shown and the template stays empty: isLoaded() is false, and every use
    // throws Missing with that alert's text, so a step fails instead of
    // running node with nothing to do.
    ScriptTemplate(const std::string& name, const std::string& fileExtension, const std::string& describedAs);
    // From an explicit file (tests, and templates kept elsewhere).
    static ScriptTemplate fromFile(const std::string& path, const std::string& describedAs);

    bool isLoaded() const { return !missingMessage_; }

    // node's arguments for this script with its parameters: "-e", the script,
    // "--" (so node takes nothing after it as its own option), then the JSON
    // text, which the script finds as process.argv[1].
    // Throws Missing.
    std::vector<std::string> nodeArguments(const std::string& parametersJson) const;

private:
    ScriptTemplate() = default;
    std::string text_;
    std::optional<std::string> missingMessage_;
};

}  // namespace pelorin
