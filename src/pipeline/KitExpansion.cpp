// The expansion of Kit files (statements, imports, variables), apart from
// the build step in KitEngine.cpp, so that the Kit fuzz program builds it
// without the rest of the pipeline.
#include "pipeline/KitEngine.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "indexing/ImportPathHelpers.h"
#include "pipeline/KitScanner.h"
#include "platform/AsciiCase.h"
#include "platform/Base64.h"
#include "platform/PathContainment.h"
#include "platform/RegularFile.h"
#include "platform/TextFolding.h"
#include "platform/Utf8.h"

namespace pelorin {

namespace {

// What one statement means for the scanning loop in expandFile. With proceed, the line break right
// after the statement is kept. With eraseBlankLine, which an assignment returns, the loop may take
// away the line the assignment stood on. With abort, the failure is already recorded in the
// result, and expandFile returns without compiled code.
enum class StatementAction { proceed, eraseBlankLine, abort };

// A file being expanded: its path as reached, and its device and inode so
// that a file reached again under another name (a link) still counts.
struct ExpandingFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// State shared by one page's whole expansion. A single object is passed by reference through the
// recursion between expandFile and performImport, so a variable set in an imported file stays set
// for the text after the import, and the chain and file count cover nested files too.
struct Expansion {
    KitVariableStore& variables;
    const KitEnvironment& environment;
    std::vector<ExpandingFile> chain;  // the files being expanded, outermost first
    // The real paths of the folders whose files may be read: the project's
    // and its frameworks'. A page arrives with a project from elsewhere, and
    // no import of it may copy another file of the user's into an output.
    std::vector<std::string> readableFolders;
    // How many files the page's expansion has read so far.
    std::size_t filesExpanded = 0;
};

// Declared ahead because performImport calls it for Kit files while it calls performImport for
// import statements.
KitCompileResult expandFile(const std::string& path, Expansion& expansion);

// The limit is shown in whole units of 1024 * 1024 bytes; the integer division drops a fraction,
// so 1572864 bytes would read as 1 MB.
std::string tooLargeMessage(const std::string& file) {
    return "Compiling failed because \"" + file + "\" grew larger than " +
           std::to_string(KitEngine::maxOutputSize / (std::size_t{1024} * 1024)) +
           " MB with what it imports, which is more than Pelorin writes as one page.";
}

// Ends without punctuation so that callers can continue the sentence, with ": " and a reason or
// with words such as " because".
std::string failedOnLine(std::size_t line, const std::string& file) {
    return "Compiling failed on line " + std::to_string(line) + " of \"" + file + "\"";
}

// stat follows links, so a link whose target is gone counts as absent, while a directory counts as
// present. Whether the path can be read as a file is settled later, when it is opened.
bool existsAtPath(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Gives the absolute path with links and ".." resolved, or nothing when the path can't be
// resolved, for instance because it doesn't exist. Containment is compared on such paths, since a
// path as written can pass through a link.
std::optional<std::string> realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

// An empty folder list gives false, so nothing is readable when no folder could be resolved.
bool liesInFolders(const std::string& real, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return liesIn(real, folder); });
}

// Whether the file a path names, every link followed, lies inside one of
// the readable folders.
bool staysInside(const std::string& path, const Expansion& expansion) {
    // A path that can't be resolved counts as outside. This check looks at the name only, before
    // anything is opened; the descriptor is checked separately once the file is open.
    const std::optional<std::string> real = realPath(path);
    return real && liesInFolders(*real, expansion.readableFolders);
}

// Whether the file open at `fd` is one inside the readable folders: asked of
// the descriptor, so that a link swapped in after staysInside() was asked
// cannot lead the read elsewhere.
bool openFileStaysInside(int fd, const Expansion& expansion) {
    // On Linux this /proc entry is a link to the file the descriptor holds, so resolving it gives
    // that file's present location whatever the original name points to now.
    const std::optional<std::string> real = realPath("/proc/self/fd/" + std::to_string(fd));
    return real && liesInFolders(*real, expansion.readableFolders);
}

// Where a path leads, when a link on the way takes it elsewhere: ", which
// leads to "/real/place"", or nothing.
std::string whereALinkLeads(const std::string& path) {
    const std::optional<std::string> real = realPath(path);
    if (!real || *real == path) return {};
    return ", which leads to \"" + *real + "\"";
}

std::string outsideMessage(const std::string& where, const std::string& written,
                           const std::string& resolved) {
    return where + ": The file \"" + written + "\" lies outside the project and its frameworks (at \"" +
           resolved + "\"" + whereALinkLeads(resolved) + "), and Pelorin imports no file from outside them.";
}

// The file's contents when it is a regular file inside the readable folders.
std::optional<std::string> readFile(const std::string& path, const Expansion& expansion) {
    RegularFile::Options options;
    options.maxSize = KitEngine::maxInputSize;
    RegularFile file = RegularFile::open(path, options);
    // Not opened and outside the folders both come back as nullopt, so callers report one "unable
    // to read" message for either. The location is checked before any contents are read.
    if (!file.isOpen() || !openFileStaysInside(file.descriptor(), expansion)) return std::nullopt;
    return file.readAll();
}

// One import statement: every comma-separated path in order.
StatementAction performImport(const std::string& keyword, const std::optional<std::string>& predicate,
                              std::size_t line, const std::string& fileName, const std::string& filePath,
                              const std::string& statementText, std::string& output, std::size_t outputBoundary,
                              Expansion& expansion, KitCompileResult& result) {
    // The line is the one on which the statement's comment starts, even when the comment spans
    // several lines.
    const std::string where = failedOnLine(line, fileName);
    if (!predicate) {
        result.fail(where + ": A filepath was expected but not provided in this Kit comment: " + statementText);
        return StatementAction::abort;
    }
    // Matches the two "-base64" keywords by their ending. It takes effect only for files that
    // aren't Kit files, because the Kit branch below is tested first.
    const bool base64 = keyword.size() >= 2 && keyword.compare(keyword.size() - 2, 2, "64") == 0;
    const bool compileStatement = keyword == "@compile";
    // The pieces are views into the predicate's own text, which outlives this call, so nothing is
    // copied here.
    std::vector<std::string_view> paths;
    {
        std::string_view rest(*predicate);
        // Splits at commas and keeps empty pieces: "a,b" gives "a" and "b", and "a," gives "a" and
        // an empty string. At least one piece is produced even for an empty predicate.
        while (true) {
            const std::size_t comma = rest.find(',');
            paths.push_back(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (compileStatement && paths.size() != 1) {
        result.fail(where +
                    ": The \"@compile\" statement accepts exactly one file path; do not pass a comma-separated "
                    "list.");
        return StatementAction::abort;
    }
    // Paths are handled left to right and the first failure ends the statement. Output already
    // appended for earlier paths is then of no effect, because expandFile returns no compiled code
    // after an abort.
    for (std::string_view written : paths) {
        const std::string cleaned = pruneCommonImportSyntaxCharacters(written).value_or(std::string());
        const std::optional<std::string> resolved =
            KitEngine::resolveImportPath(cleaned, filePath, expansion.environment);
        if (!resolved) {
            result.fail(
                std::string(where)
                    .append(": You're attempting to import a file that does not exist in the specified "
                            "location nor in any Pelorin Framework: \"")
                    .append(cleaned)
                    .append("\""));
            return StatementAction::abort;
        }
        // "@compile" reads nothing itself: the pipeline builds only files of
        // a project or a framework, and says so for any other.
        const bool isKit = equalsIgnoringASCIICase(pathtext::extension(*resolved), "kit");
        // A Kit file is expanded in this process even under "@compile", so it has to pass the
        // check too. Checking here, before expandFile or readFile, lets the message name the path
        // as written and the line of the import.
        if ((isKit || !compileStatement) && !staysInside(*resolved, expansion)) {
            result.fail(outsideMessage(where, cleaned, *resolved));
            return StatementAction::abort;
        }
        // Must be taken before this path's contents are appended, while the output still ends with
        // the text leading up to the insertion. It is worked out again for each path in a list,
        // since the previous file has changed the end of the output.
        const std::string indent(KitScanner::trailingIndent(output, outputBoundary));

        if (isKit) {
            KitCompileResult nested = expandFile(*resolved, expansion);
            // The nested messages already name the file and line at fault, so they are passed up
            // unchanged and no second message is added for the importing file. The same happens at
            // each level up to the page.
            if (nested.resultType == LPCompilerResultType::error || !nested.compiledCode) {
                result.escalate(LPCompilerResultType::error);
                result.messages.insert(result.messages.end(), nested.messages.begin(), nested.messages.end());
                return StatementAction::abort;
            }
            result.escalate(nested.resultType);
            KitScanner::appendReindented(*nested.compiledCode, indent, output);
        } else if (base64) {
            const std::optional<std::string> bytes = readFile(*resolved, expansion);
            if (!bytes) {
                result.fail(std::string("Compiling failed. Line ")
                                .append(std::to_string(line))
                                .append(" in ")
                                .append(fileName)
                                .append(": Unable to read base64 imported file (")
                                .append(cleaned)
                                .append(") at path: ")
                                .append(*resolved));
                return StatementAction::abort;
            }
            // Appended without reindenting: the encoder has already broken the text into lines of
            // its own.
            output += KitEngine::base64Encoded(*bytes);
        } else if (compileStatement) {
            // Calling an empty std::function throws, so an environment without a callback is
            // treated as if the pipeline had produced nothing, which ends in an ordinary error
            // message.
            KitCompileStatementOutcome outcome = expansion.environment.compileStatement
                                                     ? expansion.environment.compileStatement(*resolved)
                                                     : KitCompileStatementOutcome::producedNothing();
            using Kind = KitCompileStatementOutcome::Kind;
            // Only succeeded goes on past the switch; the other three kinds record an error and
            // abort.
            switch (outcome.kind) {
                case Kind::unavailable:
                    result.fail(where + ": " + outcome.text);
                    return StatementAction::abort;
                case Kind::failed:
                    result.fail(where + " while processing a \"@compile\" statement:\n" + outcome.text + " ");
                    return StatementAction::abort;
                case Kind::producedNothing:
                    result.fail(where +
                                " because Pelorin could not process the linked file or processing that file did "
                                "not produce any output.");
                    return StatementAction::abort;
                case Kind::succeeded:
                    break;
            }
            // Recorded before the output is read, so the pipeline's warning is still reported when
            // reading the output fails.
            if (outcome.warning) {
                result.escalate(LPCompilerResultType::warning);
                result.messages.push_back("Warning on line " + std::to_string(line) + " of \"" + fileName +
                                          "\":\n" + *outcome.warning + " ");
            }
            // The output the pipeline wrote for a file of the project, wherever
            // the project's settings put it.
            std::optional<std::string> produced =
                outcome.output ? std::move(outcome.output)
                               : RegularFile::read(outcome.outputPath, KitEngine::maxInputSize);
            // Captured output has to pass the same UTF-8 test as output read from disk, since it
            // becomes part of a page that is treated as UTF-8 text.
            if (!produced || !isValidUtf8(*produced)) {
                result.fail(where +
                            ": Pelorin processed the \"@compile\" statement successfully, but could not read the "
                            "output produced at \"" +
                            outcome.outputPath +
                            "\". Verify that the output file exists at that path and uses UTF-8 text encoding.");
                return StatementAction::abort;
            }
            KitScanner::appendReindented(*produced, indent, output);
        } else {
            const std::optional<std::string> text = readFile(*resolved, expansion);
            if (!text || !isValidUtf8(*text)) {
                result.fail(where + ": The imported file at this path does not exist or is unreadable: " + *resolved);
                return StatementAction::abort;
            }
            KitScanner::appendReindented(*text, indent, output);
        }
    }
    return StatementAction::proceed;
}

// Removes the file from the chain of files being expanded when it ends.
struct ChainEntry {
    // Refers to the expansion's own chain. Popping in the destructor covers each return path of
    // expandFile once the file has been added, so a file imported twice in a row isn't mistaken
    // for a loop.
    std::vector<ExpandingFile>& chain;
    ~ChainEntry() { chain.pop_back(); }
};

KitCompileResult expandFile(const std::string& path, Expansion& expansion) {
    KitCompileResult result;
    const std::string fileName = pathtext::lastComponent(path);
    // Compares paths before anything is opened. If a.kit imports b.kit and b.kit imports a.kit,
    // the chain holds both when a.kit is reached again, and expansion stops here. This comes
    // before the depth test so that a loop is reported as a loop.
    for (const ExpandingFile& file : expansion.chain) {
        if (file.path == path) {
            result.fail(KitEngine::importLoopMessage);
            return result;
        }
    }
    // The chain doesn't yet hold this file, so its size equals the number of files above it: 0 for
    // the page itself. The limit is therefore the greatest number of files open in the chain at
    // once, page included.
    if (expansion.chain.size() >= KitEngine::maxImportDepth) {
        std::string chain;
        for (const ExpandingFile& file : expansion.chain) chain += "\"" + file.path + "\" imports ";
        result.fail("Compiling failed because imports are nested more than " +
                    std::to_string(KitEngine::maxImportDepth) +
                    " files deep, which is more than Pelorin follows. The chain of imports: " + chain + "\"" +
                    path + "\".");
        return result;
    }
    // Never counted down, unlike the chain. It bounds wide expansions that the depth limit misses:
    // if each file imports the next one twice, ten levels already read 1 + 2 + 4 + ... + 512 =
    // 1023 files.
    if (++expansion.filesExpanded > KitEngine::maxFilesExpanded) {
        result.fail(
            "Compiling failed because the page's imports read more than " +
            std::to_string(KitEngine::maxFilesExpanded) +
            " files in all (each import of a file counting again), which is more than Pelorin expands. "
            "Import fewer files, or the same files fewer times.");
        return result;
    }
    const std::string unreadable =
        "Compiling failed because this file does not exist or could not be opened for reading: " + path;
    RegularFile::Options options;
    options.maxSize = KitEngine::maxInputSize;
    RegularFile file = RegularFile::open(path, options);
    // Taken from the open descriptor, so the device and inode belong to the very file that is read
    // below, whatever happens to the path meanwhile.
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.descriptor(), &st) != 0) {
        result.fail(unreadable);
        return result;
    }
    if (!openFileStaysInside(file.descriptor(), expansion)) {
        result.fail("Compiling failed because \"" + path + "\"" + whereALinkLeads(path) +
                    " lies outside the project and its frameworks, and Pelorin imports no file from outside "
                    "them.");
        return result;
    }
    // Catches a loop through a link or a second name, which the path comparison above can't see.
    // It needs the opened file's identity and so comes after opening, but before the contents are
    // read.
    for (const ExpandingFile& other : expansion.chain) {
        if (other.device == st.st_dev && other.inode == st.st_ino) {
            result.fail(KitEngine::importLoopMessage);
            return result;
        }
    }
    const std::optional<std::string> read = file.readAll();
    if (!read) {
        result.fail(unreadable);
        return result;
    }
    const std::string_view input(*read);
    if (!isValidUtf8(input)) {
        result.fail("Compiling failed. Unable to tokenize \"" + fileName +
                    "\". (Is the file UTF-8 encoded? Ensure it is not malformed.)");
        return result;
    }
    expansion.chain.push_back({path, st.st_dev, st.st_ino});
    // Created right after the push so that the two stay paired. The early returns above happen
    // before the push and must not pop anything.
    ChainEntry entry{expansion.chain};

    std::string output;
    output.reserve(input.size() * 2);
    std::size_t position = 0;
    std::size_t line = 1;
    std::size_t boundary = 0;
    // At the top of each pass, output holds the expansion of the input before position, and line
    // is the line number at position. The passes end when no further comment start is found; the
    // rest is copied after the loop.
    while (true) {
        const std::optional<std::size_t> start =
            KitScanner::indexOfCommentStart(input, static_cast<std::ptrdiff_t>(position));
        if (!start) break;
        output.append(input.substr(position, *start - position));
        line += KitScanner::newlineCount(input, {position, *start});
        // An ordinary HTML comment is output. Only its four opening characters are copied here,
        // and scanning goes on right behind them, so the body passes through as plain text. In
        // "a<!-- b -->", position moves from 0 to 5.
        if (!KitScanner::isKitStatement(input, *start)) {
            output.append("<!--");
            position = *start + 4;
            continue;
        }
        // The search begins behind the opening "<!--", so the opener's own dashes can't be taken
        // for the start of "-->".
        const std::optional<std::size_t> close =
            KitScanner::indexOfCommentEnd(input, static_cast<std::ptrdiff_t>(*start + 4));
        // Three characters are added to step over "-->". A statement that is never closed runs to
        // the end of the input.
        const std::size_t end = close ? *close + 3 : input.size();
        const KitScanner::Statement statement = KitScanner::parseStatement(input, {*start, end});
        const std::string keyword = statement.keyword.value_or(std::string());

        // Holds the line break directly behind the statement: "\n", "\r\n" or "\r", or nothing
        // when other text follows. It is consumed with the statement, so that an assignment can
        // remove its whole line.
        std::string_view suffix;
        if (end < input.size()) {
            if (input[end] == '\n') {
                suffix = input.substr(end, 1);
            } else if (input[end] == '\r') {
                suffix = input.substr(end, end + 1 < input.size() && input[end + 1] == '\n' ? 2 : 1);
            }
        }

        StatementAction action = StatementAction::proceed;
        // Has to come before the predicate test: an import also carries a predicate and would
        // otherwise be stored as a variable named "@import".
        if (KitEngine::isImportKeyword(keyword)) {
            const std::string text = decodedLossily(input.substr(*start, end - *start));
            action = performImport(keyword, statement.predicate, line, fileName, path, text, output, boundary,
                                   expansion, result);
        } else if (statement.predicate) {
            // A trailing question mark marks an optional read, so a variable with such a name
            // could not be told apart from one. An absent keyword arrives as an empty string,
            // hence the test before back().
            if (!keyword.empty() && keyword.back() == '?') {
                result.fail(failedOnLine(line, fileName) + ": You're creating a variable named \"" + keyword +
                            "\". Variable names may not end in a question mark.");
                action = StatementAction::abort;
            } else {
                // "nil" in any letter case stores an explicit nil. The variable then counts as
                // defined but prints nothing when read, whereas reading one that was never set is
                // an error.
                expansion.variables.set(keyword, equalsIgnoringASCIICase(*statement.predicate, "nil")
                                                     ? KitVariableValue::explicitNil()
                                                     : KitVariableValue::fromText(*statement.predicate));
                action = StatementAction::eraseBlankLine;
            }
        } else {
            // For "$myVar?" the lookup uses "$myVar", the name it was set under. If it was never
            // set, the optional form adds nothing to the output and the plain form fails.
            const bool optional = !keyword.empty() && keyword.back() == '?';
            const std::string name = optional ? keyword.substr(0, keyword.size() - 1) : keyword;
            if (const KitVariableValue* value = expansion.variables.find(name)) {
                if (!value->isExplicitNil) output.append(value->text);
            } else if (!optional) {
                result.fail(failedOnLine(line, fileName) + ": The variable \"" + keyword +
                            "\" is undefined. (Variables must be set to a string or 'nil'. To allow undefined "
                            "variables, you must use the 'optional' operator. Example: $myVar?)");
                action = StatementAction::abort;
            }
        }
        if (action == StatementAction::abort) return result;
        // Tested after each statement, because one import or variable can add far more text than
        // the statement itself takes up. The text behind the last statement is tested separately
        // after the loop.
        if (output.size() > KitEngine::maxOutputSize) {
            result.fail(tooLargeMessage(fileName));
            return result;
        }

        if (!suffix.empty()) {
            if (action == StatementAction::eraseBlankLine && suffix == "\n")
                KitScanner::removeBlankLine(output, suffix);
            else
                output.append(suffix);
        }
        // Counts line breaks inside the statement and in its suffix, since neither passes through
        // the count of plain text above. Without this, later messages would name too early a line.
        line += KitScanner::newlineCount(input, {*start, end + suffix.size()});
        position = end + suffix.size();
        // Marks where the output of this statement ends. performImport hands it to trailingIndent
        // with the output when the next import is placed.
        boundary = output.size();
    }
    output.append(input.substr(position));
    if (output.size() > KitEngine::maxOutputSize) {
        result.fail(tooLargeMessage(fileName));
        return result;
    }
    // Reached only when no statement aborted. Setting the compiled code last means a failed
    // expansion never hands back a partial page.
    result.messages.push_back("Compiled successfully.");
    result.compiledCode = std::move(output);
    return result;
}

// The other spelling tried for a file: "menu.kit" becomes "_menu.kit", and "_menu.kit" becomes
// "menu.kit". Once a name starts with an underscore, those at both ends are dropped, so "__a_"
// gives "a". A name of underscores alone gives an empty string, which the caller takes as no
// alternative.
std::string fileNameAlternative(const std::string& name) {
    if (name.empty() || name.front() != '_') return "_" + name;
    const std::size_t first = name.find_first_not_of('_');
    if (first == std::string::npos) return {};
    const std::size_t last = name.find_last_not_of('_');
    return name.substr(first, last - first + 1);
}

}  // namespace

// Exact, case-sensitive comparison. A keyword that isn't listed is handled by expandFile as a
// variable.
bool KitEngine::isImportKeyword(std::string_view keyword) {
    static const std::array<std::string_view, 5> keywords{"@import", "@include", "@import-base64",
                                                          "@include-base64", "@compile"};
    for (std::string_view k : keywords)
        if (k == keyword) return true;
    return false;
}

std::optional<std::string> KitEngine::resolveImportPath(const std::string& importPath,
                                                        const std::string& importingFilePath,
                                                        const KitEnvironment& environment) {
    // A leading "/" starts from the project root; other paths, the empty one included, are
    // resolved against the importing file.
    std::string joined = !importPath.empty() && importPath.front() == '/'
                             ? resolveRelativePaths(importPath, environment.projectRootPath, true)
                             : resolveRelativePaths(importPath, importingFilePath, false);
    if (pathtext::extension(joined).empty())
        if (auto withExtension = pathtext::appendingExtension(joined, "kit")) joined = std::move(*withExtension);
    // Taken after the extension was added, so an import of "menu" leads to the alternative
    // "_menu.kit".
    const std::string alternative = fileNameAlternative(pathtext::lastComponent(joined));
    const std::string folder = pathtext::deletingLastComponent(joined);

    // The first existing candidate wins, and files near the importing file come before frameworks.
    // With framework "/fw" and import "parts/menu.kit", the framework candidates are
    // "/fw/parts/menu.kit" and then "/fw/parts/_menu.kit". The name as written is tried in all
    // frameworks before the alternative in any. Only existence is tested; whether the file may be
    // read is for the caller to check.
    if (existsAtPath(joined)) return joined;
    if (!alternative.empty()) {
        const std::string candidate = pathtext::appendingComponent(folder, alternative);
        if (existsAtPath(candidate)) return candidate;
    }
    for (const std::string& framework : environment.frameworkPaths) {
        const std::string candidate = pathtext::appendingComponent(framework, importPath);
        if (existsAtPath(candidate)) return candidate;
    }
    if (!alternative.empty()) {
        const std::string importFolder = pathtext::deletingLastComponent(importPath);
        for (const std::string& framework : environment.frameworkPaths) {
            const std::string candidate =
                pathtext::appendingComponent(pathtext::appendingComponent(framework, importFolder), alternative);
            if (existsAtPath(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

std::string KitEngine::base64Encoded(std::string_view bytes) {
    const std::string encoded = base64Encode(bytes);
    std::string wrapped;
    wrapped.reserve(encoded.size() + encoded.size() / 72 + 1);
    // Each line, the last included, ends with a line break. 60 bytes encode to 80 characters,
    // giving lines of 72 and 8 and 82 characters in all, which is what was reserved. Empty input
    // gives an empty string.
    for (std::size_t i = 0; i < encoded.size(); i += 72) {
        wrapped.append(encoded, i, 72);
        wrapped.push_back('\n');
    }
    return wrapped;
}

// Starts with no variables and drops those the page sets, so separate calls don't influence each
// other.
KitCompileResult KitEngine::expand(const std::string& path, const KitEnvironment& environment) {
    KitVariableStore variables;
    return expand(path, variables, environment);
}

// The caller's store is used directly: variables already in it can be read by the page, and those
// the page sets remain after the call, even when the expansion fails later on.
KitCompileResult KitEngine::expand(const std::string& path, KitVariableStore& variables,
                                   const KitEnvironment& environment) {
    Expansion expansion{variables, environment, {}, {}};
    // Without a project root (a page compiled on its own) only the page's
    // own folder may be read.
    std::vector<std::string> folders = environment.frameworkPaths;
    folders.push_back(environment.projectRootPath.empty() ? pathtext::deletingLastComponent(path)
                                                          : environment.projectRootPath);
    // Folders are stored with links resolved, because the files are compared by their real paths.
    // One that can't be resolved, such as a missing framework folder, is left out and grants no
    // access.
    for (const std::string& folder : folders)
        if (std::optional<std::string> real = realPath(folder))
            expansion.readableFolders.push_back(std::move(*real));
    return expandFile(path, expansion);
}

}  // namespace pelorin
