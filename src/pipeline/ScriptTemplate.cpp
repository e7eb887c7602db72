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

ScriptTemplate::ScriptTemplate(const std::string& name, const std::string& fileExtension,
                               const std::string& describedAs)
    : ScriptTemplate(fromFile(BundledTools::resourcePath("engines/templates") + "/" + name +
                                  (fileExtension.empty() ? "" : "." + fileExtension),
                              describedAs)) {}

ScriptTemplate ScriptTemplate::fromText(std::string text) {
    ScriptTemplate t;
    t.text_ = std::move(text);
    return t;
}

std::string ScriptTemplate::rendered(const std::map<std::string, std::string>& substituting) const {
    if (missingMessage_) throw Missing(*missingMessage_);
    std::string text = text_;
    for (const auto& [key, value] : substituting) {
        const std::string placeholder = "${" + key + "}";
        std::string out;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(placeholder, from)) != std::string::npos;
             from = at + placeholder.size()) {
            out.append(text, from, at - from);
            out += value;
        }
        out.append(text, from);
        text = std::move(out);
    }
    return text;
}

std::vector<std::string> ScriptTemplate::nodeArguments(const std::string& parametersJson) const {
    if (missingMessage_) throw Missing(*missingMessage_);
    return {"-e", text_, "--", parametersJson};
}

}  // namespace pelorin
