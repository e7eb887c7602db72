/*
 * Compiles Markdown by sending JSON requests to service connections and turning their replies into
 * outcomes. A plan copies paths, format and option flags out of the file; when run, it waits its
 * turn for one of the compile connections, makes the blocking call on a worker thread and then
 * passes the connection on. Rendering for display has a connection of its own and does not queue
 * behind compiles. The shared state sits behind a shared pointer, because a compile in progress
 * can outlast the engine, and its queue belongs to the main thread.
 */
#include "pipeline/MarkdownEngine.h"

#include <unistd.h>

#include <algorithm>
#include <coroutine>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "pipeline/MarkdownServiceConnection.h"
#include "pipeline/StepContext.h"
#include "platform/Json.h"
#include "platform/UsableProcessors.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;

struct MarkdownEngine::State {
    State(const std::string& servicePath, std::chrono::milliseconds limit, int compileServices)
        : display(std::make_shared<MarkdownServiceConnection>(servicePath)), timeLimit(limit) {
        // A count of zero or less still creates one service; with none, a request would wait
        // forever. Both lists grow together, so an index means the same service in each.
        for (int i = 0; i < std::max(compileServices, 1); ++i) {
            compiling.push_back(std::make_shared<MarkdownServiceConnection>(servicePath));
            free.push_back(true);
        }
    }

    std::vector<std::shared_ptr<MarkdownServiceConnection>> compiling;
    std::shared_ptr<MarkdownServiceConnection> display;
    std::chrono::milliseconds timeLimit;
    // Which compile services are free, and who waits for one (main thread
    // only). A waiter is handed the index of the service it gets.
    std::vector<bool> free;
    // The pointer leads into the awaiter inside the suspended coroutine, which stays in place
    // until the handle is resumed. The index must therefore be written before resuming.
    struct Waiter {
        std::coroutine_handle<> handle;
        std::size_t* service;
    };
    std::deque<Waiter> waiters;
};

