#pragma once
// Answers for the agent's read-only commands that the network threads can
// give without the main thread: the application's status as of the end of
// the main loop's last turn (or of the last command answered), and file
// listings cut from a sorted copy of a project's items taken on the main
// thread. A listing is served only while the model's items and projects are
// unchanged since that copy was taken; otherwise the main thread answers
// (and takes a new copy). Thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentReply.h"
#include "agent/wire/AgentFileRecords.h"
#include "agent/wire/AgentStatusRecords.h"
#include "shared/LPConstants.h"

namespace pelorin {

struct AgentLanguageEntry;

// One project's items as a listing shows them, sorted by path.
struct AgentFileListing {
    struct Entry {
        AgentFileSummary summary;
        std::optional<LPFileType> fileType;
    };
    std::string projectPath;
    std::vector<Entry> entries;

    // The page a request asks for (its language already checked: `language`
    // is its table entry, or null when the request names none).
    AgentFileList page(const AgentFileListRequest& request, const AgentLanguageEntry* language) const;

    // An empty listing. A big listing is freed on a worker thread, wherever
    // its last reference goes: freeing the listing of a large project takes
    // tens of milliseconds, which neither the main thread nor a network
    // thread may spend.
    static std::shared_ptr<AgentFileListing> make();
};

class AgentReadModel {
public:
    // Gives the generation of the model state that listings depend on (any
    // thread); it changes whenever that state changes.
    using Generation = std::function<std::uint64_t()>;

    AgentReadModel() = default;
    AgentReadModel(const AgentReadModel&) = delete;
    AgentReadModel& operator=(const AgentReadModel&) = delete;

    // Keeps the status and its encoded reply, made here only when the
    // status differs from the one kept.
    void publishStatus(const AgentStatus& status);
    // The reply to a status request, as encoded when the status was kept.
    std::optional<AgentReply> statusReply() const;

    void setGeneration(Generation generation);
    // Main thread: the current generation, or nothing without a source.
    std::optional<std::uint64_t> generation() const;
    // Keeps a listing taken at `generation` for requests on `normalizedPath`.
    void publishListing(const std::string& normalizedPath, std::uint64_t generation,
                        std::shared_ptr<const AgentFileListing> listing);
    // Main thread: whether `normalizedPath` was listed at `generation`
    // before; notes that it is now.
    bool listedBefore(const std::string& normalizedPath, std::uint64_t generation);
    // The listing kept for `normalizedPath` when it is still current.
    std::shared_ptr<const AgentFileListing> listing(const std::string& normalizedPath) const;
    // The reply to a listing request when a current listing is kept; nothing
    // otherwise, or when the request needs the main thread (an unknown
    // language, for its error).
    std::optional<AgentFileList> list(const AgentFileListRequest& request) const;

    // No more answers (the application is going away).
    void detach();

private:
    static constexpr std::size_t maximumListings = 32;
    // The status has a lock of its own, taken only by the main thread and
    // the network threads and held for a pointer's copy: a status request
    // never waits on the listing workers, which run at a lower priority and
    // hold `mutex_` while they look up and drop listings.
    mutable std::mutex statusMutex_;
    std::optional<AgentStatus> status_;                // under statusMutex_
    std::shared_ptr<const AgentReply> statusReply_;  // under statusMutex_
    mutable std::mutex mutex_;
    Generation generation_;
    struct Kept {
        std::uint64_t generation = 0;
        std::shared_ptr<const AgentFileListing> listing;
    };
    std::map<std::string, Kept> listings_;
    std::map<std::string, std::uint64_t> listedAt_;
};

}  // namespace pelorin
