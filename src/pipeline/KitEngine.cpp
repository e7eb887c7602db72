/*
 * Plans and runs the compilation of one page: the plan gathers paths and settings from the
 * project, and its job expands the page on a separate thread, calls the replacement hook on the
 * main thread and writes the output through the shared worker pool. Each stage starts after the
 * one before has finished, and an expansion without code ends the job before the hook and the
 * write. While expanding, a page may need another file built; its thread then blocks on a future
 * that work posted to the main loop fulfils, so the main thread must stay free to run that work.
 */
#include "pipeline/KitEngine.h"

#include <filesystem>
#include <future>
#include <new>
#include <system_error>
#include <thread>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/OutputPlacement.h"
#include "pipeline/StepContext.h"
#include "platform/AtomicFile.h"
#include "platform/MainLoop.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;

// Awaitable: runs `fn` on a new thread of its own, then resumes the
// awaiting coroutine on the main thread. Unlike the shared worker pool, a
// compilation that waits for the main thread ("@compile") can never hold a
// worker the build it waits for needs.
template <class R>
struct OwnThreadAwaiter {
    std::function<R()> fn;
    // Filled on the other thread before the resume is posted and read after the resume, so the two
    // threads do not touch it at the same time and no lock is needed.
    std::optional<R> value;

    bool await_ready() const noexcept { return false; }
    // The closure keeps a pointer to this awaiter, which has to stay in place until the resume; a
    // local of the suspended coroutine does. An exception leaving fn on the new thread would end
    // the process, so fn must catch its own.
    void await_suspend(std::coroutine_handle<> handle) {
        auto work = [this, handle] {
            value.emplace(fn());
            MainLoop::post([handle] { handle.resume(); });
        };
        try {
            // Detached because nobody joins it: the posted resume is the sign that it has
            // finished. The thread gets a copy of the closure, which leaves the original usable in
            // the handler below.
            std::thread(work).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the shared pool still serves.
            WorkerPool::shared().async(work);
        }
    }
    // Moves the value out, so an awaiter serves for one co_await.
    R await_resume() { return std::move(*value); }
};

const char* const outOfMemoryMessage =
    "Compiling failed because the page and what it imports need more memory than there is to give.";

}  // namespace

Task<KitCompileStatementOutcome> KitEngine::nothingToCompile() {
    co_return KitCompileStatementOutcome::producedNothing();
}

// The returned function blocks its caller until the main loop has run the task. Called on the main
// thread it would wait for work that this same thread has to do, and never return.
KitEnvironment::CompileStatement KitEngine::waitingOnMainThread(
    std::function<Task<KitCompileStatementOutcome>(std::string path)> compile) {
    return [compile = std::move(compile)](const std::string& path) {
        // Shared, because the posted closure and both callbacks need the promise after this
        // function's caller has begun to wait. Were every copy dropped unanswered, get would throw
        // std::future_error, which compile turns into a failed page.
        auto answer = std::make_shared<std::promise<KitCompileStatementOutcome>>();
        std::future<KitCompileStatementOutcome> answered = answer->get_future();
        MainLoop::post([compile, path, answer] {
            Task<KitCompileStatementOutcome> task = compile(path);
            task.start([answer](KitCompileStatementOutcome outcome) { answer->set_value(std::move(outcome)); },
                       [answer](const std::exception_ptr&) {
                           // A task that throws still has to answer, or the expansion would not
                           // get a result to report.
                           answer->set_value(KitCompileStatementOutcome::producedNothing());
                       });
        });
        return answered.get();
    };
}

EngineOutcome KitEngine::writeOutput(const std::string& outputPath, const KitCompileResult& result) {
    std::error_code ec;
    // symlink_status looks at the path itself, so a link to a folder does not count as a folder
    // here. With the error code, a path that does not exist yet raises no exception.
    if (fs::is_directory(fs::symlink_status(outputPath, ec)))
        return EngineOutcome::failure(
            "Compiling failed because the output could not be written to this path: " + outputPath +
            " Check permissions and try again.");
    // Below the project, through its folders opened without following a
    // link (one swapped in after the output was planned leads nowhere).
    std::string error;
    if (!OutputPlacement::write(outputPath, result.compiledCode.value_or(std::string()), true, &error)) {
        // The cause is worked out after the failure: if the parent is not a folder now, the folder
        // is blamed, otherwise the file. For blocker/page.html with blocker a plain file, the
        // message names blocker.
        const fs::path folder = fs::path(outputPath).parent_path();
        if (!folder.empty() && !fs::is_directory(folder, ec))
            return EngineOutcome::failure(
                "Compiling failed because this output folder could not be created: " + folder.string());
        return EngineOutcome::failure("Compiling failed because the output could not be written to this path: " +
                                      outputPath + " Check permissions and try again.");
    }
    return EngineOutcome::withResult(result.resultType, result.messages);
}

