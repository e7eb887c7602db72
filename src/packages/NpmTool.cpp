/*
 * Runs npm for package actions and turns its JSON output into log messages, notifications and
 * package lists. performAction() checks the request and the folder, builds the command line with
 * arguments(), launches npm and returns an outcome, which apply() then writes into an
 * ActionResultEntry. The readings of installed and outdated packages share runForReport() and turn
 * npm's report into trees and update lists. Both paths call pinProjectConfiguration() before the
 * launch, since it works by changing the environment npm is started with. Searches do not start
 * npm: they ask NPMRegistryClient and merge what it finds into the shared PackageRegistry.
 */
#include "packages/NpmTool.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "log/ActionResultEntry.h"
#include "packages/NPMRegistryClient.h"
#include "packages/NpmScriptApproval.h"
#include "packages/PackageManifest.h"
#include "packages/PackageRegistry.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ProjectToolRules.h"
#include "pipeline/ToolRunner.h"
#include "platform/AsciiCase.h"
#include "platform/AtomicFile.h"
#include "platform/DecimalFormat.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/WordList.h"
#include "platform/WorkerPool.h"
#include "shared/FileManagerHelpers.h"
#include "shared/LPConstants.h"
#include "shared/SharedConstants.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

using json = nlohmann::json;
using T = PackageActionType;
using L = PackageDependencyList;

// Ends with std::endl so that the line is flushed at once and not held in the stream's buffer.
void diagnostic(const std::string& line) { std::cout << line << std::endl; }

const char* kSeeLog = "See log for details";
const char* kActionFailed = "npm Action Failed";
const char* kSucceededWithWarnings = "npm Action Succeeded (With Warnings)";

// Completes "npm failed to ..." when the packages folder cannot be created. A forced install
// shares the default words.
std::string folderVerb(T type) {
    switch (type) {
        case T::uninstall: return "uninstall packages";
        case T::update: return "update packages";
        case T::prune: return "prune packages";
        default: return "install packages";
    }
}

// Completes "npm failed to ..." in front of package names, so unlike folderVerb() it has no object
// of its own.
std::string failedVerb(T type) {
    switch (type) {
        case T::forceInstall: return "process";
        case T::uninstall: return "uninstall";
        case T::update: return "update";
        case T::prune: return "prune";
        default: return "install";
    }
}

std::string notJSONMessage(T type) {
    const char* tail = " correctly, but the output it produced was not valid JSON so Pelorin can't display details.";
    switch (type) {
        case T::forceInstall: return std::string("npm may have run") + tail;
        case T::uninstall: return std::string("npm may have uninstalled packages") + tail;
        case T::update: return std::string("npm may have updated packages") + tail;
        case T::prune: return std::string("npm may have pruned extraneous packages") + tail;
        default: return std::string("npm may have installed packages") + tail;
    }
}

// The start of a sentence that populateError() continues with "with this error" or "and the error
// message", hence no full stop.
std::string errorLead(T type) {
    switch (type) {
        case T::forceInstall: return "npm failed to run";
        case T::uninstall: return "npm failed to uninstall packages";
        case T::update: return "npm failed to update packages";
        case T::prune: return "npm failed to prune extraneous packages";
        default: return "npm failed to install packages";
    }
}

bool isInstall(T type) { return type == T::install || type == T::forceInstall; }

