// Black-box tests of how the real application runs the tools of a build:
// a tool that floods its output, a tool that hangs, and what its tools hold
// once a project is removed. The Less compiler is replaced, through
// PELORIN_ENGINES, by a small node script that behaves as the file it is
// given says.
#include "app/testing/PelorinAppFixture.h"
#include "app/testing/RunningProcesses.h"
#include "pipeline/BundledTools.h"
#include "platform/PathContainment.h"

#include <fstream>
#include <sstream>

namespace pelorin {
namespace {

using testing::descendantsOf;

// Copies the input to the output (the compiler's last two arguments), after
// doing what the input asks: HANG never ends (once it has said so in the
// file ".hanging" beside the input), FLOOD writes 320 MiB to
// standard output and as much to standard error (each more than the
// application may grow by, together little enough for a loaded machine to
// pipe within the client's minute) and fails.
constexpr const char* kFakeCompiler = R"JS(
const fs = require('fs');
const { spawnSync } = require('child_process');
const args = process.argv.slice(2);
const input = args[args.length - 2], output = args[args.length - 1];
const text = fs.readFileSync(input, 'utf8');
if (text.includes('HANG')) {
    // A note beside the input (a tool writes nowhere outside its project)
    // says the input has been read and the hang begun.
    try { fs.writeFileSync(require('path').join(require('path').dirname(input), '.hanging'), input); } catch (e) {}
    setInterval(() => {}, 1000);
} else if (text.includes('FLOOD')) {
    spawnSync('sh', ['-c', 'yes 0123456789abcde | head -c 335544320; yes 0123456789abcde | head -c 335544320 >&2'],
              { stdio: ['ignore', 'inherit', 'inherit'] });
    process.exit(1);
} else {
    fs.writeFileSync(output, text);
}
)JS";

// The resident memory the process has had at its highest, in bytes.
std::uint64_t highWaterMark(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// The processes below the application whose command line holds `text`.
std::vector<pid_t> toolsRunning(pid_t app, const std::string& text) {
    std::vector<pid_t> found;
    for (pid_t pid : descendantsOf(app)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find(text) != std::string::npos) found.push_back(pid);
    }
    return found;
}

// The processor time the process has spent, in clock ticks.
long processorTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

class PelorinAppToolRunsTest : public PelorinAppProjectTest {
  protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        // The engines as they are, but for the Less compiler.
        const fs::path real = BundledTools::enginesFolder();
        const fs::path engines = root_ / "engines";
        fs::create_directories(engines / "node_modules/less/bin");
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "node_modules")
                fs::create_directory_symlink(entry.path(), engines / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(real / "node_modules"))
            if (entry.path().filename() != "less")
                fs::create_symlink(entry.path(), engines / "node_modules" / entry.path().filename());
        // A script of its own: not a module of the package's kind.
        std::ofstream(engines / "node_modules/less/package.json") << R"({"name": "less", "version": "0.0.0"})";
        std::ofstream(engines / "node_modules/less/bin/lessc") << kFakeCompiler;
        env_["PELORIN_ENGINES"] = engines.string();
    }

    // Starts on a project whose a.less is compiled when saved; its output.
    fs::path startWithLessFile(const std::string& text) {
        put("a.less", text);
        startWithProject();
        setOptions("a.less", {});
        return outputOf("/a.less");
    }
};

// A tool that writes gigabytes costs the application no more than what it
// keeps of them, and what is shown says that the rest was left out.
TEST_F(PelorinAppToolRunsTest, AFloodingToolIsKeptToItsHeadAndTail) {
    put("a.less", "FLOOD\n");
    startWithProject();
    const pid_t app = app_->pid();
    const std::uint64_t before = highWaterMark(app);
    ASSERT_GT(before, 0u);
    setOptions("a.less", {});

    const json report = process("a.less");
    ASSERT_EQ(report["problems"].size(), 1u) << report.dump().substr(0, 2000);
    const std::string message = report["problems"][0]["message"];
    EXPECT_LT(message.size(), 1024u * 1024u);
    EXPECT_EQ(message.rfind("Compiling failed with this error: 0123456789abcde\n", 0), 0u) << message.substr(0, 200);
    EXPECT_NE(message.find("bytes of this output were left out here"), std::string::npos);
    EXPECT_LT(highWaterMark(app) - before, 256u * 1024u * 1024u)
        << "the application grew from " << before << " to " << highWaterMark(app) << " bytes";
}

// A save of a file whose tool hangs on its old content ends that run and
// builds the new content at once, not when the tool's time limit passes.
TEST_F(PelorinAppToolRunsTest, ASaveEndsTheHungRunOfTheOldContentAndBuildsTheNew) {
    const fs::path output = startWithLessFile("a { b: c }\n");
    const pid_t app = app_->pid();
    put("a.less", "HANG\n");
    std::vector<pid_t> hung;
    ASSERT_TRUE(testing::eventually([&] { return !(hung = toolsRunning(app, "lessc")).empty(); }))
        << "the compiler did not start";

    put("a.less", "a { b: new }\n");
    EXPECT_TRUE(testing::eventually([&] { return readFile(output).find("a { b: new }") != std::string::npos; }))
        << readFile(output);
    for (pid_t tool : hung) EXPECT_TRUE(testing::endsSoon(tool)) << "the hung compiler still runs";
    // The stale run leaves nothing in the log; the new one is there.
    const json log = cli({"log", "--json"}, project_).reply();
    for (const json& entry : log["result"]["entries"])
        EXPECT_EQ(entry.value("message", std::string()).find("stopped"), std::string::npos) << entry.dump();
}

