#include "pipeline/ProjectCodeApproval.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "model/ApprovalKeys.h"
#include "model/Entities.h"
#include "model/ProjectConfigFile.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/PackageFolderDigest.h"
#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/WordList.h"
#include "shared/NodeModulesFolders.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

using json = nlohmann::json;

constexpr std::uint64_t kFileCap = std::uint64_t{4} * 1024 * 1024;

// The files the tools load from the project's folder, in the order named.
constexpr const char* kPostCSSFiles[] = {"postcss.config.js",   "postcss.config.mjs",  "tailwind.config.js",
                                         "tailwind.config.cjs", "tailwind.config.mjs", "tailwind.config.ts"};
constexpr const char* kBabelFiles[] = {"babel.config.js",  "babel.config.cjs",  "babel.config.mjs",
                                       "babel.config.cts", "babel.config.json", ".babelrc.js",
                                       ".babelrc.cjs",     ".babelrc.mjs",      ".babelrc.cts",
                                       ".babelrc.json",    ".babelrc"};

bool isPresent(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !fs::is_directory(path, ec);
}

// The package names after "extends" in browsers list text (queries split at
// commas and line breaks; "#" starts a comment in a .browserslistrc).
void addExtendedPackages(const std::string& text, std::vector<std::string>& names) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::string words;
        for (char c : line) words += c == ',' ? ' ' : c;
        std::istringstream tokens(words);
        std::string token;
        bool next = false;
        while (tokens >> token) {
            if (next) {
                if (std::find(names.begin(), names.end(), token) == names.end()) names.push_back(token);
                next = false;
                continue;
            }
            next = equalsIgnoringASCIICase(token, "extends");
        }
    }
}

void addPackagesOfManifest(const std::optional<std::string>& manifest, std::vector<std::string>& names) {
    if (!manifest) return;
    const json parsed = json::parse(*manifest, nullptr, false);
    if (!parsed.is_object()) return;
    auto found = parsed.find("browserslist");
    if (found == parsed.end()) return;
    auto addValue = [&names](const json& value) {
        if (value.is_string()) addExtendedPackages(value.get<std::string>(), names);
        if (value.is_array())
            for (const json& query : value)
                if (query.is_string()) addExtendedPackages(query.get<std::string>(), names);
    };
    if (found->is_object())
        for (const auto& [environment, value] : found->items()) addValue(value);
    else
        addValue(*found);
}

// The package a name after "extends" loads ("pkg", "@scope/pkg", also
// with a path inside it after them); nothing for a name that would lead
// out of node_modules.
std::optional<std::string> packageOf(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.front() == '/' || name.find('\\') != std::string::npos)
        return std::nullopt;
    std::size_t end = name.find('/');
    if (name.front() == '@' && end != std::string::npos) end = name.find('/', end + 1);
    std::string package = name.substr(0, end);
    if (package.find("..") != std::string::npos || package.back() == '/' || package == "@")
        return std::nullopt;
    return package;
}

// The text without its comments and the insides of its quoted texts, each
// line on its own ("//" starts a comment at a line's start or after a blank,
// not in "http://").
std::string withoutCommentsAndTexts(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            const std::size_t end = text.find("*/", at + 2);
            at = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '/' &&
                   (at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1])))) {
            at = text.find('\n', at);
            if (at == std::string::npos) at = text.size();
        } else if (c == '"' || c == '\'') {
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != c && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
            if (end < text.size() && text[end] == c) {
                out += "\"\"";
                at = end + 1;
            } else {
                out += c;
                ++at;
            }
        } else {
            out += c;
            ++at;
        }
    }
    return out;
}

// Whether a stylesheet, once its plug-ins named by a plain text are taken
// out, still loads one: Less's "@plugin" or Stylus's "use" in its code.
bool loadsPlugInsByExpression(const std::string& rest, bool less) {
    static const std::regex lessRule(R"(@plugin\b)", std::regex::icase);
    static const std::regex stylusFunction(R"((^|[^A-Za-z0-9_$-])use($|[^A-Za-z0-9_$-]))");
    return std::regex_search(withoutCommentsAndTexts(rest), less ? lessRule : stylusFunction);
}

struct StylesheetRead {
    std::string path;
    std::string text;
    bool importsUnknown = false;  // imports what only the compiler can tell
};

// Where a Less or Stylus compiler looks for what a stylesheet at `path`
// names: its folder, the "node_modules" folders it was given for the
// compiled file, and those from the stylesheet's own folder up.
std::vector<std::string> placesLookedIn(const std::string& path, const std::string& root,
                                        const std::vector<std::string>& compiledFolders) {
    const std::string folder = fs::path(path).parent_path().string();
    std::vector<std::string> places{folder};
    for (const std::vector<std::string>& more :
         {compiledFolders, NodeModulesFolders::lookedUpFrom(folder, root)})
        for (const std::string& modules : more)
            if (std::find(places.begin(), places.end(), modules) == places.end()) places.push_back(modules);
    return places;
}