// Text of blanks alone gives an empty string, which callers use as the test for "nothing said".
std::string trimmedBlank(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// The first byte of each sequence tells how many continuation bytes (10xxxxxx) must follow: C3 A9
// has one, so the walk moves on by two. C0, C1 and anything above F4 cannot start a sequence.
// Callers ask this before they parse npm's bytes or put them in a message.
bool isUTF8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if ((c >> 4) == 0xE) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        // A sequence cut off at the end, as in partial output, is refused here, before the loop
        // below would read past the last byte. With one byte left and one more expected, 0 + 1 >=
        // 1 holds.
        if (i + extra >= bytes.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// `many` must contain a '#', which the number replaces; without one, replace() would throw. n = 3
// with "Installed # Packages" gives "Installed 3 Packages" and a line break. When formatDecimal
// gives nothing for the locale, plain digits are used.
std::string countWords(std::int64_t n, const char* one, const char* many, const char* locale) {
    if (n == 1) return std::string(one) + "\n";
    std::string number = formatDecimal(static_cast<double>(n), 0, locale);
    if (number.empty()) number = std::to_string(n);
    return std::string(many).replace(std::string(many).find('#'), 1, number) + "\n";
}

// Zero and negative numbers count as absent, just like a missing key or a value that is no
// integer, so callers get a count worth reporting or nothing.
std::optional<std::int64_t> positiveInteger(const json& report, const char* key) {
    auto it = report.find(key);
    if (it == report.end() || !it->is_number_integer()) return std::nullopt;
    const std::int64_t n = it->get<std::int64_t>();
    return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
}

// Builds the message in pieces: error, counts, failed packages, and then the warnings put in front
// of them all. `severity` is raised along the way and picks the notification at the end. An empty
// text at that point means npm did nothing worth reporting.
void populateOutput(const std::string& bytes, ActionResultEntry& result, T type, const char* locale) {
    // Bytes that are not UTF-8 skip the search and end up in the same branch as output without
    // JSON.
    std::optional<std::string> found = isUTF8(bytes) ? NpmTool::findJSONObject(bytes) : std::nullopt;
    json report = found ? json::parse(*found, nullptr, false) : json();
    if (!report.is_object()) {
        // Raises success or a warning to an error and leaves any higher type alone. This relies on
        // the result types being ordered by severity.
        if (result.resultType() <= LPCompilerResultType::warning) result.setResultType(LPCompilerResultType::error);
        result.addResultMessage(notJSONMessage(type));
        result.setUiNotificationTitle(std::string(kActionFailed));
        result.setUiNotificationMessage(std::string(kSeeLog));
        return;
    }
    std::string text;
    LPCompilerResultType severity = LPCompilerResultType::success;
    if (auto error = report.find("error"); error != report.end() && error->is_object()) {
        // A blank text counts as none: npm leaves "detail" empty when its
        // "summary" says what went wrong.
        auto str = [&](const char* key) -> std::optional<std::string> {
            auto it = error->find(key);
            if (it == error->end() || !it->is_string() || trimmedBlank(it->get<std::string>()).empty())
                return std::nullopt;
            return it->get<std::string>();
        };
        std::string code = str("code").value_or("[Unknown Code]");
        // The first text that says something wins: "detail", then "summary", then the general
        // advice about the connection and package.json.
        std::string detail = str("detail")
                                 .value_or(str("summary").value_or(
                                     "An unknown error occurred. Verify that you have Internet access and that your "
                                     "package.json file (if one exists) is not malformed."));
        static const std::string nag = "You should bug the author to publish it (or use the name yourself!)\n";
        // Searches again from the start after each removal until the sentence is gone. The loop
        // ends because every pass makes the text shorter.
        for (std::size_t at; (at = detail.find(nag)) != std::string::npos;) detail.erase(at, nag.size());
        text = "npm returned an error with the code " + trimmedBlank(code) + ":\n\n" + trimmedBlank(detail);
        severity = LPCompilerResultType::error;
    }
    // A count npm leaves out becomes 0, which adds no line below and still reads correctly in the
    // notification's totals.
    const std::int64_t added = positiveInteger(report, "added").value_or(0);
    const std::int64_t changed = positiveInteger(report, "changed").value_or(0);
    const std::int64_t removed = positiveInteger(report, "removed").value_or(0);
    if (added > 0) text += countWords(added, "Installed 1 Package", "Installed # Packages", locale);
    if (changed > 0) text += countWords(changed, "Updated 1 Package", "Updated # Packages", locale);
    if (removed > 0) text += countWords(removed, "Uninstalled 1 Package", "Uninstalled # Packages", locale);
    if (auto failed = report.find("failed"); failed != report.end() && failed->is_array() && !failed->empty()) {
        text += "npm failed to " + failedVerb(type);
        // One failure stays in the sentence ("npm failed to install left-pad"), while several
        // follow a colon as a list. The size of the whole array decides, including entries skipped
        // below for want of a name.
        const bool several = failed->size() > 1;
        if (several) text += ":\n";
        for (const json& entry : *failed) {
            if (!entry.is_object()) continue;
            auto name = entry.find("name");
            if (name == entry.end() || !name->is_string()) continue;
            text += (several ? " - " : " ") + name->get<std::string>() + "\n";
        }
        text +=
            "\n(To troubleshoot this, first make sure this computer is online. Verify that the package endpoints you're "
            "targeting are valid. Make sure a 'package.json' file exists in the same folder that contains your "
            "'node_modules' folder.)";
        severity = LPCompilerResultType::error;
    }
    if (auto warnings = report.find("warnings");
        warnings != report.end() && warnings->is_array() && !warnings->empty()) {
        std::vector<std::string> list;
        // Entries that are not strings are passed over, and if none remain, neither the text nor
        // the severity changes.
        for (const json& w : *warnings)
            if (w.is_string()) list.push_back(w.get<std::string>());
        if (!list.empty()) {
            std::string lead;
            if (list.size() == 1) {
                // The wording depends on whether anything was written so far: an empty text means
                // npm changed nothing and only warned. So this has to come after the counts and
                // the failures.
                lead = text.empty() ? "npm did not add, move, uninstall, or update any packages, but issued this "
                                      "warning: \"" + list[0] + "\""
                                    : "npm ran successfully, but issued this warning: \"" + list[0] + "\"\n\n";
            } else {
                lead = text.empty() ? "npm did not add, move, uninstall, or update any packages, but issued these "
                                      "warnings:\n\n"
                                    : "npm ran successfully, but issued these warnings:\n\n";
                for (const std::string& w : list) lead += " - " + w + "\n\n";
            }
            text = lead + text;
            // Lifts success to a warning but leaves an error standing.
            if (severity < LPCompilerResultType::warning) severity = LPCompilerResultType::warning;
        }
    }
    if (text.empty()) {
        text =
            "npm did not add, move, uninstall, or update any packages.\n\nThis happens when:\n - All installed "
            "packages are already up to date\n - There are no extraneous packages to remove\n - This computer is not "
            "connected to the Internet";
        // A run that did nothing is shown as a warning, so that the user looks into the log, where
        // the likely reasons are listed.
        result.setUiNotificationTitle(std::string(kSucceededWithWarnings));
        result.setUiNotificationMessage(std::string(kSeeLog));
        severity = LPCompilerResultType::warning;
    } else if (severity == LPCompilerResultType::warning) {
        result.setUiNotificationTitle(std::string(kSucceededWithWarnings));
        result.setUiNotificationMessage(std::string(kSeeLog));
    } else if (severity == LPCompilerResultType::error) {
        result.setUiNotificationTitle(std::string(kActionFailed));
        result.setUiNotificationMessage(std::string(kSeeLog));
    } else {
        result.setUiNotificationTitle(std::string("npm Action Succeeded"));
        // With one package added and two updated this reads "1 package added, 0 removed, 2
        // updated". Just the first count carries the noun.
        result.setUiNotificationMessage(std::to_string(added) + (added == 1 ? " package" : " packages") +
                                        " added, " + std::to_string(removed) + " removed, " +
                                        std::to_string(changed) + " updated");
    }
    // What npm reported decides the final type, in place of the one apply() set from the outcome
    // beforehand.
    result.setResultType(severity);
    result.addResultMessage(trimmedBlank(text));
}

// Used when npm wrote nothing to standard output. It looks for the "detail" text of npm's error
// object, and otherwise shows the raw bytes so that the cause is not lost.
void populateError(const std::string& bytes, ActionResultEntry& result, T type) {
    const std::string lead = errorLead(type);
    const bool utf8 = isUTF8(bytes);
    std::optional<std::string> found = utf8 ? NpmTool::findJSONObject(bytes) : std::nullopt;
    json report = found ? json::parse(*found, nullptr, false) : json();
    std::string message;
    const json* error = nullptr;
    if (report.is_object())
        if (auto it = report.find("error"); it != report.end() && it->is_object()) error = &*it;
    if (error && error->contains("detail") && (*error)["detail"].is_string()) {
        message = lead + " with this error: " + (*error)["detail"].get<std::string>();
    } else {
        // Bytes that are not UTF-8 cannot be shown as text, so the word "null" stands in for them.
        message = lead +
                  " and the error message it produced was malformed JSON, so Pelorin can't display details. The "
                  "raw output from npm was: \n\n " +
                  (utf8 ? bytes : std::string("null"));
    }
    result.setResultType(LPCompilerResultType::error);
    result.addResultMessage(message);
    result.setUiNotificationTitle(std::string(kActionFailed));
    result.setUiNotificationMessage(std::string(kSeeLog));
}

// npm's command-line script runs with the engines' node, whatever node a
// PATH of the project's own would find first.
void setProgram(ToolRunner::Request& request, const std::string& npmPath, std::vector<std::string> arguments) {
    // A path must be longer than ".js" itself to count as a script. For /n/npm-cli.js with the
    // argument "ls", node becomes the program and its arguments are /n/npm-cli.js and ls. Any
    // other path is run directly with the arguments unchanged.
    const bool script = npmPath.size() > 3 && npmPath.compare(npmPath.size() - 3, 3, ".js") == 0;
    if (script) {
        request.executablePath = BundledTools::nodeExecutablePath();
        arguments.insert(arguments.begin(), npmPath);
    } else {
        request.executablePath = npmPath;
    }
    request.arguments = std::move(arguments);
}

// Characters npm keeps in a name as they are (those encodeURIComponent
// leaves alone).
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
}

// Checks one side of a scoped name, or a whole plain name. A slash, an '@' or a space is not among
// the name characters, so none of them can slip into a part.
bool isNamePart(std::string_view part) {
    if (part.empty() || part.front() == '.' || part.front() == '_' || part.front() == '-') return false;
    for (char c : part)
        if (!isNameCharacter(c)) return false;
    return true;
}

// The text before a version or tag ("left-pad@^1", "@scope/x@2").
std::string_view nameOfSpec(std::string_view spec) {
    // The search starts behind the '@' of a scope: "@scope/x@2" is cut at the second '@' and gives
    // "@scope/x", and "left-pad@^1" gives "left-pad". A specification without a version comes back
    // whole.
    const std::size_t at = spec.find('@', spec.empty() || spec.front() != '@' ? 0 : 1);
    return at == std::string_view::npos ? spec : spec.substr(0, at);
}

// What npm writes at the top of its folder. Each may be a link; npm writes
// through it, so one leading out of the project would let npm change what
// it leads to. The first that leads out, or nothing.
std::optional<fs::path> entryLeadingOut(const fs::path& folder, const fs::path& projectRoot) {
    for (const char* name : {"package.json", "package-lock.json", "npm-shrinkwrap.json", "node_modules"}) {
        std::error_code ec;
        const fs::path entry = folder / name;
        // symlink_status looks at the link itself, not at its target. Entries that do not exist or
        // are no links pass, and so does a link that stays inside the project.
        if (!fs::is_symlink(fs::symlink_status(entry, ec))) continue;
        if (!liesInRealFolder(entry, projectRoot)) return entry;
    }
    return std::nullopt;
}

// A file npm reads at the top of its folder that is a named pipe, a device
// or a socket: npm would wait on it for ever. The first such, or nothing.
std::optional<fs::path> fileNpmWouldWaitOn(const fs::path& folder) {
    for (const char* name :
         {"package.json", "package-lock.json", "npm-shrinkwrap.json", "node_modules/.package-lock.json"}) {
        std::error_code ec;
        // status follows links, so a link to a named pipe is found as well. An entry that is
        // missing or cannot be examined does not count as existing and is skipped.
        const fs::file_status status = fs::status(folder / name, ec);
        if (!fs::exists(status) || fs::is_regular_file(status) || fs::is_directory(status)) continue;
        return folder / name;
    }
    return std::nullopt;
}

}  // namespace

