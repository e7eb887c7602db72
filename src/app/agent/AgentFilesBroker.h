#pragma once
// The file commands of the agent interface: listing a project's files,
// one file's settings, the settings a file can carry, changing one file,
// and adding folders to or taking them off a project's skip list.
// Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/wire/AgentFileRecords.h"
#include "platform/Task.h"

namespace pelorin {

class AgentActivityMonitor;
class AgentReadModel;
struct AgentFileListing;
class LPFile;
class LPFilesystemItem;
class LPModelController;

class AgentFilesBroker {
public:
    using Logger = std::function<void(const std::string& title, const std::string& message,
                                      const std::string& projectName)>;
    // Whether the project indexer can refresh a project in this build.
    using RefreshAvailable = std::function<bool()>;

    AgentFilesBroker(LPModelController& modelController, AgentActivityMonitor& monitor, Logger logger = {},
                     RefreshAvailable canRefresh = {});

    // Listings are cut from a sorted copy of the project's items, kept in
    // `readModel` (when given) for as long as the items stay unchanged, so
    // that the network threads can answer the same requests. The copy is
    // taken a few milliseconds per turn of the main thread's work queue.
    void setReadModel(std::shared_ptr<AgentReadModel> readModel) { readModel_ = std::move(readModel); }
    AgentFileList list(const AgentFileListRequest& request);
    // As list(), except that a request for a project whose copy is being
    // taken waits for the copy (or for its being given up) rather than
    // going through every item itself.
    Task<AgentFileList> listOnceKept(AgentFileListRequest request);
    // Tests only: how long one turn of taking a copy lasts (zero: one step
    // of a few items per turn).
    static void setListingTurnForTesting(std::chrono::microseconds turn);
    AgentFileSettingsSnapshot snapshot(const std::string& path);
    std::vector<AgentSettingDescriptor> schema(const std::optional<std::string>& path,
                                               const std::optional<std::string>& language);
    Task<AgentFileSettingsSnapshot> apply(AgentFilePatch patch, double timeoutSeconds);
    Task<AgentSkipFoldersOutcome> setSkipped(AgentSkipFoldersRequest request, double timeoutSeconds);

    static std::optional<AgentFileSummary> summary(const LPFilesystemItem* item);
    static AgentOutputAction action(const LPFilesystemItem* item);
    // The language code of one file type bit, or nothing.
    static std::optional<std::string> language(std::uint64_t fileType);
    static std::vector<std::string> revised(const std::optional<std::string>& list,
                                            const std::vector<std::string>& adding, bool skipped);

private:
    LPFile* resolveFile(const std::string& path);
    // Takes the copy of the project's items at `normalizedPath` for the
    // read model in turns; gives up when the items change meanwhile.
    Task<void> keepListing(std::string normalizedPath, std::uint64_t generation);

    LPModelController& model_;
    AgentActivityMonitor& monitor_;
    Logger logger_;
    RefreshAvailable canRefresh_;
    std::shared_ptr<AgentReadModel> readModel_;
    struct Copying;
    struct CopyAwaiter;
    // Paths whose copy is being taken, and the requests waiting for it.
    std::map<std::string, std::shared_ptr<Copying>> keeping_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