// Scanning by hand, not with std::regex, whose matching recurses once for
// each character: a long line (a data URI, a minified file) would use up
// the main thread's stack.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
std::size_t skipSpaces(const std::string& text, std::size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}
bool startsAtIgnoringCase(const std::string& text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}
// A quoted text at `at` (after an optional "url("): what it holds and where
// it ends; none when there is no quote there or it does not close on its line.
std::optional<std::pair<std::string, std::size_t>> quotedAt(const std::string& text, std::size_t at) {
    if (startsAtIgnoringCase(text, at, "url(")) at = skipSpaces(text, at + 4);
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
    const std::size_t end = text.find_first_of("\"'\n", at + 1);
    if (end == std::string::npos || text[end] == '\n') return std::nullopt;
    return std::make_pair(text.substr(at + 1, end - at - 1), end + 1);
}

// Less's variables as a stylesheet sets them ("@name: value;"), each name
// with every value it is given.
void addLessVariables(const std::string& text, std::map<std::string, std::vector<std::string>>& variables) {
    const auto isNameCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    };
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && isNameCharacter(text[end])) ++end;
        if (end == at + 1) continue;
        std::size_t value = skipSpaces(text, end);
        if (value >= text.size() || text[value] != ':') continue;
        value = skipSpaces(text, value + 1);
        if (value < text.size() && text[value] == '~') ++value;
        if (value < text.size() && (text[value] == '"' || text[value] == '\'')) ++value;
        const std::size_t stop = text.find_first_of("\"';{}\n", value);
        std::size_t close = stop == std::string::npos ? text.size() : stop;
        if (close < text.size() && (text[close] == '"' || text[close] == '\'')) ++close;
        close = skipSpaces(text, close);
        if (close >= text.size() || text[close] != ';') continue;
        std::string found = text.substr(value, (stop == std::string::npos ? text.size() : stop) - value);
        while (!found.empty() && isSpace(found.back())) found.pop_back();
        std::vector<std::string>& values = variables[text.substr(at + 1, end - at - 1)];
        if (std::find(values.begin(), values.end(), found) == values.end())
            values.push_back(std::move(found));
    }
}

// The plug-ins a stylesheet names by plain quoted texts (Less's
// `@plugin (options) "name"`, Stylus's `use("name", options)`), and the
// text without those.
struct PlugInsNamed {
    std::vector<std::string> names;
    std::string rest;
};
PlugInsNamed plugInsNamed(const std::string& text, bool less) {
    const auto isWordCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    PlugInsNamed found;
    std::size_t copied = 0;
    const std::string_view word = less ? "@plugin" : "use";
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!startsAtIgnoringCase(text, at, word) || (!less && text.compare(at, 3, "use") != 0)) continue;
        if (!less && at > 0 && isWordCharacter(text[at - 1])) continue;
        std::size_t next = skipSpaces(text, at + word.size());
        if (less) {
            if (next < text.size() && text[next] == '(') {
                const std::size_t close = text.find(')', next);
                if (close == std::string::npos) continue;
                next = skipSpaces(text, close + 1);
            }
        } else {
            if (next >= text.size() || text[next] != '(') continue;
            next = skipSpaces(text, next + 1);
        }
        if (next >= text.size() || (text[next] != '"' && text[next] != '\'')) continue;
        const auto quoted = quotedAt(text, next);
        if (!quoted || quoted->first.empty()) continue;
        std::size_t end = quoted->second;
        if (!less) {
            end = skipSpaces(text, end);
            if (end >= text.size() || (text[end] != ',' && text[end] != ')')) continue;
        }
        found.names.push_back(quoted->first);
        found.rest.append(text, copied, at - copied).append(" ");
        copied = end;
        at = end - 1;
    }
    found.rest.append(text, copied, std::string::npos);
    return found;
}

// What a Less stylesheet's "@import" rules name, in order.
std::vector<std::string> lessImports(const std::string& text) {
    std::vector<std::string> names;
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        if (!startsAtIgnoringCase(text, at + 1, "import")) continue;
        std::size_t next = skipSpaces(text, at + 7);
        if (next < text.size() && text[next] == '(') {
            const std::size_t close = text.find(')', next);
            if (close == std::string::npos) continue;
            next = skipSpaces(text, close + 1);
        }
        if (auto quoted = quotedAt(text, next); quoted && !quoted->first.empty())
            names.push_back(quoted->first);
    }
    return names;
}