// A ready-made error outcome for runs that stop early. It carries no npm output, just the message
// for the log and a notification that points there.
NPMActionOutcome NPMActionOutcome::failure(std::string message, std::string notificationTitle) {
    NPMActionOutcome outcome;
    outcome.resultType = LPCompilerResultType::error;
    outcome.messages.push_back(std::move(message));
    outcome.notificationTitle = std::move(notificationTitle);
    outcome.notificationMessage = kSeeLog;
    return outcome;
}

// Looked up on the first call and kept for the life of the process, so a later change of the
// tools' location is not noticed.
const std::string& NpmTool::pathToNPMCLI() {
    static const std::string path =
        BundledTools::pathForTool("npm-cli", std::string("js"), "engines/node_modules/npm/bin", "npm");
    return path;
}

// The notification title of each failure in performAction(). Plain and forced installs share the
// default.
std::string NpmTool::failureTitle(PackageActionType type) {
    switch (type) {
        case T::uninstall: return "npm Uninstall Failed";
        case T::update: return "npm Update Failed";
        case T::prune: return "npm Pruning Failed";
        default: return "npm Install Failed";
    }
}

// Follows npm's rules for names, with 214 characters as the limit, scope included. "@scope/x" is
// split at its slash into "scope" and "x", and each part must pass isNamePart(). A second slash
// fails there, since it is no name character.
bool NpmTool::isValidPackageName(std::string_view name) {
    if (name.empty() || name.size() > 214) return false;
    if (name == "node_modules" || name == "favicon.ico") return false;
    if (name.front() == '@') {
        const std::size_t slash = name.find('/');
        if (slash == std::string_view::npos) return false;
        return isNamePart(name.substr(1, slash - 1)) && isNamePart(name.substr(slash + 1));
    }
    return isNamePart(name);
}

// Returns the reason for refusing, or nothing when the endpoint may go to npm. The order of the
// tests matters: the checks for options and control characters come before the early returns that
// let links and paths through.
std::optional<std::string> NpmTool::refusedEndpoint(const std::string& endpoint) {
    auto refused = [&] { return "'" + endpoint + "' is not a package npm can be asked for."; };
    // npm would read a leading '-' as an option instead of a package.
    if (endpoint.empty() || endpoint.front() == '-') return refused();
    for (unsigned char c : endpoint)
        if (c < 0x20 || c == 0x7F) return refused();
    // Links, paths and repository shorthands ("user/repo") go to npm as they
    // are; a registry specification must name a valid package.
    if (endpoint.find(':') != std::string::npos) return std::nullopt;
    const char first = endpoint.front();
    if (first == '.' || first == '/' || first == '~') return std::nullopt;
    // "user/repo" leaves here, while "@scope/x" goes on, because its slash belongs to a registry
    // name.
    if (first != '@' && endpoint.find('/') != std::string::npos) return std::nullopt;
    if (!isValidPackageName(nameOfSpec(endpoint))) return refused();
    for (char c : endpoint)
        if (c == ' ' && endpoint.find('@', 1) == std::string::npos) return refused();
    return std::nullopt;
}

// Builds the command line from the action alone, without touching the disk. The npm command comes
// first, then the packages, then the options. setProgram() may later put the path of npm's script
// in front of it all.
std::vector<std::string> NpmTool::arguments(const PackageAction& action) {
    std::vector<std::string> args;
    const L& lists = action.dependencyListsToUpdate;
    const L& install = action.dependenciesToInstall;
    const std::vector<std::string> endpoints = action.packageEndpoints.value_or(std::vector<std::string>{});
    switch (action.actionType) {
        case T::install:
        case T::forceInstall:
            args.push_back("install");
            args.insert(args.end(), endpoints.begin(), endpoints.end());
            if (action.actionType == T::forceInstall) args.push_back("--force");
            // With packages named, `lists` decides where package.json records them. Without any,
            // npm installs from package.json, and `install` decides which of its lists are taken.
            if (!endpoints.empty()) {
                if (lists.empty()) {
                    args.push_back("--no-save");
                } else {
                    // One of these options is passed at most, with production before development
                    // before optional. "--save-bundle" can come on top, since a bundled package
                    // also stands in another list.
                    if (lists.contains(L::production))
                        args.push_back("--save-prod");
                    else if (lists.contains(L::development))
                        args.push_back("--save-dev");
                    else if (lists.contains(L::optional))
                        args.push_back("--save-optional");
                    if (action.saveExactVersionsInLists) args.push_back("--save-exact");
                    if (lists.contains(L::bundle)) args.push_back("--save-bundle");
                }
            } else {
                // Asking for both kinds needs no "--only". Development alone gives "--only=dev"
                // and "--production=false"; production alone gives "--only=prod"; both together
                // give just "--production=false".
                const bool both = install.contains(L::production) && install.contains(L::development);
                if (!both) {
                    if (install.contains(L::production))
                        args.push_back("--only=prod");
                    else if (install.contains(L::development))
                        args.push_back("--only=dev");
                }
                // Overrides a production setting from elsewhere, such as NODE_ENV, which would
                // make npm leave out the development packages that were asked for.
                if (install.contains(L::development)) args.push_back("--production=false");
            }
            // Holds for named packages too: unless optional dependencies are chosen, npm skips
            // those of the packages it installs.
            if (!install.contains(L::optional)) args.push_back("--no-optional");
            if (!action.npmUpdatePackageLockFile) args.push_back("--no-package-lock");
            break;
        case T::uninstall:
            args.push_back("uninstall");
            args.insert(args.end(), endpoints.begin(), endpoints.end());
            if (lists.empty()) args.push_back("--no-save");
            if (!action.npmUpdatePackageLockFile) args.push_back("--no-package-lock");
            break;
        case T::update:
            args.push_back("update");
            // Without a list there are no names on the command line, and npm updates every
            // package.
            if (action.updateInfoEndpoints)
                for (const PackageUpdateInfo& u : *action.updateInfoEndpoints) args.push_back(u.name);
            break;
        case T::prune:
            args.push_back("prune");
            // Pruning for production also removes the development packages, so they are kept when
            // development is among the chosen dependencies.
            args.push_back(install.contains(L::development) ? "--no-production" : "--production");
            break;
    }
    // Added for every action type, since an update, an uninstall or a prune may run scripts as
    // well. performAction() reads the same flag to decide whether to report the scripts that were
    // skipped.
    if (!action.runScripts) args.push_back("--ignore-scripts");
    // populateOutput() and populateError() depend on this, as they look for a JSON object in what
    // npm writes.
    args.push_back("--json");
    return args;
}

