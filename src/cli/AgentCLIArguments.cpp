/*
 * Turns the words of a command line into one invocation: help, version, or a request to an
 * endpoint with its JSON body. The parse step strips the options that hold for every command, then
 * the action step finds the command word in the endpoint table and calls the function that reads
 * the rest. These functions share a list of words that shrinks as each is taken, so named options
 * must be read first, then the subcommand, then paths or assignments. Words still left over are
 * refused. Mistakes are thrown as usage errors.
 */
#include "cli/AgentCLIArguments.h"

#include "agent/AgentEndpoint.h"
#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentCollectionRecords.h"
#include "agent/wire/AgentFileRecords.h"
#include "agent/wire/AgentGroupRecords.h"
#include "agent/wire/AgentProjectRequests.h"
#include "agent/wire/AgentSettingsRecords.h"
#include "agent/wire/AgentSocketPath.h"
#include "agent/wire/AgentVerbRequests.h"
#include "agent/wire/AgentWorkRequests.h"
#include "cli/AgentCLICommandHelp.h"
#include "log/agentlog/AgentLogQuery.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace pelorin {

using Options = AgentCLIArguments::Options;
using Error = AgentCLIUsageError;

namespace {

// Searching backwards from position 0 can only match at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The error code overload is used so that a missing or unreadable path gives false instead of an
// exception.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// Reads a whole number with at most one sign and nothing around it; the entire text must be used
// up. "+7" gives 7, while "4.5", " 4" and an empty text give no value. The magnitude is read
// unsigned so that the lowest 64-bit number can be read as well.
std::optional<long long> parseInteger(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // A sign alone and a second sign are both refused, so "-" and "+-5" give no value.
    if (digits.empty() || digits[0] == '+' || digits[0] == '-') return std::nullopt;
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr unsigned long long maxPositive = 9223372036854775807ULL;
    if (!negative && magnitude > maxPositive) return std::nullopt;
    // Negative numbers reach one further than positive ones: 9223372036854775808 is accepted after
    // a minus sign but not without it.
    if (negative && magnitude > maxPositive + 1) return std::nullopt;
    // The lowest value is written out because its magnitude does not fit a signed number and could
    // not be negated after the cast.
    if (negative) return magnitude == maxPositive + 1 ? static_cast<long long>(-9223372036854775807LL - 1)
                                                      : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

// A record that cannot be encoded becomes a usage error, so the caller has one kind of exception
// to handle.
template <class T>
std::string encode(const T& record) {
    try {
        return encodeAgentJson(record);
    } catch (const std::exception& e) {
        throw Error::encodingFailed(e.what());
    }
}

// The path comes from the endpoint table and the body from the record's own coding, so a command
// only has to fill in its request.
template <class T>
AgentCLIAction post(AgentEndpoint endpoint, const T& record) {
    return AgentCLIAction::post(std::string(agentEndpointPath(endpoint)), encode(record));
}

AgentCLIAction get(AgentEndpoint endpoint) { return AgentCLIAction::get(std::string(agentEndpointPath(endpoint))); }

// A missing option takes the default, and the result is clamped either way, so an out-of-range
// number is adjusted, not refused. Text that is no number is still an error.
std::int64_t settle(Options& o) {
    auto v = o.integer("--settle");
    return AgentWaitDefaults::clampedSettle(v.value_or(AgentWaitDefaults::settleMilliseconds));
}

// Works like settle, but in seconds and with fractions allowed, so "--timeout 2.5" is valid.
double timeout(Options& o) {
    auto v = o.decimal("--timeout");
    return AgentWaitDefaults::clampedTimeout(v.value_or(AgentWaitDefaults::timeoutSeconds));
}

// A log cursor: a whole number that is not negative.
std::optional<std::uint64_t> cursor(Options& o, const std::string& option) {
    auto raw = o.value(option);
    // No cursor and a cursor of 0 are kept apart here; each command decides what a missing one
    // means.
    if (!raw) return std::nullopt;
    auto v = parseInteger(*raw);
    if (!v || *v < 0) throw Error::notANumber(option, *raw);
    return static_cast<std::uint64_t>(*v);
}

// The one path a command acts on, or the working directory; a second path
// is refused rather than passed over.
std::string firstPath(Options& o, const std::string& wd, const std::string& command) {
    // Words that start with two dashes are refused by onlyPaths, so a command must have taken its
    // own options before it calls this. Otherwise "build --no-wait" would be reported as an
    // unknown option.
    auto paths = o.onlyPaths(wd, command, true, 1);
    return paths.empty() ? wd : paths.front();
}

const char* const kActions = "compile, ignore or copy";
const char* const kKinds = "hooks, buildSteps, webpPresets or userLanguages";
const char* const kStepTypes = "processItems, processRemainingItems or runScript";
const char* const kAddresses = "preferred, bonjour, lan, loopback or localhost";
const char* const kLists = "production, development, optional or bundle, separated by commas";

// A word typed where "settings", "files" or "collections" expect a
// subcommand. Their listings act on the folder they run in, so a folder
// named there is pointed to the form that lists it.
AgentCLIUsageError unknownSubcommand(const std::string& command, const std::string& word, const std::string& wd) {
    // A word counts as a path by its look, or because a folder of that name exists: "src" is taken
    // for a folder only if the working directory has one. Any other word is reported as a plain
    // unknown command.
    const bool looksLikePath = word.find('/') != std::string::npos || word == "." || word == ".." ||
                               startsWith(word, "~") || isFolder(AgentCLIArguments::absolutePath(word, wd));
    if (!looksLikePath) return Error::unknownCommand(command + " " + word);
    // Only words made of these characters go into the suggested command unquoted; a blank or a
    // shell character calls for quotes. The tilde is among them so that the shell still expands
    // it. The parameter is unsigned because isalnum is undefined for negative values.
    const bool plain = std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~' || c == '+' || c == ',';
    });
    // The string starts with an opening quote or empty. Inside single quotes the shell has no
    // escape for a single quote, so each one closes the quotes, adds an escaped quote and opens
    // them again: it's becomes 'it'\''s'.
    std::string quoted(plain ? 0 : 1, '\'');
    for (char c : word) quoted += !plain && c == '\'' ? std::string("'\\''") : std::string(1, c);
    if (!plain) quoted += '\'';
    return Error::unknownCommand(command + " " + word,
                                 "\"" + command + "\" takes no folder: it lists the project of the folder it runs in. "
                                 "For the one in " + word + ", run: cd " + quoted + " && pelorin " + command);
}

