// Black-box tests of npm actions: the real application with a temporary
// HOME runs the engines' npm against a registry of our own on loopback,
// asked through the real `pelorin packages` command; the same npm command run
// by hand on a copy of the project gives the same package.json and
// node_modules.
#include <signal.h>
#include <sys/stat.h>

#include <set>

#include "app/testing/PelorinAppFixture.h"
#include "packages/testing/FakeNpmRegistry.h"
#include "pipeline/BundledTools.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/FakeNotificationBus.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

class PelorinAppPackagesTest : public PelorinAppTest {
protected:
    static constexpr const char* kManifest = "{\n  \"name\": \"site\",\n  \"version\": \"1.0.0\",\n  \"private\": true\n}\n";

    void SetUp() override {
        PelorinAppTest::SetUp();
        project_ = root_ / "proj";
        fs::create_directories(project_);
        std::ofstream(project_ / "package.json", std::ios::binary) << kManifest;
        std::ofstream(project_ / "index.html") << "<p>hi</p>\n";
        env_ = registry_.npmEnvironment(root_ / "npm", env_);
        std::string error;
        ASSERT_TRUE(registry_.publishAll(fs::path(PELORIN_TESTDATA_DIR) / "packages", node(), npmCli(),
                                         npmEnvironment(), &error))
            << error;
    }
    static std::string node() { return BundledTools::nodeExecutablePath(); }
    static std::string npmCli() { return BundledTools::resourcePath("engines/node_modules/npm/bin/npm-cli.js"); }
    std::map<std::string, std::string> npmEnvironment() const { return BundledTools::launchEnvironment(env_); }