// The arguments are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first suspension.
Task<EngineOutcome> KitEngine::compile(std::string inputPath, std::string outputPath,
                                       KitEnvironment environment, WillReplaceFile willReplaceFile) {
    OwnThreadAwaiter<KitCompileResult> expanding{
        [inputPath, environment] {
            // Out of memory, the page fails, not the application.
            try {
                return expand(inputPath, environment);
            } catch (const std::bad_alloc&) {
                KitCompileResult failed;
                failed.fail(outOfMemoryMessage);
                return failed;
            } catch (const std::exception& error) {
                KitCompileResult failed;
                failed.fail(std::string("Compiling failed: ") + error.what());
                return failed;
            }
        },
        {}};
    KitCompileResult result = co_await expanding;
    // A result without code is reported as an error whatever its type says, and the existing
    // output is left alone.
    if (result.resultType == LPCompilerResultType::error || !result.compiledCode)
        co_return EngineOutcome::withResult(LPCompilerResultType::error, result.messages);
    std::error_code ec;
    // Asked just before the write and for an existing regular file alone: a new output, a folder
    // or a link does not trigger the hook.
    if (willReplaceFile && fs::is_regular_file(fs::symlink_status(outputPath, ec))) willReplaceFile(outputPath);
    auto writing = runOn(WorkerPool::shared(), [outputPath, result = std::move(result)] {
        return writeOutput(outputPath, result);
    });
    EngineOutcome outcome = co_await writing;
    co_return outcome;
}

EngineStepPlan KitEngine::makePlan(const LPFileKIT& file, const std::string& outputPath,
                                   KitEnvironment::CompileStatement compileStatement,
                                   WillReplaceFile willReplaceFile) {
    const std::optional<std::string> input = file.inputFullPath();
    const std::optional<std::string> fileOutput = file.outputFullPath();
    LPProject* project = file.parentProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    const std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!input || input->empty() || !fileOutput || fileOutput->empty() || outputPath.empty() || !rootPath ||
        rootPath->empty())
        return EngineStepPlan::failure(missingPathsMessage);
    // The job below captures this copy and the paths, not the file or project objects, so it does
    // not read the model while it runs.
    KitEnvironment environment;
    environment.frameworkPaths = ImportGraphWalks::activeFrameworkPaths(project);
    environment.projectRootPath = *rootPath;
    environment.compileStatement = std::move(compileStatement);
    return EngineStepPlan::runInProcess(
        [input = *input, outputPath, environment = std::move(environment), hook = std::move(willReplaceFile)] {
            return compile(input, outputPath, environment, hook);
        });
}

EngineStepPlan KitEngine::makePlan(const StepContext& context) {
    auto compileFile = context.services.processFileForKitCompileStatement;
    // Held weakly, so a waiting plan does not keep the build's group alive. If the group is gone
    // when a statement asks for a file, the answer is that nothing was produced.
    std::weak_ptr<BuildTaskGroup> asking = context.liveGroup().shared_from_this();
    // Returns the task instead of using co_return, so this is a plain function and not a
    // coroutine; its captures need not outlive the call.
    auto compile = [compileFile, asking](std::string path) -> Task<KitCompileStatementOutcome> {
        auto group = asking.lock();
        if (!compileFile || !group) return nothingToCompile();
        return compileFile(std::move(path), std::move(group));
    };
    std::function<void(const std::string&)> skip = context.services.skipNextChange;
    return makePlan(context.fileAs<LPFileKIT>(), context.step.outputPath,
                    waitingOnMainThread(std::move(compile)), [skip](const std::string& path) {
                        if (skip) skip(path);
                    });
}

}  // namespace pelorin
