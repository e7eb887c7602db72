#pragma once
// The centre of the agent command layer: carries out each decoded command
// on the main thread, against the model controller, the agent log ring and
// the application, and gives back one finished reply. Failures become
// replies here and nowhere else. Answers each kind of command of the
// endpoint table, running some itself and forwarding the rest to sub-brokers
// made on first use.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentCommand.h"
#include "agent/AgentReply.h"
#include "agent/wire/AgentStatusRecords.h"
#include "agent/wire/AgentWorkReport.h"
#include "platform/Task.h"

namespace pelorin {

class AgentActivityMonitor;
class AgentCommandError;
class AgentAppOperations;
class AgentCollectionsBroker;
class AgentDefaultsBroker;
class AgentFilesBroker;
class AgentGroupsBroker;
class AgentLogRing;
class AgentReadModel;
class AgentSettingsBroker;
class LPFile;
class AgentVerbsBroker;
class ModelController;
class LPProject;
class UserDefaults;

class AgentCommandBroker {
public:
    static constexpr std::int64_t defaultSettleMilliseconds = 400;

    // Where messages for the user go (the log); may be empty.
    using MessageLogger = std::function<void(const std::string& title, const std::string& message,
                                             const std::string& projectName)>;

    // The application behind `operations` owns the broker, so the broker
    // holds it weakly; a command under way holds it until it is answered.
    AgentCommandBroker(ModelController& modelController, AgentLogRing& logRing, AgentActivityMonitor& monitor,
                       const std::shared_ptr<AgentAppOperations>& operations, UserDefaults& defaults,
                       MessageLogger logger = {});
    ~AgentCommandBroker();
    AgentCommandBroker(const AgentCommandBroker&) = delete;
    AgentCommandBroker& operator=(const AgentCommandBroker&) = delete;

    // Where file listings are kept for the network threads (see
    // AgentReadModel); none by default.
    void setReadModel(std::shared_ptr<AgentReadModel> readModel);

    // Never fails: every failure becomes an error reply. The reply to a
    // command that changes what the data file keeps goes once the file
    // holds the change (a failure when it could not be saved).
    Task<AgentReply> reply(AgentCommand command);
    // Whether commands of this kind change what the data file keeps.
    static bool changesKeptState(AgentCommandKind kind);

    AgentStatus status();
    // The same, for callers without a broker.
    static AgentStatus status(AgentAppOperations& operations, ModelController& model, AgentLogRing& ring);
    AgentProjectSummaryList projects();
    Task<AgentWorkReport> process(AgentProcessRequest request);
    Task<AgentWorkReport> waitForQuiet(std::optional<std::string> projectPath, std::optional<std::uint64_t> since,
                                       std::int64_t settleMilliseconds, double timeoutSeconds);
    Task<AgentWorkReport> build(AgentBuildRequest request);
    Task<AgentWorkReport> refresh(AgentRefreshRequest request);
    Task<AgentProjectSummary> addProject(std::string path, bool asFramework, double timeoutSeconds);
    Task<void> removeProject(std::string path);
    void setProjectEnabled(bool enabled, const std::string& path);
    bool isFileWatchingPaused() const;
    void setFileWatching(bool paused);
    // Why a folder the indexer was asked to add is not a project now.
    AgentCommandError whyNotAdded(const std::string& path, bool asFramework);
    AgentSettingsSnapshot settingsListing(const std::string& path, const std::optional<std::string>& language);
    AgentSettingDescriptorList settingsSchema(const std::string& path, const std::optional<std::string>& language);

    // The summary of any project; never absent.
    static AgentProjectSummary summary(const LPProject* project);
    static std::optional<AgentProjectSummary> summary(const LPProject* project, bool isFramework);

    AgentSettingsBroker& settings();
    AgentDefaultsBroker& defaults();
    AgentGroupsBroker& groups();
    AgentFilesBroker& files();
    AgentCollectionsBroker& collections();
    AgentVerbsBroker& verbs();

private:
    Task<AgentReply> result(AgentCommand command);
    // The answer to each kind of command, one for every row of the endpoint
    // table (agent/AgentEndpointTable.inc), which result() dispatches on;
    // they are defined in AgentCommandAnswers.cpp, a new one in a file of
    // its own. The request lives until the answer is done.
    template <AgentCommandKind kind>
    Task<AgentReply> answer(const AgentCommandRequest<kind>& request);
    Task<void> waitForAdmission(std::string projectRootPath, double timeoutSeconds);
    // The file at the path, waiting a little for the folder watch to add it
    // when it was made on disk just now inside an enabled project; null when
    // it is not there by then.
    Task<LPFile*> fileSoonIndexed(std::string normalized, double timeoutSeconds);
    // Saves the data file when it lacks something of the model's, and
    // waits: why it could not be saved, or nothing.
    Task<std::optional<std::string>> dataSaved();
    void checkCanBeAdded(const std::string& path);
    LPProject* projectContaining(const std::string& normalizedPath);

    ModelController& model_;
    AgentLogRing& ring_;
    AgentActivityMonitor& monitor_;
    // Kept by every command while it runs: what it waits for may outlast
    // whoever asked.
    std::shared_ptr<AgentAppOperations> holdApplication() const { return application_.lock(); }
    std::weak_ptr<AgentAppOperations> application_;
    AgentAppOperations* operations_;
    UserDefaults& userDefaults_;
    MessageLogger logger_;
    std::unique_ptr<AgentSettingsBroker> settings_;
    std::unique_ptr<AgentDefaultsBroker> defaults_;
    std::unique_ptr<AgentGroupsBroker> groups_;
    std::unique_ptr<AgentFilesBroker> files_;
    std::shared_ptr<AgentReadModel> readModel_;
    std::unique_ptr<AgentCollectionsBroker> collections_;
    std::unique_ptr<AgentVerbsBroker> verbs_;
};

#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) \
    template <>                                                      \
    Task<AgentReply> AgentCommandBroker::answer<AgentCommandKind::Kind>(const Request& request);
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"

}  // namespace pelorin
