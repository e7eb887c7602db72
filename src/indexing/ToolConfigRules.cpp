/*
 * Sets the output action of files recognised by name: tool configurations are ignored and package
 * manifests copied, unless the user has chosen an action. For a Tailwind configuration it also
 * records in the project's tools mask whether JIT mode is in use. That answer comes from the
 * version in the installed package's manifest, and for a version 2 also from a small scan of the
 * configuration's text. When the version can't be found out, JIT is assumed.
 */
#include "indexing/ToolConfigRules.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "indexing/IndexingLog.h"
#include "indexing/LPImport.h"
#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "indexing/ScannerSupport.h"
#include "model/Entities.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/AsciiCase.h"

namespace pelorin::FilesystemIndexer {

namespace {

// Entries must be lower case, since the name is lowercased before the lookup. The array size must
// match the list: a size too large would leave null pointers at the end, which the comparison with
// a std::string can't take.
constexpr std::array<const char*, 17> kToolConfigFilenames = {
    "babel.config.json", "babel.config.js", "babel.config.cjs", "babel.config.mjs", ".babelrc",
    ".babelrc.json",     ".babelrc.js",     ".babelrc.cjs",     ".babelrc.mjs",     "rollup.config.js",
    "postcss.config.js", "postcss.config.mjs", "tailwind.config.js", ".eslintrc", ".eslintrc.js",
    ".eslintrc.json",    ".eslintrc.yaml"};
constexpr std::array<const char*, 3> kPackageManifestFilenames = {"package.json", "package-lock.json",
                                                                  "npm-shrinkwrap.json"};

// A tool's configuration or manifest is a small text; a named pipe or a
// device at its name is not opened for reading, and nothing larger is read.
constexpr std::uint64_t kMaxToolConfigSize = std::uint64_t{16} * 1024 * 1024;

std::optional<std::string> readWholeFile(const std::string& path) {
    return RegularFile::read(path, kMaxToolConfigSize);
}

}  // namespace

// Expects a name already in lower case and matches it whole, so "babel.config.json" is found but
// "my.babel.config.json" is not.
bool isToolConfigFilename(const std::string& lower) {
    for (const char* n : kToolConfigFilenames)
        if (lower == n) return true;
    return false;
}

bool isPackageManifestFilename(const std::string& lower) {
    for (const char* n : kPackageManifestFilenames)
        if (lower == n) return true;
    return false;
}

// A missing file or name changes nothing. The user's choice protects only the output action; the
// JIT bit is refreshed regardless of it.
void applyToolConfigRules(LPFile* file, LPProject* project) {
    if (!file) return;
    std::optional<std::string> name = file->inputFilename();
    if (!name) return;
    std::string lower = asciiLowercased(*name);
    if (!file->outputFlagsHas(OutputFlag::actionChosenByUser)) {
        if (isToolConfigFilename(lower)) file->setOutputAction(OutputAction::ignore);
        else if (isPackageManifestFilename(lower)) file->setOutputAction(OutputAction::copy);
    }
    if (lower == "tailwind.config.js" && project) {
        std::optional<std::string> path = file->inputFullPath();
        if (!path) return;
        // The bit is cleared before it is worked out again, so a project that has stopped using
        // JIT loses it while the mask's other bits stay. An unset mask counts as 0.
        std::int64_t mask = project->usesSpecialToolsMask().value_or(0) &
                            ~static_cast<std::int64_t>(LPProjectUsesTailwindJIT);
        if (usesTailwindJIT(*path, project)) mask |= static_cast<std::int64_t>(LPProjectUsesTailwindJIT);
        project->setUsesSpecialToolsMask(mask);
    }
}

// Answers true unless the manifest proves otherwise: an unreadable file, invalid JSON or a version
// that isn't a string all mean JIT.
bool usesTailwindJIT(const std::string& configPath, LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::string rootPath = root ? root->inputFullPath().value_or("") : "";
    std::optional<std::string> text =
        readWholeFile(appendingPathComponent(rootPath, "node_modules/tailwindcss/package.json"));
    if (!text) return true;
    std::optional<Value> manifest = parseJson(*text);
    if (!manifest) return true;
    const Value::Dictionary* dict = manifest->dictionaryPtr();
    if (!dict) return true;
    auto it = dict->find("version");
    if (it == dict->end() || !it->second.isString()) return true;
    const std::string& version = *it->second.stringPtr();
    // Only the version's leading character decides: "1.9.6" is false, "2.2.19" depends on the
    // configuration, and "3.4.1" falls through to true. Version 2 offers JIT as an opt-in through
    // the configuration's mode setting.
    if (version.rfind('1', 0) == 0) return false;
    if (version.rfind('2', 0) == 0) return isModeJIT(configPath);
    return true;
}

// Scans the text without running the JavaScript, stepping over comments so that a commented-out
// mode is not taken. The first mode value that decodes settles the answer, and no later one is
// looked at.
bool isModeJIT(const std::string& path) {
    std::optional<std::string> text = readWholeFile(path);
    if (!text) {
        indexingLog("Unable to allocate memory for reading mode in tailwind config file: " + path);
        return false;
    }
    // The text ends at its first NUL byte, as the reader's buffer does.
    std::string_view s(text->c_str());
    std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '/') {
            std::size_t j = i + 2;
            while (j < n && s[j] != '\n' && s[j] != '\r') ++j;
            // The comment runs to the end of the text, so no setting can follow.
            if (j >= n) return false;
            if (s[j] == '\r' && j + 1 < n && s[j + 1] == '\n') ++j;
            i = j + 1;
            continue;
        }
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
            std::size_t end = s.find("*/", i + 2);
            if (end == std::string_view::npos) return false;
            i = end + 2;
            continue;
        }
        // The match is case-sensitive, so "darkMode: 'media'" is passed over. Near the end
        // compare() takes just the characters left, which then differ from the five.
        if (s.compare(i, 5, "mode:") == 0) {
            std::size_t j = i + 5;
            if (j >= n) return false;
            ++j;  // the character after the colon is passed over unread
            if (j >= n) return false;
            while (j < n && s[j] != '\'' && s[j] != '"') ++j;
            if (j >= n) return false;
            char quote = s[j];
            // Only the same quote character closes the value.
            std::size_t close = s.find(quote, j + 1);
            if (close == std::string_view::npos) return false;
            // For "mode: 'jit'" with i at 0, j has reached the quote at 6 and close is 10, so the
            // three characters from 7 are taken.
            std::string_view value = s.substr(j + 1, close - j - 1);
            if (std::optional<std::string> decoded = scanning::decodeUtf8(value))
                return equalsIgnoringASCIICase(*decoded, "jit");
            // Reached only when the value did not decode; the scan resumes behind its closing
            // quote.
            i = close + 1;
            continue;
        }
        ++i;
    }
    return false;
}

}  // namespace pelorin::FilesystemIndexer