// Without the option the map is empty, which callers treat as no values given. Any decoding
// failure is turned into one usage error that shows the text.
AgentSettingValueMap valuesOption(Options& o) {
    auto text = o.value("--values");
    if (!text) return {};
    try {
        return decodeAgentJson<AgentSettingValueMap>(*text);
    } catch (const std::exception&) {
        throw Error::notOneOf("--values", *text, "a JSON object of settings");
    }
}

// A missing option gives no value, while an option with empty text gives an empty list, so the
// request can tell "not said" from "none". "production, development" is cut at the comma, trimmed
// and gives two entries. One unknown name refuses the whole option.
std::optional<std::vector<AgentDependencyList>> dependencyLists(const std::optional<std::string>& text,
                                                                const std::string& option) {
    if (!text) return std::nullopt;
    std::vector<AgentDependencyList> out;
    if (text->empty()) return out;
    std::size_t start = 0;
    while (true) {
        auto comma = text->find(',', start);
        std::string piece = text->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto first = piece.find_first_not_of(" \t\r\n");
        auto last = piece.find_last_not_of(" \t\r\n");
        piece = first == std::string::npos ? std::string() : piece.substr(first, last - first + 1);
        auto list = agentDependencyListFromRaw(piece);
        if (!list) throw Error::notOneOf(option, piece, kLists);
        out.push_back(*list);
        // The test comes after the piece has been handled, so the last piece, which has no comma
        // behind it, is read too.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The option wins over a bare word, and the word is then left in the list, where the caller's
// leftover check refuses it. An empty name is treated as missing.
std::string named(const std::optional<std::string>& name, Options& o, const std::string& command) {
    if (name && !name->empty()) return *name;
    if (auto word = o.firstWord(); word && !word->empty()) return *word;
    throw Error::missingValue("a group name for \"" + command + "\"");
}

// A missing option gives no value, but an unknown word throws, listing the accepted choices. So
// whenever the text was given, a returned value is present.
template <class E>
std::optional<E> enumOption(const std::optional<std::string>& text, const std::string& option,
                            std::optional<E> (*parse)(std::string_view), const char* choices) {
    if (!text) return std::nullopt;
    auto value = parse(*text);
    if (!value) throw Error::notOneOf(option, *text, choices);
    return value;
}

// ---- commands ----

// Each reads the rest of the command line of one command word of the endpoint
// table (AgentEndpointTable.inc).

// A read-only endpoint, which takes nothing.
template <AgentEndpoint endpoint>
AgentCLIAction readAction(Options& o, const std::string&) {
    o.leftoverCheck();
    return get(endpoint);
}

AgentCLIAction logAction(Options& o, const std::string& wd) {
    auto since = cursor(o, "--since");
    auto limit = o.integer("--limit");
    auto project = o.value("--project");
    bool errorsOnly = o.flag("--errors-only");
    o.leftoverCheck();
    // Made absolute as wait's is: the application knows no working folder,
    // and a relative path would match no entry.
    std::optional<std::string> projectPath;
    if (project) projectPath = AgentCLIArguments::absolutePath(*project, wd);
    // Without a cursor the query starts at 0. The limit is clamped after its default is filled in,
    // and the severity filter is set only if the flag was given.
    AgentLogQuery query(since.value_or(0),
                        AgentLogQuery::clampLimit(limit.value_or(AgentLogQuery::kDefaultLimit)), projectPath,
                        errorsOnly ? std::optional<AgentLogSeverity>(AgentLogSeverity::error) : std::nullopt);
    return post(AgentEndpoint::log, query);
}

AgentCLIAction processAction(Options& o, const std::string& wd) {
    bool exactly = o.flag("--exactly");
    bool runProjectCode = o.flag("--run-project-code");
    bool noWait = o.flag("--no-wait");
    auto s = settle(o);
    auto t = timeout(o);
    // Paths come last, because any word with two leading dashes still in the list is refused as an
    // unknown option. At least one path is required; the working directory does not stand in for
    // it.
    auto paths = o.remainingPaths(wd, "process", false);
    AgentProcessRequest request(
        std::move(paths), exactly ? AgentProcessMode::exactly : AgentProcessMode::asIfSaved, !noWait, s, t);
    // Set only when the flag was given, so without it the request goes out as its constructor left
    // it.
    if (runProjectCode) request.runProjectCode = true;
    return post(AgentEndpoint::process, request);
}

AgentCLIAction waitAction(Options& o, const std::string& wd) {
    auto project = o.value("--project");
    auto since = cursor(o, "--since");
    auto s = settle(o);
    auto t = timeout(o);
    o.leftoverCheck();
    // Without the option no project is sent; the working directory is not put in its place, unlike
    // in build or refresh.
    std::optional<std::string> projectPath;
    if (project) projectPath = AgentCLIArguments::absolutePath(*project, wd);
    return post(AgentEndpoint::wait, AgentWaitRequest(projectPath, since, s, t));
}

AgentCLIAction buildAction(Options& o, const std::string& wd) {
    bool clean = o.flag("--clean");
    bool noWait = o.flag("--no-wait");
    auto t = timeout(o);
    auto path = firstPath(o, wd, "build");
    // The clean field is either true or absent, so an ordinary build does not send false.
    return post(AgentEndpoint::build, AgentBuildRequest(path, clean ? std::optional<bool>(true) : std::nullopt, !noWait, t));
}

AgentCLIAction refreshAction(Options& o, const std::string& wd) {
    bool all = o.flag("--all");
    bool noWait = o.flag("--no-wait");
    auto t = timeout(o);
    // The path is read even with "--all", so that unknown options and surplus words are still
    // refused. It is then left out of the request, and its absence is what stands for all
    // projects.
    auto path = firstPath(o, wd, "refresh");
    return post(AgentEndpoint::refresh, AgentRefreshRequest(all ? std::nullopt : std::optional<std::string>(path),
                                                            !noWait, AgentWaitDefaults::settleMilliseconds, t));
}

AgentCLIAction addAction(Options& o, const std::string& wd) {
    bool framework = o.flag("--framework");
    auto path = firstPath(o, wd, "add");
    return post(AgentEndpoint::addProject, AgentAddProjectRequest(path, framework, AgentWaitDefaults::timeoutSeconds));
}

AgentCLIAction removeAction(Options& o, const std::string& wd) {
    // Removing needs its path spelled out: an empty list throws instead of falling back to the
    // working directory. That also guarantees that front() has an element.
    auto paths = o.onlyPaths(wd, "remove", false, 1);
    return post(AgentEndpoint::removeProject, AgentPathRequest{paths.front()});
}

AgentCLIAction enableAction(Options& o, const std::string& wd) {
    return post(AgentEndpoint::projectEnabled, AgentEnabledRequest{firstPath(o, wd, "enable"), true});
}

AgentCLIAction disableAction(Options& o, const std::string& wd) {
    return post(AgentEndpoint::projectEnabled, AgentEnabledRequest{firstPath(o, wd, "disable"), false});
}

// Both words go to one endpoint and differ only in the flag. A missing word is an error, so a bare
// "watch" changes nothing.
AgentCLIAction watchAction(Options& o, const std::string&) {
    auto word = o.firstWord();
    if (!word) throw Error::missingValue("watch");
    bool paused;
    if (*word == "pause") paused = true;
    else if (*word == "resume") paused = false;
    else throw Error::unknownCommand("watch " + *word);
    o.leftoverCheck();
    return post(AgentEndpoint::watching, AgentWatchingRequest{paused});
}

AgentCLIAction groupsAction(Options& o, const std::string&) {
    // The option is taken before the first word is looked for; otherwise "groups --name Work add"
    // would take Work as the subcommand.
    auto name = o.value("--name");
    auto sub = o.firstWord();
    if (!sub) {
        o.leftoverCheck();
        return get(AgentEndpoint::groups);
    }
    // A name of several words is one argument: what is left over (the
    // rest of an unquoted name) is refused, not dropped.
    if (*sub == "add") {
        AgentGroupAddRequest request{named(name, o, "groups add")};
        o.leftoverCheck();
        return post(AgentEndpoint::groupAdd, request);
    }
    if (*sub == "remove") {
        AgentGroupRemoveRequest request{named(name, o, "groups remove")};
        o.leftoverCheck();
        return post(AgentEndpoint::groupRemove, request);
    }
    if (*sub == "rename") {
        // The old name is read first and removed, so the next word is the new one: "rename Old
        // New" and "rename --name Old New" give the same request.
        std::string oldName = named(name, o, "groups rename");
        auto newName = o.firstWord();
        if (!newName || newName->empty()) throw Error::missingValue("a new name for \"" + oldName + "\"");
        o.leftoverCheck();
        return post(AgentEndpoint::groupRename, AgentGroupRenameRequest{oldName, *newName});
    }
    throw Error::unknownCommand("groups " + *sub);
}

AgentCLIAction moveAction(Options& o, const std::string& wd) {
    auto group = o.value("--group");
    auto path = firstPath(o, wd, "move");
    return post(AgentEndpoint::projectMove, AgentProjectMoveRequest{path, group});
}

AgentCLIAction renameAction(Options& o, const std::string& wd) {
    auto name = o.value("--name");
    // The name has to be an option here because the one bare word a command like this accepts is
    // the project's path.
    if (!name) throw Error::missingValue("--name");
    auto path = firstPath(o, wd, "rename");
    return post(AgentEndpoint::projectRename, AgentProjectRenameRequest{path, *name});
}

AgentCLIAction settingsAction(Options& o, const std::string& wd) {
    // Options are read before the subcommand is known, so they may stand on either side of it:
    // "settings --language sass set" works like "settings set --language sass".
    auto language = o.value("--language");
    auto extension = o.value("--extension");
    auto values = valuesOption(o);
    auto sub = o.firstWord();
    if (!sub) {
        o.leftoverCheck();
        // The listing can be narrowed to one language, and takes nothing else.
        if (extension) throw Error::unknownOption("--extension");
        if (!values.empty()) throw Error::unknownOption("--values");
        return post(AgentEndpoint::settings, AgentSettingsListRequest{wd, language});
    }
    if (*sub == "set") {
        // The project needs an option of its own here because the bare words are assignments. It
        // is taken before takeAssignments, which would refuse it as unknown.
        auto pathOption = o.value("--path");
        std::string path = pathOption ? AgentCLIArguments::absolutePath(*pathOption, wd) : wd;
        auto literals = AgentCLIArguments::literals(o.takeAssignments());
        if (literals.empty() && values.empty()) throw Error::missingValue("settings set");
        AgentSettingsPatch patch;
        patch.path = path;
        patch.language = language;
        patch.fileExtension = extension;
        patch.values = std::move(values);
        patch.literals = std::move(literals);
        return post(AgentEndpoint::settingsSet, patch);
    }
    if (*sub == "schema")
        return post(AgentEndpoint::settingsSchema, AgentSettingsSchemaRequest{firstPath(o, wd, "settings schema"), language});
    if (*sub == "apply-output-paths") {
        // Checked before the path is read, so a missing language is reported first, with a
        // sentence that says why it is needed.
        if (!language)
            throw Error::missingOption("--language", "settings apply-output-paths",
                                       "output paths are recalculated for one language at a time, named as "
                                       "'pelorin settings' names them (--language sass, --language ts ...).");
        auto path = firstPath(o, wd, "settings apply-output-paths");
        return post(AgentEndpoint::applyOutputPaths,
                    AgentApplyOutputPathsRequest(path, *language, extension, AgentWaitDefaults::timeoutSeconds));
    }
    throw unknownSubcommand("settings", *sub, wd);
}

AgentCLIAction defaultsAction(Options& o, const std::string&) {
    auto language = o.value("--language");
    auto values = valuesOption(o);
    auto sub = o.firstWord();
    // The plain listing takes no path or working directory, because the defaults belong to no
    // project.
    if (!sub) {
        o.leftoverCheck();
        return get(AgentEndpoint::defaults);
    }
    if (*sub == "set") {
        auto literals = AgentCLIArguments::literals(o.takeAssignments());
        if (literals.empty() && values.empty()) throw Error::missingValue("defaults set");
        return post(AgentEndpoint::defaultsSet, AgentDefaultsPatch{language, std::move(values), std::move(literals)});
    }
    if (*sub == "schema") {
        o.leftoverCheck();
        return post(AgentEndpoint::defaultsSchema, AgentDefaultsSchemaRequest{language});
    }
    throw Error::unknownCommand("defaults " + *sub);
}

AgentCLIAction filesAction(Options& o, const std::string& wd) {
    auto language = o.value("--language");
    auto values = valuesOption(o);
    auto actionText = o.value("--action");
    auto outputFolder = o.value("--output-folder");
    auto outputName = o.value("--output-name");
    auto limit = o.integer("--limit");
    auto offset = o.integer("--offset");
    bool noWait = o.flag("--no-wait");
    // Used by skip and unskip only. Their default is 600 seconds, and the value is sent as given
    // instead of passing through the clamping helper.
    auto skipTimeout = o.decimal("--timeout").value_or(600);
    bool folders = o.flag("--folders");
    bool shadows = o.flag("--shadow-items");
    auto sub = o.firstWord();
    if (!sub) {
        // The action is checked against its choices only in the branches that use it. Limit and
        // offset are clamped below, after their defaults of 500 and 0 have been filled in.
        auto action = enumOption(actionText, "--action", agentOutputActionFromRaw, kActions);
        auto path = firstPath(o, wd, "files");
        return post(AgentEndpoint::files, AgentFileListRequest(path, language, action, folders, shadows,
                                                      AgentFileListRequest::clampedLimit(limit.value_or(500)),
                                                      AgentFileListRequest::clampedOffset(offset.value_or(0))));
    }
    if (*sub == "settings") {
        auto paths = o.onlyPaths(wd, "files settings", false, 1);
        return post(AgentEndpoint::fileSettings, AgentPathRequest{paths.front()});
    }
    if (*sub == "set") {
        std::vector<std::string> assignments, files;
        // Assignments and the file may come in any order: a word with an equals sign is an
        // assignment, any other the file. So "a.scss minify=true" gives one of each, and a second
        // file is refused below.
        for (auto& arg : o.takeAssignments()) (arg.find('=') != std::string::npos ? assignments : files).push_back(arg);
        if (files.empty()) throw Error::missingPath("files set");
        if (files.size() > 1) throw Error::unexpectedArgument(files[1]);
        auto literals = AgentCLIArguments::literals(assignments);
        // An output name is accepted only together with its folder. This is checked before the
        // request is built, so the mistake is reported in terms of the options typed.
        if (outputName && !outputFolder) throw Error::needsOption("--output-name", "--output-folder");
        if (literals.empty() && values.empty() && !actionText && !outputFolder) throw Error::missingValue("files set");
        AgentFilePatch patch;
        patch.path = AgentCLIArguments::absolutePath(files.front(), wd);
        // Without the option this stays empty, which leaves the action out of the patch.
        patch.outputAction = enumOption(actionText, "--action", agentOutputActionFromRaw, kActions);
        if (outputFolder) patch.outputFolder = AgentCLIArguments::absolutePath(*outputFolder, wd);
        patch.outputFilename = outputName;
        patch.values = std::move(values);
        patch.literals = std::move(literals);
        return post(AgentEndpoint::fileSet, patch);
    }
    if (*sub == "skip" || *sub == "unskip") {
        AgentSkipFoldersRequest request;
        // Both words share one endpoint and take several folders; the flag below tells them apart.
        // The subcommand is part of the name passed along, so an error about a missing path shows
        // the form typed.
        request.paths = o.remainingPaths(wd, "files " + *sub, false);
        request.skipped = *sub == "skip";
        request.wait = !noWait;
        request.timeoutSeconds = skipTimeout;
        return post(AgentEndpoint::fileSkip, request);
    }
    if (*sub == "schema") {
        auto paths = o.onlyPaths(wd, "files schema", true, 1);
        // Something has to say which schema is meant: a file, a language or both. The working
        // directory is not used as a substitute.
        if (paths.empty() && !language) throw Error::missingValue("files schema");
        return post(AgentEndpoint::fileSchema,
                    AgentFileSchemaRequest{paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()), language});
    }
    throw unknownSubcommand("files", *sub, wd);
}

AgentCLIAction collectionsAction(Options& o, const std::string& wd) {
    auto kindText = o.value("--kind");
    auto id = o.value("--id");
    auto typeText = o.value("--type");
    auto extension = o.value("--extension");
    auto values = valuesOption(o);
    auto position = o.integer("--position");
    auto sub = o.firstWord();

    // The kind is parsed when a branch asks for it, so a mistyped kind is reported only where it
    // matters.
    auto optionalKind = [&] { return enumOption(kindText, "--kind", agentCollectionKindFromRaw, kKinds); };
    auto requiredKind = [&] {
        if (!kindText) throw Error::missingValue("--kind");
        // The dereference relies on the check above: once the text is there, enumOption returns a
        // value or throws.
        return *optionalKind();
    };
    auto requiredId = [&] {
        if (!id || id->empty()) throw Error::missingValue("--id");
        return *id;
    };

    if (!sub) return post(AgentEndpoint::collections, AgentCollectionListRequest{firstPath(o, wd, "collections"), optionalKind()});
    if (*sub == "add") {
        AgentCollectionAddRequest request;
        // Reading the path first also refuses unknown options, so those are reported before a
        // missing kind or id. The other subcommands that take a path keep this order.
        request.path = firstPath(o, wd, "collections add");
        request.kind = requiredKind();
        request.buildStepType = enumOption(typeText, "--type", agentBuildStepTypeFromRaw, kStepTypes);
        request.fileExtension = extension;
        request.values = std::move(values);
        return post(AgentEndpoint::collectionAdd, request);
    }
    if (*sub == "remove") {
        AgentCollectionRemoveRequest request;
        request.path = firstPath(o, wd, "collections remove");
        request.kind = requiredKind();
        request.id = requiredId();
        return post(AgentEndpoint::collectionRemove, request);
    }
    if (*sub == "move") {
        if (!position) throw Error::missingValue("--position");
        auto path = firstPath(o, wd, "collections move");
        auto kind = requiredKind();
        auto rowId = requiredId();
        return post(AgentEndpoint::collectionReorder, AgentCollectionReorderRequest(path, kind, rowId, *position));
    }
    if (*sub == "set") {
        // The bare words are all assignments here, so there is no place for a folder and the patch
        // names the working directory.
        auto literals = AgentCLIArguments::literals(o.takeAssignments());
        if (literals.empty() && values.empty()) throw Error::missingValue("collections set");
        AgentCollectionPatch patch;
        patch.kind = requiredKind();
        patch.id = requiredId();
        patch.path = wd;
        patch.values = std::move(values);
        patch.literals = std::move(literals);
        return post(AgentEndpoint::collectionSet, patch);
    }
    if (*sub == "schema") {
        o.leftoverCheck();
        return post(AgentEndpoint::collectionSchema, AgentCollectionSchemaRequest{optionalKind()});
    }
    throw unknownSubcommand("collections", *sub, wd);
}

// Shared by the commands that take a list of paths and may wait. The request type must have a
// constructor that takes paths, wait flag, settle time and timeout in this order. The settle time
// is fixed, so "--settle" is refused as an unknown option by these commands.
template <class Request>
AgentCLIAction pathsVerb(Options& o, const std::string& wd, const char* command, AgentEndpoint endpoint) {
    bool noWait = o.flag("--no-wait");
    auto t = timeout(o);
    auto paths = o.remainingPaths(wd, command, false);
    return post(endpoint, Request(std::move(paths), !noWait, AgentWaitDefaults::settleMilliseconds, t));
}

AgentCLIAction optimizeAction(Options& o, const std::string& wd) {
    return pathsVerb<AgentOptimizeRequest>(o, wd, "optimize", AgentEndpoint::optimize);
}

AgentCLIAction checkAction(Options& o, const std::string& wd) {
    return pathsVerb<AgentSyntaxCheckRequest>(o, wd, "check", AgentEndpoint::check);
}

AgentCLIAction packagesAction(Options& o, const std::string& wd) {
    auto install = dependencyLists(o.value("--install"), "--install");
    auto saveTo = dependencyLists(o.value("--save-to"), "--save-to");
    bool exact = o.flag("--exact"), noExact = o.flag("--no-exact");
    bool lock = o.flag("--package-lock"), noLock = o.flag("--no-package-lock");
    bool raise = o.flag("--raise-limits");
    bool runScripts = o.flag("--run-scripts");
    bool noWait = o.flag("--no-wait");
    auto t = timeout(o);
    auto pathOption = o.value("--path");
    std::string path = pathOption ? AgentCLIArguments::absolutePath(*pathOption, wd) : wd;
    // The first bare word is the action and the words after it are the packages, so "add a b"
    // sends two names. All options must be gone by then, since takeAssignments refuses any that
    // remain.
    auto word = o.firstWord();
    if (!word) throw Error::missingValue("packages");
    auto action = agentPackageActionFromRaw(*word);
    if (!action) throw Error::unknownCommand("packages " + *word);
    auto packages = o.takeAssignments();
    // Each pair of flags gives three states: true, false, or absent when neither was typed, which
    // leaves the choice to the receiver. If both are given, the positive one wins.
    std::optional<bool> exactVersions = exact ? std::optional<bool>(true) : noExact ? std::optional<bool>(false) : std::nullopt;
    std::optional<bool> updateLock = lock ? std::optional<bool>(true) : noLock ? std::optional<bool>(false) : std::nullopt;
    AgentPackageRequest request(path, *action, std::move(packages), std::move(install), std::move(saveTo),
                                exactVersions, updateLock, raise, !noWait, t);
    if (runScripts) request.runScripts = true;
    return post(AgentEndpoint::packages, request);
}

AgentCLIAction previewAction(Options& o, const std::string& wd) {
    AgentPreviewRequest request;
    // The project of this folder (or of --project) is the one previewed.
    const auto project = o.value("--project");
    request.path = project ? AgentCLIArguments::absolutePath(*project, wd) : wd;
    // An address that is not in the list is refused, and only a missing one falls back to the
    // preferred address.
    request.address = enumOption(o.value("--address"), "--address", agentPreviewAddressFromRaw, kAddresses)
                          .value_or(AgentPreviewAddress::preferred);
    request.browserBundleID = o.value("--browser");
    request.relativePath = o.value("--page");
    o.leftoverCheck();
    return post(AgentEndpoint::preview, request);
}

} // namespace

