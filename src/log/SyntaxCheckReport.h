#pragma once
// What a syntax checker reports for one run. Plain values, safe to pass
// between threads; applying one to a file's result (on the main thread) sets
// the result's checker fields and builds the log rows of the checked files
// and their issues.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log/LPCompilerResultType.h"

namespace pelorin {

class StandardResult;

struct SyntaxCheckReport {
    struct Issue {
        std::string reason;
        std::string evidence;
        std::int64_t rawLine = 0;
        std::int64_t adjustedLine = 0;   // in the user's own file
        std::int64_t rawColumn = 0;
        std::int64_t adjustedColumn = 0;
        std::optional<std::string> ruleName;

        friend bool operator==(const Issue&, const Issue&) = default;
    };

    struct File {
        std::string path;
        bool shouldPresentErrors = true;
        std::int64_t numberOfLines = 0;
        std::vector<Issue> issues;

        friend bool operator==(const File&, const File&) = default;
    };

    LPCompilerResultType resultType = LPCompilerResultType::none;
    std::optional<std::string> message;  // a summary for the whole run
    std::vector<File> files;
    std::int64_t reportedIssueCount = 0;

    // Sets the result's checker severity (plain assignment), issue count and,
    // when present, message; then adds one summary row per file, each with
    // its issue rows numbered from 1, in one addChildren call. Applying the
    // same report twice adds the rows twice.
    void apply(StandardResult& result) const;

    friend bool operator==(const SyntaxCheckReport&, const SyntaxCheckReport&) = default;
};

}  // namespace pelorin
