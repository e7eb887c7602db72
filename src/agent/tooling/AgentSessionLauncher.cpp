/*
 * Starts a terminal on a freshly written session script. launch() checks the folder, sweeps old
 * scripts, writes the new one through writeScript() and create(), and hands the terminal's
 * argument list to startDetached(), which forks twice and learns over a pipe whether exec worked.
 * Failures are reported as AgentSessionLauncherError. The object holds just the script directory,
 * so the files in it are the state that launches share.
 */
#include "agent/tooling/AgentSessionLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "agent/tooling/AgentSessionLauncherError.h"
#include "agent/wire/AgentSocketPath.h"
#include "platform/Uuid.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

// Starts the program (an absolute path) in `folder` without waiting for it: a child that
// starts a grandchild in a new session and ends at once, so the terminal
// belongs to no one here and leaves no zombie. Returns an empty text or why
// the program could not be started.
std::string startDetached(const std::vector<std::string>& argv, const std::string& folder) {
    // Built before the fork, because allocating memory in the child is not async-signal-safe. The
    // pointers borrow from argv, and execv needs the closing null.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        // Kept at once, since close() may change errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::strerror(error);
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // nothing of ours reaches the terminal
        ::setsid();
        // The middle process exits right away, so the parent can reap it while the grandchild runs
        // on. Exit status 1 tells the parent that this second fork failed.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        int error = 0;
        if (::chdir(folder.c_str()) != 0) {
            error = errno;
        } else {
            // Not the application's ignored SIGPIPE: shells keep a signal
            // that was ignored when they started ignored for good.
            ::signal(SIGPIPE, SIG_DFL);
            ::execv(args[0], args.data());
            // Reached when execv has returned, which it does on failure alone.
            error = errno;
        }
        [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; otherwise it carries the error.
    int error = 0;
    // Blocks until the last write end closes, which is why the parent closes its own copy first.
    // Zero bytes mean that exec succeeded; a whole int is an errno, for example ENOENT for a
    // missing program.
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) return std::strerror(error);
    // A failed second fork sends nothing through the pipe and would look like success without this
    // check.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the process could not be started";
    return {};
}

}  // namespace

AgentSessionLauncher::AgentSessionLauncher(fs::path directory) : directory_(std::move(directory)) {}

fs::path AgentSessionLauncher::defaultDirectory() {
    return fs::path(AgentSocketPath::directory()) / directoryName;
}

void AgentSessionLauncher::launch(const std::string& command, const std::string& folder,
                                  const InstalledTerminal& terminal) const {
    // With an error code the check does not throw: a folder that cannot be examined counts as
    // unreachable, like one that is missing or is a file.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw AgentSessionLauncherError::folderUnreachable(folder);
    sweepStaleScripts();
    const fs::path script = writeScript(command, folder);
    // The program path comes first, as execv takes args[0] as the file to run.
    std::vector<std::string> argv{terminal.path};
    for (std::string& a : terminal.terminal.arguments(folder, {script.string()}))
        argv.push_back(std::move(a));
    const std::string failure = startDetached(argv, folder);
    if (!failure.empty()) throw AgentSessionLauncherError::terminalNotStarted(terminal.path, failure);
}

fs::path AgentSessionLauncher::writeScript(const std::string& command, const std::string& folder) const {
    std::error_code ec;
    fs::create_directories(directory_, ec);
    // Also narrows a directory that already existed, for example from 0755 to 0700.
    if (!ec) fs::permissions(directory_, static_cast<fs::perms>(fileMode), fs::perm_options::replace, ec);
    if (ec) throw AgentSessionLauncherError::directoryUnavailable(directory_.string(), ec.message());
    const std::string suffix = makeUuidString().substr(0, 8);
    std::string upper;
    for (char c : suffix) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Gives a name such as claude-1A2B3C4D.command. The sweep recognises scripts by this ending,
    // so the two must change together.
    fs::path file = directory_ / (command + "-" + upper + ".command");
    create(file, scriptText(command, folder));
    return file;
}

// Both values are quoted, so the outer sh expands nothing in them. The form ":-" falls back to
// /bin/sh when SHELL is unset and also when it is empty.
std::string AgentSessionLauncher::scriptText(const std::string& command, const std::string& folder) {
    return "#!/bin/sh\n"
           "#\n"
           "#  Written by Pelorin to start a coding agent in a project folder. Safe to delete.\n"
           "#\n"
           "\n"
           "cd " +
           singleQuoted(folder) +
           " || exit 1\n"
           "\n"
           "exec \"${SHELL:-/bin/sh}\" -l -i -c " +
           singleQuoted(command);
}

// Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string AgentSessionLauncher::singleQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void AgentSessionLauncher::create(const fs::path& file, const std::string& bytes) {
    // O_EXCL makes an existing name an error instead of replacing a script that a terminal may
    // still be reading.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
    if (fd < 0) throw AgentSessionLauncherError::scriptNotWritten(file.string(), std::strerror(errno));
    // The mode of a new file is narrowed by the umask; it must run.
    ::fchmod(fd, fileMode);
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(bytes.size()))
        throw AgentSessionLauncherError::scriptNotWritten(
            file.string(), "Only " + std::to_string(written) + " of " + std::to_string(bytes.size()) +
                               " bytes could be written.");
}

void AgentSessionLauncher::sweepStaleScripts() const {
    std::error_code ec;
    fs::directory_iterator it(directory_, ec);
    if (ec) return;
    // Files modified before this moment are stale: at 3600 seconds, one aged 61 minutes goes and
    // one aged 59 stays.
    const auto cutoff =
        fs::file_time_type::clock::now() - std::chrono::duration_cast<fs::file_time_type::duration>(
                                               std::chrono::duration<double>(staleAfterSeconds));
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".command")) continue;
        // A file whose time cannot be read is kept, and a failed removal does not stop the loop.
        std::error_code e;
        const auto modified = fs::last_write_time(entry.path(), e);
        if (!e && modified < cutoff) fs::remove(entry.path(), e);
    }
}

}  // namespace pelorin
