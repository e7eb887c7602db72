/*
 * Decides what a build does with a project item and where its output goes, and keeps the stored
 * action, the full and abbreviated output paths and the flag bits in step. The automatic rules
 * take the project's settings from projectContextOf(), mirror the source tree and apply the
 * language defaults. Paths chosen by hand for files pass refusal checks before they are stored.
 * For a build, destinationForBuild() looks again at where the stored path leads and may fall back
 * to the automatic one.
 */
#include "indexing/OutputRules.h"

#include "indexing/IndexingLog.h"
#include "indexing/LPImportScanner.h"
#include "indexing/ProjectPaths.h"
#include "indexing/ToolConfigRules.h"
#include "model/BuildFolderName.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/ModelLookups.h"
#include "platform/AsciiCase.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "shared/LPConstants.h"
#include "shared/Languages.h"

namespace pelorin::OutputRules {

namespace {

void log(const std::string& line) { indexingLog(line); }

std::string describe(LPFilesystemItem* item) {
    std::optional<std::string> rel = item->inputAbbreviatedPath();
    return rel ? *rel : std::string("an unnamed file");
}

std::int64_t flagsOf(LPFilesystemItem* item) { return item->outputFlags().value_or(0); }

// Gives null for a missing dictionary as well as a missing key, so callers can pass an absent
// override straight through. The pointer leads into the dictionary and must not outlive it.
const Value* member(const Value::Dictionary* dict, const char* key) {
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    // An empty search text would match at every position and the loop would not end.
    if (what.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Moves past the inserted text, so a replacement that itself contains `what` is not
        // replaced again: "*" with "a*b" gives "a*b" and stops.
        pos += with.size();
    }
    return text;
}

// What the path rules need to know of an item's project, gathered once per call. A context that
// projectContextOf() hands out has non-null pointers and a root that is not empty.
struct ProjectContext {
    LPProject* project = nullptr;
    LPProjectSettings* settings = nullptr;
    std::string root;
    // The build folder when it is on and lies in the project.
    std::optional<std::string> buildFolder;
};

std::optional<ProjectContext> projectContextOf(LPFilesystemItem* item) {
    ProjectContext c;
    c.project = item->parentProject();
    if (!c.project) return std::nullopt;
    c.settings = c.project->settings();
    LPProjectRootFolder* root = c.project->rootFolder();
    if (!c.settings || !root) return std::nullopt;
    std::optional<std::string> path = root->inputFullPath();
    if (!path || path->empty()) return std::nullopt;
    c.root = *path;
    // The build folder stays empty both when it is switched off and when its name is unusable, so
    // the path rules below treat the two cases alike.
    if (c.settings->buildFolderActive().value_or(false))
        c.buildFolder = OutputRules::buildFolderPath(c.settings, c.root);
    return c;
}

bool buildFolderOn(const ProjectContext& c) { return c.buildFolder.has_value(); }

// May be called only after buildFolderOn() has answered true, since the optional is dereferenced
// unchecked.
const std::string& buildFolderOf(const ProjectContext& c) { return *c.buildFolder; }

// The folder `name` names in the project, normalised; nothing when the name
// leads out of it.
std::optional<std::string> folderInProject(const std::optional<std::string>& name, const std::string& projectPath) {
    // The path is normalised before the test, so a ".." in the name counts for where it leads: in
    // "/p", "a/../b" gives "/p/b" while "../x" is turned down. An unset name gives the project
    // folder itself.
    std::string path = standardizePath(appendingPathComponent(projectPath, name.value_or("")));
    if (!ProjectPaths::isInsideOrEqual(path, projectPath)) return std::nullopt;
    return path;
}

// The path an item below "node_modules", or a folder, mirrors into the
// build folder: the input itself when the build folder is off.
std::string mirroredPath(const std::string& input, const ProjectContext& c) {
    if (!buildFolderOn(c)) return input;
    // With source folder "/p/src" and build folder "/p/build", "/p/src/css/a.css" goes to
    // "/p/build/css/a.css". A file outside the source folder keeps its whole project path:
    // "/p/lib/a.css" goes to "/p/build/lib/a.css".
    std::string mirror = mirrorRootFolder(input, c.settings, c.root);
    return appendingPathComponent(buildFolderOf(c), ProjectPaths::strip(input, mirror));
}

// Gives the folder for a file's automatic output: the style stored in the language defaults picks
// the rule, and `rel`, the source's folder below its mirror root, carries the tree over. The
// result may still lead out of the project; automaticFilePath() tests that afterwards.
std::string outputFolder(LPFile* file, LPLanguageDefaults* defaults, const ProjectContext& c) {
    std::string input = file->inputFullPath().value_or("");
    std::string dir = deletingLastPathComponent(input);
    bool on = buildFolderOn(c);
    std::string bd = on ? buildFolderOf(c) : c.root;
    // The mirror root is looked up for the file and not for its folder. For "/p/src/a.scss" the
    // folder "/p/src" does not lie below itself, so asking with the folder would give "/p" and
    // leave an unwanted "/src" in the result.
    std::string rel = ProjectPaths::strip(dir, mirrorRootFolder(input, c.settings, c.root));
    std::int64_t style = defaults->autoOutputPathStyle().value_or(0);
    // Tested before the style, so such a file ignores the configured folder and lands beside its
    // source or in its mirror.
    if (typeScriptCannotBeRedirected(file)) return on ? appendingPathComponent(bd, rel) : dir;
    switch (style) {
        case 3:
            return pathByReplacingComponent(defaults->autoOutputPathReplace1(), defaults->autoOutputPathReplace2(),
                                            rel, on ? bd : c.root);
        case 2:
            // The relative path starts at the file's mirrored folder and cannot climb above the
            // build folder: from "/p/build/css", "../../x" stops at "/p/build" and gives
            // "/p/build/x".
            if (on) {
                std::string base = appendingPathComponent(bd, rel);
                return LPImportScanner::fullPathByAppendingRelativePath(defaults->autoOutputPathRelativePath(),
                                                                        base, bd);
            }
            return LPImportScanner::fullPathByAppendingRelativePath(defaults->autoOutputPathRelativePath(), dir,
                                                                    c.root);
        // Here the relative path starts at the build folder, or at the project folder when there
        // is none. Base and floor are the same, so a leading ".." has no effect.
        case 1: {
            const std::string& base = on ? bd : c.root;
            return LPImportScanner::fullPathByAppendingRelativePath(defaults->autoOutputPathRelativePath(), base,
                                                                    base);
        }
        // Zero, an unset style and unknown values all end here.
        default:
            return on ? appendingPathComponent(bd, rel) : dir;
    }
}

// The extension a Markdown file's output format gives, empty for HTML and
// for every other file.
std::string formatExtensionOf(LPFile* file) {
    if (file->fileType().value_or(LPFileTypeNone) != LPFileTypeMarkdown) return {};
    return markdownFormatExtension(file->valueForKey("outputFormat").toInteger());
}

// Returns the output's name and extension apart, because the last two steps replace the extension
// alone. Their order matters: a Markdown format overrides the pattern's extension, and a copy then
// takes the source's extension back, since its content is not converted.
std::pair<std::string, std::string> outputName(LPFile* file, LPLanguageDefaults* defaults) {
    std::string filename = file->inputFilename().value_or(lastPathComponent(file->inputFullPath().value_or("")));
    std::string ext = pathExtension(filename);
    std::string base = deletingPathExtension(filename);
    std::pair<std::string, std::string> out;
    std::optional<std::string> pattern = defaults->autoOutputPathFilenamePattern();
    if (typeScriptCannotBeRedirected(file)) {
        out = {base, "js"};
    } else if (FilesystemIndexer::isPackageManifestFilename(asciiLowercased(filename))) {
        // npm reads a package's manifest by its name only.
        out = {base, ext};
    } else if (!pattern || pattern->find('.') == std::string::npos) {
        // An unset pattern or one without a dot cannot be split, so the output gets a name that
        // shows the mistake.
        out = {"invalid-output-filename-pattern", "error"};
    } else {
        // The last dot divides the pattern, and "*" stands for the source's own part on either
        // side: for "a.scss", "*.min.css" gives "a.min" and "css", and "*.*" gives the source's
        // name back.
        std::size_t dot = pattern->rfind('.');
        out = {replaceAll(pattern->substr(0, dot), "*", base), replaceAll(pattern->substr(dot + 1), "*", ext)};
    }
    if (std::string formatted = formatExtensionOf(file); !formatted.empty()) out.second = formatted;
    if (file->outputActionOr(OutputAction::process) == OutputAction::copy) out.second = ext;
    return out;
}

std::optional<std::string> automaticFilePath(LPFile* file, const ProjectContext& c) {
    std::optional<std::string> input = file->inputFullPath();
    if (!input) return std::nullopt;
    // Files inside node_modules keep their name and tree, and this comes before the lookup so that
    // a kind without language defaults still gets a path.
    if (file->attributeFlagsHas(AttributeFlag::insideNodeModules)) return mirroredPath(*input, c);
    LPLanguageDefaults* defaults =
        languageDefaults(c.settings, file->fileType().value_or(LPFileTypeNone), pathExtension(*input));
    if (!defaults) {
        log("Cannot set an output path for " + describe(file) + ": its file type (" +
            std::to_string(fileTypeBits(file->fileType().value_or(LPFileTypeNone))) +
            ") has no language defaults.");
        return std::nullopt;
    }
    std::string folder = outputFolder(file, defaults, c);
    auto [name, ext] = outputName(file, defaults);
    std::string filename = ext.empty() ? name : name + "." + ext;
    std::string path = standardizePath(appendingPathComponent(folder, filename));
    if (liesBelow(path, c.root)) return path;
    // The language defaults (from a configuration file, say) lead out of the
    // project: the output goes beside its source, or its mirror in the build
    // folder, instead.
    std::string dir = deletingLastPathComponent(*input);
    std::string beside = dir;
    if (buildFolderOn(c))
        beside = appendingPathComponent(buildFolderOf(c),
                                        ProjectPaths::strip(dir, mirrorRootFolder(*input, c.settings, c.root)));
    std::string fallback = standardizePath(appendingPathComponent(beside, filename));
    // A file outside the project (one a stylesheet imports from elsewhere)
    // has its output beside it anyway: nothing was changed to tell of.
    if (fallback != path)
        log("The automatic output path \"" + path + "\" of " + describe(file) +
            " lies outside the project, so the output goes to \"" + fallback + "\" instead.");
    return fallback;
}

// Sets the outside-the-project bit of the item's flags to where its output
// path leads, as the build's check sees it.
void markWhetherOutside(LPFilesystemItem* item) {
    // Reads the stored output path, so it must run after the path has been set; the other flag
    // bits are kept.
    std::int64_t flags = flagsOf(item);
    if (outputPathLeavesProject(item)) flags |= kPathOutsideProject;
    else flags &= ~kPathOutsideProject;
    item->setOutputFlags(flags);
}

void storeOutputPath(LPFilesystemItem* item, const std::string& full, const std::string& root) {
    item->setOutputFullPath(full);
    item->setOutputAbbreviatedPath(ProjectPaths::strip(full, root));
    markWhetherOutside(item);
}

// An output path stored in a configuration file, which may come from
// anywhere. With both path bits set it is a path the user chose outside the
// project (absolute, or below "~"); any other path is relative to the
// project. The path is normalised before use and the outside bit follows
// where it leads; a relative path that climbs out of the project, or names
// the project folder itself, is not used (false).
bool applyConfiguredOutputPath(const std::string& stored, LPFilesystemItem* item, std::int64_t flags,
                               const ProjectContext& c) {
    const std::int64_t mask = kPathChosenByUser | kPathOutsideProject;
    const std::string expanded = expandTilde(stored);
    // The absolute reading needs both bits. Without them a stored "/css/a.css" is taken below the
    // project folder, as "/p/css/a.css" for a project at "/p".
    const bool chosenOutside = (flags & mask) == mask && !expanded.empty() && expanded.front() == '/';
    const std::string full = standardizePath(chosenOutside ? expanded : appendingPathComponent(c.root, stored));
    const bool inside = liesBelow(full, c.root);
    // An outside path passes only if it was chosen as one. The project folder itself does not lie
    // below itself, so it is turned down in either case.
    if (!inside && (!chosenOutside || full == c.root)) {
        log("The output path \"" + stored + "\" of " + describe(item) +
            " in the configuration file leads out of the project and was ignored.");
        return false;
    }
    // Only the user's bit is taken from the stored flags. The outside bit is cleared here and
    // worked out anew by markWhetherOutside(), so a configuration file cannot claim a wrong one.
    // The path has to be set between the two steps.
    item->setOutputFlags((flagsOf(item) & ~mask) | (flags & kPathChosenByUser));
    item->setOutputFullPath(full);
    markWhetherOutside(item);
    std::string abbreviated = ProjectPaths::strip(full, c.root);
    if (!inside && !stored.empty() && stored.front() == '~') {
        // Kept below the home folder for the next computer.
        const std::string home = expandTilde("~");
        // With a home folder "/h", a stored "~/site/a.css" has the full path "/h/site/a.css" and
        // is abbreviated to "~/site/a.css" again.
        if (liesBelow(full, home)) abbreviated = "~" + ProjectPaths::strip(full, home);
    }
    item->setOutputAbbreviatedPath(abbreviated);
    return true;
}

// Answers false both when there is no usable override and when its path is refused; the caller
// then falls back to the automatic path.
bool applyOverridePath(LPFilesystemItem* item, const Value::Dictionary* override, const ProjectContext& c) {
    const Value* oap = member(override, "oAP");
    if (!oap || !oap->isString()) return false;
    const Value* of = member(override, "oF");
    // Only the low eight bits are read. A missing or non-numeric value counts as 0, which makes
    // the path relative to the project and not chosen by the user.
    std::int64_t flags = of && of->isNumber() ? (of->toInteger().value_or(0) & 0xFF) : 0;
    return applyConfiguredOutputPath(*oap->stringPtr(), item, flags, c);
}

// Gives the stored output path the extension that fits the action, leaving folder and stem alone.
// For "a.scss" with a "*.css" pattern, copying turns "a.css" into "a.scss" and processing turns it
// back. A path the user chose keeps its extension.
void alignExtension(LPFile* file, OutputAction action) {
    if (flagsOf(file) & kPathChosenByUser) return;
    std::string ext;
    if (action == OutputAction::copy) ext = pathExtension(file->inputFullPath().value_or(""));
    else ext = standardProcessingExtension(file).value_or("");
    if (ext.empty()) return;
    if (std::optional<std::string> full = file->outputFullPath())
        file->setOutputFullPath(deletingPathExtension(*full) + "." + ext);
    if (std::optional<std::string> abbr = file->outputAbbreviatedPath())
        file->setOutputAbbreviatedPath(deletingPathExtension(*abbr) + "." + ext);
}

// Carries a path the user chose into the build folder or out of it when the folder is switched. A
// path that is already on the right side is left alone, so a repeated call changes nothing.
void translateUserPath(LPFilesystemItem* item, bool intoBuildFolder, const std::string& bd, const std::string& src,
                       const std::string& root) {
    std::optional<std::string> out = item->outputFullPath();
    if (!out) return;
    bool insideBd = isPathAChildOfPath(*out, bd) || *out == bd;
    if (intoBuildFolder && !insideBd) {
        // A path below the source folder loses that folder, as the mirrored outputs do:
        // "/p/src/css/a.css" becomes "/p/build/css/a.css", while "/p/out/a.css" becomes
        // "/p/build/out/a.css".
        std::string rest = isPathAChildOfPath(*out, src) ? ProjectPaths::strip(*out, src)
                                                         : ProjectPaths::strip(*out, root);
        std::string path = appendingPathComponent(bd, rest);
        item->setOutputFullPath(path);
        item->setOutputAbbreviatedPath(ProjectPaths::strip(path, root));
    } else if (!intoBuildFolder && insideBd) {
        // On the way out the rest goes below the project folder and serves as the abbreviated path
        // too: "/p/build/css/a.css" becomes "/p/css/a.css" with "/css/a.css".
        std::string rest = ProjectPaths::strip(*out, bd);
        item->setOutputFullPath(appendingPathComponent(root, rest));
        item->setOutputAbbreviatedPath(rest);
    }
}

}  // namespace

// The extension is compared without regard to ASCII case and the first match wins. The pointer
// belongs to the settings.
LPLanguageDefaultsUSER* userDefinedLanguageDefaults(LPProjectSettings* settings, const std::string& extension) {
    if (!settings || extension.empty()) return nullptr;
    for (LPLanguageDefaultsUSER* user : settings->languageDefaultsUserDefined()) {
        std::optional<std::string> ext = user->fileExtension();
        if (ext && equalsIgnoringASCIICase(*ext, extension)) return user;
    }
    return nullptr;
}

LPLanguageDefaults* languageDefaults(LPProjectSettings* s, LPFileType type, const std::string& extension) {
    if (!s) return nullptr;
    // The kind's language in the language table, and that language's
    // relation of the settings.
    const FileTypeRow* row = fileTypeRow(type);
    if (!row || !row->language) return nullptr;
    // For the kind that covers otherwise unknown files, a language the user defined for the
    // extension goes before the general defaults. The cast below gives null when the settings hold
    // no such object.
    if (*row->language == LanguageID::Other)
        if (LPLanguageDefaultsUSER* user = userDefinedLanguageDefaults(s, extension)) return user;
    return dynamic_cast<LPLanguageDefaults*>(s->objectForKey(languageRow(*row->language).defaultsKey));
}

// Sets what a build does with the file. The cases run from strongest to weakest and the first that
// fits ends the method: the override, a partial's name, node_modules, a TypeScript declaration
// file, then the language defaults. Changing the order changes results; a partial inside
// node_modules, for one, is ignored and not copied.
void applyAutoOutputAction(LPFile* file, const Value::Dictionary* override, bool skipIfImportedAndIgnored) {
    if (!file) return;
    std::int64_t flags = flagsOf(file);
    const Value* oa = member(override, "oA");
    if (oa && oa->isNumber()) {
        const Value* of = member(override, "oF");
        // Only the bit for the action is taken from the override. Without a numeric "oF" the file
        // keeps the bit it had.
        if (of && of->isNumber()) {
            if (of->toInteger().value_or(0) & kActionChosenByUser) flags |= kActionChosenByUser;
            else flags &= ~kActionChosenByUser;
        }
        file->setOutputAction(oa->toInteger());
        file->setOutputFlags(flags);
        return;
    }
    // From here on the action is automatic, so the user's bit goes even if no language defaults
    // are found and the old action stays.
    file->setOutputFlags(flags & ~kActionChosenByUser);
    std::string name = file->inputFilename().value_or("");
    if (name.rfind(partialPrefix, 0) == 0) {
        file->setOutputAction(OutputAction::ignore);
        return;
    }
    if (file->attributeFlagsHas(AttributeFlag::insideNodeModules)) {
        file->setOutputAction(OutputAction::copy);
        return;
    }
    if (file->fileType().value_or(LPFileTypeNone) == LPFileTypeTypeScript &&
        isTypeScriptDeclarationFileName(name)) {
        file->setOutputAction(OutputAction::ignore);
        return;
    }
    LPProject* project = file->parentProject();
    LPLanguageDefaults* defaults =
        project ? languageDefaults(project->settings(), file->fileType().value_or(LPFileTypeNone),
                                   pathExtension(file->inputFullPath().value_or(name)))
                : nullptr;
    if (!defaults) {
        log("Cannot set an output action for " + describe(file) + ": its file type (" +
            std::to_string(fileTypeBits(file->fileType().value_or(LPFileTypeNone))) +
            ") has no language defaults.");
        return;
    }
    std::optional<std::int64_t> automatic = defaults->autoOutputAction();
    // An imported file that is already ignored keeps that state unless its defaults give action 1.
    // An unset default reads as -1 and so cannot pass for 1, and a file with no action yet is not
    // held back.
    if (skipIfImportedAndIgnored && !file->importedBy().empty() &&
        file->outputActionOr(OutputAction::process) == OutputAction::ignore && automatic.value_or(-1) != 1)
        return;
    file->setOutputAction(automatic);
}

// Stores an automatic path for the item, or the override's when it can be used. Files follow their
// language defaults; other items, such as folders, are simply mirrored. When no path can be worked
// out, the stored one stays.
void applyAutoOutputPath(LPFilesystemItem* item, const Value::Dictionary* override) {
    if (!item) return;
    std::optional<ProjectContext> c = projectContextOf(item);
    if (!c) return;
    if (applyOverridePath(item, override, *c)) return;
    if (auto* file = dynamic_cast<LPFile*>(item)) {
        if (std::optional<std::string> path = automaticFilePath(file, *c)) storeOutputPath(item, *path, c->root);
    } else if (std::optional<std::string> input = item->inputFullPath()) {
        storeOutputPath(item, mirroredPath(*input, *c), c->root);
    }
}

// The same calculation as applyAutoOutputPath() without an override, but it stores nothing, so
// destinationForBuild() can ask for the path and leave the item as it is.
std::optional<std::string> automaticOutputPath(LPFilesystemItem* item) {
    if (!item) return std::nullopt;
    std::optional<ProjectContext> c = projectContextOf(item);
    if (!c) return std::nullopt;
    if (auto* file = dynamic_cast<LPFile*>(item)) return automaticFilePath(file, *c);
    std::optional<std::string> input = item->inputFullPath();
    if (!input) return std::nullopt;
    return mirroredPath(*input, *c);
}

// The extension that processing gives, whatever action the file has now. It reads the pattern as
// outputName() does, but where that gives an error name for an unusable pattern, this falls back
// to the source's extension.
std::optional<std::string> standardProcessingExtension(LPFile* file) {
    if (!file) return std::nullopt;
    std::string ext = pathExtension(file->inputFullPath().value_or(""));
    LPProject* project = file->parentProject();
    LPLanguageDefaults* defaults =
        project ? languageDefaults(project->settings(), file->fileType().value_or(LPFileTypeNone), ext)
                : nullptr;
    if (!defaults) {
        log("Cannot determine a processing extension for " + describe(file) + ": its file type (" +
            std::to_string(fileTypeBits(file->fileType().value_or(LPFileTypeNone))) +
            ") has no language defaults.");
        return std::nullopt;
    }
    if (std::string formatted = formatExtensionOf(file); !formatted.empty()) return formatted;
    std::optional<std::string> pattern = defaults->autoOutputPathFilenamePattern();
    if (!pattern || pattern->find('.') == std::string::npos) return ext;
    return replaceAll(pattern->substr(pattern->rfind('.') + 1), "*", ext);
}

// An empty result means the format has no extension of its own, and the callers then go by the
// filename pattern.
std::string markdownFormatExtension(std::optional<std::int64_t> outputFormat) {
    switch (outputFormat.value_or(0)) {
        case 2:
        case 3:
        case 4:
            return "tex";
        case 6:
            return "fodt";
        case 9:
            return "txt";
        case 11:
            return "odt";
        case 12:
            return "textbundle";
        case 13:
            return "textpack";
        case 14:
            return "epub";
        default:
            return {};
    }
}

// Renames a Markdown file's stored output after its format has changed. Unlike alignExtension() it
// does this for paths the user chose as well. Format 14 turns "/p/a.html" into "/p/a.epub"; going
// back to format 0 brings the pattern's extension back.
void followOutputFormat(LPFile* file) {
    if (!file || file->fileType().value_or(LPFileTypeNone) != LPFileTypeMarkdown) return;
    if (file->outputActionOr(OutputAction::process) == OutputAction::copy) return;
    std::string ext = formatExtensionOf(file);
    if (ext.empty()) ext = standardProcessingExtension(file).value_or("");
    if (ext.empty()) return;
    if (std::optional<std::string> full = file->outputFullPath(); full && pathExtension(*full) != ext)
        file->setOutputFullPath(deletingPathExtension(*full) + "." + ext);
    if (std::optional<std::string> abbr = file->outputAbbreviatedPath(); abbr && pathExtension(*abbr) != ext)
        file->setOutputAbbreviatedPath(deletingPathExtension(*abbr) + "." + ext);
}

std::set<LPProject*> setOutputAction(OutputAction action, const std::vector<LPFilesystemItem*>& items,
                                     bool isUserCommand) {
    std::set<LPProject*> projects;
    for (LPFilesystemItem* item : items) {
        if (!item) continue;
        auto* file = dynamic_cast<LPFile*>(item);
        // The output of another file has its action left alone, and its project is not reported on
        // its account.
        if (file && file->createdByFile()) continue;
        item->setOutputAction(action);
        // Runs before the flags change below, but it looks only at the path's bit, so the action's
        // bit does not affect it.
        if (file) alignExtension(file, action);
        if (LPProject* p = item->parentProject()) projects.insert(p);
        std::int64_t flags = flagsOf(item);
        item->setOutputFlags(isUserCommand ? (flags | kActionChosenByUser) : (flags & ~kActionChosenByUser));
    }
    return projects;
}

void setOutputAction(OutputAction action, LPFolder* folder) {
    if (!folder) return;
    for (LPFilesystemItem* item : ModelLookups::items(folder)) {
        if (dynamic_cast<LPFolder*>(item)) {
            // Processing applies to files, so a folder gets copy in its place; other actions reach
            // folders unchanged.
            item->setOutputAction(action == OutputAction::process ? OutputAction::copy : action);
        } else {
            auto* file = dynamic_cast<LPFile*>(item);
            if (file && file->createdByFile()) continue;
            item->setOutputAction(action);
        }
        item->setOutputFlags(flagsOf(item) | kActionChosenByUser);
    }
}

namespace {

// The user's bit may be set first, but markWhetherOutside() must come last, since it reads the new
// path and keeps the bits already there.
void storeHandChosenPath(LPFilesystemItem* item, const std::string& chosen, const std::string& root) {
    const std::string path = standardizePath(chosen);
    item->setOutputFlags(flagsOf(item) | kPathChosenByUser);
    item->setOutputFullPath(path);
    item->setOutputAbbreviatedPath(ProjectPaths::strip(path, root));
    markWhetherOutside(item);
}

}  // namespace

std::string handChosenOutputPath(const std::string& folderPath, LPFile* file,
                                 const std::optional<std::string>& filenamePattern) {
    // With the pattern "*.min.css", "a.scss" in "/p/out" gives "/p/out/a.min.css". Without a
    // pattern the file keeps its present output name and just changes folders.
    std::string name = filenamePattern
                           ? replaceAll(*filenamePattern, "*", deletingPathExtension(file->inputFilename().value_or("")))
                           : lastPathComponent(file->outputFullPath().value_or(""));
    return standardizePath(appendingPathComponent(folderPath, name));
}

namespace {

// Whether the steps of a file of kind `source` (not copied) may write a
// file of kind `written`: a stylesheet writes CSS, a script JavaScript,
// JSON stays JSON, a page writes none of the known kinds, an image its own
// kind or WebP. A kind not known by its extension (HTML, ".mjs" and the
// like) may be written by any step, and a language of the user's (run by
// its steps) may write anything.
bool writesKind(LPFileType source, LPFileType written) {
    if (written == LPFileTypeOther || written == LPFileTypeHTML) return true;
    if (isFileTypeAStylesheet(source)) return written == LPFileTypeCSS;
    if (isFileTypeAScript(source)) return written == LPFileTypeJavaScript;
    if (source == LPFileTypeJSON) return written == LPFileTypeJSON;
    if (isFileTypeAPage(source)) return false;
    if (hasAnyFileType(source, LPFileTypeMaskOptimizableImage))
        return written == source || written == LPFileTypeWebP;
    return true;
}

}  // namespace

// Returns a sentence for the user when the output would replace something the project needs, or
// nothing when it may be written. The tests run in order: the configuration file, version-control
// folders, then the project's source files. The path is normalised first, so different spellings
// of it get the same answer.
std::optional<std::string> replacedProjectFile(LPFile* file, const std::string& outputPath) {
    LPProject* project = file ? file->parentProject() : nullptr;
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    const std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath) return std::nullopt;
    const std::string path = standardizePath(outputPath);
    const std::string shown = "\"" + path + "\"";
    // Only a file directly in the project folder is meant; the same name deeper down passes this
    // test.
    if (standardizePath(deletingLastPathComponent(path)) == standardizePath(*rootPath) &&
        BuildFolderName::isConfigurationFileName(lastPathComponent(path)))
        return "The output " + shown +
               " is the project's configuration file, which holds the project's settings, so nothing is "
               "written there. Choose another output name.";
    const std::string rootFolder = standardizePath(*rootPath);
    // The part above the project is stripped, so a project that itself lies below a folder of such
    // a name is not refused everything.
    if (std::optional<std::string> folder =
            liesBelow(path, rootFolder)
                ? BuildFolderName::versionControlFolderIn(ProjectPaths::strip(path, rootFolder))
                : std::nullopt)
        return "The output " + shown + " lies in the version-control folder " + *folder +
               " of the project, which holds its history and the scripts its commands run, so nothing is "
               "written there. Choose another output name.";
    ObjectContext* context = project->context();
    if (!context) return std::nullopt;
    const LPFileType ownType = file->fileType().value_or(LPFileTypeNone);
    // An unset action counts as not copied here.
    const bool copied = file->outputActionOr(OutputAction::ignore) == OutputAction::copy;
    // The lookup goes by input path: it finds items whose own source stands where this output
    // would be written.
    for (LPFilesystemItem* item : FetchTemplates::itemByInputFullPathExcludingShadows(*context, path)) {
        auto* other = dynamic_cast<LPFile*>(item);
        if (!other || other == file || other->isDeleted() || other->parentProject() != project) continue;
        const LPFileType type = other->fileType().value_or(LPFileTypeNone);
        // A file some file writes is an output, which a build may replace,
        // unless no step writes its language, or this file's steps write
        // another (a copy of the same kind aside).
        const bool writtenLanguage = (isFileTypeDeliverableAsAuthored(type) && writesKind(ownType, type)) ||
                                     (copied && type == ownType);
        // If "b.css" was made from a stylesheet, another stylesheet may write it. If nobody's
        // build makes it, it is the author's own work and the output is refused.
        if (other->createdByFile() && writtenLanguage) continue;
        return "The output " + shown + " is the source file " + ProjectPaths::strip(path, *rootPath) +
               " of this project, which an output would replace, so nothing is written there. Choose another "
               "output name.";
    }
    return std::nullopt;
}