// Whether a Stylus stylesheet imports ("@import", "@require") what anything
// but plain quoted texts name.
bool stylusImportsAnExpression(const std::string& text) {
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        std::size_t at = line;
        while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
        std::size_t rest = std::string::npos;
        if (startsAtIgnoringCase(text, at, "@import"))
            rest = at + 7;
        else if (startsAtIgnoringCase(text, at, "@require"))
            rest = at + 8;
        if (rest != std::string::npos && rest < end && !isSpace(text[rest]) && text[rest] != '"' &&
            text[rest] != '\'')
            rest = std::string::npos;  // another word ("@imports")
        if (rest != std::string::npos) {
            const std::string arguments = text.substr(rest, end - rest);
            std::size_t next = skipSpaces(arguments, 0);
            bool plain = false;
            for (;;) {
                const auto quoted = quotedAt(arguments, next);
                if (!quoted) break;
                next = skipSpaces(arguments, quoted->second);
                if (next < arguments.size() && arguments[next] == ')') next = skipSpaces(arguments, next + 1);
                if (next < arguments.size() && arguments[next] == ',') {
                    next = skipSpaces(arguments, next + 1);
                    continue;
                }
                if (next < arguments.size() && arguments[next] == ';') next = skipSpaces(arguments, next + 1);
                plain = next >= arguments.size() || arguments.compare(next, 2, "//") == 0;
                break;
            }
            if (!plain) return true;
        }
        line = end + 1;
    }
    return false;
}

// The names a Less path that takes in variables ("@{name}") may stand for;
// none when a variable is not set anywhere.
std::vector<std::string> expandedLessPath(const std::string& named,
                                          const std::map<std::string, std::vector<std::string>>& variables,
                                          int depth = 0) {
    constexpr std::size_t kMostNames = 64;
    const std::size_t open = named.find("@{");
    if (open == std::string::npos) return {named};
    const std::size_t close = named.find('}', open);
    const auto found = close == std::string::npos ? variables.end()
                                                  : variables.find(named.substr(open + 2, close - open - 2));
    if (found == variables.end() || depth > 8) return {};
    std::vector<std::string> names;
    for (const std::string& value : found->second)
        for (std::string& name :
             expandedLessPath(named.substr(0, open) + value + named.substr(close + 1), variables, depth + 1))
            if (names.size() < kMostNames) names.push_back(std::move(name));
    return names;
}

// The Less and Stylus stylesheets the compiler reads for `file`, inside the
// project, with their text: the file, what the project's import links say
// it imports, and the Less files those import from folders the links do
// not cover (a package's stylesheets in "node_modules", say). A Less import
// whose path takes in a variable is followed for the values the stylesheets
// give it; one that cannot be followed so marks its stylesheet, as what it
// reads is known only once the compiler runs.
std::vector<StylesheetRead> stylesheetsRead(const std::string& root, const LPFile& file) {
    constexpr std::size_t kMostFiles = 2000;
    const fs::path R(root);
    const std::optional<std::string> compiled = file.inputFullPath();
    const std::vector<std::string> compiledFolders =
        compiled ? NodeModulesFolders::lookedUpFrom(fs::path(*compiled).parent_path().string(), root)
                 : std::vector<std::string>{};
    std::vector<std::string> queue;
    for (const LPFile* next : ImportGraphWalks::fileAndWhatItImports(&file))
        if (auto path = next->inputFullPath()) queue.push_back(fs::path(*path).lexically_normal().string());
    std::vector<StylesheetRead> read;
    std::vector<std::string> seen;
    std::map<std::string, std::vector<std::string>> variables;
    std::vector<std::pair<std::size_t, std::string>> interpolated;  // which stylesheet, what it names
    // Queues what `named`, imported by the stylesheet at `path`, may be.
    const auto follow = [&](const std::string& path, std::string named) {
        if (fs::path(named).extension().empty()) named += ".less";
        bool found = false;
        for (const std::string& place : placesLookedIn(path, root, compiledFolders)) {
            const fs::path candidate = (fs::path(place) / named).lexically_normal();
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) {
                queue.push_back(candidate.string());
                found = true;
            }
        }
        return found;
    };
    std::size_t at = 0;
    for (int round = 0; round < 8; ++round) {
        for (; at < queue.size() && seen.size() < kMostFiles; ++at) {
            const std::string path = queue[at];
            if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
            seen.push_back(path);
            const std::string extension = asciiLowercased(fs::path(path).extension().string());
            if (extension != ".less" && extension != ".styl") continue;
            if (!liesInRealFolder(path, R)) continue;
            std::optional<std::string> text = RegularFile::read(path, kFileCap);
            if (!text) continue;
            if (extension == ".less") {
                addLessVariables(*text, variables);
                for (const std::string& named : lessImports(*text)) {
                    if (named.find("@{") != std::string::npos)
                        interpolated.emplace_back(read.size(), named);
                    else
                        follow(path, named);
                }
            }
            // Stylus imports what an expression gives as well ("@import p",
            // joined texts): that, only the compiler knows.
            bool unknown = false;
            if (extension == ".styl") unknown = stylusImportsAnExpression(*text);
            read.push_back({path, std::move(*text), unknown});
        }
        // The variables all known, the imports that take them in.
        const std::size_t queued = queue.size();
        for (const auto& [index, named] : interpolated) {
            bool found = false;
            for (const std::string& name : expandedLessPath(named, variables))
                if (name.find("@{") == std::string::npos && follow(read[index].path, name)) found = true;
            read[index].importsUnknown = read[index].importsUnknown || !found;
        }
        interpolated.clear();
        if (queue.size() == queued) break;
    }
    return read;
}

