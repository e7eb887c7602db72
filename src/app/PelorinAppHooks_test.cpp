// Black-box tests of user hooks, build-step scripts and cache busting: the
// real application with a temporary HOME, a project whose configuration
// file brings the hooks, and the real client. Scripts record what they see
// in a file outside the project.
#include <gmock/gmock.h>

#include "app/testing/PelorinAppFixture.h"
#include "app/testing/RunningProcesses.h"
#include "platform/Hash.h"
#include "platform/KeyedArchive.h"
#include "platform/testing/Eventually.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace pelorin {
namespace {

// Runs user hooks, script build steps and cache busting in the real application and judges them by
// what the scripts recorded, the outputs and the log. A test writes the project's files and
// config.pelorin3, calls startWithProject, then has files built through the client and compares
// the result. Approval is kept apart from the configuration: writeProject notes in toApprove_
// which hooks to approve, and startWithProject switches them on through the client once the
// project is loaded. Rounds that start over stop the application before deleting its data. The
// record is appended to, so its number of lines tells how often scripts ran.
class PelorinAppHooksTest : public PelorinAppTest {
  protected:
    // The record is deliberately not created here: as long as it is missing, no script has written
    // to it, and recordedLines returns an empty list.
    void SetUp() override {
        PelorinAppTest::SetUp();
        project_ = root_ / "proj";
        fs::create_directories(project_ / "data");
        record_ = root_ / "record.txt";
    }

    // Takes a path relative to the project and replaces the whole file. Called while the
    // application runs, it acts as the user saving the file, which some tests use to set off a
    // build.
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories((project_ / relative).parent_path());
        std::ofstream(project_ / relative, std::ios::binary | std::ios::trunc) << text;
    }
    std::string path(const std::string& relative) const { return (project_ / relative).string(); }

    struct Hook {
        std::string uuid;
        std::string name;
        std::string script;
        // Has no effect on the configuration file, where hookEntry writes the hook as enabled
        // either way. It only decides whether startWithProject switches the hook on through the
        // client.
        bool approved = true;
        // 1 runs the script with /bin/sh and 2 with /bin/zsh; 0 marks an AppleScript, which is
        // reported as an error here.
        std::int64_t scriptType = 1;
    };

    // A hook entry of the configuration file whose condition matches the
    // JSON files of the project.
    static json hookEntry(const Hook& hook, std::int64_t runOrder) {
        const Predicate condition =
            Predicate::comparison("inputFullPath", PredicateOperator::EndsWith, Value(std::string(".json")));
        // The entry claims to be enabled even for a hook nobody approved. The application
        // therefore has to switch it off by itself, which is what the approval tests look for.
        return {{"name", hook.name},
                {"uuidString", hook.uuid},
                {"enabled", 1},
                {"runOrder", runOrder},
                {"scriptType", hook.scriptType},
                {"scriptSourceString", hook.script},
                {"predicateDataBase64Encoded", *encodePredicateBase64(condition)}};
    }

    // The place in the list becomes the run order, starting at 0. Tests that change the file while
    // the application runs use this directly, so that the list of approvals stays untouched.
    json configWithHooks(const std::vector<Hook>& hooks) {
        json entries = json::array();
        for (std::size_t i = 0; i < hooks.size(); ++i) entries.push_back(hookEntry(hooks[i], static_cast<int>(i)));
        return {{"settingsFileVersion", "3"}, {"creatorBuild", "999999"}, {"hooks", entries}};
    }

    // The configuration file; hooks marked approved are approved once the
    // project is here (startWithProject), as the user would switch them on.
    void writeProject(const std::vector<Hook>& hooks) {
        std::ofstream(project_ / "config.pelorin3") << configWithHooks(hooks).dump(2);
        // A test may write the project several times; approvals noted for an earlier configuration
        // must not carry over to the next start.
        toApprove_.clear();
        for (const Hook& hook : hooks)
            if (hook.approved) toApprove_.push_back({"hooks", hook.uuid});
    }

    // The order matters: approval goes through the client and names an entry by its identifier, so
    // the project must be listed and settled before the loop runs. An approval that fails stops
    // this helper with the client's output.
    void startWithProject() {
        start({project_.string()});
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        for (const auto& [kind, id] : toApprove_) {
            CommandResult on = cli({"collections", "set", "--kind", kind, "--id", id, "enabled=1"}, project_);
            ASSERT_EQ(on.exitCode, 0) << on.out << on.err;
        }
        // Each approval is given once. A later start in the same test approves nothing unless the
        // list was filled again, so what still runs then does so on an approval the application
        // remembered.
        toApprove_.clear();
    }

