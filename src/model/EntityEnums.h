#pragma once
// The values of the entities' enumerated settings and the bits of their flag
// sets. What is stored is the enumerator's number; EntityTable.inc names the
// enum of each such attribute, and its entity class gets typed accessors
// beside the integer ones (see Entities.h).
#include <cstdint>

#include "shared/SharedConstants.h"

namespace pelorin {

// Settings that depend on the build environment (minifying, source maps and
// the like) store an EnvironmentalBool (shared/SharedConstants.h); the
// project's buildEnvironment stores an LPBuildEnvironment. Neither number is
// checked when stored: each reader says what none and an unknown number mean.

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

// LPProject.usesSpecialToolsMask: the tool libraries a project was found to
// use (indexing's LPProjectUses bits).
enum class ProjectUse : std::int64_t {
    bourbon = 0x2,
    bourbonNeat = 0x4,
    susy = 0x8,
    foundation = 0x10,
    nib = 0x20,
    jeet = 0x40,
    tailwindImport = 0x80,  // a stylesheet imports the Tailwind package
    tailwindDirective = 0x100,
    tailwindJIT = 0x200,  // the Tailwind configuration is just-in-time
};

// outputStyle, one enum per option set. Numbers without an enumerator are
// read as the option set's usual style by every reader.
// Sass and SCSS: 0 and 2 are older styles that configuration upgrades turn
// into 1 and 3.
enum class SassOutputStyle : std::int64_t { nested = 0, expanded = 1, compact = 2, compressed = 3 };
enum class LessOutputStyle : std::int64_t { normal = 0, minified = 1 };
enum class StylusOutputStyle : std::int64_t { normal = 0, compressed = 1 };
// CoffeeScript: `bare` compiles without the top-level function wrapper.
enum class CoffeeOutputStyle : std::int64_t { wrapped = 0, bare = 1 };
enum class JSONOutputStyle : std::int64_t { pretty = 0, minified = 1 };
// Markdown: a whole page or only the converted fragment.
enum class MarkdownOutputStyle : std::int64_t { completeDocument = 0, fragment = 1 };
enum class SlimOutputStyle : std::int64_t { pretty = 0, compact = 1 };
enum class PugOutputStyle : std::int64_t { pretty = 0, compact = 1 };

// transpilerStyle of JavaScript and of CoffeeScript files.
enum class JSTranspilerStyle : std::int64_t { none = 0, babel = 1 };
enum class CoffeeTranspilerStyle : std::int64_t { none = 0, babel = 1 };

// LPProjectSettings.tsConfigFileHandlingType: where TypeScript's compiler
// options come from.
enum class TSConfigFileHandling : std::int64_t { perFileOptions = 0, projectConfigFile = 1 };

}  // namespace pelorin
