#pragma once
// The machine's host names and network addresses, found at every restart of
// the preview servers. The best host name is the machine's name on the local
// network (the host name plus ".local"); the best address is the LAN address
// of the interface that carries the default route, never that of a
// container or virtual-machine bridge. May block on the system; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

struct DiscoveredAddresses {
    std::optional<std::string> bestHostname;
    std::vector<std::string> allHostnames;
    std::optional<std::string> bestIPAddress;
    std::vector<std::string> allIPAddresses;
};

class AddressDiscovery {
  public:
    struct InterfaceAddress {
        std::string interfaceName;
        std::string address;  // numeric, without a scope
    };

    static DiscoveredAddresses discover();

    // The host name's best form: ".local" appended to a name without a dot.
    static std::optional<std::string> bestHostname(const std::optional<std::string>& hostName,
                                                   const std::vector<std::string>& allNames);
    // Loopback and IPv6 addresses and bridges are never best; an address of
    // the default route's interface wins; then the first with a private
    // prefix (192., 10., 172.); else the last one left.
    static std::optional<std::string> bestIPAddress(const std::vector<InterfaceAddress>& addresses,
                                                    const std::optional<std::string>& defaultRouteInterface);
    // Interfaces made for containers and virtual machines.
    static bool isVirtualBridge(std::string_view interfaceName);
    // The interface of the default IPv4 route in /proc/net/route text.
    static std::optional<std::string> defaultRouteInterface(std::string_view procNetRoute);

    static std::vector<InterfaceAddress> interfaceAddresses();
};

}  // namespace pelorin