std::optional<std::string> refusedHandChosenOutput(LPFile* file, const std::string& outputPath) {
    const std::string path = standardizePath(outputPath);
    // This case must be handled here, because replacedProjectFile() passes over the file itself.
    if (const std::optional<std::string> input = file ? file->inputFullPath() : std::nullopt;
        input && standardizePath(*input) == path)
        return "The output \"" + path +
               "\" is the file itself, which its output would replace, so nothing is written there. Choose "
               "another output name.";
    return replacedProjectFile(file, path);
}

// Tries the choice on the whole list without storing anything and returns the first refusal. It
// skips files that are not valid and builds names with handChosenOutputPath(), just as
// setOutputFolder() does, so both judge the same paths.
std::optional<std::string> refusedOutputFolder(const std::string& folderPath,
                                               const std::vector<LPFile*>& files,
                                               const std::optional<std::string>& filenamePattern) {
    for (LPFile* file : files) {
        if (!file || !file->valid().value_or(false)) continue;
        if (std::optional<std::string> refused =
                refusedHandChosenOutput(file, handChosenOutputPath(folderPath, file, filenamePattern)))
            return refused;
    }
    return std::nullopt;
}

std::set<LPProject*> setOutputFolder(const std::string& folderPath, const std::vector<LPFile*>& files,
                                     const std::optional<std::string>& filenamePattern) {
    std::set<LPProject*> projects;
    for (LPFile* file : files) {
        if (!file || !file->valid().value_or(false)) continue;
        LPProject* project = file->parentProject();
        LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
        std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
        if (!rootPath) continue;
        const std::string chosen = handChosenOutputPath(folderPath, file, filenamePattern);
        // A refusal is logged and leaves that file's old path in place; the rest of the list is
        // still handled. The returned set holds just the projects where a path was stored.
        if (std::optional<std::string> refused = refusedHandChosenOutput(file, chosen)) {
            indexingLog(*refused);
            continue;
        }
        projects.insert(project);
        storeHandChosenPath(file, chosen, *rootPath);
    }
    return projects;
}

