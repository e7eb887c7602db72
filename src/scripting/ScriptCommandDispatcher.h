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

#include "log/LPCompilerResultType.h"
#include "platform/Task.h"
#include "platform/Value.h"
#include "scripting/AgentToolingInstaller.h"

namespace pelorin {

class AgentCommandBroker;
class AgentCommandError;
class LPModelController;
class UserDefaults;

class ScriptCommandDispatcher {
  public:
    // What a bridged command answers.
    enum class Outcome { done = 0, couldNot = 1, failed = 2 };

    struct Host {
        // The application's command broker and model controller; null when
        // there is no application controller (yet).
        std::function<AgentCommandBroker*()> broker;
        std::function<LPModelController*()> model;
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

    // The commands, by name: the sixteen scripting commands, then
    // InstallAgentTooling (one Boolean: let Claude Code's sandbox reach the
    // socket) and UninstallAgentTooling, which answer their report as text.
    static const std::vector<std::string>& commandNames();

    // Runs the command; `reply` is called once, now or when the command's
    // work has been handed over. False (and no reply) for an unknown name.
    // An argument that is absent, null or of the wrong type counts as
    // absent.
    bool dispatch(const std::string& command, const std::vector<Value>& arguments, Reply reply);

    // A path argument: text only, a leading "~" expanded, symbolic links
    // resolved; "" stays "" and counts as given.
    static std::optional<std::string> path(const Value* value);
    static Outcome outcome(const AgentCommandError& error);

    // The project chosen with SelectProject (by uuid), if any.
    const std::string& selectedProjectUuid() const { return selectedProjectUuid_; }

  private:
    using Operation = std::function<Task<Outcome>(AgentCommandBroker&)>;
    void bridged(const std::string& actionPhrase, Operation operation, Reply reply);
    void bridgedPathCommand(const std::string& command, const Value* argument, Reply reply);
    Result rename(const Value* containingPath, const Value* toName);
    Result logMessage(const Value* body, const Value* title, const Value* type, const Value* projectName);
    Result activeProjectPath();
    Result tooling(bool install, const Value* allowingClaudeSandbox);
    void write(const std::string& line) const;

    Host host_;
    Output output_;
    std::string selectedProjectUuid_;
};

}  // namespace pelorin
