// Browser refresh under load: a real headless pelorin-app (its own temporary
// home) serves a small site; N clients (500 by default) open the refresh
// socket as pages of the preview would. The bench saves the site's
// stylesheet, and every client waits for the stylesheet message. Prints, per
// save, the time from the save to the first and to the last client hearing
// it, their medians over the rounds, and whether every client heard every
// save. The save-to-message time includes the watcher's batching (changes
// are handed over once 25 ms passed without another), which is printed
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
#include "support/HeadlessApp.h"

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
    bench::readCountOptions(argc, argv, {{"--clients", o.clients}, {"--rounds", o.rounds}}, o.keep);
    return o;
}



bool isStylesheetMessage(const std::string& message) {
    nlohmann::json j = nlohmann::json::parse(message, nullptr, false);
    if (!j.is_object()) return false;
    const std::string c = j.value("c", std::string());
    return c == "ia" || c == "ina";
}

int runBench(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const fs::path root = bench::makeTempFolder("pelorin-refresh");
    const fs::path site = root / "site";
    fs::create_directories(site);
    std::ofstream(site / "index.html") << "<!doctype html><html><head><title>r</title>"
                                          "<link rel=\"stylesheet\" href=\"style.css\"></head><body></body></html>\n";
    std::ofstream(site / "style.css") << "body { color: red; }\n";

    const int port = bench::freePortPair();
    bench::HeadlessApp app(root, {site.string()}, {{"PELORIN_PREVIEW_PORT", std::to_string(port)}});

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
            waiting.reserve(clients.size());
            for (auto& client : clients) waiting.push_back(client.get());
            std::vector<double> times;
            const auto deadline = savedAt + std::chrono::seconds(30);
            while (!waiting.empty() && Clock::now() < deadline) {
                std::vector<pollfd> fds;
                fds.reserve(waiting.size());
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
                    bench::median(firsts), bench::median(lasts), missed);
        std::printf("after the watcher's 25 ms quiet period: first client %.1f ms, last client %.1f ms\n",
                    bench::median(firsts) - 25.0, bench::median(lasts) - 25.0);
        if (missed > 0) status = 1;
    }
    clients.clear();
    app.stop();
    if (!options.keep) fs::remove_all(root);
    return status;
}

}  // namespace

int main(int argc, char** argv) { return bench::runReportingFailure("refresh_bench", runBench, argc, argv); }