// ---- Options ----

std::optional<std::string> Options::value(const std::string& option) {
    auto it = std::find(args_.begin(), args_.end(), option);
    // An option that is the last word has no value. It is then left in the list, so the later
    // check for leftovers refuses it instead of it being silently ignored.
    if (it == args_.end() || it + 1 == args_.end()) return std::nullopt;
    std::string v = *(it + 1);
    // Option and value are removed together, so the value cannot be taken later for a path or a
    // subcommand. It is copied first because erasing invalidates the iterator.
    args_.erase(it, it + 2);
    return v;
}

std::optional<long long> Options::integer(const std::string& option) {
    auto raw = value(option);
    if (!raw) return std::nullopt;
    auto v = parseInteger(*raw);
    // A value that is present but not a number throws, so an empty result means that no value was
    // given.
    if (!v) throw Error::notANumber(option, *raw);
    return v;
}

std::optional<double> Options::decimal(const std::string& option) {
    auto raw = value(option);
    if (!raw) return std::nullopt;
    const char* begin = raw->c_str();
    char* end = nullptr;
    errno = 0;
    // strtod skips leading blanks by itself, so a text that is empty or starts with a blank is
    // kept from it and refused below. For the rest, the end pointer must reach the end of the
    // text: "2.5x" stops at the x and is refused.
    double v = raw->empty() || std::isspace(static_cast<unsigned char>((*raw)[0])) ? 0 : std::strtod(begin, &end);
    if (raw->empty() || std::isspace(static_cast<unsigned char>((*raw)[0])) || end != begin + raw->size())
        throw Error::notANumber(option, *raw);
    return v;
}

