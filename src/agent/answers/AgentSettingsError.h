#pragma once
// The failures of settings work through the agent interface (a project's
// settings, new-project defaults, file settings, collections).
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class AgentSettingsError : public std::exception {
public:
    enum class Case {
        noProjectAtPath,
        unknownLanguage,
        languageDefaultsUnavailable,
        patchRefused,
        unknownGroup,
        groupUnavailable,
        rowRequired,
        unknownRow,
        settingsUnavailable,
        fileExtensionRequired,
        nothingToChange,
        modelIsIndexing,
        configFileNotWritten,
        dataNotSaved,
        folderOutsideProject,
        preferencesNotWritten,
    };

    static AgentSettingsError noProjectAtPath(const std::string& path);
    static AgentSettingsError unknownLanguage(const std::string& code);
    static AgentSettingsError languageDefaultsUnavailable(const std::string& language,
                                                          std::optional<std::string> extension);
    // Each list is sorted here.
    static AgentSettingsError patchRefused(std::vector<std::string> unknown, std::vector<std::string> mistyped,
                                           std::vector<std::string> uncarriable);
    static AgentSettingsError unknownGroup(const std::string& group);
    static AgentSettingsError groupUnavailable(const std::string& group);
    static AgentSettingsError rowRequired(const std::string& group, const std::string& identityName);
    static AgentSettingsError unknownRow(const std::string& group, const std::string& row);
    static AgentSettingsError settingsUnavailable();
    static AgentSettingsError fileExtensionRequired();
    static AgentSettingsError nothingToChange();
    static AgentSettingsError modelIsIndexing();
    // A change made in the model whose file did not reach the disk.
    static AgentSettingsError configFileNotWritten(const std::string& projectPath);
    static AgentSettingsError dataNotSaved(const std::string& what, std::string reason);
    // A folder setting (build, source, web root, npm) leading outside the
    // project; `reason` says which and why.
    static AgentSettingsError folderOutsideProject(const std::string& reason);
    // A defaults change taken back because the preferences file at `path`
    // could not be written.
    static AgentSettingsError preferencesNotWritten(const std::string& path, std::string reason);

    Case which() const { return case_; }
    std::string code() const;
    const std::string& errorDescription() const { return message_; }
    // 404 for something named that does not exist, 409 for a busy model,
    // 422 for a refused value, 500 for a change that could not be written.
    int httpStatus() const;
    const std::vector<std::string>& unknownNames() const { return unknown_; }
    const std::vector<std::string>& mistypedEntries() const { return mistyped_; }
    const std::vector<std::string>& uncarriableNames() const { return uncarriable_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AgentSettingsError(Case c, std::string message) : case_(c), message_(std::move(message)) {}
    Case case_;
    std::string message_;
    std::vector<std::string> unknown_, mistyped_, uncarriable_;
};

}  // namespace pelorin
