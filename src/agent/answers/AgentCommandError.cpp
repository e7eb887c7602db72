/*
 * Turns a command failure into a code, a message and an HTTP status by looking up its case in one
 * constant table. The path and reason stored in the error are put into the text only when the
 * description is asked for. A refused build takes just its status from the table.
 */
#include "agent/answers/AgentCommandError.h"

#include "platform/ErrorTable.h"

namespace pelorin {

namespace {

// What each case says: its code, its HTTP status and its message, where {0}
// is the quoted path and {1} the reason a folder was not added. A refused
// build takes its code and message from the refusal.
struct CommandErrorRow {
    AgentCommandError::Case which;
    // Kept apart from the enumerator's name because the two can differ: notAdded answers
    // "projectNotAdded". Null for buildRefused, as is the message.
    const char* code;
    int status;
    const char* message;
};

using Case = AgentCommandError::Case;
constexpr CommandErrorRow kCommandErrors[] = {
    {Case::noProjectAtPath, "noProjectAtPath", 404, "No Pelorin project contains {0}. Add the folder as a project first."},
    {Case::noFileAtPath, "noFileAtPath", 404,
     "Pelorin has no record of a file at {0}. If it was created recently, refresh the project so Pelorin indexes it."},
    {Case::notAFolder, "notAFolder", 404, "{0} is not a folder."},
    {Case::folderNameHoldsSeparator, "folderNameHoldsSeparator", 404,
     "{0} cannot be skipped: Pelorin keeps the list of skipped folders as one comma-separated string, so a folder "
     "whose name contains a comma cannot be written into it. Skipping it would silently skip other folders instead. "
     "Rename the folder, or skip a folder above it."},
    {Case::alreadyInAProject, "alreadyInAProject", 404, "{0} is already part of a Pelorin project or framework."},
    {Case::projectIsBuilding, "projectIsBuilding", 409,
     "The project at {0} is being built. Wait for the build to finish, then try again."},
    {Case::buildRefused, nullptr, 409, nullptr},
    {Case::foldersSpanProjects, "foldersSpanProjects", 404,
     "Those folders are not all in the same project, and the list of folders to skip belongs to one project. Send "
     "them a project at a time."},
    {Case::modelIsIndexing, "modelIsIndexing", 409,
     "Pelorin is reading projects from disk right now. Wait for that to finish, then try again."},
    {Case::notAdded, "projectNotAdded", 422, "{0} was not added as a project. {1}"},
};
// Ties the table to the order of the enum at compile time, so a new case needs its row at the
// matching place.
static_assert(rowsInCaseOrder(kCommandErrors));

}  // namespace

std::string AgentCommandError::code() const {
    // Must come before the lookup: the row's code is null here, and a std::string cannot be built
    // from a null pointer.
    if (case_ == Case::buildRefused) return std::string(rawValue(refusal_));
    return rowOf(kCommandErrors, case_).code;
}

std::string AgentCommandError::errorDescription() const {
    // The qualifier is needed because the member of the same name hides the namespace's function.
    if (case_ == Case::buildRefused) return pelorin::errorDescription(refusal_);
    return filledMessage(rowOf(kCommandErrors, case_).message, {"\"" + path_ + "\"", reason_});
}

int AgentCommandError::httpStatus() const { return rowOf(kCommandErrors, case_).status; }

}  // namespace pelorin