    // Builds one file through the client and returns the report, whose errorCount the tests look
    // at. A build that times out fails the test here, so tests that expect a hook to hang call the
    // client themselves.
    json process(const std::string& relative) {
        CommandResult r = cli({"process", path(relative)}, project_);
        json report = r.reply()["result"];
        EXPECT_EQ(report["timedOut"], false) << r.out;
        return report;
    }

    // Expects the path as the file list gives it, with a leading slash, such as
    // "/data/items.json"; put and path take it without one.
    std::string outputOf(const std::string& relative) {
        json files = cli({"files"}, project_).reply();
        for (const json& f : files["result"]["files"])
            if (f["relativePath"] == relative) return f["outputPath"].get<std::string>();
        ADD_FAILURE() << "no file " << relative << " in " << files.dump();
        return {};
    }

    // The entries as JSON text, in which quotation marks inside messages are escaped. Searches for
    // a quoted name therefore look for a backslash before each mark.
    std::string logText() { return cli({"log"}, project_).reply()["result"]["entries"].dump(); }

    std::vector<std::string> recordedLines() {
        std::vector<std::string> lines;
        // No record means that no script has run, which is a valid answer and not an error.
        if (!fs::exists(record_)) return lines;
        std::istringstream in(readFile(record_));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The script writes every variable it was given, and its folder, on one
    // line of the record.
    std::string recorder() const {
        // Six fields parted by bars, in this order: input path, input paths, output path, output
        // paths, project root, current folder. Appending gives one line for each run. The closing
        // echo goes to standard output, which the application reports in the log as "Result:
        // recorded".
        return "printf '%s|%s|%s|%s|%s|%s\\n' \"$PN_INPUT_PATH\" \"$PN_INPUT_PATHS\" \"$PN_OUTPUT_PATH\" "
               "\"$PN_OUTPUT_PATHS\" \"$PN_PROJECT_ROOT\" \"$(pwd)\" >> '" +
               record_.string() + "'; echo recorded";
    }

    fs::path project_;
    fs::path record_;
    // (kind, identifier) of what startWithProject switches on.
    std::vector<std::pair<std::string, std::string>> toApprove_;
};

TEST_F(PelorinAppHooksTest, AnApprovedHookRunsOncePerBuildOfAMatchingFileWithItsPathsInTheEnvironment) {
    put("data/items.json", "{\"b\": 1}");
    put("notes.txt", "not matched\n");
    for (std::int64_t type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "/bin/sh" : "/bin/zsh");
        // No application runs yet in the first round. In the second, the old one must have ended
        // before its data and the record go, or it could still write to them.
        if (app_) {
            stop(SIGTERM);
            fs::remove_all(root_ / "data");
            fs::remove(record_);
        }
        writeProject({{"5E2F0000-0000-4000-8000-000000000001", "Recorder", recorder(), true, type}});
        startWithProject();
        // With these settings the source {"b": 1} comes out as {"b":1}, so the output can be told
        // from a plain copy.
        cli({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"}, project_);

        const json report = process("data/items.json");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        const std::string output = outputOf("/data/items.json");
        const std::string root = project_.string();
        // Builds the expected line by putting a bar before every field but the first. For a build
        // of a single file the plural variables hold the same path as the singular ones, so each
        // path appears twice.
        std::string line;
        for (const std::string& field : {path("data/items.json"), path("data/items.json"), output, output, root, root})
            line.append(line.empty() ? "" : "|").append(field);
        EXPECT_EQ(recordedLines(), std::vector<std::string>{line});
        EXPECT_EQ(readFile(output), "{\"b\":1}") << "the file's own step ran before the hook";
        EXPECT_THAT(logText(), HasSubstr("Result: recorded"));

        // A file the condition does not match runs no hook.
        process("notes.txt");
        // The hook's condition asks for a path ending in .json, so the count stays at one.
        EXPECT_EQ(recordedLines().size(), 1u);
        process("data/items.json");
        EXPECT_EQ(recordedLines().size(), 2u) << "once per build of the file";
    }
}

TEST_F(PelorinAppHooksTest, AHookThatIsNotApprovedDoesNotRunAlsoWhenTheConfigurationFileChangesWhileRunning) {
    put("data/items.json", "{\"b\": 1}");
    const std::string uuid = "5E2F0000-0000-4000-8000-000000000002";
    // Not approved, so nothing is noted for startWithProject to switch on; the file itself says
    // the hook is enabled.
    writeProject({{uuid, "Stranger", recorder(), false}});
    startWithProject();
    cli({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"}, project_);
    EXPECT_EQ(process("data/items.json")["errorCount"], 0);
    EXPECT_TRUE(recordedLines().empty()) << "a hook that arrived unapproved does not run";
    EXPECT_THAT(logText(), HasSubstr("has been disabled because its source code has changed or you have not "
                                     "previously approved it"));

    // Approved on this computer, as the user would in the Hooks pane: the
    // script runs.
    stop(SIGTERM);
    // Starts from fresh data, so the approval given next is the one that counts and not anything
    // remembered from the first half.
    fs::remove_all(root_ / "data");
    writeProject({{uuid, "Stranger", recorder(), true}});
    startWithProject();
    cli({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"}, project_);
    process("data/items.json");
    ASSERT_EQ(recordedLines().size(), 1u) << "the approved script runs";

    // The configuration file is edited by hand while the application runs:
    // the same hook now has another script, which nobody approved.
    const std::string changed = "echo changed >> '" + record_.string() + "'";
    std::ofstream(project_ / "config.pelorin3") << configWithHooks({{uuid, "Stranger", changed, false}}).dump(2);
    // Waits for the application to write the file back with the new script kept and the hook
    // switched off. Parsing without exceptions yields a value that is not an object if the file is
    // caught half written, and the next poll reads it again. Both 0 and false count as off.
    const bool disabled = testing::eventually([&] {
        const json hooks = json::parse(readFile(project_ / "config.pelorin3"), nullptr, false);
        return hooks.is_object() && hooks["hooks"].is_array() && !hooks["hooks"].empty() &&
                   hooks["hooks"][0]["scriptSourceString"] == changed && (hooks["hooks"][0]["enabled"] == 0 || hooks["hooks"][0]["enabled"] == false);
    });
    EXPECT_TRUE(disabled) << readFile(project_ / "config.pelorin3");
    // Lets the work set off by the edited file finish before the build that has to prove that
    // nothing runs.
    cli({"wait", "--timeout", "60"}, project_);
    process("data/items.json");
    // The record must still consist of its first line alone. The old script would have added
    // another line of paths, the changed one the word "changed".
    EXPECT_EQ(recordedLines(), (std::vector<std::string>{recordedLines().front()}))
        << "neither the changed script nor the old one ran";
}

TEST_F(PelorinAppHooksTest, AHookApprovedThroughTheClientStaysApprovedWhenTheApplicationIsKilled) {
    put("data/items.json", "{\"b\": 1}");
    const std::string uuid = "5E2F0000-0000-4000-8000-000000000004";
    // Every reading of the configuration file tests its hooks against the
    // approvals, not only hooks new to the project.
    fs::create_directories(preferencesPath().parent_path());
    // Written before the first start, so that the setting already holds when the configuration
    // file is first read.
    ASSERT_TRUE(writePlistFile(preferencesPath(), Value(Value::Dictionary{{"autoDisableUnknownHooks", Value(true)}}),
                               PlistFormat::Xml));
    writeProject({{uuid, "Stranger", recorder(), false}});
    startWithProject();
    // Waits until the file itself shows the hook in the given state. The value may be stored as a
    // truth value or as a number, and in JSON comparison true does not equal 1, so both forms are
    // tried.
    auto fileHasHookEnabled = [&](bool enabled) {
        return testing::eventually([&] {
            const json config = json::parse(readFile(project_ / "config.pelorin3"), nullptr, false);
            return config.is_object() && config["hooks"].is_array() && !config["hooks"].empty() &&
                   (config["hooks"][0]["enabled"] == enabled || config["hooks"][0]["enabled"] == (enabled ? 1 : 0));
        });
    };
    ASSERT_TRUE(fileHasHookEnabled(false)) << "the hook arrived unapproved and was switched off";

    // Switched on again by the user, through the client: that approves it.
    CommandResult approved = cli({"collections", "set", "--kind", "hooks", "--id", uuid, "enabled=1"}, project_);
    ASSERT_EQ(approved.exitCode, 0) << approved.out << approved.err;
    // The new state must have reached the file before the kill, so the test does not race with the
    // command it has just sent.
    ASSERT_TRUE(fileHasHookEnabled(true));

    // This signal cannot be caught, so the application gets no chance to save on its way out.
    // Whatever is remembered afterwards was written before.
    stop(SIGKILL);
    // Approves nothing: the hook was written as not approved, so toApprove_ is empty. If the hook
    // runs below, it is on the strength of the client's command before the kill.
    startWithProject();
    // The file comes again (a checkout, say) with the hook switched on: the
    // approval given before the kill lets it run.
    std::ofstream(project_ / "config.pelorin3") << configWithHooks({{uuid, "Stranger", recorder(), true}}).dump(2);
    // Asks the application and not the file: the test has just written the hook as enabled there,
    // so the file would say so even if the application had refused it.
    const bool enabled = testing::eventually([&] {
        const json hooks = cli({"collections"}, project_).reply()["result"]["collections"]["hooks"];
        return hooks.is_array() && !hooks.empty() && hooks[0]["values"]["enabled"] == true;
    });
    EXPECT_TRUE(enabled) << cli({"collections"}, project_).out;
    EXPECT_THAT(logText(), Not(HasSubstr("has been disabled")));
    cli({"wait", "--timeout", "60"}, project_);
    cli({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"}, project_);
    EXPECT_EQ(process("data/items.json")["errorCount"], 0);
    EXPECT_EQ(recordedLines().size(), 1u) << "the approved hook ran after the restart";
}

// Two clones of one project carry the same hook, "sh ./tool.sh", each with
// a tool.sh of its own: approving the hook in the first says nothing of the
// second, also after a restart.
TEST_F(PelorinAppHooksTest, AHookApprovedInOneCloneDoesNotRunInAnother) {
    // The same identifier, name and script text go into both projects. Nothing in the hook's entry
    // tells the two apart; only the folder and the tool.sh in it do.
    const Hook hook{"5E2F0000-0000-4000-8000-000000000030", "Tool", "sh ./tool.sh", true};
    put("data/items.json", "[1]");
    // The two versions of the tool write different words, so the record shows whose script ran:
    // "mine" for the first project, "theirs" for the clone.
    put("tool.sh", "echo mine >> '" + record_.string() + "'\n");
    writeProject({hook});
    startWithProject();
    cli({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"}, project_);
    process("data/items.json");
    ASSERT_EQ(recordedLines(), std::vector<std::string>{"mine"}) << logText();

    // Made only after the hook was approved and has run in the first project, so an approval that
    // the clone could wrongly share already exists.
    const fs::path clone = root_ / "clone";
    fs::create_directories(clone / "data");
    std::ofstream(clone / "config.pelorin3") << configWithHooks({hook}).dump(2);
    std::ofstream(clone / "data/items.json") << "[1]";
    std::ofstream(clone / "tool.sh") << "echo theirs >> '" << record_.string() << "'\n";
    const std::string cloneItems = (clone / "data/items.json").string();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "added" : "after a restart");
        // The first round adds the clone to the running application. The second starts the
        // application without naming a folder, so both projects have to come back from what it
        // remembered.
        if (round == 0) {
            CommandResult added = cli({"add", clone.string()}, project_);
            ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
        } else {
            stop(SIGTERM);
            start();
        }
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
        cli({"wait", "--timeout", "60"}, clone);
        // The clone gets the same file settings as the first project, so that the approval is the
        // difference that matters.
        cli({"files", "set", cloneItems, "--action", "compile", "outputStyle=1"}, clone);
        const json report = cli({"process", cloneItems}, clone).reply()["result"];
        EXPECT_EQ(report["timedOut"], false) << report.dump();
        EXPECT_EQ(recordedLines(), std::vector<std::string>{"mine"}) << "the clone's tool.sh ran";
        const json hooks = cli({"collections"}, clone).reply()["result"]["collections"]["hooks"];
        ASSERT_TRUE(hooks.is_array() && hooks.size() == 1) << hooks.dump();
        // The application's own view of the hook: off, although the clone's configuration file was
        // written with it enabled.
        EXPECT_EQ(hooks[0]["values"]["enabled"], false);
        if (round == 0) {
            EXPECT_THAT(logText(), HasSubstr("The Hook named \\\"Tool\\\" in \\\"clone\\\" has been disabled"));
        }
    }
    // The first project's hook is still approved and runs.
    process("data/items.json");
    // The second "mine" comes after a restart without a new approval, so being refused in the
    // clone did not cost the first project its own approval.
    EXPECT_EQ(recordedLines(), (std::vector<std::string>{"mine", "mine"}));
}

// A configuration file from elsewhere sets NODE_OPTIONS to load code into
// every node tool the project runs. Until the user approves the project's
// variables here they are not passed: saving a Less file runs nothing of
// theirs, and the log says why. Set through the client, they apply at once.
TEST_F(PelorinAppHooksTest, EnvironmentVariablesFromAConfigurationFileWaitForApproval) {
    // Beside the output: a build's tools write nowhere else.
    const fs::path marker = project_ / "styles/.marker";
    // Makes any node process that receives it write the marker as it starts, so the marker's
    // existence tells whether the variable was passed on. The script is written without blanks
    // because Node splits NODE_OPTIONS at them.
    const std::string options = "--import=data:text/javascript,import{writeFileSync}from'fs';writeFileSync('" +
                                marker.string() + "','ran')";
    // Each entry is a name and a value parted by three colons. The same list is used again below
    // through the client, so only the way it arrives differs.
    const json entries = {"NODE_OPTIONS:::" + options, "NODE_ENV:::development"};
    put("styles/site.less", "@c: red;\nbody { color: @c; }\n");
    std::ofstream(project_ / "config.pelorin3")
        << json({{"settingsFileVersion", "3"},
                 {"creatorBuild", "999999"},
                 {"projectSettings", {{"environmentVariableEntries", entries}}}})
               .dump(2);
    startWithProject();
    const std::string css = outputOf("/styles/site.less");
    ASSERT_FALSE(css.empty());
    // Waits for the warning before going on, so the save below happens when the variables are
    // known to be held back.
    const std::string log = waitForReply({"log"}, [](const json& j) {
                                return j["result"]["entries"].dump().find("Environment Variables Security Warning") !=
                                       std::string::npos;
                            })["result"]["entries"]
                                .dump();
    // The text goes straight from "Variables" to NODE_OPTIONS and on to the project's name, so the
    // warning names that variable alone and not the harmless NODE_ENV.
    EXPECT_THAT(log, HasSubstr("The Environment Variables NODE_OPTIONS in \\\"proj\\\""));

    // Saving is enough to set off the build; no command is sent. The new colour tells this build's
    // output from that of the first start.
    put("styles/site.less", "@c: blue;\nbody { color: @c; }\n");
    // The compiler must be known to have run with the new source. Checked earlier, the missing
    // marker might only mean that nothing had been started yet.
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(css) && readFile(css).find("blue") != std::string::npos; }))
        << logText();
    EXPECT_FALSE(fs::exists(marker)) << "the file's NODE_OPTIONS reached the Less compiler";

    // Set again through the client, by the user: approved, in effect at once.
    CommandResult set = cli({"settings", "set", "--values", json({{"environmentVariableEntries", entries}}).dump()},
                            project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    // A third colour, for the same reason: once it is in the output, the build under the approved
    // variables has finished.
    put("styles/site.less", "@c: green;\nbody { color: @c; }\n");
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(marker); })) << logText();
    ASSERT_TRUE(testing::eventually([&] { return readFile(css).find("green") != std::string::npos; }));
}

TEST_F(PelorinAppHooksTest, AFailingHookIsAnErrorOfTheFile) {
    struct Case {
        const char* script;
        const char* message;
        std::int64_t scriptType = 1;
    };
    put("data/items.json", "[1]");
    // With an exit code other than 0 the hook fails whether or not it wrote anything. Writing to
    // standard error is an error even with exit code 0, as the third and fourth cases show. The
    // AppleScript case needs its own script type and fails before anything is run.
    const std::vector<Case> cases = {
        {"echo broken >&2; exit 4",
         "The Hook \"Failing\" exited with code 4 and wrote this to StdErr:\n\nbroken"},
        {"exit 3", "The Hook \"Failing\" exited with code 3, but did not write anything to StdErr."},
        {"echo warning only >&2",
         "The Hook \"Failing\" exited with code 0 and wrote this to StdErr:\n\nwarning only"},
        // A message that is not UTF-8 (here Latin-1) is still a message.
        {"printf 'caf\\351 failed\\n' >&2",
         "The Hook \"Failing\" exited with code 0 and wrote this to StdErr:\n\ncaf\uFFFD failed"},
        {"display dialog \"hi\"",
         "The AppleScript Hook \"Failing\" failed to compile.\n\nReason:     AppleScript does not exist on "
         "this system",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // From the second case on, the previous application is stopped and its data deleted,
        // because all cases share one hook identifier and differ in the script.
        if (app_) {
            stop(SIGTERM);
            fs::remove_all(root_ / "data");
        }
        writeProject({{"5E2F0000-0000-4000-8000-000000000003", "Failing", c.script, true, c.scriptType}});
        startWithProject();
        cli({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"}, project_);
        const json report = process("data/items.json");
        EXPECT_EQ(report["errorCount"], 1) << report.dump();
        // The report is searched as JSON text, so the expected message is escaped the same way.
        // Position 1 skips the opening quotation mark, and the length is that of the unescaped
        // message, so a few characters at the end are left out: the "exit 3" message has two marks
        // to escape and is compared up to "StdEr".
        EXPECT_THAT(report.dump(), HasSubstr(json(c.message).dump().substr(1, std::string(c.message).size())));
    }
}

// With a build folder the page is written there, and its relative
// references are the outputs beside it that the browser loads: those are
// hashed, never the same-named sources, and a file that exists only there
// gets its hash, not the time. Addresses from "/" start at the web root.
TEST_F(PelorinAppHooksTest, CacheBustingRewritesTheReferencesOfAPage) {
    // Differs from the source of the same name, so the hash in the page reveals which of the two
    // files was read.
    const std::string css = "body { color: red; }\n";
    const std::string js = "console.log(1);\n";
    put("css/site.css", "/* the source, not what the page loads */\n");
    put("build/css/site.css", css);
    // Has no source in the project, so the hash can only come from the build folder.
    put("build/js/built.js", js);
    put("js/app.js", js);
    put("fonts/a.woff2", "font");
    // Holds references to change and to leave alone. The stylesheet and the scripts get a hash;
    // the canonical link, the preloaded font and the address on another host stay. An old
    // PNCacheBust value is replaced while v=2 and #top keep their places. The blank written as %20
    // has to be decoded to find the file, yet stays encoded in the page.
    put("index.html",
        "<html><head>\n"
        "<link rel='stylesheet' href='css/site.css'>\n"
        "<link rel='canonical' href='css/site.css'>\n"
        "<script src=\"/js/app.js?v=2&PNCacheBust=OLD#top\"></script>\n"
        "<script src='js/built.js'></script>\n"
        "<link rel='preload' href='fonts/a.woff2'>\n"
        "<link href='https://fonts.googleapis.com/css?family=Inter'>\n"
        "<link href='css/my%20file.css'>\n"
        "</head></html>\n");
    put("css/my file.css", "the source\n");
    put("build/css/my file.css", "x\n");
    // Switches the build folder on before the start, so the page goes to build/index.html and its
    // relative references are looked up from there.
    std::ofstream(project_ / "config.pelorin3")
        << json({{"settingsFileVersion", "3"},
                 {"creatorBuild", "999999"},
                 {"projectSettings", {{"buildFolderActive", true}, {"buildFolderName", "build"}}}})
               .dump();
    startWithProject();
    CommandResult set = cli({"files", "set", path("index.html"), "--action", "compile", "shouldRunCacheBuster=1"},
                            project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    const std::string page = outputOf("/index.html");
    ASSERT_EQ(page, path("build/index.html"));
    const json report = process("index.html");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();

    // The page carries the hash in capitals. The cast to unsigned char is needed because toupper
    // is undefined for negative values other than EOF.
    auto upper = [](std::string hex) {
        for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return hex;
    };
    const std::string output = readFile(page);
    EXPECT_EQ(output,
              "<html><head>\n"
              "<link rel='stylesheet' href='css/site.css?pncachebust=" +
                  upper(md5Hex(css)) +
                  "'>\n"
                  "<link rel='canonical' href='css/site.css'>\n"
                  "<script src=\"/js/app.js?v=2&pncachebust=" +
                  upper(md5Hex(js)) +
                  "#top\"></script>\n"
                  "<script src='js/built.js?pncachebust=" +
                  upper(md5Hex(js)) +
                  "'></script>\n"
                  "<link rel='preload' href='fonts/a.woff2'>\n"
                  "<link href='https://fonts.googleapis.com/css?family=Inter'>\n"
                  "<link href='css/my%20file.css?pncachebust=" +
                  upper(md5Hex("x\n")) +
                  "'>\n"
                  "</head></html>\n");
    // The search is case-sensitive, so the PNCacheBust already present in the source does not
    // count; only the lower-case form the application writes would.
    EXPECT_THAT(readFile(project_ / "index.html"), Not(HasSubstr("pncachebust"))) << "the source stays";
    // Building again gives the same page: nothing in it depends on the time.
    EXPECT_EQ(process("index.html")["errorCount"], 0);
    // The second run starts from the unchanged source, so parameters do not pile up and equal
    // contents give equal hashes.
    EXPECT_EQ(readFile(page), output);
}

TEST_F(PelorinAppHooksTest, BuildStepScriptsSeeEmptyPathVariablesAndTheProjectRoot) {
    const std::string uuid = "5E2F0000-0000-4000-8000-000000000010";
    // The form ${NAME-unset} gives "unset" only for a variable that does not exist, and nothing
    // for one that is empty. Four times [] in the output thus proves that the path variables are
    // set and empty. The script prints no line break, so the whole text stays on one line.
    const std::string script =
        "printf '[%s][%s][%s][%s][%s][%s]' \"${PN_INPUT_PATH-unset}\" \"${PN_INPUT_PATHS-unset}\" "
        "\"${PN_OUTPUT_PATH-unset}\" \"${PN_OUTPUT_PATHS-unset}\" \"$PN_PROJECT_ROOT\" \"$(pwd)\"";
    json steps = json::array();
    steps.push_back({{"stepType", 2},
                     {"name", "Env"},
                     {"uuidString", "7C0B1C1E-0000-4000-8000-000000000001"},
                     {"scriptType", 2},
                     {"scriptUUIDString", uuid},
                     {"scriptSourceString", script}});
    steps.push_back({{"stepType", 1},
                     {"name", "Process All Remaining Files and Folders"},
                     {"uuidString", "7C0B1C1E-0000-4000-8000-000000000002"}});
    json config = {{"settingsFileVersion", "3"},
                   {"creatorBuild", "999999"},
                   {"buildSteps", steps},
                   {"projectSettings", {{"buildFolderActive", true}, {"buildFolderName", "build"}}}};
    std::ofstream(project_ / "config.pelorin3") << config.dump(2);
    // Filled by hand, since writeProject deals only with hooks. The identifier is the step's own
    // uuidString, not the scriptUUIDString of the script it holds.
    toApprove_ = {{"buildSteps", "7C0B1C1E-0000-4000-8000-000000000001"}};
    startWithProject();

    CommandResult built = cli({"build", project_.string()}, project_);
    EXPECT_EQ(built.reply()["result"]["timedOut"], false) << built.out;
    const std::string root = project_.string();
    // Four empty pairs for the path variables, then the project root twice: once from the variable
    // and once as the folder the script runs in.
    const std::string message = "Output: [][][][][" + root + "][" + root + "]";
    bool found = false;
    testing::eventually([&] {
        const json entries = cli({"log"}, project_).reply()["result"]["entries"];
        for (const json& e : entries) {
            // The log also holds entries about other things, which are passed over. The title has
            // curly quotation marks around the step's name.
            if (e["title"] != "Build Step \u201cEnv\u201d") continue;
            found = true;
            EXPECT_EQ(e["message"], message) << e.dump();
            EXPECT_EQ(e["severity"], "success") << e.dump();
        }
        return found;
    });
    // Needed because the expectations inside the poll are not reached if the entry does not turn
    // up; without this line such a run would pass.
    EXPECT_TRUE(found) << cli({"log"}, project_).out;
}

// A hook still at work when the application ends ends with it, and so does
// what the hook started in the background, also when the application is
// killed outright; meanwhile neither holds any of the application's sockets.
TEST_F(PelorinAppHooksTest, AHookStillRunningAndWhatItStartedEndWithTheApplication) {
    put("data/items.json", "[1]");
    const std::string record = record_.string();
    // Records two process numbers: first $!, the sleep put into the background, then $$, the shell
    // itself. The closing wait keeps the shell alive, so that both are still running when the
    // application ends.
    const std::string script = "sleep 1000 & echo $! >> '" + record + "'; echo $$ >> '" + record + "'; wait";
    // The application can react to the first signal and tidy up. The second ends it at once, so
    // the processes it started have to go without its help.
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "quit" : "killed");
        fs::remove_all(root_ / "data");
        fs::remove(record_);
        writeProject({{"5E2F0000-0000-4000-8000-000000000004", "Sleeper", script}});
        startWithProject();
        cli({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"}, project_);
        // The hook does not finish by itself within the test, so the client is told to give up
        // early. The process helper would report that timeout as a failure.
        cli({"process", path("data/items.json"), "--timeout", "1"}, project_);
        std::vector<std::string> lines;
        // Both numbers are needed, and the shell writes them one after the other; the lines of the
        // latest poll are kept for use below.
        testing::eventually([&] { return (lines = recordedLines()).size() >= 2; });
        ASSERT_EQ(lines.size(), 2u) << "the hook did not start";

        const pid_t app = app_->pid();
        // Taken while the application still runs, as its sockets cannot be listed once it has
        // ended.
        const std::set<std::string> appSockets = testing::socketsOf(app);
        // With an empty set the comparison below would hold for any process and prove nothing.
        ASSERT_FALSE(appSockets.empty());
        std::vector<pid_t> started;
        for (const std::string& line : lines) {
            const pid_t pid = static_cast<pid_t>(std::stol(line));
            started.push_back(pid);
            // Counts the open descriptors found. A process that has already ended shows none, and
            // finding no shared socket there would mean nothing, so the count must be above 0.
            std::size_t descriptors = 0;
            for (const std::string& socket : testing::socketsOf(pid, &descriptors))
                EXPECT_EQ(appSockets.count(socket), 0u) << pid << " holds the application's " << socket;
            EXPECT_GT(descriptors, 0u) << pid << " has already ended";
        }
        stop(signal);
        // An ended parent does not by itself end its children, so both the shell and the sleep are
        // watched until they are gone.
        for (pid_t pid : started) EXPECT_TRUE(testing::endsSoon(pid)) << pid << " outlived the application";
    }
}

// A hook is told where this run writes the file's output: a place outside
// the project that the configuration file names, unconfirmed here, is not it.
TEST_F(PelorinAppHooksTest, AHookIsToldTheOutputPlaceOfTheRunNotAnUnconfirmedOneOutside) {
    put("data/items.json", "{\"b\": 1}");
    const Hook hook{"5E2F0000-0000-4000-8000-000000000020", "Recorder", recorder(), true, 1};
    // Called for the approval it notes. The configuration file it writes is replaced below by one
    // with the same hook and a record for the file.
    writeProject({hook});
    json config = configWithHooks({hook});
    // The path named here starts from the home folder, which lies outside the project, and the
    // user has not confirmed it on this computer.
    config["files"] = {{"/data/items.json", {{"oA", 0}, {"oAP", "~/items.json"}, {"oF", 6}}}};
    std::ofstream(project_ / "config.pelorin3") << config.dump(2);
    startWithProject();

    process("data/items.json");
    const std::vector<std::string> lines = recordedLines();
    ASSERT_EQ(lines.size(), 1u) << logText();
    // Splits the line at the bars the recorder writes. Positions 2 and 3, counted from 0, are the
    // output path and the list of output paths.
    std::vector<std::string> fields;
    std::istringstream line(lines[0]);
    for (std::string field; std::getline(line, field, '|');) fields.push_back(field);
    ASSERT_GE(fields.size(), 4u) << lines[0];
    // Asking rfind for position 0 tests whether the text begins with the project's path. The added
    // slash keeps a neighbouring folder whose name merely begins the same from passing.
    for (std::size_t output : {2, 3}) EXPECT_EQ(fields[output].rfind(project_.string() + "/", 0), 0u) << lines[0];
    // The hook being told the right place is not enough; nothing may have been written to the
    // other one either.
    EXPECT_FALSE(fs::exists(root_ / "home/items.json"));
}

// A whole-project build that the end of the application interrupts is told
// at the next start.
TEST_F(PelorinAppHooksTest, ABuildInterruptedByTheEndOfTheApplicationIsToldAtTheNextStart) {
    // Two marker files let the test and the script signal each other: the script makes the first
    // when the build has reached it, and the test makes the second to let the script end.
    const fs::path started = root_ / "started";
    const fs::path release = root_ / "release";
    const std::string uuid = "5E2F0000-0000-4000-8000-000000000021";
    // Holds the build until the test lets it go (or for five minutes).
    const std::string script = "echo > '" + started.string() + "'; n=0; while [ ! -e '" + release.string() +
                               "' ] && [ $n -lt 600 ]; do sleep 0.5; n=$((n+1)); done";
    // The script step comes alone, so the build cannot get past it while the script waits. Its
    // loop takes at most 600 turns of half a second, 300 seconds in all, so it ends even if the
    // test dies.
    json steps = json::array();
    steps.push_back({{"stepType", 2},
                     {"name", "Hold"},
                     {"uuidString", "7C0B1C1E-0000-4000-8000-000000000021"},
                     {"scriptType", 1},
                     {"scriptUUIDString", uuid},
                     {"scriptSourceString", script}});
    json config = {{"settingsFileVersion", "3"},
                   {"creatorBuild", "999999"},
                   {"buildSteps", steps},
                   {"projectSettings", {{"buildFolderActive", true}, {"buildFolderName", "build"}}}};
    std::ofstream(project_ / "config.pelorin3") << config.dump(2);
    toApprove_ = {{"buildSteps", "7C0B1C1E-0000-4000-8000-000000000021"}};
    startWithProject();

    // The client's build command waits for the build, which is held by the script, so it runs in
    // the background while the test goes on to kill the application.
    ProcessOptions o;
    o.executable = kClientProgram.string();
    o.arguments = {"build", project_.string(), "--json"};
    o.environment = env_;
    o.workingDirectory = project_.string();
    // Shared between the test and the callback, so that the promise still exists if the client
    // ends after the test has stopped waiting for it.
    auto clientDone = std::make_shared<std::promise<void>>();
    std::shared_ptr<Process> client = Process::runAsync(o, [clientDone](const ProcessResult&) { clientDone->set_value(); });
    testing::eventually([&] { return fs::exists(started); }, std::chrono::seconds(120));
    // Killing the application before the build has begun would leave nothing to report, so the
    // test stops here if the script was not reached.
    ASSERT_TRUE(fs::exists(started)) << "the build never reached its script";
    stop(SIGKILL);
    // Lets the script go in case it outlived the application, so that it does not stay behind for
    // minutes.
    std::ofstream(release) << "go";
    // Gives the client time to notice that the application is gone. The wait is limited and its
    // result not looked at, since how the client ends is not tested here.
    clientDone->get_future().wait_for(std::chrono::seconds(120));

    // Started without a folder: the report about the project, whose path is expected in the log,
    // must come from what the application had stored before it was killed.
    start();
    const json log = waitForReply({"log"}, [](const json& j) {
        return j["result"]["entries"].dump().find("Build Interrupted") != std::string::npos;
    });
    EXPECT_THAT(log["result"]["entries"].dump(), HasSubstr(project_.string()));
    // Told once: a clean run in between clears it.
    stop(SIGTERM);
    start();
    const json later = cli({"log"}, project_).reply();
    EXPECT_THAT(later["result"]["entries"].dump(), Not(HasSubstr("Build Interrupted")));
}

}  // namespace
}  // namespace pelorin
