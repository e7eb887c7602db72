/*
 * Turns model objects into plain values that planning can read without going back to the model. A
 * file's snapshot is refused early when its kind or input path is unsuitable; otherwise the
 * settings are filled in by a series of checks on the entity's class, and what no check touches
 * keeps its default. The project's snapshot joins hook indexes from the file's result with the
 * caller's sorted list of hooks, so both must come from the same ordering. Settings that are
 * absent are replaced by fixed fallbacks here, so that later steps need not know about missing
 * values. The web-asset lists stand apart from this and hold no model data.
 */
#include "pipeline/PipelineSnapshots.h"

#include "log/StandardResult.h"
#include "model/Entities.h"
#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

// Kinds that have a snapshot: Less through PNG, literate CoffeeScript,
// JSON, SVG, GIF and WebP.
constexpr LPFileType snapshotKinds = LPFileTypeMaskFileClass;

// Casts to T when the entity says it is of that kind, and gives null otherwise, so that a check
// and its cast fit in one if. The file itself must not be null.
template <class T>
const T* as(const LPFile* file) {
    return file->isKindOf(T::entityName()) ? static_cast<const T*>(file) : nullptr;
}

// Shared by the document kinds, whose classes offer the same two getters; a template lets it serve
// them without a common base. A minifier style that is missing or not recognised becomes never.
template <class T>
void readDocumentSettings(const T* file, FileProcessingSettings& s) {
    s.shouldRunCacheBuster = file->shouldRunCacheBuster().value_or(false);
    s.htmlMinifierStyle = file->htmlMinifierStyleOr(EnvironmentalBool::never, EnvironmentalBool::never);
}

// WebP export is on unless the preset is exactly "lppnwebp-none". A missing preset reads as an
// empty string, which differs from it, so export is on by default; the comparison respects case.
template <class T>
void readWebP(const T* file, FileProcessingSettings& s) {
    s.exportsWebP = file->webpOptimizationPresetUUID().value_or("") != "lppnwebp-none";
}

}  // namespace

const std::set<std::string>& WebAssetExtensions::pages() {
    static const std::set<std::string> set = {
        "html", "htm",  "xhtml",      "xht",      "shtml", "shtm", "php",   "php4", "php5",
        "php7", "php8", "phtml",      "asp",      "aspx",  "cfm",  "cgi",   "jsp",  "erb",
        "twig", "hbs",  "handlebars", "mustache", "ejs",   "njk",  "liquid"};
    return set;
}
const std::set<std::string>& WebAssetExtensions::fonts() {
    static const std::set<std::string> set = {"woff", "woff2", "eot", "ttf", "otf"};
    return set;
}
const std::set<std::string>& WebAssetExtensions::images() {
    static const std::set<std::string> set = {"ico",  "avif", "bmp",  "tif", "tiff",
                                              "heic", "heif", "apng", "cur"};
    return set;
}
const std::set<std::string>& WebAssetExtensions::media() {
    static const std::set<std::string> set = {"mp4", "m4v", "webm", "ogv", "mov",  "mp3", "m4a",
                                              "ogg", "oga", "opus", "wav", "flac", "vtt", "srt"};
    return set;
}
const std::set<std::string>& WebAssetExtensions::documents() {
    static const std::set<std::string> set = {
        "txt",      "xml",      "csv", "tsv",  "yml", "yaml", "toml", "map", "pdf", "webmanifest",
        "manifest", "appcache", "rss", "atom", "vcf", "ics",  "zip",  "gz",  "wasm"};
    return set;
}
// The union of the five lists, built once on the first call and kept for the life of the program,
// as are the lists themselves.
const std::set<std::string>& WebAssetExtensions::all() {
    static const std::set<std::string> set = [] {
        std::set<std::string> s;
        // Addresses of the static sets are taken so that the loop does not copy them.
        for (const auto* part : {&pages(), &fonts(), &images(), &media(), &documents()})
            s.insert(part->begin(), part->end());
        return s;
    }();
    return set;
}

// Cuts the path to its last component first, so that a dot in a folder name is not taken for an
// extension: "/a.b/readme" gives "readme" and no match. "/a/site.WEBMANIFEST" gives "webmanifest",
// which is in the documents list. A name whose only dot comes first, such as ".gz", has no
// extension, and a trailing dot leaves an empty one that is in no list.
bool WebAssetExtensions::isKnownWebAsset(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return all().count(asciiLowercased(name.substr(dot + 1))) > 0;
}

// Both flags may be true at once, since a file can mix the two styles. Links without a type, or
// with one other than 0, 1 or 2, count for neither, and a null file gives two falses.
std::pair<bool, bool> PipelineSnapshots::typesOfImportsInJSFile(const LPFileJS* file) {
    bool modern = false;
    bool legacy = false;
    if (!file) return {modern, legacy};
    for (const LPImportLink* link : file->imports()) {
        if (!link || !link->type()) continue;
        const std::int64_t type = *link->type();
        if (type == 2) modern = true;
        if (type == 0 || type == 1) legacy = true;
    }
    return {modern, legacy};
}

