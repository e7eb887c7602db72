// The agent interface under load: 200 clients on the agent socket of a real
// headless pelorin-app (its own temporary home, a generated project of 5,000
// files), each sending requests one after the other: 40% status, 40% file
// listings of 100 items, 20% settings changes. Prints the p50 and p99 of each
// kind, the throughput, the failed requests, and the worst delay of the
// application's main loop (measured inside it with PELORIN_LOOP_PROBE=1).
// Targets: status p99 at most 10 ms, settings changes p99 at most 100 ms, the
// main loop never late by more than 20 ms.
//
//   agent_load_bench [--clients N] [--requests N] [--files N] [--mix S,L] [--keep]
//   (--mix: tenths of status and of listing requests, 4,4 by default)
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/AgentSocketClient.h"
#include "platform/Process.h"
#include "support/BenchSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int clients = 200;
    int requestsPerClient = 25;
    int files = 5000;
    // Tenths of the requests that ask for the status and for listings; the
    // rest change settings.
    int statusTenths = 4;
    int listingTenths = 4;
    bool keep = false;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (a == "--clients") o.clients = std::max(1, next());
        else if (a == "--requests") o.requestsPerClient = std::max(1, next());
        else if (a == "--files") o.files = std::max(1, next());
        else if (a == "--keep") o.keep = true;
        else if (a == "--mix" && i + 1 < argc) {
            // --mix S,L: tenths of status and listing requests.
            std::sscanf(argv[++i], "%d,%d", &o.statusTenths, &o.listingTenths);
            o.statusTenths = std::clamp(o.statusTenths, 0, 10);
            o.listingTenths = std::clamp(o.listingTenths, 0, 10 - o.statusTenths);
        }
    }
    return o;
}

using bench::makeTempFolder;

// Folders of 100 files: stylesheets importing a partial, scripts and pages.
// Returns the number of files written.
int writeProject(const fs::path& root, int files) {
    const int perFolder = 100;
    int written = 0;
    for (int i = 0; i < files; ++i) {
        fs::path folder = root / ("section" + std::to_string(i / perFolder));
        if (i % perFolder == 0) {
            fs::create_directories(folder);
            std::ofstream(folder / "_shared.scss") << "$c: #123;\n";
            ++written;
        }
        std::string n = std::to_string(i);
        switch (i % 3) {
            case 0:
                std::ofstream(folder / ("s" + n + ".scss")) << "@import \"shared\";\n.a" << n << " { color: $c; }\n";
                break;
            case 1: std::ofstream(folder / ("j" + n + ".js")) << "export const v" << n << " = " << n << ";\n"; break;
            default: std::ofstream(folder / ("p" + n + ".html")) << "<p>" << n << "</p>\n"; break;
        }
        ++written;
    }
    return written;
}

fs::path programFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return self.parent_path();
}

enum Kind { status, listing, settings, kindCount };
const char* kKindNames[kindCount] = {"status", "files (100)", "settings set"};

struct Sample {
    Kind kind;
    double milliseconds;
    bool ok;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const fs::path app = programFolder().parent_path() / "bin/pelorin-app";
    if (!fs::exists(app)) {
        std::fprintf(stderr, "agent_load_bench: %s is missing; build pelorin-app first\n", app.c_str());
        return 1;
    }

    const fs::path root = makeTempFolder("pelorin-agent-load");
    for (const char* sub : {"home", "data", "config"}) fs::create_directories(root / sub);
    const fs::path site = root / "site";
    const int fileCount = writeProject(site, options.files);
    const std::string socketPath = (root / "data/com.mirrowdale.Pelorin3/agent.sock").string();

    std::map<std::string, std::string> env = Process::currentEnvironment();
    env["HOME"] = (root / "home").string();
    env["XDG_DATA_HOME"] = (root / "data").string();
    env["XDG_CONFIG_HOME"] = (root / "config").string();
    env["PELORIN_APP"] = (root / "no-such-program").string();
    env["PELORIN_LOOP_PROBE"] = "1";
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");

