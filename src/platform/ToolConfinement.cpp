#include "platform/ToolConfinement.h"

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelorin {

namespace {

long landlockVersion() {
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
}

ToolConfinement probe() {
    ToolConfinement offered;
    const long version = landlockVersion();
    offered.files = version >= 1;
    offered.network = version >= 4;
    offered.abstractSockets = version >= 6;
    offered.signals = version >= 6;
    offered.pathSockets = version >= 9;
    offered.processes = true;
    return offered;
}

}  // namespace

const ToolConfinement& ToolConfinement::offered() {
    static const ToolConfinement offered = probe();
    return offered;
}

std::vector<std::string> ToolConfinement::missing() const {
    std::vector<std::string> names;
    if (!files) names.emplace_back("files");
    if (!pathSockets) names.emplace_back("path sockets");
    if (!abstractSockets) names.emplace_back("abstract sockets");
    if (!signals) names.emplace_back("signals");
    if (!network) names.emplace_back("network");
    if (!processes) names.emplace_back("processes");
    return names;
}

std::string ToolConfinement::summary() const {
    const std::vector<std::string> names = missing();
    if (names.empty())
        return "The build's tools are kept from files outside their rules, the agent socket and the "
               "session bus, other processes' signals and the network.";
    std::string text = "The build's tools are not kept from:";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : " ") + names[i];
    return text + ".";
}

}  // namespace pelorin
