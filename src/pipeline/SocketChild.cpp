/*
 * Starts a program joined to us by a socket pair, of which pair[0] stays here and pair[1] goes to
 * the child. The descriptor actions, signal settings, arguments and environment are all prepared
 * first, then handed to a single posix_spawn call. Afterwards the child's end is closed here in
 * any case, and ours too if the start failed.
 */
#include "pipeline/SocketChild.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Process.h"
#include "platform/ReadSandbox.h"

extern char** environ;

namespace pelorin {

std::optional<SocketChild> SocketChild::spawn(const std::string& executable, std::vector<std::string> arguments,
                                              const Options& options, Failure* failure) {
    int pair[2];
    // Both ends close on exec, so other programs started meanwhile do not inherit them; the copy
    // that dup2 makes in the child lacks that flag and survives.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        if (failure) *failure = Failure{errno, true};
        return std::nullopt;
    }
    // The child performs these actions in the order they are added. The socket must be copied to
    // its final number before the closing step, which would otherwise close it first.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.onStandardStreams) {
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (options.quietOutput)
            for (int fd : {1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
        // Its socket, and nothing else of ours.
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    }
    if (options.workingDirectory)
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // An ignored signal stays ignored across exec, so a child of a process that ignores SIGPIPE
    // would ignore it too without this.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The attributes set above take effect only with their flags.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        // Zero makes the child's own pid the id of its new group.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    // A warm tool that comes with the build tools' rules starts through the
    // launcher, which keeps it to them and then becomes the tool (the same
    // process, which we supervise ourselves).
    std::string program = executable;
    const std::string& launcher = Process::childLauncherPath();
    if (options.environment && options.environment->contains(ToolRules::kVariable) && !launcher.empty()) {
        // The tool's own list stays whole behind the launcher's: {tool, -x} becomes {launcher,
        // --exec, executable, tool, -x}.
        arguments.insert(arguments.begin(), {launcher, "--exec", executable});
        program = launcher;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // All strings are built before any pointer to them is taken, since a growing vector would move
    // them.
    std::vector<std::string> variables;
    std::vector<char*> envp;
    if (options.environment) {
        variables.reserve(options.environment->size());
        for (const auto& [key, value] : *options.environment) {
            std::string variable = key;
            variable += '=';
            variable += value;
            variables.push_back(std::move(variable));
        }
        envp.reserve(variables.size() + 1);
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
    }

    pid_t child = 0;
    // posix_spawn returns the error number itself instead of setting errno.
    const int error = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(),
                                    options.environment ? envp.data() : environ);
    // While we held the child's end as well, reading ours would not report the end of the stream
    // when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (error != 0) {
        ::close(pair[0]);
        if (failure) *failure = Failure{error, false};
        return std::nullopt;
    }
    // Nothing here closes the descriptor or waits for the process later: both pass to the caller.
    return SocketChild{child, pair[0]};
}

}  // namespace pelorin
