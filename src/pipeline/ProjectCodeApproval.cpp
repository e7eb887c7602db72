/*
 * Works out which of a project's own code the build tools would load and holds a build until
 * exactly that code is approved. Some functions list code, for the whole project or for one
 * stylesheet; approvalHash turns a list into one hash over names and contents. heldMessage
 * compares the hashes with the approvals in effect, asks for those that do not match, and returns
 * the text the build fails with. The project's shared code has one key, and each file approved on
 * its own has another below it. Paths are kept relative to the project's folder, and each direct
 * read of a file follows a check that it really lies there.
 */
#include "pipeline/ProjectCodeApproval.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "indexing/StylesheetImportScanners.h"
#include "model/ApprovalKeys.h"
#include "model/Entities.h"
#include "model/ProjectConfigFile.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/PackageFolderDigest.h"
#include "platform/AsciiCase.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/WordList.h"
#include "shared/NodeModulesFolders.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

using json = nlohmann::json;

// 4,194,304 bytes, handed to each file read here. Where a read gives nothing, the listing
// functions go on as if there were no text, while the approval hash takes in the reason.
constexpr std::uint64_t kFileCap = std::uint64_t{4} * 1024 * 1024;

// The files the tools load from the project's folder, in the order named.
constexpr const char* kPostCSSFiles[] = {"postcss.config.js",   "postcss.config.mjs",  "tailwind.config.js",
                                         "tailwind.config.cjs", "tailwind.config.mjs", "tailwind.config.ts"};
// babelrcFilesBelowRoot picks its names from this list by their ".babelrc" beginning. The order
// also reaches the approval hash, so moving an entry would void the approval of a project that has
// several of these files.
constexpr const char* kBabelFiles[] = {"babel.config.js",  "babel.config.cjs",  "babel.config.mjs",
                                       "babel.config.cts", "babel.config.json", ".babelrc.js",
                                       ".babelrc.cjs",     ".babelrc.mjs",      ".babelrc.cts",
                                       ".babelrc.json",    ".babelrc"};

// A link is not followed for the first test, so one that leads nowhere still counts as present and
// can be reported. The second test does follow it, so a link to a folder does not count.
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
        // Everything after the sign goes, so an "extends" in a comment names no package.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::string words;
        // With commas turned into blanks, "defaults, extends x" reads as the words defaults,
        // extends and x.
        for (char c : line) words += c == ',' ? ' ' : c;
        std::istringstream tokens(words);
        std::string token;
        // Starts afresh on each line: an "extends" at the end of a line does not take the first
        // word of the next.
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
    // Text that is not JSON gives a discarded value instead of an exception, and the next line
    // drops that along with arrays and plain values.
    const json parsed = json::parse(*manifest, nullptr, false);
    if (!parsed.is_object()) return;
    auto found = parsed.find("browserslist");
    if (found == parsed.end()) return;
    // Takes one query text or a list of them. Entries of another type name no package and are
    // passed over.
    auto addValue = [&names](const json& value) {
        if (value.is_string()) addExtendedPackages(value.get<std::string>(), names);
        if (value.is_array())
            for (const json& query : value)
                if (query.is_string()) addExtendedPackages(query.get<std::string>(), names);
    };
    // An object holds one list per environment, and the packages of all of them count: production
    // extending a and development extending b gives both, whichever is being built.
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
    // For a scoped name the second slash ends the package: "@scope/pkg/sub" gives "@scope/pkg",
    // and "pkg/sub" gives "pkg". Without such a slash the whole name is taken.
    std::size_t end = name.find('/');
    if (name.front() == '@' && end != std::string::npos) end = name.find('/', end + 1);
    std::string package = name.substr(0, end);
    // "@scope/" has no second slash and so keeps the one at its end, which marks a scope without a
    // package. A ".." anywhere in the package part is refused, since joined to node_modules it
    // could lead elsewhere.
    if (package.find("..") != std::string::npos || package.back() == '/' || package == "@")
        return std::nullopt;
    return package;
}

// One stylesheet that was read. Its position in the list returned by stylesheetsRead is how an
// import that had to wait for its variables finds its way back to the entry it came from.
struct StylesheetRead {
    std::string path;
    bool less = false;    // read as Less, else as Stylus
    StylesheetCode code;  // what its text says, read with the import scanners' grammar
    // Imports whose path cannot be worked out before the compiler runs, as
    // written.
    std::vector<std::string> unfollowed;
};

// Where a Less or Stylus compiler looks for what a stylesheet at `path`
// names: its folder, the "node_modules" folders it was given for the
// compiled file, and those from the stylesheet's own folder up.
std::vector<std::string> placesLookedIn(const std::string& path, const std::string& root,
                                        const std::vector<std::string>& compiledFolders) {
    // The folders overlap when the stylesheet lies near the compiled file, so repeated ones are
    // dropped. Callers try every place and do not stop at the first that has the name.
    const std::string folder = fs::path(path).parent_path().string();
    std::vector<std::string> places{folder};
    for (const std::vector<std::string>& more :
         {compiledFolders, NodeModulesFolders::lookedUpFrom(folder, root)})
        for (const std::string& modules : more)
            if (std::find(places.begin(), places.end(), modules) == places.end()) places.push_back(modules);
    return places;
}

using LessVariables = std::map<std::string, std::vector<std::string>>;

