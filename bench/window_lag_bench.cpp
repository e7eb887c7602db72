// The main loop's worst delay with the window open, against the same run
// without it: the real pelorin-app (with PELORIN_LOOP_PROBE=1) adds a
// generated project of 20,000 files, indexes it, settles, then has a burst
// of its files edited and rebuilt, and quits; once headless (the reference)
// and once with its window on a private virtual display (Xvfb; the
// offscreen platform when Xvfb is missing), the two modes taking turns for
// several rounds. Printed per mode: the median of the rounds' worst delays
// after launch, the window's against the reference, and how much of
// the worst delays the main thread itself worked (on a busy machine a delay
// may be mostly the process waiting for a processor). Target: the window's
// worst delay stays within the headless goal of 20 ms.
//
//   window_lag_bench [--files 20000] [--edits 500] [--rounds 3] [--keep]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/client/AgentSocketClient.h"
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


struct Outcome {
    // The application's own lines about each delay over 20 ms.
    std::vector<std::string> delays;
    bool ok = false;
    // Of the delays after launch, the most the main thread itself worked
    // (the rest of a delay is the machine giving the process no processor).
    double worstWorkedAfterLaunch = 0;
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
        indexed = reply.is_object() && reply.contains("result") && reply.at("result").is_object() &&
                  reply.at("result").value("total", 0) >= fileCount;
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
        const std::string err = finished.get().standardError;
        stage("quit");
        // Line by line, with sscanf: the error output can be long.
        std::istringstream lines(err);
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("main loop late", 0) == 0 || l.rfind("main loop held", 0) == 0) outcome.delays.push_back(l);
            const std::size_t probe = l.find("main loop probe: ");
            if (probe == std::string::npos) continue;
            outcome.probeLine = l.substr(probe);
            const std::size_t launch = l.find("(launch ");
            if (launch != std::string::npos &&
                std::sscanf(l.c_str() + launch, "(launch %lf ms, worst after launch %lf ms)", &outcome.launch,
                            &outcome.worstAfterLaunch) == 2)
                outcome.ok = indexed;
        }
        // The first delay line at the launch's delay is the launch's.
        bool launchSeen = false;
        for (const std::string& l : outcome.delays) {
            double late = 0, at = 0, worked = 0;
            if (std::sscanf(l.c_str(), "main loop late by %lf ms at %lf s (the main thread worked %lf ms", &late, &at,
                            &worked) != 3)
                continue;
            if (!launchSeen && late == outcome.launch) {
                launchSeen = true;
                continue;
            }
            outcome.worstWorkedAfterLaunch = std::max(outcome.worstWorkedAfterLaunch, worked);
        }
    }
    if (!keep) fs::remove_all(root);
    return outcome;
}

int runBench(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int files = 20000;
    int edits = 500;
    int rounds = 3;
    bool keep = false;
    bench::readCountOptions(argc, argv, {{"--files", files}, {"--edits", edits}, {"--rounds", rounds}}, keep);
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/pelorin-app";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "window_lag_bench: %s is missing; build pelorin-app first\n", program.c_str());
        return 1;
    }
    const fs::path source = makeTempFolder("pelorin-window-lag-project");
    const int fileCount = bench::writeProjectFiles(source / "site", 0, files, bench::ProjectLayout::nested);

    std::map<std::string, std::string> display{{"QT_QPA_PLATFORM", "offscreen"}};
    std::unique_ptr<testing::VirtualDisplay> xvfb = std::make_unique<testing::VirtualDisplay>("1600x1000x24");
    const char* where = "offscreen platform (no Xvfb)";
    if (xvfb->valid()) {
        display = {{"DISPLAY", xvfb->display()}};
        where = "Xvfb";
    }
    std::printf("Project: %d files; %d edited in one burst after indexing; %d rounds, the window on %s\n", fileCount,
                edits, rounds, where);

    // The two modes take turns, so that the machine's other work falls on
    // both alike; each mode's median round is compared.
    std::vector<Outcome> headless, window;
    for (int round = 0; round < rounds; ++round) {
        for (bool withWindow : {false, true}) {
            std::printf("round %d, %s\n", round + 1, withWindow ? "window" : "headless");
            Outcome o = runOnce(program, source / "site", fileCount, edits,
                                withWindow ? display : std::map<std::string, std::string>{}, keep);
            std::printf("  %s\n", o.probeLine.c_str());
            for (const std::string& l : o.delays) std::printf("    %s\n", l.c_str());
            if (!o.ok) {
                std::fprintf(stderr, "window_lag_bench: a run did not finish its work or report its probe\n");
                fs::remove_all(source);
                return 1;
            }
            (withWindow ? window : headless).push_back(std::move(o));
        }
    }
    fs::remove_all(source);

    auto median = [](std::vector<Outcome> runs, double Outcome::*field) {
        std::sort(runs.begin(), runs.end(), [field](const Outcome& a, const Outcome& b) { return a.*field < b.*field; });
        return runs[runs.size() / 2].*field;
    };
    const double headlessWorst = median(headless, &Outcome::worstAfterLaunch);
    const double windowWorst = median(window, &Outcome::worstAfterLaunch);
    const double headlessWorked = median(headless, &Outcome::worstWorkedAfterLaunch);
    const double windowWorked = median(window, &Outcome::worstWorkedAfterLaunch);
    std::printf("Worst main-loop delay after launch (median of the rounds): headless %.1f ms, window %.1f ms "
                "(%.2fx the reference)\n",
                headlessWorst, windowWorst, headlessWorst > 0 ? windowWorst / headlessWorst : 0.0);
    std::printf("Of the delays over 20 ms, the most the main thread itself worked: headless %.1f ms, window %.1f ms\n",
                headlessWorked, windowWorked);
    std::printf("Launch (median): headless %.1f ms, window %.1f ms\n", median(headless, &Outcome::launch),
                median(window, &Outcome::launch));
    std::printf("Window within the %.0f ms goal: %s\n", kGoalMilliseconds,
                windowWorst <= kGoalMilliseconds   ? "yes"
                : windowWorked <= kGoalMilliseconds ? "its own work yes; the rest of the delay was the process "
                                                      "waiting (for a processor or the display server)"
                                                    : "NO");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runReportingFailure("window_lag_bench", runBench, argc, argv);
}
