#include "preview/PreviewHostLedger.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(PreviewHostLedgerTest, RecordsTheHostOfAHostHeader) {
    PreviewHostLedger ledger;
    ledger.record(std::string("My-Mac.LOCAL:8443"));
    ledger.record(std::string("[::1]:5757"));
    for (const char* bad : {"name:", "name:x", "[::1", "[::1]x", ""}) ledger.record(std::string(bad));
    ledger.record(std::nullopt);
    EXPECT_TRUE(ledger.contains("my-mac.local"));
    EXPECT_TRUE(ledger.contains("::1"));
    EXPECT_EQ(ledger.size(), 2u);
}

TEST(PreviewHostLedgerTest, StopsGrowingAtItsLimit) {
    PreviewHostLedger ledger;
    for (std::size_t i = 0; i < PreviewHostLedger::maximumHostCount; ++i)
        ledger.record("host" + std::to_string(i));
    ledger.record(std::string("host0"));
    ledger.record(std::string("one-too-many"));
    EXPECT_EQ(ledger.size(), PreviewHostLedger::maximumHostCount);
    EXPECT_FALSE(ledger.contains("one-too-many"));
}

TEST(PreviewHostLedgerTest, SplitsAuthorities) {
    using Split = std::optional<std::pair<std::string, int>>;
    struct Case {
        const char* authority;
        Split split;
    };
    const Case cases[] = {
        {"localhost", std::make_pair("localhost", 80)},
        {"mac.local:8080", std::make_pair("mac.local", 8080)},
        {"[fe80::1]", std::make_pair("fe80::1", 80)},
        {"[fe80::1]:5757", std::make_pair("fe80::1", 5757)},
        {"[fe80::1]5757", std::nullopt},
        {"[fe80::1]:", std::nullopt},
        {"host:", std::nullopt},
        {"host:12a", std::nullopt},
        {"host:-1", std::nullopt},
        {"host:+80", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:65535", std::make_pair("host", 65535)},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewHostLedger::split(c.authority, 80), c.split) << c.authority;
}

TEST(PreviewHostLedgerTest, AllowsOnlyOriginsOfRecordedHosts) {
    PreviewHostLedger ledger;
    ledger.record(std::string("192.168.1.9:5757"));
    ledger.record(std::string("mac.local"));
    struct Case {
        const char* origin;
        bool allowed;
    };
    const Case cases[] = {
        {"http://192.168.1.9:5757", true},
        {"https://MAC.local", true},
        {"http://evil.example", false},
        {"null", false},
        {"*", false},
        {"file://mac.local", false},
        {"http://mac.local/path", false},
        {"http://user@mac.local", false},
        {"http://mac.local:x", false},
        {"http://", false},
    };
    for (const auto& c : cases) {
        auto allowed = ledger.allowedOrigin(c.origin);
        EXPECT_EQ(allowed.has_value(), c.allowed) << c.origin;
        if (allowed) {
            EXPECT_EQ(*allowed, c.origin);
        }
    }
}

}  // namespace
}  // namespace pelorin
