#pragma once
// The real pelorin-app of this build tree, run headless for a benchmark in a
// private home below `root` (home, data and config folders of its own, no
// display, no second instance reachable), and the real `pelorin` client
// talking to it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/testing/FreePorts.h"

namespace pelorin::bench {

// The build tree's bin folder (beside the bench folder this program is in).
inline std::filesystem::path binFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using pelorin::testing::freePortPair;

class HeadlessApp {
public:
    // Starts `pelorin-app --headless` with `arguments` (project folders);
    // `environment` is added to the private one (PELORIN_PREVIEW_PORT is 0
    // unless it says otherwise).
    HeadlessApp(const std::filesystem::path& root, std::vector<std::string> arguments,
                const std::map<std::string, std::string>& environment = {}) {
        for (const char* sub : {"home", "data", "config"}) std::filesystem::create_directories(root / sub);
        environment_ = Process::currentEnvironment();
        environment_["HOME"] = (root / "home").string();
        environment_["XDG_DATA_HOME"] = (root / "data").string();
        environment_["XDG_CONFIG_HOME"] = (root / "config").string();
        environment_["PELORIN_APP"] = (root / "no-such-program").string();
        environment_["PELORIN_PREVIEW_PORT"] = "0";
        environment_.erase("DISPLAY");
        environment_.erase("WAYLAND_DISPLAY");
        for (const auto& [key, value] : environment) environment_[key] = value;

        ProcessOptions o;
        o.executable = (binFolder() / "pelorin-app").string();
        o.arguments = {"--headless"};
        o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
        o.environment = environment_;
        auto done = std::make_shared<std::promise<ProcessResult>>();
        finished_ = done->get_future();
        process_ = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });
    }
    ~HeadlessApp() { stop(); }
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    const std::map<std::string, std::string>& environment() const { return environment_; }
    int pid() const { return process_ ? process_->pid() : 0; }

    // Runs the client with `--json` in `workingDirectory`.
    ProcessResult client(std::vector<std::string> arguments, const std::filesystem::path& workingDirectory,
                         std::chrono::seconds timeout = std::chrono::seconds(120)) const {
        ProcessOptions o;
        o.executable = (binFolder() / "pelorin").string();
        o.arguments = std::move(arguments);
        o.arguments.push_back("--json");
        o.environment = environment_;
        o.workingDirectory = workingDirectory.string();
        o.timeout = timeout;
        return Process::runSync(o);
    }

    // Milliseconds `pelorin process <file> --exactly --settle 0` took; a
    // failure is printed.
    double timeProcess(const std::filesystem::path& file, const std::filesystem::path& workingDirectory) const {
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult processed = client({"process", file.string(), "--exactly", "--settle", "0"}, workingDirectory);
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (processed.terminationStatus != 0)
            std::fprintf(stderr, "process failed: %s\n", processed.standardOutput.c_str());
        return milliseconds;
    }

    // True once the agent interface answers (within 20 seconds).
    bool waitUntilListening(const std::filesystem::path& workingDirectory) const {
        for (int i = 0; i < 400; ++i) {
            if (client({"status"}, workingDirectory).terminationStatus == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Asks the application to quit; kills it when it has not within a
    // minute. Gives what it wrote to standard error.
    std::string stop() {
        if (!process_) return {};
        process_->terminate(SIGTERM);
        std::string errors;
        if (finished_.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
            errors = finished_.get().standardError;
        else
            process_->terminate(SIGKILL);
        process_.reset();
        return errors;
    }

private:
    std::map<std::string, std::string> environment_;
    std::shared_ptr<Process> process_;
    std::future<ProcessResult> finished_;
};

}  // namespace pelorin::bench
