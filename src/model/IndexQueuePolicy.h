#pragma once
// Decides which queued model work runs next when a batch ends, and
// which requests stay queued. Requests of one kind are merged, rewrites of
// configuration files and additions go first, and refreshes that broader
// work makes pointless are dropped. A pure function without state.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/ModelQueueItem.h"

namespace pelorin {

class IndexQueuePolicy {
public:
    struct Request {
        ModelQueueAction action = ModelQueueAction::refreshEverything;
        std::vector<std::string> paths;
        std::optional<std::string> notificationName;
        friend bool operator==(const Request&, const Request&) = default;
    };

    struct Decision {
        enum class Kind {
            nothing,
            addProjects,
            addFrameworks,
            refreshProjects,
            rewriteSettingsFiles,
            refreshEverything,
        };
        Kind kind = Kind::nothing;
        std::vector<std::string> paths;               // add and refresh decisions
        std::optional<std::string> notificationName;  // addProjects only

        static Decision nothing() { return {}; }
        static Decision addProjects(std::vector<std::string> p, std::optional<std::string> n) {
            return {Kind::addProjects, std::move(p), std::move(n)};
        }
        static Decision addFrameworks(std::vector<std::string> p) {
            return {Kind::addFrameworks, std::move(p), std::nullopt};
        }
        static Decision refreshProjects(std::vector<std::string> p) {
            return {Kind::refreshProjects, std::move(p), std::nullopt};
        }
        static Decision rewriteSettingsFiles() { return {Kind::rewriteSettingsFiles, {}, std::nullopt}; }
        static Decision refreshEverything() { return {Kind::refreshEverything, {}, std::nullopt}; }
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    struct Outcome {
        Decision decision;
        std::vector<Request> remaining;  // in input order
    };

    // The next work to run and the requests that stay queued.
    static Outcome next(const std::vector<Request>& requests);

    // The paths of every request with the action, in order of first
    // occurrence, each once. Paths compare as exact texts, except that
    // canonically equivalent Unicode texts count as equal.
    static std::vector<std::string> coalescedPaths(const std::vector<Request>& requests,
                                                   ModelQueueAction action);
};

}  // namespace pelorin