// Whether the manifest holds Babel's options (its "babel" field).
bool manifestConfiguresBabel(const std::optional<std::string>& manifest) {
    if (!manifest) return false;
    const json parsed = json::parse(*manifest, nullptr, false);
    return parsed.is_object() && parsed.contains("babel");
}

// A preset or plug-in named by a path (relative to the project's folder, as
// Babel resolves it) rather than by a package.
bool namesAPath(const std::string& entry) { return entry.front() == '.' || entry.front() == '/'; }

// The packages Babel may load for a preset or plug-in name: the name as
// given, and with Babel's prefixes put in.
std::vector<std::string> babelPackageCandidates(std::string name) {
    if (name.starts_with("module:")) return {name.substr(7)};
    std::vector<std::string> names{name};
    for (const char* kind : {"babel-plugin", "babel-preset"}) {
        if (name.front() == '@') {
            const auto slash = name.find('/');
            if (slash == std::string::npos)
                names.push_back(name + "/" + kind);
            else if (!name.substr(slash + 1).starts_with(kind))
                names.push_back(name.substr(0, slash + 1) + kind + "-" + name.substr(slash + 1));
        } else if (!name.starts_with(kind)) {
            names.push_back(std::string(kind) + "-" + name);
        }
    }
    return names;
}

}  // namespace

std::string ProjectCodeApproval::approvalKey(const std::string& projectUUID) {
    return "projectCode:" + projectUUID;
}

std::vector<std::string> ProjectCodeApproval::babelrcFilesBelowRoot(const std::string& root,
                                                                    const std::string& folder) {
    std::vector<std::string> found;
    const fs::path R = fs::path(root).lexically_normal();
    fs::path at = fs::path(folder).lexically_normal();
    const fs::path inside = at.lexically_relative(R);
    if (inside.empty() || *inside.begin() == "..") return found;
    for (; at != R && at.has_relative_path() && at != at.parent_path(); at = at.parent_path())
        for (const char* name : kBabelFiles)
            if (std::string_view(name).starts_with(".babelrc") && isPresent(at / name))
                found.push_back((at / name).lexically_relative(R).string());
    return found;
}

ProjectCodeApproval::Code ProjectCodeApproval::codeIn(const std::string& root,
                                                      const std::optional<std::string>& browsersListSetting,
                                                      const std::vector<std::string>& babelCustomEntries) {
    Code code;
    const fs::path R(root);
    for (const char* name : kPostCSSFiles)
        if (isPresent(R / name)) code.postCSSFiles.push_back(name);
    for (const char* name : kBabelFiles)
        if (isPresent(R / name)) code.babelFiles.push_back(name);
    if (liesInRealFolder(R / "package.json", R) &&
        manifestConfiguresBabel(RegularFile::read(R / "package.json", kFileCap)))
        code.babelFiles.push_back("package.json");
    for (const std::string& entry : babelCustomEntries) {
        if (entry.empty()) continue;
        std::vector<std::string>& list = namesAPath(entry) ? code.babelCustomFiles : code.babelCustomPackages;
        const std::string name =
            namesAPath(entry) ? (R / entry).lexically_normal().lexically_relative(R).string() : entry;
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    }
    if (browsersListSetting) addExtendedPackages(*browsersListSetting, code.browsersListPackages);
    if (liesInRealFolder(R / ".browserslistrc", R))
        if (auto text = RegularFile::read(R / ".browserslistrc", kFileCap))
            addExtendedPackages(*text, code.browsersListPackages);
    if (liesInRealFolder(R / "package.json", R))
        addPackagesOfManifest(RegularFile::read(R / "package.json", kFileCap), code.browsersListPackages);
    return code;
}

ProjectCodeApproval::Code ProjectCodeApproval::codeOf(const LPProject& project) {
    LPProjectRootFolder* rootFolder = project.rootFolder();
    const std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!root || root->empty()) return {};
    LPProjectSettings* settings = project.settings();
    if (!settings) return codeIn(*root, std::nullopt);
    // With every option left out, Babel is handed no preset or plug-in.
    std::vector<std::string> custom;
    if (settings->babelConfigType().value_or(0) != 2)
        for (const auto& list : {settings->babelCustomPresetsList(), settings->babelCustomPluginsList()})
            for (const std::string& name : babelCustomEntryNames(list)) custom.push_back(name);
    return codeIn(*root, settings->browserslistString(), custom);
}