namespace {

using State = MarkdownEngine::State;

// Waits until a compile service is free and no earlier request waits, then
// holds that service.
struct TakeService {
    State& state;
    std::size_t service = 0;
    bool await_ready() {
        // A new request lines up behind those already waiting, which keeps the order first come,
        // first served.
        if (!state.waiters.empty()) return false;
        for (std::size_t i = 0; i < state.free.size(); ++i) {
            if (!state.free[i]) continue;
            state.free[i] = false;
            service = i;
            return true;
        }
        return false;
    }
    // Nothing is held yet at this point. The releasing side fills in the index through this
    // address, and await_resume then returns it.
    void await_suspend(std::coroutine_handle<> h) { state.waiters.push_back({h, &service}); }
    std::size_t await_resume() const noexcept { return service; }
};

// Hands the service to the oldest waiter (it stays held) or frees it.
void releaseService(State& state, std::size_t service) {
    if (state.waiters.empty()) {
        state.free[service] = true;
        return;
    }
    const State::Waiter next = state.waiters.front();
    state.waiters.pop_front();
    *next.service = service;
    // Resuming through the main loop lets the releasing coroutine finish its own work first
    // instead of running the waiter nested inside it.
    MainLoop::post([handle = next.handle] { handle.resume(); });
}

EngineOutcome outcomeFor(const MarkdownServiceConnection::Answer& answer, std::chrono::milliseconds limit) {
    using F = MarkdownServiceConnection::Failure;
    switch (answer.failure) {
        case F::launchFailed:
            return EngineOutcome::failure(MarkdownEngine::failedToLaunchMessage);
        case F::died:
            return EngineOutcome::failure(MarkdownEngine::fatalErrorMessage);
        case F::timedOut:
            // The cast to seconds drops the fraction, so a limit of 1500 ms is reported as 1.
            return EngineOutcome::failure(
                "The Markdown compiler did not finish this file within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                " seconds and was stopped. Make sure the file is not malformed.");
        case F::none:
            break;
    }
    // A missing reply is parsed as empty text. Whatever does not parse to a dictionary ends as a
    // default outcome, not as a failure message.
    const auto reply = parseJson(answer.reply.value_or(""));
    if (!reply || !reply->dictionaryPtr()) return EngineOutcome{};
    return EngineOutcome::fromServiceReply(*reply->dictionaryPtr());
}

std::string compileRequestJson(const MarkdownCompileRequest& request) {
    nlohmann::json info;
    info["inputFilePath"] = request.inputPath;
    info["outputFilePath"] = request.outputPath;
    info["outputFormat"] = request.outputFormat;
    info["optionsFlag"] = request.optionsFlag;
    // Plans always have a project folder, but a request given directly to compile may leave it
    // empty, and the key is then omitted.
    if (!request.projectFolder.empty()) info["projectFolderPath"] = request.projectFolder;
    info["resultInfoDict"] = {{"resultType", -1}, {"resultMessages", nlohmann::json::array()}};
    // The replace handler puts a replacement character where a string is not valid UTF-8; the
    // default handler would throw.
    return nlohmann::json{{"method", "compile"}, {"info", info}}.dump(-1, ' ', false,
                                                                      nlohmann::json::error_handler_t::replace);
}

// Takes the state by value, so the coroutine itself keeps the connections and the queue alive
// until it ends, even if the engine is destroyed meanwhile. Start it on the main thread, which
// owns the queue.
Task<EngineOutcome> compileInTurn(std::shared_ptr<State> state, MarkdownCompileRequest request) {
    const std::size_t service = co_await TakeService{*state};
    MarkdownServiceConnection::Answer answer;
    try {
        auto work = runOn(WorkerPool::toolWaits(),
                          [connection = state->compiling[service], text = compileRequestJson(request),
                           limit = state->timeLimit] { return connection->call(text, limit); });
        // An exception is recorded as a died service rather than passed on, so the release below
        // is still reached. Leaving early would keep the service held and stall those waiting for
        // it.
        answer = co_await work;
    } catch (...) {
        answer.failure = MarkdownServiceConnection::Failure::died;
    }
    releaseService(*state, service);
    co_return outcomeFor(answer, state->timeLimit);
}

// Takes a strong reference only once the plan runs. If the engine is gone by then, the result is a
// default outcome and no service is called.
Task<EngineOutcome> compileIfAlive(std::weak_ptr<State> weak, MarkdownCompileRequest request) {
    std::shared_ptr<State> state = weak.lock();
    if (!state) co_return EngineOutcome{};
    Task<EngineOutcome> compiled = compileInTurn(std::move(state), std::move(request));
    co_return co_await compiled;
}

}  // namespace

MarkdownEngine::MarkdownEngine(const std::string& servicePath, std::chrono::milliseconds timeLimit,
                               int compileServices)
    : state_(std::make_shared<State>(servicePath, timeLimit, compileServices)) {}

// Running compiles may still own the state, so dropping the engine's reference need not end the
// connections; they are stopped explicitly.
MarkdownEngine::~MarkdownEngine() {
    // A request still waiting for its service ends now.
    for (const auto& service : state_->compiling) service->stop();
    state_->display->stop();
}

// A non-empty environment variable wins. Otherwise the service is looked for beside the running
// program: /opt/app/bin/main gives /opt/app/bin/pelorin-markdown. If the link cannot be read, the
// path is empty and the bare file name remains.
std::string MarkdownEngine::defaultServicePath() {
    if (const char* overridden = std::getenv("PELORIN_MARKDOWN_SERVICE"); overridden && *overridden)
        return overridden;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "pelorin-markdown").string();
}

// Keeps the count between 1 and 8: 0 processors give 1, 4 give 4 and 16 give 8.
int MarkdownEngine::defaultCompileServiceCount() {
    const unsigned processors = usableProcessorCount();
    return static_cast<int>(std::clamp(processors, 1u, 8u));
}

// Valid indexes run from 0 to one less than the number of compile services; others give 0.
int MarkdownEngine::compileServicePid(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= state_->compiling.size()) return 0;
    return state_->compiling[static_cast<std::size_t>(index)]->pid();
}

// Translates the stored format number into the service's numbering, which differs: 3 becomes 4 and
// 4 becomes 3. An absent or unlisted value, such as 5, becomes 0.
std::int32_t MarkdownEngine::serviceFormat(std::optional<std::int64_t> outputFormat) {
    switch (outputFormat.value_or(0)) {
        case 2:
            return 2;
        case 3:
            return 4;
        case 4:
            return 3;
        case 6:
            return 5;
        case 9:
            return 11;
        case 11:
            return 6;
        case 12:
            return 7;
        case 13:
            return 8;
        case 14:
            return 1;
        default:
            return 0;
    }
}