bool Options::flag(const std::string& name) {
    auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end()) return false;
    // Only the first occurrence is removed; a flag typed twice remains once and is refused by the
    // later checks.
    args_.erase(it);
    return true;
}

std::vector<std::string> Options::remainingPaths(const std::string& wd, const std::string& command, bool allowingEmpty) {
    // All words are checked before any is converted. Two dashes mark an option, so a name with a
    // single leading dash is still taken as a path.
    for (const auto& arg : args_)
        if (startsWith(arg, "--")) throw Error::unknownOption(arg);
    std::vector<std::string> paths;
    for (const auto& arg : args_) paths.push_back(AgentCLIArguments::absolutePath(arg, wd));
    args_.clear();
    if (paths.empty() && !allowingEmpty) throw Error::missingPath(command);
    return paths;
}

std::vector<std::string> Options::onlyPaths(const std::string& wd, const std::string& command, bool allowingEmpty,
                                            std::size_t most) {
    // Options are checked before the count, so an unknown option is named even when there are also
    // too many paths. The first word beyond the limit is the one reported.
    for (const auto& arg : args_)
        if (startsWith(arg, "--")) throw Error::unknownOption(arg);
    if (args_.size() > most) throw Error::unexpectedArgument(args_[most]);
    return remainingPaths(wd, command, allowingEmpty);
}

