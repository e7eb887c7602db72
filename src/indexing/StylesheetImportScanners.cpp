/*
 * Scans stylesheet text for statements that name other files and turns each name into records of
 * the files it stands for on disk. A scan walks the bytes, steps over comments, matches a keyword
 * at an "@", collects the statement into a reusable buffer, cuts the names out and hands them to
 * the lookup of the dialect, which adds records to a shared context. A result without a value
 * means the scan could not be made, while an empty list means nothing was found. A second reader
 * for Less and Stylus text shares the keyword matching and cutting but looks nothing up: it
 * reports statements, variables and inline script. Sass globs are expanded at the end by a folder
 * walk of their own.
 */
#include "indexing/StylesheetImportScanners.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "indexing/ImportPathHelpers.h"
#include "indexing/ScannerSupport.h"
#include "platform/AsciiCase.h"
#include "platform/FinderCompare.h"
#include "platform/Json.h"
#include "shared/NodeModulesFolders.h"

namespace pelorin {

using namespace scanning;

namespace {

// Chooses the keywords, the rule that ends a statement, the way names are cut and the lookup. Sass
// is read line by line, the other four as one run of bytes.
enum class Dialect { Css, Scss, Sass, Less, Stylus };

// The Stylus "@require" has no value of its own: it is reported as Import and looked up the same
// way.
enum class Keyword { Import, Tailwind, Use, Include, Forward, Plugin };

struct KeywordMatch {
    Keyword keyword;
    // Distance from the "@" to the first byte collected. An offset of 8 for "@import" leaves out
    // the one byte behind the keyword; the 7 used by Less and Stylus starts directly behind it, so
    // a quote or parenthesis touching the keyword is kept.
    std::size_t textOffset;
};

// Given to the statement buffer for its first allocation in a Sass scan; CSS, SCSS and Stylus
// scans use the shared text instead.
constexpr std::string_view kSassFirstAllocation =
    "Failed to allocate memory for parsing @import/@use statements. Links between some files were "
    "not established.";
constexpr std::string_view kLessFirstAllocation =
    "Failed to allocate memory for parsing @import/@plugin statements. Links between some files "
    "were not established.";
constexpr std::string_view kLessGrow =
    "Failed to reallocate additional memory while linking import/plugin statements.";

// The keyword starting at the "@" at i, if any.
std::optional<KeywordMatch> matchKeyword(Dialect dialect, const Text& t, std::size_t i) {
    // Stays inside the text: the byte at i is the "@", so the next one is at worst the zero that
    // ends the text.
    Byte second = t[i + 1];
    switch (dialect) {
        case Dialect::Css:
            if (second == 'i' && t.matches(i, "@import")) return KeywordMatch{Keyword::Import, 8};
            if (second == 't' && t.matches(i, "@tailwind")) return KeywordMatch{Keyword::Tailwind, 10};
            return std::nullopt;
        case Dialect::Scss:
        case Dialect::Sass:
            if (second == 'i' && t.matches(i, "@import")) return KeywordMatch{Keyword::Import, 8};
            if (second == 'u' && t.matches(i, "@use")) return KeywordMatch{Keyword::Use, 5};
            if (second == 'i' && t.matches(i, "@include")) return KeywordMatch{Keyword::Include, 9};
            if (second == 'f' && t.matches(i, "@forward")) return KeywordMatch{Keyword::Forward, 9};
            return std::nullopt;
        case Dialect::Less:
            // The letter after "@impor" is not compared here, nor the one after "@plugi".
            // readStylesheetCode compares the whole word again for that reason.
            if (second == 'i' && t.matches(i, "@impor")) return KeywordMatch{Keyword::Import, 7};
            if (second == 'p' && t.matches(i, "@plugi")) return KeywordMatch{Keyword::Plugin, 7};
            return std::nullopt;
        case Dialect::Stylus:
            if (second == 'i' && t.matches(i, "@impor")) return KeywordMatch{Keyword::Import, 7};
            // The offset of 8 also serves as a mark: in Stylus "@import" has 7, and
            // readStylesheetCode tells the two words apart by this number alone. Changing either
            // offset changes that test too.
            if (second == 'r' && t.matches(i, "@requir")) return KeywordMatch{Keyword::Import, 8};
            return std::nullopt;
    }
    return std::nullopt;
}

// Collects a CSS, SCSS or Less statement up to and including its ";", or a
// Stylus statement up to its line break. Returns the position after the last
// byte consumed; false through `ok` after an allocation failure.
std::size_t collectStatement(Dialect dialect, const Text& t, std::size_t start, StatementBuffer& out,
                             bool& ok) {
    bool inDouble = false, inSingle = false, inParens = false;
    std::size_t j = start;
    // In a CR LF pair the CR does not end the line, the LF does. A lone CR ends it by itself.
    auto endsStylusLine = [&](Byte c, std::size_t next) {
        return dialect == Dialect::Stylus && (c == '\n' || (c == '\r' && t[next] != '\n'));
    };
    while (t[j] != 0) {
        Byte c = t[j];
        if (c == '/' && !inDouble && !inSingle && !inParens && (t[j + 1] == '/' || t[j + 1] == '*')) {
            std::size_t copyAt;
            if (t[j + 1] == '/') {
                // The comment is dropped but its line break is kept as the next byte to copy.
                // Without it a Stylus statement followed by "// note" would run on into the next
                // line.
                std::size_t k = skipToLineBreak(t, j + 2);
                if (t[k] == 0) return k;
                // Moves from the CR to the LF of a pair, so the pair is copied as one LF.
                if (t[k] == '\r' && t[k + 1] == '\n') ++k;
                copyAt = k;
            } else {
                std::size_t after = endOfBlockComment(t, j);
                // An unclosed block comment swallows the rest of the text. What was collected
                // before it still counts as the statement, since `ok` stays true.
                if (after == std::string::npos) {
                    std::size_t k = j + 2;
                    while (t[k] != 0) ++k;
                    return k;
                }
                if (t[after] == 0) return after;
                copyAt = after;
            }
            // The byte after a comment is copied without being looked at as
            // a quote or parenthesis.
            Byte copied = t[copyAt];
            if (!out.push(copied)) {
                ok = false;
                return copyAt;
            }
            j = copyAt + 1;
            if (dialect == Dialect::Stylus ? endsStylusLine(copied, j) : copied == ';') return j;
            continue;
        }
        if (c == '"') {
            inDouble = !inDouble;
        } else if (c == '\'') {
            inSingle = !inSingle;
        } else if (c == '(') {
            // Stylus stays inside from the first "(" to the next ")", however many open in
            // between. The other dialects flip the flag at each parenthesis.
            inParens = dialect == Dialect::Stylus ? true : !inParens;
        } else if (c == ')') {
            inParens = dialect == Dialect::Stylus ? false : !inParens;
        }
        if (!out.push(c)) {
            ok = false;
            return j;
        }
        ++j;
        // Tested after the push, so the ending ";" or line break is part of the collected text.
        // Readers of the buffer must expect it there.
        if (dialect == Dialect::Stylus ? endsStylusLine(c, j) : c == ';') return j;
    }
    return j;
}

// The rest of a Sass line: up to, not including, its LF or lone CR.
std::size_t collectSassStatement(const Text& t, std::size_t start, StatementBuffer& out, bool& ok) {
    // Comments are not looked for, and the line break is left unread for the caller to step over.
    // With CR LF endings the CR is collected as the last byte, where cutPaths treats it as a
    // blank.
    std::size_t j = start;
    while (t[j] != 0 && t[j] != '\n' && !(t[j] == '\r' && t[j + 1] != '\n')) {
        if (!out.push(t[j])) {
            ok = false;
            return j;
        }
        ++j;
    }
    return j;
}

// Accepts any letter case but no blank before the "(". The comparison stops at the first mismatch,
// so near the end of the text it does not read past the closing zero.
bool isUrlOpening(const Byte* s, std::size_t k) {
    auto lower = [](Byte c) { return static_cast<Byte>((c >= 'A' && c <= 'Z') ? c + 32 : c); };
    return lower(s[k]) == 'u' && lower(s[k + 1]) == 'r' && lower(s[k + 2]) == 'l' && s[k + 3] == '(';
}

// Where the text goes on after a Less import's option list ("(reference)",
// "(inline, optional)" ...) that opens at `k`, or 0 when none does: its
// words are what lessc reads, never names of files.
std::size_t afterLessImportOptions(const Byte* s, std::size_t k) {
    static constexpr std::string_view options[] = {"reference", "inline",   "less",    "css",
                                                   "once",      "multiple", "optional"};
    // For `(reference) "a"` with k = 0, the word covers 1 to 9, the ")" is at 10 and the result is
    // 11. A real result is greater than k, which leaves 0 free to mean "no option list".
    std::size_t i = k + 1;
    bool any = false;
    while (true) {
        while (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == ',') ++i;
        // An empty "()" is not an option list, hence the check that at least one word was read.
        if (s[i] == ')') return any ? i + 1 : 0;
        const std::size_t start = i;
        while (s[i] >= 'a' && s[i] <= 'z') ++i;
        const std::string_view word(reinterpret_cast<const char*>(s + start), i - start);
        // An unknown word, a capital letter or the end of the text lands here; in the last two
        // cases the word is empty and matches no option. This is also what stops the loop on an
        // unclosed list.
        if (std::find(std::begin(options), std::end(options), word) == std::end(options)) return 0;
        any = true;
    }
}

// The paths of one statement's text.
std::vector<std::string> cutPaths(Dialect dialect, Keyword keyword, const std::string& statement) {
    // Every step below relies on the zero that c_str() puts behind the text. The pointer is valid
    // only while `statement` is unchanged.
    const Byte* s = reinterpret_cast<const Byte*>(statement.c_str());
    std::vector<std::string> paths;
    std::size_t k = 0;
    while (s[k] != 0) {
        Byte c = s[k];
        if ((dialect == Dialect::Css || dialect == Dialect::Scss || dialect == Dialect::Sass) &&
            isUrlOpening(s, k)) {
            // In these dialects a url() ends the reading, so names before it are kept and names
            // after it are not. `"a", url(b), "c"` gives just "a".
            break;
        }
        if (dialect == Dialect::Stylus && isUrlOpening(s, k)) {
            // With a quote inside, k moves onto that quote and the next round cuts it like any
            // other quoted name.
            if (isQuote(s[k + 4])) {
                k += 4;
                continue;
            }
            // Without a quote, k is left on the "(", which plays the part of the opening quote
            // while ")" plays the closing one.
            k += 3;
            if (!takeQuoted(s, k, ')', paths)) break;
            continue;
        }
        if (dialect == Dialect::Less && c == '(') {
            // Options are tried first, so that "(reference)" is not recorded as a file. Less has
            // no url() test above: the letters "url" are stepped over and their parenthesis
            // arrives here, where its content is taken as a name.
            if (const std::size_t after = afterLessImportOptions(s, k)) {
                k = after;
                continue;
            }
            if (!takeParenthesized(s, k, paths)) break;
            continue;
        }
        if (isQuote(c)) {
            QuotedCut cut = cutQuoted(s, k, c);
            addPath(paths, cut.path);
            if (cut.atEnd) break;
            if (dialect == Dialect::Sass) {
                if (!cut.path && s[k + 1] != 0 && isControl(s[k + 1])) cut.next = k + 2;
                // A ")" left standing after the quote would be taken by the unquoted branch below
                // as the start of a name in an "@import".
                if (s[cut.next] == ')') ++cut.next;
            }
            k = cut.next;
            continue;
        }
        // The indented syntax allows names without quotes. "foo, bar" gives "foo" up to the comma,
        // skips the blank and then gives "bar" up to the end. Bytes up to 0x20 and commas separate
        // names.
        if (dialect == Dialect::Sass && keyword == Keyword::Import && c > 0x20 && c != ',') {
            std::size_t e = k;
            while (s[e] > 0x20 && s[e] != ',') ++e;
            addPath(paths, std::string(reinterpret_cast<const char*>(s + k), e - k));
            if (s[e] == 0) break;
            k = e + 1;
            continue;
        }
        ++k;
    }
    // These keywords name one thing and may carry quoted arguments: `@use "a" with ($b: "c")` must
    // give "a" and not "c". "@import" may list several names and is left alone.
    if ((dialect == Dialect::Sass || dialect == Dialect::Scss) &&
        (keyword == Keyword::Use || keyword == Keyword::Forward || keyword == Keyword::Include) &&
        paths.size() >= 2) {
        paths.resize(1);
    }
    return paths;
}

// Declared ahead because the context holds a pointer to it; the definition follows with the Stylus
// lookups.
struct StylusLookup;

// What one scan carries from statement to statement. The path and the folder list are references,
// so the caller's objects must outlive the scan. The records stand in the order in which the names
// were read and resolved.
struct ScanContext {
    const std::string& filePath;
    const std::vector<std::string>& frameworks;
    // Null when the caller does not want the tools reported, as for Less.
    LPProjectUses* uses;
    std::vector<LPImport> records;
    // Set for Stylus scans alone. Without it resolveStylusPath reports tools but adds no records.
    const StylusLookup* stylus = nullptr;

