/*
 * Picks the next piece of queued work by trying fixed rules in order and returning at the first
 * that holds. Each outcome pairs a decision with the requests still to be queued, so the input is
 * left unchanged. Paths are merged through coalescedPaths, which compares normalised keys, and
 * without removes the requests that a decision covers or makes needless.
 */
#include "model/IndexQueuePolicy.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

namespace pelorin {

namespace {

// The NFC form, so that canonically equivalent texts compare equal. Texts
// that cannot be normalised compare as they are.
std::string canonicalKey(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return text;
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString normal = nfc->normalize(source, status);
    if (U_FAILURE(status)) return text;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

using Request = IndexQueuePolicy::Request;
using Decision = IndexQueuePolicy::Decision;

bool has(const std::vector<Request>& rs, ModelQueueAction a) {
    return std::any_of(rs.begin(), rs.end(), [a](const Request& r) { return r.action == a; });
}

std::vector<Request> without(const std::vector<Request>& rs, std::initializer_list<ModelQueueAction> drop) {
    std::vector<Request> out;
    for (const Request& r : rs)
        if (std::find(drop.begin(), drop.end(), r.action) == drop.end()) out.push_back(r);
    return out;
}

}  // namespace

std::vector<std::string> IndexQueuePolicy::coalescedPaths(const std::vector<Request>& requests,
                                                          ModelQueueAction action) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const Request& r : requests) {
        if (r.action != action) continue;
        // The set holds normalised keys while the output keeps the spelling met first.
        for (const std::string& p : r.paths)
            if (seen.insert(canonicalKey(p)).second) out.push_back(p);
    }
    return out;
}

IndexQueuePolicy::Outcome IndexQueuePolicy::next(const std::vector<Request>& requests) {
    using A = ModelQueueAction;
    if (requests.empty()) return {Decision::nothing(), {}};

    if (has(requests, A::rewriteSettingsFiles))
        return {Decision::rewriteSettingsFiles(), without(requests, {A::rewriteSettingsFiles})};

    // A decision carries one notification name, so a named addition runs alone, with its paths
    // unmerged and even when it has none. The first in queue order is taken.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& r = requests[i];
        if (r.action == A::addProjects && r.notificationName) {
            std::vector<Request> rest;
            for (std::size_t j = 0; j < requests.size(); ++j)
                if (j != i) rest.push_back(requests[j]);
            return {Decision::addProjects(r.paths, r.notificationName), std::move(rest)};
        }
    }

    // No named addition is left at this point, so merging loses no name. Additions without paths
    // are dropped along with the merged ones.
    if (auto p = coalescedPaths(requests, A::addProjects); !p.empty())
        return {Decision::addProjects(std::move(p), std::nullopt), without(requests, {A::addProjects})};

    // Adding frameworks also discards both kinds of refresh, but leaves pathless project additions
    // queued.
    if (auto p = coalescedPaths(requests, A::addFrameworks); !p.empty())
        return {Decision::addFrameworks(std::move(p)),
                without(requests, {A::addFrameworks, A::refreshProjects, A::refreshEverything})};

    // A full refresh covers the single-project ones, so both kinds leave the queue.
    if (has(requests, A::refreshEverything))
        return {Decision::refreshEverything(),
                without(requests, {A::refreshProjects, A::refreshEverything})};

    if (auto p = coalescedPaths(requests, A::refreshProjects); !p.empty())
        return {Decision::refreshProjects(std::move(p)), without(requests, {A::refreshProjects})};

    // Requests without paths can end up here and stay queued, so a decision of nothing does not
    // mean an empty queue.
    return {Decision::nothing(), requests};
}

}  // namespace pelorin
