#pragma once
// What the step benchmarks share: a private folder with a project ("proj")
// and a folder for the tool run by hand ("hand"), the real application
// serving the project, and the step timed through the application and by
// hand alternately, so that the machine's load weighs on both alike.
//
//   <name>_bench [runs [size]]   (runs: at least 3, 15 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "pipeline/ToolRunner.h"
#include "support/BenchSupport.h"
#include "support/HeadlessApp.h"

namespace pelorin::bench {

class StepBench {
public:
    // The folder is named after `name`; the generated source's size is the
    // second argument, `defaultSize` without one.
    StepBench(const char* name, int argc, char** argv, int defaultSize)
        : iterations_(argc > 1 ? std::max(3, std::atoi(argv[1])) : 15),
          size_(argc > 2 ? std::atoi(argv[2]) : defaultSize),
          root_(makeTempFolder(name)) {
        for (const char* sub : {"proj", "hand"}) std::filesystem::create_directories(root_ / sub);
    }
    // Stops the application and removes the folder.
    ~StepBench() {
        app_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    StepBench(const StepBench&) = delete;
    StepBench& operator=(const StepBench&) = delete;

    int iterations() const { return iterations_; }
    int size() const { return size_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path project() const { return root_ / "proj"; }
    std::filesystem::path hand() const { return root_ / "hand"; }
    // The application's environment, for the tool run by hand.
    const std::map<std::string, std::string>& environment() const { return app_->environment(); }
    // The application's process id (0 before start()).
    int pid() const { return app_ ? app_->pid() : 0; }

    // Starts the application on the project (write its files first) and
    // waits for it to list them; false, said on standard error, when it
    // does not start listening.
    bool start() {
        app_.emplace(root_, std::vector<std::string>{project().string()});
        if (!app_->waitUntilListening(project())) {
            std::fprintf(stderr, "the application did not start listening\n");
            return false;
        }
        client({"wait", "--timeout", "60"});
        return true;
    }

    // The client run in the project.
    ProcessResult client(std::vector<std::string> arguments) const {
        return app_->client(std::move(arguments), project());
    }
    // Gives `file` the action compile with `choices` ("key=value").
    void compileWith(const std::filesystem::path& file, std::vector<std::string> choices) const {
        std::vector<std::string> arguments{"files", "set", file.string(), "--action", "compile"};
        arguments.insert(arguments.end(), choices.begin(), choices.end());
        client(std::move(arguments));
    }
    // Milliseconds the application took to process `file`.
    double timeProcess(const std::filesystem::path& file) const { return app_->timeProcess(file, project()); }

    struct Medians {
        double throughApp = 0;
        double byHand = 0;
    };
    // Processes `source` once to warm up, then through the application and
    // by hand `iterations()` times each, alternately; `eachRound` runs after
    // each pair. A failed run by hand is said on standard error.
    Medians timeAlternately(const std::filesystem::path& source, const ToolRunner::Request& byHand,
                            const std::function<void()>& eachRound = {}) const {
        client({"process", source.string(), "--exactly", "--settle", "0"});
        std::vector<double> app, hand;
        for (int i = 0; i < iterations_; ++i) {
            app.push_back(timeProcess(source));
            const auto start = std::chrono::steady_clock::now();
            const ToolRunner::Result r = ToolRunner::runBlocking(byHand);
            if (r.terminationStatus != 0)
                std::fprintf(stderr, "the tool failed: %s\n", r.standardOutput.c_str());
            const auto took = std::chrono::steady_clock::now() - start;
            hand.push_back(std::chrono::duration<double, std::milli>(took).count());
            if (eachRound) eachRound();
        }
        return {median(app), median(hand)};
    }

    // "<tool> <size> <unit>, <runs> runs: through the application …, by hand
    // …, ratio …".
    void report(const char* tool, const char* unit, const Medians& m) const {
        std::printf("%s %d %s, %d runs: through the application %.1f ms, by hand %.1f ms, ratio %.3f\n", tool,
                    size_, unit, iterations_, m.throughApp, m.byHand,
                    m.byHand > 0 ? m.throughApp / m.byHand : 0.0);
    }

private:
    int iterations_;
    int size_;
    std::filesystem::path root_;
    std::optional<HeadlessApp> app_;
};

}  // namespace pelorin::bench