void setOutputFolder(const std::string& outputPath, LPFolder* folder) {
    if (!folder) return;
    LPProject* project = folder->parentProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath) return;
    // The path given is the folder's own output; unlike for files, no name is appended.
    storeHandChosenPath(folder, outputPath, *rootPath);
}

// Switches the build folder and brings the outputs of the project's items in line. When switching
// on, it returns the project paths of items whose output lies outside the project, since those are
// not moved.
std::vector<std::string> setBuildFolder(bool active, LPProject* project) {
    std::vector<std::string> outside;
    if (!project) return outside;
    LPProjectSettings* settings = project->settings();
    LPProjectRootFolder* rootFolder = project->rootFolder();
    std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!settings || !root) return outside;
    bool wasOn = settings->buildFolderActive().value_or(false);
    std::vector<LPFilesystemItem*> members = project->memberItems().toVector();
    // Only a real change from off to on sets generated files to ignore, so calling again with the
    // folder already on keeps actions chosen since. Shadow items are left out.
    if (active && !wasOn) {
        for (LPFilesystemItem* item : members) {
            auto* file = dynamic_cast<LPFile*>(item);
            if (file && file->createdByFile() && !file->isShadowItem().value_or(false))
                file->setOutputAction(OutputAction::ignore);
        }
    }
    // Must come before the loop below: applyAutoOutputPath() reads this setting through
    // projectContextOf() and would otherwise work out paths for the old state.
    settings->setBuildFolderActive(active);
    std::string src = sourceFolderPath(settings, *root).value_or(*root);
    // When the build folder's name is unusable the project folder takes its place, and
    // translateUserPath() then leaves full paths inside the project as they are.
    std::string bd = buildFolderPath(settings, *root).value_or(*root);
    for (LPFilesystemItem* item : members) {
        if (item->isShadowItem().value_or(false)) continue;
        std::int64_t flags = flagsOf(item);
        // The outside bit is tested before the user's bit, because a path chosen outside the
        // project may carry both and must not be translated. What remains is automatic and is
        // worked out afresh.
        if (flags & kPathOutsideProject) {
            if (active) outside.push_back(item->inputAbbreviatedPath().value_or(""));
        } else if (flags & kPathChosenByUser) {
            translateUserPath(item, active, bd, src, *root);
        } else {
            applyAutoOutputPath(item, nullptr);
        }
    }
    return outside;
}

