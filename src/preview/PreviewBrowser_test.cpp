#include "preview/PreviewBrowser.h"

#include "platform/UserDefaults.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/IgnoredSignals.h"
#include "shared/DefaultsKeys.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

TEST(PreviewBrowserTest, ExecLinesBecomeArgumentsWithTheAddress) {
    const std::string url = "http://mac.local:5757/a b";
    struct Case {
        const char* exec;
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {"firefox-esr %u", {"firefox-esr", url}},
        {"/usr/bin/chromium %U", {"/usr/bin/chromium", url}},
        {"browser --new-window %U %U", {"browser", "--new-window", url}},
        {"browser", {"browser", url}},
        {"\"/opt/My Browser/run\" --class=%c %i %u", {"/opt/My Browser/run", "--class=", url}},
        {"sh -c \"echo \\\"x\\\"; rm -rf ~\" %u", {"sh", "-c", "echo \"x\"; rm -rf ~", url}},
        {"b 100%% %u", {"b", "100%", url}},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewBrowser::execArguments(c.exec, url), c.argv) << c.exec;
}

class PreviewBrowserFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.string();
        for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS"})
            if (const char* old = std::getenv(v)) saved[v] = old;
        ::setenv("XDG_DATA_HOME", (dir + "/home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir + "/system").c_str(), 1);
        std::filesystem::create_directories(dir + "/home/applications");
        std::filesystem::create_directories(dir + "/system/applications");
    }
    void TearDown() override {
        for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            if (saved.count(v))
                ::setenv(v, saved[v].c_str(), 1);
            else
                ::unsetenv(v);
        }
    }
    void entry(const std::string& where, const std::string& id, const std::string& body) {
        std::ofstream(dir + "/" + where + "/applications/" + id) << "[Desktop Entry]\nType=Application\n"
                                                                 << body;
    }
    testing::TempFolder temp_;
    std::string dir;
    std::map<std::string, std::string> saved;
};

TEST_F(PreviewBrowserFolderTest, FindsBrowsersInFolderPrecedence) {
    entry("system", "web.desktop", "Name=Web\nExec=web %u\nMimeType=text/html;x-scheme-handler/http;\n");
    entry("home", "web.desktop", "Name=My Web\nExec=myweb %u\nMimeType=x-scheme-handler/http\n");
    entry("system", "editor.desktop", "Name=Editor\nExec=edit %F\nMimeType=text/plain;\n");
    entry("system", "hidden.desktop", "Name=H\nExec=h\nNoDisplay=true\nMimeType=x-scheme-handler/http;\n");
    auto found = PreviewBrowser::installedBrowsers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].identifier, "web.desktop");
    EXPECT_EQ(found[0].name, "My Web");
    EXPECT_EQ(PreviewBrowser("web.desktop").displayName(), "My Web");
    EXPECT_EQ(PreviewBrowser("gone.desktop").displayName(), "gone.desktop");
}

TEST_F(PreviewBrowserFolderTest, OpensInTheChosenBrowserWithoutAShell) {
    // The "browser" records its arguments; the address reaches it as one
    // argument, quotes and semicolons included.
    const std::string script = dir + "/record";
    const std::string record = dir + "/opened.txt";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << record << ".part && mv " << record
                          << ".part " << record << "\n";
    ::chmod(script.c_str(), 0755);
    entry("system", "rec.desktop", "Name=Rec\nExec=" + script + " %u\nMimeType=x-scheme-handler/http;\n");

    UserDefaults defaults;
    const std::string url = "http://127.0.0.1:5757/x;$(touch nope)'\"";
    EXPECT_EQ(PreviewBrowser::appDefault().openCommand(url, defaults),
              (std::vector<std::string>{"xdg-open", url}));
    defaults.set(DefaultsKeys::previewBrowser, Value(std::string("rec.desktop")));
    ASSERT_TRUE(PreviewBrowser::appDefault().openURL(url, defaults));
    std::string opened;
    testing::eventually([&] {
        std::ifstream in(record);
        std::getline(in, opened);
        return !opened.empty();
    });
    EXPECT_EQ(opened, url);
    EXPECT_FALSE(std::filesystem::exists(dir + "/nope"));
    EXPECT_FALSE(spawnDetached({"/no/such/program"}));
}

// The browser holds nothing of ours, not even what we opened without
// close-on-exec (as the servers' accepted connections are).
TEST_F(PreviewBrowserFolderTest, TheBrowserGetsNoneOfOurDescriptors) {
    const int inherited = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(inherited, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(inherited, &st), 0);
    const std::string socket = "socket:[" + std::to_string(st.st_ino) + "]";
    const std::string script = dir + "/descriptors";
    const std::string record = dir + "/held.txt";
    std::ofstream(script) << "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > " << record
                          << ".part; mv " << record << ".part " << record << "\n";
    ::chmod(script.c_str(), 0755);
    const bool started = spawnDetached({script});
    ::close(inherited);
    ASSERT_TRUE(started);
    std::string held;
    testing::eventually([&] {
        std::ifstream in(record);
        held.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !held.empty();
    });
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.find(socket), std::string::npos) << held;
}

TEST_F(PreviewBrowserFolderTest, TheBrowserStartsWithTheDefaultSIGPIPE) {
    testing::IgnoringSIGPIPE likeTheApplication;
    const std::string record = dir + "/signals.txt";
    ASSERT_TRUE(spawnDetached({"/bin/sh", "-c", testing::recordIgnoredSignals(record)}));
    testing::eventually([&] { return std::filesystem::exists(record); });
    EXPECT_FALSE(testing::recordShowsSIGPIPEIgnored(record));
}

}  // namespace
}  // namespace pelorin