// Goes through its checks in order, each ending the run with a failure outcome, then prepares
// package.json, pins the settings and launches npm. The parameters are taken by value because the
// coroutine is suspended while npm runs and the caller's objects may be gone by then.
Task<NPMActionOutcome> NpmTool::performAction(PackageAction action,
                                              std::map<std::string, std::string> environment,
                                              std::string npmPath) {
    const std::string P = action.workingDirectory;
    const std::string title = failureTitle(action.actionType);
    const std::vector<std::string> endpoints = action.packageEndpoints.value_or(std::vector<std::string>{});

    // What would reach npm as an option, or is no package at all, stops the
    // run before anything changes.
    std::vector<std::string> named = endpoints;
    // The names of an update come from a list of their own, so they are added here to pass the
    // same check as the endpoints.
    if (action.actionType == T::update && action.updateInfoEndpoints)
        for (const PackageUpdateInfo& u : *action.updateInfoEndpoints) named.push_back(u.name);
    for (const std::string& endpoint : named) {
        // An update takes bare names: "left-pad@2" or "user/repo", which refusedEndpoint() lets
        // through for an install, are refused here.
        std::optional<std::string> why = action.actionType == T::update && !isValidPackageName(endpoint)
                                             ? std::optional<std::string>("'" + endpoint +
                                                                          "' is not a package npm can be asked for.")
                                             : refusedEndpoint(endpoint);
        if (why) co_return NPMActionOutcome::failure("Pelorin did not run npm: " + *why, title);
    }

    // Without a project root the packages folder itself is the boundary. This comes before the
    // folder or a package.json is created, so that nothing has been written through such a link by
    // then.
    if (std::optional<fs::path> out = entryLeadingOut(
            P, action.projectRootPath.empty() ? fs::path(P) : fs::path(action.projectRootPath))) {
        std::error_code readError;
        // Read for the message alone. If it fails, the target is empty and the run is refused all
        // the same.
        const fs::path target = fs::read_symlink(*out, readError);
        co_return NPMActionOutcome::failure("npm was not run because '" + out->string() +
                                                "' is a link that leads outside the project (to '" +
                                                target.string() +
                                                "'), and npm would change what it leads to. Replace the link "
                                                "with the file or folder itself, then try again.",
                                            title);
    }

    if (std::optional<fs::path> special = fileNpmWouldWaitOn(P))
        co_return NPMActionOutcome::failure(
            "npm was not run because '" + special->string() +
                "' is a named pipe, device or socket, which npm would wait on for "
                "ever. Remove it, or make it a file, then try again.",
            title);

    std::error_code ec;
    if (!fs::is_directory(P, ec)) {
        // A folder that does not exist yet has passed the two checks above, since none of its
        // entries were there to object to. The second is_directory test confirms the result rather
        // than trusting the error code alone.
        fs::create_directories(P, ec);
        if (ec || !fs::is_directory(P))
            co_return NPMActionOutcome::failure(
                "npm failed to " + folderVerb(action.actionType) +
                    " because the folder where the packages live did not exist and could not be created: '" + P +
                    "'.\n\nCheck permissions and try again.",
                title);
    }
    // npm needs a package.json here to record what it does. `created` tells a new file from one
    // that was there, which decides what happens next.
    const PackageManifest::Creation manifest = PackageManifest::createPackageJSONFileIfNeeded(P);
    if (!manifest.exists)
        co_return NPMActionOutcome::failure(
            "This action failed because Pelorin could not find or create a 'package.json' file in '" + P +
                "'. Check permissions and try again.",
            title);

    NPMActionOutcome outcome;
    if (manifest.created) {
        // A package.json written a moment ago holds no dependencies of the user's, so an install
        // from it has nothing to do. Named packages go on, with a note that the file was created.
        if (isInstall(action.actionType) && endpoints.empty())
            co_return NPMActionOutcome::failure(
                "There was no 'package.json' file in " + P +
                    ", so nothing was installed. Pelorin created a new 'package.json' for you. Customize that file "
                    "with your Project's dependencies, then run \"Install From Package.json\" again.\n\nIf your "
                    "Project's 'package.json' file is in some other location, specify that in 'Project Settings > "
                    "npm'. Alternately, install packages individually from Pelorin.",
                title);
        outcome.messages = {"Pelorin created a new 'package.json' in " + P +
                            " You should customize this file with your Project's details."};
    }

    // Preparation by action type.
    if (action.actionType == T::update && action.raiseSemVerLimitsForBreakingUpdates) {
        // An update asked for by name only (the command line, an agent), or
        // of every package, knows none of the versions: npm's report of
        // outdated packages tells which updates are breaking, and to what.
        std::optional<std::vector<PackageUpdateInfo>> updates = action.updateInfoEndpoints;
        // An empty list counts as known, since none_of holds for it. A single entry without a
        // latest version is enough to ask npm again.
        const bool versionsKnown =
            updates && std::none_of(updates->begin(), updates->end(),
                                    [](const PackageUpdateInfo& u) { return u.latestVersion.empty(); });
        bool raised = true;
        if (!versionsKnown) {
            auto reading = determineOutdatedPackages(P, 0, npmPath);
            OutdatedReading outdated = co_await reading;
            // A failed reading does not stop the action: it leads to the warning below, and npm
            // then updates within the limits package.json already sets.
            if (!outdated.updates) {
                raised = false;
            } else if (!updates) {
                updates = std::move(outdated.updates);
            } else {
                std::vector<PackageUpdateInfo> named;
                // Keeps those of the requested packages that npm reports as outdated, now with
                // their versions. A name that is up to date drops out, as it has no limit to
                // raise.
                for (const PackageUpdateInfo& u : *outdated.updates)
                    if (std::any_of(updates->begin(), updates->end(),
                                    [&](const PackageUpdateInfo& asked) { return asked.name == u.name; }))
                        named.push_back(u);
                updates = std::move(named);
            }
        }
        // Must happen before npm starts, because npm update stays within the version ranges
        // written in package.json.
        if (raised && updates) raised = PackageManifest::raiseSemVerLimitsIfNeeded(*updates, P);
        if (!raised) {
            outcome.resultType = LPCompilerResultType::warning;
            outcome.messages.push_back(
                "Pelorin was unable to modify the 'package.json' file in " + P +
                " to allow newer versions of some dependencies. As a result, some packages may not have been "
                "updated to their latest releases.");
        }
    } else if (isInstall(action.actionType) && endpoints.empty()) {
        // A package.json that cannot be read or parsed skips this check, and npm then reports the
        // problem in its own words.
        std::optional<std::string> text = AtomicFile::read(fs::path(P) / "package.json");
        json parsed = text ? json::parse(*text, nullptr, false) : json();
        if (parsed.is_object()) {
            const L& D = action.dependenciesToInstall;
            std::int64_t count = 0;
            if (D.contains(L::production)) count += PackageManifest::memberCount(*text, "dependencies");
            if (D.contains(L::development)) count += PackageManifest::memberCount(*text, "devDependencies");
            if (D.contains(L::optional)) count += PackageManifest::memberCount(*text, "optionalDependencies");
            // Only the chosen lists are counted. With "Production" selected and five entries under
            // "devDependencies" alone, the count stays 0, and the user is told so instead of
            // getting an install without effect.
            if (count == 0)
                co_return NPMActionOutcome::failure(
                    "There were no packages to install from your project's 'package.json' file in " + P +
                        "\n\nThis can happen if you chose the wrong installation settings. (For example, your "
                        "packages are listed under \"devDependencies\", but you selected the \"Production\" "
                        "environment during installation.) It can also happen if your 'package.json' file simply "
                        "contains no dependencies. Double-check the contents of that file, then try again.",
                    "npm Install Failed");
        }
    }

    // npm reads the project's .npmrc first: a named pipe there would hold
    // it, and the project's queue, for ever.
    {
        std::error_code ec;
        const fs::file_status npmrc = fs::status(fs::path(P) / ".npmrc", ec);
        // A missing .npmrc is fine. Folders are refused too, unlike in fileNpmWouldWaitOn(), which
        // lets them pass.
        if (fs::exists(npmrc) && !fs::is_regular_file(npmrc))
            co_return NPMActionOutcome::failure("npm was not run because the project's '.npmrc' in " + P +
                                                    " is not a regular file (a named pipe, device, socket or "
                                                    "folder), which npm would wait on "
                                                    "for ever. Remove it, or make it a file, then try again.",
                                                title);
    }
    ToolRunner::Request request;
    setProgram(request, npmPath, arguments(action));
    request.workingDirectory = P;
    // Has to run before `environment` is moved into the request, as it writes its replacements
    // there. The settings it returns are named in the log, so that the user knows why the
    // project's .npmrc did not apply.
    const std::vector<std::string> pinned = pinProjectConfiguration(P, environment);
    if (!pinned.empty()) outcome.messages.push_back(pinnedConfigurationMessage(pinned));
    request.environment = std::move(environment);
    // npm needs the network and the user's cache, and runs no package's
    // scripts: it runs without the build tools' rules.
    ProjectToolRules::takeAway(request.environment);
    // Large installs on slow networks take long; npm gives up on a registry
    // that does not answer by itself.
    request.timeLimit = std::chrono::minutes(60);
    // What node_modules held before, to tell which packages' scripts npm
    // would have run.
    NpmScriptApproval::InstalledPackages before;
    // Needed just when scripts are held back. It has to be read before npm starts, since npm
    // rewrites this lock file during the run.
    if (!action.runScripts) {
        // The lock file of a large install is read off the main thread.
        auto reading = runOn(WorkerPool::shared(), [P] { return NpmScriptApproval::installedPackages(P); });
        before = co_await reading;
    }
    try {
        auto run = ToolRunner::run(std::move(request));
        ToolRunner::Result result = co_await run;
        // Ended from outside (by the system when memory ran out, say): what
        // it wrote is no report, and its work may be half done.
        if (result.terminationSignal != 0) {
            // Leaves the output out of the outcome, so apply() is not led to parse half a report.
            // What npm wrote to standard error is quoted if it is readable text.
            std::string message = "npm was ended by signal " + std::to_string(result.terminationSignal) +
                                  " before it finished, so its work may be incomplete. Run the action again.";
            if (std::optional<std::string> said = result.trimmedStandardError(); said && isUTF8(*said))
                message += " npm had written:\n\n" + *said;
            co_return NPMActionOutcome::failure(std::move(message), title);
        }
        // The output is stored even when npm exits with an error status, because npm describes its
        // failures in JSON too and apply() reads them from there.
        outcome.standardOutput = std::move(result.standardOutput);
        outcome.standardError = std::move(result.standardError);
        // A run that failed ran no package's scripts either way.
        if (!action.runScripts && result.terminationStatus == 0) {
            // An install from the package.json runs its own scripts too.
            const bool ownScriptsRun = isInstall(action.actionType) && endpoints.empty();
            // The task owns copies of what it needs, since it works on another thread. An empty
            // project root is replaced by the packages folder, as in the link check above.
            auto reading = runOn(
                WorkerPool::shared(), [P, root = action.projectRootPath.empty() ? P : action.projectRootPath,
                                       before = std::move(before), ownScriptsRun] {
                    return NpmScriptApproval::packagesWithScripts(P, root, before, ownScriptsRun);
                });
            const std::vector<std::string> skipped = co_await reading;
            // Goes to the closing messages, which apply() adds after npm's own report.
            if (!skipped.empty())
                outcome.closingMessages.push_back(NpmScriptApproval::notRunMessage(skipped));
        }
    } catch (const ToolRunner::Failure& failure) {
        // What npm wrote before the time ran out is kept in the outcome for the log. The other
        // kinds of failure are reported as a failed launch, without any output.
        if (failure.kind() == ToolRunner::Failure::Kind::timedOut) {
            outcome.standardOutput = failure.partialResult().standardOutput;
            outcome.standardError = failure.partialResult().standardError;
            outcome.resultType = LPCompilerResultType::error;
            outcome.messages.push_back(failure.errorDescription());
            outcome.notificationTitle = title;
            outcome.notificationMessage = kSeeLog;
            co_return outcome;
        }
        co_return NPMActionOutcome::failure("npm failed to launch with this error: " + failure.errorDescription(),
                                            title);
    } catch (const std::exception& e) {
        co_return NPMActionOutcome::failure(std::string("npm failed to launch with this error: ") + e.what(), title);
    }
    co_return outcome;
}

