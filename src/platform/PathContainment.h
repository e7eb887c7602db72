#pragma once
// Whether a path lies in a folder, compared whole component by component:
// "/ab" does not lie in "/a". Both are taken as written, so give paths that
// are already standardised (absolute, no "." or ".." components, no doubled
// "/"): see standardizePath in Paths.h, and liesInRealFolder there for the
// question asked of real paths with their links followed. A trailing "/" on
// either is ignored; the root "/" holds every absolute path; an empty path
// lies in nothing and an empty folder holds nothing.
#include <string_view>

namespace pelorin {

// True when `path` is `folder` or lies below it.
bool liesIn(std::string_view path, std::string_view folder);

// True when `path` lies below `folder`, the folder itself excluded.
bool liesBelow(std::string_view path, std::string_view folder);

}  // namespace pelorin
