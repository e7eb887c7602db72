#include "preview/PreviewHostLedger.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(PreviewHostLedgerTest, RecordsTheHostOfAHostHeader) {
    PreviewHostLedger ledger(PreviewHostLedger::computerNamesFor("My-Mac"));
    EXPECT_TRUE(ledger.record(std::string("My-Mac.LOCAL:8443")));
    EXPECT_TRUE(ledger.record(std::string("[::1]:5757")));
    for (const char* bad : {"name:", "name:x", "[::1", "[::1]x", ""})
        EXPECT_FALSE(ledger.record(std::string(bad))) << bad;
    EXPECT_TRUE(ledger.record(std::nullopt));  // an HTTP/1.0 request names no host
    EXPECT_TRUE(ledger.contains("my-mac.local"));
    EXPECT_TRUE(ledger.contains("::1"));
    EXPECT_EQ(ledger.size(), 2u);
}

TEST(PreviewHostLedgerTest, AnswersAndRecordsOnlyNamesOfThisComputer) {
    PreviewHostLedger ledger(PreviewHostLedger::computerNamesFor("Build-Box.example.org"));
    struct Case {
        const char* hostHeader;
        bool answered;
    };
    const Case cases[] = {
        {"127.0.0.1:5757", true},
        {"192.168.1.20", true},
        {"203.0.113.7:5757", true},  // an address cannot be pointed elsewhere by DNS
        {"[::1]:5757", true},
        {"[fe80::1]", true},
        {"localhost:5757", true},
        {"LOCALHOST", true},
        {"localhost.:5757", true},  // the same name, made absolute
        {"app.localhost:5757", true},
        {"build-box.example.org:5757", true},
        {"Build-Box:5757", true},
        {"build-box.local:5757", true},
        {"build-box.local.", true},
        {"evil.example:5757", false},
        {"evil.example", false},
        {"localhost.evil.example", false},
        {"build-box.local.evil.example", false},
        {"build-box.example.org.evil.example", false},
        {"other-box.local", false},
        {"127.0.0.1.evil.example", false},
        {"1.2.3:5757", false},      // a name, not an address
        {"1.2.3.4.5", false},
        {"256.1.1.1", false},
        {"[not:an:address]", false},
        {".", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ledger.record(std::string(c.hostHeader)), c.answered) << c.hostHeader;
    for (const char* refused : {"evil.example", "localhost.evil.example", "other-box.local"})
        EXPECT_FALSE(ledger.contains(refused)) << refused;
    EXPECT_TRUE(ledger.contains("203.0.113.7"));
    EXPECT_TRUE(ledger.contains("build-box"));
    EXPECT_FALSE(ledger.allowedOrigin("http://evil.example:5757"));

    // A computer without a name of its own still answers addresses and
    // loopback names.
    PreviewHostLedger nameless(std::set<std::string>{});
    EXPECT_TRUE(nameless.answers("localhost"));
    EXPECT_TRUE(nameless.answers("10.0.0.1"));
    EXPECT_FALSE(nameless.answers(".local"));
    EXPECT_FALSE(nameless.answers(""));
}

TEST(PreviewHostLedgerTest, NamesThisComputerByItsHostNameAndItsLocalName) {
    using Names = std::set<std::string>;
    EXPECT_EQ(PreviewHostLedger::computerNamesFor("Studio"), (Names{"studio", "studio.local"}));
    EXPECT_EQ(PreviewHostLedger::computerNamesFor("studio.lan."), (Names{"studio.lan", "studio", "studio.local"}));
    EXPECT_EQ(PreviewHostLedger::computerNamesFor(""), Names{});
}

TEST(PreviewHostLedgerTest, StopsGrowingAtItsLimit) {
    PreviewHostLedger ledger;
    for (std::size_t i = 0; i < PreviewHostLedger::maximumHostCount; ++i)
        ledger.record("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    EXPECT_TRUE(ledger.record(std::string("10.0.0.0")));
    EXPECT_TRUE(ledger.record(std::string("10.9.9.9")));  // answered, though no longer recorded
    EXPECT_EQ(ledger.size(), PreviewHostLedger::maximumHostCount);
    EXPECT_FALSE(ledger.contains("10.9.9.9"));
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
    PreviewHostLedger ledger(PreviewHostLedger::computerNamesFor("mac"));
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
