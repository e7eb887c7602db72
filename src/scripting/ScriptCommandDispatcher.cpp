/*
 * Carries out script commands given by name and answers each through a reply callback. dispatch
 * picks the handler: commands that need the broker go through bridged, which starts a task and may
 * reply after dispatch has returned, while the others work out their result on the spot. The
 * application is reached through the callbacks in host_, each of which may be unset and is tested
 * before use. What went wrong is written as a line to output_, and the script gets a number, a
 * text or an empty result.
 */
#include "scripting/ScriptCommandDispatcher.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "agent/answers/AgentCommandBroker.h"
#include "agent/answers/AgentCommandError.h"
#include "agent/wire/AgentWorkRequests.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/Utf8.h"
#include "platform/store/ObjectContext.h"
#include "scripting/AgentToolingOffer.h"
#include "shared/DefaultsKeys.h"

namespace pelorin {

namespace {

using Outcome = ScriptCommandDispatcher::Outcome;

// Action phrases are appended to this and must read on from "to", as in "refresh every project and
// framework".
const std::string kReceived = "Received a script command to ";

std::string quotedPath(const std::string& path) { return "\"" + path + "\""; }

// An index past the end and a null value both give a null pointer, so handlers have one test for
// "not given". The pointer leads into the caller's vector; work that may go on after dispatch
// returns has to copy the value, as path does by returning a string.
const Value* argument(const std::vector<Value>& arguments, std::size_t index) {
    if (index >= arguments.size() || arguments[index].isNull()) return nullptr;
    return &arguments[index];
}

const std::string* text(const Value* value) { return value ? value->stringPtr() : nullptr; }

// Scripts may send whole numbers as reals: 2.0 gives 2, while 2.5, NaN and infinity give nothing.
// The bound of 1e15 keeps the cast within the range of the integer type and below 2^53, where a
// double still holds each whole number exactly.
std::optional<std::int64_t> integer(const Value* value) {
    if (!value) return std::nullopt;
    if (const auto* i = value->integerPtr()) return *i;
    if (const auto* d = value->realPtr())
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 1e15)
            return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

// The enumerator's numeric value is what the script receives, so renumbering Outcome changes the
// answers scripts see.
Value number(Outcome outcome) { return Value(static_cast<int>(outcome)); }

// The bridged operations. Each takes its values by copy: they live in the
// coroutine's frame while it waits.
Task<Outcome> refreshProject(AgentCommandBroker& broker, std::string path) {
    // The report is not passed on: a wait that ends without an exception counts as done, and an
    // exception leaves the coroutine for the error callback in bridged. The other operations that
    // wait on the broker work the same way.
    Task<AgentWorkReport> work = broker.refresh(AgentRefreshRequest(std::move(path), false));
    co_await work;
    co_return Outcome::done;
}

Task<Outcome> refreshAll(AgentCommandBroker& broker) {
    // The empty path is what tells this request apart from the one for a single project.
    Task<AgentWorkReport> work = broker.refresh(AgentRefreshRequest(std::nullopt, false));
    co_await work;
    co_return Outcome::done;
}

Task<Outcome> addFolder(AgentCommandBroker& broker, std::string path, bool asFramework) {
    Task<AgentProjectSummary> work = broker.addProject(std::move(path), asFramework, 600);
    co_await work;
    co_return Outcome::done;
}

Task<Outcome> processFile(AgentCommandBroker& broker, std::string path) {
    Task<AgentWorkReport> work =
        broker.process(AgentProcessRequest({std::move(path)}, AgentProcessMode::exactly, false));
    co_await work;
    co_return Outcome::done;
}

Task<Outcome> buildProject(AgentCommandBroker& broker, std::string path) {
    Task<AgentWorkReport> work = broker.build(AgentBuildRequest(std::move(path), std::nullopt, false));
    co_await work;
    co_return Outcome::done;
}

// Wraps an outcome that is already known, so that operations with nothing to wait for have the
// same type as those that wait. Their work is done, or has thrown, before the task exists.
Task<Outcome> finished(Outcome outcome) { co_return outcome; }

// Throws instead of returning null, so callers can use the result unchecked. A missing model gives
// the same error as a path outside any project, and outcome turns it into couldNot.
LPProject* projectContaining(ModelController* model, const std::string& path) {
    LPProject* project =
        model ? ModelLookups::projectContaining(path, false, model->contexts().mainContext()).project
              : nullptr;
    if (!project) throw AgentCommandError::noProjectAtPath(path);
    return project;
}

// The text's code points; bytes that are no well-formed UTF-8 are dropped.
std::u32string utf8ToScalars(const std::string& text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 0xC3 shifted right by 5 is 6, so two
        // bytes. A continuation byte such as 0x80 fits no pattern and gets 0.
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        // The length is compared with the remaining text before the sequence is cut out, so one
        // broken off at the end is rejected too. A rejected lead costs one byte, not the whole
        // sequence: of C3 41 the C3 is dropped and the 41 is read afresh as "A".
        if (length == 0 || i + length > text.size() ||
            !isValidUtf8(std::string_view(text).substr(i, length))) {
            ++i;
            continue;
        }
        // The mask strips the length bits from the lead byte: 0x7F >> 2 is 0x1F for two bytes,
        // 0x0F for three, 0x07 for four. Each further byte adds six bits. C3 A9 gives 3, then 3 <<
        // 6 | 0x29, which is 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += c;
        i += length;
    }
    return out;
}

std::string scalarsToUtf8(const std::u32string& scalars) {
    std::string out;
    for (char32_t c : scalars) appendUtf8(out, c);
    return out;
}

// Unlike integer, this keeps fractions, so 2.5 stays 2.5 and does not match a whole number it is
// compared with.
std::optional<double> realNumber(const Value* value) {
    if (!value) return std::nullopt;
    if (const auto* i = value->integerPtr()) return static_cast<double>(*i);
    if (const auto* d = value->realPtr()) return *d;
    return std::nullopt;
}

// Whitespace and line breaks off both ends, then every control, line-break
// or unassigned character out of the text.
std::string cleanedName(const std::string& name) {
    std::u32string scalars = utf8ToScalars(name);
    auto isSpace = [](char32_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
               c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
               c == 0x202F || c == 0x205F || c == 0x3000;
    };
    // The range runs from first up to but not including last. For a name of nothing but white
    // space the two meet, and the result is empty, which rename refuses.
    std::size_t first = 0, last = scalars.size();
    while (first < last && isSpace(scalars[first])) ++first;
    while (last > first && isSpace(scalars[last - 1])) --last;
    std::u32string kept;
    // Characters inside the name are removed, not replaced by a space: "My", a tab and "App"
    // become "MyApp".
    for (std::size_t i = first; i < last; ++i) {
        const char32_t c = scalars[i];
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        const bool lineBreak = c == 0x85 || c == 0x2028 || c == 0x2029;
        // Covers surrogates, the noncharacters and values beyond Unicode's range. Masking with
        // 0xFFFE catches the last two code points of each plane, such as U+FFFE and U+1FFFF. Other
        // code points without an assigned character are kept.
        const bool illegal = (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF) ||
                             (c & 0xFFFE) == 0xFFFE || c > 0x10FFFF;
        if (!control && !lineBreak && !illegal) kept += c;
    }
    return scalarsToUtf8(kept);
}

}  // namespace

