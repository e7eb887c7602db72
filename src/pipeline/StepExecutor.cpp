/*
 * Copies one file to an output path on the shared worker pool, and supplies a run closure that
 * answers each tool request with a failure. The copy takes one of two routes. Where BeneathFolder
 * finds a write root for the output, the source is read into memory and written through folders
 * opened below that root; elsewhere it is copied to a hidden sibling, which is then renamed over
 * the output. Both routes refuse a folder standing at the output's name.
 */
#include "pipeline/StepExecutor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/BeneathFolder.h"
#include "platform/StagedFileName.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;

EngineOutcome copyNow(const std::string& from, const std::string& to) {
    using R = LPCompilerResultType;
    // Compares the strings as given: "a.css" and "./a.css" count as different, and the file is
    // then copied onto itself.
    if (from == to) {
        return EngineOutcome::withResult(
            R::success, {"This file's Output Action is set to \"Copy\", but its input and output paths are the same. "
                         "No copying occurred."});
    }
    std::error_code ec;
    // Follows links, so a link to a regular file is copied as that file's contents, with that
    // file's mode.
    const fs::file_status source = fs::status(from, ec);
    if (ec || !fs::is_regular_file(source)) {
        return EngineOutcome::failure(
            "Unable to copy this file because it could not be found at its input path. Refresh the project, then "
            "try again.");
    }
    const fs::path destination(to);
    if (std::optional<std::string> root = BeneathFolder::writeRootOf(to)) {
        // Inside a project: through folders opened without following a
        // link, replacing a link at the output's name, never writing
        // through it.
        std::string name;
        std::optional<BeneathFolder> top = BeneathFolder::open(*root, ec);
        // On success `name` is the output's last component, which the calls below resolve inside
        // the opened folder. When the root itself cannot be opened, `ec` still holds that error
        // for the message.
        std::optional<BeneathFolder> target =
            top ? BeneathFolder::openParentOf(*top, *root, to, true, name, ec) : std::nullopt;
        if (!target)
            return EngineOutcome::failure(
                "Unable to create the folder to which this file was to be copied. Verify that you have "
                "permission "
                "to write to that location and try again." +
                std::string(
                    ec == std::errc::too_many_symbolic_link_levels
                        ? " A symbolic link stands on the way, and outputs are never written through one."
                        : ""));
        if (const std::optional<struct stat> there = target->statAt(name); there && S_ISDIR(there->st_mode))
            return EngineOutcome::failure(
                "Unable to replace the folder at this file's output path with the file. Move that folder "
                "away or "
                "choose a different output path, then try again.");
        // A failed read leaves `bytes` empty and does not touch `ec`, so the message below picks
        // its detail by which of the two steps failed.
        const std::optional<std::string> bytes = AtomicFile::read(from);
        if (!bytes || !target->writeFile(name, *bytes, ec, static_cast<mode_t>(source.permissions()) & 07777))
            return EngineOutcome::failure(
                "Failed to copy this file to its output path. Verify that you have permission to write to "
                "that "
                "location, then try again. Error details: " +
                (bytes ? ec.message() : std::string("the file could not be read")));
        return EngineOutcome::withResult(R::success, {"Copied this file to its output path."});
    }
    const fs::path folder = destination.parent_path();
    // A bare name such as "out.css" has an empty parent and needs no folder made.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        ec.clear();
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) {
            return EngineOutcome::failure(
                "Unable to create the folder to which this file was to be copied. Verify that you have permission "
                "to write to that location and try again.");
        }
    }
    // Looks at the name itself without following it: a link to a folder is no folder here and gets
    // replaced by the rename.
    if (fs::is_directory(fs::symlink_status(destination, ec))) {
        // A folder where the output should go may hold the user's work.
        return EngineOutcome::failure(
            "Unable to replace the folder at this file's output path with the file. Move that folder away or "
            "choose a different output path, then try again.");
    }
    // Copied beside the output under a hidden name, then renamed over it, so
    // that readers never see half a file and a link standing at the output's
    // name is replaced, never written through; an existing output keeps its
    // mode.
    std::string temporary =
        (folder / ("." + destination.filename().string() + StagedFileName::newSuffix())).string();
    // O_EXCL makes a name already in use an error instead of opening that file, and 0600 keeps the
    // contents private until the final mode is set.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::string error;
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category()).message();
    } else {
        close(fd);
        // The empty file just created is already there, so without overwrite_existing this copy
        // would fail.
        fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
        struct stat existing {};
        // With an output of mode 0640 and a source of 0644 the result is 0640; with no output yet
        // it is 0644.
        const mode_t mode = ::stat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                                ? existing.st_mode & 07777
                                : static_cast<mode_t>(source.permissions()) & 07777;
        // Set before the rename, so the output never appears under its name with the temporary
        // 0600.
        if (!ec && ::chmod(temporary.c_str(), mode) != 0) ec = std::error_code(errno, std::generic_category());
        if (!ec) fs::rename(temporary, destination, ec);
        if (ec) {
            error = ec.message();
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
    }
    if (!error.empty()) {
        return EngineOutcome::failure(
            "Failed to copy this file to its output path. Verify that you have permission to write to that "
            "location, then try again. Error details: " + error);
    }
    return EngineOutcome::withResult(R::success, {"Copied this file to its output path."});
}

}  // namespace

StepExecutor::Run StepExecutor::doesNotLaunchATool() {
    // Captures nothing and takes its parameters by value, so the coroutine owns the step whose
    // name it reports, however late it runs.
    return [](ToolRunner::Request, ResolvedStep step) -> Task<EngineOutcome> {
        co_return EngineOutcome::failure("The processing step \"" + step.descriptor.displayName +
                                         "\" was asked to launch an external tool, which it never does. Please "
                                         "report this.");
    };
}

// The paths are moved into the closure, so the worker uses no string of the caller's.
Task<EngineOutcome> StepExecutor::copyFile(std::string from, std::string to) {
    // Named, not a temporary of the co_await expression: g++ 12 destroys
    // such temporaries twice when they own memory.
    auto copying = runOn(WorkerPool::shared(), [from = std::move(from), to = std::move(to)] {
        return copyNow(from, to);
    });
    co_return co_await copying;
}

}  // namespace pelorin