std::string mirrorRootFolder(const std::string& inputPath, LPProjectSettings* settings,
                             const std::string& projectPath) {
    // With source folder "/p/src", "/p/src/a.css" mirrors from "/p/src" and "/p/lib/a.css" from
    // "/p". The source folder itself does not lie below itself, so it mirrors from the project
    // folder.
    if (std::optional<std::string> sourcePath = sourceFolderPath(settings, projectPath))
        if (liesBelow(inputPath, *sourcePath)) return *sourcePath;
    return projectPath;
}

std::optional<std::string> buildFolderPath(LPProjectSettings* settings, const std::string& projectPath) {
    if (!settings) return std::nullopt;
    // A name stored before such names were refused (".git", say) is no
    // build folder either.
    const std::optional<std::string> source = settings->sourceFolderName();
    if (BuildFolderName::refusal(settings->buildFolderName().value_or(""),
                                 source ? std::optional<std::string_view>(*source) : std::nullopt))
        return std::nullopt;
    return folderInProject(settings->buildFolderName(), projectPath);
}

std::optional<std::string> sourceFolderPath(LPProjectSettings* settings, const std::string& projectPath) {
    std::optional<std::string> name = settings ? settings->sourceFolderName() : std::nullopt;
    if (!name || name->empty()) return std::nullopt;
    std::optional<std::string> path = folderInProject(name, projectPath);
    // A name such as "." leads to the project folder itself, which is the same as having no source
    // folder.
    if (path && *path == standardizePath(projectPath)) return std::nullopt;
    return path;
}