std::vector<std::string> Options::takeAssignments() {
    // The words are returned as typed. Whether they are assignments, files or package names is for
    // the caller to decide.
    for (const auto& arg : args_)
        if (startsWith(arg, "--")) throw Error::unknownOption(arg);
    std::vector<std::string> out = std::move(args_);
    // A moved-from vector has no specified content, so it is cleared to make later leftover checks
    // see an empty list.
    args_.clear();
    return out;
}

std::optional<std::string> Options::firstWord() {
    for (auto it = args_.begin(); it != args_.end(); ++it) {
        // Words with a leading dash are passed over and stay in the list, so an unknown option
        // before the subcommand is still reported by a later check.
        if (!startsWith(*it, "-")) {
            std::string word = *it;
            args_.erase(it);
            return word;
        }
    }
    return std::nullopt;
}

// To be called once a command has taken all it understands. Without it a mistyped option would go
// unnoticed and the command would run without it.
void Options::leftoverCheck() const {
    if (args_.empty()) return;
    const auto& first = args_.front();
    if (startsWith(first, "-")) throw Error::unknownOption(first);
    throw Error::unexpectedArgument(first);
}

// ---- AgentCLIArguments ----

std::string AgentCLIArguments::absolutePath(const std::string& text, const std::string& directory) {
    // Home-relative and absolute paths do not depend on the directory. An absolute path is
    // returned as typed; only a relative one is joined to the directory and standardized.
    if (startsWith(text, "~")) return expandTilde(text);
    if (startsWith(text, "/")) return text;
    return standardizePath(appendingPathComponent(directory, text));
}

