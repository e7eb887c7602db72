#pragma once
// The failures of the agent command layer's own commands, and the failure
// of an operation this build of the application cannot carry out yet.
#include <stdexcept>
#include <string>

#include "agent/wire/AgentBuildOutcome.h"

namespace pelorin {

class AgentCommandError : public std::exception {
public:
    enum class Case {
        noProjectAtPath,
        noFileAtPath,
        notAFolder,
        folderNameHoldsSeparator,
        alreadyInAProject,
        projectIsBuilding,
        buildRefused,
        foldersSpanProjects,
        modelIsIndexing,
        notAdded,
    };

    static AgentCommandError noProjectAtPath(std::string path) { return {Case::noProjectAtPath, std::move(path)}; }
    static AgentCommandError noFileAtPath(std::string path) { return {Case::noFileAtPath, std::move(path)}; }
    static AgentCommandError notAFolder(std::string path) { return {Case::notAFolder, std::move(path)}; }
    static AgentCommandError folderNameHoldsSeparator(std::string path) {
        return {Case::folderNameHoldsSeparator, std::move(path)};
    }
    static AgentCommandError alreadyInAProject(std::string path) { return {Case::alreadyInAProject, std::move(path)}; }
    static AgentCommandError projectIsBuilding(std::string path) { return {Case::projectIsBuilding, std::move(path)}; }
    static AgentCommandError buildRefused(AgentBuildRefusal refusal) {
        AgentCommandError e{Case::buildRefused, {}};
        e.refusal_ = refusal;
        return e;
    }
    static AgentCommandError foldersSpanProjects() { return {Case::foldersSpanProjects, {}}; }
    static AgentCommandError modelIsIndexing() { return {Case::modelIsIndexing, {}}; }
    // The folder was not added, for the reason given (a sentence or more).
    static AgentCommandError notAdded(std::string path, std::string reason) {
        AgentCommandError e{Case::notAdded, std::move(path)};
        e.reason_ = std::move(reason);
        return e;
    }

    Case which() const { return case_; }
    const std::string& path() const { return path_; }
    std::string code() const;
    std::string errorDescription() const;
    // 409 for the conflicts (projectIsBuilding, buildRefused,
    // modelIsIndexing), 422 for a folder not added, 404 for every other case.
    int httpStatus() const;
    const char* what() const noexcept override { return "AgentCommandError"; }

private:
    AgentCommandError(Case c, std::string path) : case_(c), path_(std::move(path)) {}
    Case case_;
    std::string path_;
    AgentBuildRefusal refusal_ = AgentBuildRefusal::buildFolderInactive;
    std::string reason_;
};

// An operation that needs a part of the application this build does not
// have yet (the build pipeline, the preview server, the package manager).
// Answered with status 501 and the code "notAvailable".
class AgentUnavailableError : public std::runtime_error {
public:
    explicit AgentUnavailableError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pelorin
