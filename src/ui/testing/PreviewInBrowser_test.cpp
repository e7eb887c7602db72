// The preview button of the real window, driven by pelorin-ui-harness: a
// click previews in the browser chosen in the preferences, holding it offers
// the installed browsers, and the one chosen there gets the preview. The
// desktop is asked to open the address (recorded by the harness, so no
// browser starts).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(PreviewInBrowser, TheButtonAndItsBrowsersMenuHandTheAddressToTheDesktop) {
    testing::TempFolder folder{"preview-button"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site);
    std::ofstream(site / "index.html") << "<h1>Hi</h1>\n";
    // A browser installed for this user only, in the harness's kept home.
    const fs::path home = folder.path() / "home";
    fs::create_directories(home / "data/applications");
    std::ofstream(home / "data/applications/rec.desktop")
        << "[Desktop Entry]\nType=Application\nName=Rec Browser\nExec=/no/such/rec %u\n"
           "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n";

    const json script{{"projects", {"."}},
                      {"defaults", {{"previewAddressType", 3}}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"project", "site"}}}},
                        {{"wait", "idle"}},
                        {{"click", "previewButton"}},
                        {{"hold", {{"control", "previewButton"}}}},
                        {{"tree", "menu.json"}},
                        {{"choose", {{"menu", "previewBrowsersMenu"}, {"item", "Rec Browser"}}}},
                        {{"wait", {{"ms", 100}}}}}}};
    std::ofstream(folder.path() / "script.json") << script.dump(2);
    ProcessOptions o;
    o.executable = testing::harnessProgram().string();
    o.arguments = {"--fixture", site.string(), "--home", home.string(), (folder.path() / "script.json").string(),
                   (folder.path() / "out").string()};
    o.environment = testing::offscreenEnvironment();
    o.timeout = std::chrono::minutes(5);
    const ProcessResult r = Process::runSync(o);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    // The menu offered the browser by its name.
    const json menu = testing::widgetNamed(testing::readJson(folder.path() / "out/menu.json"), "previewBrowsersMenu");
    ASSERT_TRUE(menu.is_object());
    bool offered = false;
    for (const json& item : menu.value("items", json::array())) offered |= item.value("text", "") == "Rec Browser";
    EXPECT_TRUE(offered) << menu.dump();

    // The click opened the loopback address with the desktop's handler;
    // releasing the held button opened nothing; the browser chosen got the
    // same address.
    const json calls = testing::readJson(folder.path() / "out/desktop-calls.json");
    ASSERT_TRUE(calls.is_array() && calls.size() == 2u) << calls.dump();
    EXPECT_EQ(calls[0].value("action", ""), "openURL");
    const std::string address = calls[0]["arguments"][0].get<std::string>();
    EXPECT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    EXPECT_EQ(calls[1], (json{{"action", "openWith"}, {"arguments", {"rec.desktop", address}}}));
}

// No browser could be started: the alert gives the address, and its first
// button copies it.
TEST(PreviewInBrowser, APreviewNoBrowserOpenedOffersItsAddressToCopy) {
    testing::TempFolder folder{"preview-no-browser"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site);
    std::ofstream(site / "index.html") << "<h1>Hi</h1>\n";
    const json script{{"projects", {"."}},
                      {"defaults", {{"previewAddressType", 3}}},
                      {"desktopStartsNothing", true},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"project", "site"}}}},
                        {{"wait", "idle"}},
                        {{"answer", "Copy Address"}},
                        {{"click", "previewButton"}},
                        {{"wait", "idle"}},
                        {{"clipboard", "clipboard.txt"}}}}};
    std::ofstream(folder.path() / "script.json") << script.dump(2);
    ProcessOptions o;
    o.executable = testing::harnessProgram().string();
    o.arguments = {"--fixture", site.string(), (folder.path() / "script.json").string(),
                   (folder.path() / "out").string()};
    o.environment = testing::offscreenEnvironment();
    o.timeout = std::chrono::minutes(5);
    const ProcessResult r = Process::runSync(o);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    const json calls = testing::readJson(folder.path() / "out/desktop-calls.json");
    ASSERT_TRUE(calls.is_array() && calls.size() == 1u) << calls.dump();
    const std::string address = calls[0]["arguments"][0].get<std::string>();
    EXPECT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    const json alerts = testing::readJson(folder.path() / "out/alerts.json");
    ASSERT_TRUE(alerts.is_array() && alerts.size() == 1u) << alerts.dump();
    EXPECT_EQ(alerts[0].value("messageText", ""), "No Browser Could Open the Preview");
    const std::string text = alerts[0].value("informativeText", "");
    EXPECT_NE(text.find(address), std::string::npos) << text;
    EXPECT_EQ(alerts[0]["buttons"], json({"Copy Address", "OK"}));
    EXPECT_EQ(testing::readFile(folder.path() / "out/clipboard.txt"), address);
}

}  // namespace
}  // namespace pelorin
