/*
 * Checks the choosing functions against made-up names, interface lists and routing table text, so
 * those results don't depend on the machine. The last test runs discover() on the real system and
 * therefore asserts only what a usual host provides.
 */
#include "preview/AddressDiscovery.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelorin {
namespace {

// One line per branch, in the order the function tries them: a bare name, a dotted name, a
// ".local" name from the list, the list's first name, nothing.
TEST(AddressDiscoveryTest, BestHostname) {
    EXPECT_EQ(AddressDiscovery::bestHostname(std::string("studio"), {}), "studio.local");
    EXPECT_EQ(AddressDiscovery::bestHostname(std::string("studio.lan"), {}), "studio.lan");
    EXPECT_EQ(AddressDiscovery::bestHostname(std::nullopt, {"plain", "box.local"}), "box.local");
    EXPECT_EQ(AddressDiscovery::bestHostname(std::nullopt, {"plain", "other"}), "plain");
    EXPECT_EQ(AddressDiscovery::bestHostname(std::nullopt, {}), std::nullopt);
}

TEST(AddressDiscoveryTest, BestAddressPrefersTheDefaultRouteAndSkipsBridges) {
    using A = AddressDiscovery::InterfaceAddress;
    struct Case {
        std::vector<A> addresses;
        std::optional<std::string> route;
        std::optional<std::string> best;
    };
    const Case cases[] = {
        {{{"eth0", "169.254.1.5"}, {"eth1", "172.20.0.3"}, {"wlan0", "192.168.1.9"}},
         std::nullopt,
         "172.20.0.3"},
        {{{"eth0", "169.254.1.5"}, {"eth1", "100.64.0.2"}}, std::nullopt, "100.64.0.2"},
        {{{"lo", "127.0.0.1"}, {"eth0", "fe80::1"}}, std::nullopt, std::nullopt},
        // The default route's interface wins over an earlier private address.
        {{{"eth1", "10.0.0.5"}, {"wlan0", "192.168.1.9"}}, "wlan0", "192.168.1.9"},
        // Container and virtual-machine bridges are never chosen.
        {{{"docker0", "172.17.0.1"},
          {"br-1a2b", "172.18.0.1"},
          {"virbr0", "192.168.122.1"},
          {"eth0", "10.1.2.3"}},
         std::nullopt,
         "10.1.2.3"},
        {{{"docker0", "172.17.0.1"}}, "docker0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressDiscovery::bestIPAddress(c.addresses, c.route), c.best);
}

TEST(AddressDiscoveryTest, ReadsTheDefaultRoute) {
    // docker0 drops out because its destination is not zero. wlan0 and eth0 both carry an up
    // default route (flags 0003 include bit 0x1), and eth0 wins with metric 100 against 600
    // although it comes later.
    const char* table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    EXPECT_EQ(AddressDiscovery::defaultRouteInterface(table), "eth0");
    // With only the column names there is no route to read.
    EXPECT_EQ(AddressDiscovery::defaultRouteInterface("Iface\n"), std::nullopt);
}

// Needs a machine with a host name and an up loopback interface holding 127.0.0.1.
TEST(AddressDiscoveryTest, DiscoversThisMachine) {
    auto found = AddressDiscovery::discover();
    ASSERT_TRUE(found.bestHostname);
    EXPECT_NE(std::find(found.allHostnames.begin(), found.allHostnames.end(), "localhost"),
              found.allHostnames.end());
    // Loopback is among all addresses but never the best.
    EXPECT_NE(std::find(found.allIPAddresses.begin(), found.allIPAddresses.end(), "127.0.0.1"),
              found.allIPAddresses.end());
    // A machine with only loopback, IPv6 or bridge addresses has no best address, so its absence
    // is not a failure.
    if (found.bestIPAddress) {
        EXPECT_FALSE(found.bestIPAddress->starts_with("127."));
    }
}

}  // namespace
}  // namespace pelorin
