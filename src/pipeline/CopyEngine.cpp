/*
 * Copies one file as an in-process plan step, or the contents of one folder into another. For a
 * single file the plan just holds the two paths, and the copying happens in StepExecutor once the
 * plan's lambda is run. The folder copy lists the source tree before it writes anything, then
 * makes the folders, then places the files. Paths below the destination are checked for symbolic
 * links on the way, because a write through a link would land outside the folder.
 */
#include "pipeline/CopyEngine.h"

#include <optional>
#include <string>
#include <vector>

#include "pipeline/StepContext.h"
#include "pipeline/StepExecutor.h"

namespace pelorin {

namespace {

// The first symbolic link on the way from `destination` down to `item`
// (the item itself included), or nothing. A folder copied into holds such
// links when it came from elsewhere, and whatever is written through one
// lands where it leads.
std::optional<std::filesystem::path> linkOnTheWay(const std::filesystem::path& destination,
                                                  const std::filesystem::path& item) {
    namespace fs = std::filesystem;
    // The destination itself is not tested, so it may be a link. For "/out" and "/out/a/b.txt" the
    // tested paths are "/out/a" and "/out/a/b.txt".
    fs::path at = destination;
    for (const fs::path& part : item.lexically_relative(destination)) {
        at /= part;
        std::error_code ec;
        // symlink_status looks at the entry itself, where status would follow the link and hide
        // it. A path that does not exist yet counts as no link.
        if (fs::is_symlink(fs::symlink_status(at, ec))) return at;
    }
    return std::nullopt;
}

std::string throughLink(const std::filesystem::path& link) {
    return " because a symbolic link stands at \"" + link.string() +
           "\", and nothing is copied through one. Remove the link, then try again.";
}

}  // namespace

EngineStepPlan CopyEngine::makePlan(const std::string& inputPath, const std::string& outputPath) {
    // The strings are captured by value, since the lambda may run after the caller's references
    // are gone.
    return EngineStepPlan::runInProcess([inputPath, outputPath] { return copy(inputPath, outputPath); });
}

// Parameters are taken by value so that they live in the coroutine's frame; references could
// dangle once it is suspended.
Task<EngineOutcome> CopyEngine::copy(std::string from, std::string to) {
    Task<EngineOutcome> copying = StepExecutor::copyFile(std::move(from), std::move(to));
    co_return co_await copying;
}

void CopyEngine::deepCopyContentsOfFolder(const std::filesystem::path& source,
                                          const std::filesystem::path& destination) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Without the follow_directory_symlink option the walk does not descend into linked folders,
    // so a link back to a parent cannot make it endless.
    fs::recursive_directory_iterator walk(source, fs::directory_options::none, ec);
    if (ec)
        throw DeepCopyError("The contents of \"" + source.string() +
                            "\" could not be enumerated. Verify that the location is reachable and that you have "
                            "permission to access it.");
    std::vector<fs::path> folders, files;
    folders.reserve(50);
    files.reserve(50);
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(ec)) {
        if (ec)
            throw DeepCopyError("The contents of \"" + source.string() +
                                "\" could not be enumerated. Verify that the location is reachable and that you "
                                "have permission to access it.");
        // The status of the entry itself is asked for, so a link to a folder lands in `files` and
        // is later recreated as a link.
        const fs::file_status status = walk->symlink_status(ec);
        if (ec)
            throw DeepCopyError("Unable to determine if the item at \"" + walk->path().string() +
                                "\" is a file or folder. It may be corrupt.");
        if (fs::is_directory(status))
            folders.push_back(walk->path());
        else
            files.push_back(walk->path());
    }
    // is_directory follows links, so a destination that is a link to a folder is accepted. Missing
    // parents are created along with it.
    if (!fs::is_directory(destination, ec)) {
        fs::create_directories(destination, ec);
        if (ec || !fs::is_directory(destination))
            throw DeepCopyError("The output folder at \"" + destination.string() +
                                "\" was unreachable or could not be created. Do you have permission to write to "
                                "that location? Is it in use by another app?");
    }
    // With source "/s" and destination "/d", the item "/s/sub/b.scss" goes to "/d/sub/b.scss".
    auto target = [&](const fs::path& item) { return destination / item.lexically_relative(source); };
    // Folders come first so that the parents exist when the files are placed, and so that empty
    // folders are made as well.
    for (const fs::path& folder : folders) {
        const fs::path to = target(folder);
        if (std::optional<fs::path> link = linkOnTheWay(destination, to))
            throw DeepCopyError("Unable to create a folder at \"" + to.string() + "\"" + throughLink(*link));
        // A folder that is already there is no error for create_directories, so merging into an
        // existing tree works.
        fs::create_directories(to, ec);
        if (ec || !fs::is_directory(to))
            throw DeepCopyError("Unable to create a folder at \"" + to.string() +
                                "\". Do you have permission to write to that location? Is it reachable?");
    }
    for (const fs::path& file : files) {
        const fs::path to = target(file);
        // A link at the file's own name is replaced, not written through.
        if (std::optional<fs::path> link = linkOnTheWay(destination, to.parent_path()))
            throw DeepCopyError("Unable to copy \"" + file.string() + "\" to \"" + to.string() + "\"" +
                                throughLink(*link));
        const fs::file_status existing = fs::symlink_status(to, ec);
        // This must come before the removal below: fs::remove also deletes an empty folder.
        if (fs::is_directory(existing))
            throw DeepCopyError("Unable to delete the existing file at \"" + to.string() +
                                "\" because it is a folder. Move it away, then try again.");
        if (fs::is_symlink(fs::symlink_status(file, ec))) {
            // copy_symlink cannot replace an existing entry, so the old one goes first. An error
            // of the removal needs no check of its own, because copy_symlink then fails on the
            // entry still there.
            fs::remove(to, ec);
            fs::copy_symlink(file, to, ec);
            if (ec)
                throw DeepCopyError("Unable to copy \"" + file.string() + "\" to \"" + to.string() +
                                    "\". Verify that the file is readable and that you have permission to write "
                                    "to the output location.");
            // The link is finished here; copy_file would follow it and copy the contents it leads
            // to.
            continue;
        }
        // Copied under a hidden name beside the target, then renamed over
        // it: a reader never sees half a file.
        const fs::path temporary = to.parent_path() / ("." + to.filename().string() + ".pelorin-copy");
        // For "b.scss" the temporary is ".b.scss.pelorin-copy". Being in the same folder it shares
        // the target's file system, which rename needs, and overwriting lets a leftover from an
        // interrupted copy be reused.
        fs::copy_file(file, temporary, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(temporary, to, ec);
        if (ec) {
            // The temporary may never have been created, so the result of removing it does not
            // matter; the error reported is that of the copy.
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw DeepCopyError("Unable to copy \"" + file.string() + "\" to \"" + to.string() +
                                "\". Verify that the file is readable and that you have permission to write to "
                                "the output location.");
        }
    }
}

EngineStepPlan CopyEngine::makePlan(const StepContext& context) {
    return makePlan(context.step.inputPath, context.step.outputPath);
}

}  // namespace pelorin
