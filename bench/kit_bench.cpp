// The Kit step through the application against `cat` of the same files: a
// page that declares 1,000 variables and imports 200 partials (each using
// five of the variables) is built by the real `pelorin-app --headless`
// (asked with `pelorin process`, no settle time), and the page and its
// partials are concatenated by `cat` into one file, alternately, so that the
// machine's load weighs on both alike.
//
// Through the application counts from the start of the client to the time
// stamp of the page's result in the application's log: the client, the
// socket, planning, the compilation, the atomic write of the page and the
// log. (The client's own answer comes later: `process` waits until the
// project's task groups have let go of their output paths.) Prints the
// medians, the compiler alone in this process, and the ratio to `cat`
// (goal: at most 10). The application runs in a temporary HOME and is
// stopped by its own pid at the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/KitEngine.h"
#include "platform/Process.h"
#include "support/BenchSupport.h"
#include "support/HeadlessApp.h"

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;
using bench::median;

namespace {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Seconds since 2001-01-01, the application's log clock.
double referenceSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 978307200.0;
}

// `cat` of the files into `output`, as a shell would run it.
bool catInto(const std::vector<std::string>& files, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int runBench(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const int imports = argc > 2 ? std::atoi(argv[2]) : 200;
    const int variables = argc > 3 ? std::atoi(argv[3]) : 1000;
    const fs::path root = bench::makeTempFolder("pelorin-kit-bench");
    for (const char* sub : {"home", "data", "config", "proj/partials", "hand"}) fs::create_directories(root / sub);

    // The page and its partials; `cat` gets the same files in import order.
    std::vector<std::string> files;
    {
        std::string page = "<!DOCTYPE html>\n<html>\n";
        for (int v = 0; v < variables; ++v)
            page += "<!-- $var" + std::to_string(v) + " value number " + std::to_string(v) + " -->\n";
        page += "<body>\n";
        for (int i = 0; i < imports; ++i) {
            const std::string name = "part" + std::to_string(i);
            page += "  <!-- @import partials/" + name + " -->\n";
            std::string partial = "<section id=\"" + name + "\">\n";
            for (int u = 0; u < 5; ++u) {
                const int v = variables > 0 ? (i * 5 + u) % variables : 0;
                partial += "  <p class=\"item\">Lorem ipsum dolor sit amet, consectetur adipiscing elit: ";
                partial += variables > 0 ? "<!-- $var" + std::to_string(v) + " -->" : std::string("text");
                partial += "</p>\n";
            }
            partial += "</section>\n";
            const fs::path file = root / "proj/partials" / ("_" + name + ".kit");
            std::ofstream(file) << partial;
            files.push_back(file.string());
        }
        page += "</body>\n</html>\n";
        std::ofstream(root / "proj/page.kit") << page;
        files.insert(files.begin(), (root / "proj/page.kit").string());
    }
    const std::string source = (root / "proj/page.kit").string();

    bench::HeadlessApp running(root, {(root / "proj").string()});

    auto client = [&](std::vector<std::string> arguments) { return running.client(std::move(arguments), root / "proj"); };

    const bool listening = running.waitUntilListening(root / "proj");
    int status = 1;
    if (listening) {
        client({"wait", "--timeout", "60"});
        client({"files", "set", source, "--action", "compile"});
        const ProcessResult warmUp = client({"process", source, "--exactly", "--settle", "0"});
        if (warmUp.terminationStatus != 0 || warmUp.standardOutput.find("\"errorCount\":0") == std::string::npos)
            std::fprintf(stderr, "the page did not build: %s\n", warmUp.standardOutput.c_str());

        const std::string concatenated = (root / "hand/page.html").string();
        std::vector<double> roundTrip, untilLogged, byCat;
        for (int i = 0; i < iterations; ++i) {
            const double asked = referenceSeconds();
            auto start = Clock::now();
            const ProcessResult processed = client({"process", source, "--exactly", "--settle", "0"});
            roundTrip.push_back(millisecondsSince(start));
            const nlohmann::json report = nlohmann::json::parse(processed.standardOutput, nullptr, false);
            if (processed.terminationStatus != 0 || !report.is_object() || report["result"]["errorCount"] != 0) {
                std::fprintf(stderr, "process failed: %s\n", processed.standardOutput.c_str());
                break;
            }
            const auto since = std::to_string(report["result"]["cursorBefore"].get<std::uint64_t>());
            const nlohmann::json log =
                nlohmann::json::parse(client({"log", "--since", since}).standardOutput, nullptr, false);
            if (log.is_object())
                for (const auto& entry : log["result"]["entries"])
                    if (entry.value("inputPath", "") == source && entry["timestamp"].is_number())
                        untilLogged.push_back((entry["timestamp"].get<double>() - asked) * 1000.0);
            start = Clock::now();
            if (!catInto(files, concatenated)) std::fprintf(stderr, "cat failed\n");
            byCat.push_back(millisecondsSince(start));
        }
        // The compiler alone, in this process, for the share of the
        // application's own work in the round trip.
        std::vector<double> alone;
        KitEnvironment environment;
        environment.projectRootPath = (root / "proj").string();
        for (int i = 0; i < iterations; ++i) {
            auto start = Clock::now();
            KitEngine::writeOutput((root / "hand/alone.html").string(),
                                   KitEngine::expand(source, environment));
            alone.push_back(millisecondsSince(start));
        }
        std::vector<double> expandOnly;
        for (int i = 0; i < iterations; ++i) {
            auto start = Clock::now();
            KitEngine::expand(source, environment);
            expandOnly.push_back(millisecondsSince(start));
        }
        std::printf("the compiler alone: %.2f ms, of which the expansion %.2f ms\n", median(alone), median(expandOnly));
        const double a = median(untilLogged), c = median(byCat);
        std::printf("kit page with %d imports and %d variables, %d runs: through the application %.1f ms "
                    "(client's answer %.1f ms), cat %.1f ms, ratio %.2f (goal: at most 10)\n",
                    imports, variables, iterations, a, median(roundTrip), c, c > 0 ? a / c : 0.0);
        status = 0;
    } else {
        std::fprintf(stderr, "the application did not start listening\n");
    }
    running.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}

}  // namespace

int main(int argc, char** argv) { return bench::runReportingFailure("kit_bench", runBench, argc, argv); }