std::map<std::string, std::string> AgentCLIArguments::literals(const std::vector<std::string>& assignments) {
    std::map<std::string, std::string> out;
    for (const auto& a : assignments) {
        // The split is at the first equals sign, so "a=b=c" gives the key a with the value "b=c",
        // and "a=" gives an empty value. A word without a key, such as "=x", is refused. If a key
        // is repeated, the last value wins.
        auto eq = a.find('=');
        if (eq == std::string::npos || eq == 0) throw Error::unexpectedArgument(a);
        out[a.substr(0, eq)] = a.substr(eq + 1);
    }
    return out;
}

AgentCLIAction AgentCLIArguments::action(std::vector<std::string> arguments, const std::string& wd) {
    if (arguments.empty()) throw Error::noCommand();
    std::string command = arguments.front();
    Options o(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    // Help and version are answered before the table is consulted and ignore any words after them.
    if (command == "--help" || command == "-h" || command == "help") return AgentCLIAction::help();
    if (command == "--version" || command == "-v" || command == "version") return AgentCLIAction::version();
    // "--help" or "-h" anywhere after a command word asks for that command's help.
    const auto& rest = o.arguments();
    // The command must have a help entry; for an unknown word this falls through to the unknown
    // command error at the end. It runs before the parsers, which would refuse "--help" as an
    // unknown option.
    if (AgentCLICommandHelp::find(command) && std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }))
        return AgentCLIAction::help(command);
