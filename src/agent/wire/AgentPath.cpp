#include "agent/wire/AgentPath.h"

#include "platform/Paths.h"

namespace pelorin {

std::string AgentPath::normalized(const std::string& path) {
    std::string expanded = expandTilde(path);
    // A relative path is not made absolute against any folder.
    if (expanded.empty() || expanded[0] != '/') return standardizePath(expanded);
    return resolveSymlinksInPath(expanded);
}

} // namespace pelorin
