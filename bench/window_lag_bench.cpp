// The main loop's worst delay with the window open, against the same run
// without it: the real pelorin-app (with PELORIN_LOOP_PROBE=1) adds a
// generated project of 20,000 files, indexes it, settles, then has a burst
// of its files edited and rebuilt, and quits; once headless (the reference)
// and once with its window on a private virtual display (Xvfb; the
// offscreen platform when Xvfb is missing). Printed per mode: the worst
// delay after launch, and the window's against the reference. Target: the
// window's worst delay stays within the headless goal of 20 ms.
//
//   window_lag_bench [--files 20000] [--edits 500] [--keep]
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "handoff/AgentSocketClient.h"
#include "platform/Process.h"
#include "support/BenchSupport.h"
#include "ui/testing/VirtualDisplay.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

using bench::makeTempFolder;

constexpr double kGoalMilliseconds = 20.0;

// Folders of 100 files: stylesheets importing a partial, scripts, pages.
int writeProject(const fs::path& root, int files) {
    int written = 0;
    for (int i = 0; i < files; ++i) {
        const fs::path folder = root / ("section" + std::to_string(i / 1000)) / ("part" + std::to_string(i / 100));
        if (i % 100 == 0) {
            fs::create_directories(folder);
            std::ofstream(folder / "_shared.scss") << "$c: #123;\n";
            ++written;
        }
        const std::string n = std::to_string(i);
        switch (i % 3) {
            case 0: std::ofstream(folder / ("s" + n + ".scss")) << "@import \"shared\";\n.a" << n << " { color: $c; }\n"; break;
            case 1: std::ofstream(folder / ("j" + n + ".js")) << "export const v" << n << " = " << n << ";\n"; break;
            default: std::ofstream(folder / ("p" + n + ".html")) << "<p>" << n << "</p>\n"; break;
        }
        ++written;
    }
    return written;
}

struct Outcome {
    bool ok = false;
    double worstAfterLaunch = 0;
    double launch = 0;
    std::string probeLine;
};

// One run of the application on a fresh copy of the project.
Outcome runOnce(const fs::path& program, const fs::path& project, int fileCount, int edits,
                const std::map<std::string, std::string>& display, bool keep) {
    Outcome outcome;
    const fs::path root = makeTempFolder("pelorin-window-lag");
    for (const char* sub : {"home", "data", "config", "runtime"}) fs::create_directories(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path site = root / "site";
    fs::copy(project, site, fs::copy_options::recursive);

    std::map<std::string, std::string> env = Process::currentEnvironment();
    env["HOME"] = (root / "home").string();
    env["XDG_DATA_HOME"] = (root / "data").string();
    env["XDG_CONFIG_HOME"] = (root / "config").string();
    env["XDG_RUNTIME_DIR"] = (root / "runtime").string();
    env["PELORIN_APP"] = (root / "no-such-program").string();
    env["PELORIN_PREVIEW_PORT"] = "0";
    env["PELORIN_LOOP_PROBE"] = "1";
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");
    env.erase("QT_QPA_PLATFORM");
    for (const auto& [name, value] : display) env[name] = value;

    ProcessOptions o;
    o.executable = program.string();
    if (display.empty()) o.arguments = {"--headless"};
    o.arguments.push_back(site.string());
    o.environment = env;
    auto done = std::make_shared<std::promise<ProcessResult>>();
    std::future<ProcessResult> finished = done->get_future();
    std::shared_ptr<Process> process = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });

    const std::string socket = (root / "data/com.mirrowdale.Pelorin3/agent.sock").string();
    auto ask = [&](const std::string& path, const json& body, double timeout) {
        try {
            return json::parse(AgentSocketClient::send("POST", path, body.dump(), socket, timeout).body, nullptr, false);
        } catch (const std::exception&) {
            return json();
        }
    };
    const auto started = Clock::now();
    auto stage = [&](const char* what) {
        std::printf("  %6.1f s  %s\n", std::chrono::duration<double>(Clock::now() - started).count(), what);
    };
    bool indexed = false;
    for (const auto until = Clock::now() + std::chrono::minutes(10); !indexed && Clock::now() < until;) {
        const json reply = ask("/v1/files", {{"path", site.string()}, {"limit", 1}}, 60);
        indexed = reply.is_object() && reply["result"].is_object() && reply["result"].value("total", 0) >= fileCount;
        if (!indexed) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    stage(indexed ? "indexed" : "not indexed in time");
    if (indexed) {
        ask("/v1/wait", json::object(), 600);
        stage("settled");
        // A burst of saves, as a search-and-replace over the project makes.
        for (int i = 0; i < edits; ++i) {
            const int n = (i * 37) % (fileCount * 9 / 10);
            const fs::path file = site / ("section" + std::to_string(n / 1000)) / ("part" + std::to_string(n / 100)) /
                                  ("j" + std::to_string(n - n % 3 + 1) + ".js");
            if (fs::exists(file)) std::ofstream(file, std::ios::app) << "// edited\n";
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ask("/v1/wait", json::object(), 600);
        stage("edits built");
    }
    process->terminate(SIGTERM);
    if (finished.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        process->terminate(SIGKILL);
        stage("did not quit; killed");
    } else {
        stage("quit");
        const std::string err = finished.get().standardError;
        std::smatch m;
        static const std::regex line("main loop probe: [^\n]*");
        static const std::regex after("launch ([0-9.]+) ms, worst after launch ([0-9.]+) ms");
        if (std::regex_search(err, m, line)) outcome.probeLine = m.str();
        if (std::regex_search(outcome.probeLine, m, after)) {
            outcome.launch = std::stod(m[1].str());
            outcome.worstAfterLaunch = std::stod(m[2].str());
            outcome.ok = indexed;
        }
    }
    if (!keep) fs::remove_all(root);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int files = 20000;
    int edits = 500;
    bool keep = false;
    bench::readCountOptions(argc, argv, {{"--files", files}, {"--edits", edits}}, keep);
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/pelorin-app";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "window_lag_bench: %s is missing; build pelorin-app first\n", program.c_str());
        return 1;
    }
    const fs::path source = makeTempFolder("pelorin-window-lag-project");
    const int fileCount = writeProject(source / "site", files);

    std::printf("Project: %d files; %d edited in one burst after indexing\n", fileCount, edits);
    const Outcome headless = runOnce(program, source / "site", fileCount, edits, {}, keep);
    std::printf("headless: %s\n", headless.probeLine.c_str());

    std::map<std::string, std::string> display{{"QT_QPA_PLATFORM", "offscreen"}};
    std::unique_ptr<testing::VirtualDisplay> xvfb = std::make_unique<testing::VirtualDisplay>("1600x1000x24");
    const char* where = "offscreen platform (no Xvfb)";
    if (xvfb->valid()) {
        display = {{"DISPLAY", xvfb->display()}};
        where = "Xvfb";
    }
    const Outcome window = runOnce(program, source / "site", fileCount, edits, display, keep);
    std::printf("window (%s): %s\n", where, window.probeLine.c_str());
    fs::remove_all(source);

    if (!headless.ok || !window.ok) {
        std::fprintf(stderr, "window_lag_bench: a run did not finish its work or report its probe\n");
        return 1;
    }
    std::printf("Worst main-loop delay after launch: headless %.1f ms, window %.1f ms (%.2fx the reference)\n",
                headless.worstAfterLaunch, window.worstAfterLaunch,
                headless.worstAfterLaunch > 0 ? window.worstAfterLaunch / headless.worstAfterLaunch : 0.0);
    std::printf("Launch: headless %.1f ms, window %.1f ms\n", headless.launch, window.launch);
    std::printf("Window within the %.0f ms goal: %s\n", kGoalMilliseconds,
                window.worstAfterLaunch <= kGoalMilliseconds ? "yes" : "NO");
    return 0;
}
