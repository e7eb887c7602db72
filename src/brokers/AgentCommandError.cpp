/*
 * Gives each reason a command can be refused a stable code for programs, a sentence for people and
 * an HTTP status. All three are chosen from the stored case, and the sentence is filled in with
 * the path, reason or build refusal kept beside it. A refused build is passed through: its code
 * and sentence come from the refusal itself.
 */
#include "brokers/AgentCommandError.h"

namespace pelorin {

namespace {
std::string quoted(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a new case that
// lacks a code. The return after it covers a value outside the enum.
std::string AgentCommandError::code() const {
    switch (case_) {
        case Case::noProjectAtPath: return "noProjectAtPath";
        case Case::noFileAtPath: return "noFileAtPath";
        case Case::notAFolder: return "notAFolder";
        case Case::folderNameHoldsSeparator: return "folderNameHoldsSeparator";
        case Case::alreadyInAProject: return "alreadyInAProject";
        case Case::projectIsBuilding: return "projectIsBuilding";
        case Case::buildRefused: return std::string(rawValue(refusal_));
        case Case::foldersSpanProjects: return "foldersSpanProjects";
        case Case::modelIsIndexing: return "modelIsIndexing";
        case Case::notAdded: return "projectNotAdded";
    }
    return "unexpected";
}

// Paths are put in quotes so that blanks in them stay visible in the sentence.
std::string AgentCommandError::errorDescription() const {
    switch (case_) {
        case Case::noProjectAtPath:
            return "No Pelorin project contains " + quoted(path_) + ". Add the folder as a project first.";
        case Case::noFileAtPath:
            return "Pelorin has no record of a file at " + quoted(path_) +
                   ". If it was created recently, refresh the project so Pelorin indexes it.";
        case Case::notAFolder: return quoted(path_) + " is not a folder.";
        case Case::folderNameHoldsSeparator:
            // The comma is the separator of the stored list: a folder "/a,b" would be read back as
            // the two entries "/a" and "b".
            return quoted(path_) +
                   " cannot be skipped: Pelorin keeps the list of skipped folders as one comma-separated string, so "
                   "a folder whose name contains a comma cannot be written into it. Skipping it would silently skip "
                   "other folders instead. Rename the folder, or skip a folder above it.";
        case Case::alreadyInAProject: return quoted(path_) + " is already part of a Pelorin project or framework.";
        case Case::projectIsBuilding:
            return "The project at " + quoted(path_) + " is being built. Wait for the build to finish, then try again.";
        case Case::buildRefused: return pelorin::errorDescription(refusal_);
        case Case::foldersSpanProjects:
            return "Those folders are not all in the same project, and the list of folders to skip belongs to one "
                   "project. Send them a project at a time.";
        case Case::modelIsIndexing:
            return "Pelorin is reading projects from disk right now. Wait for that to finish, then try again.";
        case Case::notAdded: return quoted(path_) + " was not added as a project. " + reason_;
    }
    // Falls back to the code, so the description is not empty even for a value the switch does not
    // know.
    return code();
}

// The three 409 cases concern the present state of the project or application. A case not named
// here gets 404, so a new one needs its own line if that does not fit.
int AgentCommandError::httpStatus() const {
    switch (case_) {
        case Case::projectIsBuilding:
        case Case::buildRefused:
        case Case::modelIsIndexing: return 409;
        case Case::notAdded: return 422;
        default: return 404;
    }
}

}  // namespace pelorin
