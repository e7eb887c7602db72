#pragma once
// Brings the user's preferences into the shapes this build reads when the
// application runs under a build other than the one it last ran under:
// lists kept as one delimited text become arrays, entries of the
// per-language defaults move to their new names, the preview browser number
// becomes a browser identifier, the Terser and TypeScript defaults are
// brought up to date. Each rewrite is guarded by the build the application
// last ran under ("lastRunAppBuildNumber"), which is stored before any
// rewrite, so a start under the same build changes nothing. Main thread.
#include <cstdint>
#include <string_view>

namespace pelorin {

class UserDefaults;

class UserDefaultsMigrator {
public:
    UserDefaultsMigrator() = delete;

    // `runningBuild` is the build number as text; when it is not a decimal
    // number nothing is changed.
    static void migrateUserDefaults(UserDefaults& defaults, std::string_view runningBuild);

    // The last build before each rewrite: a rewrite runs when the previous
    // build is at most its limit.
    static constexpr std::int64_t listsAndRenamesUpTo = 33081;
    static constexpr std::int64_t previewBrowserAndPurgeCSSUpTo = 34018;
    static constexpr std::int64_t terserCommentsUpTo = 34434;
    static constexpr std::int64_t typeScriptTargetYearUpTo = 34472;
    static constexpr std::int64_t typeScriptModulesUpTo = 36369;
};

}  // namespace pelorin