std::vector<std::string> ProjectCodeApproval::babelCustomEntryNames(const std::optional<std::string>& text) {
    std::vector<std::string> names;
    if (!text) return names;
    std::stringstream stream(*text);
    std::string entry;
    while (std::getline(stream, entry, ',')) {
        entry.erase(std::remove(entry.begin(), entry.end(), '\''), entry.end());
        const char* blanks = " \t\r\n\v\f";
        const auto begin = entry.find_first_not_of(blanks);
        if (begin == std::string::npos) continue;
        names.push_back(entry.substr(begin, entry.find_last_not_of(blanks) - begin + 1));
    }
    return names;
}

std::string ProjectCodeApproval::approvalHash(const std::string& root, const Code& code) {
    // Each piece with its length in front: no two lists read the same.
    std::string text = "project code\n";
    auto add = [&text](const std::string& piece) {
        text.append(std::to_string(piece.size())).append(":").append(piece);
    };
    const fs::path R(root);
    // A file's contents, or what stands in its place: a file outside the
    // project (through a link) is never read.
    auto contents = [&R](const fs::path& path) -> std::string {
        if (!liesInRealFolder(path, R))
            return "outside the project: " + fs::path(path).lexically_relative(R).string();
        RegularFileError error;
        if (auto read = RegularFile::read(path, kFileCap, &error)) return "file " + *read;
        return "unreadable: " + error.description();
    };
    // A package by every file of its folder, not only its manifest: what it
    // loads is its code.
    auto package = [&root](const std::string& folder) -> std::string {
        const PackageFolderDigest::Outcome outcome = PackageFolderDigest::of(root, folder);
        return outcome.refusal.empty() ? "package folder " + outcome.digest : "refused: " + outcome.refusal;
    };
    for (const std::vector<std::string>* files : {&code.postCSSFiles, &code.babelFiles}) {
        text.append(std::to_string(files->size())).append(";");
        for (const std::string& file : *files) {
            add(file);
            add(contents(R / file));
            // A file of a package (a plug-in's manifest or entry) stands for
            // the package.
            if (auto folder = PackageFolderDigest::packageFolderOf(file)) add(package(*folder));
        }
    }
    text.append(std::to_string(code.browsersListPackages.size())).append(";");
    for (const std::string& name : code.browsersListPackages) {
        add(name);
        const std::optional<std::string> folder = packageOf(name);
        add(folder ? package("node_modules/" + *folder) : "no package");
    }
    // A preset or plug-in file as Babel finds it: the path, else with an
    // extension or an index file.
    text.append(std::to_string(code.babelCustomFiles.size())).append(";");
    for (const std::string& file : code.babelCustomFiles) {
        add(file);
        std::string found = "no file";
        for (const char* ending : {"", ".js", ".cjs", ".mjs", ".json", "/index.js"}) {
            std::error_code ec;
            if (fs::is_regular_file(R / (file + ending), ec)) {
                found = ending + std::string(" ") + contents(R / (file + ending));
                break;
            }
        }
        add(found);
    }
    text.append(std::to_string(code.babelCustomPackages.size())).append(";");
    for (const std::string& name : code.babelCustomPackages) {
        add(name);
        for (const std::string& candidate : babelPackageCandidates(name)) {
            const std::optional<std::string> folder = packageOf(candidate);
            add(folder ? package("node_modules/" + *folder) : "no package");
        }
    }
    return HookScript::approvalHash(text);
}

std::optional<std::pair<std::string, std::string>> ProjectCodeApproval::currentApproval(
    const LPProject& project) {
    std::optional<std::string> uuid = project.uuid();
    LPProjectRootFolder* rootFolder = project.rootFolder();
    const std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!uuid || uuid->empty() || !root || root->empty()) return std::nullopt;
    const Code code = codeOf(project);
    if (code.empty()) return std::nullopt;
    return std::make_pair(approvalKey(*uuid), approvalHash(*root, code));
}

std::string ProjectCodeApproval::heldNames(const std::vector<std::string>& files,
                                           const std::vector<std::string>& packages) {
    std::vector<std::string> names = files;
    for (const std::string& package : packages) names.push_back("browsers list package " + package);
    return listedInWords(names);
}

std::string ProjectCodeApproval::heldMessageText(const std::vector<std::string>& files,
                                                 const std::vector<std::string>& packages) {
    const bool one = files.size() + packages.size() == 1;
    return "This project's " + heldNames(files, packages) + (one ? " runs" : " run") + " code; " +
           (one ? "it runs" : "they run") +
           " once you approve running this project's code on this computer. Read " + (one ? "it" : "them") +
           " first; to run " + (one ? "it" : "them") +
           ", choose Run when Pelorin asks, or run 'pelorin process --run-project-code' on the file.";
}