bool isTypeScriptDeclarationFileName(const std::string& name) {
    const std::string lower = asciiLowercased(name);
    if (!lower.ends_with(".ts")) return false;
    const std::string stem = lower.substr(0, lower.size() - 3);
    // The size test asks for a name before ".d": "a.d.ts" is a declaration file, ".d.ts" is not.
    if (stem.ends_with(".d")) return stem.size() > 2;
    // "name.d.ext.ts": the declarations of a file of another kind.
    const std::size_t dot = stem.rfind('.');
    // The part between ".d." and ".ts" must not be empty: "a.d.css.ts" is accepted because "a.d"
    // is left before ".css", while "a.d..ts" is not.
    if (dot == std::string::npos || dot + 1 == stem.size()) return false;
    const std::string head = stem.substr(0, dot);
    return head.size() > 2 && head.ends_with(".d");
}

// True for a TypeScript file whose bundle format is unset or 0. outputFolder() and outputName()
// then pass over the configured folder and pattern, and the output is named with "js".
bool typeScriptCannotBeRedirected(LPFile* file) {
    if (!file || file->fileType().value_or(LPFileTypeNone) != LPFileTypeTypeScript) return false;
    if (auto* ts = dynamic_cast<LPFileTS*>(file)) {
        std::optional<std::int64_t> format = ts->bundleFormat();
        if (format && *format != 0) return false;
    }
    return true;
}

