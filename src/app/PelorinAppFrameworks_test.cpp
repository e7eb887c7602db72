// Black-box tests of the framework installs and of new projects made from
// the starter kits: the real headless application on a private D-Bus
// session bus, driven with gdbus (the window's commands as scripts reach
// them) and the real client.
#include <gmock/gmock.h>

#include "app/AppController.h"
#include "app/testing/PelorinAppBusFixture.h"
#include "platform/testing/Eventually.h"

using ::testing::HasSubstr;

namespace pelorin {
namespace {

// Drives installs of Sass libraries and Foundation, and new projects made from starter kits,
// through the bus commands of a running application, then reads the outcome from its log and from
// the disk. The reply to a command and the outcome of the install are two things: "(0,)" is also
// the reply for installs that fail later, while "(1,)" is a refusal on the spot. That is why the
// tests pair call with waitForFrameworkAction, which polls the log. Links and environment
// variables an install depends on are prepared before startWithProject. The last test needs no
// application and calls a function of AppController directly.
class PelorinAppFrameworksTest : public PelorinAppOnPrivateBusTest {
protected:
    // Overriding SetUp replaces the base's, so that one is called by hand, and first, before
    // anything is made under root_. The project folder has to exist by the time startWithProject
    // hands it to the application.
    void SetUp() override {
        PelorinAppOnPrivateBusTest::SetUp();
        project_ = root_ / "proj";
        fs::create_directories(project_);
    }

    // Returns once the application lists exactly one project and the client's wait has succeeded,
    // so a test's own command does not race with the work of the first start. The list must hold
    // nothing else: with a second project the size test would not be met.
    void startWithProject() {
        start({project_.string()});
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    }

    // The newest framework-action entry of the log once one is there.
    json waitForFrameworkAction(const std::string& title) {
        // The first entry in the reply's order with this title is taken. An entry left by an
        // earlier install of the same library satisfies the wait at once, so a repeated install is
        // better checked by the files it writes.
        json found;
        if (testing::eventually([&] {
                json entries = cli({"log"}, project_).reply()["result"]["entries"];
                for (const json& e : entries)
                    if (e["kind"] == "frameworkAction" && e["title"] == title) {
                        found = e;
                        return true;
                    }
                return false;
            }))
            return found;
        // Marks the test as failed but does not leave it; the caller gets a null value. The log is
        // fetched afresh, so the message shows its state after the wait ran out.
        ADD_FAILURE() << "no " << title << " in " << cli({"log"}, project_).out;
        return {};
    }

    // Makes missing parent folders and replaces a file that exists. The stream is a temporary,
    // closed at the end of the statement, so the text is on disk when put returns; binary mode
    // keeps the bytes as given.
    void put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    // Runs a program without a shell and blocks until it ends: the first element is the program,
    // the others its arguments as they stand. The command must not be empty, since front is taken
    // unconditionally.
    static int run(const std::vector<std::string>& command, const fs::path& folder) {
        ProcessOptions o;
        o.executable = command.front();
        o.arguments.assign(command.begin() + 1, command.end());
        o.workingDirectory = folder.string();
        return Process::runSync(o).terminationStatus;
    }

    // A git repository on this computer that stands in for Foundation's
    // site template.
    fs::path makeTemplateRepository() {
        // Holds both kinds of files the clone test tells apart: index.html, the stylesheet and the
        // script are expected in the project afterwards, while README.md, gulpfile.js, .gitignore
        // and the .git folder are expected to be gone.
        fs::path repo = root_ / "foundation-template";
        put(repo / "index.html", "<!doctype html><title>Foundation</title>\n");
        put(repo / "scss/app.scss", "body { margin: 0; }\n");
        put(repo / "js/app.js", "console.log(1);\n");
        put(repo / "package.json", "{\"name\": \"site\", \"private\": true, \"version\": \"1.0.0\"}\n");
        put(repo / "README.md", "read me\n");
        put(repo / "gulpfile.js", "// gulp\n");
        put(repo / ".gitignore", "node_modules\n");
        EXPECT_EQ(run({"git", "init", "-q"}, repo), 0);
        EXPECT_EQ(run({"git", "add", "-A"}, repo), 0);
        // The identity is passed on the command line because git refuses to commit without one,
        // and the computer running the test may have none configured. Without a commit a clone
        // would hold no files.
        EXPECT_EQ(run({"git", "-c", "user.name=t", "-c", "user.email=t@example.invalid", "commit", "-qm", "t"}, repo),
                  0);
        return repo;
    }

