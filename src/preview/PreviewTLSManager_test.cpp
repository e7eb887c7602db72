// The local certificate authority: real files, checked with the openssl
// command-line tool, and served by the real servers to clients that trust
// only this authority.
#include "preview/PreviewTLSManager.h"

#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "preview/PreviewServer.h"
#include "preview/PreviewServerSnapshot.h"
#include "preview/PreviewTLSError.h"
#include "preview/WebSocketServer.h"
#include "preview/WebSocketTestClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    bool ok = false;
    std::string output;
};

ToolRun run(const std::string& program, std::vector<std::string> arguments,
            const std::string& directory = {}) {
    ProcessOptions options;
    options.executable = program;
    options.arguments = std::move(arguments);
    options.workingDirectory = directory;
    options.timeout = std::chrono::seconds(60);
    auto result = Process(std::move(options)).run();
    return {result.succeeded(), result.standardOutput + result.standardError};
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class PreviewTLSManagerTest : public ::testing::Test {
  protected:
    PreviewTLSManagerTest() {
        base = temp_.path();
        manager.emplace(base / "data" / "TLS");
        manager->setTrustDatabases({base / "nssdb"});
    }
    fs::path file(std::string_view name) const { return manager->folder() / name; }
    std::string read(std::string_view name) const { return AtomicFile::read(file(name)).value_or(""); }
    ToolRun openssl(std::vector<std::string> arguments) {
        return run("openssl", std::move(arguments), manager->folder());
    }
    bool verifies(const std::string& extra = {}) {
        std::vector<std::string> arguments{"verify", "-CAfile", "pelorinCA.pem", "-purpose", "sslserver"};
        if (!extra.empty()) {
            arguments.push_back(extra.substr(0, extra.find(' ')));
            arguments.push_back(extra.substr(extra.find(' ') + 1));
        }
        arguments.push_back("tlsCert.pem");
        auto result = openssl(arguments);
        return result.ok && result.output.find("tlsCert.pem: OK") != std::string::npos;
    }
    // A leaf for the same key, signed by `authorityFolder`'s authority, that
    // ends after `days`.
    void replaceLeaf(const fs::path& authorityFolder, int days) {
        ASSERT_TRUE(
            openssl({"req", "-new", "-key", "tlsKey.pem", "-subj", "/CN=replaced", "-out", "leaf.csr"}).ok);
        auto signedLeaf =
            openssl({"x509", "-req", "-in", "leaf.csr", "-CA", (authorityFolder / "pelorinCA.pem").string(),
                     "-CAkey", (authorityFolder / "pelorinCA-key.pem").string(), "-set_serial", "7", "-days",
                     std::to_string(days), "-out", "tlsCert.pem"});
        ASSERT_TRUE(signedLeaf.ok) << signedLeaf.output;
        fs::remove(file("leaf.csr"));
    }

    testing::TempFolder temp_;
    fs::path base;
    std::optional<PreviewTLSManager> manager;
    const std::vector<std::string> hosts{"Studio", "studio.local"};
    const std::vector<std::string> addresses{"192.168.1.5", "fe80::1%en0"};
};

TEST_F(PreviewTLSManagerTest, MakesAnAuthorityAndALeafForThisMachinesNames) {
    EXPECT_FALSE(manager->hasAuthority());
    auto material = manager->material(hosts, addresses);
    EXPECT_TRUE(manager->hasAuthority());
    EXPECT_EQ(material.certificateChainPath, file("tlsCert.pem").string());
    EXPECT_EQ(material.privateKeyPath, file("tlsKey.pem").string());

    EXPECT_EQ(modeOf(manager->folder()), 0700u);
    for (auto name : {"pelorinCA.pem", "pelorinCA-key.pem", "tlsCert.pem", "tlsKey.pem", "tlsNames.txt"}) {
        EXPECT_EQ(modeOf(file(name)), 0600u) << name;
        EXPECT_NE(read(name).back(), '\n') << name;
    }
    EXPECT_EQ(
        read("tlsNames.txt"),
        "dns:*.local\ndns:localhost\ndns:studio\ndns:studio.local\nip:127.0.0.1\nip:192.168.1.5\nip:::1\n"
        "ip:fe80::1");
    EXPECT_EQ(read("tlsKey.pem").rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(read("pelorinCA-key.pem").find("ENCRYPTED"), std::string::npos);

    EXPECT_TRUE(verifies());
    EXPECT_TRUE(verifies("-verify_hostname localhost"));
    EXPECT_TRUE(verifies("-verify_hostname studio.local"));
    EXPECT_TRUE(verifies("-verify_ip 127.0.0.1"));
    EXPECT_TRUE(verifies("-verify_ip ::1"));
    EXPECT_TRUE(verifies("-verify_ip 192.168.1.5"));
    EXPECT_FALSE(verifies("-verify_hostname example.com"));
    EXPECT_FALSE(verifies("-verify_ip 192.168.1.6"));

    auto authority = openssl({"x509", "-in", "pelorinCA.pem", "-noout", "-text"}).output;
    EXPECT_NE(authority.find("CA:TRUE, pathlen:0"), std::string::npos) << authority;
    EXPECT_NE(authority.find("Certificate Sign, CRL Sign"), std::string::npos) << authority;
    EXPECT_NE(authority.find("ASN1 OID: prime256v1"), std::string::npos) << authority;
    EXPECT_NE(authority.find("CN = Pelorin Certificate Authority"), std::string::npos) << authority;
    auto leaf = openssl({"x509", "-in", "tlsCert.pem", "-noout", "-text"}).output;
    EXPECT_NE(leaf.find("CA:FALSE"), std::string::npos) << leaf;
    EXPECT_NE(leaf.find("TLS Web Server Authentication, TLS Web Client Authentication"), std::string::npos)
        << leaf;
    EXPECT_NE(leaf.find("ecdsa-with-SHA256"), std::string::npos) << leaf;
    // The authority's key cannot sign for a server itself.
    EXPECT_FALSE(
        openssl({"verify", "-CAfile", "pelorinCA.pem", "-purpose", "sslserver", "pelorinCA.pem"}).ok);
}

TEST_F(PreviewTLSManagerTest, KeepsACurrentLeafAndMakesItAgainWhenItNoLongerServes) {
    manager->material(hosts, addresses);
    const std::string authority = read("pelorinCA.pem");
    const std::string leaf = read("tlsCert.pem");

    // Nothing changed: nothing is written.
    manager->material(hosts, addresses);
    EXPECT_EQ(read("tlsCert.pem"), leaf);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    PreviewTLSManager other(base / "other");
    other.setTrustDatabases({base / "othernssdb"});
    other.material(hosts, addresses);
    const std::vector<Case> cases = {
        {"another name",
         [&] {
             manager->material({"studio", "renamed.local"}, addresses);
         }},
        {"a missing leaf", [&] { fs::remove(file("tlsCert.pem")); }},
        {"a missing key", [&] { fs::remove(file("tlsKey.pem")); }},
        {"a leaf that ends within 30 days", [&] { replaceLeaf(manager->folder(), 10); }},
        {"a leaf of another authority",
         [&] {
             fs::copy_file(other.folder() / "tlsCert.pem", file("tlsCert.pem"),
                           fs::copy_options::overwrite_existing);
             fs::copy_file(other.folder() / "tlsKey.pem", file("tlsKey.pem"),
                           fs::copy_options::overwrite_existing);
         }},
        {"a key of another leaf",
         [&] {
             fs::copy_file(other.folder() / "tlsKey.pem", file("tlsKey.pem"),
                           fs::copy_options::overwrite_existing);
         }},
    };
    for (const auto& c : cases) {
        const std::string before = read("tlsCert.pem");
        c.change();
        manager->material(hosts, addresses);
        EXPECT_NE(read("tlsCert.pem"), before) << c.what;
        EXPECT_TRUE(verifies("-verify_hostname studio.local")) << c.what;
        auto matches = run("sh",
                           {"-c",
                            "test \"$(openssl x509 -in tlsCert.pem -noout -pubkey)\" = "
                            "\"$(openssl pkey -in tlsKey.pem -pubout)\""},
                           manager->folder());
        EXPECT_TRUE(matches.ok) << c.what;
        EXPECT_EQ(modeOf(file("tlsKey.pem")), 0600u) << c.what;
    }
    // A leaf good for longer than the margin stays.
    replaceLeaf(manager->folder(), 60);
    const std::string longer = read("tlsCert.pem");
    manager->material(hosts, addresses);
    EXPECT_EQ(read("tlsCert.pem"), longer);
    EXPECT_EQ(read("pelorinCA.pem"), authority);
}

TEST_F(PreviewTLSManagerTest, AFileThatWasReadableByOthersBecomesPrivate) {
    manager->material(hosts, addresses);
    ::chmod(file("tlsKey.pem").c_str(), 0644);
    fs::remove(file("tlsCert.pem"));
    manager->material(hosts, addresses);
    EXPECT_EQ(modeOf(file("tlsKey.pem")), 0600u);
}

TEST_F(PreviewTLSManagerTest, ADamagedAuthorityIsReportedNotReplaced) {
    manager->material(hosts, addresses);
    const std::string key = read("pelorinCA-key.pem");
    fs::remove(file("pelorinCA.pem"));
    try {
        manager->material(hosts, addresses);
        ADD_FAILURE() << "a damaged authority was used";
    } catch (const PreviewTLSError& error) {
        EXPECT_EQ(error.kind(), PreviewTLSError::Kind::generationFailed);
        EXPECT_EQ(error.reason().rfind("The stored Certificate Authority could not be read: ", 0), 0u)
            << error.reason();
    }
    EXPECT_EQ(read("pelorinCA-key.pem"), key);
    EXPECT_FALSE(fs::exists(file("pelorinCA.pem")));
}

TEST_F(PreviewTLSManagerTest, AFolderThatCannotBeMadeIsReported) {
    AtomicFile::write(base / "file", "not a folder");
    PreviewTLSManager blocked(base / "file" / "TLS");
    try {
        blocked.material(hosts, addresses);
        ADD_FAILURE() << "material without a folder";
    } catch (const PreviewTLSError& error) {
        EXPECT_EQ(error.kind(), PreviewTLSError::Kind::folderUnavailable);
        EXPECT_EQ(std::string(error.what())
                      .rfind("Pelorin could not reach the folder where it stores TLS certificates.", 0),
                  0u);
    }
}

TEST_F(PreviewTLSManagerTest, AHostNameOutsideASCIIFailsWithoutWritingALeaf) {
    try {
        manager->material({"caf\xc3\xa9"}, {});
        ADD_FAILURE() << "a leaf was made";
    } catch (const PreviewTLSError& error) {
        EXPECT_EQ(error.kind(), PreviewTLSError::Kind::generationFailed);
        EXPECT_NE(error.reason().find("outside ASCII"), std::string::npos) << error.reason();
    }
    EXPECT_FALSE(fs::exists(file("tlsCert.pem")));
    EXPECT_FALSE(fs::exists(file("tlsNames.txt")));
}

TEST_F(PreviewTLSManagerTest, ANewAuthorityLeadsToANewLeaf) {
    manager->destroyAll();  // nothing there yet: nothing happens
    manager->material(hosts, addresses);
    const std::string leaf = read("tlsCert.pem");
    manager->destroyAll();
    EXPECT_FALSE(manager->hasAuthority());
    EXPECT_TRUE(fs::is_directory(manager->folder()));
    EXPECT_TRUE(fs::is_empty(manager->folder()));
    manager->generateAuthority();
    EXPECT_FALSE(fs::exists(file("tlsNames.txt")));
    manager->material(hosts, addresses);
    EXPECT_NE(read("tlsCert.pem"), leaf);
    EXPECT_TRUE(verifies());
}

TEST(PreviewTLSManagerNamesTest, CanonicalNameLists) {
    using Names = std::vector<std::string>;
    const Names base{"dns:*.local", "dns:localhost", "ip:127.0.0.1", "ip:::1"};
    EXPECT_EQ(PreviewTLSManager::canonicalNameList({}, {}), base);
    EXPECT_EQ(PreviewTLSManager::canonicalNameList({"Mac.local", "mac.local", ""}, {}),
              (Names{"dns:*.local", "dns:localhost", "dns:mac.local", "ip:127.0.0.1", "ip:::1"}));
    EXPECT_EQ(
        PreviewTLSManager::canonicalNameList(
            {}, {"fe80::1%en0", "FE80::ABCD", "%en0", "router", "127.0.0.1", ""}),
        (Names{"dns:*.local", "dns:localhost", "ip:127.0.0.1", "ip:::1", "ip:fe80::1", "ip:fe80::abcd"}));
    EXPECT_EQ(PreviewTLSManager::octets("10.0.0.1")->size(), 4u);
    EXPECT_EQ(PreviewTLSManager::octets("::1")->size(), 16u);
    EXPECT_FALSE(PreviewTLSManager::octets("10.0.0"));
}

TEST_F(PreviewTLSManagerTest, TheNewAuthorityIsTrustedInTheNSSDatabase) {
    const char* searchPath = std::getenv("PATH");
    if (Process::findExecutable("certutil", searchPath ? searchPath : "").empty())
        GTEST_SKIP() << "certutil (libnss3-tools) is not installed";
    manager->material(hosts, addresses);
    auto listing = run("certutil", {"-L", "-d", "sql:" + (base / "nssdb").string()});
    EXPECT_TRUE(listing.ok) << listing.output;
    EXPECT_NE(listing.output.find("Pelorin Certificate Authority"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("C,,"), std::string::npos) << listing.output;
    // The leaf is valid for a TLS server in NSS's own judgement.
    const std::string database = "sql:" + (base / "nssdb").string();
    ASSERT_TRUE(
        run("certutil", {"-A", "-d", database, "-n", "leaf", "-t", ",,", "-i", file("tlsCert.pem").string()})
            .ok);
    auto leaf = run("certutil", {"-V", "-d", database, "-n", "leaf", "-u", "V"});
    EXPECT_TRUE(leaf.ok) << leaf.output;
    EXPECT_NE(leaf.output.find("certificate is valid"), std::string::npos) << leaf.output;
    // One the authority signs for another site is not, in NSS's judgement
    // either.
    ASSERT_TRUE(openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                         "-keyout", "other-key.pem", "-subj", "/CN=Another Site", "-out", "other.csr"})
                    .ok);
    AtomicFile::write(file("other.ext"), "subjectAltName=DNS:bank.example\nextendedKeyUsage=serverAuth\n");
    ASSERT_TRUE(
        openssl({"x509", "-req", "-in", "other.csr", "-CA", "pelorinCA.pem", "-CAkey", "pelorinCA-key.pem",
                 "-set_serial", "9", "-days", "30", "-extfile", "other.ext", "-out", "other.pem"})
            .ok);
    ASSERT_TRUE(
        run("certutil", {"-A", "-d", database, "-n", "other", "-t", ",,", "-i", file("other.pem").string()})
            .ok);
    auto other = run("certutil", {"-V", "-d", database, "-n", "other", "-u", "V"});
    EXPECT_FALSE(other.ok) << other.output;
    EXPECT_EQ(other.output.find("certificate is valid"), std::string::npos) << other.output;

    // A later authority is trusted in place of the first, which could have
    // been one without name constraints.
    manager->destroyAll();
    EXPECT_NO_THROW(manager->material(hosts, addresses));
    auto trusted = run("certutil", {"-L", "-d", database, "-n", "Pelorin Certificate Authority", "-a"});
    EXPECT_TRUE(trusted.ok) << trusted.output;
    std::size_t count = 0;
    for (auto at = trusted.output.find("BEGIN CERTIFICATE"); at != std::string::npos;
         at = trusted.output.find("BEGIN CERTIFICATE", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << trusted.output;
    const auto body = [](const std::string& pem) {
        std::string letters;
        for (char c : pem.substr(pem.find("-----\n") + 6, pem.find("-----END") - pem.find("-----\n") - 6))
            if (c != '\n' && c != '\r') letters += c;
        return letters;
    };
    EXPECT_EQ(body(trusted.output), body(read("pelorinCA.pem")));
}

TEST_F(PreviewTLSManagerTest, WithoutCertutilTheAuthorityIsStillMade) {
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (base / "empty").c_str(), 1);
    EXPECT_EQ(PreviewTLSManager::trust(base / "none.pem", {base / "nssdb"}),
              PreviewTLSManager::TrustOutcome::certutilMissing);
    EXPECT_NO_THROW(manager->material(hosts, addresses));
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(manager->hasAuthority());
    EXPECT_FALSE(fs::exists(base / "nssdb"));
}

TEST_F(PreviewTLSManagerTest, TheRefreshServerSpeaksTLSThatTheAuthorityVouchesFor) {
    auto material = manager->material(hosts, addresses);
    WebSocketServer server;
    server.updateOriginPolicy(WebSocketServer::OriginPolicy::make(5757, {}, {}));
    server.start(0, material, "127.0.0.1");
    testing::WebSocketTestClient page(*server.port(), 0, true, file("pelorinCA.pem").string(), "localhost");
    ASSERT_TRUE(page.connected());
    ASSERT_TRUE(page.upgrade(std::string("https://localhost:5757"))) << page.head();
    server.pushBinaryData("{\"c\":\"r\"}");
    EXPECT_EQ(page.nextMessage(), "{\"c\":\"r\"}");

    // A client that trusts another authority refuses the handshake.
    PreviewTLSManager other(base / "other");
    other.setTrustDatabases({base / "othernssdb"});
    other.material({}, {});
    testing::WebSocketTestClient stranger(*server.port(), 0, true,
                                          (other.folder() / "pelorinCA.pem").string());
    EXPECT_FALSE(stranger.connected());
}

TEST_F(PreviewTLSManagerTest, TheHTTPSPreviewIsAcceptedByAClientThatTrustsTheAuthority) {
    auto material = manager->material(hosts, addresses);
    PreviewServer server{PreviewServerSnapshot(PreviewServerSnapshot::Inputs{})};
    server.start(0, PreviewServer::Mode::tls(material), "127.0.0.1");
    const std::string port = std::to_string(*server.port());
    for (const std::string& host : {std::string("localhost"), std::string("127.0.0.1")}) {
        auto fetched =
            run("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10", "--cacert",
                         file("pelorinCA.pem").string(), "--resolve", "localhost:" + port + ":127.0.0.1",
                         std::string("https://").append(host).append(":").append(port).append("/")});
        EXPECT_TRUE(fetched.ok) << host << ": " << fetched.output;
    }
    // Without the authority the same certificate is refused (curl's 60).
    auto untrusted =
        run("curl", {"-s", "-o", "/dev/null", "--max-time", "10", "https://127.0.0.1:" + port + "/"});
    EXPECT_FALSE(untrusted.ok);
}

// The authority vouches only for what the preview serves: a leaf it signs
// for a loopback or private address, a name under .local or this machine's
// own name verifies; one it signs for any other site is refused.
TEST_F(PreviewTLSManagerTest, TheAuthoritySignsForThePreviewsNamesOnly) {
    manager->material(hosts, addresses);
    auto authority = openssl({"x509", "-in", "pelorinCA.pem", "-noout", "-text"}).output;
    EXPECT_NE(authority.find("X509v3 Name Constraints: critical"), std::string::npos) << authority;
    struct Case {
        std::string name;  // as subjectAltName writes it
        bool verifies;
    };
    const std::vector<Case> cases = {
        {"DNS:localhost", true},
        {"DNS:studio.local", true},
        {"DNS:printer.local", true},
        {"DNS:studio", true},
        {"IP:127.0.0.1", true},
        {"IP:10.20.30.40", true},
        {"IP:172.31.0.9", true},
        {"IP:192.168.1.77", true},
        {"IP:::1", true},
        {"IP:fd12::5", true},
        {"IP:fe80::9", true},
        {"DNS:example.com", false},
        {"DNS:accounts.example.com", false},
        {"DNS:local.example.com", false},
        {"DNS:localhost.example", false},
        {"IP:8.8.8.8", false},
        {"IP:172.32.0.1", false},
        {"IP:2001:db8::1", false},
    };
    ASSERT_TRUE(openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                         "-keyout", "other-key.pem", "-subj", "/CN=Another Site", "-out", "other.csr"})
                    .ok);
    for (const Case& c : cases) {
        AtomicFile::write(file("other.ext"), "subjectAltName=" + c.name + "\nextendedKeyUsage=serverAuth\n");
        auto signedLeaf = openssl({"x509", "-req", "-in", "other.csr", "-CA", "pelorinCA.pem", "-CAkey",
                                   "pelorinCA-key.pem", "-set_serial", "9", "-days", "30", "-extfile",
                                   "other.ext", "-out", "other.pem"});
        ASSERT_TRUE(signedLeaf.ok) << c.name << ": " << signedLeaf.output;
        auto verified = openssl({"verify", "-CAfile", "pelorinCA.pem", "-purpose", "sslserver", "other.pem"});
        EXPECT_EQ(verified.ok, c.verifies) << c.name << ": " << verified.output;
        if (!c.verifies) {
            EXPECT_NE(verified.output.find("permitted subtree violation"), std::string::npos)
                << verified.output;
        }
    }
}

