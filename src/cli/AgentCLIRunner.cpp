/*
 * Carries one command from its words to an exit code. Parsing comes first, so bad arguments end
 * the run before anything is sent, and help and version are answered without a connection. Any
 * other command becomes one GET or POST on the agent socket, passed through exchange, which may
 * start the application and send again. The launch reports nothing back to exchange: whether it
 * worked shows in the second send. Usage and connection errors arrive as exceptions, and run turns
 * them into a message on the error stream and an exit code.
 */
#include "cli/AgentCLIRunner.h"

#include "agent/client/AgentCLIOutput.h"
#include "agent/wire/AgentSocketPath.h"
#include "cli/AgentCLIArguments.h"
#include "cli/AgentCLICommandHelp.h"
#include "cli/TerminalText.h"
#include "platform/InstanceLock.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

// Handed to posix_spawn, so the application inherits the client's environment, XDG_DATA_HOME
// included.
extern char** environ;

namespace pelorin {

namespace {

void complain(std::ostream& err, const std::string& text) {
    err << text << '\n';
    err.flush();
}

std::string selfExecutable() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned count.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

} // namespace

double AgentCLIRunner::timeout(const std::string& body) {
    // With the last argument false a body that does not parse, such as an empty one, gives a
    // discarded value instead of an exception, and the default applies.
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_discarded() && j.is_object()) {
        auto it = j.find("timeoutSeconds");
        if (it != j.end() && it->is_number()) return it->get<double>();
    }
    return defaultTimeoutSeconds;
}

AgentSocketResponse AgentCLIRunner::exchange(bool launchIfNeeded, const std::function<AgentSocketResponse()>& sending,
                                             const std::function<void()>& launching) {
    try {
        return sending();
    } catch (const AgentSocketClientError& error) {
        // A refused permission, for instance, is not cured by launching, so it goes to the caller
        // unchanged.
        if (!error.isRemediedByLaunching() || !launchIfNeeded) throw;
    }
    launching();
    // Outside the try block, so a second failure reaches the caller and cannot start another
    // launch.
    return sending();
}

std::string AgentCLIRunner::applicationPath() {
    // An empty PELORIN_APP counts as unset.
    if (const char* app = std::getenv("PELORIN_APP"); app && *app) return app;
    std::string self = selfExecutable();
    auto slash = self.rfind('/');
    // /opt/bin/pelorin gives /opt/bin and so /opt/bin/pelorin-app. When the own path cannot be
    // read, the current directory is used.
    std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "/" + applicationProgramName;
}

bool AgentCLIRunner::isPelorinRunning() {
    // Another user's or another data folder's application is not the one
    // this client talks to: only the holder of this data folder's lock is.
    return InstanceLock::isHeldElsewhere(AgentSocketPath::instanceLock());
}

void AgentCLIRunner::launchPelorinAndWait(const std::string& socketPath, std::ostream& err) {
    // A send has already failed here, yet the application may hold its lock without answering. No
    // second one is started; exchange still makes its second try.
    if (isPelorinRunning()) {
        complain(err, "Pelorin is already running, so it was not launched again.");
        return;
    }
    const std::string app = applicationPath();
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    // In a session of its own the application does not get the Ctrl-C or hang-up of the client's
    // terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_init(&actions);
    // If the application kept the client's output open, a program reading that output through a
    // pipe would see no end of it until the application quit.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string arg0 = app;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno, hence
    // strerror(rc).
    int rc = ::posix_spawn(&pid, app.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        complain(err, "Pelorin could not be launched: " + std::string(std::strerror(rc)));
        return;
    }
    // The steady clock keeps the wait at its length when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(launchWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (AgentSocketClient::isListening(socketPath)) return;
        // With WNOHANG waitpid returns 0 at once while the child runs, and its pid once it has
        // ended.
        int status = 0;
        // The application ended without opening its socket: stop waiting.
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollIntervalMilliseconds));
    }
}

AgentCLIExit AgentCLIRunner::run(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                                 bool outputIsTerminal) {
    return run(arguments, workingDirectory, outputIsTerminal, std::cout, std::cerr);
}

AgentCLIExit AgentCLIRunner::run(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                                 bool outputIsTerminal, std::ostream& out, std::ostream& err) {
    AgentCLIInvocation invocation;
    try {
        invocation = AgentCLIArguments::parse(arguments, workingDirectory, outputIsTerminal);
    } catch (const AgentCLIUsageError& error) {
        complain(err, error.message());
        return AgentCLIExit::usage;
    }
    switch (invocation.action.kind) {
    case AgentCLIAction::Kind::help:
        // A word without an entry gives null and so the whole help.
        if (const auto* command = AgentCLICommandHelp::find(invocation.action.command))
            out << command->text() << '\n';
        else
            out << helpText() << '\n';
        out.flush();
        return AgentCLIExit::success;
    case AgentCLIAction::Kind::version:
        out << version << '\n';
        out.flush();
        return AgentCLIExit::success;
    case AgentCLIAction::Kind::get:
    case AgentCLIAction::Kind::post: break;
    }
    const std::string method = invocation.action.kind == AgentCLIAction::Kind::get ? "GET" : "POST";
    const std::string& path = invocation.action.path;
    const std::string& body = invocation.action.body;
    AgentSocketResponse response;
    try {
        response = exchange(
            invocation.launchIfNeeded,
            [&] { return AgentSocketClient::send(method, path, body, invocation.socketPath, timeout(body)); },
            [&] { launchPelorinAndWait(invocation.socketPath, err); });
    } catch (const AgentSocketClientError& error) {
        complain(err, error.message());
        return AgentCLIExit::unreachable;
    }
    auto rendered = AgentCLIOutput::result(response, invocation.wantsJSON, path);
    // Words for a person: file names and tools' messages may hold control
    // characters, which are shown, not obeyed. JSON goes out as it came.
    if (outputIsTerminal && !invocation.wantsJSON) rendered.text = TerminalText::escaped(rendered.text);
    // A reply can carry a failing exit code without being an error: files that failed to compile
    // are reported on the normal output. A refusal goes to the error stream, as JSON too, and
    // leaves the normal output empty.
    if (rendered.isError) {
        complain(err, rendered.text);
    } else {
        out << rendered.text << '\n';
        out.flush();
    }
    return rendered.exit;
}

} // namespace pelorin
