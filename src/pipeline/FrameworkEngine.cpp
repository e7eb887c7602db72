/*
 * Finds the Sass library folders below an engines folder and copies a library's files into a
 * chosen folder. The three public installs differ in source and destination and meet in install(),
 * which builds the result object and starts the copyThenReport coroutine. That coroutine copies on
 * the shared worker pool, then fills in the result and hands it to the callback. A missing library
 * travels through as an empty source string, so it ends in the same error result as a copy that
 * failed.
 */
#include "pipeline/FrameworkEngine.h"

#include "log/FrameworkActionResult.h"
#include "model/Entities.h"
#include "pipeline/BundledTools.h"
#include "pipeline/CopyEngine.h"
#include "platform/AsciiCase.h"
#include "platform/Task.h"
#include "platform/WorkerPool.h"

// g++ 12 destroys twice the temporaries that a co_await expression passes
// by value to the coroutine it awaits, so every awaited task here is made
// first and awaited by name.

namespace pelorin {

namespace {

namespace fs = std::filesystem;

// The folder holding `file` inside the engines folder, or "" when missing.
std::string folderHolding(const fs::path& file) {
    // The error_code overload does not throw, so a path that cannot be examined counts as a
    // missing library.
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? file.parent_path().string() : std::string();
}

std::string existingFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) ? folder.string() : std::string();
}

// Takes its strings and paths by value because the coroutine is detached and outlives the
// install() call whose arguments these were.
Task<void> copyThenReport(std::string source, fs::path destination, std::string name,
                          std::shared_ptr<FrameworkActionResult> result, FrameworkEngine::Finished finished) {
    // The lambda holds its own copies of the paths, and the result object is not touched on the
    // worker thread. An exception from the copy becomes false here, so the code below has just two
    // outcomes to report.
    auto copying = runOn(WorkerPool::shared(), [source, destination]() -> bool {
        if (source.empty()) return false;  // the library is missing: nothing else is copied
        try {
            CopyEngine::deepCopyContentsOfFolder(source, destination);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
    const bool copied = co_await copying;
    if (copied) {
        result->setResultType(LPCompilerResultType::success);
        result->addResultMessage(name + " files installed successfully.");
        result->setUiNotificationTitle("Success");
        result->setUiNotificationMessage("Installed " + name + " files");
    } else {
        result->setResultType(LPCompilerResultType::error);
        result->addResultMessage(name +
                                 " failed to install. Verify that you have permission to write to the selected "
                                 "folder, then try again.");
        result->setUiNotificationTitle(name + " Failed To Install");
        result->setUiNotificationMessage("See log for details");
    }
    // An empty std::function would throw when called, so a caller may pass none.
    if (finished) finished(result);
}

}  // namespace

FrameworkEngine::Folders FrameworkEngine::findFolders(const fs::path& engines) {
    Folders f;
    f.bourbonRoot = folderHolding(engines / "bourbon" / "_bourbon.scss");
    f.neatRoot = folderHolding(engines / "neat" / "_neat.scss");
    f.bittersFolder = folderHolding(engines / "bitters" / "_base.scss");
    // The three are kept or cleared as a group. If only neat/_neat.scss is missing, the Bourbon
    // and Bitters paths are emptied too, so testing one path answers for all three.
    if (f.bourbonRoot.empty() || f.neatRoot.empty() || f.bittersFolder.empty())
        f.bourbonRoot = f.neatRoot = f.bittersFolder = std::string();
    f.susy2Folder = existingFolder(engines / "susy" / "sass" / "susy" / "language");
    f.susy3Folder = existingFolder(engines / "node_modules" / "susy" / "sass");
    // The same rule for the two Susy versions: one missing folder empties both paths.
    if (f.susy2Folder.empty() || f.susy3Folder.empty()) f.susy2Folder = f.susy3Folder = std::string();
    return f;
}

FrameworkEngine::FrameworkEngine(const fs::path& engines) {
    const Folders f = findFolders(engines);
    bourbonRoot_ = f.bourbonRoot;
    neatRoot_ = f.neatRoot;
    bittersFolder_ = f.bittersFolder;
    susy2Folder_ = f.susy2Folder;
    susy3Folder_ = f.susy3Folder;
    // findFolders() clears a group together, so an empty Bourbon path also stands for a missing
    // Neat or Bitters.
    if (bourbonRoot_.empty()) {
        BundledTools::showMissingComponentsError(
            "Pelorin is damaged because Bourbon, Neat, or Bitters is missing. This will likely cause crashes. "
            "Please delete the app and download a fresh copy from the website.");
    }
    if (susy2Folder_.empty()) {
        BundledTools::showMissingComponentsError(
            "Pelorin is damaged because Susy is missing. This will likely cause crashes. Please delete the app "
            "and download a fresh copy from the website.");
    }
}

// Every version whose major number is not 3 gets the Susy 2 folder. The reference points at a
// member, so it must not outlive the engine.
const std::string& FrameworkEngine::pathToSusyStylesheetFolderInAppBundle(SusyVersion version) const {
    return PackageFrameworkActions::susyMajorVersion(version) == 3 ? susy3Folder_ : susy2Folder_;
}

fs::path FrameworkEngine::bittersDestination(const fs::path& chosenFolder) {
    fs::path folder = chosenFolder;
    // A path with a trailing slash has an empty last part, which would hide the name "base".
    // "/p/Base/" becomes "/p/Base" and is returned as it is, while "/p/scss/" becomes "/p/scss"
    // and gives "/p/scss/base".
    if (!folder.empty() && !folder.has_filename()) folder = folder.parent_path();
    if (equalsIgnoringASCIICase(folder.filename().string(), "base")) return folder;
    return folder / "base";
}

void FrameworkEngine::installBourbonFiles(const std::string& folder, LPProject& project, Finished finished) {
    // An empty root has to stay empty. Joined with "bourbon" it would turn into a relative path,
    // pass the check for a missing library and be looked up in the working folder.
    install(bourbonRoot_.empty() ? std::string() : (fs::path(bourbonRoot_) / "bourbon").string(), folder, "Bourbon",
            project, std::move(finished));
}

void FrameworkEngine::installBittersFiles(const std::string& folder, LPProject& project, Finished finished) {
    install(bittersFolder_, bittersDestination(folder), "Bitters", project, std::move(finished));
}

void FrameworkEngine::installSusyFiles(SusyVersion version, const std::string& folder, LPProject& project,
                                       Finished finished) {
    install(pathToSusyStylesheetFolderInAppBundle(version), folder, "Susy", project, std::move(finished));
}

void FrameworkEngine::install(const std::string& source, const fs::path& destination, const std::string& name,
                              LPProject& project, Finished finished) {
    // What the result needs from the project is read here, before the copy starts. The coroutine
    // receives strings and the result but no reference to the project, so it does not depend on
    // the project still existing when the copy ends.
    LPProjectRootFolder* root = project.rootFolder();
    std::shared_ptr<FrameworkActionResult> result = FrameworkActionResult::create(
        name, root ? root->inputFullPath().value_or("") : "", project.displayValue().value_or("Unknown Project"));
    Task<void> running = copyThenReport(source, destination, name, result, std::move(finished));
    running.detach();
}

}  // namespace pelorin