    fs::path project_;
};

TEST_F(PelorinAppFrameworksTest, SassLibraryInstallsCopyTheShippedFilesIntoTheChosenFolder) {
    // Lies in the very folder Bourbon is installed into, so the test can tell adding files from
    // replacing the folder.
    put(project_ / "scss/vendor/mine.scss", "// the user's own\n");
    startWithProject();
    struct Case {
        std::string method;
        std::vector<std::string> arguments;
        // The title of the log entry that reports this library's outcome.
        std::string title;
        std::vector<std::string> files;  // relative to the project
    };
    const std::string p = project_.string();
    const std::vector<Case> cases = {
        {"InstallBourbonFiles",
         {p, (project_ / "scss/vendor").string()},
         "Bourbon Action",
         {"scss/vendor/library/_clearfix.scss", "scss/vendor/settings/_settings.scss", "scss/vendor/mine.scss"}},
        {"InstallBittersFiles", {p, (project_ / "scss").string()}, "Bitters Action", {"scss/base/_base.scss"}},
        {"InstallSusyFiles", {p, "3", (project_ / "susy3").string()}, "Susy Action", {"susy3/_susy.scss"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::vector<std::string> arguments = c.arguments;
        // The reply says that the command was accepted, not that files are there yet, so the log
        // entry is awaited before the disk is looked at.
        EXPECT_EQ(call(c.method, arguments), "(0,)");
        const json entry = waitForFrameworkAction(c.title);
        EXPECT_EQ(entry["severity"], "success") << entry.dump();
        EXPECT_THAT(entry.dump(), HasSubstr("files installed successfully."));
        for (const std::string& file : c.files) EXPECT_TRUE(fs::exists(project_ / file)) << file;
    }
    EXPECT_EQ(readFile(project_ / "scss/vendor/mine.scss"), "// the user's own\n") << "other files stay";

    // Bitters goes straight into a folder named base (in any case); Susy 2
    // for any version but 3.
    EXPECT_EQ(call("InstallBittersFiles", {p, (project_ / "Base").string()}), "(0,)");
    // The loop above installed into scss and got scss/base/_base.scss; a target already called
    // Base must get Base/_base.scss, with no second base level below it.
    EXPECT_EQ(call("InstallSusyFiles", {p, "2", (project_ / "susy2").string()}), "(0,)");
    // Waits on the files, not the log: the titles of both libraries are already in the log from
    // the loop above. The result of the wait is dropped because the expectations below say which
    // file is missing.
    testing::eventually(
        [&] { return fs::exists(project_ / "Base/_base.scss") && fs::exists(project_ / "susy2/_susyone.scss"); });
    EXPECT_TRUE(fs::exists(project_ / "Base/_base.scss"));
    EXPECT_FALSE(fs::exists(project_ / "Base/base"));
    EXPECT_TRUE(fs::exists(project_ / "susy2/_susyone.scss"));

    // Into a place that cannot be written: a failure, in the log.
    put(project_ / "blocked", "a file, not a folder\n");
    // A regular file stands where a parent folder is needed, so the folder cannot be made even by
    // root, whom permission bits would not stop. The reply is still "(0,)"; the failure shows up
    // in the log.
    EXPECT_EQ(call("InstallBourbonFiles", {p, (project_ / "blocked/inside").string()}), "(0,)");
    testing::eventually(
        [&] { return cli({"log"}, project_).out.find("Bourbon failed to install.") != std::string::npos; });
    EXPECT_THAT(cli({"log"}, project_).out, HasSubstr("Bourbon failed to install."));
}

TEST_F(PelorinAppFrameworksTest, SassLibraryInstallsIntoAFolderOutsideTheProjectAreRefused) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    // Inside the project by its spelling, outside by where it leads. The case link/deeper names a
    // folder that does not exist yet, so the check cannot rely on the whole path being there to
    // resolve.
    fs::create_directory_symlink(outside, project_ / "link");
    startWithProject();
    const std::string p = project_.string();
    struct Case {
        const char* what;
        std::string method;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"up and out", "InstallBourbonFiles", {p, (project_ / "../outside").string()}},
        {"in and then up and out", "InstallBittersFiles", {p, (project_ / "scss/../../outside").string()}},
        {"another folder", "InstallBourbonFiles", {p, outside.string()}},
        {"through a link inside the project",
         "InstallBourbonFiles",
         {p, (project_ / "link/deeper").string()}},
        {"Susy, another folder", "InstallSusyFiles", {p, "3", outside.string()}},
        {"relative to the project, up and out", "InstallBourbonFiles", {p, "../outside"}},
    };
    // A refusal is told in the reply itself, unlike an install that starts and then fails.
    for (const Case& c : cases) EXPECT_EQ(call(c.method, c.arguments), "(1,)") << c.what;
    // Counts how often the phrase occurs in the log's text, moving on by one character after each
    // hit. Six refused cases need at least six hits, so a refusal that is answered but not logged
    // fails the test.
    EXPECT_TRUE(testing::eventually([&] {
        const std::string log = cli({"log"}, project_).out;
        std::size_t told = 0;
        for (std::size_t at = log.find("lies outside the project"); at != std::string::npos;
             at = log.find("lies outside the project", at + 1))
            ++told;
        return told >= cases.size();
    })) << cli({"log"}, project_).out;
    // A folder whose path goes up but stays inside is still taken.
    EXPECT_EQ(call("InstallBourbonFiles", {p, (project_ / "scss/../vendor").string()}), "(0,)");
    EXPECT_EQ(waitForFrameworkAction("Bourbon Action")["severity"], "success");
    EXPECT_TRUE(fs::exists(project_ / "vendor/library/_clearfix.scss"));
    // A relative folder is the project's.
    EXPECT_EQ(call("InstallBourbonFiles", {p, "src/vendor"}), "(0,)");
    // Neither src nor src/vendor exists beforehand, so the install makes them, starting from the
    // project and not from the application's own working folder.
    EXPECT_TRUE(
        testing::eventually([&] { return fs::exists(project_ / "src/vendor/library/_clearfix.scss"); }));
    // Looked at after the permitted installs have finished, so the refused commands sent before
    // them have had time to do harm, had they been carried out.
    EXPECT_TRUE(fs::is_empty(outside)) << "nothing was written outside the project";
    EXPECT_FALSE(fs::exists(root_ / "base"));
}

// A project cloned from elsewhere can hold links inside the folder a library
// goes into: the install writes nothing through a link to a folder (and
// fails, naming it); a link at a file's own name is replaced by the file.
TEST_F(PelorinAppFrameworksTest, SassLibraryInstallsNeverWriteThroughALinkInsideTheChosenFolder) {
    const fs::path outside = root_ / "outside";
    // Bears the name of a file Bourbon puts into library. Were the link below followed, this text
    // would be overwritten, which the last expectation would show.
    put(outside / "_clearfix.scss", "// not the project's\n");
    fs::create_directories(project_ / "scss/vendor");
    fs::create_directory_symlink(outside, project_ / "scss/vendor/library");
    fs::create_directories(project_ / "susy");
    // A dangling link: its target does not exist. Opening the link's path for writing would create
    // the file in the outside folder, so the install has to replace the link itself.
    fs::create_symlink(outside / "_susy.scss", project_ / "susy/_susy.scss");
    startWithProject();
    const std::string p = project_.string();
    EXPECT_EQ(call("InstallBourbonFiles", {p, (project_ / "scss/vendor").string()}), "(0,)");
    json entry = waitForFrameworkAction("Bourbon Action");
    EXPECT_EQ(entry["severity"], "error") << entry.dump();
    EXPECT_EQ(call("InstallSusyFiles", {p, "3", (project_ / "susy").string()}), "(0,)");
    entry = waitForFrameworkAction("Susy Action");
    EXPECT_EQ(entry["severity"], "success") << entry.dump();
    // symlink_status looks at the path itself without following it, so a regular file here means
    // the link is gone. A plain is_regular_file on the path would also accept a link to a file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(project_ / "susy/_susy.scss")));
    // The whole content of the outside folder, by name. Anything written through either link under
    // a new name, such as _susy.scss, would make the list longer than its one entry.
    std::vector<std::string> written;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(outside))
        written.push_back(e.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"_clearfix.scss"})
        << "nothing was written outside the project";
    EXPECT_EQ(readFile(outside / "_clearfix.scss"), "// not the project's\n");
}