// Swaps part of `path` and puts the result below `base`. A component with a slash is replaced as
// text wherever it occurs; one without is compared with whole folder names. Both ignore ASCII
// case.
std::string pathByReplacingComponent(const std::optional<std::string>& componentIn,
                                     const std::optional<std::string>& replacementIn, const std::string& path,
                                     const std::string& base) {
    std::string component = componentIn.value_or("");
    std::string replacement = replacementIn.value_or("");
    if (component.find('/') != std::string::npos) {
        // Lowercasing ASCII letters keeps the length, so a position found in the lowered text is
        // valid in the original, from which the untouched parts are taken.
        std::string lowerPath = asciiLowercased(path);
        std::string lowerComponent = asciiLowercased(component);
        std::string out;
        std::size_t pos = 0;
        while (true) {
            std::size_t hit = lowerPath.find(lowerComponent, pos);
            if (hit == std::string::npos) break;
            out += path.substr(pos, hit - pos) + replacement;
            // Continues after the hit in the source text, so the replacement is not searched.
            pos = hit + component.size();
        }
        out += path.substr(pos);
        return appendingPathComponent(base, out);
    }
    std::string out = base;
    if (out.empty() || out.back() != '/') out += '/';
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        // Replacing "scss" with "css" in "/scss/scss-lib" below "/p" gives "/p/css/scss-lib/": the
        // second folder only begins with the name and stays. An empty component matches no folder.
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A leading or doubled "/" adds no folder level.
        if (!part.empty()) out += (equalsIgnoringASCIICase(part, component) ? replacement : part) + "/";
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// Answers from the stored path and not from the flag bit, which may be out of date. With no output
// path or no root path it says false, and the project folder itself counts as inside.
bool outputPathLeavesProject(LPFilesystemItem* item) {
    if (!item) return false;
    std::optional<std::string> out = item->outputFullPath();
    LPProject* project = item->parentProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!out || !rootPath) return false;
    return !ProjectPaths::isInsideOrEqual(*out, *rootPath);
}

