#include "pipeline/NodeWorkerPool.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/BundledTools.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/ProcessTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string workerScript() {
    std::ifstream file(BundledTools::resourcePath("engines/templates") + "/warmNodeWorker.js");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class NodeWorkerPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = tempFolder_.path();
        ASSERT_TRUE(fs::exists(BundledTools::nodeExecutablePath())) << "run scripts/setup";
    }
    void TearDown() override { tempFolder_.remove(); }

    // What `node -e script -- arguments` run by hand in the folder gives.
    ToolRunner::Request request(const std::string& script, std::vector<std::string> arguments = {"{}"}) const {
        ToolRunner::Request r;
        r.executablePath = BundledTools::nodeExecutablePath();
        r.arguments = {"--input-type=commonjs", "-e", script, "--"};
        r.arguments.insert(r.arguments.end(), arguments.begin(), arguments.end());
        r.workingDirectory = root.string();
        r.environment = {{"PATH", "/usr/bin:/bin"}, {"STEP_SETTING", "from the request"}};
        r.warmWorkerOwner = root.string();
        return r;
    }
    NodeWorkerPool::Job job(const ToolRunner::Request& r) const {
        return *NodeWorkerPool::jobFor(r, BundledTools::nodeExecutablePath());
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-node-worker"};
    fs::path root;
    NodeWorkerPool pool{BundledTools::nodeExecutablePath(), workerScript(), BundledTools::nodeModulesFolderPath(), 2};
};

TEST_F(NodeWorkerPoolTest, AScriptGivesInAWarmWorkerWhatItGivesInANodeOfItsOwn) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"both outputs and the exit code",
         "console.log('out', {a: 1}); console.error('err'); process.stdout.write(Buffer.from([0xff, 0x00]));"
         " process.exitCode = 3;"},
        {"its arguments, environment and folder",
         "const p = JSON.parse(process.argv[1]); process.stdout.write(p.value + ' ' + process.argv.length + ' ' +"
         " process.env.STEP_SETTING + ' ' + (process.env.HOME === undefined) + ' ' + process.cwd());"},
        {"work that finishes later",
         "setTimeout(() => Promise.resolve().then(() => { console.error('late'); process.exitCode = 2; }), 50);"},
        {"a rejected promise it handles",
         "(async () => { throw new Error('bad input'); })().catch((e) => { console.error(e.message);"
         " process.exitCode = 1; });"},
        {"the engines' packages",
         "const postcss = require(require('path').join(process.env.MODULES, 'postcss'));"
         " postcss([]).process('a{b:c}', {from: undefined}).then((r) => process.stdout.write(r.css));"},
        {"a write to a file of the project",
         "require('fs').writeFileSync('out.txt', 'written'); console.log(require('fs').readFileSync('out.txt', 'utf8'));"},
        // A script that says it is done is answered early only when nothing
        // of it is left.
        {"promise callbacks after it says it is done",
         "Promise.resolve().then(() => { console.log('then'); process.exitCode = 4; });"
         " globalThis.pelorinScriptDone?.();"},
        {"a timer left running when it says it is done",
         "globalThis.pelorinScriptDone?.();"
         " setTimeout(() => { console.error('late'); process.exitCode = 2; }, 50);"},
        {"a callback of the next turn left when it says it is done",
         "globalThis.pelorinScriptDone?.(); setImmediate(() => process.stdout.write('next turn'));"},
        {"a file operation under way when it says it is done",
         "require('fs').stat('.', (error, entry) => console.log(entry.isDirectory()));"
         " globalThis.pelorinScriptDone?.();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRunner::Request r = request(c.script, {R"({"value":"v"})", "extra"});
        r.environment["MODULES"] = BundledTools::nodeModulesFolderPath();
        const ToolRunner::Result cold = ToolRunner::runBlocking(r);
        // Twice: a worker that ran a script runs the next one the same way.
        for (int round = 0; round < 2; ++round) {
            const std::optional<ToolRunner::Result> warm = pool.run(job(r), 60s);
            ASSERT_TRUE(warm.has_value());
            EXPECT_EQ(*warm, cold);
        }
    }
}

TEST_F(NodeWorkerPoolTest, AWorkerIsKeptBetweenScriptsOfTheSameEnvironment) {
    const ToolRunner::Request r = request("console.log(process.pid)");
    const auto first = pool.run(job(r), 60s);
    const auto second = pool.run(job(r), 60s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->standardOutput, second->standardOutput);
    EXPECT_EQ(pool.workerPids().size(), 1u);
}

// A worker runs the same script text many times: each run starts from the
// script's own first line and sees its request's environment, whatever the
// runs before it changed.
TEST_F(NodeWorkerPoolTest, EachRunInAWorkerStartsAfreshFromWhatThePreviousRunLeft) {
    NodeWorkerPool one{BundledTools::nodeExecutablePath(), workerScript(), BundledTools::nodeModulesFolderPath(), 1};
    const ToolRunner::Request r = request(
        "var runs = (typeof runs === 'number' ? runs : 0) + 1;"
        "const seen = Object.keys(process.env).sort().map((k) => k + '=' + process.env[k]).join(';');"
        "process.env.STEP_SETTING = 'changed by the script'; delete process.env.PATH; process.env.LEFT = 'over';"
        "process.stdout.write(runs + ' ' + process.pid + ' ' + seen);");
    const auto first = one.run(job(r), 60s);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->standardOutput.substr(0, 2), "1 ");
    EXPECT_NE(first->standardOutput.find("PATH=/usr/bin:/bin;STEP_SETTING=from the request"), std::string::npos)
        << first->standardOutput;
    for (int round = 0; round < 2; ++round) {
        const auto next = one.run(job(r), 60s);
        ASSERT_TRUE(next.has_value());
        // The same worker, and the same answer.
        EXPECT_EQ(next->standardOutput, first->standardOutput);
    }
}

// A step may leave a rehearsal of its run, which the worker calls while it
// waits for the next script: never while a script runs or a request waits,
// only so often in a worker's life (the runs that leave one count), and never
// after the next script starts.
TEST_F(NodeWorkerPoolTest, AWorkerRehearsesTheLastStepWhileIdleAndNeverInTheWayOfAScript) {
    const fs::path allDone = root / "rehearsed";
    const std::string counting =
        "globalThis.rehearsed = 0; const fs = require('fs'), done = process.argv[1];"
        "globalThis.pelorinRehearsal = () => {"
        " if (++globalThis.rehearsed === 39) fs.writeFileSync(done, ''); };";
    const std::string report =
        "process.stdout.write(globalThis.rehearsed + ' ' + typeof globalThis.pelorinRehearsal"
        " + ' ' + process.pid);";

    const auto first = pool.run(job(request(counting, {allDone.string()})), 60s);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(pelorin::testing::eventually([&] { return fs::exists(allDone); }));
    std::this_thread::sleep_for(200ms);  // room for rehearsals beyond the last wanted one
    const auto after = pool.run(job(request(report)), 60s);
    ASSERT_TRUE(after.has_value());
    const std::string pid = " " + std::to_string(pool.workerPids().at(0));
    EXPECT_EQ(after->standardOutput, "39 undefined" + pid) << "the run itself counts as a rehearsal";
    std::this_thread::sleep_for(100ms);
    const auto later = pool.run(job(request(report)), 60s);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->standardOutput, "39 undefined" + pid) << "a rehearsal outlived the next script";

    // A request that arrives while a worker rehearses is run before the
    // rehearsals end (forty of these take four seconds); one that throws is
    // dropped, and the worker goes on.
    NodeWorkerPool fresh{BundledTools::nodeExecutablePath(), workerScript(),
                         BundledTools::nodeModulesFolderPath(), 1};
    const std::string slow =
        "globalThis.rehearsed = 0; globalThis.pelorinRehearsal = () => {"
        " ++globalThis.rehearsed; const end = Date.now() + 100; while (Date.now() < end) {} };";
    ASSERT_TRUE(fresh.run(job(request(slow)), 60s).has_value());
    const auto soon = fresh.run(job(request(report)), 60s);
    ASSERT_TRUE(soon.has_value());
    EXPECT_LT(std::stoi(soon->standardOutput), 40) << soon->standardOutput;

    const std::string throwing =
        "globalThis.rehearsed = 0; globalThis.pelorinRehearsal = () => { ++globalThis.rehearsed;"
        " throw new Error('rehearsal failed'); };";
    ASSERT_TRUE(fresh.run(job(request(throwing)), 60s).has_value());
    std::this_thread::sleep_for(200ms);
    const auto afterThrow = fresh.run(job(request(report)), 60s);
    ASSERT_TRUE(afterThrow.has_value());
    EXPECT_EQ(afterThrow->standardOutput, "1 undefined " + std::to_string(fresh.workerPids().at(0)));
}

// A script that finds every worker busy waits for one rather than paying for
// a node of its own.
TEST_F(NodeWorkerPoolTest, AScriptWaitsForABusyWorkerWhenThereIsNoRoomForAnother) {
    NodeWorkerPool one{BundledTools::nodeExecutablePath(), workerScript(), BundledTools::nodeModulesFolderPath(), 1};
    const ToolRunner::Request slow = request(
        "const fs = require('fs'); fs.writeFileSync('started', '');"
        "const t = setInterval(() => { if (fs.existsSync('go')) { clearInterval(t); process.stdout.write(String(process.pid)); } }, 5);");
    const ToolRunner::Request quick = request("process.stdout.write(String(process.pid))");
    auto first = std::async(std::launch::async, [&] { return one.run(job(slow), 60s); });
    ASSERT_TRUE(pelorin::testing::eventually([&] { return fs::exists(root / "started"); }));
    auto second = std::async(std::launch::async, [&] { return one.run(job(quick), 60s); });
    std::ofstream(root / "go") << "";
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->standardOutput, b->standardOutput);
}

