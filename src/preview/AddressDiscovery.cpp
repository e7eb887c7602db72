/*
 * Collects the machine's names and addresses from the system and picks one of each as best.
 * discover() reads the host name, the interface list and the routing table, then hands them to
 * bestHostname(), defaultRouteInterface() and bestIPAddress(), which work only on their arguments
 * and so can be tested with made-up data. Nothing is kept between calls. A source that can't be
 * read narrows the result instead of failing the call.
 */
#include "preview/AddressDiscovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <fstream>
#include <sstream>

namespace pelorin {

namespace {

bool isCandidate(const AddressDiscovery::InterfaceAddress& a) {
    return a.address.find(':') == std::string::npos && !a.address.starts_with("127.") &&
           !AddressDiscovery::isVirtualBridge(a.interfaceName);
}

}  // namespace

bool AddressDiscovery::isVirtualBridge(std::string_view name) {
    // The array size must equal the number of entries: a larger one would leave empty views at the
    // end, and since every name starts with an empty prefix, every interface would count as a
    // bridge. The hyphen in "br-" matters too: "br-1a2b" matches, "br0" does not.
    static constexpr std::array<std::string_view, 16> prefixes = {
        "docker", "br-",     "virbr", "veth", "cni",   "flannel", "lxcbr", "lxdbr",
        "podman", "vboxnet", "vmnet", "cali", "weave", "kube",    "tunl0", "vnet"};
    for (auto prefix : prefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

std::optional<std::string> AddressDiscovery::bestHostname(const std::optional<std::string>& hostName,
                                                          const std::vector<std::string>& allNames) {
    // An empty name counts as none. `allNames` is consulted only when there is no host name.
    if (hostName && !hostName->empty())
        return hostName->find('.') == std::string::npos ? *hostName + ".local" : *hostName;
    for (const auto& name : allNames)
        if (name.find(".local") != std::string::npos) return name;
    if (!allNames.empty()) return allNames.front();
    return std::nullopt;
}

std::optional<std::string> AddressDiscovery::bestIPAddress(const std::vector<InterfaceAddress>& addresses,
                                                           const std::optional<std::string>& defaultRoute) {
    // The route's interface must still pass isCandidate(): a default route over docker0, or one
    // with only IPv6 addresses, falls through to the scan below.
    if (defaultRoute)
        for (const auto& a : addresses)
            if (a.interfaceName == *defaultRoute && isCandidate(a)) return a.address;
    std::optional<std::string> best;
    for (const auto& a : addresses) {
        if (!isCandidate(a)) continue;
        best = a.address;
        if (a.address.starts_with("192.") || a.address.starts_with("10.") || a.address.starts_with("172."))
            break;
    }
    return best;
}

std::optional<std::string> AddressDiscovery::defaultRouteInterface(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string line;
    std::getline(in, line);  // the column names
    std::optional<std::string> best;
    long bestMetric = LONG_MAX;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, mask;
        unsigned flags = 0;
        long refCount = 0, use = 0, metric = 0;
        // Flags are hexadecimal and the counters after them decimal, hence the switch back. A line
        // with too few or malformed fields is skipped.
        if (!(fields >> name >> destination >> gateway >> std::hex >> flags >> std::dec >> refCount >> use >>
              metric >> mask))
            continue;
        const unsigned up = 0x1;
        // A default route has both destination and mask zero; the mask check keeps out narrower
        // routes.
        if (destination != "00000000" || mask != "00000000" || !(flags & up)) continue;
        // The lowest metric wins; on a tie the earlier line stays, because the comparison is
        // strict.
        if (metric < bestMetric) {
            bestMetric = metric;
            best = name;
        }
    }
    return best;
}

std::vector<AddressDiscovery::InterfaceAddress> AddressDiscovery::interfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs() may list an interface without an address, so the pointer is tested before
        // its family is read.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
            if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr);
            if (!::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) continue;
        } else {
            continue;
        }
        // One entry per address, so an interface can appear several times. The strings are copies
        // and outlive freeifaddrs().
        out.push_back({a->ifa_name ? a->ifa_name : "", text});
    }
    ::freeifaddrs(list);
    return out;
}

DiscoveredAddresses AddressDiscovery::discover() {
    DiscoveredAddresses found;
    std::array<char, 256> name{};
    std::optional<std::string> hostName;
    // The buffer starts zeroed and its last byte is withheld from gethostname(), so even a
    // truncated name ends in a null.
    if (::gethostname(name.data(), name.size() - 1) == 0 && name[0]) hostName = std::string(name.data());
    if (hostName) found.allHostnames.push_back(*hostName);
    found.bestHostname = bestHostname(hostName, found.allHostnames);
    // Keeps the name from being listed twice: "studio" gives studio, studio.local and localhost,
    // while "studio.lan" gives just itself and localhost.
    if (found.bestHostname && *found.bestHostname != hostName.value_or(""))
        found.allHostnames.push_back(*found.bestHostname);
    found.allHostnames.push_back("localhost");

    auto addresses = interfaceAddresses();
    for (const auto& a : addresses) found.allIPAddresses.push_back(a.address);
    // If the table can't be opened the text stays empty, no default route is found and
    // bestIPAddress() falls back to its scan.
    std::ifstream routes("/proc/net/route");
    std::stringstream text;
    text << routes.rdbuf();
    found.bestIPAddress = bestIPAddress(addresses, defaultRouteInterface(text.str()));
    return found;
}

}  // namespace pelorin