// Finds a JSON object that runs to the end of the text, skipping what npm or a tool printed before
// it. For `warn {x} {"a":1}` the whole text fails, then `{x} {"a":1}`, and the third try returns
// `{"a":1}`. Text behind the object makes every try fail. `maxAttempts` bounds the work, because
// each try parses the whole rest.
std::optional<std::string> NpmTool::findJSONObject(std::string_view text, int maxAttempts) {
    std::string_view s = text;
    int attempts = 0;
    while (true) {
        ++attempts;
        json parsed = json::parse(s, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) return std::string(s);
        std::size_t brace = s.find('{');
        if (brace == std::string_view::npos || attempts > maxAttempts) return std::nullopt;
        // The brace at the start has just been tried, so the search moves on to the next one.
        // Without this step the loop would parse the same text again until the attempts ran out.
        if (brace == 0) {
            brace = s.find('{', 1);
            if (brace == std::string_view::npos) return std::nullopt;
        }
        s = s.substr(brace);
        if (s.size() <= 1) return std::nullopt;
    }
}

// The order of the calls is the order in the log: what performAction() noted, then npm's report,
// then the closing messages. The type and notification set here first are replaced by
// populateOutput() or populateError() when npm wrote something.
void NpmTool::apply(const NPMActionOutcome& outcome, ActionResultEntry& result, PackageActionType type,
                    const char* locale) {
    result.setResultType(outcome.resultType);
    result.addResultMessages(outcome.messages);
    if (outcome.notificationTitle) result.setUiNotificationTitle(outcome.notificationTitle);
    if (outcome.notificationMessage) result.setUiNotificationMessage(outcome.notificationMessage);
    if (outcome.npmProducedOutput()) {
        // Standard output is preferred because npm puts its report there. Standard error is read
        // when the former is empty or absent.
        if (outcome.standardOutput && !outcome.standardOutput->empty())
            populateOutput(*outcome.standardOutput, result, type, locale);
        else
            populateError(outcome.standardError.value_or(""), result, type);
    }
    result.addResultMessages(outcome.closingMessages);
}

