#pragma once
// The settings commands of the agent interface against one project: the
// snapshot of its project-wide and per-language settings, the patch (whole
// or nothing) of project, language, group or row settings, and the
// recalculation of a language's output paths. Also the literal conversion
// and the reserved-delimiter test that the other brokers share. Main thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/wire/AgentSettingsRecords.h"
#include "platform/Task.h"

namespace pelorin {

class ConfigFileWriteCompletion;

class AgentActivityMonitor;
class LPLanguageDefaults;
class ModelController;
class LPProject;
class ManagedObject;

class AgentSettingsBroker {
public:
    using Logger = std::function<void(const std::string& title, const std::string& message,
                                      const std::string& projectName)>;

    AgentSettingsBroker(ModelController& modelController, AgentActivityMonitor& monitor, Logger logger = {});

    AgentSettingsSnapshot snapshot(const std::string& path);
    Task<AgentSettingsOutcome> apply(AgentSettingsPatch patch, double timeoutSeconds);
    Task<bool> applyOutputPaths(std::string path, std::string language, std::optional<std::string> fileExtension,
                                double timeoutSeconds);

    // The typed value of a literal, or nothing when it does not convert.
    static std::optional<AgentSettingValue> coerce(const std::string& literal, AgentSettingValueType type);
    // The first entry holding ",,," or ":::" more than once.
    static std::optional<std::string> entryWithReservedDelimiter(const std::vector<std::string>& entries);

    // Refuses (folderOutsideProject) a folder setting among `values`
    // (build, source, web root, npm folder) that leads outside the project:
    // a project's own settings and the defaults new projects start from.
    // A build folder name is also held against the source folder: the one
    // in `values`, else `currentSourceFolder` (and the current build folder
    // `currentBuildFolder` when only the source folder changes).
    static void refuseFoldersLeadingOutside(
        const AgentSettingValueMap& values,
        const std::optional<std::string>& currentBuildFolder = std::nullopt,
        const std::optional<std::string>& currentSourceFolder = std::nullopt);

    // The project holding the normalised path, or noProjectAtPath.
    LPProject* project(const std::string& path);
    static ManagedObject* languageDefaults(const std::string& code, const std::optional<std::string>& extension,
                                           ManagedObject& settings);
    static std::string projectPath(const LPProject* project);
    // Writes the project's configuration file with the edits made to it
    // and waits, without holding the main thread, until it is on disk, so
    // that a reply sent after it tells of what a restart reads back. When
    // it could not be written, logs "Unable to Write Project Settings" with
    // `failure` and refuses (configFileNotWritten) if the model keeps the
    // edit for a later try (a file left as it is on purpose refuses
    // nothing). Returns the project as looked up again after the wait, or
    // null when it has gone.
    static Task<LPProject*> writeProjectFile(ModelController& model, LPProject* project, Logger logger,
                                             std::string failure);

private:
    // The project holding `normalized`, a path already normalised.
    LPProject* projectAtNormalizedPath(const std::string& normalized);
    AgentSettingValueMap resolvedValues(const AgentSettingsPatch& patch, LPProject* project);
    std::map<std::string, AgentSettingDescriptor> validate(const AgentSettingValueMap& values,
                                                           const AgentSettingsPatch& patch, LPProject* project);
    ManagedObject* resolveGroupTarget(const std::string& group, const std::optional<std::string>& row,
                                      ManagedObject& settings);

    ModelController& model_;
    AgentActivityMonitor& monitor_;
    Logger logger_;
};

}  // namespace pelorin