    ProcessOptions o;
    o.executable = app.string();
    o.arguments = {"--headless", site.string()};
    o.environment = env;
    auto done = std::make_shared<std::promise<ProcessResult>>();
    std::future<ProcessResult> finished = done->get_future();
    const auto appStart = Clock::now();
    std::shared_ptr<Process> process = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });

    auto send = [&](const std::string& method, const std::string& path, const std::string& body) {
        return AgentSocketClient::send(method, path, body, socketPath, 120);
    };
    const json listAll = {{"path", site.string()}, {"limit", 1}};
    const auto readyBy = Clock::now() + std::chrono::minutes(10);
    const auto indexStart = Clock::now();
    bool ready = false;
    while (!ready && Clock::now() < readyBy) {
        try {
            json reply = json::parse(send("POST", "/v1/files", listAll.dump()).body, nullptr, false);
            ready = reply.is_object() && reply["result"].is_object() &&
                    reply["result"].value("total", 0) >= fileCount;
        } catch (const std::exception&) {
        }
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ready) {
        std::fprintf(stderr, "agent_load_bench: the project was not indexed in time\n");
        process->terminate(SIGKILL);
        return 1;
    }
    const double indexSeconds = std::chrono::duration<double>(Clock::now() - indexStart).count();
    // The load meets the application settled: after the refresh of every
    // project that follows its start (a one-off, during which changes wait).
    std::this_thread::sleep_until(appStart + std::chrono::milliseconds(1600));
    try {
        send("POST", "/v1/wait", "{}");
    } catch (const std::exception&) {
    }

    std::mutex samplesMutex;
    std::vector<Sample> samples;
    std::atomic<int> settingsCounter{0};
    std::map<std::string, int> failures;
    const double mainBefore = bench::threadProcessorSeconds(process->pid(), process->pid());
    const auto loadStart = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < options.clients; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 random(static_cast<unsigned>(c) * 7919u + 17u);
            std::uniform_int_distribution<int> mix(0, 9);
            std::uniform_int_distribution<int> page(0, std::max(0, fileCount - 100));
            std::vector<Sample> mine;
            std::map<std::string, int> failed;
            for (int r = 0; r < options.requestsPerClient; ++r) {
                const int m = mix(random);
                Kind kind = m < options.statusTenths                           ? status
                            : m < options.statusTenths + options.listingTenths ? listing
                                                                                : settings;
                std::string method = "POST", path, body;
                if (kind == status) {
                    method = "GET";
                    path = "/v1/status";
                } else if (kind == listing) {
                    path = "/v1/files";
                    body = json{{"path", site.string()}, {"limit", 100}, {"offset", page(random)}}.dump();
                } else {
                    path = "/v1/settings/set";
                    body = json{{"path", site.string()},
                                {"values", {{"browserRefreshDelay", settingsCounter.fetch_add(1) % 1000}}}}
                               .dump();
                }
                const auto start = Clock::now();
                bool ok = false;
                try {
                    AgentSocketResponse response = send(method, path, body);
                    ok = response.statusCode == 200;
                    if (!ok) {
                        json reply = json::parse(response.body, nullptr, false);
                        std::string code = reply.is_object() && reply["error"].is_object()
                                               ? reply["error"].value("code", std::string("?"))
                                               : std::to_string(response.statusCode);
                        ++failed[code];
                    }
                } catch (const AgentSocketClientError& e) {
                    ++failed[e.what()];
                }
                mine.push_back({kind, std::chrono::duration<double, std::milli>(Clock::now() - start).count(), ok});
            }
            std::lock_guard lock(samplesMutex);
            samples.insert(samples.end(), mine.begin(), mine.end());
            for (const auto& [what, n] : failed) failures[what] += n;
        });
    }
    for (std::thread& t : clients) t.join();
    const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
    const double mainSeconds = bench::threadProcessorSeconds(process->pid(), process->pid()) - mainBefore;

    process->terminate(SIGTERM);
    std::string probeLine = "(the application did not quit)";
    std::vector<std::string> lateLines;
    if (finished.wait_for(std::chrono::seconds(120)) == std::future_status::ready) {
        ProcessResult r = finished.get();
        std::size_t at = r.standardError.rfind("main loop probe:");
        probeLine = at == std::string::npos ? "(no probe line)"
                                            : r.standardError.substr(at, r.standardError.find('\n', at) - at);
        for (const char* marker : {"main loop late by", "main loop held"})
            for (std::size_t from = 0; (from = r.standardError.find(marker, from)) != std::string::npos;) {
                const std::size_t end = r.standardError.find('\n', from);
                lateLines.push_back(r.standardError.substr(from, end - from));
                from = end;
            }
    } else {
        process->terminate(SIGKILL);
    }

    std::printf("Agent load: %d clients x %d requests on a project of %d files (indexed in %.1f s)\n",
                options.clients, options.requestsPerClient, fileCount, indexSeconds);
    std::printf("%zu requests in %.2f s: %.0f requests/s\n", samples.size(), loadSeconds,
                static_cast<double>(samples.size()) / loadSeconds);
    for (int k = 0; k < kindCount; ++k) {
        std::vector<double> ms;
        for (const Sample& s : samples)
            if (s.kind == k) ms.push_back(s.milliseconds);
        std::printf("  %-13s n=%5zu  p50 %9.1f ms  p99 %9.1f ms  max %9.1f ms\n", kKindNames[k], ms.size(),
                    percentile(ms, 0.50), percentile(ms, 0.99), ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()));
    }
    std::printf("  main thread busy %.0f ms of the %.0f ms of load (%.0f%%)\n", mainSeconds * 1000, loadSeconds * 1000,
                100 * mainSeconds / loadSeconds);
    std::printf("Targets: status p99 <= 10 ms, settings p99 <= 100 ms, main loop late <= 20 ms\n");
    std::printf("%s\n", probeLine.c_str());
    std::printf("  %zu delays over 20 ms and blocks that held the main loop as long (the load began %.1f s after "
                "the start)\n",
                lateLines.size(),
                std::chrono::duration<double>(loadStart - appStart).count());
    for (std::size_t i = 0; i < lateLines.size() && i < 24; ++i) std::printf("    %s\n", lateLines[i].c_str());
    for (const auto& [what, n] : failures) std::printf("  failed %d: %s\n", n, what.c_str());

    if (!options.keep) {
        std::error_code ec;
        fs::remove_all(root, ec);
    } else {
        std::printf("kept %s\n", root.c_str());
    }
    return 0;
}