// Compatibility mode returns a fixed set of flags and ignores the other options. Otherwise bits
// are combined: a complete document with no further option set gives 0x2 | 0x20 | 0x80 | 0x2000 =
// 0x20A2, and enabling footnotes makes that 0x20B2.
std::int64_t MarkdownEngine::parserExtensions(const LPFileMARKDOWN& file) {
    if (file.useCompatibilityMode().value_or(false)) return 0x121;
    std::int64_t value =
        file.outputStyleOr(MarkdownOutputStyle::completeDocument) == MarkdownOutputStyle::completeDocument
            ? 0x2
            : 0x4;
    const auto critic = file.criticStyle();
    // The two styles share bit 0x200 and differ in 0x400 and 0x800; other values add nothing.
    if (critic == 1) value |= 0x600;
    if (critic == 2) value |= 0xA00;
    if (file.enableFootnotes().value_or(false)) value |= 0x10;
    if (file.enableSmartQuotes().value_or(false)) value |= 0x8;
    // Labels and metadata work the other way round from their neighbours: the bit is set when the
    // option is off or was never stored.
    if (!file.enableLabels().value_or(false)) value |= 0x20;
    if (!file.parseMetadata().value_or(false)) value |= 0x80;
    if (file.maskEmailAddresses().value_or(false)) value |= 0x100;
    if (file.randomFootnoteNumbers().value_or(false)) value |= 0x1000;
    if (file.processHTML().value_or(false)) value |= 0x40;
    value |= 0x2000;
    return value;
}

EngineStepPlan MarkdownEngine::makePlan(const LPFileMARKDOWN& file,
                                        const std::optional<std::string>& outputPath) {
    const auto input = file.inputFullPath();
    // An output path passed in takes precedence over the file's own.
    const auto output = outputPath ? outputPath : file.outputFullPath();
    if (!input || !output) return EngineStepPlan::failure(missingPathsMessage);
    LPProject* project = file.parentProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    const std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath || rootPath->empty()) return EngineStepPlan::failure(missingPathsMessage);
    MarkdownCompileRequest request{*input, *output, serviceFormat(file.outputFormat()), parserExtensions(file),
                                   *rootPath};
    // A weak reference keeps a plan that has not run from holding the services after the engine is
    // gone. The request is a copy, so later changes to the file do not affect it.
    std::weak_ptr<State> weak = state_;
    return EngineStepPlan::runInProcess([weak, request] { return compileIfAlive(weak, request); });
}

Task<EngineOutcome> MarkdownEngine::compile(MarkdownCompileRequest request) {
    Task<EngineOutcome> compiled = compileInTurn(state_, std::move(request));
    co_return co_await compiled;
}

// Gives no value when the call throws, when no reply comes, or when the reply is not a dictionary
// with a string under htmlString.
Task<std::optional<std::string>> MarkdownEngine::renderForDisplay(std::string markdown) {
    // Copied before the first wait, so nothing after it depends on the engine still existing.
    std::shared_ptr<State> state = state_;
    MarkdownServiceConnection::Answer answer;
    try {
        const std::string text =
            nlohmann::json{{"method", "renderForUI"}, {"info", {{"inputMD", markdown}}}}.dump(
                -1, ' ', false, nlohmann::json::error_handler_t::replace);
        auto work =
            runOn(WorkerPool::toolWaits(), [connection = state->display, text, limit = state->timeLimit] {
                return connection->call(text, limit);
            });
        answer = co_await work;
    } catch (...) {
        co_return std::nullopt;
    }
    if (!answer.reply) co_return std::nullopt;
    const auto reply = parseJson(*answer.reply);
    if (!reply || !reply->dictionaryPtr()) co_return std::nullopt;
    const auto& dictionary = *reply->dictionaryPtr();
    const auto it = dictionary.find("htmlString");
    if (it == dictionary.end() || !it->second.stringPtr()) co_return std::nullopt;
    co_return *it->second.stringPtr();
}

EngineStepPlan MarkdownEngine::makePlan(const StepContext& context) {
    return context.services.markdownEngine->makePlan(context.fileAs<LPFileMARKDOWN>(),
                                                     context.step.outputPath);
}

}  // namespace pelorin
