#pragma once
// Model work that waits while the model controller runs a batch.
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// What a queued request asks for. A raw value outside 1 to 5 is no action.
enum class ModelQueueAction : int {
    addProjects = 1,           // add the folders at `paths` as projects
    addFrameworks = 2,         // add the folders at `paths` as frameworks
    refreshProjects = 3,       // refresh the projects whose root folders are at `paths`
    refreshEverything = 4,     // refresh every enabled project and framework
    rewriteSettingsFiles = 5,  // write the configuration files that are due
};

// One queued request. Made only with all its fields; used on the main thread.
class ModelQueueItem {
public:
    ModelQueueItem(ModelQueueAction action, std::vector<std::string> paths,
                   std::optional<std::string> notificationNameToPostWhenDone = std::nullopt)
        : action_(action),
          paths_(std::move(paths)),
          nameOfNotificationToPostWhenDone_(std::move(notificationNameToPostWhenDone)) {}

    ModelQueueAction action() const { return action_; }
    const std::vector<std::string>& paths() const { return paths_; }
    const std::optional<std::string>& nameOfNotificationToPostWhenDone() const {
        return nameOfNotificationToPostWhenDone_;
    }

private:
    ModelQueueAction action_;
    std::vector<std::string> paths_;
    std::optional<std::string> nameOfNotificationToPostWhenDone_;
};

}  // namespace pelorin
