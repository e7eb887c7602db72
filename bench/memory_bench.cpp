// Memory per indexed file and responsiveness while files pour in, measured
// on a real headless pelorin-app in a temporary home:
//  1. For each size (20,000 and 100,000 files by default): a generated
//     project is added, indexed, and the application restarted; the resident
//     memory after the restart, less that of the application with an empty
//     project, divided by the number of files, right after the restart and
//     again once it has settled (the folder looked over again and the
//     memory steady). Target: at most 1 KB a file.
//  2. The application watches an empty project while the largest size of
//     files is created in bursts; a client asks for the status all along.
//     Printed: the status p50, p99 and worst (target p99: at most 50 ms), and
//     how long after the last burst the model held every file.
//
// --bursts-only runs part 2 alone.
//
//   memory_bench [--sizes 20000,100000] [--burst 2000] [--bursts-only] [--keep]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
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

namespace fs = std::filesystem;
using nlohmann::json;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

using bench::makeTempFolder;


double residentKilobytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
    return 0;
}

// The resident memory once it has not changed by more than 1% for 5 s
// (at most 2 minutes).
double settledResidentKilobytes(int pid) {
    const auto until = Clock::now() + std::chrono::minutes(2);
    double last = residentKilobytes(pid);
    auto stableSince = Clock::now();
    while (Clock::now() < until && Clock::now() - stableSince < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double now = residentKilobytes(pid);
        if (std::abs(now - last) > last / 100) {
            last = now;
            stableSince = Clock::now();
        }
    }
    return last;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1))))];
}

