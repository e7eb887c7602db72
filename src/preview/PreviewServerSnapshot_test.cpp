/*
 * Checks the snapshot's preamble, nonce and extension tables, then the factory's choice of served
 * folder and its result without a project. No server is started: snapshots are built directly and
 * read back. The MIME checks go through the real table file, so they need the resources folder to
 * be found.
 */
#include "preview/PreviewServerSnapshot.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// A fixed nonce and a short script make the preamble predictable down to the byte. The optional
// addresses stay unset, so a test can add them one after the other.
PreviewServerSnapshot::Inputs inputs() {
    PreviewServerSnapshot::Inputs in;
    in.httpPort = 5757;
    in.webSocketPort = 5758;
    in.clientScriptSource = "SCRIPT";
    in.cspNonce = "abcdefghijklmnopqrstuvwx";
    return in;
}

TEST(PreviewServerSnapshot, BuildsTheRefreshPreambleFromItsAddresses) {
    auto in = inputs();
    PreviewServerSnapshot bare(in);
    // Neither address is set, so both host names fall back to "localhost". Compared whole, which
    // also pins the order of the members and the closing newline.
    EXPECT_EQ(bare.injectionBytes(),
              "<!--Temporary Pelorin addition to enable browser refreshing-->"
              "<script type=\"text/javascript\" nonce=\"abcdefghijklmnopqrstuvwx\">"
              "var pnrpLibrary = {pnrpwssp:\"5758\", pnrphna:\"ws://localhost:5758\", "
              "pnrphnba:\"ws://localhost:5758\", pnrislocal1:\"://localhost:5757\", "
              "pnrislocal2:\"localhost:5757\", pnSEF:0};SCRIPT</script>\n");

    // The same inputs are changed step by step: from here on TLS, the Bonjour name and the mask
    // stay set.
    in.bonjourHostname = "mac.local";
    in.useTLS = true;
    in.browserSyncEventMask = -3;
    PreviewServerSnapshot bonjourOnly(in);
    // Without a LAN address the Bonjour name serves for both. The brace after -3 shows that the
    // mask is written as a bare signed number and comes last.
    EXPECT_NE(bonjourOnly.injectionBytes().find(
                  "pnrphna:\"wss://mac.local:5758\", pnrphnba:\"wss://mac.local:5758\", "
                  "pnrislocal1:\"://mac.local:5757\", pnrislocal2:\"mac.local:5757\", "
                  "pnSEF:-3}"),
              std::string::npos);

    in.lanIPAddress = "192.0.2.7";
    PreviewServerSnapshot both(in);
    // Now the two differ: the LAN address goes into pnrphna and pnrislocal1, the Bonjour name into
    // pnrphnba and pnrislocal2.
    EXPECT_NE(
        both.injectionBytes().find("pnrphna:\"wss://192.0.2.7:5758\", pnrphnba:\"wss://mac.local:5758\", "
                                   "pnrislocal1:\"://192.0.2.7:5757\", pnrislocal2:\"mac.local:5757\""),
        std::string::npos);  // the LAN address first, over TLS
}

TEST(PreviewServerSnapshot, NoncesAreFreshLettersAndDigits) {
    std::string a = PreviewServerSnapshot::makeCSPNonce();
    std::string b = PreviewServerSnapshot::makeCSPNonce();
    EXPECT_EQ(a.size(), 24u);
    // Two equal draws of 24 characters out of 62 are too unlikely to make this fail by chance.
    EXPECT_NE(a, b);
    for (char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << a;
}

TEST(PreviewServerSnapshot, ExtensionTablesIgnoreCase) {
    struct Case {
        const char* extension;
        bool injectable;
        bool external;
    };
    // "php5" and "html" show that the two tables are separate, and "" is a name without an
    // extension.
    const Case cases[] = {{"html", true, false}, {"HTML", true, false}, {"PHP", true, true},
                          {"", true, false},     {"css", false, false}, {"php5", false, true},
                          {"py", true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewServerSnapshot::isInjectable(c.extension), c.injectable) << c.extension;
        EXPECT_EQ(PreviewServerSnapshot::requiresExternalServer(c.extension), c.external) << c.extension;
    }
    // An empty table would answer "text/plain" here, so this line and the next also prove that
    // mimes.plist was loaded.
    EXPECT_EQ(PreviewServerSnapshot::mimeType("CSS"), "text/css; charset=utf-8");
    EXPECT_EQ(PreviewServerSnapshot::mimeType("png"), "image/png");
    EXPECT_EQ(PreviewServerSnapshot::mimeType("nothing-known"), "text/plain");
    EXPECT_FALSE(PreviewServerSnapshot().hasDocumentRoot());
}

}  // namespace
}  // namespace pelorin

#include "platform/UserDefaults.h"
#include "preview/PreviewServerSnapshotFactory.h"

namespace pelorin {
namespace {

TEST(PreviewServerSnapshotFactoryTest, ServesTheWebsiteRootBelowTheProject) {
    struct Case {
        std::optional<std::string> websiteRoot;
        const char* documentRoot;
    };
    // Slashes alone mean the project's folder, the same as no website root; inner slashes are
    // kept.
    const Case cases[] = {
        {std::nullopt, "/p"},     {"", "/p"},          {"/", "/p"}, {"///", "/p"},
        {"public/", "/p/public"}, {"/a/b/", "/p/a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewServerSnapshotFactory::documentRoot("/p", c.websiteRoot), c.documentRoot)
            << c.websiteRoot.value_or("(none)");
}

TEST(PreviewServerSnapshotFactoryTest, WithoutAProjectNothingIsServed) {
    UserDefaults defaults;
    PreviewServerSnapshotFactory factory;
    factory.httpPort = 6000;
    // A null project also means no settings, so both the folder and the external server stay
    // absent while the factory's own fields still come through.
    auto first = factory.snapshot(nullptr, defaults);
    auto second = factory.snapshot(nullptr, defaults);
    EXPECT_FALSE(first.hasDocumentRoot());
    EXPECT_FALSE(first.externalServer());
    EXPECT_EQ(first.httpPort(), 6000);
    EXPECT_EQ(first.helpURL(), PreviewServerSnapshotFactory::helpURL);
    // Same factory, same defaults: the nonce is drawn anew for each snapshot.
    EXPECT_NE(first.cspNonce(), second.cspNonce());
}

}  // namespace
}  // namespace pelorin