// A file deleted while its tool hangs on it, alone or with its folder: the
// run ends with it, the application is no longer compiling, and a wait ends
// well long before the tool's time limit.
TEST_F(PelorinAppToolRunsTest, DeletingAFileOrItsFolderEndsItsHungRun) {
    put("a.less", "a { b: c }\n");
    put("styles/b.less", "a { b: c }\n");
    startWithProject();
    setOptions("a.less", {});
    setOptions("styles/b.less", {});
    const pid_t app = app_->pid();
    struct Case {
        const char* file;     // what hangs
        const char* removed;  // what is deleted
    } cases[] = {{"a.less", "a.less"}, {"styles/b.less", "styles"}};
    for (const Case& c : cases) {
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0) << c.removed;
        const fs::path hanging = (project_ / c.file).parent_path() / ".hanging";
        fs::remove(hanging);
        put(c.file, "HANG\n");
        ASSERT_TRUE(testing::eventually([&] { return readFile(hanging) == path(c.file); }))
            << "the compiler did not hang on " << c.file;
        const std::vector<pid_t> hung = toolsRunning(app, "lessc");
        ASSERT_FALSE(hung.empty());
        fs::remove_all(project_ / c.removed);
        for (pid_t tool : hung)
            EXPECT_TRUE(testing::endsSoon(tool)) << "the compiler still runs for " << c.file;
        const CommandResult waited = cli({"wait", "--timeout", "30"}, project_);
        EXPECT_EQ(waited.exitCode, 0) << c.removed << "\n" << waited.out << waited.err;
        EXPECT_FALSE(cli({"status"}, project_).reply()["result"]["isCompiling"].get<bool>()) << c.removed;
    }
}

// The same with the warm Dart Sass compiler: a stylesheet that loops
// forever is ended by the next save, which is built.
TEST_F(PelorinAppToolRunsTest, ASaveEndsAHungSassCompileAndBuildsTheNewContent) {
    put("css/a.scss", ".a { b: c }\n");
    startWithProject();
    CommandResult set = cli({"files", "set", path("css/a.scss"), "--action", "compile"}, project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    const fs::path output = outputOf("/css/a.scss");
    put("css/a.scss", "$i: 0;\n@while $i >= 0 { $i: $i + 1; }\n.a { b: c }\n");
    // The loop is running: a compiler has spent seconds of processor time.
    ASSERT_TRUE(testing::eventually(
        [&] {
            for (pid_t pid : toolsRunning(app_->pid(), "--embedded"))
                if (processorTicks(pid) >= 300) return true;
            return false;
        },
        std::chrono::seconds(120)))
        << "no compiler is looping";
    put("css/a.scss", ".a { b: fresh }\n");
    EXPECT_TRUE(testing::eventually([&] { return readFile(output).find("b: fresh") != std::string::npos; }))
        << readFile(output);
}

// A tool stopped at its time limit is said to have been, not to have failed
// to launch.
TEST_F(PelorinAppToolRunsTest, AToolStoppedAtItsTimeLimitIsSaidToBe) {
    env_["PELORIN_TOOL_TIME_LIMIT_MS"] = "1500";
    startWithLessFile("HANG\n");
    const json report = process("a.less");
    ASSERT_EQ(report["problems"].size(), 1u) << report.dump();
    const std::string message = report["problems"][0]["message"];
    EXPECT_EQ(message,
              "Pelorin stopped the tool \"lessc\" because it was still running after 1.5 seconds, its time limit. "
              "A tool that runs this long is most likely stuck: check the file and its settings, then try again.");
}

// Once a project is removed, neither the application nor anything it
// started works in its folder: the warm Sass compiler that built its files
// there ends with it, though the application was started from inside it.
TEST_F(PelorinAppToolRunsTest, NothingWorksInTheFolderOfARemovedProject) {
    put("css/a.scss", ".a { b: c }\n");
    startFolder_ = project_ / "css";
    startWithProject();
    CommandResult set = cli({"files", "set", path("css/a.scss"), "--action", "compile"}, project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    put("css/a.scss", ".a { b: d }\n");
    ASSERT_TRUE(testing::eventually([&] { return readFile(project_ / "css/a.css").find("b: d") != std::string::npos; }))
        << readFile(project_ / "css/a.css");
    const pid_t app = app_->pid();

    CommandResult removed = cli({"remove", project_.string()}, root_);
    ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    std::vector<std::string> inside;
    const bool left = testing::eventually([&] {
        inside.clear();
        std::vector<pid_t> processes = descendantsOf(app);
        processes.push_back(app);
        for (pid_t pid : processes) {
            std::error_code ec;
            const fs::path cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
            if (!ec && liesIn(cwd.native(), project_.native()))
                inside.push_back(std::to_string(pid) + " in " + cwd.string());
        }
        return inside.empty();
    });
    EXPECT_TRUE(left) << ::testing::PrintToString(inside);
}

}  // namespace
}  // namespace pelorin
