#pragma once
// Small shared vocabulary: how a file's action is worded, settings that
// depend on the build environment, the machine's processor name and the
// relative part of a path below a folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {

// The build environment: 0 production, 1 development.
enum LPBuildEnvironment : int {
    LPBuildEnvironmentProduction = 0,
    LPBuildEnvironmentDevelopment = 1,
};

// What the build does to a file.
enum class ProcessingTerm : int { compile = 0, process = 1, optimize = 2, copy = 3 };

// "compile", "process", "optimize", "copy".
std::string stringRepresentation(ProcessingTerm term);

// compile when the set has no bit outside the compiled kinds (0 included),
// optimize when it has none outside the image kinds, else process.
ProcessingTerm processingTermForFileTypeSet(LPFileType fileType);

// What the term of one file depends on: its output action (2 is copy) and
// its kind, when it has one.
struct ProcessingTermFileFacts {
    std::int64_t outputAction = 0;
    std::optional<LPFileType> fileType;
};
ProcessingTerm processingTermForFile(const ProcessingTermFileFacts& file);
// The common term of several files: compile for none, the shared term when
// all agree, else process.
ProcessingTerm processingTermBestFit(const std::vector<ProcessingTermFileFacts>& files);

// When an environment-dependent setting (for example minification) is on.
enum class EnvironmentalBool : int { never = 0, always = 1, productionOnly = 2, developmentOnly = 3 };

std::optional<EnvironmentalBool> environmentalBoolFromRawValue(std::int64_t raw);
// A stored setting: `whenNone` when nothing is stored, `whenUnknown` for a
// number outside 0 to 3.
EnvironmentalBool environmentalBoolFromStored(std::optional<std::int64_t> stored, EnvironmentalBool whenNone,
                                              EnvironmentalBool whenUnknown);
bool boolValue(EnvironmentalBool value, int buildEnvironment);

// The processor name from uname ("x86_64", "arm64"). aarch64 is reported as
// "arm64", the name the tool selection compares with. nullopt when uname
// fails.
std::optional<std::string> getMachineHardwareName();

// The components of `path` after the leading ones it shares with `folder`,
// joined with "/"; nullopt when nothing is left. Components compare exactly.
std::optional<std::string> relativePathAddition(std::string_view folder, std::string_view path);

}  // namespace pelorin