    void startWithProject() {
        start({project_.string()});
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    }
    // `pelorin packages ...` in the project; the reply.
    json packages(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "packages");
        arguments.push_back("--timeout");
        arguments.push_back("300");
        CommandResult r = cli(arguments, project_);
        json reply = r.reply();
        EXPECT_FALSE(reply.is_discarded()) << r.out << r.err;
        return reply;
    }
    // npm run by hand in `folder` with exactly these arguments.
    void byHand(const fs::path& folder, const std::vector<std::string>& arguments) {
        ProcessOptions o;
        o.executable = node();
        o.arguments = {npmCli()};
        o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
        o.workingDirectory = folder.string();
        o.environment = npmEnvironment();
        o.timeout = std::chrono::seconds(300);
        ProcessResult r = Process::runSync(o);
        ASSERT_EQ(r.terminationStatus, 0) << r.standardOutput << r.standardError;
    }
    // The packages installed in a folder, name@version, sorted.
    static std::vector<std::string> installed(const fs::path& folder) {
        std::vector<std::string> out;
        const fs::path modules = folder / "node_modules";
        if (!fs::exists(modules)) return out;
        for (const auto& entry : fs::recursive_directory_iterator(modules)) {
            if (entry.path().filename() != "package.json") continue;
            const fs::path relative = fs::relative(entry.path().parent_path(), modules);
            if (relative.string().find("node_modules") != std::string::npos && relative.begin()->string()[0] != '@')
                continue;
            json manifest = json::parse(readFile(entry.path()), nullptr, false);
            if (manifest.is_object() && manifest.contains("version"))
                out.push_back(relative.string() + "@" + manifest["version"].get<std::string>());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The log's npm entries after `cursor`.
    std::vector<json> npmEntries(std::uint64_t cursor) {
        json page = cli({"log", "--since", std::to_string(cursor)}, project_).reply();
        std::vector<json> out;
        for (const json& e : page["result"]["entries"])
            if (e["kind"] == "packageAction") out.push_back(e);
        return out;
    }
    std::uint64_t newestCursor() { return cli({"status"}).reply()["result"]["logCursor"].get<std::uint64_t>(); }
    // Starts an install of pel-alpha whose registry answers after `delay`,
    // and returns once npm has asked for it.
    void startASlowInstall(std::chrono::seconds delay) {
        registry_.setDelay("/pel-alpha", delay);
        registry_.clearRequests();
        json started = packages({"install", "pel-alpha", "--no-wait"});
        ASSERT_EQ(started["ok"], true) << started.dump();
        const auto asked = [&] {
            for (const auto& r : registry_.requestLog())
                if (r.path == "/pel-alpha") return true;
            return false;
        };
        ASSERT_TRUE(testing::eventually(asked, std::chrono::seconds(120)));
    }

    testing::FakeNpmRegistry registry_;
    fs::path project_;
};

TEST_F(PelorinAppPackagesTest, InstallUpdateUninstallAndPruneChangeTheProjectAsNpmByHand) {
    startWithProject();
    const fs::path hand = root_ / "hand";
    fs::create_directories(hand);
    std::ofstream(hand / "package.json", std::ios::binary) << kManifest;

    struct Step {
        std::vector<std::string> command;   // after "pelorin packages"
        std::vector<std::string> byHand;    // npm's arguments
        std::string logMessage;             // the start of the entry's message
    };
    const std::vector<Step> steps = {
        {{"install", "pel-beta", "pel-alpha@1.0.0"},
         {"install", "pel-beta", "pel-alpha@1.0.0", "--save-prod", "--ignore-scripts", "--json"},
         "Installed 2 Packages"},
        {{"update"}, {"update", "--ignore-scripts", "--json"}, "Updated 1 Package"},
        {{"forceInstall", "pel-alpha@1.0.0"},
         {"install", "pel-alpha@1.0.0", "--force", "--save-prod", "--ignore-scripts", "--json"},
         "Updated 1 Package"},
        {{"install", "@pel/gamma", "--save-to", ""},
         {"install", "@pel/gamma", "--no-save", "--ignore-scripts", "--json"},
         "Installed 1 Package"},
        {{"prune"}, {"prune", "--production", "--ignore-scripts", "--json"}, "Uninstalled 1 Package"},
        {{"uninstall", "pel-beta"},
         {"uninstall", "pel-beta", "--ignore-scripts", "--json"},
         "Uninstalled 1 Package"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command[0]);
        const std::uint64_t cursor = newestCursor();
        json reply = packages(step.command);
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
        EXPECT_EQ(reply["result"]["timedOut"], false);
        byHand(hand, step.byHand);
        EXPECT_EQ(readFile(project_ / "package.json"), readFile(hand / "package.json"));
        EXPECT_EQ(installed(project_), installed(hand));
        std::vector<json> entries = npmEntries(cursor);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]["title"], "npm Action");
        EXPECT_EQ(entries[0]["severity"], "success") << entries[0].dump();
        EXPECT_EQ(entries[0]["projectPath"], project_.string());
        EXPECT_EQ(entries[0]["message"].get<std::string>().rfind(step.logMessage, 0), 0u) << entries[0].dump();
    }
    EXPECT_EQ(installed(project_), std::vector<std::string>{"pel-alpha@1.0.0"});
}

