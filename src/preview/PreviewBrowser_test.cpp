#include "preview/PreviewBrowser.h"

#include "platform/DesktopEntry.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/Eventually.h"
#include "shared/DefaultsKeys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

class PreviewBrowserFolderTest : public ::testing::Test {
  protected:
    // Only variables that were set are saved, so that TearDown() can tell an unset one from an
    // empty one. Both are replaced because applicationFolders() falls back to the real home and
    // system folders when they are missing.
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
            // A variable that was not set before is removed again instead of being left pointing
            // at the temporary folder.
            if (saved.count(v))
                ::setenv(v, saved[v].c_str(), 1);
            else
                ::unsetenv(v);
        }
    }
    // `where` is "home" or "system", the two folders SetUp() made. Writing the same ID again
    // replaces the file, which the table of command lines relies on.
    void entry(const std::string& where, const std::string& id, const std::string& body) {
        std::ofstream(dir + "/" + where + "/applications/" + id) << "[Desktop Entry]\nType=Application\n"
                                                                 << body;
    }
    testing::TempFolder temp_;
    std::string dir;
    std::map<std::string, std::string> saved;
};

// Of four files one browser remains: the home entry masks the system one of the same ID, the
// editor handles no http, and the third is marked NoDisplay. The home entry's MimeType has no
// closing semicolon, so that form is covered too.
TEST_F(PreviewBrowserFolderTest, FindsBrowsersInFolderPrecedence) {
    entry("system", "web.desktop", "Name=Web\nExec=web %u\nMimeType=text/html;x-scheme-handler/http;\n");
    entry("home", "web.desktop", "Name=My Web\nExec=myweb %u\nMimeType=x-scheme-handler/http\n");
    entry("system", "editor.desktop", "Name=Editor\nExec=edit %F\nMimeType=text/plain;\n");
    entry("system", "hidden.desktop", "Name=H\nExec=h\nNoDisplay=true\nMimeType=x-scheme-handler/http;\n");
    auto found = PreviewBrowser::installedBrowsers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].identifier, "web.desktop");
    EXPECT_EQ(found[0].name, "My Web");
    EXPECT_EQ(PreviewBrowser::installedBrowser("web.desktop")->name, "My Web");
    EXPECT_FALSE(PreviewBrowser::installedBrowser("gone.desktop"));
}

// The chosen browser's own line starts it, with the address as one
// argument wherever its field code stands.
TEST_F(PreviewBrowserFolderTest, TheChosenBrowsersLineTakesTheAddress) {
    // The space in the address shows that it stays one argument and is not split.
    const std::string url = "http://mac.local:5757/a b";
    struct Case {
        const char* exec;  // as written in the entry
        std::vector<std::string> argv;
    };
    // A line without a field code gets the address at its end, and "%%" becomes a single percent
    // sign. In the `sh` case the file holds two backslashes before each inner quote: the entry's
    // string escapes reduce them to one, and the quoting rules then turn backslash and quote into
    // a plain quote. The command is only split here, never run.
    const Case cases[] = {
        {"firefox-esr %u", {"firefox-esr", url}},
        {"/usr/bin/chromium %U", {"/usr/bin/chromium", url}},
        {"browser", {"browser", url}},
        {"\"/opt/My Browser/run\" --new-window %u", {"/opt/My Browser/run", "--new-window", url}},
        {"sh -c \"echo \\\\\"x\\\\\"; rm -rf ~\" %u", {"sh", "-c", "echo \"x\"; rm -rf ~", url}},
        {"b 100%% %u", {"b", "100%", url}},
    };
    UserDefaults defaults;
    defaults.set(DefaultsKeys::previewBrowser, Value(std::string("b.desktop")));
    for (const auto& c : cases) {
        // The preference stays the same while the file behind it changes, so each case also needs
        // application() to read the entry afresh.
        entry("system", "b.desktop", std::string("Name=B\nExec=") + c.exec + "\nMimeType=x-scheme-handler/http;\n");
        const auto application = PreviewBrowser::appDefault().application(defaults);
        ASSERT_TRUE(application) << c.exec;
        EXPECT_EQ(application->id, "b.desktop");
        EXPECT_EQ(DesktopEntry::commandLines(*application, {url}), std::vector<std::vector<std::string>>{c.argv})
            << c.exec;
    }
}

