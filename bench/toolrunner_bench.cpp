// What the tool runner adds to a tool run: each iteration runs the same
// command by hand (posix_spawn, both pipes read with poll, waitpid), through
// ToolRunner::runBlocking and through the awaitable ToolRunner::run (resumed
// on the main loop), one right after the other, so that the machine's load
// weighs on all three alike. "x_hand_blocking" and "x_hand_async" are the
// runner's times over the hand-made run's (goal: within 1.05).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "platform/Process.h"

namespace pelorin {
namespace {

using Clock = std::chrono::steady_clock;

// The command of each row.
ToolRunner::Request command(int row) {
    ToolRunner::Request r;
    r.environment = Process::currentEnvironment();
    switch (row) {
        case 0:  // the smallest tool there is
            r.executablePath = "/bin/true";
            break;
        case 1:  // a node tool that prints a little
            r.executablePath = BundledTools::nodeExecutablePath();
            r.arguments = {"--version"};
            break;
        default:  // a node tool that writes a megabyte on each pipe
            r.executablePath = BundledTools::nodeExecutablePath();
            r.arguments = {"-e",
                           "const b = 'x'.repeat(1 << 20); process.stdout.write(b); process.stderr.write(b);"};
            break;
    }
    return r;
}

// posix_spawn with stdin from /dev/null and both outputs read to their end.
std::size_t runByHand(const ToolRunner::Request& request) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> args{request.executablePath};
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    envStrings.reserve(request.environment.size());
    for (const auto& [k, v] : request.environment) envStrings.push_back(std::string(k).append("=").append(v));
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, request.executablePath.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    std::size_t bytes = 0;
    if (rc == 0) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open = 2;
        char buffer[65536];
        std::string collected[2];
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    collected[i].append(buffer, static_cast<std::size_t>(n));
                } else {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        bytes = collected[0].size() + collected[1].size();
    }
    ::close(out[0]);
    ::close(err[0]);
    return bytes;
}

std::size_t runAwaited(const ToolRunner::Request& request) {
    std::optional<ToolRunner::Result> result;
    QEventLoop loop;
    ToolRunner::run(request).start([&](ToolRunner::Result r) {
        result = std::move(r);
        loop.quit();
    });
    if (!result) loop.exec();
    return result->standardOutput.size() + result->standardError.size();
}

void BM_ToolRunAgainstHand(benchmark::State& state) {
    const ToolRunner::Request request = command(static_cast<int>(state.range(0)));
    double hand = 0, blocking = 0, awaited = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bytes = runByHand(request);
        auto t1 = Clock::now();
        ToolRunner::Result r = ToolRunner::runBlocking(request);
        auto t2 = Clock::now();
        std::size_t awaitedBytes = runAwaited(request);
        auto t3 = Clock::now();
        if (r.standardOutput.size() + r.standardError.size() != bytes || awaitedBytes != bytes)
            state.SkipWithError("the runs disagree");
        hand += std::chrono::duration<double>(t1 - t0).count();
        blocking += std::chrono::duration<double>(t2 - t1).count();
        awaited += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["hand_ms"] = hand / n * 1000.0;
    state.counters["blocking_ms"] = blocking / n * 1000.0;
    state.counters["async_ms"] = awaited / n * 1000.0;
    state.counters["x_hand_blocking"] = blocking / hand;
    state.counters["x_hand_async"] = awaited / hand;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ToolRunAgainstHand)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->MinTime(2.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelorin
