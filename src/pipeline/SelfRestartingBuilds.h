#pragma once
// Builds that keep starting themselves again: a file whose tools write into
// the project (a plug-in that rewrites a file the stylesheet imports, say)
// is built anew by the change the watcher sees, which writes again, for
// ever. A file's builds are remembered by when they ran; a rebuild that only
// changes written while the file's own build ran would start is one more
// round. After a few rounds in a row the file waits: its rebuilds for such
// changes are put off until its changes have calmed down, and then it is
// built once more on its own. A change written while that quiet build runs
// can only be the build's own: the file is stopped, and said to be, until a
// change made while it is not building (a save) comes. Saves that land
// while the file builds count as rounds too, but the quiet build that
// follows them builds what was saved last and finds nothing written while
// it runs. Times are the file system's clock (nanoseconds since the epoch).
// Main thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace pelorin {

class SelfRestartingBuilds {
public:
    // Rounds in a row after which the file is stopped.
    static constexpr int kMostRounds = 10;
    // How long a build is remembered after it ended.
    static constexpr std::int64_t kMemoryNanoseconds = std::int64_t{30} * 1000 * 1000 * 1000;

    static std::int64_t now();

    // A build of the file at `path` starts or ends at `at`.
    void started(const std::string& path, std::int64_t at);
    void ended(const std::string& path, std::int64_t at);

    enum class Verdict {
        build,
        wait,     // not now: built once its changes calm down (quietRound)
        stopNow,  // its quiet build restarted it too: stopped, say so
        stopped,  // stopped before
    };
    // The file at `path` would be built again, at `at`, because `written`
    // changed at `modified`: one call per rebuild, with a change made while
    // the file was not building when there is one.
    Verdict rebuild(const std::string& path, const std::string& written, std::int64_t modified,
                    std::int64_t at);
    // The file's changes have calmed down: true when it waits, and its
    // build starting now (not asked about) is its quiet one.
    bool quietRound(const std::string& path, std::int64_t at);
    // Whether a change at `modified` happened while the file's build ran.
    bool changedWhileBuilding(const std::string& path, std::int64_t modified, std::int64_t at) const;

private:
    struct Runs {
        // Start and end (0 while it runs) of its recent builds, oldest first.
        std::deque<std::pair<std::int64_t, std::int64_t>> windows;
        int rounds = 0;
        enum class Phase { counting, waiting, quiet, stopped } phase = Phase::counting;
        std::int64_t quietStart = 0;
        std::string written;
    };
    void forgetOld(std::int64_t at);
    std::map<std::string, Runs> runs_;
};

}  // namespace pelorin
