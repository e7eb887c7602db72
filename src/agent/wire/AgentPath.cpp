#include "agent/wire/AgentPath.h"

#include "platform/Paths.h"

namespace pelorin {

bool AgentPath::isUsable(const std::string& path) { return path.find('\0') == std::string::npos; }

std::string AgentPath::normalized(const std::string& path) {
    if (!isUsable(path)) return path;
    std::string expanded = expandTilde(path);
    // A relative path is not made absolute against any folder.
    if (expanded.empty() || expanded[0] != '/') return standardizePath(expanded);
    return resolveSymlinksInPath(expanded);
}

} // namespace pelorin
