#pragma once
// For the tests of steps that run real tools: a fresh folder per test, files
// in and out, a step's outcome table, a step's node template run as the step
// runs it, the same tool run by hand, and a disk that fills up.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/BundledTools.h"
#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin::testing {

// `prefix` with a quote, "${x}", backquotes and a space added: the name of a
// temporary folder that would break a script that had its values pasted in.
inline std::string scriptBreakingName(const std::string& prefix) { return prefix + "it's \"${x}\"` `"; }

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeAll(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// While it lives, a write that would make any file larger than `bytes`
// fails (EFBIG) as a write to a full disk fails, in this process and in the
// tools it starts, which inherit the limit; SIGXFSZ is ignored meanwhile,
// as node ignores it, so that the writer hears of it as an error.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The request a step makes to run one of our node templates in `root`,
// its parameters as JSON, writing under root/out.
inline ToolRunner::Request nodeTemplateRequest(const std::filesystem::path& root, const char* name,
                                               const char* extension, const char* description,
                                               const char* inputType, const nlohmann::json& parameters) {
    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    request.arguments = {std::string("--input-type=") + inputType};
    const auto node = ScriptTemplate(name, extension, description).nodeArguments(parameters.dump());
    request.arguments.insert(request.arguments.end(), node.begin(), node.end());
    request.workingDirectory = root.string();
    request.environment = BundledTools::launchEnvironment({{"PATH", "/usr/bin:/bin"}});
    request.outputFolderToCreate = (root / "out").string();
    return request;
}

// A tool's exit status and standard error (and output), and the outcome a
// step makes of them: its type and its one message.
struct OutcomeCase {
    int status;
    std::string standardError;
    LPCompilerResultType type;
    std::string message;
    std::string standardOutput = {};
};

// Checks `outcomeFor` (a step's ToolRunner::Result -> EngineOutcome) on
// each case.
template <class OutcomeFor>
void expectOutcomes(OutcomeFor outcomeFor, const std::vector<OutcomeCase>& cases) {
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.message);
        ToolRunner::Result result;
        result.terminationStatus = c.status;
        result.standardOutput = c.standardOutput;
        result.standardError = c.standardError;
        const EngineOutcome outcome = outcomeFor(result);
        EXPECT_EQ(outcome.resultType, c.type);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    }
}

// The plan runs nothing and fails with `message`.
inline void expectPlanFailure(const EngineStepPlan& plan, const std::string& message) {
    ASSERT_TRUE(plan.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(plan.value).message, message);
}

// Runs a step's task on the main loop and gives its outcome.
inline EngineOutcome awaitOutcome(Task<EngineOutcome> task) {
    std::optional<EngineOutcome> outcome;
    task.start([&](EngineOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(runLoopUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    return outcome.value_or(EngineOutcome{});
}

// Runs `script` with the engines' node by hand; its arguments are the
// engines' node_modules folder, then `arguments`. Gives what it printed.
inline std::string nodeByHand(const std::string& script, const std::vector<std::string>& arguments) {
    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    request.arguments = {"-e", script, "--", BundledTools::nodeModulesFolderPath()};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    const ToolRunner::Result result = ToolRunner::runBlocking(request);
    EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
    return result.standardOutput;
}

}  // namespace pelorin::testing