ScriptCommandDispatcher::ScriptCommandDispatcher(Host host, Output output)
    : host_(std::move(host)), output_(std::move(output)) {
    // Filled in here so that write and the callbacks in bridged can call output_ without testing
    // it.
    if (!output_) output_ = [](const std::string& line) { std::cout << line << std::endl; };
}

void ScriptCommandDispatcher::write(const std::string& line) const { output_(line); }

// Keeps "not given" apart from "given but empty": a missing or non-text value gives nullopt, which
// callers report as a missing parameter, while empty text stays empty and skips the tilde and
// symlink steps. Other paths are resolved first, so lookups and messages both use the resolved
// form.
std::optional<std::string> ScriptCommandDispatcher::path(const Value* value) {
    const std::string* given = text(value);
    if (!given) return std::nullopt;
    if (given->empty()) return std::string();
    return resolveSymlinksInPath(expandTilde(*given));
}

// Sorts the broker's errors into the two answers a script can tell apart; a path in no project is
// couldNot, a path that is no folder is failed. The switch has no default, which lets a compiler
// warn when a new case is not sorted; the return after it covers values outside the list.
ScriptCommandDispatcher::Outcome ScriptCommandDispatcher::outcome(const AgentCommandError& error) {
    using C = AgentCommandError::Case;
    switch (error.which()) {
        case C::noProjectAtPath:
        case C::noFileAtPath:
        case C::alreadyInAProject:
        case C::modelIsIndexing:
        case C::notAdded:
            return Outcome::couldNot;
        case C::notAFolder:
        case C::folderNameHoldsSeparator:
        case C::projectIsBuilding:
        case C::buildRefused:
        case C::foldersSpanProjects:
            return Outcome::failed;
    }
    return Outcome::failed;
}