BuildFolderChoice BuildFolderChoice::of(const LPProjectSettings& settings) {
    // Unset values become false and empty text, so an unset name and an empty one compare as
    // equal.
    return {settings.buildFolderActive().value_or(false), settings.buildFolderName().value_or(""),
            settings.sourceFolderName().value_or("")};
}

std::optional<BuildFolderChoice> BuildFolderChoice::touchedBy(const std::vector<std::string>& names,
                                                              const LPProjectSettings& settings) {
    for (const std::string& name : names)
        if (name == "buildFolderActive" || name == "buildFolderName" || name == "sourceFolderName")
            return of(settings);
    return std::nullopt;
}

bool BuildFolderChoice::movesOutputsFrom(const BuildFolderChoice& before) const {
    if (active != before.active) return true;
    // Names matter only while the build folder is on: renaming it while it is off moves no output,
    // but switching it on or off does.
    return active && (buildFolderName != before.buildFolderName || sourceFolderName != before.sourceFolderName);
}

std::optional<BuildDestination> destinationForBuild(
    LPFilesystemItem* item, const std::function<bool(const LPFilesystemItem&)>& isConfirmed) {
    if (!item) return std::nullopt;
    std::optional<std::string> out = item->outputFullPath();
    if (!out) return std::nullopt;
    // A path inside the project needs no confirmation. Without an isConfirmed function, an outside
    // path counts as unconfirmed.
    if (!outputPathLeavesProject(item) || (isConfirmed && isConfirmed(*item))) return BuildDestination{*out};
    std::optional<std::string> automatic = automaticOutputPath(item);
    // The project and its root folder can be followed unchecked, because outputPathLeavesProject()
    // says true only if both exist. The automatic path is tested too: for a source outside the
    // project it may lie outside as well, and then nothing is written.
    if (!automatic || !ProjectPaths::isInsideOrEqual(*automatic, item->parentProject()->rootFolder()->inputFullPath().value_or("/"))) {
        log("Not writing the output of " + describe(item) + " to \"" + *out +
            "\": that path lies outside the project folder and has not been confirmed.");
        return std::nullopt;
    }
    // Only this build's destination changes; the item keeps its stored path, so a later
    // confirmation brings that path back into use.
    BuildDestination d;
    d.path = *automatic;
    d.usesAutomaticPath = true;
    d.reason = "The output path \"" + *out + "\" of " + describe(item) +
               " lies outside the project folder and has not been confirmed on this computer, so the output "
               "was written to \"" + *automatic + "\" instead.";
    log(d.reason);
    return d;
}

}  // namespace pelorin::OutputRules
