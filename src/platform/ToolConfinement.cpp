#include "platform/ToolConfinement.h"

#include "platform/Process.h"
#include "platform/ReadSandbox.h"
#include "platform/ToolNamespaces.h"

namespace pelorin {

ToolConfinement ToolConfinement::with(bool launcher, long version, bool namespaces) {
    ToolConfinement offered;
    // Without the launcher, or where the kernel keeps no Landlock rules at
    // all, the tools start as they are (see ProjectToolRules::keepTools).
    if (!launcher || version < 1) return offered;
    offered.files = version >= 1;
    // A network namespace of the tool's own holds no host and none of the
    // desktop's abstract sockets; an empty folder over the application's
    // and the session's folders hides their sockets. The kernel's rules
    // alone keep a tool from TCP but not from other protocols.
    offered.network = namespaces;
    offered.abstractSockets = version >= 6 || namespaces;
    offered.pathSockets = version >= 9 || namespaces;
    offered.signals = version >= 6;
    offered.processes = true;
    offered.versionControl = namespaces;
    return offered;
}

const ToolConfinement& ToolConfinement::offered() {
    // What pelorin-child enforces here: the kernel's rules of the version
    // it uses, and the namespaces it makes for what those leave open.
    static const ToolConfinement offered =
        with(!Process::childLauncherPath().empty(), ReadSandbox::version(), ToolNamespaces::available());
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
    if (!versionControl) names.emplace_back("version control");
    return names;
}

std::string ToolConfinement::summary() const {
    const std::vector<std::string> names = missing();
    if (names.empty())
        return "The build's tools are kept from files outside their rules, version control's folders, "
               "the agent socket and the session bus, other processes' signals and the network, and end "
               "with their run.";
    std::string text = "The build's tools are not kept from:";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : " ") + names[i];
    return text + ".";
}

}  // namespace pelorin
