// Browser refresh under load: a real headless pelorin-app (its own temporary
// home) serves a small site; N clients (500 by default) open the refresh
// socket as pages of the preview would. The bench saves the site's
// stylesheet, and every client waits for the stylesheet message. Prints, per
// save, the time from the save to the first and to the last client hearing
// it, their medians over the rounds, and whether every client heard every
// save. The save-to-message time includes the watcher's batching (changes
// are handed over 100 ms after the first of a burst), which is printed
// apart: what is left is the application's own work from the change to the
// message (target: at most 20 ms). The spread between the first and the
// last client is the cost of sending to all of them.
//
//   refresh_bench [--clients N] [--rounds N] [--keep]
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "preview/WebSocketTestClient.h"
#include "support/BenchSupport.h"

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int clients = 500;
    int rounds = 10;
    bool keep = false;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (a == "--clients") o.clients = std::max(1, next());
        else if (a == "--rounds") o.rounds = std::max(1, next());
        else if (a == "--keep") o.keep = true;
    }
    return o;
}

fs::path programFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

int freePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        int port = ntohs(address.sin_port);
        ::close(fd);
        int next = ::socket(AF_INET, SOCK_STREAM, 0);
        address.sin_port = htons(static_cast<std::uint16_t>(port + 1));
        bool free = port < 65534 && ::bind(next, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(next);
        if (free) return port;
    }
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool isStylesheetMessage(const std::string& message) {
    nlohmann::json j = nlohmann::json::parse(message, nullptr, false);
    if (!j.is_object()) return false;
    const std::string c = j.value("c", std::string());
    return c == "ia" || c == "ina";
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const fs::path app = programFolder().parent_path() / "bin/pelorin-app";
    if (!fs::exists(app)) {
        std::fprintf(stderr, "refresh_bench: %s is missing; build pelorin-app first\n", app.c_str());
        return 1;
    }
    const fs::path root = bench::makeTempFolder("pelorin-refresh");
    for (const char* sub : {"home", "data", "config"}) fs::create_directories(root / sub);
    const fs::path site = root / "site";
    fs::create_directories(site);
    std::ofstream(site / "index.html") << "<!doctype html><html><head><title>r</title>"
                                          "<link rel=\"stylesheet\" href=\"style.css\"></head><body></body></html>\n";
    std::ofstream(site / "style.css") << "body { color: red; }\n";

    const int port = freePortPair();
    std::map<std::string, std::string> env = Process::currentEnvironment();
    env["HOME"] = (root / "home").string();
    env["XDG_DATA_HOME"] = (root / "data").string();
    env["XDG_CONFIG_HOME"] = (root / "config").string();
    env["PELORIN_APP"] = (root / "no-such-program").string();
    env["PELORIN_PREVIEW_PORT"] = std::to_string(port);
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");
    ProcessOptions o;
    o.executable = app.string();
    o.arguments = {"--headless", site.string()};
    o.environment = env;
    auto done = std::make_shared<std::promise<ProcessResult>>();
    std::future<ProcessResult> finished = done->get_future();
    std::shared_ptr<Process> process = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });

    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    // Clients connect once the refresh server listens.
    std::vector<std::unique_ptr<testing::WebSocketTestClient>> clients;
    const auto connectBy = Clock::now() + std::chrono::minutes(2);
    while (static_cast<int>(clients.size()) < options.clients && Clock::now() < connectBy) {
        auto client = std::make_unique<testing::WebSocketTestClient>(port + 1);
        if (client->connected() && client->upgrade(origin)) {
            clients.push_back(std::move(client));
        } else if (clients.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
            std::fprintf(stderr, "refresh_bench: client %zu was refused: %s\n", clients.size(),
                         client->head().c_str());
            break;
        }
    }
    int status = 0;
    if (static_cast<int>(clients.size()) < options.clients) {
        std::fprintf(stderr, "refresh_bench: only %zu of %d clients connected\n", clients.size(), options.clients);
        status = 1;
    } else {
        // One thread waits on every client's socket at once, so that the
        // times are the server's, not this program's thread scheduling.
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the watcher settles
        for (auto& client : clients)
            while (client->nextMessage(std::chrono::milliseconds(0))) {
            }
        std::vector<double> firsts, lasts;
        int missed = 0;
        std::printf("Refresh: %zu clients, %d saves of a stylesheet\n", clients.size(), options.rounds);
        for (int r = 0; r < options.rounds; ++r) {
            const auto savedAt = Clock::now();
            std::ofstream(site / "style.css") << "body { color: #" << (100000 + r) << "; }\n";
            std::vector<testing::WebSocketTestClient*> waiting;
            for (auto& client : clients) waiting.push_back(client.get());
            std::vector<double> times;
            const auto deadline = savedAt + std::chrono::seconds(30);
            while (!waiting.empty() && Clock::now() < deadline) {
                std::vector<pollfd> fds;
                for (auto* client : waiting) fds.push_back({client->descriptor(), POLLIN, 0});
                if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
                std::vector<testing::WebSocketTestClient*> still;
                for (std::size_t i = 0; i < waiting.size(); ++i) {
                    bool heard = false;
                    if (fds[i].revents)
                        while (auto message = waiting[i]->nextMessage(std::chrono::milliseconds(0)))
                            heard = heard || isStylesheetMessage(*message);
                    if (heard)
                        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - savedAt).count());
                    else
                        still.push_back(waiting[i]);
                }
                waiting.swap(still);
            }
            missed += static_cast<int>(waiting.size());
            std::sort(times.begin(), times.end());
            if (!times.empty()) {
                firsts.push_back(times.front());
                lasts.push_back(times.back());
                std::printf("  save %2d: %zu clients heard it, first after %.1f ms, last after %.1f ms\n", r + 1,
                            times.size(), times.front(), times.back());
            } else {
                std::printf("  save %2d: no client heard it\n", r + 1);
            }
            // Saves a second apart, as a person saves; what else arrived
            // meanwhile (heartbeats) is read and dropped.
            const auto pause = Clock::now() + std::chrono::seconds(1);
            while (Clock::now() < pause) {
                for (auto& client : clients)
                    while (client->nextMessage(std::chrono::milliseconds(0))) {
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        std::printf("median: first client %.1f ms, last client %.1f ms after the save; %d messages missed\n",
                    median(firsts), median(lasts), missed);
        std::printf("after the watcher's 100 ms batching: first client %.1f ms, last client %.1f ms\n",
                    median(firsts) - 100.0, median(lasts) - 100.0);
        if (missed > 0) status = 1;
    }
    clients.clear();
    process->terminate(SIGTERM);
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) process->terminate(SIGKILL);
    if (!options.keep) fs::remove_all(root);
    return status;
}
