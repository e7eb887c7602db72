#pragma once
// The values of the entities' enumerated settings and the bits of their flag
// sets. What is stored is the enumerator's number; EntityTable.inc names the
// enum of each such attribute, and its entity class gets typed accessors
// beside the integer ones (see Entities.h).
#include <cstdint>

namespace pelorin {

// LPFilesystemItem.outputAction: what a build does with the item.
enum class OutputAction : std::int64_t { process = 0, ignore = 1, copy = 2 };

// LPFilesystemItem.outputFlags.
enum class OutputFlag : std::int64_t {
    actionChosenByUser = 0x1,
    pathChosenByUser = 0x2,
    pathOutsideProject = 0x4,  // the path chosen by the user lies outside the project
};

// LPFilesystemItem.attributeFlags: what indexing and import scanning found.
enum class AttributeFlag : std::int64_t {
    insideNodeModules = 0x4,  // the relative path contains "node_modules"
    holdsTailwindDirectives = 0x10,
    importsTailwind = 0x20,
};

// LPGroup.groupType.
enum class GroupType : std::int64_t { projects = 0, frameworks = 1, custom = 2 };

// LPFileJS and LPFileTS bundleFormat: the bundler's output format; `none`
// bundles nothing.
enum class BundleFormat : std::int64_t { none = 0, amd = 1, cjs = 2, esm = 3, iife = 4, system = 5, umd = 6 };

}  // namespace pelorin
