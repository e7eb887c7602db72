// A file created in a large project: a real headless pelorin-app in a
// temporary home watches a generated project (20,000 files by default);
// files are created in it one at a time (a Sass partial, a script, a page in
// turn, in an existing folder), and each is waited for until the model holds
// it and the application is idle again. Printed: the application's processor
// time (user and system, all its threads) per new file, and for reference
// the processor time of the same waiting while nothing changes (the
// benchmark's own questions to the agent interface), per second and per
// new file's worth of waiting. The model is asked about the one new file,
// which costs it next to nothing.
//
//   new_file_bench [--files 20000] [--new 30] [--keep]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/client/AgentSocketClient.h"
#include "support/BenchSupport.h"
#include "support/HeadlessApp.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

// User and system processor seconds of the process so far.
double processorSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class Agent {
public:
    explicit Agent(const fs::path& root) : socket_((root / "data/com.mirrowdale.Pelorin3/agent.sock").string()) {}
    json ask(const std::string& method, const std::string& path, const std::string& body, double timeout = 120) {
        try {
            AgentSocketResponse r = AgentSocketClient::send(method, path, body, socket_, timeout);
            return json::parse(r.body, nullptr, false);
        } catch (const std::exception&) {
            return json();
        }
    }
    int files(const fs::path& site) {
        json reply = ask("POST", "/v1/files", json{{"path", site.string()}, {"limit", 1}}.dump());
        if (reply.is_object() && reply["result"].is_object()) return reply["result"].value("total", -1);
        return -1;
    }
    // Whether the model holds the file (a question about that one file,
    // which costs the application next to nothing).
    bool holds(const fs::path& file) {
        json reply = ask("POST", "/v1/files/settings", json{{"path", file.string()}}.dump());
        return reply.is_object() && reply.value("ok", false);
    }
    bool waitForFile(const fs::path& file, std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (holds(file)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool waitForFiles(const fs::path& site, int count, std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (files(site) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void waitForQuiet() { ask("POST", "/v1/wait", "{}", 600); }

private:
    std::string socket_;
};

int runBench(int argc, char** argv) {
    int files = 20000, created = 30;
    bool keep = false;
    bench::readCountOptions(argc, argv, {{"--files", files}, {"--new", created}}, keep);
    const fs::path root = bench::makeTempFolder("pelorin-newfile");
    const fs::path site = root / "site";
    const int count = bench::writeProjectFiles(site, 0, files, bench::ProjectLayout::nested);

    bench::HeadlessApp app(root, {site.string()});
    Agent agent(root);
    int status = 0;
    if (!agent.waitForFiles(site, count, std::chrono::minutes(30))) {
        std::fprintf(stderr, "new_file_bench: the project was not indexed in time\n");
        status = 1;
    } else {
        // The refresh the application makes after starting, then quiet.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        agent.waitForQuiet();
        std::this_thread::sleep_for(std::chrono::seconds(1));

        // The waiting alone, nothing changing.
        const auto idleStart = Clock::now();
        const double idleBefore = processorSeconds(app.pid());
        const fs::path known = site / "section0" / "part5" / "_shared.scss";
        while (Clock::now() - idleStart < std::chrono::seconds(3)) {
            agent.holds(known);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        agent.waitForQuiet();
        const double idlePerSecond = (processorSeconds(app.pid()) - idleBefore) /
                                     std::chrono::duration<double>(Clock::now() - idleStart).count();

        const fs::path folder = site / "section0" / "part5";
        const int countBefore = agent.files(site);
        agent.waitForQuiet();
        const auto start = Clock::now();
        const double before = processorSeconds(app.pid());
        std::vector<double> waits;
        for (int i = 0; i < created; ++i) {
            const std::string n = std::to_string(i);
            const auto at = Clock::now();
            fs::path file;
            switch (i % 3) {
                case 0: file = folder / ("_added" + n + ".scss"); std::ofstream(file) << "$added" << n << ": 1;\n"; break;
                case 1: file = folder / ("added" + n + ".js"); std::ofstream(file) << "export const a" << n << " = 1;\n"; break;
                default: file = folder / ("added" + n + ".html"); std::ofstream(file) << "<p>" << n << "</p>\n"; break;
            }
            if (!agent.waitForFile(file, std::chrono::seconds(120))) {
                std::fprintf(stderr, "new_file_bench: new file %d was not taken in\n", i);
                status = 1;
                break;
            }
            agent.waitForQuiet();
            waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
        }
        const double spent = processorSeconds(app.pid()) - before;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (status == 0 && agent.files(site) != countBefore + created) {
            std::fprintf(stderr, "new_file_bench: the project holds %d files, not %d\n", agent.files(site),
                         countBefore + created);
            status = 1;
        }
        const double perFile = spent / created * 1000;
        const double waitingPerFile = idlePerSecond * wall / created * 1000;
        std::printf("New files in a project of %d files: %d created one at a time\n", count, created);
        std::printf("  processor time of the application per new file: %.1f ms (%.2f s for %d files)\n", perFile,
                    spent, created);
        std::printf("  reference, the same waiting with nothing changing: %.1f ms a second, %.1f ms per new "
                    "file's worth of waiting\n",
                    idlePerSecond * 1000, waitingPerFile);
        std::printf("  per new file less the waiting: %.1f ms; from creation until the application is idle again: median %.0f ms\n",
                    perFile - waitingPerFile, bench::median(waits));
    }
    app.stop();
    if (!keep) fs::remove_all(root);
    return status;
}

}  // namespace

int main(int argc, char** argv) { return bench::runReportingFailure("new_file_bench", runBench, argc, argv); }