std::optional<FileSnapshot> PipelineSnapshots::makeFileSnapshot(const LPFile* file) {
    if (!file) return std::nullopt;
    const LPFileType type = file->fileType().value_or(LPFileTypeNone);
    // A single bit outside the mask is enough to refuse the file, even when its other bits are
    // allowed: CSS together with HTML gets no snapshot.
    if (type == LPFileTypeNone || hasAnyFileType(type, ~snapshotKinds)) return std::nullopt;
    std::optional<std::string> input = file->inputFullPath();
    if (!input) return std::nullopt;

    FileSnapshot snapshot;
    snapshot.inputPath = *input;
    // Unlike the input path, the output path may be missing; the snapshot is made all the same and
    // carries the gap on.
    snapshot.outputPath = file->outputFullPath();
    snapshot.fileType = type;
    snapshot.outputAction = file->outputActionOr(OutputAction::ignore);
    FileProcessingSettings& s = snapshot.settings;

    // The checks go by the entity's class, not by the file type read above, and each is tested on
    // its own. A class without a check keeps the default settings.
    if (const auto* f = as<LPFileHAML>(file)) readDocumentSettings(f, s);
    if (const auto* f = as<LPFileSLIM>(file)) readDocumentSettings(f, s);
    if (const auto* f = as<LPFilePUG>(file)) readDocumentSettings(f, s);
    if (const auto* f = as<LPFileKIT>(file)) readDocumentSettings(f, s);
    if (const auto* f = as<LPFileMARKDOWN>(file)) readDocumentSettings(f, s);
    if (const auto* f = as<LPFileOTHER>(file)) readDocumentSettings(f, s);

    if (const auto* f = as<LPFileTS>(file)) {
        s.minifierStyle = f->minifierStyleOr(EnvironmentalBool::never, EnvironmentalBool::never);
        s.jsBundleFormat = f->bundleFormatOr(BundleFormat::none);
    }
    if (const auto* f = as<LPFileCOFFEE>(file)) {
        s.minifierStyle = f->minifierStyleOr(EnvironmentalBool::never, EnvironmentalBool::never);
        s.coffeeTranspiler = f->transpilerStyleOr(CoffeeTranspilerStyle::none);
    }
    if (const auto* f = as<LPFileLITCOFFEE>(file)) {
        s.minifierStyle = f->minifierStyleOr(EnvironmentalBool::never, EnvironmentalBool::never);
        s.coffeeTranspiler = f->transpilerStyleOr(CoffeeTranspilerStyle::none);
    }
    if (const auto* f = as<LPFileJS>(file)) {
        s.minifierStyle = f->minifierStyleOr(EnvironmentalBool::never, EnvironmentalBool::never);
        // The stored number is passed on as it is, with 0 for a missing one; the settings around
        // it go through getters with fallbacks.
        s.jsSyntaxChecker = static_cast<int>(f->syntaxCheckerStyle().value_or(0));
        s.jsTranspiler = f->transpilerStyleOr(JSTranspilerStyle::none);
        s.jsBundleFormat = f->bundleFormatOr(BundleFormat::none);
        // The order matters: the pair is (modern, legacy), and swapping the targets would compile
        // without complaint.
        std::tie(s.hasES6Imports, s.hasLegacyImports) = typesOfImportsInJSFile(f);
    }

    if (const auto* f = as<LPFilePNG>(file)) readWebP(f, s);
    if (const auto* f = as<LPFileJPG>(file)) readWebP(f, s);
    if (const auto* f = as<LPFileGIF>(file)) readWebP(f, s);
    // This class keeps its preset under another property name, so readWebP cannot be used; the
    // rule is the same.
    if (const auto* f = as<LPFileWEBP>(file))
        s.exportsWebP = f->optimizationPresetUUID().value_or("") != "lppnwebp-none";
    return snapshot;
}

// Walks from the file to its project, root folder and path, and gives up at the first one missing,
// a null file included.
std::optional<ProjectSnapshot> PipelineSnapshots::makeProjectSnapshot(
    const LPFile* file, const std::vector<LPHook*>& sortedProjectHooks, int buildEnvironment,
    const StandardResult& result) {
    LPProject* project = file ? file->parentProject() : nullptr;
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath) return std::nullopt;
    ProjectSnapshot snapshot;
    snapshot.rootFolderPath = *rootPath;
    if (const auto& indexes = result.indexesOfSortedHooksToRunOnThisFile()) {
        // An index past the end of the list is skipped, not treated as an error: with two hooks,
        // the indexes 1 and 5 give just the second hook.
        for (std::size_t index : *indexes)
            if (index < sortedProjectHooks.size())
                snapshot.matchingHookIDs.push_back(EngineID::hook(toolIdentifier(sortedProjectHooks[index])));
    }
    snapshot.displayName = project->displayValue().value_or("Unknown Project");
    snapshot.buildEnvironment = buildEnvironment;
    return snapshot;
}

// Types without a case of their own, unknown numbers included, get ordinary processing.
PlanIntent PipelineSnapshots::planIntent(int taskGroupType) {
    switch (taskGroupType) {
        case 1:
            return PlanIntent::optimizeImages();
        case 2:
            return PlanIntent::syntaxCheckOnly(3);
        case 15:
            return PlanIntent::forcedCompile();
        default:
            return PlanIntent::process();
    }
}

// Prefers the stored UUID and falls back to a name built from the object's ID, so that a hook
// without a UUID can still be told from others: ID 12 gives a name ending in "LPHook/p12". A null
// hook gives an empty string.
std::string PipelineSnapshots::toolIdentifier(const LPHook* hook) {
    if (!hook) return {};
    if (std::optional<std::string> uuid = hook->uuidString()) return *uuid;
    return "x-pelorin-object://LPHook/p" + std::to_string(hook->objectID());
}

}  // namespace pelorin
