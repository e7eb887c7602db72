// The agent interface under load: 200 clients on the agent socket of a real
// headless pelorin-app (its own temporary home, a generated project of 5,000
// files), each sending requests one after the other: 40% status, 40% file
// listings of 100 items, 20% settings changes. Prints the p50 and p99 of each
// kind, the throughput, the failed requests, and the worst delay of the
// application's main loop (measured inside it with PELORIN_LOOP_PROBE=1).
// Targets: status p99 at most 5 ms, settings changes p99 at most 100 ms, the
// main loop never late by more than 20 ms.
//
// Each client is a connection after connection, the next request sent as
// soon as the last is answered, as the command-line client does it. The
// clients are driven by a few threads with an event loop each (--drivers,
// 2 by default), so that the benchmark's own scheduling does not take the
// processors from the application; --drivers 0 gives every client a thread
// of its own, blocking in the command-line client's calls. A driver goes
// through the replies it is told of at once one after the other, so with
// drivers the figures are given a second time, each reply timed until its
// driver was told of it: what lies between is the benchmark's own turn.
//
//   agent_load_bench [--clients N] [--requests N] [--files N] [--mix S,L]
//                    [--drivers N] [--keep] [--timeline]
//   (--mix: tenths of status and of listing requests, 4,4 by default)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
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

#include "agent/client/AgentSocketClient.h"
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
    // Prints each kind's p99 over the course of the load.
    bool timeline = false;
    // Threads that drive the clients; 0: a thread per client.
    int drivers = 2;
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
        else if (a == "--timeline") o.timeline = true;
        else if (a == "--drivers") o.drivers = i + 1 < argc ? std::max(0, std::atoi(argv[++i])) : 2;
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
    double startedAt;  // seconds after the load began
    // Until the client's driver was told the reply had come whole: without
    // the driver's turn through the other replies it was told of at the
    // same moment, which is the benchmark's own scheduling.
    double reportedMilliseconds;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
    return v[std::min(i, v.size() - 1)];
}

