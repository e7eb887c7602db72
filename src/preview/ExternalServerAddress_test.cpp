/*
 * Checks how a typed address is split and normalised, and how its parts are joined again. The
 * first test runs a table of raw inputs through the constructor and compares the four stored
 * fields. The second checks the composed forms, the default-port rule and equality between
 * addresses.
 */
#include "preview/ExternalServerAddress.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(ExternalServerAddressTest, ParsesWhatUsersType) {
    struct Case {
        std::optional<std::string> raw;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
    };
    // User info, query and fragment are dropped. Port 0 keeps the host and takes the scheme's
    // default port, while the twenty-digit port gives up site.test for localhost as well. Just one
    // trailing slash is removed, so "//" leaves "/".
    const Case cases[] = {
        {std::nullopt, "http", "localhost", 80, ""},
        {"", "http", "localhost", 80, ""},
        {" \n\t ", "http", "localhost", 80, ""},
        {"localhost:8888", "http", "localhost", 8888, ""},
        {"https://secure.test/", "https", "secure.test", 443, ""},
        {"HTTP://localhost:8080/blog/", "http", "localhost", 8080, "/blog"},
        {"localhost/app?x=1#top", "http", "localhost", 80, "/app"},
        {"http://localhost:0", "http", "localhost", 80, ""},
        {"http://localhost//", "http", "localhost", 80, "/"},
        {"http://user:pw@site.test:81/a b", "http", "site.test", 81, "/a%20b"},
        {"http://[::1]:8080/x", "http", "[::1]", 8080, "/x"},
        {"http://bad host:80", "http", "localhost", 80, ""},
        {"http://site.test:99999999999999999999", "http", "localhost", 80, ""},
    };
    for (const auto& c : cases) {
        ExternalServerAddress a(c.raw);
        EXPECT_EQ(a.scheme, c.scheme) << c.raw.value_or("(none)");
        EXPECT_EQ(a.host, c.host) << c.raw.value_or("(none)");
        EXPECT_EQ(a.port, c.port) << c.raw.value_or("(none)");
        EXPECT_EQ(a.path, c.path) << c.raw.value_or("(none)");
    }
}

TEST(ExternalServerAddressTest, FormsAndDefaultPorts) {
    ExternalServerAddress mamp(std::string("localhost:8888"));
    EXPECT_FALSE(mamp.usesDefaultPortForScheme());
    EXPECT_EQ(mamp.hostPlusPort(), "localhost:8888");
    EXPECT_EQ(mamp.origin(), "http://localhost:8888");
    ExternalServerAddress secure(std::string("https://secure.test/"));
    EXPECT_TRUE(secure.usesDefaultPortForScheme());
    EXPECT_EQ(secure.origin(), "https://secure.test");
    // Equality compares the normalised fields, so the short and the spelled-out address are the
    // same.
    EXPECT_EQ(ExternalServerAddress(std::string("localhost")),
              ExternalServerAddress(std::string("http://localhost:80/")));
}

}  // namespace
}  // namespace pelorin