TEST_F(PelorinAppFrameworksTest, FoundationIsClonedFromALocalRepositoryAndOtherTransportsAreRefused) {
    const fs::path repo = makeTemplateRepository();
    // Put into the environment before the start; the loop further down likewise restarts the
    // application after changing it.
    env_["PELORIN_FOUNDATION_REPOSITORY"] = repo.string();
    put(project_ / "old.txt", "emptied first\n");
    startWithProject();
    // The last argument asks for the folder to be emptied first, which is why old.txt has to
    // vanish. With "false" an install into a filled folder fails, as the next test shows.
    EXPECT_EQ(call("InstallFoundation", {project_.string(), "0", "true"}), "(0,)");
    json entry = waitForFrameworkAction("Zurb Foundation Action");
    EXPECT_EQ(entry["severity"], "success") << entry.dump();
    EXPECT_EQ(readFile(project_ / "scss/app.scss"), "body { margin: 0; }\n");
    // The first four come with the template and are taken out after cloning; old.txt was in the
    // folder before.
    for (const char* gone : {".git", ".gitignore", "README.md", "gulpfile.js", "old.txt"})
        EXPECT_FALSE(fs::exists(project_ / gone)) << gone;
    EXPECT_TRUE(fs::exists(project_ / "index.html"));

    // The project is set up for Foundation: its stylesheet and script build
    // into the build folder, and it is built.
    std::string scssOutput, jsOutput;
    // Polls until both outputs are known, since the file list may not yet carry the new settings.
    // The suffix "/css/app.css" is 12 characters long; asking for more than 12 keeps the position
    // given to compare in range and leaves room for a folder before it.
    testing::eventually([&] {
        const json files = cli({"files"}, project_).reply()["result"]["files"];
        for (const json& f : files) {
            const std::string output = f.value("outputPath", std::string());
            if (f["relativePath"] == "/scss/app.scss" && output.size() > 12 &&
                output.compare(output.size() - 12, 12, "/css/app.css") == 0)
                scssOutput = output;
            // The script keeps its name when built, so the output counts only if it differs from
            // the source's own path.
            if (f["relativePath"] == "/js/app.js" && output != (project_ / "js/app.js").string() &&
                fs::path(output).filename() == "app.js")
                jsOutput = output;
        }
        return !scssOutput.empty() && !jsOutput.empty();
    });
    // Two levels up from css/app.css and from js/app.js is the folder both are built into. It must
    // be the same for both and must not be the project itself.
    EXPECT_EQ(fs::path(scssOutput).parent_path().parent_path(), fs::path(jsOutput).parent_path().parent_path());
    EXPECT_NE(fs::path(scssOutput).parent_path().parent_path(), project_) << scssOutput;

    // Addresses of other transports are refused before git runs.
    for (const std::string address : {"git://example.invalid/zurb/foundation-sites-template.git",
                                      "ssh://git@example.invalid/zurb/foundation-sites-template.git",
                                      "git@example.invalid:zurb/foundation-sites-template.git"}) {
        // The third address is the short form of ssh, which has no scheme, so a check for unwanted
        // schemes alone would let it pass.
        SCOPED_TRACE(address);
        // Each round starts over: the application is stopped before its data and the project are
        // deleted, then started again with the new address.
        stop(SIGTERM);
        fs::remove_all(root_ / "data");
        // A tool the last build started may still be writing its output.
        std::error_code removal;
        // The overload with an error code does not throw; the comma expression runs the removal
        // and then yields whether it worked. A file written during the removal makes it fail, and
        // the next poll tries again.
        testing::eventually([&] { return fs::remove_all(project_, removal), !removal; });
        ASSERT_FALSE(removal) << removal.message();
        fs::create_directories(project_);
        put(project_ / "keep.txt", "not emptied\n");
        env_["PELORIN_FOUNDATION_REPOSITORY"] = address;
        startWithProject();
        EXPECT_EQ(call("InstallFoundation", {project_.string(), "0", "true"}), "(0,)");
        entry = waitForFrameworkAction("Zurb Foundation Action");
        EXPECT_EQ(entry["severity"], "error") << entry.dump();
        EXPECT_THAT(entry["message"].get<std::string>(), HasSubstr("only from https:// addresses or from folders on this"));
        EXPECT_TRUE(fs::exists(project_ / "keep.txt")) << "nothing was deleted";
        EXPECT_FALSE(fs::exists(project_ / "index.html"));
    }
}

