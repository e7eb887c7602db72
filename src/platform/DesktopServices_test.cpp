/*
 * Checks the desktop integration from parsing desktop entries up to starting programs. The first
 * tests feed text and paths to DesktopEntry and compare the argument vectors it builds. The next
 * ones lay out data and config folders in a temporary folder and ask SystemDesktopServices which
 * applications, terminal or fallback folders it picks. One test starts short shell scripts through
 * a changed PATH and watches the failure reports, and the last swaps in a recorder. PATH, the
 * reporter and the installed instance are shared by the whole process, so the tests that change
 * them put them back before they end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DesktopEntry.h"
#include "platform/DesktopLaunch.h"
#include "platform/DesktopServices.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/SystemDesktopServices.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Lines = std::vector<std::vector<std::string>>;

// Only the Exec line varies. The name, icon and desktop file path are fixed, and the expected
// results for %c, %i and %k below repeat them.
DesktopApplication app(std::string exec) {
    return DesktopApplication{"editor.desktop", "My Editor", std::move(exec), "editor-icon",
                              "/usr/share/applications/editor.desktop", false};
}

// commandLines returns one argument vector for each program start. Two files give one start with
// %F but two with %f, and a line that can't be split gives no start at all.
TEST(DesktopEntryTest, ExecLinesExpandFieldCodesIntoSeparateArguments) {
    const std::vector<std::string> two{"/home/me/my project/a b.txt", "/tmp/it's \"q\".css"};
    struct Case {
        const char* exec;
        std::vector<std::string> paths;
        Lines expected;
    } cases[] = {
        // Every file as its own argument, spaces and quotes untouched.
        {"editor --new %F", two, {{"editor", "--new", two[0], two[1]}}},
        {"editor %U", two, {{"editor", two[0], two[1]}}},
        // One file per start: started once for each.
        {"editor %f", two, {{"editor", two[0]}, {"editor", two[1]}}},
        {"editor %u", {two[0]}, {{"editor", two[0]}}},
        {"editor %f", {}, {{"editor"}}},
        // A code inside a larger argument.
        {"editor --file=%f", {two[0]}, {{"editor", "--file=" + two[0]}}},
        // No file code: the files go at the end.
        {"editor --wait", two, {{"editor", "--wait", two[0], two[1]}}},
        // Icon, name, desktop file, percent sign; deprecated codes vanish.
        {"editor %i %c %k 100%% %d %m %F", {two[0]},
         {{"editor", "--icon", "editor-icon", "My Editor", "/usr/share/applications/editor.desktop", "100%",
           two[0]}}},
        // Quoted arguments keep spaces and escapes; codes inside stay as written.
        {R"("/opt/My Apps/ed" "a \"b\" \$c \\d" "%f" %F)", {two[0]},
         {{"/opt/My Apps/ed", R"(a "b" $c \d)", "%f", two[0]}}},
        // A program that cannot be split is not started.
        {R"(editor "unclosed %F)", {two[0]}, {}},
        {"   ", {two[0]}, {}},
    };
    for (const auto& c : cases) {
        // Names the Exec line in a failure message, since all cases share one check.
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(DesktopEntry::commandLines(app(c.exec), c.paths), c.expected);
    }
}

TEST(DesktopEntryTest, ParsesTheDesktopEntryGroupWithItsEscapes) {
    // The action group comes first and the French name last, so the test fails if keys are read
    // from the wrong group or a translated name replaces the plain one. In MimeType the escaped
    // semicolon belongs to the value "a;b", and the closing semicolon adds no empty item.
    const auto entry = DesktopEntry::parse(
        "# comment\n[Desktop Action New]\nName=Not this\nExec=other\n"
        "[Desktop Entry]\nType=Application\nName=Text\\sEditor\nName[fr]=Editeur\n"
        "Exec=\"/opt/My Apps/ed\" --path \\\\\\\\srv %F\nMimeType=text/plain;text/css;a\\;b;\nNoDisplay=true\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Text Editor");
    EXPECT_EQ(entry->mimeTypes, (std::vector<std::string>{"text/plain", "text/css", "a;b"}));
    EXPECT_TRUE(entry->noDisplay);
    EXPECT_FALSE(entry->hidden);
    // Four backslashes in the file are two in the value; unquoted, they stay as written.
    EXPECT_EQ(DesktopEntry::commandLines(entry->application("ed.desktop", ""), {"/x"}),
              (Lines{{"/opt/My Apps/ed", "--path", "\\\\srv", "/x"}}));
    // Keys outside a [Desktop Entry] group don't make an entry, so the result is empty.
    EXPECT_FALSE(DesktopEntry::parse("Name=No group\n"));
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // caller goes on.
    std::ofstream(file) << text;
}

// The extra text lands in the same group after MimeType, so it must consist of whole lines with
// their own newline, such as "Hidden=true\n".
std::string entryText(const std::string& name, const std::string& types, const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + " %F\nMimeType=" + types + "\n" +
           extra;
}

// Marks the default with a star, as in "quiet.desktop*", so one comparison checks both the order
// and the default.
std::vector<std::string> ids(const std::vector<DesktopApplication>& apps) {
    std::vector<std::string> out;
    out.reserve(apps.size());
    for (const auto& a : apps) out.push_back(a.id + (a.isDefault ? "*" : ""));
    return out;
}

// For text/css and text/plain the expected order is the default, then the added association, then
// the rest by name. The names alpha, Mine and Zeta show that case is ignored, as byte order would
// put alpha last. The hidden entry and the removed association don't appear.
TEST(SystemDesktopServicesTest, ApplicationsForTypesFollowMimeAppsAndEntries) {
    TempFolder temp;
    const fs::path user = temp.path() / "data-home";
    const fs::path system = temp.path() / "data-system";
    const fs::path config = temp.path() / "config";
    write(system / "applications/zeta.desktop", entryText("Zeta", "text/css;"));
    write(system / "applications/alpha.desktop", entryText("alpha", "text/plain;"));
    write(system / "applications/hidden.desktop", entryText("Hidden", "text/css;", "Hidden=true\n"));
    write(system / "applications/quiet.desktop", entryText("Quiet", "text/css;", "NoDisplay=true\n"));
    write(system / "applications/dropped.desktop", entryText("Dropped", "text/css;"));
    // An entry in a subfolder gets an ID with a dash for the slash: vendor/tool.desktop is
    // vendor-tool.desktop. It declares only image/png, so it can be offered for text/css only
    // through the added association.
    write(system / "applications/vendor/tool.desktop", entryText("Tool", "image/png;"));
    // The user's copy hides the system's under the same ID.
    write(system / "applications/mine.desktop", entryText("System Mine", "text/css;"));
    write(user / "applications/mine.desktop", entryText("Mine", "text/css;"));
    write(config / "mimeapps.list",
          "[Default Applications]\ntext/css=missing.desktop;quiet.desktop;\n"
          "[Added Associations]\ntext/css=vendor-tool.desktop;\n"
          "[Removed Associations]\ntext/css=dropped.desktop;\n");

    // The user's folder is listed before the system's, and for an ID found in both the earlier
    // folder wins.
    SystemDesktopServices services({{user.string(), system.string()}, {config.string()}});
    // A default that is not installed gives way to the next one; a default
    // is offered even when it asks not to be listed.
    EXPECT_EQ(ids(services.applicationsForTypes({"text/css", "text/plain"})),
              (std::vector<std::string>{"quiet.desktop*", "vendor-tool.desktop", "alpha.desktop", "mine.desktop",
                                        "zeta.desktop"}));
    const auto apps = services.applicationsForTypes({"text/css"});
    // Both copies share the ID, so the name and the path checked below are what show which one was
    // read.
    const auto mine = std::find_if(apps.begin(), apps.end(), [](auto& a) { return a.id == "mine.desktop"; });
    ASSERT_NE(mine, apps.end());
    EXPECT_EQ(mine->name, "Mine");
    EXPECT_EQ(mine->desktopFile, (user / "applications/mine.desktop").string());
    EXPECT_TRUE(services.applicationsForTypes({"video/none"}).empty());
    // A file's type by its name, with the types it inherits from (a
    // stylesheet is also plain text).
    EXPECT_EQ(ids(services.applicationsForFile((temp.path() / "no such file.css").string())),
              (std::vector<std::string>{"quiet.desktop*", "vendor-tool.desktop", "alpha.desktop", "mine.desktop",
                                        "zeta.desktop"}));
}

TEST(SystemDesktopServicesTest, TerminalAndRevealFallbacks) {
    TempFolder temp;
    // Writes a script its owner may execute and returns its full path, the form terminalProgram
    // answers with.
    auto program = [&](const std::string& folder, const std::string& name) {
        const fs::path file = temp.path() / folder / name;
        write(file, "#!/bin/sh\n");
        fs::permissions(file, fs::perms::owner_all);
        return file.string();
    };
    const std::string xterm = program("a", "xterm");
    const std::string chosen = program("b", "x-terminal-emulator");
    // Has the name of a terminal but no execute permission, so folder c must count as having none:
    // searching "c:a" goes on to xterm, and c alone gives an empty string.
    write(temp.path() / "c/konsole", "not executable");
    const std::string a = (temp.path() / "a").string();
    const std::string b = (temp.path() / "b").string();
    const std::string c = (temp.path() / "c").string();
    // Folder a comes first in the search path, yet the program in b is chosen: the preferred name
    // outweighs the folder order.
    EXPECT_EQ(SystemDesktopServices::terminalProgram(a + ":" + b), chosen);
    EXPECT_EQ(SystemDesktopServices::terminalProgram(c + ":" + a), xterm);
    EXPECT_EQ(SystemDesktopServices::terminalProgram(c), "");

    // Each folder appears once, in the order of the files: the two files in "/p/a b" share one
    // entry, "/p/z" gives "/p", and "/top" gives the root.
    EXPECT_EQ(SystemDesktopServices::revealFallbackFolders({"/p/a b/x.css", "/p/a b/y.css", "/p/z", "/top"}),
              (std::vector<std::string>{"/p/a b", "/p", "/"}));
}

// A browser chosen for the preview, or the desktop's opener, that ends at
// once with a failure is told, with the address it was to open (and the
// application by its name); one that keeps running is not.
TEST(SystemDesktopServicesTest, AStartThatFailsAtOnceIsToldWithTheAddress) {
    TempFolder temp;
    // Copied into a string because the pointer from getenv may not survive the setenv below. The
    // temporary folder goes first in PATH so that the script named xdg-open is found before an
    // installed one; the system folders stay for the sleep command.
    const std::string previousPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (temp.path().string() + ":/usr/bin:/bin").c_str(), 1);
    std::vector<DesktopLaunch::Report> reports;
    // The reporter refers to the local vector, so it must be removed before the test returns.
    DesktopLaunch::setReporter([&reports](const DesktopLaunch::Report& r) { reports.push_back(r); });
    auto program = [&](const std::string& name, const std::string& body) {
        const fs::path file = temp.path() / name;
        write(file, "#!/bin/sh\n" + body + "\n");
        fs::permissions(file, fs::perms::owner_all);
        return file.string();
    };
    const std::string url = "http://127.0.0.1:8123/about.html";
    SystemDesktopServices desktop(SystemDesktopServices::Folders{});
    struct Case {
        const char* name;
        std::function<bool()> start;
        std::vector<std::string> said;  // in the report's text; empty: no report
    };
    const Case cases[] = {
        {"chosen browser exits 1",
         [&] {
             // The script starts properly and fails a tenth of a second later, so openWith returns
             // true and the failure can be seen only in a report.
             DesktopApplication browser{"quick.desktop",
                                        "Quick Browser",
                                        program("quick", "sleep 0.1; exit 1") + " %u",
                                        "",
                                        "",
                                        false};
             return desktop.openWith(browser, {url});
         },
         {url, "in Quick Browser", "\"quick\" ended with status 1"}},
        {"xdg-open finds no handler",
         [&] {
             program("xdg-open", "exit 3");
             return desktop.openURL(url);
         },
         {url, "\"xdg-open\" ended with status 3"}},
        {"chosen browser keeps running",
         [&] {
             // Runs for two seconds, well past the half second after which the follow-up start
             // fails, so it is still running when the reports are counted.
             DesktopApplication browser{
                 "slow.desktop", "Slow Browser", program("slow", "sleep 2") + " %u", "", "", false};
             return desktop.openWith(browser, {url});
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share the vector, and the count below must cover just the current one.
        reports.clear();
        ASSERT_TRUE(c.start());
        // A failing start behind it: once that is told, the first had its
        // time to be told too.
        DesktopLaunch::start(
            {{program("then-fails", "sleep 0.5; exit 9")}, {}, "the next", std::chrono::seconds(4)});
        // Waits for the report that carries the label "the next", which marks the end of the case
        // whether or not the first program was reported.
        ASSERT_TRUE(testing::runLoopUntil(
            [&] {
                return std::any_of(reports.begin(), reports.end(), [](const DesktopLaunch::Report& r) {
                    return r.text.find("the next") != std::string::npos;
                });
            },
            std::chrono::seconds(20)));
        // The follow-up always adds one report, so a silent case expects 1 and a failing case 2.
        // The failing programs end after at most about 0.1 seconds against 0.5, which puts their
        // report in front.
        ASSERT_EQ(reports.size(), c.said.empty() ? 1u : 2u);
        for (const std::string& part : c.said)
            EXPECT_NE(reports.front().text.find(part), std::string::npos)
                << part << " in " << reports.front().text;
    }
    DesktopLaunch::setReporter(nullptr);
    // Lets the loop handle what is still queued while the temporary folder and the reports exist.
    testing::runLoopFor(std::chrono::milliseconds(50));
    ::setenv("PATH", previousPath.c_str(), 1);
}

TEST(DesktopServicesTest, AnInstalledRecorderTakesEveryCallUntilRemoved) {
    auto recorder = std::make_shared<RecordingDesktopServices>();
    recorder->setApplications({app("editor %F")});
    // Null means that the real desktop was in use, so this also fails if an earlier test left an
    // instance installed.
    EXPECT_EQ(DesktopServices::install(recorder), nullptr);

    auto& services = DesktopServices::shared();
    EXPECT_TRUE(services.openURL("https://example.com/a b"));
    services.revealFiles({"/p/a.css", "/p/b c.css"});
    EXPECT_EQ(services.applicationsForFile("/p/a.css").size(), 1u);
    EXPECT_TRUE(services.openWith(app("editor %F"), {"/p/a.css"}));
    EXPECT_TRUE(services.openTerminal("/p"));
    // Calls are compared in order with their arguments. For openWith the recorder notes the
    // application's ID followed by the paths, not the Exec line.
    EXPECT_EQ(recorder->calls(), (std::vector<DesktopCall>{{"openURL", {"https://example.com/a b"}},
                                                          {"revealFiles", {"/p/a.css", "/p/b c.css"}},
                                                          {"applicationsForFile", {"/p/a.css"}},
                                                          {"openWith", {"editor.desktop", "/p/a.css"}},
                                                          {"openTerminal", {"/p"}}}));

    // Installing null hands the recorder back and empties the slot, so shared() then returns the
    // system instance.
    EXPECT_EQ(DesktopServices::install(nullptr), recorder);
    EXPECT_NE(&DesktopServices::shared(), recorder.get());
}

}  // namespace
}  // namespace pelorin
