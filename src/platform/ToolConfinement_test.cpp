/*
 * Checks ToolConfinement::with against a table of launcher, Landlock version and namespaces,
 * comparing the missing parts in their exact order. Each missing name must also appear in the
 * summary, so the two texts cannot drift apart.
 */
#include "platform/ToolConfinement.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// What the launcher keeps a tool from, by the kernel's rules and whether it
// can make namespaces: each missing part is named, in order.
TEST(ToolConfinement, NamesWhatTheLauncherDoesNotEnforce) {
    struct Case {
        bool launcher;
        long version;
        bool namespaces;
        std::vector<std::string> missing;
    };
    const std::vector<std::string> everything{"files",   "path sockets", "abstract sockets", "signals",
                                              "network", "processes",    "version control"};
    // The versions stand on both sides of the limits: path sockets need 9, abstract sockets and
    // signals need 6. Namespaces make up for the sockets, the network and version control but not
    // for signals, so version 3 with namespaces still lacks those.
    const std::vector<Case> cases{
        {true, 11, true, {}},
        {true, 9, false, {"network", "version control"}},
        {true, 8, false, {"path sockets", "network", "version control"}},
        {true, 8, true, {}},
        {true, 5, false, {"path sockets", "abstract sockets", "signals", "network", "version control"}},
        {true, 3, true, {"signals"}},
        {true, 3, false, {"path sockets", "abstract sockets", "signals", "network", "version control"}},
        {true, 0, true, everything},
        {false, 11, true, everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.launcher << " " << c.version << " " << c.namespaces);
        const ToolConfinement confinement = ToolConfinement::with(c.launcher, c.version, c.namespaces);
        EXPECT_EQ(confinement.missing(), c.missing);
        const std::string summary = confinement.summary();
        for (const std::string& name : c.missing) EXPECT_NE(summary.find(name), std::string::npos) << summary;
    }
}

}  // namespace
}  // namespace pelorin
