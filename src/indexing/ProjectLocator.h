#pragma once
// Where the folders of projects and frameworks are: follows a project's
// bookmark to the folder's present place (a folder renamed or moved within
// its parent, or moved anywhere on its device while it was watched, is
// found by its inode), adopts a moved folder's path, empties a project
// whose folder has gone and marks it missing, lists every project's folder
// and judges a folder the user wants to add against them.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pelorin {

class LPProject;
class ObjectContext;

namespace ProjectLocator {

struct Location {
    std::optional<std::string> presentPath;  // none: missing
    bool isMissing() const { return !presentPath; }
};

struct LocatedProject {
    LPProject* project = nullptr;
    std::string path;
};

struct AddOutcome {
    enum class Kind { add, askBeforeReplacing, selectExisting, refuse };
    Kind kind = Kind::add;
    std::vector<LPProject*> projects;  // add: to replace; askBeforeReplacing: contained
    LPProject* existing = nullptr;     // selectExisting
    std::string message;               // refuse
    std::string details;
    bool offeringHelp = false;
};

Location locate(LPProject* project);
void adopt(const std::string& path, LPProject* project);
// Deletes every item of the project but its root folder, which is marked
// invalid (missing); in the project's context, without saving.
void markMissing(LPProject* project);
// True when the root folder's path holds the folder its bookmark names
// (the same device and inode), as a folder. A root without a bookmark is
// judged by its path alone.
bool isInPlace(LPProject* project);
std::vector<LocatedProject> existingProjects(ObjectContext& context);
std::vector<LocatedProject> others(LPProject* besides, ObjectContext& context);
LPProject* container(LPProject* project, const std::string& path, const std::vector<LocatedProject>& among);
std::vector<LPProject*> projectsContained(LPProject* project, const std::string& path,
                                          const std::vector<LocatedProject>& among);
AddOutcome evaluateAdd(const std::string& folderPath, bool asFramework, const std::vector<LocatedProject>& against);
// (message, details) of the question before replacing nested projects.
std::pair<std::string, std::string> nestedProjectWarning(const std::string& folderPath,
                                                         const std::vector<LPProject*>& replacing);
std::string detailsForFolderInside(LPProject* containing, bool addingFramework);

}  // namespace ProjectLocator

}  // namespace pelorin
