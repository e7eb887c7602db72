/*
 * Keeps two kinds of ready answers under two separate locks: the encoded status reply, and sorted
 * file listings keyed by normalized path. Publishing fills them; statusReply() and list() read
 * them, and an empty result tells the caller that no answer can be given here. Each listing
 * carries the generation it was taken at and is served only while that number equals what the
 * generation source returns now. The source is called with `mutex_` held, so it must not call back
 * into the listing methods.
 */
#include "agent/answers/AgentReadModel.h"

#include <algorithm>
#include <utility>

#include "agent/answers/AgentSettingsSchema.h"
#include "agent/wire/AgentPath.h"
#include "platform/WorkerPool.h"

namespace pelorin {

AgentFileList AgentFileListing::page(const AgentFileListRequest& request, const AgentLanguageEntry* lang) const {
    AgentFileList out;
    out.projectPath = projectPath;
    out.offset = request.offset;
    const std::size_t first = static_cast<std::size_t>(std::max<std::int64_t>(request.offset, 0));
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(request.limit, 0));
    std::size_t matched = 0;
    // The loop runs on after the page is full, because `total` counts all matches. With offset 2,
    // limit 2 and five matches, the matches numbered 2 and 3 (from zero) are returned, `total` is
    // 5, and 2 + 2 < 5 sets `truncated`.
    for (const Entry& e : entries) {
        const AgentFileSummary& s = e.summary;
        if (s.isFolder && !request.includeFolders) continue;
        if (!request.includeShadowItems && s.isShadowItem) continue;
        if (request.outputAction && s.outputAction != *request.outputAction) continue;
        if (lang) {
            if (s.isFolder) continue;
            // The complement of the mask drops items with a type bit outside the language. An item
            // without a file type passes this filter.
            if (e.fileType && hasAnyFileType(*e.fileType, ~lang->fileTypeMask)) continue;
        }
        if (matched >= first && out.files.size() < limit) out.files.push_back(s);
        ++matched;
    }
    out.total = static_cast<std::int64_t>(matched);
    out.truncated = request.offset + static_cast<std::int64_t>(out.files.size()) < out.total;
    return out;
}

std::shared_ptr<AgentFileListing> AgentFileListing::make() {
    return std::shared_ptr<AgentFileListing>(new AgentFileListing, [](AgentFileListing* listing) {
        constexpr std::size_t big = 2000;
        // The size is read at release, so entries added after make() count: 1999 are freed on the
        // spot, 2000 go to the worker.
        if (listing->entries.size() < big) {
            delete listing;
            return;
        }
        WorkerPool::background().async([listing] { delete listing; });
    });
}

void AgentReadModel::publishStatus(const AgentStatus& status) {
    {
        std::lock_guard lock(statusMutex_);
        if (status_ && *status_ == status) return;
    }
    // Encoded between the two locked sections, so readers do not wait for the encoding.
    auto reply = std::make_shared<const AgentReply>(AgentReply::success(status));
    std::shared_ptr<const AgentReply> replaced;  // freed after the lock
    std::lock_guard lock(statusMutex_);
    status_ = status;
    replaced = std::exchange(statusReply_, std::move(reply));
}

std::optional<AgentReply> AgentReadModel::statusReply() const {
    std::shared_ptr<const AgentReply> reply;
    {
        std::lock_guard lock(statusMutex_);
        reply = statusReply_;
    }
    if (!reply) return std::nullopt;
    // The local pointer keeps the reply alive while it is copied without the lock, even if a new
    // status replaces it meanwhile.
    return *reply;
}

void AgentReadModel::setGeneration(Generation generation) {
    std::lock_guard lock(mutex_);
    generation_ = std::move(generation);
    // Numbers from another source cannot be compared with those kept, so both maps start afresh.
    listings_.clear();
    listedAt_.clear();
}

std::optional<std::uint64_t> AgentReadModel::generation() const {
    std::lock_guard lock(mutex_);
    if (!generation_) return std::nullopt;
    return generation_();
}

void AgentReadModel::publishListing(const std::string& normalizedPath, std::uint64_t generation,
                                    std::shared_ptr<const AgentFileListing> listing) {
    std::lock_guard lock(mutex_);
    if (!generation_) return;
    // Listings of older generations are of no more use.
    const std::uint64_t now = generation_();
    std::erase_if(listings_, [&](const auto& kept) { return kept.second.generation != now; });
    // Tested after the clearing above, so a listing that arrives too late still causes outdated
    // ones to be dropped.
    if (generation != now) return;
    // A full map is emptied rather than thinned out one by one; the new listing is then the sole
    // one kept.
    if (listings_.size() >= maximumListings) listings_.clear();
    listings_[normalizedPath] = Kept{generation, std::move(listing)};
}

bool AgentReadModel::listedBefore(const std::string& normalizedPath, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    // A path already noted does not trigger the clearing, so its own record survives a full map.
    if (listedAt_.size() >= maximumListings && !listedAt_.count(normalizedPath)) listedAt_.clear();
    auto [it, inserted] = listedAt_.try_emplace(normalizedPath, generation);
    if (inserted) return false;
    // Calls for one path at generations 5, 5, 6 return false, true, false.
    const bool same = it->second == generation;
    it->second = generation;
    return same;
}

std::shared_ptr<const AgentFileListing> AgentReadModel::listing(const std::string& normalizedPath) const {
    std::lock_guard lock(mutex_);
    if (!generation_) return nullptr;
    auto it = listings_.find(normalizedPath);
    if (it == listings_.end() || it->second.generation != generation_()) return nullptr;
    return it->second.listing;
}

std::optional<AgentFileList> AgentReadModel::list(const AgentFileListRequest& request) const {
    const AgentLanguageEntry* lang = nullptr;
    if (request.language) {
        lang = AgentSettingsSchema::language(*request.language);
        if (!lang) return std::nullopt;
    }
    std::shared_ptr<const AgentFileListing> kept = listing(AgentPath::normalized(request.path));
    if (!kept) return std::nullopt;
    // The page is cut without the lock; `kept` holds the listing even if it is dropped from the
    // map meanwhile.
    return kept->page(request, lang);
}

void AgentReadModel::detach() {
    {
        std::lock_guard lock(statusMutex_);
        status_.reset();
        statusReply_.reset();
    }
    std::lock_guard lock(mutex_);
    // Without a source, publishListing() discards listings that still arrive and listing() finds
    // none.
    generation_ = nullptr;
    listings_.clear();
    listedAt_.clear();
}

}  // namespace pelorin