// Runs an operation on the broker and turns its end into a number for the script. A missing
// broker, an exception thrown while the operation is being set up and one thrown during the work
// each lead to a written line and a reply, so the script is not left without an answer on these
// paths.
void ScriptCommandDispatcher::bridged(const std::string& actionPhrase, const Operation& operation,
                                      Reply reply) {
    AgentCommandBroker* broker = host_.broker ? host_.broker() : nullptr;
    if (!broker) {
        write(kReceived + actionPhrase + ", but Pelorin has no app controller to carry it out.");
        reply(number(Outcome::failed));
        return;
    }
    // The work may end after this dispatcher is gone: the callbacks keep
    // what they use.
    auto onError = [write = output_, actionPhrase, reply](const std::exception_ptr& e) {
        const std::string lead = kReceived + actionPhrase + ", but it could not be carried out. ";
        // Rethrowing is how the stored exception gets back its type. AgentCommandError is caught
        // first because its case decides between couldNot and failed; anything else counts as
        // failed.
        try {
            std::rethrow_exception(e);
        } catch (const AgentCommandError& error) {
            write(lead + error.errorDescription());
            reply(number(outcome(error)));
        } catch (const std::exception& error) {
            write(lead + error.what());
            reply(number(Outcome::failed));
        } catch (...) {
            write(lead + "An unknown error occurred.");
            reply(number(Outcome::failed));
        }
    };
    Task<Outcome> task;
    try {
        // The operation may throw before it yields a task, as selecting or building does when no
        // project contains the path. Such an error takes the same route as one raised during the
        // work.
        task = operation(*broker);
    } catch (...) {
        onError(std::current_exception());
        return;
    }
    // The reply can be moved here because onError took its own copy when it was created.
    task.start([reply = std::move(reply)](Outcome o) { reply(number(o)); }, std::move(onError));
}

void ScriptCommandDispatcher::bridgedPathCommand(const std::string& command, const Value* argument,
                                                 Reply reply) {
    // missingLine completes the sentence begun by kReceived when no path came; phrase builds the
    // action text for a given path, which bridged uses in its error lines.
    struct PathCommand {
        const char* missingLine;
        std::function<std::string(const std::string&)> phrase;
    };
    static const std::map<std::string, PathCommand> table{
        {"RefreshProject",
         {"refresh a project or framework, but no path parameter was received.",
          [](const std::string& p) { return "refresh the project containing " + quotedPath(p); }}},
        {"SelectProject",
         {"select a project or framework, but no path parameter was included.",
          [](const std::string& p) { return "select the project containing " + quotedPath(p); }}},
        {"AddProject",
         {"add a path as a new project, but the supplied path parameter was missing.",
          [](const std::string& p) { return "add " + quotedPath(p) + " as a project"; }}},
        {"AddFramework",
         {"add a path as a new framework, but the supplied path parameter was missing.",
          [](const std::string& p) { return "add " + quotedPath(p) + " as a framework"; }}},
        {"ProcessFile",
         {"process a file, but the command was malformed because the path parameter was missing.",
          [](const std::string& p) { return "process the file at " + quotedPath(p); }}},
        {"BuildProject",
         {"build a project or framework, but no path parameter was received.",
          [](const std::string& p) { return "build the project containing " + quotedPath(p); }}},
    };
    // at throws for a name that is not in the table, so each command that dispatch sends here
    // needs an entry. A new one also needs its own branch below, since the last else builds the
    // project for whatever is left.
    const PathCommand& entry = table.at(command);
    std::optional<std::string> given = path(argument);
    if (!given) {
        write(kReceived + entry.missingLine);
        reply(number(Outcome::failed));
        return;
    }
    const std::string p = *given;
    // This object ends with the method, possibly while the work still runs. The lambdas are
    // therefore plain functions that pass p by value into a coroutine; a lambda that was itself a
    // coroutine would lose its captures at the first real wait.
    Operation operation;
    if (command == "RefreshProject") {
        operation = [p](AgentCommandBroker& b) { return refreshProject(b, p); };
    } else if (command == "SelectProject") {
        // Capturing this relies on bridged calling the operation before it returns. Lookup and
        // selection both happen in that call, and nothing in the finished task refers to the
        // dispatcher.
        operation = [this, p](AgentCommandBroker&) {
            LPProject* project = projectContaining(host_.model ? host_.model() : nullptr, p);
            if (host_.selectProject) host_.selectProject(project);
            return finished(Outcome::done);
        };
    } else if (command == "AddProject" || command == "AddFramework") {
        const bool framework = command == "AddFramework";
        operation = [p, framework](AgentCommandBroker& b) { return addFolder(b, p, framework); };
    } else if (command == "ProcessFile") {
        operation = [p](AgentCommandBroker& b) { return processFile(b, p); };
    } else {
        operation = [this, p](AgentCommandBroker& b) {
            // Called for its exception: a path outside any project ends here with noProjectAtPath,
            // before a build is requested. The project it returns is not needed.
            projectContaining(host_.model ? host_.model() : nullptr, p);
            return buildProject(b, p);
        };
    }
    bridged(entry.phrase(p), operation, std::move(reply));
}