class App {
public:
    App(const fs::path& root, const std::vector<std::string>& folders, bool probe = false) : root_(root) {
        const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/pelorin-app";
        std::map<std::string, std::string> env = Process::currentEnvironment();
        env["HOME"] = (root / "home").string();
        env["XDG_DATA_HOME"] = (root / "data").string();
        env["XDG_CONFIG_HOME"] = (root / "config").string();
        env["PELORIN_APP"] = (root / "no-such-program").string();
        env.erase("DISPLAY");
        env.erase("WAYLAND_DISPLAY");
        if (probe) env["PELORIN_LOOP_PROBE"] = "1";
        ProcessOptions o;
        o.executable = program.string();
        o.arguments = {"--headless"};
        o.arguments.insert(o.arguments.end(), folders.begin(), folders.end());
        o.environment = env;
        auto done = std::make_shared<std::promise<ProcessResult>>();
        finished_ = done->get_future();
        process_ = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });
    }
    ~App() { stop(); }
    // Stops the application; what it wrote to standard error.
    std::string stop() {
        if (!process_) return {};
        process_->terminate(SIGTERM);
        std::string err;
        if (finished_.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
            process_->terminate(SIGKILL);
        else
            err = finished_.get().standardError;
        process_.reset();
        return err;
    }
    int pid() const { return process_ ? process_->pid() : 0; }
    std::string socket() const { return (root_ / "data/com.mirrowdale.Pelorin3/agent.sock").string(); }
    json ask(const std::string& method, const std::string& path, const std::string& body, double timeout = 120) {
        AgentSocketResponse r = AgentSocketClient::send(method, path, body, socket(), timeout);
        return json::parse(r.body, nullptr, false);
    }
    // The number of files the model holds for the project, or -1.
    int files(const fs::path& site) {
        try {
            json reply = ask("POST", "/v1/files", json{{"path", site.string()}, {"limit", 1}}.dump());
            if (reply.is_object() && reply["result"].is_object()) return reply["result"].value("total", -1);
        } catch (const std::exception&) {
        }
        return -1;
    }
    bool waitForFiles(const fs::path& site, int count, std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (files(site) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    void waitForQuiet() {
        try {
            ask("POST", "/v1/wait", "{}", 600);
        } catch (const std::exception&) {
        }
    }

private:
    fs::path root_;
    std::shared_ptr<Process> process_;
    std::future<ProcessResult> finished_;
};

fs::path freshRoot() {
    fs::path root = makeTempFolder("pelorin-memory");
    for (const char* sub : {"home", "data", "config"}) fs::create_directories(root / sub);
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> sizes{20000, 100000};
    int burst = 2000;
    bool keep = false;
    bool burstsOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::max(1, std::atoi(n.c_str())));
        } else if (a == "--burst" && i + 1 < argc) {
            burst = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--bursts-only") {
            burstsOnly = true;
        }
    }
    std::vector<fs::path> roots;

    // The application with one empty project: the memory that files add to.
    double emptyKilobytes = 0;
    if (!burstsOnly) {
        fs::path root = freshRoot();
        roots.push_back(root);
        fs::create_directories(root / "site");
        App app(root, {(root / "site").string()});
        app.waitForFiles(root / "site", 0, std::chrono::seconds(120));
        app.waitForQuiet();
        emptyKilobytes = residentKilobytes(app.pid());
    }
    if (!burstsOnly) std::printf("Resident memory with an empty project: %.1f MB\n", emptyKilobytes / 1024);

    for (int size : burstsOnly ? std::vector<int>{} : sizes) {
        fs::path root = freshRoot();
        roots.push_back(root);
        const fs::path site = root / "site";
        const int count = bench::writeProjectFiles(site, 0, size, bench::ProjectLayout::nested);
        const auto start = Clock::now();
        {
            App app(root, {site.string()});
            if (!app.waitForFiles(site, count, std::chrono::minutes(30))) {
                std::printf("%d files: not indexed in time\n", count);
                continue;
            }
            app.waitForQuiet();
        }
        const double indexSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        App app(root, {});
        if (!app.waitForFiles(site, count, std::chrono::minutes(5))) {
            std::printf("%d files: the project did not hold every file after a restart\n", count);
            continue;
        }
        app.waitForQuiet();
        const double kilobytes = residentKilobytes(app.pid());
        std::printf("%d files: %.1f MB resident after a restart, %.2f KB a file (target: at most 1 KB); "
                    "indexed and saved in %.1f s\n",
                    count, kilobytes / 1024, (kilobytes - emptyKilobytes) / count, indexSeconds);
        // The application looks the folder over again after a restart; what it
        // keeps once that is done is what a user sees from then on.
        const double settledKilobytes = settledResidentKilobytes(app.pid());
        std::printf("%d files: %.1f MB resident once settled, %.2f KB a file\n", count, settledKilobytes / 1024,
                    (settledKilobytes - emptyKilobytes) / count);
    }

    // Files created in bursts under a watched project, status asked all along.
    const int total = *std::max_element(sizes.begin(), sizes.end());
    {
        fs::path root = freshRoot();
        roots.push_back(root);
        const fs::path site = root / "site";
        fs::create_directories(site);
        const auto appStart = Clock::now();
        App app(root, {site.string()}, true);
        app.waitForFiles(site, 0, std::chrono::seconds(120));
        app.waitForQuiet();
        const auto burstsStart = Clock::now();

        std::atomic<bool> asking{true};
        std::vector<double> status;
        std::thread client([&] {
            while (asking) {
                const auto t = Clock::now();
                try {
                    app.ask("GET", "/v1/status", "");
                } catch (const std::exception&) {
                }
                status.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        int expected = 0;
        for (int from = 0; from < total; from += burst) {
            expected += bench::writeProjectFiles(site, from, std::min(total, from + burst), bench::ProjectLayout::nested);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const auto lastBurst = Clock::now();
        const bool caughtUp = app.waitForFiles(site, expected, std::chrono::minutes(30));
        const double catchUp = std::chrono::duration<double>(Clock::now() - lastBurst).count();
        asking = false;
        client.join();
        std::printf("%d files created in bursts of %d: status p50 %.1f ms, p99 %.1f ms, worst %.1f ms "
                    "(target p99: at most 50 ms); the model held every file %s%.1f s after the last burst\n",
                    expected, burst, percentile(status, 0.5), percentile(status, 0.99),
                    status.empty() ? 0 : *std::max_element(status.begin(), status.end()), caughtUp ? "" : "NOT within ",
                    catchUp);
        // The main loop's delays while the files poured in (the probe runs
        // from the start; those before the first burst are left out), and
        // apart from them those after the last burst, while this benchmark
        // asks for the project's whole file list until the model holds
        // every file.
        const double startedAfter = std::chrono::duration<double>(burstsStart - appStart).count();
        const double burstsEndedAfter = std::chrono::duration<double>(lastBurst - appStart).count();
        const std::string err = app.stop();
        double worst = 0, worstAfter = 0;
        int over = 0, overAfter = 0;
        std::vector<std::pair<double, double>> delays;  // (ms, at)
        for (std::size_t from = 0; (from = err.find("main loop late by ", from)) != std::string::npos;) {
            double ms = 0, at = 0;
            if (std::sscanf(err.c_str() + from, "main loop late by %lf ms at %lf s", &ms, &at) == 2 && at >= startedAfter) {
                if (at < burstsEndedAfter) {
                    worst = std::max(worst, ms);
                    ++over;
                } else {
                    worstAfter = std::max(worstAfter, ms);
                    ++overAfter;
                }
                delays.emplace_back(ms, at - startedAfter);
            }
            ++from;
        }
        std::printf("  main loop while the files poured in: %d delays over 20 ms, the worst %.1f ms (target: at most 20 ms)\n",
                    over, worst);
        std::printf("  main loop after the last burst, the file list asked for until complete: %d delays over 20 ms, "
                    "the worst %.1f ms\n",
                    overAfter, worstAfter);
        std::sort(delays.begin(), delays.end(), std::greater<>());
        if (delays.size() > 5) delays.resize(5);
        std::printf("  the longest delays:");
        for (const auto& [ms, at] : delays) std::printf(" %.1f ms at %.1f s", ms, at);
        std::printf(" (seconds after the first burst)\n");
        // What held the main loop that long, as the application names it.
        std::vector<std::pair<double, std::string>> held;
        for (std::size_t from = 0; (from = err.find("main loop held ", from)) != std::string::npos; ++from) {
            double ms = 0;
            if (std::sscanf(err.c_str() + from, "main loop held %lf ms", &ms) == 1)
                held.emplace_back(ms, err.substr(from, err.find('\n', from) - from));
        }
        std::sort(held.begin(), held.end(), std::greater<>());
        for (std::size_t i = 0; i < held.size() && i < 5; ++i) std::printf("    %s\n", held[i].second.c_str());
    }

    for (const fs::path& root : roots) {
        if (keep) {
            std::printf("kept %s\n", root.c_str());
        } else {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    }
    return 0;
}
