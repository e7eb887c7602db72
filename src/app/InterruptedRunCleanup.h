#pragma once
// What an application that was killed in the middle of its work left
// behind, dealt with at the next start: the outputs it had staged beside
// their places (hidden files of our own naming, which the preview would
// otherwise serve) are removed from the projects' folders, and a
// whole-project build it had not finished is told in the log, since some of
// that project's outputs may be missing or out of date.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

class InterruptedRunCleanup {
  public:
    InterruptedRunCleanup() = delete;

    // Where the build marker stands in the application's data folder.
    static std::filesystem::path buildMarkerPath(const std::filesystem::path& dataFolder);

    // A warning for the log: a title and a message.
    using Report = std::function<void(const std::string& title, const std::string& message)>;

    // Tells a build interrupted by the previous run (the marker is then
    // removed).
    static void reportInterruptedBuild(const std::filesystem::path& markerPath, const Report& report);

    // Removes the left-over staged files, and the temporary files of atomic
    // writes, below each folder, off the main thread; `report` hears of what
    // was removed on the main thread.
    static void removeLeftOverStagedFiles(std::vector<std::string> projectFolders, Report report);
};

}  // namespace pelorin