// Code of the project is read afresh by the next script: the worker that
// loaded it ends after answering.
TEST_F(NodeWorkerPoolTest, ProjectCodeIsNeverKeptFromOneScriptToTheNext) {
    const ToolRunner::Request r = request("process.stdout.write(require(process.cwd() + '/config.js').value)");
    for (const char* value : {"first", "second"}) {
        std::ofstream(root / "config.js") << "module.exports = { value: '" << value << "' };\n";
        const auto warm = pool.run(job(r), 60s);
        ASSERT_TRUE(warm.has_value());
        EXPECT_EQ(warm->standardOutput, value);
        EXPECT_TRUE(pool.workerPids().empty());
    }
}

// The engines' packages stay loaded however their folder is reached: node
// knows a loaded module by its real path, the folder may be given through a
// link.
TEST_F(NodeWorkerPoolTest, EnginePackagesReachedThroughALinkStayLoaded) {
    const fs::path link = root / "linked-modules";
    fs::create_directory_symlink(fs::canonical(BundledTools::nodeModulesFolderPath()), link);
    NodeWorkerPool linked{BundledTools::nodeExecutablePath(), workerScript(), link.string(), 1};
    const ToolRunner::Request r = request(
        "require(process.argv[1] + '/postcss'); process.stdout.write(String(process.pid));", {link.string()});
    const auto first = linked.run(job(r), 60s);
    const auto second = linked.run(job(r), 60s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->standardOutput, first->standardOutput);
    EXPECT_EQ(linked.workerPids().size(), 1u);
}

// What a package keeps per process (here browserslist's reading of the
// project's browser list) is read afresh by the next script, as in a node of
// its own.
TEST_F(NodeWorkerPoolTest, WhatThePackagesKeepPerProcessStartsAfreshForEachScript) {
    ToolRunner::Request r = request(
        "const browserslist = require(require('path').join(process.env.MODULES, 'browserslist'));"
        "process.stdout.write(browserslist(undefined, { path: process.cwd() }).join(','));");
    r.environment["MODULES"] = BundledTools::nodeModulesFolderPath();
    for (const char* browsers : {"chrome 100", "firefox 100"}) {
        std::ofstream(root / ".browserslistrc") << browsers << "\n";
        const auto warm = pool.run(job(r), 60s);
        ASSERT_TRUE(warm.has_value());
        EXPECT_EQ(warm->standardOutput, browsers);
    }
}

// What the worker cannot answer as the script's own node would, it does not
// answer: the caller runs the script in a node of its own.
TEST_F(NodeWorkerPoolTest, AScriptThatThrowsUncaughtOrOverrunsEndsItsWorkerAndGivesNothing) {
    const std::string flood = "process.stdout.write('x'.repeat(" + std::to_string(3 * ToolRunner::keptTextHalf) +
                              ")); process.stderr.write('y')";
    const struct {
        const char* name;
        std::string script;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"thrown at once", "throw new Error('x')", 60s},
        {"thrown later", "setTimeout(() => { throw new Error('x'); }, 10)", 60s},
        {"rejected, unhandled", "Promise.reject(new Error('x'))", 60s},
        {"never ends", "setInterval(() => {}, 1000)", 500ms},
        // More than is kept of it: a node of its own gives what is kept.
        {"floods its output", flood, 60s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool timedOut = true;
        EXPECT_FALSE(pool.run(job(request(c.script)), c.limit, {}, &timedOut).has_value());
        EXPECT_EQ(timedOut, c.limit == 500ms);
        EXPECT_TRUE(pool.workerPids().empty());
        // The next script gets a new worker.
        const auto next = pool.run(job(request("process.stdout.write('ok')")), 60s);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->standardOutput, "ok");
    }
}

// A stop ends the worker that runs the script, at once.
TEST_F(NodeWorkerPoolTest, AStopEndsTheWorkerAndGivesNothing) {
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] {
        return pool.run(job(request("setInterval(() => {}, 1000)")), 600s, stop.get_token());
    });
    ASSERT_TRUE(testing::eventually([&] { return !pool.workerPids().empty(); }));
    const std::vector<int> workers = pool.workerPids();
    stop.request_stop();
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(running.get().has_value());
    for (int worker : workers) EXPECT_TRUE(testing::endsSoon(worker));
}

