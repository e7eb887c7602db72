#pragma once
// What the application controller tells of task groups, by notification.

namespace pelorin {

// Posted on the main thread when a task group has finished (its files
// built, optimised or checked): what shows a file's state reads it again.
inline constexpr const char* kDidFinishTaskGroupNotification = "LPAppControllerDidFinishTaskGroup";

}  // namespace pelorin
