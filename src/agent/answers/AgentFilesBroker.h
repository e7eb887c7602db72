#pragma once
// The file commands of the agent interface: listing a project's files,
// one file's settings, the settings a file can carry, changing one file,
// and adding folders to or taking them off a project's skip list.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/wire/AgentFileRecords.h"
#include "platform/Task.h"
#include "shared/LPConstants.h"

namespace pelorin {

class AgentActivityMonitor;
class AgentReadModel;
struct AgentFileListing;
class LPFolder;
class LPFile;
class LPFilesystemItem;
class ModelController;

class AgentFilesBroker {
public:
    using Logger = std::function<void(const std::string& title, const std::string& message,
                                      const std::string& projectName)>;
    // Whether the project indexer can refresh a project in this build.
    using RefreshAvailable = std::function<bool()>;

    AgentFilesBroker(ModelController& modelController, AgentActivityMonitor& monitor, Logger logger = {},
                     RefreshAvailable canRefresh = {});

    // Listings are cut from a sorted copy of the project's items, kept in
    // `readModel` (when given) for as long as the items stay unchanged, so
    // that the network threads can answer the same requests.
    void setReadModel(std::shared_ptr<AgentReadModel> readModel) { readModel_ = std::move(readModel); }
    // The copy is taken a few milliseconds per turn of the main loop and
    // sorted on a thread of its own, however many items the project has;
    // requests that arrive meanwhile share it. It is kept once the project
    // was listed twice with its items unchanged (a one-off listing keeps no
    // copy of every item).
    Task<AgentFileList> list(AgentFileListRequest request);
    // While the copy of the request's project is being taken, a listing
    // request can wait for it without the main thread: once it is taken,
    // the request's page is cut on a worker thread and given to `answer`
    // there. `answer` gets nothing (on any thread) when the copy failed or
    // the page could not be cut: the request is then to be handled by list().
    // False, and `answer` is dropped, when no copy of the project is being
    // taken or the request names an unknown language (list() says so).
    using PageAnswer = std::function<void(std::optional<AgentFileList>)>;
    bool answerOnceTaken(const AgentFileListRequest& request, PageAnswer answer);
    AgentFileSettingsSnapshot snapshot(const std::string& path);
    std::vector<AgentSettingDescriptor> schema(const std::optional<std::string>& path,
                                               const std::optional<std::string>& language);
    Task<AgentFileSettingsSnapshot> apply(AgentFilePatch patch, double timeoutSeconds);
    Task<AgentSkipFoldersOutcome> setSkipped(AgentSkipFoldersRequest request, double timeoutSeconds);

    static std::optional<AgentFileSummary> summary(const LPFilesystemItem* item);
    static AgentOutputAction action(const LPFilesystemItem* item);
    // The language code of one file type bit, or nothing.
    static std::optional<std::string> language(LPFileType fileType);
    static std::vector<std::string> revised(const std::optional<std::string>& list,
                                            const std::vector<std::string>& adding, bool skipped);

    ~AgentFilesBroker();

private:
    LPFile* resolveFile(const std::string& path);
    // A patch naming a folder: its output action goes to every file and
    // folder inside it, as the folder pane's "Set Output Actions" does.
    Task<AgentFileSettingsSnapshot> applyToFolder(AgentFilePatch patch, std::string resolved, double timeoutSeconds);
    struct ListingBuild;
    Task<std::shared_ptr<const AgentFileListing>> takeListing(std::string resolved, bool keep);
    Task<std::shared_ptr<const AgentFileListing>> buildListing(std::string resolved, std::shared_ptr<ListingBuild> build);

    ModelController& model_;
    AgentActivityMonitor& monitor_;
    Logger logger_;
    RefreshAvailable canRefresh_;
    std::shared_ptr<AgentReadModel> readModel_;
    // Listings being taken, by project path.
    std::map<std::string, std::shared_ptr<ListingBuild>> building_;
};

}  // namespace pelorin
