/*
 * Finds the files that CoffeeScript, JavaScript and TypeScript sources pull in and turns each into
 * an LPImport. The three scanners share one course: read the bytes, find the start of a statement,
 * collect its line into a reused buffer, cut the quoted paths out and look each one up on disk.
 * They differ in which statements count, how comments are treated, where a path is looked up and
 * whether an unresolved one is recorded. An unreadable file or a buffer that cannot grow yields
 * nullopt, which differs from an empty list of imports.
 */
#include "indexing/ScriptImportScanners.h"

#include "indexing/ImportPathHelpers.h"
#include "indexing/ScannerSupport.h"
#include "platform/Json.h"
#include "shared/NodeModulesFolders.h"

namespace pelorin {

using namespace scanning;

namespace {

constexpr std::string_view kTypeScriptFirstAllocation =
    "Failed to allocate memory for parsing import statements. Links between some files were not "
    "established.";

struct Statement {
    // In the order they stand in the statement; none is empty, so callers may read front()
    // unchecked.
    std::vector<std::string> paths;
    // One flag for the whole statement, so it applies to each of its paths alike.
    bool quiet = false;
};

// Only CoffeeScript takes a path straight from parentheses, and TypeScript has no quiet keyword.
enum class Cutting { CoffeeScript, JavaScript, TypeScript };

// The paths of one statement line and its quiet flag: the last "q" met
// outside a cut path decides it.
Statement cutStatement(Cutting mode, const std::string& text) {
    const Byte* s = reinterpret_cast<const Byte*>(text.c_str());
    Statement statement;
    std::size_t k = 0;
    while (s[k] != 0) {
        Byte c = s[k];
        // An unquoted "(a.coffee)" yields its path here. For "('a')" only k moves, to the quote,
        // and the next round cuts the path by the quote rule.
        if (mode == Cutting::CoffeeScript && c == '(') {
            if (!takeParenthesized(s, k, statement.paths)) break;
            continue;
        }
        if (isQuote(c)) {
            // False means the text ended inside the path; k was not moved then, so the loop must
            // stop here.
            if (!takeQuoted(s, k, c, statement.paths)) break;
            continue;
        }
        if (mode != Cutting::TypeScript && c == 'q') {
            // Each comparison runs only if the one before matched, so the chain cannot read past
            // the NUL. Assigning the result, and not just setting true, is what lets a later "q"
            // switch the flag off again.
            statement.quiet = s[k + 1] == 'u' && s[k + 2] == 'i' && s[k + 3] == 'e' && s[k + 4] == 't';
        }
        ++k;
    }
    return statement;
}

bool isIdentifierByte(Byte c) {
    // Bytes from 0x80 up belong to UTF-8 letters outside ASCII, so "from" next to one is part of a
    // longer name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

// The module paths of a re-export statement: the quoted text after each
// word "from" ("export * from './a'", "export { b } from './b'"). Other
// export statements name no module.
std::vector<std::string> reExportedPaths(const std::string& text) {
    std::vector<std::string> paths;
    std::size_t at = 0;
    while ((at = text.find("from", at)) != std::string::npos) {
        // Keeps "fromage" and "$from" from counting as the keyword; the ends of the text count as
        // boundaries.
        const bool word = (at == 0 || !isIdentifierByte(static_cast<Byte>(text[at - 1]))) &&
                          (at + 4 == text.size() || !isIdentifierByte(static_cast<Byte>(text[at + 4])));
        std::size_t k = at + 4;
        // Moved on before the tests below, so each `continue` resumes behind this "from" and the
        // loop cannot stall.
        at = k;
        if (!word) continue;
        while (k < text.size() && isBlank(static_cast<Byte>(text[k]))) ++k;
        // A name in a list can be "from" as well: in "{ from } from './b'" the first is followed
        // by "}" and passed over.
        if (k >= text.size() || !isQuote(static_cast<Byte>(text[k]))) continue;
        // The path must close with the quote that opened it, so the other kind may occur inside.
        const std::size_t close = text.find(text[k], k + 1);
        if (close == std::string::npos) break;
        if (close > k + 1) paths.push_back(text.substr(k + 1, close - k - 1));
        // Resumes behind the closing quote, so a "from" inside the path itself is not read as a
        // keyword.
        at = close + 1;
    }
    return paths;
}

// A module specifier that is neither relative nor absolute: "lodash",
// "@scope/pkg", "components/Button" (resolved from "node_modules" folders).
bool isBareSpecifier(std::string_view p) {
    if (p.empty() || p.front() == '/') return false;
    // The slash is part of the test, so a name that merely begins with a dot, such as ".config/x",
    // counts as bare.
    return !(p == "." || p == ".." || p.starts_with("./") || p.starts_with("../"));
}

}  // namespace

LPImportList importsInCoffeeScriptFile(const std::string& filePath,
                                       const std::vector<std::string>& frameworks,
                                       LPFileType fileType) {
    auto bytes = readForScanning(filePath);
    if (!bytes) return std::nullopt;
    // One buffer serves all statements of the file; clear() empties it before each.
    StatementBuffer buffer(200, kFirstAllocation, kGrow);
    if (!buffer.ok()) return std::nullopt;
    const bool literate = fileType == kLiterateCoffeeScript;
    std::vector<LPImport> prepends, appends;
    const Text t(*bytes);
    std::size_t i = 0;
    bool ok = true;
    while (t[i] != 0) {
        // Comments are not tracked here: a statement counts wherever its text stands, within a "#"
        // comment too.
        if (t[i] != '@' || t[i + 1] != 'p') {
            ++i;
            continue;
        }
        std::int64_t linkType;
        if (t.matches(i, "@pelorin-prepen")) {
            linkType = ImportLinkTypePrepend;
        } else if (t.matches(i, "@pelorin-appen")) {
            linkType = ImportLinkTypeAppend;
        } else {
            ++i;
            continue;
        }
        buffer.clear();
        // i lands behind the whole line, so one line makes one statement, however many paths it
        // lists.
        i = collectLine(t, i, buffer, ok);
        if (!ok) return std::nullopt;
        Statement statement = cutStatement(Cutting::CoffeeScript, buffer.text());
        for (const std::string& p : statement.paths) {
            if (p.find("//") != std::string::npos) continue;
            std::optional<std::string> lookup;
            LPFileType type;
            // In a literate file every target is literate too: "a" is looked up as "a.litcoffee",
            // and an ending like ".js" does not change the kind.
            if (literate) {
                type = kLiterateCoffeeScript;
                lookup = pathtext::hasSuffixIgnoringCase(p, ".litcoffee")
                             ? std::optional(p)
                             : pathtext::appendingExtension(p, "litcoffee");
            } else if (pathtext::hasSuffixIgnoringCase(p, ".coffee")) {
                type = kCoffeeScript;
                lookup = p;
            } else if (pathtext::hasSuffixIgnoringCase(p, ".js")) {
                type = kJavaScript;
                lookup = p;
            } else {
                type = kCoffeeScript;
                lookup = pathtext::appendingExtension(p, "coffee");
            }
            std::optional<std::string> found;
            if (lookup) found = firstExistingIn(*lookup, filePath, frameworks);
            // The record keeps the path as written, not the lookup with its added extension. It is
            // made even when nothing was found, with `resolved` telling the two cases apart.
            LPImport record(filePath, p, found, type, linkType);
            record.resolved = found.has_value();
            record.hasQuietKeyword = statement.quiet;
            (linkType == ImportLinkTypePrepend ? prepends : appends).push_back(std::move(record));
        }
    }
    // Prepends come before appends whatever their order in the file; within each group the order
    // of the text is kept.
    std::vector<LPImport> records;
    records.reserve(std::max<std::size_t>(15, prepends.size() + appends.size()));
    for (auto& r : prepends) records.push_back(std::move(r));
    for (auto& r : appends) records.push_back(std::move(r));
    return records;
}

LPImportList importsInJavaScriptFile(const std::string& filePath, const std::string& projectRoot,
                                     const std::vector<std::string>& frameworks) {
    auto bytes = readForScanning(filePath);
    if (!bytes) return std::nullopt;
    StatementBuffer buffer(200, kFirstAllocation, kGrow);
    if (!buffer.ok()) return std::nullopt;
    // Indexed by link type below, which needs the prepend, append and import constants to lie
    // within 0 to 2.
    std::vector<LPImport> byType[3];
    const Text t(*bytes);

    // Decides whether "import" and "export" count: they do so only in Code, while the @pelorin
    // statements are taken in every state.
    enum class State { Code, LineComment, BlockComment };
    State state = State::Code;
    // Moves past the byte at i, following comments.
    auto step = [&](std::size_t& i) {
        Byte c = t[i];
        switch (state) {
            case State::Code:
                if (c == '/' && t[i + 1] == '*') {
                    state = State::BlockComment;
                    i += 2;
                    return;
                }
                if (c == '/' && t[i + 1] == '/') {
                    state = State::LineComment;
                    i += 2;
                    return;
                }
                break;
            case State::LineComment:
                // The CR of a CR LF stays in the comment and the LF ends it, so the state changes
                // once per line break.
                if (c == '\n' || (c == '\r' && t[i + 1] != '\n')) state = State::Code;
                break;
            case State::BlockComment:
                if (c == '*' && t[i + 1] == '/') {
                    state = State::Code;
                    i += 2;
                    return;
                }
                break;
        }
        ++i;
    };

    std::size_t i = 0;
    bool ok = true;
    while (t[i] != 0) {
        Byte c = t[i];
        std::optional<std::int64_t> linkType;
        if (c == '@' && t[i + 1] == 'p') {
            // Tested without looking at the state, since these statements are written inside
            // comments.
            if (t.matches(i, "@pelorin-prepend")) {
                linkType = ImportLinkTypePrepend;
            } else if (t.matches(i, "@pelorin-append ")) {
                linkType = ImportLinkTypeAppend;
            }
        } else if (state == State::Code && ((c == 'i' && t[i + 1] == 'm' && t.matches(i, "import ")) ||
                                            (c == 'e' && t[i + 1] == 'x' && t.matches(i, "export ")))) {
            linkType = ImportLinkTypeImport;
        }
        if (!linkType) {
            step(i);
            continue;
        }
        buffer.clear();
        std::size_t end = collectLine(t, i, buffer, ok);
        if (!ok) return std::nullopt;
        // The comment state follows the statement's own bytes too.
        std::size_t j = i;
        while (j < end) step(j);
        i = end;

        Statement statement = cutStatement(Cutting::JavaScript, buffer.text());
        for (const std::string& p : statement.paths) {
            if (p.find("//") != std::string::npos) continue;
            std::optional<std::string> lookup;
            if (pathtext::hasSuffixIgnoringCase(p, ".js") || pathtext::hasSuffixIgnoringCase(p, ".mjs") ||
                pathtext::hasSuffixIgnoringCase(p, ".jsx") || pathtext::hasSuffixIgnoringCase(p, ".json")) {
                // An extension in this list is kept; any other ending gets ".js" added, so
                // "./jquery.min" is looked up as "./jquery.min.js".
                lookup = p;
            } else {
                lookup = pathtext::appendingExtension(p, "js");
            }
            std::optional<std::string> found;
            LPFileType type = kJavaScript;
            // A module named without "./", "../" or "/" is a package (or an
            // alias a bundler's configuration gives), never a file beside the
            // importing one; prepend and append statements name files.
            const bool bare = *linkType == ImportLinkTypeImport && isBareSpecifier(p);
            if (lookup && !bare) {
                // A leading "/" means the project's root, not the root of the disk; other paths
                // start at the importing file's folder.
                std::string candidate = p.front() == '/'
                                            ? resolveRelativePaths(*lookup, projectRoot, true)
                                            : resolveRelativePaths(*lookup, filePath, false);
                if (existsAsFile(candidate)) found = candidate;
            }
            if (!found) {
                // Receives the path as written, since a package name has no extension to add. The
                // entry point may be of another kind than JavaScript, so the type follows its
                // extension.
                if (auto package = resolvedPackageEntryPoint(p, filePath)) {
                    found = package;
                    type = LPFileTypeForExtension(pathtext::extension(*package));
                }
            }
            if (!found && lookup) {
                // Last resort, open to bare names as well: "lib" may be "lib.js" in a framework
                // folder. The first framework holding the file wins.
                for (const std::string& framework : frameworks) {
                    std::string candidate = resolveRelativePaths(*lookup, framework, true);
                    if (existsAsFile(candidate)) {
                        found = candidate;
                        break;
                    }
                }
            }
            // Any quoted text on an import or export line gets this far, as in "export const a =
            // 'x'", so only what leads to a file is kept. Prepends and appends are recorded even
            // when unresolved.
            if (!found && *linkType == ImportLinkTypeImport) continue;
            LPImport record(filePath, p, found, type, *linkType);
            record.resolved = found.has_value();
            record.hasQuietKeyword = statement.quiet;
            byType[*linkType].push_back(std::move(record));
        }
    }
    std::vector<LPImport> records;
    records.reserve(15);
    // Groups the records by the value of their link type, each group in the order of the text.
    for (auto& group : byType) {
        for (auto& r : group) records.push_back(std::move(r));
    }
    return records;
}

namespace {

// The "typings" entry of a package manifest, if it is a string.
std::optional<std::string> typingsOf(const std::string& manifestPath) {
    // A missing manifest is an ordinary case during lookup, so it is read without logging; text
    // that is not a JSON dictionary gives nothing either.
    auto text = readRegularFileQuietly(manifestPath);
    if (!text) return std::nullopt;
    auto manifest = parseJson(*text);
    if (!manifest || !manifest->isDictionary()) return std::nullopt;
    const Value* typings = manifest->find("typings");
    if (!typings || !typings->stringPtr()) return std::nullopt;
    return *typings->stringPtr();
}

}  // namespace

LPImportList importsInTypeScriptFile(const std::string& filePath,
                                     const std::vector<std::string>& frameworks,
                                     std::int64_t moduleResolution) {
    auto bytes = readForScanning(filePath);
    if (!bytes) return std::nullopt;
    StatementBuffer buffer(200, kTypeScriptFirstAllocation, kGrow);
    if (!buffer.ok()) return std::nullopt;
    // 1 selects the classic lookup, which climbs the parent folders; every other value selects the
    // one through "node_modules".
    const bool classic = moduleResolution == 1;
    std::vector<LPImport> records;
    records.reserve(15);
    const Text t(*bytes);

    // Finds the file a path stands for: it splits off the last component, builds the candidate
    // names once and runs `search` from the importing file's folder, then from each framework. For
    // "./lib/a" the search starts in "lib" and looks for "a".
    auto resolve = [&](const std::string& p, bool referenceStatement) -> std::optional<std::string> {
        // The path of a reference statement is relative even without "./", so "a.ts" there never
        // goes to "node_modules".
        const bool relative = referenceStatement || p.front() == '.' || p.front() == '/';
        const std::string name = pathtext::lastComponent(p);
        const std::string head = pathtext::deletingLastComponent(p);
        // "a" gives a, a.ts, a.tsx, a.d.ts and a.js, tried in that order. A name that already has
        // a suffix is repeated instead of getting it twice, so "a.ts" is simply tried again.
        std::vector<std::string> names{name};
        for (std::string_view suffix : {".ts", ".tsx", ".d.ts", ".js"}) {
            names.push_back(pathtext::hasSuffixIgnoringCase(name, suffix) ? name
                                                                         : name + std::string(suffix));
        }
        static constexpr std::string_view kIndexes[] = {"index.ts", "index.tsx", "index.d.ts", "index.js"};
        auto tryAt = [](const std::string& folder, const std::string& entry) -> std::optional<std::string> {
            std::string candidate = pathtext::appendingComponent(folder, entry);
            if (existsAsFile(candidate)) return candidate;
            return std::nullopt;
        };
        auto search = [&](const std::string& start) -> std::optional<std::string> {
            if (relative) {
                for (const std::string& entry : names) {
                    if (auto hit = tryAt(start, entry)) return hit;
                }
                // A folder can stand for its index file, but not in the classic lookup: "./lib"
                // may lead to "lib/index.ts" once lib.ts and its like were not found.
                if (!classic) {
                    std::string folder = pathtext::appendingComponent(start, name);
                    for (std::string_view index : kIndexes) {
                        if (auto hit = tryAt(folder, std::string(index))) return hit;
                    }
                }
                return std::nullopt;
            }
            if (!classic) {
                // In each modules folder a plain file comes first, then the package's "typings"
                // entry, then its index files. All three are tried before the next modules folder.
                for (const std::string& modules : NodeModulesFolders::lookedUpFrom(start, {})) {
                    for (const std::string& entry : names) {
                        if (auto hit = tryAt(modules, entry)) return hit;
                    }
                    std::string package = pathtext::appendingComponent(modules, name);
                    if (auto typings = typingsOf(pathtext::appendingComponent(package, "package.json"))) {
                        std::string candidate = resolveRelativePaths(*typings, package, true);
                        if (existsAsFile(candidate)) return candidate;
                    }
                    for (std::string_view index : kIndexes) {
                        if (auto hit = tryAt(package, std::string(index))) return hit;
                    }
                }
                return std::nullopt;
            }
            // From "/p/src" it tries "/p/src", "/p" and "/". The test for the end follows the
            // lookup so that "/" is searched too, and the empty check stops a path that never
            // reaches "/".
            for (std::string folder = start;;) {
                for (const std::string& entry : names) {
                    if (auto hit = tryAt(folder, entry)) return hit;
                }
                if (folder == "/" || folder.empty()) break;
                folder = pathtext::deletingLastComponent(folder);
            }
            return std::nullopt;
        };
        // The complete search from the importing file, climbing included, comes before any
        // framework.
        if (auto hit = search(resolveRelativePaths(head, filePath, false))) return hit;
        for (const std::string& framework : frameworks) {
            if (auto hit = search(resolveRelativePaths(head, framework, true))) return hit;
        }
        return std::nullopt;
    };

    std::size_t i = 0;
    bool ok = true;
    while (t[i] != 0) {
        if (t[i] == '/' && t[i + 1] == '/') {
            if (t[i + 2] == '/') {
                // Only the slashes are passed, because a reference statement stands in such a
                // comment: the scan must still reach the "<" of "/// <reference path=...". After
                // two slashes the rest of the line is skipped.
                i += 3;
            } else {
                i = skipToLineBreak(t, i + 2);
            }
            continue;
        }
        if (t[i] == '/' && t[i + 1] == '*') {
            std::size_t after = endOfBlockComment(t, i);
            // An unclosed comment hides the rest of the file; the records found so far are still
            // returned.
            if (after == std::string::npos) break;
            i = after;
            continue;
        }
        bool reference = false;
        bool reExport = false;
        if (t[i] == 'i' && t[i + 1] == 'm' && t.matches(i, "import")) {
            reference = false;
        } else if (t[i] == '<' && t[i + 1] == 'r' && t.matches(i, "<reference path")) {
            // Needs a whole word, so "exports.a" and "reexport" are passed over. Reading t[i + 6]
            // stays in bounds because the six bytes before it matched and are not NUL.
            reference = true;
        } else if (t[i] == 'e' && t[i + 1] == 'x' && t.matches(i, "export") && !isIdentifierByte(t[i + 6]) &&
                   (i == 0 || !isIdentifierByte(t[i - 1]))) {
            reExport = true;
        } else {
            ++i;
            continue;
        }
        buffer.clear();
        i = collectLine(t, i, buffer, ok);
        if (!ok) return std::nullopt;
        if (reExport) {
            // A list of names may run over several lines before its "from".
            const std::string& first = buffer.text();
            if (first.find('{') != std::string::npos && first.find('}') == std::string::npos) {
                while (t[i] != 0 && buffer.text().find('}') == std::string::npos) {
                    // Appends to the buffer without clearing it, so "export {", "a," and "} from
                    // './b'" become one text. The line with the "}" is copied whole, which brings
                    // its "from" along.
                    i = collectLine(t, i, buffer, ok);
                    if (!ok) return std::nullopt;
                }
            }
        }
        // An export needs a "from" before its path, so "export const s = './x'" links nothing; for
        // the other statements each quoted text is a candidate.
        const std::vector<std::string> paths = reExport ? reExportedPaths(buffer.text())
                                                        : cutStatement(Cutting::TypeScript, buffer.text()).paths;
        for (const std::string& p : paths) {
            if (p.find("//") != std::string::npos) continue;
            // The classic lookup of a module name starts in the importing
            // file's own folder, where it may find that file itself: the
            // compiler takes such an import as it is; it links nothing.
            if (auto found = resolve(p, reference); found && *found != filePath) {
                // Only resolved imports are recorded, with the kind left undecided: the file found
                // may be TypeScript, a declaration file or JavaScript.
                records.emplace_back(filePath, p, *found, kUndecided, ImportLinkTypeImport);
            }
        }
    }
    return records;
}

}  // namespace pelorin