std::string ProjectCodeApproval::alertText(const std::string& projectName, const Code& code) {
    std::vector<std::string> files = code.postCSSFiles;
    files.insert(files.end(), code.babelFiles.begin(), code.babelFiles.end());
    files.insert(files.end(), code.babelCustomFiles.begin(), code.babelCustomFiles.end());
    for (const std::string& name : code.babelCustomPackages) files.push_back(babelPackageName(name));
    std::string list;
    for (const std::string& file : files) list.append("\n").append(file);
    for (const std::string& package : code.browsersListPackages)
        list.append("\n").append("node_modules/").append(package).append(" (extended by a browsers list)");
    return "\"" + projectName + "\" has code that its tools run when they build its files:\n" + list +
           "\n\nYou have not approved running this project's code on this computer. Read it first: it can "
           "run "
           "any code. Unless you run it, the files that need it are not built.";
}

std::string ProjectCodeApproval::babelPackageName(const std::string& name) {
    return "Babel preset or plug-in " + name + " (node_modules)";
}

std::optional<std::string> ProjectCodeApproval::linkLeadingOut(const std::string& root,
                                                               const std::vector<std::string>& files) {
    const fs::path R(root);
    for (const std::string& file : files) {
        if (isPresent(R / file) && !liesInRealFolder(R / file, R))
            return "Pelorin did not load the project's " + file +
                   " because it leads out of the project (a symbolic link, or a path outside it), and code "
                   "from outside the project is never loaded: " +
                   (R / file).lexically_normal().string();
        if (auto folder = PackageFolderDigest::packageFolderOf(file))
            if (auto refused = packageRefused(root, *folder, file)) return refused;
    }
    return std::nullopt;
}

std::optional<std::string> ProjectCodeApproval::packageRefused(const std::string& root,
                                                               const std::string& folder,
                                                               const std::string& shownAs) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(fs::path(root) / folder, ec))) return std::nullopt;
    const PackageFolderDigest::Outcome outcome = PackageFolderDigest::of(root, folder);
    if (outcome.refusal.empty()) return std::nullopt;
    return "Pelorin did not load the project's " + shownAs + " because its package " + folder +
           " cannot be approved: " + outcome.refusal + ". Code from outside the project is never loaded.";
}

std::vector<std::string> ProjectCodeApproval::stylesheetCodeFiles(const std::string& root,
                                                                  const std::string& path,
                                                                  const std::string& text) {
    std::vector<std::string> files;
    const fs::path R(root);
    const fs::path folder = fs::path(path).parent_path();
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 2, "/*") == 0) {
            const auto end = text.find("*/", at + 2);
            if (end == std::string::npos) break;
            at = end + 2;
            continue;
        }
        if (text[at] == '"' || text[at] == '\'') {
            // A string elsewhere (a value's, a selector's) is skipped whole.
            const char quote = text[at];
            for (++at; at < text.size() && text[at] != quote && text[at] != '\n'; ++at)
                if (text[at] == '\\') ++at;
            ++at;
            continue;
        }
        if (text[at] != '@') {
            ++at;
            continue;
        }
        std::size_t word = at + 1;
        while (word < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[word])) || text[word] == '-'))
            ++word;
        std::string name = text.substr(at + 1, word - at - 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        at = word;
        if (name != "plugin" && name != "config") continue;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) continue;
        const char quote = text[at];
        const auto end = text.find(quote, at + 1);
        if (end == std::string::npos) break;
        const std::string named = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (named.empty()) continue;
        std::string relative;
        if (namesAPath(named)) {
            relative = (folder / named).lexically_normal().lexically_relative(R).string();
        } else if (auto package = packageOf(named)) {
            if (!isPresent(R / "node_modules" / *package / "package.json")) continue;  // the engines' own
            relative = "node_modules/" + *package + "/package.json";
        } else {
            continue;
        }
        if (!relative.empty() && std::find(files.begin(), files.end(), relative) == files.end())
            files.push_back(relative);
    }
    return files;
}

std::vector<std::string> ProjectCodeApproval::stylesheetCodeFiles(const std::string& root,
                                                                  const std::string& path) {
    if (!liesInRealFolder(path, root)) return {};
    const std::optional<std::string> text = RegularFile::read(path, kFileCap);
    return text ? stylesheetCodeFiles(root, path, *text) : std::vector<std::string>{};
}

