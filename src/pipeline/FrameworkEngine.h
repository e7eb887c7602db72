#pragma once
// The Sass libraries that ship in the engines folder (Bourbon, Neat,
// Bitters, Susy 2 and 3): where they lie, for the Sass step's load paths,
// and copying a library's files into a folder of a project on request. The
// files come from the engines folder only, never from the network. Main
// thread; the copying runs on a worker thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pipeline/PackageFrameworkActions.h"

namespace pelorin {

class FrameworkActionResult;
class LPProject;

class FrameworkEngine {
public:
    // Looks the libraries up in the engines folder; a missing group
    // (Bourbon, Neat and Bitters; the two Susy versions) leaves its paths
    // empty and shows the missing-components alert once.
    explicit FrameworkEngine(const std::filesystem::path& enginesFolder);

    // The library folders of an engines folder, without any alert: empty
    // strings for a missing group.
    struct Folders {
        std::string bourbonRoot, neatRoot, bittersFolder, susy2Folder, susy3Folder;
    };
    static Folders findFolders(const std::filesystem::path& enginesFolder);

    const std::string& pathToBourbonRootStylesheetFolder() const { return bourbonRoot_; }
    const std::string& pathToNeatRootStylesheetFolder() const { return neatRoot_; }
    const std::string& pathToBittersStylesheetFolder() const { return bittersFolder_; }
    const std::string& pathToSusy2Folder() const { return susy2Folder_; }
    const std::string& pathToSusy3Folder() const { return susy3Folder_; }
    const std::string& pathToSusyStylesheetFolderInAppBundle(SusyVersion version) const;

    // Bitters goes into the folder "base" of the chosen folder, or the
    // chosen folder itself when it is named "base" (in any letter case).
    static std::filesystem::path bittersDestination(const std::filesystem::path& chosenFolder);

    using Finished = std::function<void(std::shared_ptr<FrameworkActionResult>)>;
    // Each returns at once; `finished` hears of the result on the main thread.
    void installBourbonFiles(const std::string& folder, LPProject& project, Finished finished);
    void installBittersFiles(const std::string& folder, LPProject& project, Finished finished);
    void installSusyFiles(SusyVersion version, const std::string& folder, LPProject& project, Finished finished);

  private:
    void install(const std::string& source, const std::filesystem::path& destination, const std::string& name,
                 LPProject& project, Finished finished);

    std::string bourbonRoot_, neatRoot_, bittersFolder_, susy2Folder_, susy3Folder_;
};

}  // namespace pelorin