// Returns false for a command it does not know, with reply left uncalled so that the caller can
// answer. True means that the command was taken on, not that it succeeded; for bridged commands
// the reply may still be to come.
bool ScriptCommandDispatcher::dispatch(const std::string& command, const std::vector<Value>& arguments,
                                       Reply reply) {
    const Value* first = argument(arguments, 0);
    if (command == "RefreshProject" || command == "SelectProject" || command == "AddProject" ||
        command == "AddFramework" || command == "ProcessFile" || command == "BuildProject") {
        bridgedPathCommand(command, first, std::move(reply));
    } else if (command == "RefreshAllProjects") {
        bridged(
            "refresh every project and framework", [](AgentCommandBroker& b) { return refreshAll(b); },
            std::move(reply));
    } else if (command == "PauseFileWatching" || command == "UnpauseFileWatching") {
        const bool pause = command == "PauseFileWatching";
        bridged(
            pause ? "pause file watching" : "resume file watching",
            [pause](AgentCommandBroker& b) {
                // Asking for the state that already holds changes nothing and answers couldNot, so
                // a script can tell whether its own call paused the watching.
                if (b.isFileWatchingPaused() == pause) return finished(Outcome::couldNot);
                b.setFileWatching(pause);
                return finished(Outcome::done);
            },
            std::move(reply));
    } else if (command == "RenameProject") {
        reply(rename(first, argument(arguments, 1)));
    } else if (command == "PreviewInBrowser") {
        // Kinds 2 and 3 as they are; anything else is the network name.
        const std::optional<std::int64_t> type = integer(argument(arguments, 1));
        const int addressType = type == 2 || type == 3 ? static_cast<int>(*type) : 1;
        if (host_.previewInBrowser) host_.previewInBrowser(previewBrowsers(first, argument(arguments, 2)), addressType);
        // An empty result, sent whether or not the host has a callback for previews.
        reply(std::nullopt);
    } else if (command == "RefreshBrowsers") {
        const std::string* type = text(first);
        // Compared without regard to ASCII case; any other word, or none, leaves injection off.
        const bool allowInjection = type && asciiLowercased(*type) == "injectstylesheets";
        // A delay of 1 to 9 seconds; any other is none.
        std::optional<double> delay;
        const std::optional<std::int64_t> seconds = integer(argument(arguments, 1));
        // Both ends count: 1 and 9 are taken, 0 and 10 are not. A delay of 2.5 is dropped as well,
        // because integer gives nothing for a fraction.
        if (seconds && *seconds >= 1 && *seconds <= 9) delay = static_cast<double>(*seconds);
        if (host_.refreshBrowsers) host_.refreshBrowsers(allowInjection, delay);
        reply(std::nullopt);
    } else if (command == "ServerStatus") {
        // -1 only without an application.
        if (!(host_.broker && host_.broker()))
            reply(Value(-1));
        else
            reply(Value(host_.serverState ? host_.serverState() : 0));
    } else if (command == "ServerAddress") {
        reply(serverAddress(first));
    } else if (command == "GetActiveProjectPath") {
        reply(activeProjectPath());
    } else if (command == "LogMessage") {
        reply(logMessage(first, argument(arguments, 1), argument(arguments, 2), argument(arguments, 3)));
    } else if (command == "InstallAgentTooling" || command == "UninstallAgentTooling") {
        reply(tooling(command == "InstallAgentTooling", first));
    } else if (host_.windowCommand && std::find(windowCommandNames().begin(), windowCommandNames().end(), command) !=
                                           windowCommandNames().end()) {
        // Reached just for the names in windowCommandNames, and with the whole argument list. When
        // the host has no such callback, these names count as unknown and dispatch returns false.
        reply(host_.windowCommand(command, arguments));
    } else {
        return false;
    }
    return true;
}

