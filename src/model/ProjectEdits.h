#pragma once
// Project edits the panes, the agent interface and scripting make through
// the model controller: output actions and folders (through the batch
// runner's output rules), the build folder, user languages and language
// defaults, WebP presets, hooks and build steps, and the single values the
// window sets on groups, projects and import links.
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
class LPGroup;
class LPHook;
class LPImportLink;
class LPLanguageDefaults;
class ModelController;
class LPProject;
class LPWebpPreset;

class ProjectEdits {
public:
    explicit ProjectEdits(ModelController& controller) : c_(controller) {}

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

    // Single values the window sets (not guarded by busy); the caller
    // processes the pending changes when it shows them at once.
    void setGroupExpanded(LPGroup* group, bool expanded);
    // An empty name gives the group "Custom Group".
    void renameGroup(LPGroup* group, const std::string& name);
    // A name of the user's own.
    void nameProject(LPProject* project, const std::string& name);
    // The name of the project's folder (`unnamed` for a folder without a
    // name), no longer the user's.
    void nameProjectAfterItsFolder(LPProject* project, const std::string& unnamed = {});
    // An icon the user chose: a built-in icon's name, or the path of a
    // picture from the project folder's top ("/img/logo.png").
    void chooseProjectIcon(LPProject* project, const std::optional<std::string>& name);
    void setImportLinkFollowedForSyntaxChecking(LPImportLink* link, bool follow);

private:
    void warnUserAboutOutputPathsOutsideProject(const std::vector<std::string>& paths, LPProject* project);

    ModelController& c_;
};

}  // namespace pelorin