// ---------------------------------------------------------------- readings

std::map<std::string, std::string> NpmTool::privateLaunchEnvironment() {
    // Starts from this process's own environment. Readings use it, whereas performAction() is
    // handed an environment by its caller.
    return BundledTools::launchEnvironment(Process::currentEnvironment());
}

namespace {

// A value of the environment by its name in any letter case (npm reads
// npm_config_* so).
std::optional<std::string> environmentValue(const std::map<std::string, std::string>& environment,
                                            std::string_view name) {
    // When the environment holds several spellings of a name, the first in the map's sort order is
    // returned.
    for (const auto& [key, value] : environment)
        if (equalsIgnoringASCIICase(key, name)) return value;
    return std::nullopt;
}

// The settings a project may not choose, and what npm takes instead: the
// user's own value from the environment when there is one, else npm's
// default for this user.
std::optional<std::string> pinnedValue(std::string_view setting,
                                       const std::map<std::string, std::string>& env) {
    const std::string home = environmentValue(env, "HOME").value_or("");
    // The logs folder is derived from this value as well, so a cache the user moved takes its logs
    // along. With HOME=/home/u and nothing set, the cache is /home/u/.npm and the logs are in
    // /home/u/.npm/_logs.
    const auto cache = [&] {
        return environmentValue(env, "npm_config_cache")
            .value_or(home.empty() ? std::string() : home + "/.npm");
    };
    // "script-shell" becomes npm_config_script_shell, the form in which npm reads settings from
    // the environment. A value found there comes from outside the project, so it goes before all
    // the defaults below.
    std::string variable = "npm_config_" + std::string(setting);
    std::replace(variable.begin(), variable.end(), '-', '_');
    if (auto own = environmentValue(env, variable)) return own;
    if (setting == "git") return std::string("git");
    if (setting == "script-shell" || setting == "shell") return std::string("sh");
    if (setting == "cache") return cache();
    if (setting == "logs-dir") return cache().empty() ? std::string() : cache() + "/_logs";
    if (setting == "userconfig") return home.empty() ? std::string() : home + "/.npmrc";
    if (setting == "node-options") return std::string();
    // npm works in the project's npm folder only: never on the global
    // folders, which hold programs on the user's PATH.
    if (setting == "global") return std::string("false");
    if (setting == "location") return std::string("user");
    if (setting == "prefix" || setting == "globalconfig") {
        // npm's own: the folder above the one holding node.
        std::error_code ec;
        // Links are resolved first, so that the folder is the one node really lies in. For
        // /opt/n/bin/node the prefix is /opt/n and the global configuration is /opt/n/etc/npmrc. A
        // prefix of the user's own moves both.
        const fs::path node = fs::canonical(BundledTools::nodeExecutablePath(), ec);
        if (ec) return std::nullopt;
        const std::string prefix =
            environmentValue(env, "npm_config_prefix").value_or(node.parent_path().parent_path().string());
        return setting == "prefix" ? prefix : prefix + "/etc/npmrc";
    }
    return std::nullopt;
}

constexpr std::string_view kPinnedSettings[] = {"git",      "script-shell", "shell",        "cache",
                                                "logs-dir", "userconfig",   "node-options", "global",
                                                "location", "prefix",       "globalconfig"};

}  // namespace

// Relies on npm ranking npm_config_* variables above the project's .npmrc: for each listed setting
// the file contains, the variable is set to the computer's own value. The file itself is not
// changed. Settings the project does not mention leave the environment as it was. Returns the
// names overridden, in the order of the file.
std::vector<std::string> NpmTool::pinProjectConfiguration(const std::string& folder,
                                                          std::map<std::string, std::string>& environment) {
    std::vector<std::string> overridden;
    const std::optional<std::string> text = AtomicFile::read(fs::path(folder) / ".npmrc");
    if (!text) return overridden;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        // The last line may lack its line break; it then runs to the end of the text.
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        // Brings the key into the form of kPinnedSettings: " Script_Shell " ends up as
        // "script-shell", after the lower-casing and the replacement of underscores below. A key
        // of blanks alone becomes empty and is skipped.
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t\r") + 1);
        key = asciiLowercased(key);
        if (key.empty() || key[0] == '#' || key[0] == ';') continue;
        std::replace(key.begin(), key.end(), '_', '-');
        const auto pinned = std::find(std::begin(kPinnedSettings), std::end(kPinnedSettings), key);
        if (pinned == std::end(kPinnedSettings)) continue;
        // A setting repeated in the file is pinned and reported once.
        if (std::find(overridden.begin(), overridden.end(), key) != overridden.end()) continue;
        // Has to be read before the erasing below, since the user's own value may be stored under
        // one of the spellings removed there.
        const std::optional<std::string> value = pinnedValue(key, environment);
        if (!value) continue;
        std::string variable = "npm_config_" + key;
        std::replace(variable.begin(), variable.end(), '-', '_');
        // One spelling of the variable: npm would read either.
        for (auto it = environment.begin(); it != environment.end();)
            it = equalsIgnoringASCIICase(it->first, variable) ? environment.erase(it) : std::next(it);
        environment[variable] = *value;
        overridden.push_back(key);
    }
    return overridden;
}

std::string NpmTool::pinnedConfigurationMessage(const std::vector<std::string>& settings) {
    return "The project's .npmrc sets " + listedInWords(settings, "and", "'") +
           ", which a project may not choose (they name programs npm runs or folders it writes to): npm used "
           "this computer's own settings for them instead.";
}

