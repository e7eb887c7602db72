/*
 * Both entry points work from what is on disk, so neither needs any state kept from the previous
 * run. The build marker is handled at once in the caller's thread and yields at most one report.
 * The search for left-over files goes to a worker, which posts its reports to the main loop, one
 * for each folder where something was removed.
 */
#include "app/InterruptedRunCleanup.h"

#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/MainLoop.h"
#include "platform/StagedFileName.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;

fs::path InterruptedRunCleanup::buildMarkerPath(const fs::path& dataFolder) {
    return dataFolder / "BuildInProgress";
}

void InterruptedRunCleanup::reportInterruptedBuild(const fs::path& markerPath, const Report& report) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(markerPath, ec))) return;
    // The marker's text is the project folder, less its line ending: "/work/site\r\n" becomes
    // "/work/site". An empty or unreadable marker still counts as an interrupted build, of "an
    // unknown folder".
    std::string project = AtomicFile::read(markerPath).value_or("");
    while (!project.empty() && (project.back() == '\n' || project.back() == '\r')) project.pop_back();
    // Removed before the report, so that the next start does not tell the same build again.
    fs::remove(markerPath, ec);
    report("Build Interrupted",
           "The last build of the project at \"" + (project.empty() ? std::string("an unknown folder") : project) +
               "\" did not finish: Pelorin ended while it ran. Some of that project's outputs may be missing or out "
               "of date. Build the project again.");
}

void InterruptedRunCleanup::removeLeftOverStagedFiles(std::vector<std::string> projectFolders, Report report) {
    if (projectFolders.empty()) return;
    // An atomic write's temporary file names no writer: one made before this
    // start cannot be a write of this run.
    const fs::file_time_type startedAt = fs::file_time_type::clock::now();
    const auto leftByAnEarlierWrite = [startedAt](const fs::path& file) {
        std::error_code ec;
        if (!AtomicFile::isTemporaryFileName(file.filename().string())) return false;
        const fs::file_time_type written = fs::last_write_time(file, ec);
        // On failure last_write_time returns the earliest possible time, which would pass the
        // comparison; the check of ec keeps such a file in place.
        return !ec && written < startedAt;
    };
    (void)WorkerPool::shared().submit([folders = std::move(projectFolders), report = std::move(report),
                                       leftByAnEarlierWrite] {
        for (const std::string& folder : folders) {
            const std::vector<fs::path> removed = StagedFileName::removeLeftOvers(folder, leftByAnEarlierWrite);
            if (removed.empty()) continue;
            std::string list;
            for (const fs::path& path : removed) list += "\n" + path.string();
            std::string message = "Removed " + std::to_string(removed.size());
            message += removed.size() == 1 ? " file" : " files";
            message += " that an interrupted build had written beside its outputs in \"";
            message += folder;
            message += "\":";
            message += list;
            // The report is copied because several folders may need it.
            MainLoop::post(
                [report, message = std::move(message)] { report("Interrupted Writes Cleaned Up", message); });
        }
    });
}

}  // namespace pelorin