// An authority that could vouch for any site (as an older version made
// them), one that ends within the renewal margin, and one that does not
// cover the machine's new host name or IPv4 address are each made again,
// and the leaf then verifies under the new one for each of the machine's
// names and IPv4 addresses; a public IPv6 address is left out of the leaf.
// Neither lasts longer than it should.
TEST_F(PreviewTLSManagerTest, AnAuthorityThatCannotServeAsItShouldIsMadeAgain) {
    struct Case {
        const char* what;
        std::vector<std::string> authority;  // openssl req arguments beyond the common ones; empty: ours
        std::vector<std::string> hosts;
        std::vector<std::string> addresses;
    };
    const std::vector<Case> cases = {
        {"without name constraints", {"-days", "7300"}, hosts, {"192.168.1.5", "2001:db8::7"}},
        {"ending within 90 days",
         {"-days", "30", "-addext",
          "nameConstraints=critical,permitted;DNS:localhost,permitted;DNS:local,"
          "permitted;DNS:studio,permitted;IP:192.168.0.0/255.255.0.0"},
         hosts,
         {"192.168.1.5"}},
        {"without the new host name", {}, {"workshop", "workshop.local"}, {"192.168.1.5"}},
        {"without the new public address", {}, hosts, {"203.0.113.7", "192.168.1.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->destroyAll();
        if (c.authority.empty()) {
            manager->material(hosts, addresses);
        } else {
            fs::create_directories(manager->folder());
            std::vector<std::string> arguments{"req",
                                               "-x509",
                                               "-newkey",
                                               "ec",
                                               "-pkeyopt",
                                               "ec_paramgen_curve:P-256",
                                               "-nodes",
                                               "-keyout",
                                               "pelorinCA-key.pem",
                                               "-out",
                                               "pelorinCA.pem",
                                               "-subj",
                                               "/CN=Pelorin Certificate Authority",
                                               "-addext",
                                               "basicConstraints=critical,CA:TRUE,pathlen:0",
                                               "-addext",
                                               "keyUsage=critical,keyCertSign"};
            arguments.insert(arguments.end(), c.authority.begin(), c.authority.end());
            ASSERT_TRUE(openssl(arguments).ok);
        }
        const std::string before = read("pelorinCA.pem");
        manager->material(c.hosts, c.addresses);
        EXPECT_NE(read("pelorinCA.pem"), before);
        EXPECT_EQ(modeOf(file("pelorinCA-key.pem")), 0600u);
        EXPECT_TRUE(verifies("-verify_hostname " + c.hosts.back()));
        EXPECT_TRUE(verifies("-verify_hostname localhost"));
        for (const std::string& address : c.addresses) {
            const bool ipv6 = address.find(':') != std::string::npos;
            EXPECT_EQ(verifies("-verify_ip " + address), !ipv6) << address;
            EXPECT_EQ(read("tlsNames.txt").find(address) == std::string::npos, ipv6) << read("tlsNames.txt");
        }
        // Two years at most, and the leaf ends no later than its authority.
        EXPECT_TRUE(openssl({"x509", "-in", "pelorinCA.pem", "-noout", "-checkend", "62208000"}).ok);
        EXPECT_FALSE(openssl({"x509", "-in", "pelorinCA.pem", "-noout", "-checkend", "63158400"}).ok);
        EXPECT_FALSE(openssl({"x509", "-in", "tlsCert.pem", "-noout", "-checkend", "31622400"}).ok);
        // The authority stays as long as it serves.
        const std::string made = read("pelorinCA.pem");
        manager->material(c.hosts, c.addresses);
        EXPECT_EQ(read("pelorinCA.pem"), made);
    }
}

}  // namespace
}  // namespace pelorin