// The values a Less variable may have: those it is set to, a value that
// names another variable ("@other") or a variable's variable ("@@name") by
// that one's values. None when it is set nowhere.
std::vector<std::string> valuesOf(const std::string& name, const LessVariables& variables, int depth = 0) {
    constexpr std::size_t kMostValues = 64;
    const auto found = variables.find(name);
    // The depth limit ends variables that lead back to each other, such as @a set to @b and @b set
    // to @a. Cut off there, they yield no value.
    if (found == variables.end() || depth > 8) return {};
    const auto isName = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        });
    };
    std::vector<std::string> values;
    const auto add = [&values](std::string value) {
        if (values.size() < kMostValues && std::find(values.begin(), values.end(), value) == values.end())
            values.push_back(std::move(value));
    };
    for (const std::string& value : found->second) {
        // Two steps: the variable's values are themselves names of variables. With @which set to
        // theme and @theme set to dark, "@@which" gives dark.
        if (value.starts_with("@@") && isName(value.substr(2))) {
            for (const std::string& named : valuesOf(value.substr(2), variables, depth + 1))
                for (std::string& inner : valuesOf(named, variables, depth + 1)) add(std::move(inner));
        } else if (value.starts_with("@") && isName(value.substr(1))) {
            for (std::string& inner : valuesOf(value.substr(1), variables, depth + 1)) add(std::move(inner));
        } else {
            // Plain text ends up here, and so does a value that starts with "@" without being a
            // bare name; both are kept as written.
            add(value);
        }
    }
    return values;
}

// The names a Less path that takes in variables ("@{name}") may stand for;
// none when a variable is not set anywhere.
std::vector<std::string> expandedLessPath(const std::string& named, const LessVariables& variables,
                                          int depth = 0) {
    constexpr std::size_t kMostNames = 64;
    // Replaces the first variable and leaves the rest of the path to the recursion. With a being x
    // or y and b being 1 or 2, "@{a}/@{b}" gives x/1, x/2, y/1 and y/2.
    const std::size_t open = named.find("@{");
    if (open == std::string::npos) return {named};
    const std::size_t close = named.find('}', open);
    // An unclosed brace, or too many steps, gives an empty list. The caller reads that as a path
    // that cannot be followed, not as an import of nothing.
    if (close == std::string::npos || depth > 8) return {};
    std::vector<std::string> names;
    for (const std::string& value : valuesOf(named.substr(open + 2, close - open - 2), variables))
        for (std::string& name :
             expandedLessPath(named.substr(0, open) + value + named.substr(close + 1), variables, depth + 1))
            if (names.size() < kMostNames) names.push_back(std::move(name));
    return names;
}

// Whether Less reads an import as a Less file: not one it passes on as CSS
// ("(css)", a ".css" name without "(less)", an address) or takes in as
// text ("(inline)").
bool lessReadsImport(const StylesheetCodeStatement& statement, const std::string& named) {
    const auto has = [&statement](const char* option) {
        return std::find(statement.options.begin(), statement.options.end(), option) !=
               statement.options.end();
    };
    // These two options decide whatever the name looks like, so they come before the tests on the
    // name.
    if (has("css") || has("inline")) return false;
    if (named.find("://") != std::string::npos || named.starts_with("//")) return false;
    // "theme.css" is passed on as CSS, whereas the same name with the "(less)" option is read as
    // Less.
    if (asciiLowercased(fs::path(named).extension().string()) == ".css" && !has("less")) return false;
    return true;
}