    // Adds bits to what the caller already holds and never clears one, so several files can be
    // scanned into the same value.
    void setUses(LPProjectUses bits) {
        if (uses) *uses |= bits;
    }
    // `raw` is the name as it was cut from the statement, `resolved` the file it led to. The
    // resolvers call this after a file was found, so a name that leads nowhere leaves no record.
    void add(std::string raw, std::string resolved, LPFileType type) {
        records.emplace_back(filePath, std::move(raw), std::move(resolved), type, ImportLinkTypeImport);
    }
};

// The false says that the base is a file, whose folder is meant. Lookups in frameworks and other
// folders pass true because their base is the folder itself.
std::string joinedToFileFolder(const ScanContext& ctx, std::string_view path) {
    return resolveRelativePaths(path, ctx.filePath, false);
}

// Tries the name as written, then with "css" appended, then as a package, then both spellings in
// each framework. The first hit wins, so a file beside the importing one hides a package of the
// same name.
void resolveCssPath(ScanContext& ctx, const std::string& p) {
    if (pathtext::containsIgnoringCase(p, "tailwindcss")) ctx.setUses(LPProjectUsesTailwindImport);
    std::optional<std::string> prepared;
    // "theme" and "theme.min" get a second spelling, "theme.css" and "theme.min.css". A name
    // already ending in "css", in any letter case, does not.
    if (!equalsIgnoringASCIICase(pathtext::extension(p), "css")) {
        prepared = pathtext::appendingExtension(p, "css");
    }
    std::string candidate = joinedToFileFolder(ctx, p);
    if (existsAsFile(candidate)) return ctx.add(p, candidate, kCss);
    if (prepared) {
        candidate = joinedToFileFolder(ctx, *prepared);
        if (existsAsFile(candidate)) return ctx.add(p, candidate, kCss);
    }
    if (auto package = resolvedCSSPackageEntryPoint(p, ctx.filePath)) {
        // A package's entry point may have another extension, so its type comes from the file
        // found instead of being fixed to CSS as in the other branches.
        LPFileType type = LPFileTypeForExtension(pathtext::extension(*package));
        return ctx.add(p, *package, type);
    }
    for (const std::string& framework : ctx.frameworks) {
        candidate = resolveRelativePaths(p, framework, true);
        if (existsAsFile(candidate)) return ctx.add(p, candidate, kCss);
        if (prepared) {
            candidate = resolveRelativePaths(*prepared, framework, true);
            if (existsAsFile(candidate)) return ctx.add(p, candidate, kCss);
        }
    }
}

// Builds the list of spellings Sass allows for a name and takes the first that exists. The
// importing file's folder is tried with all spellings before any framework is looked at.
void resolveSassPath(ScanContext& ctx, Keyword keyword, const std::string& p) {
    if (keyword == Keyword::Import) {
        // A star makes the name a pattern for "@import" alone; "@use", "@forward" and "@include"
        // treat it as an ordinary name. The branch ends here even when nothing matched, and such a
        // name is not checked for tools.
        if (auto star = p.find('*'); star != std::string::npos) {
            if (auto globbed = sassImportsMatchingGlobStatement(p, star, ctx.filePath)) {
                for (LPImport& record : *globbed) ctx.records.push_back(std::move(record));
            }
            return;
        }
    }
    static const std::pair<std::string_view, LPProjectUses> kTools[] = {
        {"bourbon", LPProjectUsesBourbon}, {"neat", LPProjectUsesBourbonNeat},
        {"susy", LPProjectUsesSusy},       {"foundation", LPProjectUsesFoundation},
        {"jeet", LPProjectUsesJeet},
    };
    // Words are looked for anywhere in the name and each hit counts, whether or not a file is
    // found later: "bourbon-neat" reports both Bourbon and Neat.
    for (const auto& [word, bit] : kTools) {
        if (pathtext::containsIgnoringCase(p, word)) ctx.setUses(bit);
    }
    const std::string ext = pathtext::extension(ctx.filePath);
    // The sister syntax, tried after the file's own. A file whose extension is not "scss" gets
    // "scss" here.
    const std::string other = equalsIgnoringASCIICase(ext, "scss") ? "sass" : "scss";
    // Just a test, the result is dropped: a name that cannot take an extension is given up. The
    // "x" stands in when the importing file has no extension.
    if (!pathtext::appendingExtension(p, ext.empty() ? std::string("x") : ext)) return;
    const std::string name = pathtext::lastComponent(p);
    const std::string dir = pathtext::deletingLastComponent(p);
    // Sass lets a partial be imported without its underscore, so "lib/mixins" also means
    // "lib/_mixins".
    const std::string partial = pathtext::appendingComponent(dir, "_" + name);

    std::vector<std::string> candidates;
    auto push = [&](std::optional<std::string> candidate) {
        if (candidate) candidates.push_back(std::move(*candidate));
    };
    // The order is the precedence. From a .scss file "lib/mixins" is tried as written, as
    // "lib/_mixins", then both with ".scss", both with ".sass", the two "_index" files inside the
    // folder and last both with ".css".
    push(p);
    push(partial);
    push(pathtext::appendingExtension(p, ext));
    push(pathtext::appendingExtension(partial, ext));
    push(pathtext::appendingExtension(p, other));
    push(pathtext::appendingExtension(partial, other));
    push(pathtext::appendingComponent(p, "_index." + ext));
    push(pathtext::appendingComponent(p, "_index." + other));
    push(pathtext::appendingExtension(p, "css"));
    push(pathtext::appendingExtension(partial, "css"));

    // Judges the file that was found, since the hit may be of the other syntax or plain CSS. A
    // name found as written can have any extension, which gives the undecided type.
    auto typeOf = [](const std::string& found) -> LPFileType {
        std::string e = asciiLowercased(pathtext::extension(found));
        if (e == "scss") return kScss;
        if (e == "sass") return kSass;
        if (e == "css") return kCss;
        return kUndecided;
    };
    for (const std::string& candidate : candidates) {
        std::string joined = joinedToFileFolder(ctx, candidate);
        if (existsAsFile(joined)) return ctx.add(p, joined, typeOf(joined));
    }
    // Framework order matters here: all spellings are tried in one framework before the next one
    // is reached.
    for (const std::string& framework : ctx.frameworks) {
        for (const std::string& candidate : candidates) {
            std::string joined = resolveRelativePaths(candidate, framework, true);
            if (existsAsFile(joined)) return ctx.add(p, joined, typeOf(joined));
        }
    }
}

// lessc takes a name as written when it ends in an extension of lower-case
// letters ("theme.config", "print.css", "name.") or carries a query ("?",
// ";"); any other name gets the default extension appended ("theme",
// "v1.2", "Theme.LESS").
bool lessKeepsNameAsWritten(std::string_view p) {
    if (p.find_first_of("?;") != std::string_view::npos) return true;
    std::size_t end = p.size();
    while (end > 0 && p[end - 1] >= 'a' && p[end - 1] <= 'z') --end;
    // A name made up of lower-case letters takes `end` down to 0, where no byte is left to test.
    // For "v1.2" the loop does not move at all, and the last byte is "2", not a dot.
    return end > 0 && p[end - 1] == '.';
}

void resolveLessPath(ScanContext& ctx, Keyword keyword, const std::string& p) {
    // A name with "//" is a remote address, which leads to no file on disk.
    if (p.find("//") != std::string::npos) return;
    std::optional<std::string> lookup;
    LPFileType type;
    const bool asWritten = lessKeepsNameAsWritten(p);
    if (keyword == Keyword::Plugin) {
        type = kJavaScript;
        // A plug-in is a script, so "theme" becomes "theme.js" instead of "theme.less".
        lookup = asWritten ? std::optional(p) : pathtext::appendingExtension(p, "js");
    } else if (asWritten) {
        // Whatever the extension, the file is read as Less (a ".css" name
        // stays a plain import unless an option says otherwise).
        type = pathtext::hasSuffixIgnoringCase(p, ".css") ? kCss : kLess;
        lookup = p;
    } else {
        type = kLess;
        lookup = pathtext::appendingExtension(p, "less");
    }
    // Empty when the extension could not be appended.
    if (!lookup) return;
    // The record keeps the name as written, not the spelling with the extension that was looked
    // up.
    if (auto found = firstExistingIn(*lookup, ctx.filePath, ctx.frameworks)) ctx.add(p, *found, type);
}

// ---- Stylus lookups

bool hasGlobMagic(std::string_view pattern) { return pattern.find_first_of("*?[{") != std::string_view::npos; }

// "a{b,c}d" -> "abd", "acd" (nested braces too); a brace without its
// closing one is taken literally.
std::vector<std::string> expandBraces(const std::string& pattern) {
    // For "a{b,c}d" the group opens at 1, the comma is at 3 and the end at 5. The loop below then
    // takes "b" from 2 and "c" from 4, each between "a" and "d".
    std::size_t open = pattern.find('{');
    while (open != std::string::npos) {
        int depth = 0;
        std::vector<std::size_t> commas;
        std::size_t close = std::string::npos;
        for (std::size_t i = open; i < pattern.size(); ++i) {
            if (pattern[i] == '{') ++depth;
            else if (pattern[i] == '}' && --depth == 0) {
                close = i;
                // Commas inside an inner group are left alone here; the recursive call splits them
                // once the outer group is gone.
                break;
            } else if (pattern[i] == ',' && depth == 1) commas.push_back(i);
        }
        if (close == std::string::npos) return {pattern};
        // A group without a comma stays as it is and the search moves on to the next brace:
        // "a{x}{b,c}" gives "a{x}b" and "a{x}c".
        if (commas.empty()) {
            open = pattern.find('{', open + 1);
            continue;
        }
        std::vector<std::string> expanded;
        std::size_t from = open + 1;
        // The closing brace counts as a last comma, so the loop also takes the piece after the
        // final one.
        commas.push_back(close);
        for (std::size_t comma : commas) {
            std::string one = pattern.substr(0, open) + pattern.substr(from, comma - from) + pattern.substr(close + 1);
            for (std::string& e : expandBraces(one)) expanded.push_back(std::move(e));
            from = comma + 1;
        }
        return expanded;
    }
    return {pattern};
}

// Without following, a link to a folder is not a folder. That is what keeps the "**" walk out of
// link loops.
bool isDirectory(const std::string& path, bool followLinks) {
    struct stat st;
    return (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

// Reads all names before returning, so no folder stays open while the caller descends. A folder
// that cannot be opened counts as empty, and the order is whatever the file system gives.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

// The files matching the components of a pattern from `index` on, below
// `folder`. "*", "?" and "[...]" match within a name and never a leading
// dot; "**" matches any number of folders (links to folders are not
// descended, so a loop ends). At most `foldersLeft` folders are read: a
// pattern that reaches far (a "**" from the top of the disk) finds what those
// hold and no more, instead of reading the whole file system.
void globWalk(const std::string& folder, const std::vector<std::string>& components, std::size_t index,
              std::set<std::string>& out, std::size_t& foldersLeft) {
    // Past the last component `folder` holds a complete path, and a file is what it has to be. The
    // set drops a file reached in more than one way.
    if (index == components.size()) {
        if (existsAsFile(folder)) out.insert(folder);
        return;
    }
    const std::string& component = components[index];
    // A plain name is appended without reading the folder and costs nothing from the allowance.
    // Whether it exists shows at the next pattern or at the end.
    if (!hasGlobMagic(component))
        return globWalk(pathtext::appendingComponent(folder, component), components, index + 1, out,
                        foldersLeft);
    if (foldersLeft == 0 || !isDirectory(folder, true)) return;
    --foldersLeft;
    if (component == "**") {
        globWalk(folder, components, index + 1, out, foldersLeft);
        for (const std::string& name : folderEntries(folder)) {
            std::string sub = pathtext::appendingComponent(folder, name);
            // Keeps the same index, so the "**" goes on applying in the subfolder. Hidden folders
            // are passed over.
            if (name[0] != '.' && isDirectory(sub, false)) globWalk(sub, components, index, out, foldersLeft);
        }
        return;
    }
    for (const std::string& name : folderEntries(folder))
        if (::fnmatch(component.c_str(), name.c_str(), FNM_PERIOD) == 0)
            globWalk(pathtext::appendingComponent(folder, name), components, index + 1, out, foldersLeft);
}

// The files an absolute path or pattern names, sorted as Stylus sorts them.
std::vector<std::string> globFiles(const std::string& pattern) {
    if (!hasGlobMagic(pattern)) return existsAsFile(pattern) ? std::vector<std::string>{pattern} : std::vector<std::string>{};
    std::set<std::string> found;
    // One allowance for all brace variants together, so a pattern with many alternatives cannot
    // multiply the folders read.
    std::size_t foldersLeft = 1024;
    for (const std::string& one : expandBraces(pattern)) {
        std::vector<std::string> components = pathtext::components(one);
        // The walk starts at the root, so a pattern that is not absolute is passed over. The root
        // is component 0, which is why the walk begins at index 1.
        if (components.empty() || components.front() != "/") continue;
        globWalk("/", components, 1, found, foldersLeft);
    }
    // The set already holds the paths sorted and without duplicates, also across brace variants.
    return {found.begin(), found.end()};
}

// Answers where a Stylus name leads. `find` tries one spelling in each folder; lookupIndex and
// lookupPackage call each other for names that stand for a folder or a package. It refers to the
// scanned file's path, which must outlive it.
struct StylusLookup {
    const std::string& filePath;
    std::vector<std::string> folders;  // in lookup order

    // The path joined to each folder in turn: the files of the first that
    // has any. A path naming the file being scanned is passed over.
    std::vector<std::string> find(const std::string& path) const {
        // An absolute path is first taken from the root. If nothing is there, it is still tried
        // below each lookup folder.
        if (!path.empty() && path.front() == '/') {
            std::vector<std::string> found = globFiles(resolveRelativePaths(path, "/", true));
            if (!found.empty()) return found;
        }
        for (const std::string& folder : folders) {
            std::string joined = resolveRelativePaths(path, folder, true);
            if (joined == filePath) continue;
            std::vector<std::string> found = globFiles(joined);
            if (!found.empty()) return found;
        }
        return {};
    }

    // Tries "name/index.styl", then a file named like the folder, then a package. For "foo" that
    // is "foo/index.styl", "foo/foo.styl" and the package "node_modules/foo".
    std::vector<std::string> lookupIndex(const std::string& name) const {
        std::vector<std::string> found = find(pathtext::appendingComponent(name, "index.styl"));
        if (!found.empty()) return found;
        std::string base = pathtext::lastComponent(name);
        // Cuts the first ".styl" out of the base name, so "foo.styl" is looked up as
        // "foo.styl/foo.styl". Writing the bound as i + 5 keeps names shorter than five bytes from
        // wrapping around.
        for (std::size_t i = 0; i + 5 <= base.size(); ++i)
            if (equalsIgnoringASCIICase(std::string_view(base).substr(i, 5), ".styl")) {
                base.erase(i, 5);
                break;
            }
        found = find(pathtext::appendingComponent(name, base + ".styl"));
        // Stops a name that already points into "node_modules". lookupPackage calls back with such
        // names, and without this test the two would call each other without end.
        if (!found.empty() || name.find("node_modules") != std::string::npos) return found;
        return lookupPackage(pathtext::appendingComponent("node_modules", name));
    }

    // `folder` is relative, such as "node_modules/foo", and is tried below each lookup folder. The
    // first package.json found decides.
    std::vector<std::string> lookupPackage(const std::string& folder) const {
        std::optional<std::string> manifest;
        for (const std::string& place : folders) {
            std::string candidate = resolveRelativePaths(pathtext::appendingComponent(folder, "package.json"), place, true);
            if (candidate != filePath && existsAsFile(candidate)) {
                manifest = candidate;
                break;
            }
        }
        // Without a manifest the name is tried once more with ".styl" added. The second time the
        // suffix is there and lookupIndex takes over, which ends because the name contains
        // "node_modules".
        if (!manifest) {
            if (pathtext::hasSuffixIgnoringCase(folder, ".styl")) return lookupIndex(folder);
            return lookupPackage(folder + ".styl");
        }
        std::optional<Value> parsed;
        if (std::optional<std::string> text = readRegularFileQuietly(*manifest)) parsed = parseJson(*text);
        // A manifest that cannot be read or parsed ends the lookup with nothing; the index files
        // are not tried then.
        if (!parsed || !parsed->isDictionary()) return {};
        const Value* main = parsed->find("main");
        // "main" is used as written, with no extension added. When it is absent, empty or not a
        // string, the folder's index files are tried instead.
        if (main && main->stringPtr() && !main->stringPtr()->empty())
            return find(pathtext::appendingComponent(folder, *main->stringPtr()));
        return lookupIndex(folder);
    }
};

// The "node_modules" folders at and above the folder that the step gives
// as include paths, outermost first.
std::vector<std::string> enclosingNodeModulesFolders(const std::string& folder) {
    std::vector<std::string> folders = NodeModulesFolders::lookedUpFrom(folder, {});
    // Reversed because the include path given last is searched first, and the list is wanted in
    // lookup order.
    std::reverse(folders.begin(), folders.end());
    return folders;
}

// Puts the folders in the order Stylus searches them: the file's own, those of its importers,
// those of the entry files, the "node_modules" folders and the frameworks. The first folder with a
// match wins, so moving a step changes which file is found.
StylusLookup stylusLookupFor(const std::string& filePath, const std::vector<std::string>& frameworks,
                             const StylusLookupFolders& given) {
    StylusLookup lookup{filePath, {}};
    auto add = [&](const std::string& folder) {
        // A folder given twice keeps its first, stronger place. Empty names are dropped.
        if (!folder.empty() && std::find(lookup.folders.begin(), lookup.folders.end(), folder) == lookup.folders.end())
            lookup.folders.push_back(folder);
    };
    const std::string own = pathtext::deletingLastComponent(filePath);
    add(own);
    for (const std::string& folder : given.importers) add(folder);
    // With no entry files known, the scanned file is treated as the one being compiled.
    std::vector<std::string> entries = given.entries.empty() ? std::vector<std::string>{own} : given.entries;
    for (const std::string& folder : entries) add(folder);
    // The include paths the step gives, the last given first: the
    // "node_modules" folders enclosing the compiled file, then the
    // frameworks'.
    for (const std::string& entry : entries)
        for (const std::string& folder : enclosingNodeModulesFolders(entry)) add(folder);
    // Backwards, since the include path given last is searched first.
    for (auto it = frameworks.rbegin(); it != frameworks.rend(); ++it) add(*it);
    return lookup;
}

void resolveStylusPath(ScanContext& ctx, const std::string& p) {
    // Remote addresses and hashes stay as they are written.
    if (p.find("//") != std::string::npos || p.find('#') != std::string::npos) return;
    // The tools are reported before any lookup, so they count even when the file is not found.
    if (pathtext::containsIgnoringCase(p, "nib")) ctx.setUses(LPProjectUsesNib);
    if (pathtext::containsIgnoringCase(p, "jeet")) ctx.setUses(LPProjectUsesJeet);
    if (!ctx.stylus) return;
    const bool literal = p.size() >= 4 && p.compare(p.size() - 4, 4, ".css") == 0;
    // "theme" becomes "theme.styl", while "print.css" and "Theme.STYL" stay. The ".css" test minds
    // letter case, the ".styl" test does not.
    const std::string path = literal || pathtext::hasSuffixIgnoringCase(p, ".styl") ? p : p + ".styl";
    std::vector<std::string> found = ctx.stylus->find(path);
    // Uses the name without the added suffix, because here it may stand for a folder or a package.
    if (found.empty()) found = ctx.stylus->lookupIndex(p);
    for (std::string& file : found) {
        // Must be read before the next line moves the path away. A pattern can give several files,
        // and each gets its own record with the same written name.
        const LPFileType type = pathtext::hasSuffixIgnoringCase(file, ".css") ? kCss : kStylus;
        ctx.add(p, std::move(file), type);
    }
}

// The keyword matters to Sass, where "@import" may hold a pattern, and to Less, where "@plugin"
// names a script. CSS and Stylus look every name up alike.
void resolvePath(Dialect dialect, Keyword keyword, ScanContext& ctx, const std::string& p) {
    switch (dialect) {
        case Dialect::Css:
            return resolveCssPath(ctx, p);
        case Dialect::Sass:
        case Dialect::Scss:
            return resolveSassPath(ctx, keyword, p);
        case Dialect::Less:
            return resolveLessPath(ctx, keyword, p);
        case Dialect::Stylus:
            return resolveStylusPath(ctx, p);
    }
}

// Handles one statement found at the "@" at i. Returns the position where
// the scan goes on, or npos when the scan ends.
std::size_t handleStatement(Dialect dialect, const Text& t, std::size_t i, ScanContext& ctx,
                            StatementBuffer& buffer, bool& ok, bool& matched) {
    // Tells the caller whether the returned position lies behind a statement. The Sass loop needs
    // it to choose between going on there and skipping the line.
    matched = false;
    auto match = matchKeyword(dialect, t, i);
    // One step past the "@", so the scan moves forward even when no keyword is there.
    if (!match) return i + 1;
    matched = true;
    // The text begins a fixed number of bytes after the "@"; the text ending
    // at that byte or the one before it ends the scan.
    if (t[i + match->textOffset - 1] == 0 || t[i + match->textOffset] == 0) return std::string::npos;
    // The buffer serves all statements of a scan. Without clearing, the names of the last one
    // would be read again.
    buffer.clear();
    std::size_t end = dialect == Dialect::Sass
                          ? collectSassStatement(t, i + match->textOffset, buffer, ok)
                          : collectStatement(dialect, t, i + match->textOffset, buffer, ok);
    // Returns the same position as a normal end of scan, so callers have to look at `ok` first to
    // tell a failure from the end.
    if (!ok) return std::string::npos;
    // Set by the directive itself, with or without a quoted name behind it.
    if (match->keyword == Keyword::Tailwind) ctx.setUses(LPProjectUsesTailwindDirective);
    for (const std::string& path : cutPaths(dialect, match->keyword, buffer.text())) {
        resolvePath(dialect, match->keyword, ctx, path);
    }
    return end;
}

// Runs one scan from reading the file to the records. It gives no value when the file cannot be
// read or memory runs out, even if records had been found by then; a text that merely breaks off
// keeps what was found.
LPImportList scanStylesheet(Dialect dialect, const std::string& filePath,
                            const std::vector<std::string>& frameworks, LPProjectUses* uses,
                            const StylusLookup* stylus = nullptr) {
    auto bytes = readForScanning(filePath);
    if (!bytes) return std::nullopt;
    std::string_view firstMessage = dialect == Dialect::Sass   ? kSassFirstAllocation
                                    : dialect == Dialect::Less ? kLessFirstAllocation
                                                               : kFirstAllocation;
    StatementBuffer buffer(dialect == Dialect::Sass ? 400 : 200, firstMessage,
                           dialect == Dialect::Less ? kLessGrow : kGrow);
    if (!buffer.ok()) return std::nullopt;
    // The references and pointers in the context belong to the caller, and the context is gone
    // when the scan returns.
    ScanContext ctx{filePath, frameworks, uses, {}, stylus};
    ctx.records.reserve(15);
    const Text t(*bytes);
    bool ok = true;

    if (dialect == Dialect::Sass) {
        IndentedLines lines(t);
        // A reference to the line reader's own position: assigning i after a statement is what
        // moves the reader on.
        std::size_t& i = lines.pos;
        while (auto count = lines.next()) {
            Byte c = t[i];
            // In the indented syntax a comment also covers the lines nested beneath it, so the
            // reader is told that a block opens. No closing mark is searched for, unlike in the
            // other dialects.
            if (c == '/' && (t[i + 1] == '/' || t[i + 1] == '*')) {
                lines.openBlock(*count + 2);
                lines.skipLine();
                continue;
            }
            // Checked at the start of a line's content alone. The three letters are the first ones
            // of "@forward", of "@import" and "@include", and of "@use".
            if (c == '@' && (t[i + 1] == 'f' || t[i + 1] == 'i' || t[i + 1] == 'u')) {
                bool matched;
                std::size_t end = handleStatement(dialect, t, i, ctx, buffer, ok, matched);
                if (!ok) return std::nullopt;
                if (end == std::string::npos) break;
                if (matched) {
                    // collectSassStatement stops in front of the line break, so it is stepped over
                    // here.
                    i = pastLineBreak(t, end);
                    continue;
                }
            }
            lines.skipLine();
        }
        // A member is not moved on return by itself; without std::move the records would be
        // copied.
        return std::move(ctx.records);
    }

    // Plain CSS has no "//" comments. Treating one as a comment would hide the rest of a line that
    // holds an address such as "//host/a.png".
    const bool lineComments = dialect != Dialect::Css;
    std::size_t i = 0;
    while (t[i] != 0) {
        if (t[i] == '/' && t[i + 1] == '*') {
            std::size_t after = endOfBlockComment(t, i);
            // Nothing can follow an unclosed comment. The records found before it are still
            // returned.
            if (after == std::string::npos) break;
            i = after;
            continue;
        }
        if (lineComments && t[i] == '/' && t[i + 1] == '/') {
            i = skipToLineBreak(t, i + 2);
            continue;
        }
        if (t[i] == '@') {
            bool matched;
            std::size_t next = handleStatement(dialect, t, i, ctx, buffer, ok, matched);
            if (!ok) return std::nullopt;
            if (next == std::string::npos) break;
            i = next;
            continue;
        }
        ++i;
    }
    return std::move(ctx.records);
}

}  // namespace

LPImportList importsInCSSFile(const std::string& filePath, const std::vector<std::string>& frameworks,
                              LPProjectUses* foundTools) {
    return scanStylesheet(Dialect::Css, filePath, frameworks, foundTools);
}

LPImportList importsInSassFile(const std::string& filePath, const std::vector<std::string>& frameworks,
                               LPProjectUses* foundTools) {
    return scanStylesheet(Dialect::Sass, filePath, frameworks, foundTools);
}

LPImportList importsInScssFile(const std::string& filePath, const std::vector<std::string>& frameworks,
                               LPProjectUses* foundTools) {
    return scanStylesheet(Dialect::Scss, filePath, frameworks, foundTools);
}

LPImportList importsInLessFile(const std::string& filePath, const std::vector<std::string>& frameworks) {
    // Null because no tools are reported for Less; ScanContext::setUses does nothing then.
    return scanStylesheet(Dialect::Less, filePath, frameworks, nullptr);
}

LPImportList importsInStylusFile(const std::string& filePath,
                                 const std::vector<std::string>& frameworks,
                                 LPProjectUses* foundTools, const StylusLookupFolders& folders) {
    // A local the scan points to, alive until the return is done. The folders are worked out once
    // for all names in the file.
    const StylusLookup lookup = stylusLookupFor(filePath, frameworks, folders);
    return scanStylesheet(Dialect::Stylus, filePath, frameworks, foundTools, &lookup);
}

namespace {

// "$" and "-" can be part of a Stylus name, so "use-grid" or "$use" is not taken for the call
// "use".
bool isStylusNameByte(Byte c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '-';
}
bool isLessNameByte(Byte c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
// Line breaks count as blanks too, so a statement may go on in the next line.
bool isLineBlank(Byte c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
std::size_t skipBlanks(const Byte* s, std::size_t k) {
    while (isLineBlank(s[k])) ++k;
    return k;
}

// Past the quoted text opening at i (its quote again, or the end of its
// line: a quoted text does not run on).
std::size_t pastQuotedText(const Text& t, std::size_t i) {
    const Byte quote = t[i];
    // A backslash takes the next byte with it, so an escaped quote does not close the text. At the
    // end of the text it is passed alone, which keeps k from jumping over the closing zero.
    std::size_t k = i + 1;
    while (t[k] != 0 && t[k] != quote && t[k] != '\n') k += t[k] == '\\' && t[k + 1] != 0 ? 2 : 1;
    return t[k] == quote ? k + 1 : k;
}

// Whether a statement's text holds a backquote outside its quoted texts.
bool holdsBackquote(const std::string& statement) {
    // An unclosed quote makes the rest count as quoted, so the answer is false. `"a`b"` gives
    // false as well.
    for (std::size_t k = 0; k < statement.size(); ++k) {
        if (statement[k] == '`') return true;
        if (statement[k] == '"' || statement[k] == '\'') {
            const std::size_t close = statement.find(statement[k], k + 1);
            if (close == std::string::npos) return false;
            k = close;
        }
    }
    return false;
}

// The words of a Less import's option list opening at k ("(reference,
// optional)"), and where the text goes on after it.
std::vector<std::string> lessImportOptions(const Byte* s, std::size_t& k) {
    std::vector<std::string> words;
    if (s[k] != '(') return words;
    // Without a known option list k stays where it was, so the caller reads the parenthesis as
    // something else.
    const std::size_t after = afterLessImportOptions(s, k);
    if (!after) return words;
    // For "(reference, optional)" this collects both words and leaves k at 21, just behind the
    // ")". A byte that is not a letter is stepped over singly.
    for (std::size_t i = k + 1; i < after;) {
        const std::size_t start = i;
        while (s[i] >= 'a' && s[i] <= 'z') ++i;
        if (i > start)
            words.emplace_back(reinterpret_cast<const char*>(s + start), i - start);
        else
            ++i;
    }
    k = after;
    return words;
}

// Whether anything but quoted texts, "url()" around one, blanks, commas and
// a closing ";" is left in a statement's text.
bool namesByExpression(const std::string& statement) {
    // Tells plain names from anything that needs evaluation: `"a", "b";` gives false, `"a" + b`
    // gives true at the "+". A url() without a quote inside counts as an expression.
    const Byte* s = reinterpret_cast<const Byte*>(statement.c_str());
    std::size_t k = skipBlanks(s, 0);
    bool any = false;
    while (s[k] != 0) {
        if (isUrlOpening(s, k) && isQuote(s[skipBlanks(s, k + 4)])) {
            k = skipBlanks(s, k + 4);
            const QuotedCut cut = cutQuoted(s, k, s[k]);
            if (!cut.path || cut.atEnd) return true;
            k = skipBlanks(s, cut.next);
            if (s[k] != ')') return true;
            k = skipBlanks(s, k + 1);
        } else if (isQuote(s[k])) {
            const QuotedCut cut = cutQuoted(s, k, s[k]);
            if (!cut.path || cut.atEnd) return true;
            k = skipBlanks(s, cut.next);
        } else {
            return true;
        }
        any = true;
        if (s[k] == ',' || s[k] == ';')
            k = skipBlanks(s, k + 1);
        else if (s[k] != 0)
            return true;
    }
    // A statement with nothing in it names no file by plain text, so it counts as an expression.
    return !any;
}

// A Less "@plugin" statement's text: `(options) "name";`.
StylesheetCodeStatement lessPlugin(const std::string& statement) {
    StylesheetCodeStatement found;
    found.kind = StylesheetCodeStatement::Kind::plugin;
    const Byte* s = reinterpret_cast<const Byte*>(statement.c_str());
    std::size_t k = skipBlanks(s, 0);
    // The options of a plug-in are free text, not the fixed words of an import, so everything up
    // to the first ")" is skipped. If it is missing, k ends on the closing zero and the statement
    // counts as an expression.
    if (s[k] == '(') {
        while (s[k] != 0 && s[k] != ')') ++k;
        k = s[k] == ')' ? skipBlanks(s, k + 1) : k;
    }
    found.byExpression = !isQuote(s[k]);
    if (!found.byExpression) {
        const QuotedCut cut = cutQuoted(s, k, s[k]);
        addPath(found.paths, cut.path);
        k = skipBlanks(s, cut.next);
        // The emptiness test has to come before front(). A name holding "@{" contains a variable,
        // so its text is not the final name.
        found.byExpression = cut.atEnd || found.paths.empty() || (s[k] != ';' && s[k] != 0) ||
                             found.paths.front().find("@{") != std::string::npos;
    }
    return found;
}

// A Stylus "use" at i: `use("name", options)` names a plug-in by a plain
// text; the word anywhere else (another text, a variable, the function
// given another name) loads what only the compiler knows.
StylesheetCodeStatement stylusUse(const Text& t, std::size_t i, std::size_t& next) {
    StylesheetCodeStatement found;
    found.kind = StylesheetCodeStatement::Kind::use;
    // Assumed until a plain name is proven, so each early return below reports an expression and
    // goes on right behind the word.
    found.byExpression = true;
    next = i + 3;
    std::size_t k = skipBlanks(t.p, i + 3);
    if (t[k] != '(') return found;
    k = skipBlanks(t.p, k + 1);
    if (!isQuote(t[k])) return found;
    const QuotedCut cut = cutQuoted(t.p, k, t[k]);
    if (!cut.path || cut.atEnd) return found;
    std::size_t after = skipBlanks(t.p, cut.next);
    // The text has to be the whole first argument: `use("a" + b)` is turned away here, while
    // `use('nib')` passes and leaves `next` on the ")".
    if (t[after] != ',' && t[after] != ')') return found;
    addPath(found.paths, cut.path);
    found.byExpression = found.paths.empty();
    next = after;
    return found;
}

// Reads the text once and gathers statements, variables and the inline script flag. Nothing is
// looked up on disk. If memory runs out, what was gathered so far is returned without a sign of
// the failure.
StylesheetCode readStylesheetCode(Dialect dialect, const std::string& bytes) {
    StylesheetCode code;
    StatementBuffer buffer(200, kFirstAllocation, kGrow);
    if (!buffer.ok()) return code;
    const Text t(bytes);
    bool ok = true;
    std::size_t i = 0;
    while (t[i] != 0) {
        const Byte c = t[i];
        if (c == '/' && t[i + 1] == '*') {
            const std::size_t after = endOfBlockComment(t, i);
            if (after == std::string::npos) break;
            i = after;
            continue;
        }
        if (c == '/' && t[i + 1] == '/') {
            i = skipToLineBreak(t, i + 2);
            continue;
        }
        if (isQuote(c)) {
            // Steps over quoted texts, so an "@import" or "use" inside one is not taken for a
            // statement.
            i = pastQuotedText(t, i);
            continue;
        }
        if (dialect == Dialect::Less && c == '`') {
            // One backquote is enough to set the flag. What stands behind it is read on as
            // ordinary text.
            code.inlineScript = true;
            ++i;
            continue;
        }
        // Takes "use" as a whole word: the byte before is looked at only when there is one, and
        // "reuse" or "use-grid" fails the name tests.
        if (dialect == Dialect::Stylus && c == 'u' && t[i + 1] == 's' && t[i + 2] == 'e' &&
            (i == 0 ||
             (!isStylusNameByte(t[i - 1]) && t[i - 1] != '.' && t[i - 1] != '#' && t[i - 1] != '@')) &&
            !isStylusNameByte(t[i + 3])) {
            // (".use" and "#use" are selectors.)
            std::size_t next = i + 3;
            code.statements.push_back(stylusUse(t, i, next));
            i = next;
            continue;
        }
        if (c != '@') {
            ++i;
            continue;
        }
        const auto match = matchKeyword(dialect, t, i);
        // Only the whole word ("@importFonts" is a variable's name).
        const std::string_view word = !match                              ? ""
                                      : match->keyword == Keyword::Plugin ? "@plugin"
                                      : match->textOffset == 8            ? "@require"
                                                                          : "@import";
        // The whole word is compared again because matchKeyword leaves a letter open, and the byte
        // after it must not continue a name.
        if (match && t.matches(i, word) && !isLessNameByte(t[i + word.size()])) {
            if (t[i + match->textOffset - 1] == 0 || t[i + match->textOffset] == 0) break;
            buffer.clear();
            const std::size_t end = collectStatement(dialect, t, i + match->textOffset, buffer, ok);
            if (!ok) break;
            const std::string& statement = buffer.text();
            if (dialect == Dialect::Less && holdsBackquote(statement)) code.inlineScript = true;
            if (match->keyword == Keyword::Plugin) {
                code.statements.push_back(lessPlugin(statement));
            } else {
                StylesheetCodeStatement found;
                found.paths = cutPaths(dialect, Keyword::Import, statement);
                if (dialect == Dialect::Less) {
                    const Byte* s = reinterpret_cast<const Byte*>(statement.c_str());
                    std::size_t k = skipBlanks(s, 0);
                    found.options = lessImportOptions(s, k);
                    // A Less import counts as an expression when no name could be cut from it. The
                    // stricter check of the other branch would stumble over option lists and media
                    // queries.
                    found.byExpression = found.paths.empty();
                } else {
                    found.byExpression = namesByExpression(statement);
                }
                code.statements.push_back(std::move(found));
            }
            std::string written = statement;
            while (!written.empty() &&
                   (isLineBlank(static_cast<Byte>(written.back())) || written.back() == ';'))
                written.pop_back();
            // Both branches above have just added a statement, so back() is the right one. If
            // nothing but blanks is left the search gives npos, and the minimum turns that into an
            // empty text instead of an exception.
            code.statements.back().written =
                written.substr(std::min(written.size(), written.find_first_not_of(" \t")));
            i = end;
            continue;
        }
        // Less sets a variable with "@name: value;".
        std::size_t name = i + 1;
        while (dialect == Dialect::Less && isLessNameByte(t[name])) ++name;
        // In Less "@color: red" has a colon here and is a variable; "@media (print)" does not, and
        // the scan goes on one byte later.
        const std::size_t colon = skipBlanks(t.p, name);
        if (dialect != Dialect::Less || name == i + 1 || t[colon] != ':') {
            ++i;
            continue;
        }
        const std::size_t valueAt = skipBlanks(t.p, colon + 1);
        if (t[valueAt] == '{') {  // a detached rule set: read on inside it
            // Collecting would run to the first ";" inside the braces. Going on at the brace lets
            // statements inside it be found.
            i = valueAt;
            continue;
        }
        buffer.clear();
        const std::size_t end = collectStatement(dialect, t, valueAt, buffer, ok);
        if (!ok) break;
        std::string value = buffer.text();
        if (holdsBackquote(value)) code.inlineScript = true;
        // The order matters: `~"red" ;` loses the ";", then the blank, then the "~", and only then
        // do the quotes stand at both ends and come off, which leaves "red".
        if (!value.empty() && value.back() == ';') value.pop_back();
        while (!value.empty() && isLineBlank(static_cast<Byte>(value.back()))) value.pop_back();
        if (!value.empty() && value.front() == '~') value.erase(0, 1);
        // The size test keeps a single quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && isQuote(static_cast<Byte>(value.front())) && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The name lies between the "@" and the position in `name`: for "@color" that is 5 bytes
        // from i + 1.
        code.variables.emplace_back(std::string(reinterpret_cast<const char*>(t.p + i + 1), name - i - 1),
                                    std::move(value));
        i = end;
    }
    return code;
}

}  // namespace

StylesheetCode codeInLessText(const std::string& text) { return readStylesheetCode(Dialect::Less, text); }

StylesheetCode codeInStylusText(const std::string& text) { return readStylesheetCode(Dialect::Stylus, text); }

namespace {

// Walks `folder` collecting the non-folder items that `matches` accepts;
// descends only when `recursive`. Folder links are never followed and a
// folder reached twice (bind mounts) is walked once.
void collectGlobMatches(const std::string& folder, bool recursive,
                        const std::function<bool(const std::string&)>& matches,
                        std::set<std::pair<dev_t, ino_t>>& visited, std::vector<std::string>& out) {
    // Device and inode identify a folder whatever path led to it. Since lstat does not follow
    // links, a starting folder that is itself a link is not walked either.
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (!visited.insert({st.st_dev, st.st_ino}).second) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Kept until the folder is closed, so one folder handle is open at a time however deep the
    // walk goes.
    std::vector<std::string> subfolders;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string full = pathtext::appendingComponent(folder, name);
        bool isDir;
        // The type from the folder entry saves a stat call. A link is not a folder here, so it is
        // offered to `matches` like a file.
        if (entry->d_type == DT_DIR) {
            isDir = true;
        } else if (entry->d_type != DT_UNKNOWN) {
            isDir = false;
        } else {
            struct stat entrySt;
            // Some file systems do not report types, so the item is asked directly. One that is
            // gone by now is skipped.
            if (::lstat(full.c_str(), &entrySt) != 0) continue;
            isDir = S_ISDIR(entrySt.st_mode);
        }
        if (isDir) {
            if (recursive) subfolders.push_back(std::move(full));
        } else if (matches(asciiLowercased(name))) {
            out.push_back(std::move(full));
        }
    }
    ::closedir(dir);
    for (const std::string& sub : subfolders) collectGlobMatches(sub, recursive, matches, visited, out);
}

}  // namespace

LPImportList sassImportsMatchingGlobStatement(const std::string& statementPath,
                                              std::size_t starPosition,
                                              const std::string& importingFilePath) {
    // A position past the end would make substr throw; one exactly at the end gives an empty
    // pattern and is caught below.
    if (starPosition > statementPath.size()) return std::nullopt;
    std::string folder =
        resolveRelativePaths(statementPath.substr(0, starPosition), importingFilePath, false);
    std::vector<std::string> pattern = pathtext::components(statementPath.substr(starPosition));
    if (pattern.empty()) return std::nullopt;
    const bool recursive = pattern.front() == "**";
    // Lower-cased because the walk passes lower-cased names to `matches`; the comparison therefore
    // ignores letter case.
    const std::string last = asciiLowercased(pattern.back());
    std::function<bool(const std::string&)> matches;
    auto star = last.rfind('*');
    if (star == std::string::npos) {
        matches = [last](const std::string& name) { return name == last; };
    } else if (star == last.size() - 1) {
        matches = [](const std::string& name) {
            return pathtext::hasSuffixIgnoringCase(name, ".scss") ||
                   pathtext::hasSuffixIgnoringCase(name, ".sass");
        };
    } else {
        // The text behind the last star is what a name must end in: "*-mixin.scss" accepts names
        // ending in "-mixin.scss".
        std::string suffix = last.substr(star + 1);
        matches = [suffix](const std::string& name) {
            return name.size() >= suffix.size() &&
                   name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
    }
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<std::string> found;
    collectGlobMatches(folder, recursive, matches, visited, found);
    // No match gives no value rather than an empty list, and resolveSassPath then adds nothing.
    if (found.empty()) return std::nullopt;
    // The walk gives the files in file system order, so they are sorted to make the order of the
    // records repeatable.
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return finderLess(a, b); });
    std::vector<LPImport> records;
    records.reserve(found.size());
    for (std::string& path : found) {
        // Each record carries the whole pattern as the written name, so all files of one statement
        // can be traced to it. The paths are moved out, and `found` is not read afterwards.
        records.emplace_back(importingFilePath, statementPath, std::move(path), kScss,
                             ImportLinkTypeImport);
    }
    return records;
}

}  // namespace pelorin