// Foundation goes only into an empty folder: asked not to empty a folder
// that holds the user's work, the install fails and replaces nothing, not
// the files named like the template's and not the folder's own history.
TEST_F(PelorinAppFrameworksTest, FoundationIntoAFolderThatIsNotEmptiedFailsAndKeepsEverything) {
    env_["PELORIN_FOUNDATION_REPOSITORY"] = makeTemplateRepository().string();
    // The first four share their names with files of the template, and .git/HEAD stands for the
    // folder's own history, so overwriting any of them would change a text compared below.
    const std::map<std::string, std::string> mine = {{"index.html", "<p>mine</p>\n"},
                                                     {"scss/app.scss", "// mine\n"},
                                                     {"README.md", "my notes\n"},
                                                     {".gitignore", "secrets\n"},
                                                     {".git/HEAD", "ref: refs/heads/mine\n"}};
    for (const auto& [relative, text] : mine) put(project_ / relative, text);
    startWithProject();
    EXPECT_EQ(call("InstallFoundation", {project_.string(), "0", "false"}), "(0,)");
    const json entry = waitForFrameworkAction("Zurb Foundation Action");
    EXPECT_EQ(entry["severity"], "error") << entry.dump();
    EXPECT_THAT(entry["message"].get<std::string>(), HasSubstr("Make sure the folder is ABSOLUTELY empty."));
    for (const auto& [relative, text] : mine) EXPECT_EQ(readFile(project_ / relative), text) << relative;
    // Only the template has this file. Its absence shows that the files without a namesake were
    // not copied in either.
    EXPECT_FALSE(fs::exists(project_ / "js/app.js"));
}