// The Less and Stylus stylesheets the compiler reads for `file`, inside the
// project, with what their text says: the file, what the project's import
// links say it imports, and the Less files those import from folders the
// links do not cover (a package's stylesheets in "node_modules", say). A
// Less import whose path takes in a variable is followed for the values the
// stylesheets give it; one that names a variable set nowhere, or a Stylus
// import of an expression, cannot be followed: what it reads is known only
// once the compiler runs.
std::vector<StylesheetRead> stylesheetsRead(const std::string& root, const LPFile& file) {
    constexpr std::size_t kMostFiles = 2000;
    const fs::path R(root);
    // The folders of the compiled file stay the same for every stylesheet of the walk, because the
    // compiler gets them once for the whole run.
    const std::optional<std::string> compiled = file.inputFullPath();
    const std::vector<std::string> compiledFolders =
        compiled ? NodeModulesFolders::lookedUpFrom(fs::path(*compiled).parent_path().string(), root)
                 : std::vector<std::string>{};
    // The compiled file settles the language for the whole walk; what it imports is then read with
    // the same grammar.
    const bool less = file.isKindOf("LPFileLESS") ||
                      (compiled && asciiLowercased(fs::path(*compiled).extension().string()) == ".less");
    std::vector<std::string> queue;
    // The walk starts from the file and what the import links already know. Paths are normalized
    // so that two spellings of one file compare equal further down.
    for (const LPFile* next : ImportGraphWalks::fileAndWhatItImports(&file))
        if (auto path = next->inputFullPath()) queue.push_back(fs::path(*path).lexically_normal().string());
    std::vector<StylesheetRead> read;
    std::vector<std::string> seen;
    LessVariables variables;
    std::vector<std::pair<std::size_t, std::string>> interpolated;  // which stylesheet, what it names
    // Queues what `named`, imported by the stylesheet at `path`, is where
    // it is there (one that is nowhere is no code: the compiler fails, or
    // passes over an optional one).
    const auto follow = [&](const std::string& path, std::string named) {
        // Less adds its own extension to a name without one. The file is queued from every place
        // that has it, so what counts does not hang on which one the compiler would pick.
        if (fs::path(named).extension().empty()) named += ".less";
        for (const std::string& place : placesLookedIn(path, root, compiledFolders)) {
            const fs::path candidate = (fs::path(place) / named).lexically_normal();
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) queue.push_back(candidate.string());
        }
    };
    std::size_t at = 0;
    // Each round reads all that is queued and then expands the imports that waited for variables,
    // which may queue more files that set more variables. The position in the queue carries over
    // between rounds, so no entry is gone through twice.
    for (int round = 0; round < 8; ++round) {
        for (; at < queue.size() && seen.size() < kMostFiles; ++at) {
            const std::string path = queue[at];
            // Two stylesheets that import each other would otherwise keep the queue growing.
            if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
            seen.push_back(path);
            // What a Less stylesheet imports is read as Less whatever its
            // name ("theme.config", "site.variables"), but for CSS.
            const std::string extension = asciiLowercased(fs::path(path).extension().string());
            // In a Less run only CSS is left out, while in a Stylus run anything that does not end
            // in .styl is.
            if (extension == ".css" || (!less && extension != ".styl")) continue;
            if (!liesInRealFolder(path, R)) continue;
            const std::optional<std::string> text = RegularFile::read(path, kFileCap);
            if (!text) continue;
            StylesheetRead stylesheet{path, less, less ? codeInLessText(*text) : codeInStylusText(*text), {}};
            // Values from all stylesheets go into one pool. A variable set to light in one file
            // and to dark in another stands for both, since which of them applies is not worked
            // out here.
            for (const auto& [name, value] : stylesheet.code.variables) {
                std::vector<std::string>& values = variables[name];
                if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
            }
            for (const StylesheetCodeStatement& statement : stylesheet.code.statements) {
                if (statement.kind != StylesheetCodeStatement::Kind::import) continue;
                // Stylus imports what an expression gives as well ("@import
                // p", joined texts): that, only the compiler knows.
                if (statement.byExpression) {
                    // Kept as written, for the message that tells the user which import could not
                    // be followed.
                    stylesheet.unfollowed.push_back(statement.written);
                    continue;
                }
                // Plain imports of a Stylus file are not followed from its text; the ones known to
                // the import links were queued at the start.
                if (!less) continue;
                for (const std::string& named : statement.paths) {
                    if (named.empty() || !lessReadsImport(statement, named)) continue;
                    // The stylesheet is added to the list only after this loop, so the size at
                    // this moment is the index it will get. Adding it earlier would tie the import
                    // to the wrong entry.
                    if (named.find("@{") != std::string::npos)
                        interpolated.emplace_back(read.size(), named);
                    else
                        follow(path, named);
                }
            }
            read.push_back(std::move(stylesheet));
        }
        // The variables all known, the imports that take them in.
        const std::size_t queued = queue.size();
        for (const auto& [index, named] : interpolated) {
            // An empty list means a variable has no known value. A name that still holds "@{" was
            // resolved only in part: the import is then marked as not followed, though its other
            // names are still queued.
            const std::vector<std::string> names = expandedLessPath(named, variables);
            bool known = !names.empty();
            for (const std::string& name : names) {
                if (name.find("@{") != std::string::npos)
                    known = false;
                else if (!name.empty() && name.find("://") == std::string::npos && !name.starts_with("//"))
                    follow(read[index].path, name);
            }
            std::vector<std::string>& unfollowed = read[index].unfollowed;
            if (!known && std::find(unfollowed.begin(), unfollowed.end(), named) == unfollowed.end())
                unfollowed.push_back(named);
        }
        interpolated.clear();
        // If no import led to another file, a further round would find nothing new.
        if (queue.size() == queued) break;
    }
    return read;
}