namespace {

// Turns the "dependencies" object of npm's report into packages, calling itself for the nested
// ones. `stack` holds the folders to search, innermost first, and is back in its earlier state
// when the call returns. `tags` is shared by the whole tree and gathers each distinct name and
// version.
void buildTree(const json& dependencies, std::vector<std::string>& stack, std::unordered_set<std::string>& tags,
               const std::string& root, std::vector<InstalledPackage>& out) {
    for (const auto& [name, details] : dependencies.items()) {
        if (!details.is_object()) continue;
        std::string folder;
        // Looks where node would: for b needed by a, first in a's own node_modules and then in
        // those of the folders above. The first match wins, so a nested copy hides one at the top.
        for (const std::string& base : stack) {
            const std::string candidate = std::string(base).append("/node_modules/").append(name);
            std::error_code ec;
            if (fs::exists(candidate, ec)) {
                folder = candidate;
                break;
            }
        }
        // npm also lists dependencies that are not installed, such as optional ones. Without a
        // folder there is nothing to measure, and the entry is left out together with its
        // children.
        if (folder.empty()) continue;
        auto version = details.find("version");
        if (version == details.end() || !version->is_string()) {
            diagnostic("While determining installed npm packages, the npm result dictionary for '" + name +
                       "' did not contain a 'version' field.");
            continue;
        }
        InstalledPackage package(name, version->get<std::string>(), relativePathBetweenPaths(root + "/", folder));
        try {
            // Measuring may throw, for instance when files vanish meanwhile. The package is then
            // still listed, without sizes.
            DirectorySizes sizes = sizesAndFileCount(folder);
            package.allocatedSize = FileSize(sizes.allocatedSize);
            package.rawSize = FileSize(sizes.rawSize);
            package.fileCount = sizes.fileCount;
        } catch (...) {
        }
        if (std::optional<std::string> manifest = AtomicFile::read(fs::path(folder) / "package.json")) {
            PackageManifest::Facts facts = PackageManifest::facts(*manifest);
            package.description = std::move(facts.description);
            package.license = std::move(facts.license);
            package.author = std::move(facts.author);
        }
        // Added before the children are visited, so the package itself is not part of the growth
        // measured below.
        tags.insert(name + "@" + package.version);
        if (auto children = details.find("dependencies");
            children != details.end() && children->is_object() && !children->empty()) {
            // The total is the growth of `tags` while the children are visited, so it counts names
            // and versions new to the tree so far. Two children of which one was met earlier give
            // a direct count of 2 and a total of 1, if they have none of their own.
            const std::size_t before = tags.size();
            // The package's own folder is searched first for its children. It must come off again
            // before the next sibling, which would otherwise find packages nested in here.
            stack.insert(stack.begin(), folder);
            buildTree(*children, stack, tags, root, package.children);
            stack.erase(stack.begin());
            package.directDependencyCount = static_cast<std::int64_t>(package.children.size());
            package.totalDependencyCount = static_cast<std::int64_t>(tags.size() - before);
        }
        out.push_back(std::move(package));
    }
}

}  // namespace

// A report that cannot be parsed or has no dependencies gives an empty list and a count of 0.
// `distinctPackages` may be null when the caller does not need the number.
std::vector<InstalledPackage> NpmTool::installedTree(const std::string& lsReport, const std::string& folder,
                                                     std::size_t* distinctPackages) {
    std::vector<InstalledPackage> packages;
    json report = json::parse(lsReport, nullptr, false);
    std::unordered_set<std::string> tags;
    // Room for 10000 entries from the start, so that a large tree does not rehash the set again
    // and again.
    tags.reserve(10000);
    if (report.is_object())
        if (auto deps = report.find("dependencies"); deps != report.end() && deps->is_object()) {
            std::vector<std::string> stack{folder};
            buildTree(*deps, stack, tags, folder, packages);
        }
    if (distinctPackages) *distinctPackages = tags.size();
    return packages;
}

