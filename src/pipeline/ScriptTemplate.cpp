/*
 * Reads a script's text from disk and hands it out as part of node's argument list. Both ways of
 * making a template go through fromFile, which fills either text_ or missingMessage_;
 * nodeArguments checks the message first, so a failed load throws instead of passing on an empty
 * script.
 */
#include "pipeline/ScriptTemplate.h"

#include <fstream>
#include <iterator>

#include "indexing/ScannerSupport.h"
#include "pipeline/BundledTools.h"

namespace pelorin {

namespace {

std::optional<std::string> readUtf8File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return scanning::decodeUtf8(bytes);
}

}  // namespace

ScriptTemplate ScriptTemplate::fromFile(const std::string& path, const std::string& describedAs) {
    ScriptTemplate t;
    if (auto text = readUtf8File(path)) {
        t.text_ = std::move(*text);
    } else {
        t.missingMessage_ = BundledTools::missingComponentText(describedAs);
        BundledTools::showMissingComponentsError(*t.missingMessage_);
    }
    return t;
}

// The dot is added only with a non-empty extension: "echo" with "js" ends in "/echo.js", "echo"
// with "" in "/echo".
ScriptTemplate::ScriptTemplate(const std::string& name, const std::string& fileExtension,
                               const std::string& describedAs)
    : ScriptTemplate(fromFile(BundledTools::resourcePath("engines/templates") + "/" + name +
                                  (fileExtension.empty() ? "" : "." + fileExtension),
                              describedAs)) {}

std::vector<std::string> ScriptTemplate::nodeArguments(const std::string& parametersJson) const {
    if (missingMessage_) throw Missing(*missingMessage_);
    return {"-e", text_, "--", parametersJson};
}

}  // namespace pelorin