// Whether the manifest holds Babel's options (its "babel" field).
bool manifestConfiguresBabel(const std::optional<std::string>& manifest) {
    // The field only has to be there; what it holds is not looked at.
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
    // This prefix asks for the name exactly as it stands, so no other candidate is added.
    if (name.starts_with("module:")) return {name.substr(7)};
    std::vector<std::string> names{name};
    // "foo" gives foo, babel-plugin-foo and babel-preset-foo. "@scope/foo" gives itself and the
    // two prefixed names inside the scope, and "@scope" alone gives @scope/babel-plugin and
    // @scope/babel-preset. A name that already has one of the prefixes does not get that one
    // again.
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

// The key under which an approval is stored, and the stem of the keys for single files. A
// different form would leave approvals given earlier without a match.
std::string ProjectCodeApproval::approvalKey(const std::string& projectUUID) {
    return "projectCode:" + projectUUID;
}

// Looks in the folder and each one above it, stopping below the project's own, whose files codeIn
// lists. For the root /p and the folder /p/a/b it looks in /p/a/b and then in /p/a. A folder
// outside the project gives nothing.
std::vector<std::string> ProjectCodeApproval::babelrcFilesBelowRoot(const std::string& root,
                                                                    const std::string& folder) {
    std::vector<std::string> found;
    const fs::path R = fs::path(root).lexically_normal();
    fs::path at = fs::path(folder).lexically_normal();
    if (!liesIn(at.native(), R.native())) return found;
    // The two further conditions end the climb at the top of the file system, where a folder is
    // its own parent.
    for (; at != R && at.has_relative_path() && at != at.parent_path(); at = at.parent_path())
        for (const char* name : kBabelFiles)
            if (std::string_view(name).starts_with(".babelrc") && isPresent(at / name))
                found.push_back((at / name).lexically_relative(R).string());
    return found;
}

// Lists what the project's own folder holds, without judging which of it a given build needs. The
// lists are filled in a fixed order, because that order goes into the hash.
ProjectCodeApproval::Code ProjectCodeApproval::codeIn(const std::string& root,
                                                      const std::optional<std::string>& browsersListSetting,
                                                      const std::vector<std::string>& babelCustomEntries) {
    Code code;
    const fs::path R(root);
    for (const char* name : kPostCSSFiles)
        if (isPresent(R / name)) code.postCSSFiles.push_back(name);
    for (const char* name : kBabelFiles)
        if (isPresent(R / name)) code.babelFiles.push_back(name);
    // The manifest is listed as Babel code only when it holds Babel's options; otherwise every
    // change to package.json would void the approval.
    if (liesInRealFolder(R / "package.json", R) &&
        manifestConfiguresBabel(RegularFile::read(R / "package.json", kFileCap)))
        code.babelFiles.push_back("package.json");
    for (const std::string& entry : babelCustomEntries) {
        // Has to stay ahead of namesAPath, which looks at the first character.
        if (entry.empty()) continue;
        std::vector<std::string>& list = namesAPath(entry) ? code.babelCustomFiles : code.babelCustomPackages;
        // Normalizing makes "./a/../plugin.js" and "./plugin.js" one entry, plugin.js. An absolute
        // path replaces the root when the two are joined, so one that lies elsewhere comes out
        // with leading ".." parts.
        const std::string name =
            namesAPath(entry) ? (R / entry).lexically_normal().lexically_relative(R).string() : entry;
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    }
    // The setting, .browserslistrc and the manifest add to one list, in this order. A package that
    // several of them extend appears once, at its first place.
    if (browsersListSetting) addExtendedPackages(*browsersListSetting, code.browsersListPackages);
    if (liesInRealFolder(R / ".browserslistrc", R))
        if (auto text = RegularFile::read(R / ".browserslistrc", kFileCap))
            addExtendedPackages(*text, code.browsersListPackages);
    if (liesInRealFolder(R / "package.json", R))
        addPackagesOfManifest(RegularFile::read(R / "package.json", kFileCap), code.browsersListPackages);
    return code;
}

// Reads the model and leaves the search on disk to codeIn. A project without a folder has no code,
// and one without settings still has its files, but no custom presets, plug-ins or browsers list
// from the settings.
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
        // Quotes go before the blanks are trimmed, so blanks just inside them are trimmed too: the
        // text "' a ', 'b',," gives a and b, with the empty pieces dropped.
        entry.erase(std::remove(entry.begin(), entry.end(), '\''), entry.end());
        const char* blanks = " \t\r\n\v\f";
        const auto begin = entry.find_first_not_of(blanks);
        if (begin == std::string::npos) continue;
        names.push_back(entry.substr(begin, entry.find_last_not_of(blanks) - begin + 1));
    }
    return names;
}

// Writes everything the approval stands for into one text and hashes that. Labels, counts and
// order are all part of it, so any change to the layout voids the approvals already given.
std::string ProjectCodeApproval::approvalHash(const std::string& root, const Code& code) {
    // Each piece with its length in front: no two lists read the same.
    std::string text = "project code\n";
    // The pieces ab and c read "2:ab1:c", whereas a and bc read "1:a2:bc".
    auto add = [&text](const std::string& piece) {
        text.append(std::to_string(piece.size())).append(":").append(piece);
    };
    const fs::path R(root);
    // A file's contents, or what stands in its place: a file outside the
    // project (through a link) is never read.
    auto contents = [&R](const fs::path& path) -> std::string {
        if (!liesInRealFolder(path, R))
            return "outside the project: " + fs::path(path).lexically_relative(R).string();
        // The word in front keeps the states apart. A file that could not be read and later can be
        // changes the hash, even if its contents happen to equal the error text.
        RegularFileError error;
        if (auto read = RegularFile::read(path, kFileCap, &error)) return "file " + *read;
        return "unreadable: " + error.description();
    };
    // A package by every file of its folder, not only its manifest: what it
    // loads is its code.
    auto package = [&root](const std::string& folder) -> std::string {
        // A refused folder enters with its reason, so the hash is defined in that case as well.
        // heldMessage turns such a package down before any approval is compared.
        const PackageFolderDigest::Outcome outcome = PackageFolderDigest::of(root, folder);
        return outcome.refusal.empty() ? "package folder " + outcome.digest : "refused: " + outcome.refusal;
    };
    // The count in front of each list separates them: the same file listed for Babel instead of
    // PostCSS gives another hash.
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
        // The name is hashed even when it leads to no package, so a changed list counts as a
        // change of its own.
        const std::optional<std::string> folder = packageOf(name);
        add(folder ? package("node_modules/" + *folder) : "no package");
    }
    // A preset or plug-in file as Babel finds it: the path, else with an
    // extension or an index file.
    text.append(std::to_string(code.babelCustomFiles.size())).append(";");
    for (const std::string& file : code.babelCustomFiles) {
        add(file);
        std::string found = "no file";
        // The first ending that exists wins, and it is hashed with the contents. With plugin.js
        // approved, a new file called plugin would be found ahead of it and void the approval.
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
        // Every name Babel might try has its part in the hash, not just the one found today,
        // because a package installed under another of these names could be loaded in its place.
        for (const std::string& candidate : babelPackageCandidates(name)) {
            const std::optional<std::string> folder = packageOf(candidate);
            add(folder ? package("node_modules/" + *folder) : "no package");
        }
    }
    return HookScript::approvalHash(text);
}