const std::vector<std::string>& ScriptCommandDispatcher::windowCommandNames() {
    static const std::vector<std::string> names = {"InstallBourbonFiles", "InstallBittersFiles", "InstallSusyFiles",
                                                   "InstallFoundation", "MakeNewProjectFromTemplate"};
    return names;
}

ScriptCommandDispatcher::Result ScriptCommandDispatcher::tooling(bool install,
                                                                 const Value* allowingClaudeSandbox) {
    // Both are required, even for an install, which does not use the defaults. The script gets the
    // text "error" instead of a report.
    if (!host_.toolingInstaller || !host_.defaults) return Value(std::string("error"));
    const AgentToolingInstaller installer = host_.toolingInstaller();
    // A missing value or one that cannot be read as a boolean counts as no, so the sandbox is
    // opened up just on an explicit yes. An uninstall ignores the value.
    const bool allow = allowingClaudeSandbox && allowingClaudeSandbox->toBool().value_or(false);
    const AgentToolingOffer::Message message = install
                                                   ? AgentToolingOffer::install(installer, allow)
                                                   : AgentToolingOffer::uninstall(installer, *host_.defaults);
    // The log entry needs a running application, for which the broker stands here; the script gets
    // the same title and text either way.
    if (host_.logMessage && host_.broker && host_.broker())
        host_.logMessage(message.title, message.text, "", LPCompilerResultType::success);
    return Value(message.title + "\n\n" + message.text);
}

// Answers 0 when renamed, 1 when no project contains the path, 2 when nothing is left of the name
// after cleaning, and 3 when a parameter or the application is missing. The project is looked up
// before the name is judged, so an unusable name for an unknown path gives 1, not 2.
ScriptCommandDispatcher::Result ScriptCommandDispatcher::rename(const Value* containingPath,
                                                                const Value* toName) {
    const std::string lead = kReceived + "rename a project or framework, but ";
    std::optional<std::string> p = path(containingPath);
    if (!p) {
        write(lead + "no path parameter was included.");
        return Value(3);
    }
    const std::string* name = text(toName);
    if (!name) {
        write(lead + "the proposed new name was missing.");
        return Value(3);
    }
    const std::string cleaned = cleanedName(*name);
    ModelController* model = host_.model ? host_.model() : nullptr;
    // The broker takes no part in the rename; its presence is the sign that there is an
    // application.
    if (!model || !(host_.broker && host_.broker())) {
        write(lead + "Pelorin has no app controller to carry it out.");
        return Value(3);
    }
    LPProject* project = ModelLookups::projectContaining(*p, false, model->contexts().mainContext()).project;
    if (!project) {
        write(kReceived + "rename the project containing " + quotedPath(*p) +
              ", but it could not be carried out. " +
              AgentCommandError::noProjectAtPath(*p).errorDescription());
        return Value(1);
    }
    if (cleaned.empty()) {
        write(lead + "the proposed name was invalid.");
        return Value(2);
    }
    // The name and the mark that the user chose it are set together, and the context processes
    // both changes before the rewrite of the settings file is queued.
    project->setDisplayValue(cleaned);
    project->setDisplayValueWasSetByUser(true);
    if (ObjectContext* context = model->contexts().mainContext()) context->processPendingChanges();
    model->configFiles().queueSettingsFileRewrite(project);
    return Value(0);
}