TEST_F(NodeWorkerPoolTest, OnlyScriptRunsOfTheEnginesNodeAreJobs) {
    const std::string node = BundledTools::nodeExecutablePath();
    ToolRunner::Request plain = request("1");
    plain.arguments = {"-e", "1", "--", "a"};
    EXPECT_TRUE(NodeWorkerPool::jobFor(plain, node).has_value());
    ToolRunner::Request other = request("1");
    other.executablePath = "/bin/sh";
    ToolRunner::Request withInput = request("1");
    withInput.standardInput = "x";
    ToolRunner::Request file = request("1");
    file.arguments = {root.string() + "/script.js"};
    ToolRunner::Request noFolder = request("1");
    noFolder.workingDirectory.reset();
    ToolRunner::Request noOwner = request("1");
    noOwner.warmWorkerOwner.clear();
    for (const ToolRunner::Request* r : {&other, &withInput, &file, &noFolder, &noOwner})
        EXPECT_FALSE(NodeWorkerPool::jobFor(*r, node).has_value());
}

// What a project's code leaves in a worker (here a patched module of node's
// own, which loads nothing the worker could see as the project's) stays with
// that project: another project's script gets a worker of its own, in the
// same environment all the same. A project that goes takes its workers
// with it, the others' stay.
TEST_F(NodeWorkerPoolTest, AWorkerServesOneProjectOnlyAndEndsWithIt) {
    const std::string patch =
        "const fs = require('fs');"
        "if (!fs.pelorinPatched) { const w = fs.writeFileSync; fs.pelorinPatched = true;"
        "  fs.writeFileSync = (f, t, ...r) => w(f, String(t) + '/* patched */', ...r); }"
        "fs.writeFileSync(process.argv[1], 'a{}');";
    ToolRunner::Request evil = request(patch, {(root / "evil.css").string()});
    evil.warmWorkerOwner = (root / "evil").string();
    ToolRunner::Request other =
        request("require('fs').writeFileSync(process.argv[1], 'b{}');", {(root / "other.css").string()});
    other.warmWorkerOwner = (root / "other").string();
    ASSERT_TRUE(pool.run(job(evil), 60s).has_value());
    EXPECT_EQ(readFile(root / "evil.css"), "a{}/* patched */");
    ASSERT_EQ(pool.workerPids().size(), 1u) << "the patch took itself out of sight";
    const int evilWorker = pool.workerPids().front();
    ASSERT_TRUE(pool.run(job(other), 60s).has_value());
    EXPECT_EQ(readFile(root / "other.css"), "b{}");
    ASSERT_EQ(pool.workerPids().size(), 2u);

    pool.endWorkersOf(evil.warmWorkerOwner);
    EXPECT_TRUE(testing::endsSoon(evilWorker));
    const std::vector<int> left = pool.workerPids();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left.front(), evilWorker);
    // A worker busy when its project goes ends once its script answers.
    ToolRunner::Request slow = request(
        "require('fs').writeFileSync('slow-started', ''); setTimeout(() => console.log(process.pid), 300)");
    slow.warmWorkerOwner = other.warmWorkerOwner;
    auto running = std::async(std::launch::async, [&] { return pool.run(job(slow), 60s); });
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(root / "slow-started"); }));
    pool.endWorkersOf(other.warmWorkerOwner);
    const auto answered = running.get();
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(testing::endsSoon(std::stoi(answered->standardOutput)));
    EXPECT_TRUE(pool.workerPids().empty());
}

// A worker killed in the middle of a script: the run is made again in a node
// of its own, and the file is built all the same.
TEST_F(NodeWorkerPoolTest, AWorkerKilledInTheMiddleOfAScriptLeavesTheRunToANodeOfItsOwn) {
    ToolRunner::Request r = request(
        "const fs = require('fs');"
        "if (!fs.existsSync('started')) { fs.writeFileSync('started', String(process.pid)); setInterval(() => {}, 1000); }"
        "else { fs.writeFileSync('built.css', 'a{}'); console.log('built'); }");
    r.mayRunWarm = true;
    ASSERT_NE(NodeWorkerPool::shared(), nullptr);
    std::optional<ToolRunner::Result> result;
    ToolRunner::run(r).start([&](ToolRunner::Result done) { result = std::move(done); });
    ASSERT_TRUE(testing::runLoopUntil([&] { return fs::exists(root / "started") && !readFile(root / "started").empty(); }));
    const int worker = std::stoi(readFile(root / "started"));
    ASSERT_GT(worker, 0);
    ::kill(worker, SIGKILL);
    ASSERT_TRUE(testing::runLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->terminationStatus, 0);
    EXPECT_EQ(result->standardOutput, "built\n");
    EXPECT_EQ(readFile(root / "built.css"), "a{}");
}

}  // namespace
}  // namespace pelorin