// Key and hash for the project's shared code as it is on disk now, worked out afresh on each call.
// Gives nothing when the project has no identifier, no folder or no such code, and heldMessage
// then holds nothing on this account.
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
    // Files and packages count together for the wording: one file and no package reads "runs code;
    // it runs once you approve", while one of each reads "run code; they run".
    const bool one = files.size() + packages.size() == 1;
    return "This project's " + heldNames(files, packages) + (one ? " runs" : " run") + " code; " +
           (one ? "it runs" : "they run") +
           " once you approve running this project's code on this computer. Read " + (one ? "it" : "them") +
           " first; to run " + (one ? "it" : "them") +
           ", choose Run when Pelorin asks, or run 'pelorin process --run-project-code' on the file.";
}

// Names everything in the list it is given, even what the current build does not need, since one
// approval covers all of it.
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

// Serves as a label and as an identity: heldMessage recognizes a custom package by finding this
// very text among the files. A caller that worded it otherwise would bypass the check of that
// package's folder.
std::string ProjectCodeApproval::babelPackageName(const std::string& name) {
    return "Babel preset or plug-in " + name + " (node_modules)";
}

std::optional<std::string> ProjectCodeApproval::linkLeadingOut(const std::string& root,
                                                               const std::vector<std::string>& files) {
    const fs::path R(root);
    for (const std::string& file : files) {
        // An entry that is no path, such as the label of a Babel package, is not present on disk
        // and drops out here. A link that leads nowhere is present, though, and does get reported.
        if (isPresent(R / file) && !liesInRealFolder(R / file, R))
            return "Pelorin did not load the project's " + file +
                   " because it leads out of the project (a symbolic link, or a path outside it), and code "
                   "from outside the project is never loaded: " +
                   (R / file).lexically_normal().string();
        // A file inside a package is inside the project itself and may still belong to a package
        // that cannot be approved, so the folder is looked at too.
        if (auto folder = PackageFolderDigest::packageFolderOf(file))
            if (auto refused = packageRefused(root, *folder, file)) return refused;
    }
    return std::nullopt;
}

std::optional<std::string> ProjectCodeApproval::packageRefused(const std::string& root,
                                                               const std::string& folder,
                                                               const std::string& shownAs) {
    std::error_code ec;
    // A package that is not installed is no reason to refuse, as callers also pass names that are
    // mere candidates. The link itself is looked at here, so one that leads nowhere still goes on
    // to the digest.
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
    // Goes through the text once. A comment or a string is stepped over whole, so an "@plugin"
    // inside one is not taken for a rule.
    while (at < text.size()) {
        if (text.compare(at, 2, "/*") == 0) {
            const auto end = text.find("*/", at + 2);
            // With no end to the comment the rest of the text belongs to it, so the scan stops
            // with what it has.
            if (end == std::string::npos) break;
            at = end + 2;
            continue;
        }
        if (text[at] == '"' || text[at] == '\'') {
            // A string elsewhere (a value's, a selector's) is skipped whole.
            const char quote = text[at];
            // An escaped quote does not end the string, but a line break does, so a missing quote
            // cannot swallow the rules on later lines.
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
        // Rule names are compared in lower case, so "@Plugin" counts as well.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Moves past the name even for other rules, so that a quoted text after an @import is met
        // next and skipped as a string.
        at = word;
        if (name != "plugin" && name != "config") continue;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        // Without a quoted name there is no file to list, and the scan goes on from where it
        // stands.
        if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) continue;
        const char quote = text[at];
        const auto end = text.find(quote, at + 1);
        if (end == std::string::npos) break;
        const std::string named = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (named.empty()) continue;
        std::string relative;
        if (namesAPath(named)) {
            // The path starts at the stylesheet's folder, not the project's: in css/a.css,
            // "./x.js" becomes css/x.js and "../x.js" becomes x.js.
            relative = (folder / named).lexically_normal().lexically_relative(R).string();
        } else if (auto package = packageOf(named)) {
            if (!isPresent(R / "node_modules" / *package / "package.json")) continue;  // the engines' own
            // The manifest stands for the whole package, whose folder approvalHash then takes in.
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
    // A stylesheet that leads out of the project is not opened and names no code; one that cannot
    // be read gives the same empty list.
    if (!liesInRealFolder(path, root)) return {};
    const std::optional<std::string> text = RegularFile::read(path, kFileCap);
    return text ? stylesheetCodeFiles(root, path, *text) : std::vector<std::string>{};
}

ProjectCodeApproval::StylesheetHold ProjectCodeApproval::stylesheetHold(const std::string& root,
                                                                        const LPFile& file,
                                                                        bool inlineScripts) {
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
    StylesheetHold hold;
    const auto relativeOf = [&R](const fs::path& path) {
        return path.lexically_normal().lexically_relative(R).string();
    };
    // Answers whether the file is there, even if it was listed before. addNamed relies on that: a
    // manifest already in the list must still keep index.js from being added.
    const auto add = [&](const fs::path& candidate) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) return false;
        const std::string relative = relativeOf(candidate);
        if (std::find(hold.code.begin(), hold.code.end(), relative) == hold.code.end())
            hold.code.push_back(relative);
        return true;
    };
    // A name as a file, with ".js", or as a package's folder (its manifest,
    // else the "index.js" that loading the folder runs).
    const auto addNamed = [&](const fs::path& named) {
        // For "plug" in css this tries css/plug, css/plug.js and css/plug/package.json, with
        // css/plug/index.js only if there is no manifest.
        add(named);
        add(fs::path(named.string() + ".js"));
        std::error_code ec;
        if (fs::is_directory(named, ec) && !add(named / "package.json")) add(named / "index.js");
    };
    for (const StylesheetRead& stylesheet : stylesheetsRead(root, file)) {
        const fs::path path(stylesheet.path);
        const bool less = stylesheet.less;
        for (const std::string& import : stylesheet.unfollowed)
            hold.unfollowed.emplace_back(relativeOf(path), import);
        // An inline script has no file of its own, so the stylesheet that holds it is listed as
        // the code.
        if (less && inlineScripts && stylesheet.code.inlineScript) add(path);
        const std::vector<std::string> lookIn = placesLookedIn(stylesheet.path, root, compiledFolders);
        for (const StylesheetCodeStatement& statement : stylesheet.code.statements) {
            if (statement.kind == StylesheetCodeStatement::Kind::import) continue;
            // A plug-in named otherwise than by a plain text (a variable,
            // text put together, "url()", the function under another name)
            // is not known before the compiler runs: the stylesheet is then
            // the code.
            if (statement.byExpression || statement.paths.empty()) {
                add(path);
                continue;
            }
            // The test above has made sure that there is a first path.
            const std::string& named = statement.paths.front();
            for (const std::string& place : lookIn) {
                addNamed(fs::path(place) / named);
                // Less also tries the name with its plug-ins' prefix.
                if (less) {
                    // The prefix goes to the last part only: "@scope/clean" is also tried as
                    // "@scope/less-plugin-clean".
                    const fs::path prefixed = fs::path(place) / named;
                    addNamed(prefixed.parent_path() / ("less-plugin-" + prefixed.filename().string()));
                }
            }
        }
    }
    return hold;
}

