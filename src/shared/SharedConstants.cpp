/*
 * Turns file kinds and output actions into processing terms, and holds small conversions for
 * stored settings, the processor name and paths. The two masks behind the terms are computed from
 * the language table at compile time. The term of one file is found from its action first and its
 * kind second, and the term for several files is built from those single results.
 */
#include "shared/SharedConstants.h"

#include <sys/utsname.h>

#include <string_view>

#include "shared/Languages.h"

namespace pelorin {

namespace {

// The kinds of the languages whose processing is called `term` in the
// language table.
constexpr LPFileType kindsProcessedAs(std::string_view term) {
    LPFileType kinds{};
    for (const LanguageRow& row : languageRows())
        if (row.processingTerm && term == row.processingTerm) kinds = kinds | row.fileTypes;
    return kinds;
}

// Being constants, both sets can be pinned by the assertions below: a table change that alters
// either one stops the build.
constexpr LPFileType kCompiledKinds = kindsProcessedAs("Compile");
constexpr LPFileType kOptimizedKinds = kindsProcessedAs("Optimize");
// Less, Sass, SCSS, Stylus, CoffeeScript, TypeScript, Haml, Pug, Slim, Kit,
// Markdown and literate CoffeeScript; JPEG, PNG, SVG, GIF and WebP.
static_assert(fileTypeBits(kCompiledKinds) == 0x41FAF);
static_assert(fileTypeBits(kOptimizedKinds) == 0xE0C000);

// Empty components are kept: "/a/b" gives "", "a", "b", and an empty path gives one empty part.
// The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> splitAtSlashes(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            parts.push_back(path.substr(start));
            return parts;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

}  // namespace

std::string stringRepresentation(ProcessingTerm term) {
    switch (term) {
    case ProcessingTerm::compile: return "compile";
    case ProcessingTerm::process: return "process";
    case ProcessingTerm::optimize: return "optimize";
    case ProcessingTerm::copy: return "copy";
    }
    // Reached only by a value cast from a number outside the enumerators.
    return "process";
}

ProcessingTerm processingTermForFileTypeSet(LPFileType fileType) {
    // An empty set has no bit outside either mask, so this test coming first is what makes it
    // compile. 0x8002 has a bit outside each and falls through to process.
    if (!hasAnyFileType(fileType, ~kCompiledKinds)) return ProcessingTerm::compile;
    if (!hasAnyFileType(fileType, ~kOptimizedKinds)) return ProcessingTerm::optimize;
    return ProcessingTerm::process;
}

ProcessingTerm processingTermForFile(const ProcessingTermFileFacts& file) {
    if (file.outputAction == 2) return ProcessingTerm::copy;
    // A missing kind is not the same as kind 0, which would give compile.
    if (!file.fileType) return ProcessingTerm::process;
    return processingTermForFileTypeSet(*file.fileType);
}

ProcessingTerm processingTermBestFit(const std::vector<ProcessingTermFileFacts>& files) {
    if (files.empty()) return ProcessingTerm::compile;
    ProcessingTerm first = processingTermForFile(files.front());
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (processingTermForFile(files[i]) != first) return ProcessingTerm::process;
    }
    return first;
}

std::optional<EnvironmentalBool> environmentalBoolFromRawValue(std::int64_t raw) {
    // Keeps the cast below to the four named values.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<EnvironmentalBool>(raw);
}

EnvironmentalBool environmentalBoolFromStored(std::optional<std::int64_t> stored, EnvironmentalBool whenNone,
                                              EnvironmentalBool whenUnknown) {
    if (!stored) return whenNone;
    return environmentalBoolFromRawValue(*stored).value_or(whenUnknown);
}

bool boolValue(EnvironmentalBool value, int buildEnvironment) {
    switch (value) {
    case EnvironmentalBool::always: return true;
    // A build environment other than 0 or 1 turns both environment-bound settings off.
    case EnvironmentalBool::productionOnly: return buildEnvironment == LPBuildEnvironmentProduction;
    case EnvironmentalBool::developmentOnly: return buildEnvironment == LPBuildEnvironmentDevelopment;
    case EnvironmentalBool::never: return false;
    }
    return false;
}

std::optional<std::string> getMachineHardwareName() {
    struct utsname info;
    if (::uname(&info) != 0) return std::nullopt;
    // Copies the whole fixed-size array, NUL padding included, which the trimming below removes.
    std::string machine(info.machine, sizeof info.machine);
    std::size_t begin = machine.find_first_not_of('\0');
    // An all-NUL field gives an empty string; nullopt is kept for a failed call.
    if (begin == std::string::npos) return std::string();
    std::size_t end = machine.find_last_not_of('\0');
    machine = machine.substr(begin, end - begin + 1);
    if (machine == "aarch64") return std::string("arm64");
    return machine;
}

std::optional<std::string> relativePathAddition(std::string_view folder, std::string_view path) {
    auto a = splitAtSlashes(folder);
    auto b = splitAtSlashes(path);
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    // Nothing requires the path to lie below the folder: "/x/y" and "/a/b" share only the empty
    // part before the first slash, which gives "a/b". A trailing slash on the folder adds an empty
    // part that ends the match, so "/a/b/" and "/a/b/c" still give "c".
    if (n >= b.size()) return std::nullopt;
    std::string out;
    for (std::size_t i = n; i < b.size(); ++i) {
        if (i > n) out += '/';
        out += b[i];
    }
    return out;
}

}  // namespace pelorin
