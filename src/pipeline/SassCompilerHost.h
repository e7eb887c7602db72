#pragma once
// Warm Dart Sass compilers: the engines' runtime started with the snapshot
// as `--embedded`, kept running, and given compilations over its standard
// input and output (SassEmbeddedWire). One compiler runs many compilations
// at once, each under an id of its own, so that a save does not pay the
// runtime's start and a whole build compiles many files per process.
//
// A compiler is kept per working folder and environment: the paths in its
// messages are relative to its folder, as they are for a command line run
// in the input's folder. At most `maximumCompilers` run at once; an idle one
// of another folder makes room, else a compilation waits for one to be idle.
//
// A compiler that dies, breaks the protocol, or does not answer within a
// compilation's time limit is ended; compile() then gives nothing for every
// compilation it was running, and the callers build their files with the
// command line instead, so no file is dropped. A compiler left idle for
// `idleLimit` (warmToolIdleLimit()) ends, giving back its memory; the next
// compilation starts one again.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/SassEmbeddedWire.h"

namespace pelorin {

class SassCompilerHost {
  public:
    struct Compilation {
        SassEmbeddedWire::CompileRequest request;
        std::string workingDirectory;
        std::map<std::string, std::string> environment;
    };

    struct Result {
        bool succeeded = false;
        std::string css;
        std::string sourceMap;  // the compiler's JSON, sources as absolute URLs
        // What the command line would have printed on standard error: the
        // warnings, @debug lines and the error, in order.
        std::string messages;
        bool failureHasSpan = false;
    };

    SassCompilerHost(std::string dartPath, std::string snapshotPath, std::size_t maximumCompilers,
                     std::chrono::milliseconds idleLimit = std::chrono::minutes(5));
    // Ends every compiler.
    ~SassCompilerHost();
    SassCompilerHost(const SassCompilerHost&) = delete;
    SassCompilerHost& operator=(const SassCompilerHost&) = delete;

    // The process-wide host for the engines' Dart Sass, or nothing when warm
    // tools are off ($PELORIN_WARM_TOOLS is 0) or the compiler is missing.
    static SassCompilerHost* shared();

    const std::string& dartPath() const { return dartPath_; }
    const std::string& snapshotPath() const { return snapshotPath_; }

    // Runs the compilation and blocks until it is answered; nothing when the
    // compiler could not answer it (see above), `timedOut` (when given) then
    // telling whether the time limit passed. A time limit of zero or less
    // means none. A stop requested ends the compiler, as a time limit that
    // passed does, and gives nothing.
    std::optional<Result> compile(const Compilation& compilation, std::chrono::milliseconds timeLimit,
                                  std::stop_token stop = {}, bool* timedOut = nullptr);

    // The most of a compilation's messages that is kept: past it the first
    // and last halves, with a line between them that says how much was left
    // out, as for a command line's standard error (and as much).
    static constexpr std::size_t keptMessagesHalf = std::size_t{4} * 1024 * 1024;
    // A message from the compiler larger than this ends it: its files are
    // then built on the command line, which writes its output itself.
    static constexpr std::size_t maximumMessageSize = std::size_t{256} * 1024 * 1024;

    // Ends the compilers whose working folder is `folder` or lies below it
    // (its project is going): what they were compiling gets nothing.
    void endCompilersBelow(const std::string& folder);

    // The process ids of the running compilers (tests).
    std::vector<int> compilerPids() const;

  private:
    struct Compiler;
    struct Pending;
    std::shared_ptr<Compiler> compilerFor(const Compilation& compilation, std::unique_lock<std::mutex>& lock);
    std::shared_ptr<Compiler> startCompiler(const Compilation& compilation);
    void readReplies(const std::shared_ptr<Compiler>& compiler);
    // With the mutex held: stops giving the compiler work and kills it.
    void endLocked(const std::shared_ptr<Compiler>& compiler);
    void joinEnded();
    // Ends each compiler idle for the idle limit, until stopped.
    void endIdleCompilers(const std::stop_token& stop);

    const std::string dartPath_;
    const std::string snapshotPath_;
    const std::size_t maximumCompilers_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a reply came, or a compiler went idle or away
    std::vector<std::shared_ptr<Compiler>> compilers_;  // running and taking work
    std::vector<std::shared_ptr<Compiler>> ended_;      // whose reader is yet to be joined
    std::uint32_t nextId_ = 1;
    const std::chrono::milliseconds idleLimit_;
    std::condition_variable_any wentIdle_;
    std::uint64_t timesWentIdle_ = 0;
    std::jthread idleWatch_;  // last: it uses everything above
};

}  // namespace pelorin