std::vector<std::string> ProjectCodeApproval::stylesheetPluginFiles(const std::string& root,
                                                                    const LPFile& file) {
    const fs::path R(root);
    // The compilers look a plug-in up in the stylesheet's folder and in the
    // folders they are given to look in: the "node_modules" folders from the
    // compiled file's folder up (and from the importing file's), where a
    // name may be a file or a package's folder. Every one of those that is
    // there is the project's code (or, outside it, refused).
    const std::optional<std::string> compiled = file.inputFullPath();
    const std::vector<std::string> compiledFolders =
        compiled ? NodeModulesFolders::lookedUpFrom(fs::path(*compiled).parent_path().string(), root)
                 : std::vector<std::string>{};
    std::vector<std::string> files;
    const auto add = [&](const fs::path& candidate) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) return false;
        const std::string relative = candidate.lexically_normal().lexically_relative(R).string();
        if (std::find(files.begin(), files.end(), relative) == files.end()) files.push_back(relative);
        return true;
    };
    // A name as a file, with ".js", or as a package's folder (its manifest,
    // else the "index.js" that loading the folder runs).
    const auto addNamed = [&](const fs::path& named) {
        add(named);
        add(fs::path(named.string() + ".js"));
        std::error_code ec;
        if (fs::is_directory(named, ec) && !add(named / "package.json")) add(named / "index.js");
    };
    for (const auto& [path, text, importsUnknown] : stylesheetsRead(root, file)) {
        if (importsUnknown) add(fs::path(path));
        const std::string extension = asciiLowercased(fs::path(path).extension().string());
        const std::vector<std::string> lookIn = placesLookedIn(path, root, compiledFolders);
        const bool less = extension == ".less";
        const PlugInsNamed named = plugInsNamed(text, less);
        for (const std::string& named : named.names) {
            // A name that takes in a variable ("@{name}") is an expression.
            if (less && named.find("@{") != std::string::npos) {
                add(fs::path(path));
                continue;
            }
            for (const std::string& place : lookIn) {
                addNamed(fs::path(place) / named);
                // Less also tries the name with its plug-ins' prefix.
                if (less) {
                    const fs::path prefixed = fs::path(place) / named;
                    addNamed(prefixed.parent_path() / ("less-plugin-" + prefixed.filename().string()));
                }
            }
        }
        // A plug-in named otherwise than by a plain text (a variable, text
        // put together, "url()", the function under another name) is not
        // known before the compiler runs: the stylesheet is then the code.
        if (loadsPlugInsByExpression(named.rest, less)) add(fs::path(path));
    }
    return files;
}

std::vector<std::string> ProjectCodeApproval::lessInlineScriptFiles(const std::string& root,
                                                                    const LPFile& file) {
    const fs::path R(root);
    std::vector<std::string> files;
    for (const auto& [path, text, importsUnknown] : stylesheetsRead(root, file)) {
        if (asciiLowercased(fs::path(path).extension().string()) != ".less") continue;
        if (text.find('`') == std::string::npos && !importsUnknown) continue;
        const std::string relative = fs::path(path).lexically_normal().lexically_relative(R).string();
        if (std::find(files.begin(), files.end(), relative) == files.end()) files.push_back(relative);
    }
    return files;
}

std::vector<std::string> ProjectCodeApproval::packagesNamedIn(const std::string& root,
                                                              const std::string& text) {
    std::vector<std::string> files;
    const fs::path R(root);
    for (std::size_t at = text.find_first_of("\"'`"); at != std::string::npos;
         at = text.find_first_of("\"'`", at)) {
        const char quote = text[at];
        std::size_t end = at + 1;
        while (end < text.size() && text[end] != quote && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
        if (end >= text.size() || text[end] != quote) {
            at = end;
            continue;
        }
        const std::string named = text.substr(at + 1, end - at - 1);
        at = end + 1;
        const std::optional<std::string> package = named.size() <= 214 ? packageOf(named) : std::nullopt;
        if (!package) continue;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(R / "node_modules" / *package, ec)) &&
            !fs::is_symlink(fs::symlink_status(R / "node_modules" / *package, ec)))
            continue;
        std::string file = "node_modules/" + *package + "/package.json";
        if (!isPresent(R / file)) file = "node_modules/" + *package + "/index.js";
        if (!isPresent(R / file)) continue;
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }
    return files;
}

std::vector<std::string> ProjectCodeApproval::postCSSPackageFiles(const std::string& root,
                                                                  int tailwindMajorVersion) {
    const fs::path R(root);
    std::vector<std::string> files;
    const auto add = [&files](const std::string& file) {
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    };
    std::vector<const char*> tailwind;
    if (tailwindMajorVersion == 4) tailwind = {"node_modules/@tailwindcss/postcss/package.json"};
    if (tailwindMajorVersion >= 2) tailwind.push_back("node_modules/tailwindcss/package.json");
    for (const char* manifest : tailwind)
        if (isPresent(R / manifest)) add(manifest);
    for (const char* name : kPostCSSFiles)
        if (isPresent(R / name) && liesInRealFolder(R / name, R))
            if (auto text = RegularFile::read(R / name, kFileCap))
                for (const std::string& file : packagesNamedIn(root, *text)) add(file);
    return files;
}

std::vector<std::string> ProjectCodeApproval::ownCodeFiles(const std::string& root, const std::string& path) {
    std::vector<std::string> files = stylesheetCodeFiles(root, path);
    for (std::string& file : postCSSPackageFiles(root, 4))
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
    if (auto config = browsersListConfigFor(root, path)) files.push_back(*config);
    for (std::string& babelrc : babelrcFilesBelowRoot(root, fs::path(path).parent_path().string()))
        files.push_back(std::move(babelrc));
    return files;
}