std::vector<std::string> ProjectCodeApproval::stylesheetPluginFiles(const std::string& root,
                                                                    const LPFile& file) {
    // Inline scripts are left out because lessInlineScriptFiles lists them separately. Stylesheets
    // with an import that cannot be followed are added, so they need approval as those with
    // plug-ins do.
    StylesheetHold hold = stylesheetHold(root, file, false);
    for (const auto& [stylesheet, import] : hold.unfollowed)
        if (std::find(hold.code.begin(), hold.code.end(), stylesheet) == hold.code.end())
            hold.code.push_back(stylesheet);
    return hold.code;
}

std::vector<std::string> ProjectCodeApproval::lessInlineScriptFiles(const std::string& root,
                                                                    const LPFile& file) {
    const fs::path R(root);
    std::vector<std::string> files;
    for (const StylesheetRead& stylesheet : stylesheetsRead(root, file)) {
        // Uses the same walk as stylesheetHold, so an imported stylesheet with an inline script is
        // listed as well as the compiled file.
        if (!stylesheet.less || !stylesheet.code.inlineScript) continue;
        const std::string relative =
            fs::path(stylesheet.path).lexically_normal().lexically_relative(R).string();
        if (std::find(files.begin(), files.end(), relative) == files.end()) files.push_back(relative);
    }
    return files;
}