TEST_F(PelorinAppFrameworksTest, TheHomeFolderIsNeverEmptiedForFoundation) {
    env_["PELORIN_FOUNDATION_REPOSITORY"] = makeTemplateRepository().string();
    // The project is now the HOME the application itself runs with, replacing the folder made in
    // SetUp. The install below asks for emptying, so the refusal comes from which folder it is,
    // not from a missing consent.
    project_ = env_["HOME"];
    put(project_ / "precious.txt", "keep\n");
    startWithProject();
    EXPECT_EQ(call("InstallFoundation", {project_.string(), "0", "true"}), "(0,)");
    const json entry = waitForFrameworkAction("Zurb Foundation Action");
    EXPECT_EQ(entry["severity"], "error") << entry.dump();
    EXPECT_THAT(entry["message"].get<std::string>(), HasSubstr("does not empty the folder"));
    EXPECT_EQ(readFile(project_ / "precious.txt"), "keep\n");
    EXPECT_FALSE(fs::exists(project_ / "index.html"));
}

TEST_F(PelorinAppFrameworksTest, ANewProjectIsMadeFromAShippedStarterKitAndBuilt) {
    start();
    const fs::path site = root_ / "new-site";
    EXPECT_EQ(call("MakeNewProjectFromTemplate", {"bootstrap", site.string()}), "(0,)");
    // The application was started without a project, so the one entry in the list can only come
    // from the command.
    json projects = waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    EXPECT_EQ(projects["result"][0]["path"], site.string()) << projects.dump();
    // Compared with the kit in the source tree, so the test follows changes to the kit without
    // being edited.
    EXPECT_EQ(readFile(site / "css/site.css"), readFile(fs::path(PELORIN_SOURCE_DIR) / "engines/bootstraptemplate/css/site.css"));
    EXPECT_TRUE(fs::exists(site / "index.html"));
    EXPECT_TRUE(fs::exists(site / "package.json"));
    // The new project is built once it is indexed.
    const bool built =
        testing::eventually([&] { return cli({"log"}, site).out.find("Build Complete") != std::string::npos; });
    EXPECT_TRUE(built) << cli({"log"}, site).out;

    // A folder that is not empty is left alone without a window to ask;
    // one that is already a project is refused.
    const fs::path full = root_ / "full";
    put(full / "mine.txt", "mine\n");
    // The reply is already the refusal, so the absence of index.html can be checked right away
    // without waiting.
    EXPECT_EQ(call("MakeNewProjectFromTemplate", {"tailwindcss", full.string()}), "(1,)");
    EXPECT_FALSE(fs::exists(full / "index.html"));
    EXPECT_EQ(call("MakeNewProjectFromTemplate", {"tailwindcss", site.string()}), "(1,)");
    EXPECT_THAT(cli({"log"}, site).out, HasSubstr("is already added to Pelorin as a Project"));
}

// The list is split at commas, blanks and line breaks around the names are dropped, empty names
// are left out, and the rest is joined with ", ". A dollar sign is added only if none is there: "
// jQuery ,, _ " gives "jQuery, _, $". Names given twice stay, so "$,$" becomes "$, $" and gets no
// third.
TEST(FoundationProjectSetupTest, TheScriptCheckerReservesTheDollarSignOnce) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"jQuery, $", "jQuery, $"},
        {" jQuery ,, _ ", "jQuery, _, $"},
        {"", "$"},
        {"$,$", "$, $"},
        {"a,\n b", "a, b, $"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(AppController::withDollarReserved(in), out) << in;
}

}  // namespace
}  // namespace pelorin