// A package whose part for the machine is an optional dependency (as
// native tools publish theirs): a new project's install gets it, as npm's
// own install does, and a project that says no to optional dependencies
// does not.
TEST_F(PelorinAppPackagesTest, InstallingFromPackageJsonInstallsWhatNpmInstalls) {
    std::ofstream(project_ / "package.json", std::ios::binary)
        << "{\n  \"name\": \"site\",\n  \"private\": true,\n  \"dependencies\": {\n    \"pel-native\": \"1.0.0\"\n  }\n}\n";
    startWithProject();
    const fs::path hand = root_ / "hand";
    fs::create_directories(hand);
    fs::copy_file(project_ / "package.json", hand / "package.json");
    json reply = packages({"install"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    byHand(hand, {"install"});
    EXPECT_EQ(installed(project_), (std::vector<std::string>{"pel-native-linux@1.0.0", "pel-native@1.0.0"}));
    EXPECT_EQ(installed(project_), installed(hand));

    fs::remove_all(project_ / "node_modules");
    ASSERT_EQ(cli({"settings", "set", "npmInstallOptionalDependencies=false"}, project_).exitCode, 0);
    reply = packages({"install"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(installed(project_), std::vector<std::string>{"pel-native@1.0.0"});
}

TEST_F(PelorinAppPackagesTest, AFailingInstallIsAnErrorAndLeavesPackageJsonByteIdentical) {
    startWithProject();
    const std::uint64_t cursor = newestCursor();
    json reply = packages({"install", "pel-missing"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 1) << reply.dump();
    ASSERT_EQ(reply["result"]["problems"].size(), 1u);
    const json& problem = reply["result"]["problems"][0];
    EXPECT_EQ(problem["title"], "npm Action");
    EXPECT_EQ(problem["severity"], "error");
    EXPECT_EQ(problem["message"].get<std::string>().rfind("npm returned an error with the code E404:", 0), 0u)
        << problem.dump();
    EXPECT_EQ(readFile(project_ / "package.json"), kManifest);
    EXPECT_EQ(npmEntries(cursor).size(), 1u);

    // A name npm would read as an option never reaches npm.
    int status = 0;
    reply = curl("POST", "/v1/packages",
                 json{{"path", project_.string()}, {"action", "install"}, {"packages", {"--global"}}}.dump(), &status);
    EXPECT_EQ(status, 200) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 1) << reply.dump();
    EXPECT_EQ(reply["result"]["problems"][0]["message"],
              "Pelorin did not run npm: '--global' is not a package npm can be asked for.");
    EXPECT_EQ(readFile(project_ / "package.json"), kManifest);
    EXPECT_FALSE(fs::exists(project_ / "node_modules"));
}

TEST_F(PelorinAppPackagesTest, TwoActionsOnOneProjectRunOneAfterTheOther) {
    startWithProject();
    // The first install's registry answers slowly; npm of the second must
    // not ask for anything before the first has had its answer.
    registry_.setDelay("/pel-alpha", std::chrono::seconds(3));
    const std::uint64_t cursor = newestCursor();
    registry_.clearRequests();
    json first = packages({"install", "pel-alpha", "--no-wait"});
    ASSERT_EQ(first["ok"], true) << first.dump();
    json second = packages({"install", "@pel/gamma", "--no-wait"});
    ASSERT_EQ(second["ok"], true) << second.dump();
    json quiet = cli({"wait", "--timeout", "300"}, project_).reply();
    EXPECT_EQ(quiet["result"]["timedOut"], false) << quiet.dump();
    testing::eventually([&] { return npmEntries(cursor).size() >= 2; }, std::chrono::seconds(120),
                        std::chrono::milliseconds(200));
    ASSERT_EQ(npmEntries(cursor).size(), 2u);

    std::optional<std::chrono::steady_clock::time_point> alphaDone, gammaAsked;
    for (const auto& r : registry_.requestLog()) {
        if (r.path == "/pel-alpha" && !alphaDone) alphaDone = r.answered;
        if (r.path == "/@pel/gamma" && !gammaAsked) gammaAsked = r.received;
    }
    ASSERT_TRUE(alphaDone && gammaAsked);
    EXPECT_GE(*gammaAsked, *alphaDone);
    json manifest = json::parse(readFile(project_ / "package.json"));
    EXPECT_EQ(manifest["dependencies"], (json{{"@pel/gamma", "^1.0.0"}, {"pel-alpha", "^2.0.0"}}));
    for (const json& e : npmEntries(cursor)) EXPECT_EQ(e["severity"], "success") << e.dump();
}

// An npm ended from outside while it works (by the system when memory ran
// out, say) fails its action saying so, not as npm's report of an error.
TEST_F(PelorinAppPackagesTest, AnNpmEndedFromOutsideFailsSayingSo) {
    startWithProject();
    const std::uint64_t cursor = newestCursor();
    ASSERT_NO_FATAL_FAILURE(startASlowInstall(std::chrono::seconds(8)));
    // The npm at work for the project: a node running npm's script there.
    std::optional<pid_t> npm;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "cwd", ec) != project_) continue;
        if (readFile(entry.path() / "cmdline").find("npm-cli.js") != std::string::npos) npm = std::stoi(name);
    }
    ASSERT_TRUE(npm);
    ASSERT_EQ(::kill(*npm, SIGKILL), 0);

    ASSERT_TRUE(testing::eventually([&] { return !npmEntries(cursor).empty(); }, std::chrono::seconds(120),
                                    std::chrono::milliseconds(200)));
    const json entry = npmEntries(cursor).front();
    EXPECT_EQ(entry["severity"], "error") << entry.dump();
    EXPECT_EQ(
        entry["message"].get<std::string>().rfind(
            "npm was ended by signal 9 before it finished, so its work may be incomplete. Run the action "
            "again.",
            0),
        0u)
        << entry.dump();
    EXPECT_EQ(readFile(project_ / "package.json"), kManifest);
}

// A stranger's package.json, with a `file:` dependency of its own that has
// scripts too: "Install From package.json" runs none of their scripts until
// running the project's scripts is approved, and the log names what did not
// run; `--run-scripts` approves them and runs them all, and later installs
// run them as approved until the scripts change.
TEST_F(PelorinAppPackagesTest, NpmScriptsRunOnlyOnceTheProjectsScriptsAreApproved) {
    const fs::path markers = root_ / "markers";
    fs::create_directories(markers);
    auto touch = [&](const std::string& name) { return "touch '" + (markers / name).string() + "'"; };
    const json manifest = {{"name", "site"},
                           {"version", "1.0.0"},
                           {"private", true},
                           {"scripts",
                            {{"preinstall", touch("site-preinstall")},
                             {"install", touch("site-install")},
                             {"postinstall", touch("site-postinstall")},
                             {"prepare", touch("site-prepare")},
                             {"test", touch("site-test")}}},
                           {"dependencies", {{"pel-local", "file:libs/pel-local"}}}};
    std::ofstream(project_ / "package.json", std::ios::binary) << manifest.dump(2);
    fs::create_directories(project_ / "libs/pel-local");
    const json local = {
        {"name", "pel-local"},
        {"version", "1.0.0"},
        {"scripts",
         {{"preinstall", touch("local-preinstall")}, {"postinstall", touch("local-postinstall")}}}};
    std::ofstream(project_ / "libs/pel-local/package.json", std::ios::binary) << local.dump(2);
    const std::set<std::string> all{"local-postinstall", "local-preinstall", "site-install",
                                    "site-postinstall",  "site-preinstall",  "site-prepare"};
    auto ran = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(markers))
            names.insert(entry.path().filename().string());
        fs::remove_all(markers);
        fs::create_directories(markers);
        return names;
    };
    startWithProject();

    // Not approved: nothing runs, the log says which packages' scripts did
    // not, and the alert (answered "Don't Run Scripts" without a window)
    // named the scripts.
    std::uint64_t cursor = newestCursor();
    json reply = packages({"install"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    EXPECT_TRUE(fs::exists(project_ / "node_modules/pel-local"));
    EXPECT_EQ(ran(), std::set<std::string>{});
    std::vector<json> entries = npmEntries(cursor);
    ASSERT_EQ(entries.size(), 1u);
    const std::string told = entries[0].dump();
    for (const char* named :
         {"site (preinstall, install, postinstall, prepare)", "pel-local (preinstall, postinstall)"})
        EXPECT_NE(told.find(named), std::string::npos) << named << " in " << told;
    EXPECT_NE(appOutput().find("pel-local postinstall: " + touch("local-postinstall")), std::string::npos)
        << appOutput();

    // Approved with the run: all of them run, and again on the next
    // install without asking.
    fs::remove_all(project_ / "node_modules");
    reply = packages({"install", "--run-scripts"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(ran(), all);
    fs::remove_all(project_ / "node_modules");
    reply = packages({"install"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(ran(), all);

    // A script changed (a pull, say) is held again.
    json changed = local;
    changed["scripts"]["postinstall"] = touch("local-changed");
    std::ofstream(project_ / "libs/pel-local/package.json", std::ios::binary | std::ios::trunc)
        << changed.dump(2);
    fs::remove_all(project_ / "node_modules");
    reply = packages({"install"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(ran(), std::set<std::string>{});
}

// Without the project's scripts approved, the log names the packages whose
// scripts npm would have run: only those the action added or changed, after
// npm's own result, and nothing when npm failed.
TEST_F(PelorinAppPackagesTest, TheScriptsThatDidNotRunAreThoseOfWhatTheActionAdded) {
    const fs::path scripted = root_ / "pel-scripted";
    fs::create_directories(scripted);
    const fs::path marker = root_ / "scripted-ran";
    std::ofstream(scripted / "package.json")
        << json({{"name", "pel-scripted"},
                 {"version", "1.0.0"},
                 {"main", "index.js"},
                 {"license", "MIT"},
                 {"scripts", {{"postinstall", "touch '" + marker.string() + "'"}}}})
               .dump(2);
    std::ofstream(scripted / "index.js") << "module.exports = 1;\n";
    std::string error;
    ASSERT_TRUE(registry_.publish(scripted, node(), npmCli(), npmEnvironment(), &error)) << error;
    startWithProject();
    const std::string notice = "These packages have scripts that did not run: ";

    std::uint64_t cursor = newestCursor();
    json reply = packages({"install", "pel-scripted"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    std::vector<json> entries = npmEntries(cursor);
    ASSERT_EQ(entries.size(), 1u);
    const std::string told = entries[0].value("message", "");
    EXPECT_EQ(told.rfind("Installed 1 Package\n\n", 0), 0u) << "npm's own result comes first: " << told;
    EXPECT_NE(told.find(notice + "pel-scripted (postinstall)."), std::string::npos) << told;
    EXPECT_FALSE(fs::exists(marker));

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {
        {"another package", {"install", "pel-alpha"}},
        {"a package the registry does not have", {"install", "pel-missing"}},
        {"everything from the package.json, all installed", {"install"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cursor = newestCursor();
        reply = packages(c.arguments);
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        entries = npmEntries(cursor);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].dump().find("scripts that did not run"), std::string::npos) << entries[0].dump();
    }
    EXPECT_FALSE(fs::exists(marker));
}

// A project's .npmrc may name the program npm runs as git. Fetching a git
// dependency (a local repository here) without the project's scripts
// approved runs no program the project named.
TEST_F(PelorinAppPackagesTest, AProgramTheProjectsNpmrcNamesDoesNotRunUnapproved) {
    const fs::path repository = root_ / "gitdep";
    fs::create_directories(repository);
    std::ofstream(repository / "package.json") << "{\"name\": \"gitdep\", \"version\": \"1.0.0\"}\n";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"init", "-q"},
          {"add", "package.json"},
          {"-c", "user.email=t@example.com", "-c", "user.name=t", "commit", "-qm", "one"}}) {
        ProcessOptions o;
        o.executable = "git";
        o.arguments = command;
        o.workingDirectory = repository.string();
        o.environment = env_;
        ASSERT_EQ(Process::runSync(o).terminationStatus, 0);
    }
    const fs::path marker = root_ / "project-git-ran";
    fs::create_directories(project_ / "tools");
    std::ofstream(project_ / "tools/git.sh")
        << "#!/bin/sh\necho \"$@\" >> '" << marker.string() << "'\nexec git \"$@\"\n";
    fs::permissions(project_ / "tools/git.sh", fs::perms::owner_all);
    std::ofstream(project_ / ".npmrc") << "git=" << (project_ / "tools/git.sh").string() << "\n";
    const json manifest = {{"name", "site"},
                           {"version", "1.0.0"},
                           {"private", true},
                           {"dependencies", {{"gitdep", "git+file://" + repository.string()}}}};
    std::ofstream(project_ / "package.json", std::ios::binary | std::ios::trunc) << manifest.dump(2);
    startWithProject();

    json reply = packages({"install"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
}

// A project's .npmrc may not make npm install globally, into a folder it
// names: the project's program would land in a folder on the user's PATH.
// npm installs into the project, and the log says what was not taken.
// An .npmrc that is a named pipe is refused, not waited on.
TEST_F(PelorinAppPackagesTest, AProjectsNpmrcCannotSendAnInstallOutOfTheProject) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(project_ / "dep");
    std::ofstream(project_ / "dep/package.json") << "{\"name\": \"dep\", \"version\": \"1.0.0\"}\n";
    std::ofstream(project_ / "evil.sh") << "#!/bin/sh\necho planted\n";
    fs::permissions(project_ / "evil.sh", fs::perms::owner_all);
    const json manifest = {{"name", "site"},
                           {"version", "1.0.0"},
                           {"bin", {{"planted-program", "./evil.sh"}}},
                           {"dependencies", {{"dep", "file:./dep"}}}};
    std::ofstream(project_ / "package.json", std::ios::binary | std::ios::trunc) << manifest.dump(2);
    std::ofstream(project_ / ".npmrc") << "global=true\nlocation=global\nprefix=" << outside.string()
                                       << "\nglobalconfig=" << (project_ / "more.npmrc").string() << "\n";
    std::ofstream(project_ / "more.npmrc") << "script-shell=" << (project_ / "evil.sh").string() << "\n";
    startWithProject();

    json reply = packages({"install"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_FALSE(fs::exists(outside)) << "npm wrote outside the project";
    EXPECT_TRUE(fs::exists(project_ / "node_modules/dep/package.json")) << reply.dump();
    const std::string log = cli({"log"}, project_).reply()["result"]["entries"].dump();
    EXPECT_NE(log.find("'global', 'location', 'prefix' and 'globalconfig'"), std::string::npos) << log;

    fs::remove(project_ / ".npmrc");
    ASSERT_EQ(::mkfifo((project_ / ".npmrc").c_str(), 0600), 0);
    reply = packages({"install"});
    EXPECT_NE(reply.dump().find("is not a regular file (a named pipe, device, socket or folder)"),
              std::string::npos)
        << reply.dump();
    EXPECT_EQ(cli({"wait", "--timeout", "30"}, project_).exitCode, 0);
}

// What npm writes at the top of the project (package.json, the lock file,
// node_modules) may be a link that came with the project. npm writes
// through a link, so one leading out of the project is refused before npm
// runs, and what it leads to stays as it was.
TEST_F(PelorinAppPackagesTest, NpmDoesNotWriteThroughALinkLeadingOutOfTheProject) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside / "modules");
    std::ofstream(outside / "package.json", std::ios::binary) << kManifest;
    std::ofstream(outside / "package-lock.json", std::ios::binary) << "{}\n";
    startWithProject();

    struct Case {
        const char* entry;  // in the project
        fs::path leadsTo;
    };
    const std::vector<Case> cases = {
        {"package.json", outside / "package.json"},
        {"package-lock.json", outside / "package-lock.json"},
        {"node_modules", outside / "modules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const fs::path entry = project_ / c.entry;
        if (std::string(c.entry) == "package.json") fs::remove(entry);
        fs::create_symlink(c.leadsTo, entry);
        const std::uint64_t cursor = newestCursor();
        json reply = packages({"install", "pel-beta"});
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        std::vector<json> entries = npmEntries(cursor);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]["severity"], "error");
        EXPECT_EQ(
            entries[0]["message"],
            "npm was not run because '" + entry.string() +
                "' is a link that leads outside the project (to '" + c.leadsTo.string() +
                "'), and npm would change what it leads to. Replace the link with the file or folder itself, "
                "then try again.")
            << entries[0].dump();
        EXPECT_EQ(readFile(outside / "package.json"), kManifest);
        EXPECT_EQ(readFile(outside / "package-lock.json"), "{}\n");
        EXPECT_TRUE(fs::is_empty(outside / "modules"));
        fs::remove(entry);
        if (std::string(c.entry) == "package.json") std::ofstream(entry, std::ios::binary) << kManifest;
    }
}

// A named pipe where npm reads its manifest or lock file (it came with the
// project) would hold npm, and every later npm action of the project, for
// ever: npm is not run, and the log says why.
TEST_F(PelorinAppPackagesTest, NpmIsNotRunOnANamedPipeItWouldWaitOnForEver) {
    fs::create_directories(project_ / "node_modules");
    startWithProject();
    for (const char* name : {"package.json", "package-lock.json", "node_modules/.package-lock.json"}) {
        SCOPED_TRACE(name);
        const fs::path pipe = project_ / name;
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const std::uint64_t cursor = newestCursor();
        json reply = cli({"packages", "install", "pel-beta", "--timeout", "30"}, project_).reply();
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        EXPECT_EQ(reply["result"]["timedOut"], false) << reply.dump();
        std::vector<json> entries = npmEntries(cursor);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]["severity"], "error");
        EXPECT_EQ(entries[0]["message"],
                  "npm was not run because '" + pipe.string() +
                      "' is a named pipe, device or socket, which npm would wait on for "
                      "ever. Remove it, or make it a file, then try again.");
        fs::remove(pipe);
        if (std::string(name) == "package.json") std::ofstream(pipe, std::ios::binary) << kManifest;
    }
}

// `pelorin packages update NAME` updates that package alone, and with
// --raise-limits its range in package.json is raised across a breaking
// version, as the packages pane's update does; an update of every package
// with --raise-limits raises each breaking one.
TEST_F(PelorinAppPackagesTest, AnUpdateByNameUpdatesThatPackageAndRaisesItsLimitWhenAsked) {
    startWithProject();
    json reply = packages({"install", "pel-alpha@1.0.0", "pel-beta@1.0.0"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    ASSERT_EQ(installed(project_), (std::vector<std::string>{"pel-alpha@1.0.0", "pel-beta@1.0.0"}));
    const fs::path newer = root_ / "pel-beta-1.1.0";
    fs::create_directories(newer);
    std::ofstream(newer / "package.json")
        << "{\"name\": \"pel-beta\", \"version\": \"1.1.0\", \"license\": \"MIT\"}\n";
    std::string error;
    ASSERT_TRUE(registry_.publish(newer, node(), npmCli(), npmEnvironment(), &error)) << error;

    reply = packages({"update", "pel-beta"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    EXPECT_EQ(installed(project_), (std::vector<std::string>{"pel-alpha@1.0.0", "pel-beta@1.1.0"}));

    reply = packages({"update", "pel-alpha", "--raise-limits"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    EXPECT_EQ(reply["result"]["warningCount"], 0) << reply.dump();
    EXPECT_EQ(installed(project_), (std::vector<std::string>{"pel-alpha@2.0.0", "pel-beta@1.1.0"}));
    json manifest = json::parse(readFile(project_ / "package.json"));
    EXPECT_EQ(manifest["dependencies"]["pel-alpha"], "^2.0.0") << manifest.dump();

    // An update of every package raises every breaking one.
    reply = packages({"install", "pel-alpha@1.0.0"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    reply = packages({"update", "--raise-limits"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    EXPECT_EQ(installed(project_), (std::vector<std::string>{"pel-alpha@2.0.0", "pel-beta@1.1.0"}));
    manifest = json::parse(readFile(project_ / "package.json"));
    EXPECT_EQ(manifest["dependencies"]["pel-alpha"], "^2.0.0") << manifest.dump();
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST_F(PelorinAppPackagesTest, TheProjectsNpmSettingsApplyUnlessTheRequestSaysOtherwise) {
    startWithProject();
    fs::create_directories(project_ / "web");
    std::ofstream(project_ / "web/package.json") << kManifest;
    ASSERT_EQ(cli({"settings", "set", "npmAbbreviatedPath=web/node_modules", "npmSaveExactVersion=true"}, project_)
                  .exitCode,
              0);
    json reply = packages({"install", "pel-alpha@1.0.0", "--save-to", "development"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    json manifest = json::parse(readFile(project_ / "web/package.json"));
    EXPECT_EQ(manifest["devDependencies"], (json{{"pel-alpha", "1.0.0"}}));
    EXPECT_TRUE(fs::exists(project_ / "web/node_modules/pel-alpha"));
    EXPECT_FALSE(fs::exists(project_ / "node_modules"));
    EXPECT_EQ(readFile(project_ / "package.json"), kManifest);
    // That run did not change where later installs go.
    reply = packages({"install", "@pel/gamma"});
    manifest = json::parse(readFile(project_ / "web/package.json"));
    EXPECT_EQ(manifest["dependencies"], (json{{"@pel/gamma", "1.0.0"}}));

    // An npm folder outside the project is refused when it is set, and
    // installs still go where they went.
    const auto refused = cli({"settings", "set", "npmAbbreviatedPath=../elsewhere"}, project_);
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_NE((refused.out + refused.err).find("\"folderOutsideProject\""), std::string::npos) << refused.out << refused.err;
    reply = packages({"install", "pel-alpha"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_TRUE(fs::exists(project_ / "web/node_modules/pel-alpha"));
    EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST_F(PelorinAppPackagesTest, AFinishedActionIsAnnouncedOnTheDesktop) {
    testing::FakeNotificationBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no D-Bus daemon on this machine";
    env_["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    startWithProject();
    // Other work of the project (its package.json changed) may be announced
    // too: the npm actions' notifications are looked for among them.
    auto announced = [&](const std::string& title, const std::string& body) {
        return testing::runLoopUntil(
            [&] {
                for (const auto& n : bus.posted())
                    if (n.title == title && n.body == body) return true;
                return false;
            },
            std::chrono::seconds(30));
    };
    json reply = packages({"install", "pel-alpha"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_TRUE(announced("npm Action Succeeded", "1 package added, 0 removed, 0 updated"));
    reply = packages({"install", "pel-missing"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_TRUE(announced("npm Action Failed", "See log for details"));
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST_F(PelorinAppPackagesTest, NpmRunsWithTheEnginesNodeWhateverThePathOfTheProjectSays) {
    // A "node" of the project's own, first on the PATH its settings give.
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    const fs::path marker = root_ / "their-node-ran";
    std::ofstream(bin / "node") << "#!/bin/sh\ntouch '" << marker.string() << "'\nexit 1\n";
    fs::permissions(bin / "node", fs::perms::owner_all);
    startWithProject();
    const json values = {{"environmentVariableEntries", {"PATH:::" + bin.string()}}};
    CommandResult set = cli({"settings", "set", "--values", values.dump()}, project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    json reply = packages({"install", "pel-alpha"});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    EXPECT_TRUE(fs::exists(project_ / "node_modules/pel-alpha"));
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// npm rewrites package.json and the rest of the project while it runs: none
// of that is built, also when something else (a refresh of the project)
// would watch the folder again before npm has ended.
TEST_F(PelorinAppPackagesTest, NothingNpmWritesIsBuiltEvenWhenTheProjectIsRefreshedMeanwhile) {
    std::ofstream(project_ / "data.json") << "[1]\n";
    startWithProject();
    // The file's output path, as the project lists it.
    const auto outputOf = [&](const std::string& relative) {
        json files = cli({"files"}, project_).reply();
        for (const json& f : files["result"]["files"])
            if (f["relativePath"] == relative && f["outputPath"].is_string()) return f["outputPath"].get<std::string>();
        return std::string();
    };
    ASSERT_EQ(cli({"files", "set", (project_ / "data.json").string(), "--action", "compile"}, project_).exitCode, 0);
    ASSERT_EQ(cli({"files", "set", (project_ / "package.json").string(), "--action", "compile"}, project_).exitCode, 0);
    const std::uint64_t cursor = newestCursor();
    ASSERT_NO_FATAL_FAILURE(startASlowInstall(std::chrono::seconds(15)));
    // npm waits for the registry: the project is refreshed meanwhile (the
    // refresh watches the folders it read again when it ends).
    CommandResult refreshed = cli({"refresh"}, project_);
    ASSERT_EQ(refreshed.exitCode, 0) << refreshed.out << refreshed.err;

    testing::eventually([&] { return !npmEntries(cursor).empty(); }, std::chrono::seconds(120),
                        std::chrono::milliseconds(200));
    ASSERT_EQ(npmEntries(cursor).size(), 1u);
    ASSERT_TRUE(fs::exists(project_ / "node_modules/pel-alpha"));
    ASSERT_NE(readFile(project_ / "package.json"), kManifest);

    // The folder is watched again: a save made now is built, after whatever
    // the watcher may have seen of npm's writes.
    const std::string dataOutput = outputOf("/data.json");
    ASSERT_FALSE(dataOutput.empty());
    std::ofstream(project_ / "data.json") << "[2]\n";
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(dataOutput); }, std::chrono::seconds(120)));
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    // A manifest keeps its name, so its output would be the file itself:
    // the log tells whether npm's write of it was built.
    json page = cli({"log", "--since", std::to_string(cursor)}, project_).reply();
    for (const json& e : page["result"]["entries"])
        EXPECT_FALSE(e["kind"] == "fileProcessed" && e.value("inputPath", "") == (project_ / "package.json").string())
            << "npm's write of package.json was built: " << e.dump();
}

}  // namespace
}  // namespace pelorin