// Absent when package.json is missing or is no JSON object. The count of installed packages is
// passed in because installedTree() has already worked it out, and the sizes cover the whole
// folder, not just node_modules.
std::optional<PackageRootSummary> NpmTool::projectSummary(const std::string& folder,
                                                          std::int64_t installedPackageCount) {
    std::optional<std::string> text = AtomicFile::read(fs::path(folder) / "package.json");
    if (!text) return std::nullopt;
    json parsed = json::parse(*text, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    PackageRootSummary summary;
    summary.numberOfDependencies = PackageManifest::memberCount(*text, "dependencies");
    summary.numberOfDevDependencies = PackageManifest::memberCount(*text, "devDependencies");
    try {
        DirectorySizes sizes = sizesAndFileCount(folder);
        summary.totalAllocatedFileSize = FileSize(sizes.allocatedSize);
        summary.totalRawFileSize = FileSize(sizes.rawSize);
        summary.totalFileCount = sizes.fileCount;
    } catch (...) {
    }
    summary.totalNumberOfInstalledPackages = installedPackageCount;
    return summary;
}

namespace {

// A run of npm in `folder` for a JSON report, kept whole (or the run
// fails); a launch that failed gives the message to show instead.
struct ReportRun {
    ToolRunner::Result result;
    // When this is set, `result` is still in its initial state, so callers test it first.
    std::optional<std::string> launchError;
};

Task<ReportRun> runForReport(std::string folder, std::string npmPath, std::vector<std::string> arguments) {
    ToolRunner::Request request;
    setProgram(request, npmPath, std::move(arguments));
    request.environment = NpmTool::privateLaunchEnvironment();
    // Uses `folder`, so it must come before the move two lines down. The returned names are
    // dropped, as a reading has no log to show them in.
    NpmTool::pinProjectConfiguration(folder, request.environment);
    request.workingDirectory = std::move(folder);
    request.standardOutputUse = ToolRunner::StandardOutputUse::product;
    ReportRun run;
    try {
        auto running = ToolRunner::run(std::move(request));
        run.result = co_await running;
    } catch (const std::exception& e) {
        run.launchError = ToolRunner::failureMessage(e, "An error occurred while launching npm: ");
    }
    co_return run;
}

}  // namespace

// Without a node_modules folder the reading is empty and has no error: nothing is installed, and
// npm need not be started.
Task<NpmTool::InstalledReading> NpmTool::determineInstalledPackages(std::string folder, std::string npmPath) {
    InstalledReading reading;
    std::error_code ec;
    if (!fs::is_directory(fs::path(folder) / "node_modules", ec)) co_return reading;
    auto running = runForReport(folder, std::move(npmPath), {"ls", "--json", "--all"});
    ReportRun run = co_await running;
    if (run.launchError) {
        reading.error = std::move(run.launchError);
        co_return reading;
    }
    ToolRunner::Result& result = run.result;
    const std::string quoted = "\"" + folder + "\"";
    // Judged by the output and not by the exit status, since "npm ls" also ends with an error
    // status when it merely finds missing or extraneous packages, and its report is usable then.
    if (result.standardOutput.empty()) {
        if (auto error = ToolRunner::trimmedString(result.standardError))
            reading.error = "npm could not determine installed packages in the folder " + quoted +
                            ". It returned this error: " + *error;
        else
            reading.error = "npm could not determine installed packages in the folder " + quoted +
                            " because an unknown error occurred.";
        co_return reading;
    }
    // Tested here because installedTree() returns an empty list for bad input, which would look
    // like a folder without packages.
    if (!json::parse(result.standardOutput, nullptr, false).is_object()) {
        reading.error = "While determining installed packages, npm's 'ls' output could not be parsed as JSON.";
        co_return reading;
    }
    // Measuring every package folder is the costly part: off the main thread.
    std::string report = std::move(result.standardOutput);
    // The closure holds copies of the report and the folder for its work on the other thread. The
    // summary comes second, as it needs the count the tree produces.
    auto build = runOn(WorkerPool::shared(), [report, folder] {
        InstalledReading r;
        std::size_t distinct = 0;
        r.packages = installedTree(report, folder, &distinct);
        r.summary = projectSummary(folder, static_cast<std::int64_t>(distinct));
        return r;
    });
    co_return co_await build;
}

// Turns the members of npm's "outdated" object, keyed by package name, into updates and counts
// them by type. Works on text alone, without running npm.
NpmTool::OutdatedReading NpmTool::outdatedFromReport(const std::string& report, const std::string& folder) {
    OutdatedReading reading;
    json parsed = json::parse(report, nullptr, false);
    if (!parsed.is_object()) {
        reading.error = "While scanning for outdated packages, npm returned an invalid JSON response.";
        return reading;
    }
    std::vector<PackageUpdateInfo> updates;
    PackageRootOutdatedSummary summary;
    for (const auto& [name, value] : parsed.items()) {
        if (!value.is_object()) continue;
        // The init capture gives the lambda a reference of its own to `value`, which is a
        // structured binding and not an ordinary variable.
        auto text = [&value = value](const char* key) -> std::optional<std::string> {
            auto it = value.find(key);
            if (it == value.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        auto current = text("current"), wanted = text("wanted"), latest = text("latest"), location = text("location");
        // All four texts are needed. An entry without one of them, such as a package that is
        // listed but not installed, is left out of both the list and the counts.
        if (!current || !wanted || !latest || !location) continue;
        std::optional<std::string> relative = relativePathAddition(folder, *location);
        if (!relative) continue;
        // "wanted" is the newest version the range in package.json allows. With ^1.2.0, a latest
        // of 1.9.0 is also the wanted one and counts as safe; a latest of 2.1.0 leaves wanted at
        // 1.9.0 and counts as breaking, since the range would have to change.
        PackageUpdateInfo info{name, *relative,
                               *wanted == *latest ? PackageUpdateType::safe : PackageUpdateType::breaking,
                               *current, *wanted, *latest};
        (info.updateType == PackageUpdateType::safe ? summary.numberOfSafeUpdatesAvailable
                                                    : summary.numberOfBreakingUpdatesAvailable)++;
        updates.push_back(std::move(info));
    }
    reading.updates = std::move(updates);
    reading.summary = summary;
    return reading;
}

// Tells three results apart: nothing outdated (an empty list), a failure (`error` set and
// `updates` absent) and a report to parse. performAction() relies on the absent list to notice a
// failure.
Task<NpmTool::OutdatedReading> NpmTool::determineOutdatedPackages(std::string folder, int depth,
                                                                  std::string npmPath) {
    OutdatedReading reading;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        reading.error = "The folder for packages does not exist. Is this project valid?";
        co_return reading;
    }
    // A negative depth is treated as 0, which limits the report to the project's direct
    // dependencies.
    auto running = runForReport(folder, std::move(npmPath),
                                {"outdated", "--depth=" + std::to_string(depth < 0 ? 0 : depth), "--json"});
    ReportRun run = co_await running;
    if (run.launchError) {
        reading.error = std::move(run.launchError);
        co_return reading;
    }
    const ToolRunner::Result& result = run.result;
    if (trimmedBlank(result.standardOutput).empty() || trimmedBlank(result.standardOutput) == "{}") {
        // "{}" means up to date whatever the exit status, whereas empty output means so just with
        // status 0. With another status, npm's error is looked for in standard error. A report
        // with content is not judged by its status, because npm exits with 1 when it finds
        // outdated packages.
        if (result.terminationStatus == 0 || trimmedBlank(result.standardOutput) == "{}") {
            reading.updates = std::vector<PackageUpdateInfo>{};
            reading.summary = PackageRootOutdatedSummary{};
            co_return reading;
        }
        json error = json::parse(result.standardError, nullptr, false);
        if (error.is_object() && error.contains("error") && error["error"].is_object() &&
            error["error"].contains("detail") && error["error"]["detail"].is_string())
            reading.error = "npm failed to determine outdated packages with this error: " +
                            error["error"]["detail"].get<std::string>();
        else
            reading.error = "npm failed to determine outdated packages and the error it produced was not valid JSON.";
        co_return reading;
    }
    // npm reports a failure it could say (the registry cannot be reached,
    // a package is unknown) as an object of its own: that is no report.
    json reported = json::parse(result.standardOutput, nullptr, false);
    // A package may itself be called "error". Its entry would have a "location", which npm's own
    // error object lacks, so the test keeps the two apart.
    if (reported.is_object() && reported.size() == 1 && reported.contains("error") &&
        reported["error"].is_object() && !reported["error"].contains("location")) {
        const json& error = reported["error"];
        std::string words;
        // Joins both texts, summary first, each on its own line. Blank ones are skipped, so no
        // empty line is left behind.
        for (const char* key : {"summary", "detail"}) {
            auto it = error.find(key);
            if (it == error.end() || !it->is_string()) continue;
            const std::string text = trimmedBlank(it->get<std::string>());
            if (text.empty()) continue;
            if (!words.empty()) words += "\n";
            words += text;
        }
        reading.error = words.empty() ? "npm failed to determine outdated packages and gave no reason."
                                      : "npm failed to determine outdated packages with this error: " + words;
        co_return reading;
    }
    co_return outdatedFromReport(result.standardOutput, folder);
}

// ---------------------------------------------------------------- registry

Task<NpmTool::SearchResult> NpmTool::searchForPackages(std::string query) {
    SearchResult out;
    // Counts characters, not bytes, by leaving out UTF-8 continuation bytes: "é" has two bytes but
    // counts as one.
    std::size_t characters = 0;
    for (unsigned char c : query)
        if ((c & 0xC0) != 0x80) ++characters;
    // One to three characters are looked up as an exact package name instead of being searched
    // for. An empty query has no characters and goes to the search below.
    if (characters >= 1 && characters <= 3) {
        const bool known = PackageRegistry::shared().info(query) != nullptr;
        std::optional<PackageRegistryInfo> fetched;
        // A failed lookup is not reported. If the registry already knew the name beforehand, it is
        // still offered; otherwise the result is empty.
        try {
            auto fetch = NPMRegistryClient::fetchInfo(query);
            fetched = co_await fetch;
        } catch (...) {
        }
        if (fetched) {
            PackageRegistry::shared().merge(*fetched);
            out.names.push_back(query);
        } else if (known) {
            out.names.push_back(query);
        }
        co_return out;
    }
    try {
        auto search = NPMRegistryClient::search(query);
        std::vector<PackageRegistryInfo> hits = co_await search;
        // Merged before the names are returned, so that a caller who looks one up in the shared
        // registry finds its details there.
        PackageRegistry::shared().merge(hits);
        for (const PackageRegistryInfo& hit : hits) out.names.push_back(hit.name);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    co_return out;
}

// Asks just for the names the shared registry says need fetching, and returns whether anything
// came back, which tells the caller if there is something new to show. Errors of the fetch are not
// caught here and reach the caller.
Task<bool> NpmTool::refreshRegistryInfo(std::vector<std::string> names) {
    std::vector<std::string> needed = PackageRegistry::shared().namesNeedingFetch(names);
    if (needed.empty()) co_return false;
    auto fetch = NPMRegistryClient::fetchInfo(needed);
    std::vector<PackageRegistryInfo> fetched = co_await fetch;
    PackageRegistry::shared().merge(fetched);
    co_return !fetched.empty();
}

// A failure gives an absent count rather than an error.
Task<std::optional<std::int64_t>> NpmTool::registryTotalPackageCount() {
    std::optional<std::int64_t> count;
    try {
        auto fetch = NPMRegistryClient::totalPackageCount();
        count = co_await fetch;
    } catch (...) {
    }
    co_return count;
}

}  // namespace pelorin
