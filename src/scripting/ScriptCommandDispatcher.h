#pragma once
// The scripting commands: each named command with its positional arguments
// is carried out against the running application, and answers a number, a
// text or nothing. The nine commands that change projects or file watching
// go through the agent command broker, like the agent interface; the others
// work on their own. No command fails towards the script: every failure
// shows only in the answer and in one line written to the process's
// standard output. Knows nothing of D-Bus (ScriptingBridge serves it there).
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/tooling/AgentToolingInstaller.h"
#include "log/LPCompilerResultType.h"
#include "platform/Task.h"
#include "platform/Value.h"

namespace pelorin {

class AgentCommandBroker;
class AgentCommandError;
class ModelController;
class LPProject;
class UserDefaults;

class ScriptCommandDispatcher {
public:
    // What a bridged command answers.
    enum class Outcome { done = 0, couldNot = 1, failed = 2 };

    struct Host {
        // The application's command broker and model controller; null when
        // there is no application controller (yet).
        std::function<AgentCommandBroker*()> broker;
        std::function<ModelController*()> model;
        // Adds a message of the script's own to the application's log.
        std::function<void(const std::string& title, const std::string& message,
                           const std::string& projectName, LPCompilerResultType type)>
            logMessage;
        // The user's preferences; may be null.
        UserDefaults* defaults = nullptr;
        // The coding-agent tooling of this user and program; empty: the
        // tooling commands answer that there is none.
        std::function<AgentToolingInstaller()> toolingInstaller;
        // The window's commands that fill projects (windowCommandNames());
        // answers a number. Empty: those commands are not answered.
        std::function<std::optional<Value>(const std::string& command, const std::vector<Value>& arguments)>
            windowCommand;
        // The current project (the one the preview serves), and making a
        // project current. Empty: there is none, and selecting only finds
        // the project.
        std::function<LPProject*()> currentProject;
        std::function<void(LPProject*)> selectProject;
        // The live preview. Each empty: the commands answer as if no
        // preview server ran.
        // Opens the current project's preview in the first of `browsers`
        // (desktop entries) installed here, or in the desktop's default
        // browser when none is; `addressType` is a kind of preview address
        // (1 network name, 2 network address, 3 loopback).
        std::function<void(const std::vector<std::string>& browsers, int addressType)> previewInBrowser;
        // Refreshes the connected pages, after `delaySeconds` when given.
        std::function<void(bool allowInjection, std::optional<double> delaySeconds)> refreshBrowsers;
        // The preview servers' state: 0 not running, 2 starting, 4 running.
        std::function<int()> serverState;
        // The preview address of one kind (1 network name, 2 network
        // address, 4 localhost), never another kind in its place; nothing
        // when there is none.
        std::function<std::optional<std::string>(int addressType)> previewAddress;
    };

    // InstallBourbonFiles, InstallBittersFiles (project path, folder),
    // InstallSusyFiles (project path, version, folder), InstallFoundation
    // (project path, install kind, empty the folder first) and
    // MakeNewProjectFromTemplate (kit, folder).
    static const std::vector<std::string>& windowCommandNames();

    // A number or a text; nullopt: nothing.
    using Result = std::optional<Value>;
    using Reply = std::function<void(Result)>;
    // One line for the process's output (standard output by default).
    using Output = std::function<void(const std::string& line)>;

    explicit ScriptCommandDispatcher(Host host, Output output = {});

    // Runs the command; `reply` is called once, now or when the command's
    // work has been handed over. False (and no reply) for an unknown name.
    // An argument that is absent, null or of the wrong type counts as
    // absent.
    bool dispatch(const std::string& command, const std::vector<Value>& arguments, Reply reply);

    // A path argument: text only, a leading "~" expanded, symbolic links
    // resolved; "" stays "" and counts as given.
    static std::optional<std::string> path(const Value* value);
    static Outcome outcome(const AgentCommandError& error);

    // The browsers PreviewInBrowser opens in, best first: the desktop entry
    // named by `desktopEntry` when that is non-empty text, else those of the
    // browser named by `word` (any case); empty for the desktop's default.
    static std::vector<std::string> previewBrowsers(const Value* word, const Value* desktopEntry);

private:
    using Operation = std::function<Task<Outcome>(AgentCommandBroker&)>;
    void bridged(const std::string& actionPhrase, const Operation& operation, Reply reply);
    void bridgedPathCommand(const std::string& command, const Value* argument, Reply reply);
    Result rename(const Value* containingPath, const Value* toName);
    Result logMessage(const Value* body, const Value* title, const Value* type, const Value* projectName);
    Result activeProjectPath();
    Result serverAddress(const Value* addressType);
    Result tooling(bool install, const Value* allowingClaudeSandbox);
    void write(const std::string& line) const;

    Host host_;
    Output output_;
};

}  // namespace pelorin
