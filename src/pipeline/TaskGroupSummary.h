#pragma once
// The one notification that sums up a finished task group outside a
// whole-project build: a severity, a title ("Mixed Results") and a text
// ("Compiled two files successfully. Failed to compile one file.").
#include <cstdint>
#include <string>

#include "log/LPCompilerResultType.h"

namespace pelorin {

class BuildTaskGroup;

struct TaskGroupSummary {
    // Fills the group's three notification fields from its results; cases
    // the rules do not cover leave them as they were.
    static void coalesce(BuildTaskGroup& group);

    // A count as the summary texts write it: in words below 10 ("three"),
    // in digits from 10 on; `capitalized` makes the first letter upper case.
    static std::string countText(std::int64_t n, bool capitalized = false);
    // The quoted file name of a one-file summary: the last path component in
    // double quotes, cut to 20 characters and "..." from 21 characters on;
    // "one file" when the name is empty.
    static std::string quotedFileName(const std::string& path);
};

}  // namespace pelorin
