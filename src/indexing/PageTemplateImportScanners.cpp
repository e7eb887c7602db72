/*
 * Scans Markdown, Slim, Kit, Pug and Jade sources for statements that pull in other files, and
 * returns one record per statement target that exists on disk. Each scanner walks a
 * zero-terminated view of the file's bytes, copies a statement into a growable buffer, decodes it
 * as UTF-8, resolves the path and tries candidates in order. A record keeps both the name as
 * written and the resolved path; repeated statements give repeated records. An unreadable file or
 * a failed buffer yields nullopt and drops records already gathered, whereas an empty list means
 * nothing was found.
 */
#include "indexing/PageTemplateImportScanners.h"

#include "indexing/ImportPathHelpers.h"
#include "indexing/ScannerSupport.h"
#include "platform/AsciiCase.h"

namespace pelorin {

using namespace scanning;

namespace {

// Messages come in pairs for StatementBuffer: the first goes with the initial allocation, the
// second with growth. The Markdown scanner uses two pairs because its base value has a buffer of
// its own.
constexpr std::string_view kTranscludeFirstAllocation =
    "Failed to allocate memory for parsing transclude statements. Links between some files were not "
    "established.";
constexpr std::string_view kTranscludeGrow =
    "Failed to reallocate additional memory while linking transclude statements.";
constexpr std::string_view kBaseFirstAllocation =
    "Failed to allocate memory for parsing a transclude base statement. Links between some files "
    "were not established.";
constexpr std::string_view kBaseGrow =
    "Failed to reallocate additional memory while parsing a transclude base statement.";

// Line breaks don't count as blanks here, so a loop that skips blanks stops at the end of its
// line.
bool isSpaceOrTab(Byte c) { return c == ' ' || c == '\t'; }

// Text made only of trimmed characters comes back empty, because the b < e guards stop both scans
// where they meet; callers test for that to drop blank names.
std::string trimmed(std::string_view text, bool lineBreaksToo) {
    auto isTrimmed = [&](char c) {
        return c == ' ' || c == '\t' ||
               (lineBreaksToo && (c == '\n' || c == '\r' || c == '\v' || c == '\f'));
    };
    std::size_t b = 0, e = text.size();
    while (b < e && isTrimmed(text[b])) ++b;
    while (e > b && isTrimmed(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

// Supplies the real extension for a ".*" transclusion. Styles 2 to 4 share "tex", and an unlisted
// or negative style falls back to "txt".
std::string_view markdownExtensionForStyle(std::int64_t style) {
    switch (style) {
        case 0: return "html";
        case 1: return "epub";
        case 2:
        case 3:
        case 4: return "tex";
        case 5: return "fodt";
        case 6: return "odt";
        case 7: return "textbundle";
        case 8: return "textpack";
        default: return "txt";
    }
}

}  // namespace

// Works line by line. While the metadata block is open, a line may set the base folder; other
// lines are searched for "{{name}}". The metadata test runs last, so the line that closes the
// block has already been checked for a base.
LPImportList importsInMarkdownFile(const std::string& filePath, std::int64_t outputStyle) {
    auto bytes = readForScanning(filePath);
    if (!bytes) return std::nullopt;
    StatementBuffer content(200, kTranscludeFirstAllocation, kTranscludeGrow);
    if (!content.ok()) return std::nullopt;
    std::vector<LPImport> records;
    records.reserve(15);
    std::optional<std::string> base;
    bool metadataOpen = true;
    const Text t(*bytes);
    std::size_t i = 0;
    std::size_t line = 1;

    while (t[i] != 0) {
        const std::size_t lineStart = i;
        std::size_t lineEnd = lineStart;
        while (t[lineEnd] != 0 && t[lineEnd] != '\n') ++lineEnd;
        // Set for a base line, so that braces inside its value are not taken as transclusions.
        bool lineConsumed = false;

        // A "Transclude Base:" line while the metadata block is open.
        if (metadataOpen && (t[lineStart] == 't' || t[lineStart] == 'T')) {
            static constexpr std::string_view kKey = "transcludebase:";
            std::size_t k = lineStart, matched = 0;
            // Compares while ignoring ASCII case and skipping blanks, so "Transclude Base:" and
            // "transcludebase :" both match the key. The colon is part of the key; a line lacking
            // it never reaches the full match count.
            while (k < lineEnd && matched < kKey.size()) {
                Byte c = t[k];
                if (isSpaceOrTab(c)) {
                    ++k;
                    continue;
                }
                Byte lower = (c >= 'A' && c <= 'Z') ? static_cast<Byte>(c + 32) : c;
                if (lower != static_cast<Byte>(kKey[matched])) break;
                ++matched;
                ++k;
            }
            if (matched == kKey.size()) {
                lineConsumed = true;
                // Separate from the content buffer and allocated only once a base key has matched.
                StatementBuffer value(200, kBaseFirstAllocation, kBaseGrow);
                if (!value.ok()) return std::nullopt;
                while (k < lineEnd && t[k] != '\r') {
                    if (!value.push(t[k])) return std::nullopt;
                    ++k;
                }
                // An undecodable or blank value leaves the block open, so a later metadata line
                // can still set the base. The first usable value closes the block, which means a
                // base is set at most once.
                if (auto decoded = decodeUtf8(value.text())) {
                    std::string text = trimmed(*decoded, false);
                    if (!text.empty()) {
                        base = text;
                        metadataOpen = false;
                    }
                }
            }
        }

        if (!lineConsumed) {
            std::size_t k = lineStart;
            while (k < lineEnd) {
                // Reading one byte ahead stays in bounds: k is before lineEnd, and lineEnd is
                // itself a newline or the terminator.
                if (!(t[k] == '{' && t[k + 1] == '{')) {
                    ++k;
                    continue;
                }
                k += 2;
                if (t[k] == 0) break;
                content.clear();
                // Bytes below 0x1F end the name, so a newline stops it and an unclosed "{{" can't
                // run into the next line. A tab ends it as well. k is left on the stopping byte,
                // where the outer loop resumes.
                while (t[k] != 0 && !(t[k] == '}' && t[k + 1] == '}') && t[k] >= 0x1F) {
                    if (!content.push(t[k])) return std::nullopt;
                    ++k;
                }
                auto decoded = decodeUtf8(content.text());
                if (!decoded) continue;
                std::string name = trimmed(*decoded, true);
                if (name.empty()) continue;
                // With base "parts" and name "a.md", the lookup is "parts/a.md", while the record
                // still stores "a.md" as the written name.
                std::string lookup = base ? pathtext::appendingComponent(*base, name) : name;
                // The last argument is false where the base is the importing file's own path, and
                // true in the calls that pass a folder.
                std::string joined = resolveRelativePaths(lookup, filePath, false);
                // For "chapter.*" and style 0 the path becomes "chapter.html". If no extension can
                // be appended, the path keeps its "*" and goes to the existence check that way.
                if (pathtext::extension(joined) == "*") {
                    if (auto replaced = pathtext::appendingExtension(pathtext::deletingExtension(joined),
                                                                     markdownExtensionForStyle(outputStyle))) {
                        joined = *replaced;
                    }
                }
                if (existsAsFile(joined)) {
                    records.emplace_back(filePath, name, joined, kUndecided, ImportLinkTypeImport);
                }
            }
        }

        if (metadataOpen) {
            bool blank = true, separatorOnly = true, hasColon = false;
            for (std::size_t k = lineStart; k < lineEnd; ++k) {
                Byte c = t[k];
                if (c != ' ' && c != '\t' && c != '\r') blank = false;
                if (c != ' ' && c != '\t' && c != '\r' && c != '-' && c != '.') separatorOnly = false;
                if (c == ':') hasColon = true;
            }
            // A blank line closes the metadata block, and so does a first line that can't be
            // metadata: "# Heading" has no colon and closes it, while "Title: X" or "---" keeps it
            // open. Later lines need no colon, which allows values that continue over several
            // lines.
            if (blank || (line == 1 && !hasColon && !separatorOnly)) metadataOpen = false;
        }
        // The last line may lack a newline; stepping past lineEnd would then read beyond the
        // terminator.
        if (t[lineEnd] == 0) break;
        i = lineEnd + 1;
        ++line;
    }
    return records;
}

// Reads one statement per line, taking "include" only where the line reader has stopped, not in
// the middle of a line.
LPImportList importsInSlimFile(const std::string& filePath) {
    auto bytes = readForScanning(filePath);
    if (!bytes) return std::nullopt;
    StatementBuffer buffer(200, kFirstAllocation, kGrow);
    if (!buffer.ok()) return std::nullopt;
    std::vector<LPImport> records;
    records.reserve(15);
    const Text t(*bytes);
    IndentedLines lines(t);
    // A reference, not a copy: assigning to i moves the line reader itself, and lines.next()
    // carries on from there.
    std::size_t& i = lines.pos;
    while (auto count = lines.next()) {
        Byte c = t[i];
        if (c == '/') {
            // The value passed lies just past the marker: with a count of 2, "/" gives 3 and "/!"
            // gives 4.
            lines.openBlock(*count + (t[i + 1] == '!' ? 2 : 1));
            lines.skipLine();
            continue;
        }
        if (c == 'i' && t[i + 1] == 'n' && t.matches(i, "include")) {
            // One byte after the keyword is passed over.
            if (t[i + 7] == 0 || t[i + 8] == 0) break;
            buffer.clear();
            std::size_t k = i + 8;
            while (t[k] != 0 && t[k] != '\n' && t[k] != '\r') {
                if (!buffer.push(t[k])) return std::nullopt;
                ++k;
            }
            // The reader moves on before the text is judged, so every continue below resumes after
            // this statement and can't meet it again.
            i = pastLineBreak(t, k);
            auto text = decodeUtf8(buffer.text());
            // Text containing "//" is skipped, which rules out URLs with a scheme.
            if (!text || text->empty() || text->find("//") != std::string::npos) continue;
            std::optional<std::string> lookup;
            LPFileType type = kSlim;
            // "nav.slim" is looked up as written and "nav" as "nav.slim", both typed as Slim.
            // Another extension, as in "notes.md", is kept, and the type is left undecided.
            if (pathtext::hasSuffixIgnoringCase(*text, ".slim")) {
                lookup = *text;
            } else if (pathtext::extension(*text).empty()) {
                lookup = pathtext::appendingExtension(*text, "slim");
            } else {
                lookup = *text;
                type = kUndecided;
            }
            if (!lookup) continue;
            std::string joined = resolveRelativePaths(*lookup, filePath, false);
            if (existsAsFile(joined)) {
                records.emplace_back(filePath, *text, joined, type, ImportLinkTypeImport);
            }
            continue;
        }
        lines.skipLine();
    }
    return records;
}

namespace {

// The name with its leading "_" removed, or with one added.
std::string partialTwin(const std::string& name) {
    // The size test keeps a lone "_" from turning into an empty name; it becomes "__" instead.
    // Otherwise "_nav.kit" and "nav.kit" map to each other.
    if (name.size() >= 2 && name[0] == '_') return name.substr(1);
    return "_" + name;
}

}  // namespace

// Statements count only inside HTML comments, and one statement may name several files. A path
// starting with "/" is resolved from projectRoot, others from the importing file's folder; the
// framework folders come last.
LPImportList importsInKitFile(const std::string& filePath, const std::string& projectRoot,
                              const std::vector<std::string>& frameworks) {
    auto bytes = readForScanning(filePath);
    if (!bytes) return std::nullopt;
    StatementBuffer buffer(200, kFirstAllocation, kGrow);
    if (!buffer.ok()) return std::nullopt;
    std::vector<LPImport> records;
    records.reserve(15);
    const std::string fileFolder = pathtext::deletingLastComponent(filePath);

    // p must not be empty, since front() is read at once; the e > begin test at the call ensures
    // it. Records at most one file per name.
    auto resolve = [&](const std::string& p) {
        const std::string& baseFolder = p.front() == '/' ? projectRoot : fileFolder;
        auto join = [&](const std::string& path) { return resolveRelativePaths(path, baseFolder, true); };
        const std::string folderOfP = pathtext::deletingLastComponent(p);
        struct Candidate {
            std::string path;
            LPFileType type;
        };
        // Order decides, since the first existing file wins. "nav.html" tries nav.html, _nav.html,
        // nav.html.kit and _nav.html.kit before the frameworks; "nav" starts directly with
        // nav.kit.
        std::vector<Candidate> candidates;
        std::optional<std::string> k;
        if (!pathtext::hasSuffixIgnoringCase(p, ".kit")) {
            if (!pathtext::extension(p).empty()) {
                candidates.push_back({join(p), kUndecided});
                candidates.push_back({join(pathtext::appendingComponent(folderOfP,
                                                                        partialTwin(pathtext::lastComponent(p)))),
                                      kUndecided});
            }
            k = pathtext::appendingExtension(p, "kit");
        } else {
            k = p;
        }
        if (k) {
            const std::string twin = partialTwin(pathtext::lastComponent(*k));
            candidates.push_back({join(*k), kKit});
            candidates.push_back({join(pathtext::appendingComponent(folderOfP, twin)), kKit});
            for (const std::string& framework : frameworks) {
                candidates.push_back({resolveRelativePaths(*k, framework, true), kKit});
                candidates.push_back({resolveRelativePaths(twin, framework, true), kKit});
            }
        }
        for (const Candidate& candidate : candidates) {
            if (existsAsFile(candidate.path)) {
                records.emplace_back(filePath, p, candidate.path, candidate.type, ImportLinkTypeImport);
                return;
            }
        }
    };

    const Text t(*bytes);
    bool inComment = false;
    std::size_t i = 0;
    while (t[i] != 0) {
        if (t.matches(i, "<!--")) {
            inComment = true;
            i += 4;
            continue;
        }
        if (t.matches(i, "-->")) {
            inComment = false;
            i += 3;
            continue;
        }
        // The letter test after "@" is a cheap filter ahead of the three full comparisons. The
        // trailing space in each keyword keeps longer words such as "@imports" from matching.
        if (!(inComment && t[i] == '@' && (t[i + 1] == 'c' || t[i + 1] == 'i') &&
              (t.matches(i, "@import ") || t.matches(i, "@include ") || t.matches(i, "@compile ")))) {
            ++i;
            continue;
        }
        buffer.clear();
        // Collects across line breaks up to the end of the comment, so a list of files may span
        // lines. i stays on "-->", and the next pass of the loop clears inComment.
        while (t[i] != 0 && !t.matches(i, "-->")) {
            if (!buffer.push(t[i])) return std::nullopt;
            ++i;
        }
        // Cut: the keyword, then tokens separated by spaces and tabs.
        const Byte* s = reinterpret_cast<const Byte*>(buffer.text().c_str());
        std::size_t k = 0;
        while (s[k] != 0 && !isSpaceOrTab(s[k])) ++k;
        while (s[k] != 0) {
            Byte c = s[k];
            if (isSpaceOrTab(c) || isControl(c)) {
                ++k;
                continue;
            }
            std::size_t begin = k, e;
            if (isQuote(c)) {
                begin = k + 1;
                e = begin;
                while (s[e] != 0 && s[e] != c && s[e] != ' ' && !isControl(s[e])) ++e;
            } else {
                e = k;
                while (s[e] != 0 && s[e] != ' ' && !isControl(s[e])) ++e;
            }
            // An empty pair of quotes gives no token, which also protects resolve from an empty
            // path.
            if (e > begin) {
                if (auto path = decodeUtf8(std::string_view(reinterpret_cast<const char*>(s + begin), e - begin))) {
                    resolve(*path);
                }
            }
            // Leaves before k = e + 1 would step over the terminator.
            if (s[e] == 0) break;
            k = e + 1;
        }
    }
    return records;
}

namespace {

// Serves both dialects; jade picks the extension to append and which extensions count as
// templates. Keywords are matched anywhere in the text, so ordinary prose can trigger a lookup,
// and only the existence check decides whether it becomes a record.
LPImportList scanPug(const std::string& filePath, const std::string& projectRoot, bool jade) {
    auto bytes = readForScanning(filePath);
    if (!bytes) return std::nullopt;
    StatementBuffer buffer(200, kFirstAllocation, kGrow);
    if (!buffer.ok()) return std::nullopt;
    std::vector<LPImport> records;
    records.reserve(15);
    const std::string_view ownExtension = jade ? "jade" : "pug";

    auto resolve = [&](const std::string& p) {
        std::string joined = p.front() == '/' ? resolveRelativePaths(p, projectRoot, true)
                                              : resolveRelativePaths(p, filePath, false);
        std::string ext = pathtext::extension(p);
        bool templateExtension = equalsIgnoringASCIICase(ext, "jade") ||
                                 (!jade && equalsIgnoringASCIICase(ext, "pug"));
        // In a Pug file "nav" becomes "nav.pug", "nav.jade" is tried unchanged, and "notes.md" is
        // tried as is and then as "notes.md.pug". In a Jade file "pug" isn't a template extension,
        // so "nav.pug" is tried undecided and then as "nav.pug.jade".
        std::vector<std::pair<std::string, LPFileType>> candidates;
        if (!ext.empty() && !templateExtension) {
            candidates.emplace_back(joined, kUndecided);
            if (auto with = pathtext::appendingExtension(joined, ownExtension)) {
                candidates.emplace_back(*with, kPug);
            }
        } else if (templateExtension) {
            candidates.emplace_back(joined, kPug);
        } else if (auto with = pathtext::appendingExtension(joined, ownExtension)) {
            candidates.emplace_back(*with, kPug);
        }
        for (const auto& [candidate, type] : candidates) {
            if (existsAsFile(candidate)) {
                records.emplace_back(filePath, p, candidate, type, ImportLinkTypeImport);
                return;
            }
        }
    };

    const Text t(*bytes);
    std::size_t i = 0;
    bool ok = true;
    while (t[i] != 0) {
        if (t[i] == '/' && t[i + 1] == '/') {
            // The comment's indentation: blanks between the line start and "//".
            std::size_t lineStart = i;
            while (lineStart > 0 && t[lineStart - 1] != '\n' && t[lineStart - 1] != '\r') --lineStart;
            std::size_t indent = 0;
            // A tab counts as one, like a space, both here and for the lines compared with it
            // below.
            for (std::size_t k = lineStart; k < i; ++k) indent += isSpaceOrTab(t[k]) ? 1 : 0;
            std::size_t pos = skipToLineBreak(t, i + 2);
            bool endOfText = false;
            // Skips the block nested under the comment. Each pass begins with pos on a line break
            // or the terminator, and both continue paths restore that. After a comment indented by
            // 2, a line indented by 4 is skipped and one indented by 2 ends the block.
            for (;;) {
                if (t[pos] == 0) {
                    endOfText = true;
                    break;
                }
                pos = pastLineBreak(t, pos);
                if (t[pos] == 0) {
                    endOfText = true;
                    break;
                }
                if (!isSpaceOrTab(t[pos])) break;  // a line without indentation, or an empty one
                std::size_t count = 0;
                while (isSpaceOrTab(t[pos])) {
                    ++count;
                    ++pos;
                }
                if (t[pos] == 0) {
                    endOfText = true;
                    break;
                }
                if (t[pos] == '\n' || t[pos] == '\r') continue;  // only blanks
                if (count > indent) {
                    pos = skipToLineBreak(t, pos);
                    continue;
                }
                break;
            }
            // The breaks above leave only the inner loop; this flag carries the end of text to the
            // outer one.
            if (endOfText) break;
            i = pos;
            continue;
        }
        // "xtends" is matched without its "e", which the outer loop has already stepped over.
        bool keyword = (t[i] == 'i' && t[i + 1] == 'n' && t.matches(i, "includ")) ||
                       (t[i] == 'x' && t[i + 1] == 't' && t.matches(i, "xtends"));
        if (!keyword) {
            ++i;
            continue;
        }
        // Skips the rest of the keyword up to the first blank, including an attached filter:
        // "include:markdown-it notes.md" leaves "notes.md".
        std::size_t k = i;
        while (t[k] != 0 && !isSpaceOrTab(t[k])) ++k;
        if (t[k] == 0) break;
        buffer.clear();
        i = collectLine(t, k + 1, buffer, ok);
        if (!ok) return std::nullopt;
        auto text = decodeUtf8(buffer.text());
        if (!text) continue;
        auto path = pruneCommonImportSyntaxCharacters(*text);
        // A failed prune aborts the whole scan, while undecodable text above only skips its
        // statement.
        if (!path) return std::nullopt;
        // resolve reads the first character, so an empty path must not reach it.
        if (path->empty()) continue;
        resolve(*path);
    }
    return records;
}

}  // namespace

// The framework folders are accepted but not searched; only the file's own location and
// projectRoot matter.
LPImportList importsInPugFile(const std::string& filePath, const std::string& projectRoot,
                              const std::vector<std::string>&) {
    return scanPug(filePath, projectRoot, false);
}

// Differs from the Pug entry point only in the flag; records for template files are still typed
// kPug.
LPImportList importsInJadeFile(const std::string& filePath, const std::string& projectRoot,
                               const std::vector<std::string>&) {
    return scanPug(filePath, projectRoot, true);
}

}  // namespace pelorin