// The desktop is asked, never a program started here: the chosen browser
// with the address, else the desktop's own handler.
TEST_F(PreviewBrowserFolderTest, TheDesktopOpensTheAddress) {
    entry("system", "web.desktop", "Name=Web\nExec=web %u\nMimeType=x-scheme-handler/http;\n");
    entry("system", "editor.desktop", "Name=Editor\nExec=edit %F\nMimeType=text/plain;\n");
    const std::string url = "http://127.0.0.1:5757/";
    struct Case {
        const char* name;
        PreviewBrowser browser;
        std::optional<std::string> preference;
        DesktopCall call;
    };
    // The first row stores a preference that the system default must ignore. The last two name an
    // entry that is missing and one without http, and both must end in openURL. A recorded
    // openWith call lists the entry's ID before the address.
    const Case cases[] = {
        {"the system default", PreviewBrowser::systemDefault(), std::string("web.desktop"), {"openURL", {url}}},
        {"the application default unset", PreviewBrowser::appDefault(), std::nullopt, {"openURL", {url}}},
        {"the application default", PreviewBrowser::appDefault(), std::string("web.desktop"),
         {"openWith", {"web.desktop", url}}},
        {"a browser from the menu", PreviewBrowser("web.desktop"), std::nullopt, {"openWith", {"web.desktop", url}}},
        {"an entry that is gone", PreviewBrowser("gone.desktop"), std::nullopt, {"openURL", {url}}},
        {"an entry that opens no web addresses", PreviewBrowser("editor.desktop"), std::nullopt, {"openURL", {url}}},
    };
    auto recording = std::make_shared<RecordingDesktopServices>();
    // The installed services are shared by the whole process, so the previous ones are put back at
    // the end. The loop uses EXPECT, which does not leave the test, so a failed case still reaches
    // that line.
    auto previous = DesktopServices::install(recording);
    for (const auto& c : cases) {
        UserDefaults defaults;
        if (c.preference) defaults.set(DefaultsKeys::previewBrowser, Value(*c.preference));
        recording->clear();
        EXPECT_TRUE(c.browser.openURL(url, defaults)) << c.name;
        EXPECT_EQ(recording->calls(), std::vector<DesktopCall>{c.call}) << c.name;
    }
    DesktopServices::install(previous);
}

// Through the real desktop: the chosen browser gets the address as one
// argument, quotes and semicolons included, and no shell reads it.
TEST_F(PreviewBrowserFolderTest, OpensInTheChosenBrowserWithoutAShell) {
    const std::string script = dir + "/record";
    const std::string record = dir + "/opened.txt";
    // The script writes one argument per line, so an address split in two would not match the
    // first line read back. It writes to a ".part" file and renames it, so the test cannot read a
    // half-written record.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << record << ".part && mv " << record
                          << ".part " << record << "\n";
    ::chmod(script.c_str(), 0755);
    entry("system", "rec.desktop", "Name=Rec\nExec=" + script + " %u\nMimeType=x-scheme-handler/http;\n");

    UserDefaults defaults;
    // A shell would act on the semicolon, the "$(...)" and the quotes, and the recorded line would
    // then differ from the address.
    const std::string url = "http://127.0.0.1:5757/x;$(touch nope)'\"";
    defaults.set(DefaultsKeys::previewBrowser, Value(std::string("rec.desktop")));
    ASSERT_TRUE(PreviewBrowser::appDefault().openURL(url, defaults));
    std::string opened;
    // The script runs in a process of its own and may finish after openURL() has returned, so the
    // record is opened anew on each try until it has a line.
    testing::eventually([&] {
        std::ifstream in(record);
        std::getline(in, opened);
        return !opened.empty();
    });
    EXPECT_EQ(opened, url);
    EXPECT_FALSE(std::filesystem::exists(dir + "/nope"));
}

}  // namespace
}  // namespace pelorin