std::vector<std::string> ProjectCodeApproval::packagesNamedIn(const std::string& root,
                                                              const std::string& text) {
    std::vector<std::string> files;
    const fs::path R(root);
    // Treats every quoted text as a possible package name and lets the disk decide: one without an
    // entry in node_modules is dropped. The position is moved on inside the loop, past each text
    // looked at.
    for (std::size_t at = text.find_first_of("\"'`"); at != std::string::npos;
         at = text.find_first_of("\"'`", at)) {
        const char quote = text[at];
        // A backslash takes the next character with it. That may carry the end past the last
        // character, which the following test allows for.
        std::size_t end = at + 1;
        while (end < text.size() && text[end] != quote && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
        if (end >= text.size() || text[end] != quote) {
            // No closing quote before the line ends, as with an apostrophe in a comment. The scan
            // resumes there and does not pair it with a quote further down.
            at = end;
            continue;
        }
        const std::string named = text.substr(at + 1, end - at - 1);
        at = end + 1;
        const std::optional<std::string> package = named.size() <= 214 ? packageOf(named) : std::nullopt;
        if (!package) continue;
        std::error_code ec;
        // A link counts as well as a real folder, so a linked package is not overlooked; whether
        // it may be loaded is judged later by its digest.
        if (!fs::is_directory(fs::symlink_status(R / "node_modules" / *package, ec)) &&
            !fs::is_symlink(fs::symlink_status(R / "node_modules" / *package, ec)))
            continue;
        // Without a manifest, index.js stands for the package, and a folder with neither is passed
        // over. Either file leads approvalHash to the same folder.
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
    // Version 4 looks for both manifests, 2 and 3 only for the second, and 0 for none. Those that
    // are not installed drop out in the loop below.
    if (tailwindMajorVersion == 4) tailwind = {"node_modules/@tailwindcss/postcss/package.json"};
    if (tailwindMajorVersion >= 2) tailwind.push_back("node_modules/tailwindcss/package.json");
    for (const char* manifest : tailwind)
        if (isPresent(R / manifest)) add(manifest);
    // Every configuration file present is searched, not just the one a run would choose.
    for (const char* name : kPostCSSFiles)
        if (isPresent(R / name) && liesInRealFolder(R / name, R))
            if (auto text = RegularFile::read(R / name, kFileCap))
                for (const std::string& file : packagesNamedIn(root, *text)) add(file);
    return files;
}

// Gathers what is approved file by file for one source file. It asks for version 4 whatever the
// project uses, because that covers the manifest the older versions need too; a listed file that a
// build does not load does no harm.
std::vector<std::string> ProjectCodeApproval::ownCodeFiles(const std::string& root, const std::string& path) {
    std::vector<std::string> files = stylesheetCodeFiles(root, path);
    for (std::string& file : postCSSPackageFiles(root, 4))
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
    if (auto config = browsersListConfigFor(root, path)) files.push_back(*config);
    for (std::string& babelrc : babelrcFilesBelowRoot(root, fs::path(path).parent_path().string()))
        files.push_back(std::move(babelrc));
    return files;
}

// Finds the nearest browsers list configuration from the file's folder up to just below the
// project's folder. It reports that only when it needs approval or leads out of the project.
std::optional<std::string> ProjectCodeApproval::browsersListConfigFor(const std::string& root,
                                                                      const std::string& path) {
    const fs::path R = fs::path(root).lexically_normal();
    fs::path folder = fs::path(path).lexically_normal().parent_path();
    if (!liesInRealFolder(folder, R)) return std::nullopt;
    for (;;) {
        const fs::path relative = folder.lexically_relative(R);
        if (relative.empty() || relative == ".") return std::nullopt;  // the project's own: codeIn's
        // Guards the climb: a folder that is not below the root would otherwise be followed up to
        // the top of the file system.
        if (relative.begin()->string() == "..") return std::nullopt;
        std::vector<std::string> names;
        std::optional<std::string> found;
        for (const char* name : {"browserslist", ".browserslistrc"})
            if (!found && isPresent(folder / name) && !fs::is_directory(folder / name)) {
                // Noted before the text is read, so a file that leads out of the project is still
                // found, with no packages known.
                found = (relative / name).string();
                if (liesInRealFolder(folder / name, R))
                    if (auto text = RegularFile::read(folder / name, kFileCap))
                        addExtendedPackages(*text, names);
            }
        if (!found && isPresent(folder / "package.json") && liesInRealFolder(folder / "package.json", R)) {
            const std::optional<std::string> manifest = RegularFile::read(folder / "package.json", kFileCap);
            const json parsed = manifest ? json::parse(*manifest, nullptr, false) : json();
            // A manifest without this field is not a configuration, and the search goes on in the
            // folder above.
            if (parsed.is_object() && parsed.contains("browserslist")) {
                found = (relative / "package.json").string();
                addPackagesOfManifest(manifest, names);
            }
        }
        if (found) {
            // The nearest configuration ends the search even if it extends nothing: plain queries
            // need no approval, and those further up do not apply. One that leads out is returned
            // all the same, for linkLeadingOut to turn down.
            if (names.empty() && liesInRealFolder(R / *found, R)) return std::nullopt;
            return found;
        }
        folder = folder.parent_path();
    }
}

std::pair<std::string, std::string> ProjectCodeApproval::ownFileApproval(const std::string& projectUUID,
                                                                         const std::string& root,
                                                                         const std::string& relative) {
    // The file goes into an otherwise empty list, so approvalHash covers it, and its package if it
    // belongs to one, but none of the project's other code. For a browsers list configuration the
    // packages it extends are added, so a change inside one of them voids this approval too.
    Code code;
    code.postCSSFiles.push_back(relative);
    const fs::path R(root);
    const std::string name = fs::path(relative).filename().string();
    if ((name == "browserslist" || name == ".browserslistrc") && liesInRealFolder(R / relative, R))
        if (auto text = RegularFile::read(R / relative, kFileCap))
            addExtendedPackages(*text, code.browsersListPackages);
    if (name == "package.json" && liesInRealFolder(R / relative, R))
        addPackagesOfManifest(RegularFile::read(R / relative, kFileCap), code.browsersListPackages);
    // The key is the project's with the path behind it, as in "projectCode:U:css/x.js" for the
    // identifier U.
    return {approvalKey(projectUUID) + ":" + relative, approvalHash(root, code)};
}

// Goes through three stages: code that can never be approved is refused, stylesheets held only for
// an import join the files approved singly, and what is left is compared with the approvals in
// effect. No value back means that nothing stands in the way of the build.
std::optional<std::string> ProjectCodeApproval::heldMessage(
    const LPProject& project, const std::vector<std::string>& files, const std::vector<std::string>& packages,
    const std::vector<std::string>& ownFiles,
    const std::vector<std::pair<std::string, std::string>>& unfollowed) {
    if (files.empty() && packages.empty() && ownFiles.empty() && unfollowed.empty()) return std::nullopt;
    LPProjectRootFolder* rootFolder = project.rootFolder();
    const std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (root) {
        // Refusals come before approvals, because approving cannot help with code that leads out
        // of the project and the user should not be asked for it.
        if (auto out = linkLeadingOut(*root, files)) return out;
        if (auto out = linkLeadingOut(*root, ownFiles)) return out;
        for (const std::string& name : packages)
            if (auto folder = packageOf(name))
                if (auto out =
                        packageRefused(*root, "node_modules/" + *folder, "browsers list package " + name))
                    return out;
        // The files carry only the label of a custom package, so its name is taken from the
        // project's code and each folder Babel might load is checked.
        for (const std::string& name : codeOf(project).babelCustomPackages)
            if (std::find(files.begin(), files.end(), babelPackageName(name)) != files.end())
                for (const std::string& candidate : babelPackageCandidates(name))
                    if (auto folder = packageOf(candidate))
                        if (auto out =
                                packageRefused(*root, "node_modules/" + *folder, babelPackageName(name)))
                            return out;
    }
    // A stylesheet held only for an import that cannot be followed is
    // approved like one that runs code, and said to be held for that.
    std::vector<std::string> ownHeld = ownFiles;
    std::vector<std::string> onlyUnfollowed;
    for (const auto& [stylesheet, import] : unfollowed)
        if (std::find(ownHeld.begin(), ownHeld.end(), stylesheet) == ownHeld.end()) {
            // Goes into both lists: the first makes it need approval, the second remembers that
            // only an import is the reason. A stylesheet already held for its code, or met before,
            // is not added again.
            ownHeld.push_back(stylesheet);
            onlyUnfollowed.push_back(stylesheet);
        }
    // Splits what is held by reason. A stylesheet that also runs code is named for its code alone,
    // and one held only for imports is named with each of them. With both kinds present the two
    // sentences follow one another.
    const auto message = [&](const std::vector<std::string>& heldFiles,
                             const std::vector<std::string>& heldPackages) {
        std::vector<std::string> code;
        std::vector<std::pair<std::string, std::string>> imports;
        for (const std::string& file : heldFiles)
            if (std::find(onlyUnfollowed.begin(), onlyUnfollowed.end(), file) == onlyUnfollowed.end())
                code.push_back(file);
        for (const auto& entry : unfollowed)
            if (std::find(onlyUnfollowed.begin(), onlyUnfollowed.end(), entry.first) !=
                    onlyUnfollowed.end() &&
                std::find(heldFiles.begin(), heldFiles.end(), entry.first) != heldFiles.end())
                imports.push_back(entry);
        if (imports.empty()) return heldMessageText(code, heldPackages);
        if (code.empty() && heldPackages.empty()) return unfollowedMessageText(imports);
        return heldMessageText(code, heldPackages) + " " + unfollowedMessageText(imports);
    };
    std::vector<std::string> allFiles = files;
    allFiles.insert(allFiles.end(), ownHeld.begin(), ownHeld.end());
    // Without an identifier or a folder nothing can be approved for the project.
    const std::optional<std::string> uuid = project.uuid();
    // All of it is reported as held, without asking, since there is no key to store an answer
    // under.
    if (!uuid || uuid->empty() || !root || root->empty()) return message(allFiles, packages);

    const HookApprovals::Map approved = ApprovalKeys::inEffect();
    const std::string name = project.displayValue().value_or("Unknown Project");
    std::vector<std::string> heldFiles;
    std::vector<std::string> heldPackages;
    if (!files.empty() || !packages.empty())
        if (const auto entry = currentApproval(project)) {
            const auto found = approved.find(entry->first);
            // A missing approval and one given for other contents count alike, so a changed file
            // brings the question back.
            if (found == approved.end() || found->second != entry->second) {
                ApprovalKeys::askToRunProjectCode(entry->first, entry->second,
                                                  alertText(name, codeOf(project)));
                // The message names what this build asked for, while the question just put lists
                // all the code that the hash covers.
                heldFiles = files;
                heldPackages = packages;
            }
        }
    // Checked one by one, so a change to one file leaves the approvals of the others standing, and
    // each one not approved gets its own question.
    for (const std::string& file : ownHeld) {
        const auto entry = ownFileApproval(*uuid, *root, file);
        const auto found = approved.find(entry.first);
        if (found != approved.end() && found->second == entry.second) continue;
        // Made only for the wording of the question, which is to name this file and nothing else.
        Code code;
        code.postCSSFiles.push_back(file);
        ApprovalKeys::askToRunProjectCode(entry.first, entry.second, alertText(name, code));
        heldFiles.push_back(file);
    }
    // Everything asked for is approved as it stands now, so the build may go on.
    if (heldFiles.empty() && heldPackages.empty()) return std::nullopt;
    return message(heldFiles, heldPackages);
}

std::string ProjectCodeApproval::unfollowedMessageText(
    const std::vector<std::pair<std::string, std::string>>& unfollowed) {
    std::vector<std::string> imports;
    std::vector<std::string> stylesheets;
    for (const auto& [stylesheet, import] : unfollowed) {
        std::string named = stylesheet;
        named += " imports \"";
        named += import;
        named += '"';
        imports.push_back(std::move(named));
        // One stylesheet may have several such imports, but it is built once, so it is counted
        // once.
        if (std::find(stylesheets.begin(), stylesheets.end(), stylesheet) == stylesheets.end())
            stylesheets.push_back(stylesheet);
    }
    // Two counts steer the wording. One stylesheet with two imports reads "what they read is not
    // known; it is built once you approve": the first part follows the imports, the second the
    // stylesheets.
    const bool one = stylesheets.size() == 1;
    return "This project's " + listedInWords(imports) +
           ", which Pelorin cannot follow before the compiler runs (a path that takes in a variable no "
           "stylesheet it reads sets, or an expression), so what " +
           (unfollowed.size() == 1 ? "it reads is" : "they read is") + " not known; " +
           (one ? "it is" : "they are") +
           " built once you approve running this project's code on this computer. To build " +
           (one ? "it" : "them") +
           ", choose Run when Pelorin asks, or run 'pelorin process --run-project-code' on the file.";
}

}  // namespace pelorin
