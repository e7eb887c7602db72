#pragma once
// The names kept out of every project: version-control folders, the file
// browser's folder metadata, the build caches and our own temporary files (a
// file being written atomically, an output staged beside its place). An
// item of such a name is never indexed, as file or folder, anywhere; a
// folder of such a name is never watched; a change at a path that passes
// through such a name is never acted on; and the preview serves none of them
// but the build caches (the source maps of scripts built from framework files
// point into the framework file cache).
#include <string_view>

namespace pelorin {

// One path component, matched exactly (case-sensitive).
bool isNeverIndexedName(std::string_view name);

// Whether the name is one of our own temporary files: a file being written
// atomically, or an output staged beside its place.
bool isOwnTemporaryFileName(std::string_view name);

// Whether the preview keeps a file or folder of this name to itself: the
// never-indexed names but the build caches, matched ignoring ASCII case (a
// volume that ignores case opens ".GIT" as ".git").
bool isNeverServedName(std::string_view name);

}  // namespace pelorin
