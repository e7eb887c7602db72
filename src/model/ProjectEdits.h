#pragma once
// Project edits the panes, the agent interface and scripting make through
// the model controller: output actions and folders (through the batch
// runner's output rules), the build folder, user languages and language
// defaults, WebP presets, hooks and build steps.
//
// Main thread. The guarded edits are refused while the controller is busy
// and keep it busy for their own duration; they never serve its queue.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/EntityEnums.h"
#include "platform/Value.h"

namespace pelorin {

class LPBuildStep;
class LPFile;
class LPFilesystemItem;
class LPFolder;
class LPHook;
class LPLanguageDefaults;
class LPModelController;
class LPProject;
class LPWebpPreset;

class ProjectEdits {
public:
    explicit ProjectEdits(LPModelController& controller) : c_(controller) {}

    // Output actions and folders (not guarded by busy).
    void setOutputAction(OutputAction action, const std::vector<LPFilesystemItem*>& items, bool isUserCommand);
    void setOutputActionForAllItemsUnderFolder(OutputAction action, LPFolder* folder);
    // False when a file could not take the folder (missing on disk, or
    // without a project); the others take it.
    bool setOutputFolderForFiles(const std::vector<LPFile*>& files, const std::string& folderPath,
                                 const std::optional<std::string>& filenamePattern);
    void setOutputFolderForFolder(LPFolder* folder, const std::string& folderPath);

    // Guarded: puts the project's outputs in or out of its build folder.
    void setBuildFolderActive(bool active, LPProject* project);
    // What the project's build-folder switch does, for a change of the
    // build-folder settings made elsewhere (through the agent interface or
    // in the configuration file): waits until the model is idle, then, from
    // `wasActive` (the state before the change), puts the project's outputs
    // in or out of its build folder as setBuildFolderActive does, with the
    // folder names now in the settings. The preview's document root then
    // follows the build folder, unless `keepWebsiteRoot` (the same change
    // set it).
    void switchBuildFolder(LPProject* project, bool active, bool wasActive, bool keepWebsiteRoot);

    bool createNewUserLanguageDefaults(LPProject* project, const std::string& extension);
    bool deleteUserLanguageDefaults(const std::string& extension, LPProject* project);
    bool applyDefaultLanguageSetting(const std::string& keyPath, LPLanguageDefaults* defaults,
                                     LPFileType fileType, LPProject* project,
                                     const std::optional<std::string>& fileExtension);
    bool applyDefaultPSOutputPaths(LPFileType fileType, LPProject* project,
                                   const std::optional<std::string>& fileExtension);
    LPWebpPreset* createNewWebpPreset(LPProject* project);
    bool deleteWebpPreset(LPWebpPreset* preset);
    LPHook* establishNewHook(LPProject* project);
    bool deleteHook(LPHook* hook);
    // A new step at index `at` of the project's steps (past the end: the
    // last); null while busy.
    LPBuildStep* establishNewBuildStep(std::int64_t type, LPProject* project, std::size_t at = 0);
    bool deleteBuildStep(LPBuildStep* step);

private:
    void warnUserAboutOutputPathsOutsideProject(const std::vector<std::string>& paths, LPProject* project);

    LPModelController& c_;
};

}  // namespace pelorin