// The text "error" means that there is no application. An empty text means that there is one, but
// no current project, root folder or path.
ScriptCommandDispatcher::Result ScriptCommandDispatcher::activeProjectPath() {
    ModelController* model = host_.model ? host_.model() : nullptr;
    if (!model || !(host_.broker && host_.broker())) return Value(std::string("error"));
    LPProject* project = host_.currentProject ? host_.currentProject() : nullptr;
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    return Value(rootPath.value_or(""));
}

ScriptCommandDispatcher::Result ScriptCommandDispatcher::serverAddress(const Value* addressType) {
    // Without an application the result is empty, which differs from the empty text given when the
    // address asked for does not exist.
    if (!(host_.broker && host_.broker())) return std::nullopt;
    // The saved preference steps in when the script's type is missing or no whole number, not when
    // it is merely unknown: 7 leads to kind 1 whatever the preference says. A 3 from either source
    // asks previewAddress for kind 4.
    std::optional<std::int64_t> type = integer(addressType);
    if (!type && host_.defaults) type = host_.defaults->integerForKey(DefaultsKeys::previewServerAddressType);
    // 3 is the localhost address here, 2 the network address, anything
    // else the network name; no such address is empty text.
    const int kind = type == 3 ? 4 : type == 2 ? 2 : 1;
    std::optional<std::string> address = host_.previewAddress ? host_.previewAddress(kind) : std::nullopt;
    return Value(address.value_or(""));
}

std::vector<std::string> ScriptCommandDispatcher::previewBrowsers(const Value* word, const Value* desktopEntry) {
    // An explicit desktop entry wins over the browser word and is returned as the one candidate,
    // without being checked against the table.
    if (const std::string* entry = text(desktopEntry); entry && !entry->empty()) return {*entry};
    const std::string* name = text(word);
    if (!name) return {};
    // The browsers a script may name, by the desktop entries they install
    // here; a browser made for no desktop of this system opens the default.
    static const std::map<std::string, std::vector<std::string>> entries = {
        {"safari", {}},
        {"chrome", {"google-chrome.desktop"}},
        {"firefox", {"firefox.desktop", "firefox-esr.desktop"}},
        {"opera", {"opera.desktop"}},
        {"webkitnightly", {}},
        {"chromecanary", {"google-chrome-unstable.desktop"}},
        {"chromium", {"chromium.desktop", "chromium-browser.desktop"}},
        {"firefoxde", {"firefox-developer-edition.desktop"}},
        {"safaritechpreview", {}},
        {"blisk", {"blisk.desktop"}},
        {"vivaldi", {"vivaldi-stable.desktop"}},
        {"brave", {"brave-browser.desktop"}},
    };
    // Lower-casing lets "Chrome" find "chrome". A word that is not in the table gives the same
    // empty list as "safari" does.
    auto found = entries.find(asciiLowercased(*name));
    return found == entries.end() ? std::vector<std::string>{} : found->second;
}

// The result is empty on each path, so a script cannot see from it that a message was refused; the
// written line is the one sign.
ScriptCommandDispatcher::Result ScriptCommandDispatcher::logMessage(const Value* body, const Value* title,
                                                                    const Value* type,
                                                                    const Value* projectName) {
    const std::string titleText = text(title) ? *text(title) : "";
    const std::string bodyText = text(body) ? *text(body) : "";
    const std::string project = text(projectName) ? *text(projectName) : "";
    LPCompilerResultType resultType = LPCompilerResultType::success;
    if (type) {
        // An empty optional equals neither number, so a type that is not numeric leaves the
        // message a success, as do 1 and 2.5. A real 2.0 makes it a warning.
        std::optional<double> n = realNumber(type);
        if (n == 2) resultType = LPCompilerResultType::warning;
        if (n == 3) resultType = LPCompilerResultType::error;
    }
    const bool hasApplication = host_.broker && host_.broker() && host_.logMessage;
    // A missing title and a missing application share one line. The body is tested after them, so
    // a message lacking both title and body is reported for its title.
    if (!hasApplication || titleText.empty()) {
        write(
            "Pelorin received a script command to log a message, but the message title text was empty, or "
            "Pelorin has no app controller. Operation aborted.");
        return std::nullopt;
    }
    if (bodyText.empty()) {
        write(
            "Pelorin received a script command to log a message, but the message body text was empty. "
            "Operation aborted.");
        return std::nullopt;
    }
    host_.logMessage(titleText, bodyText, project, resultType);
    return std::nullopt;
}

}  // namespace pelorin