// The table is included with the endpoint rows defined as nothing and each client verb as one test
// of the command word. Adding a verb to the table therefore needs a parser visible here that takes
// the options and the working directory.
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary)
#define PELORIN_CLIENT_VERB(Word, Parser) \
    if (command == Word) return Parser(o, wd);
#include "agent/AgentEndpointTable.inc"
    throw Error::unknownCommand(command);
}

// The options for all commands may stand anywhere on the line. They are taken out first, so that
// the commands, which refuse what they do not know, do not see them. The remaining words keep
// their order.
AgentCLIInvocation AgentCLIArguments::parse(std::vector<std::string> arguments, const std::string& wd,
                                            bool outputIsTerminal) {
    AgentCLIInvocation invocation;
    // JSON is the default when the output goes to a pipe or file, and "--json" can only turn it
    // on.
    invocation.wantsJSON = !outputIsTerminal;
    invocation.launchIfNeeded = true;
    invocation.socketPath = AgentSocketPath::standard();
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& arg = arguments[i];
        if (arg == "--json") {
            invocation.wantsJSON = true;
        } else if (arg == "--no-launch") {
            invocation.launchIfNeeded = false;
        } else if (arg == "--socket") {
            if (i + 1 >= arguments.size()) throw Error::missingValue("--socket");
            // Advancing the index skips the path, so it does not end up among the command's words.
            // If the option is repeated, the last path is used.
            invocation.socketPath = arguments[++i];
        } else {
            rest.push_back(arg);
        }
    }
    invocation.action = action(std::move(rest), wd);
    return invocation;
}

} // namespace pelorin