int runBench(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const fs::path app = programFolder().parent_path() / "bin/pelorin-app";
    if (!fs::exists(app)) {
        std::fprintf(stderr, "agent_load_bench: %s is missing; build pelorin-app first\n", app.c_str());
        return 1;
    }

    const fs::path root = makeTempFolder("pelorin-agent-load");
    for (const char* sub : {"home", "data", "config"}) fs::create_directories(root / sub);
    const fs::path site = root / "site";
    const int fileCount = bench::writeProjectFiles(site, 0, options.files);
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
    // It begins about 1.4 s after the launch is through, which a slow start
    // puts later: the status says when it ran (given up on after 5 s).
    std::this_thread::sleep_until(appStart + std::chrono::milliseconds(1200));
    for (bool refreshing = false, refreshed = false; !refreshed && Clock::now() < appStart + std::chrono::seconds(5);) {
        try {
            json reply = json::parse(send("GET", "/v1/status", "").body, nullptr, false);
            const bool indexing = reply.is_object() && reply["result"].is_object() &&
                                  reply["result"].value("isIndexing", false);
            refreshed = refreshing && !indexing;
            refreshing = refreshing || indexing;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    try {
        send("POST", "/v1/wait", "{}");
    } catch (const std::exception&) {
    }

    std::mutex samplesMutex;
    std::vector<Sample> samples;
    std::atomic<int> settingsCounter{0};
    std::map<std::string, int> failures;

    // One client's requests, chosen as the threaded and the event-driven
    // clients both choose them.
    struct Chooser {
        std::mt19937 random;
        std::uniform_int_distribution<int> mix{0, 9};
        std::uniform_int_distribution<int> page;
        Chooser(int c, int fileCount)
            : random(static_cast<unsigned>(c) * 7919u + 17u), page(0, std::max(0, fileCount - 100)) {}
    };
    struct Request {
        Kind kind;
        std::string method, path, body;
    };
    auto choose = [&](Chooser& chooser) {
        const int m = chooser.mix(chooser.random);
        Request r;
        r.kind = m < options.statusTenths                           ? status
                 : m < options.statusTenths + options.listingTenths ? listing
                                                                     : settings;
        r.method = "POST";
        if (r.kind == status) {
            r.method = "GET";
            r.path = "/v1/status";
        } else if (r.kind == listing) {
            r.path = "/v1/files";
            r.body = json{{"path", site.string()}, {"limit", 100}, {"offset", chooser.page(chooser.random)}}.dump();
        } else {
            r.path = "/v1/settings/set";
            r.body = json{{"path", site.string()},
                          {"values", {{"browserRefreshDelay", settingsCounter.fetch_add(1) % 1000}}}}
                         .dump();
        }
        return r;
    };
    // Whether the reply is a success; a failure is counted by its code.
    auto judge = [](const AgentSocketResponse& response, std::map<std::string, int>& failed) {
        if (response.statusCode == 200) return true;
        json reply = json::parse(response.body, nullptr, false);
        std::string code = reply.is_object() && reply["error"].is_object()
                               ? reply["error"].value("code", std::string("?"))
                               : std::to_string(response.statusCode);
        ++failed[code];
        return false;
    };

    const double mainBefore = bench::threadProcessorSeconds(process->pid(), process->pid());
    const auto loadStart = Clock::now();
    auto sinceLoadStart = [&](Clock::time_point t) { return std::chrono::duration<double>(t - loadStart).count(); };
    auto elapsedMs = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    auto keep = [&](std::vector<Sample>& mine, std::map<std::string, int>& failed) {
        std::lock_guard lock(samplesMutex);
        samples.insert(samples.end(), mine.begin(), mine.end());
        for (const auto& [what, n] : failed) failures[what] += n;
    };
    std::vector<std::thread> clients;
    if (options.drivers == 0) {
        for (int c = 0; c < options.clients; ++c) {
            clients.emplace_back([&, c] {
                Chooser chooser(c, fileCount);
                std::vector<Sample> mine;
                std::map<std::string, int> failed;
                for (int r = 0; r < options.requestsPerClient; ++r) {
                    Request request = choose(chooser);
                    const auto start = Clock::now();
                    bool ok = false;
                    try {
                        ok = judge(send(request.method, request.path, request.body), failed);
                    } catch (const AgentSocketClientError& e) {
                        ++failed[e.what()];
                    }
                    const double ms = elapsedMs(start);
                    mine.push_back({request.kind, ms, ok, sinceLoadStart(start), ms});
                }
                keep(mine, failed);
            });
        }
    } else {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.data(), std::min(socketPath.size(), sizeof address.sun_path - 1));
        const int driverCount = std::min(options.drivers, options.clients);
        for (int d = 0; d < driverCount; ++d) {
            clients.emplace_back([&, d] {
                // The clients of this driver, each a connection at a time.
                struct Client {
                    Chooser chooser;
                    int fd = -1;
                    int done = 0;
                    Request request;
                    std::string out;
                    std::size_t sent = 0;
                    std::string in;
                    Clock::time_point start;
                };
                std::vector<std::unique_ptr<Client>> mine;
                for (int c = d; c < options.clients; c += driverCount)
                    mine.push_back(std::make_unique<Client>(Client{Chooser(c, fileCount)}));
                std::vector<Sample> taken;
                std::map<std::string, int> failed;
                const int poller = ::epoll_create1(EPOLL_CLOEXEC);
                std::vector<Client*> retry;  // connects the backlog refused, tried again
                int running = static_cast<int>(mine.size());
                // When the last epoll_wait returned: the moment the driver
                // was told of what it now handles.
                Clock::time_point toldAt;
                auto finish = [&](Client& c, bool ok) {
                    if (c.fd >= 0) ::close(c.fd);
                    c.fd = -1;
                    const double ms = elapsedMs(c.start);
                    // A request that failed before the loop heard of it
                    // (a refused connect) counts whole.
                    const double told =
                        toldAt >= c.start
                            ? std::chrono::duration<double, std::milli>(toldAt - c.start).count()
                            : ms;
                    taken.push_back({c.request.kind, ms, ok, sinceLoadStart(c.start), std::min(told, ms)});
                };
                std::function<void(Client&)> begin;
                // Connects and sends; false when the backlog is full (tried
                // again a moment later).
                auto connectAndSend = [&](Client& c) {
                    c.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    if (::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                        const int code = errno;
                        ::close(c.fd);
                        c.fd = -1;
                        if (code == EAGAIN) return false;
                        ++failed[std::string("connect: ") + std::strerror(code)];
                        finish(c, false);
                        begin(c);
                        return true;
                    }
                    c.sent = 0;
                    c.in.clear();
                    // The request is small: it fits the socket's buffer whole.
                    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                    if (n != static_cast<ssize_t>(c.out.size())) {
                        ++failed["send"];
                        finish(c, false);
                        begin(c);
                        return true;
                    }
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.ptr = &c;
                    ::epoll_ctl(poller, EPOLL_CTL_ADD, c.fd, &e);
                    return true;
                };
                begin = [&](Client& c) {
                    if (c.done == options.requestsPerClient) {
                        --running;
                        return;
                    }
                    ++c.done;
                    c.request = choose(c.chooser);
                    c.out = AgentSocketClient::request(c.request.method, c.request.path, c.request.body);
                    c.start = Clock::now();
                    if (!connectAndSend(c)) retry.push_back(&c);
                };
                for (auto& c : mine) begin(*c);
                std::vector<epoll_event> events(64);
                char buffer[65536];
                while (running > 0) {
                    const int n = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()),
                                               retry.empty() ? 100 : 1);
                    toldAt = Clock::now();
                    for (int i = 0; i < n; ++i) {
                        Client& c = *static_cast<Client*>(events[static_cast<std::size_t>(i)].data.ptr);
                        for (;;) {
                            const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
                            if (got > 0) {
                                c.in.append(buffer, static_cast<std::size_t>(got));
                                continue;
                            }
                            if (got < 0 && errno == EAGAIN) break;
                            bool ok = false;
                            if (got < 0) {
                                ++failed[std::string("read: ") + std::strerror(errno)];
                            } else {
                                try {
                                    ok = judge(AgentSocketClient::parse(c.in), failed);
                                } catch (const AgentSocketClientError& e) {
                                    ++failed[e.what()];
                                }
                            }
                            finish(c, ok);
                            begin(c);
                            break;
                        }
                    }
                    for (std::size_t i = 0; i < retry.size();) {
                        if (connectAndSend(*retry[i])) {
                            retry[i] = retry.back();
                            retry.pop_back();
                        } else {
                            ++i;
                        }
                    }
                }
                ::close(poller);
                keep(taken, failed);
            });
        }
    }
    for (std::thread& t : clients) t.join();
    const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
    const double mainSeconds = bench::threadProcessorSeconds(process->pid(), process->pid()) - mainBefore;

    process->terminate(SIGTERM);
    std::string probeLine = "(the application did not quit)";
    std::vector<std::string> lateLines;
    if (finished.wait_for(std::chrono::seconds(120)) == std::future_status::ready) {
        ProcessResult r = finished.get();
        if (options.keep) std::ofstream(root / "application.log") << r.standardError;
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

    std::printf("Agent load: %d clients x %d requests on a project of %d files (indexed in %.1f s), %s\n",
                options.clients, options.requestsPerClient, fileCount, indexSeconds,
                options.drivers == 0 ? "a thread per client"
                                     : (std::to_string(std::min(options.drivers, options.clients)) +
                                        " threads driving the clients")
                                           .c_str());
    std::printf("%zu requests in %.2f s: %.0f requests/s\n", samples.size(), loadSeconds,
                static_cast<double>(samples.size()) / loadSeconds);
    for (int k = 0; k < kindCount; ++k) {
        std::vector<double> ms;
        for (const Sample& s : samples)
            if (s.kind == k) ms.push_back(s.milliseconds);
        std::printf("  %-13s n=%5zu  p50 %9.1f ms  p99 %9.1f ms  max %9.1f ms\n", kKindNames[k], ms.size(),
                    percentile(ms, 0.50), percentile(ms, 0.99), ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()));
    }
    if (options.drivers > 0) {
        // The same requests timed until their drivers were told the reply
        // had come, before each driver went through the others it was told
        // of at once: the difference is the benchmark's own doing.
        std::printf("  until the driver was told (without its turn through the other replies):\n");
        for (int k = 0; k < kindCount; ++k) {
            std::vector<double> ms;
            for (const Sample& s : samples)
                if (s.kind == k) ms.push_back(s.reportedMilliseconds);
            std::printf("  %-13s          p50 %9.1f ms  p99 %9.1f ms\n", kKindNames[k], percentile(ms, 0.50),
                        percentile(ms, 0.99));
        }
    }
    if (options.timeline) {
        // Buckets of 20 ms while the load is short, of 100 ms otherwise.
        const double width = loadSeconds < 1.5 ? 0.02 : 0.1;
        std::printf("  p99 by the %.0f ms the request began in (ms: status / files / settings, and how many):\n",
                    width * 1000);
        for (int bucket = 0; bucket <= static_cast<int>(loadSeconds / width); ++bucket) {
            std::printf("    %5.2f s:", bucket * width);
            for (int k = 0; k < kindCount; ++k) {
                std::vector<double> ms;
                for (const Sample& s : samples)
                    if (s.kind == k && static_cast<int>(s.startedAt / width) == bucket) ms.push_back(s.milliseconds);
                std::printf(" %7.1f (%4zu)", percentile(ms, 0.99), ms.size());
            }
            std::printf("\n");
        }
    }
    std::printf("  main thread busy %.0f ms of the %.0f ms of load (%.0f%%)\n", mainSeconds * 1000, loadSeconds * 1000,
                100 * mainSeconds / loadSeconds);
    std::printf("Targets: status p99 <= 5 ms, settings p99 <= 100 ms, main loop late <= 20 ms\n");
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

}  // namespace

int main(int argc, char** argv) {
    return bench::runReportingFailure("agent_load_bench", runBench, argc, argv);
}