std::optional<std::string> ProjectCodeApproval::browsersListConfigFor(const std::string& root,
                                                                      const std::string& path) {
    const fs::path R = fs::path(root).lexically_normal();
    fs::path folder = fs::path(path).lexically_normal().parent_path();
    if (!liesInRealFolder(folder, R)) return std::nullopt;
    for (;;) {
        const fs::path relative = folder.lexically_relative(R);
        if (relative.empty() || relative == ".") return std::nullopt;  // the project's own: codeIn's
        if (relative.begin()->string() == "..") return std::nullopt;
        std::vector<std::string> names;
        std::optional<std::string> found;
        for (const char* name : {"browserslist", ".browserslistrc"})
            if (!found && isPresent(folder / name) && !fs::is_directory(folder / name)) {
                found = (relative / name).string();
                if (liesInRealFolder(folder / name, R))
                    if (auto text = RegularFile::read(folder / name, kFileCap))
                        addExtendedPackages(*text, names);
            }
        if (!found && isPresent(folder / "package.json") && liesInRealFolder(folder / "package.json", R)) {
            const std::optional<std::string> manifest = RegularFile::read(folder / "package.json", kFileCap);
            const json parsed = manifest ? json::parse(*manifest, nullptr, false) : json();
            if (parsed.is_object() && parsed.contains("browserslist")) {
                found = (relative / "package.json").string();
                addPackagesOfManifest(manifest, names);
            }
        }
        if (found) {
            if (names.empty() && liesInRealFolder(R / *found, R)) return std::nullopt;
            return found;
        }
        folder = folder.parent_path();
    }
}

std::pair<std::string, std::string> ProjectCodeApproval::ownFileApproval(const std::string& projectUUID,
                                                                         const std::string& root,
                                                                         const std::string& relative) {
    Code code;
    code.postCSSFiles.push_back(relative);
    const fs::path R(root);
    const std::string name = fs::path(relative).filename().string();
    if ((name == "browserslist" || name == ".browserslistrc") && liesInRealFolder(R / relative, R))
        if (auto text = RegularFile::read(R / relative, kFileCap))
            addExtendedPackages(*text, code.browsersListPackages);
    if (name == "package.json" && liesInRealFolder(R / relative, R))
        addPackagesOfManifest(RegularFile::read(R / relative, kFileCap), code.browsersListPackages);
    return {approvalKey(projectUUID) + ":" + relative, approvalHash(root, code)};
}

std::optional<std::string> ProjectCodeApproval::heldMessage(const LPProject& project,
                                                            const std::vector<std::string>& files,
                                                            const std::vector<std::string>& packages,
                                                            const std::vector<std::string>& ownFiles) {
    if (files.empty() && packages.empty() && ownFiles.empty()) return std::nullopt;
    LPProjectRootFolder* rootFolder = project.rootFolder();
    const std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (root) {
        if (auto out = linkLeadingOut(*root, files)) return out;
        if (auto out = linkLeadingOut(*root, ownFiles)) return out;
        for (const std::string& name : packages)
            if (auto folder = packageOf(name))
                if (auto out =
                        packageRefused(*root, "node_modules/" + *folder, "browsers list package " + name))
                    return out;
        for (const std::string& name : codeOf(project).babelCustomPackages)
            if (std::find(files.begin(), files.end(), babelPackageName(name)) != files.end())
                for (const std::string& candidate : babelPackageCandidates(name))
                    if (auto folder = packageOf(candidate))
                        if (auto out =
                                packageRefused(*root, "node_modules/" + *folder, babelPackageName(name)))
                            return out;
    }
    std::vector<std::string> allFiles = files;
    allFiles.insert(allFiles.end(), ownFiles.begin(), ownFiles.end());
    // Without an identifier or a folder nothing can be approved for the project.
    const std::optional<std::string> uuid = project.uuid();
    if (!uuid || uuid->empty() || !root || root->empty()) return heldMessageText(allFiles, packages);

    const HookApprovals::Map approved = ApprovalKeys::inEffect();
    const std::string name = project.displayValue().value_or("Unknown Project");
    std::vector<std::string> heldFiles;
    std::vector<std::string> heldPackages;
    if (!files.empty() || !packages.empty())
        if (const auto entry = currentApproval(project)) {
            const auto found = approved.find(entry->first);
            if (found == approved.end() || found->second != entry->second) {
                ApprovalKeys::askToRunProjectCode(entry->first, entry->second,
                                                  alertText(name, codeOf(project)));
                heldFiles = files;
                heldPackages = packages;
            }
        }
    for (const std::string& file : ownFiles) {
        const auto entry = ownFileApproval(*uuid, *root, file);
        const auto found = approved.find(entry.first);
        if (found != approved.end() && found->second == entry.second) continue;
        Code code;
        code.postCSSFiles.push_back(file);
        ApprovalKeys::askToRunProjectCode(entry.first, entry.second, alertText(name, code));
        heldFiles.push_back(file);
    }
    if (heldFiles.empty() && heldPackages.empty()) return std::nullopt;
    return heldMessageText(heldFiles, heldPackages);
}

}  // namespace pelorin
