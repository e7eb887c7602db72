#pragma once
// What the build does with each file and folder (its output action) and
// where the output goes (its output path): the automatic rules from the
// project's language defaults, the setters the inspectors and the agent
// interface call, the switch into and out of the build folder, and the
// check a build makes before it writes outside the project.
//
// Stateless; runs on the thread of the context that holds the items and
// never saves.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/EntityEnums.h"
#include "platform/Value.h"
#include "shared/LPConstants.h"

namespace pelorin {

class LPFile;
class LPFilesystemItem;
class LPFolder;
class LPLanguageDefaults;
class LPLanguageDefaultsUSER;
class LPProject;
class LPProjectSettings;

namespace OutputRules {

inline constexpr const char* partialPrefix = "_";

// outputFlags bits, as numbers.
inline constexpr std::int64_t kActionChosenByUser = static_cast<std::int64_t>(OutputFlag::actionChosenByUser);
inline constexpr std::int64_t kPathChosenByUser = static_cast<std::int64_t>(OutputFlag::pathChosenByUser);
inline constexpr std::int64_t kPathOutsideProject = static_cast<std::int64_t>(OutputFlag::pathOutsideProject);

// attributeFlags bit: the item lies below a "node_modules" folder.
inline constexpr std::int64_t kInsideNodeModules =
    static_cast<std::int64_t>(AttributeFlag::insideNodeModules);

// The settings' language defaults for a file of the type (and, for "other"
// files, the extension that selects a user-defined language).
LPLanguageDefaults* languageDefaults(LPProjectSettings* settings, LPFileType fileType,
                                     const std::string& fileExtension);
LPLanguageDefaultsUSER* userDefinedLanguageDefaults(LPProjectSettings* settings, const std::string& extension);

void applyAutoOutputAction(LPFile* file, const Value::Dictionary* override, bool skipIfImportedAndIgnored);
// A file or a folder.
void applyAutoOutputPath(LPFilesystemItem* item, const Value::Dictionary* override);
std::optional<std::string> standardProcessingExtension(LPFile* file);
// The extension of what a Markdown file's output format (its
// "outputFormat" number) writes; empty for the formats that write HTML,
// whose extension the language's name pattern gives.
std::string markdownFormatExtension(std::optional<std::int64_t> outputFormat);
// A Markdown file's output format changed: its output path takes the
// format's extension, wherever the path was chosen. Nothing for other
// files, or for a file that is copied.
void followOutputFormat(LPFile* file);

std::set<LPProject*> setOutputAction(OutputAction action, const std::vector<LPFilesystemItem*>& items,
                                     bool isUserCommand);
void setOutputAction(OutputAction action, LPFolder* folder);
std::set<LPProject*> setOutputFolder(const std::string& folderPath, const std::vector<LPFile*>& files,
                                     const std::optional<std::string>& filenamePattern);
// The output path setOutputFolder gives the file: the folder joined with
// the pattern (each "*" the file's name without its extension) or, without
// one, the current output's name; standardised.
std::string handChosenOutputPath(const std::string& folderPath, LPFile* file,
                                 const std::optional<std::string>& filenamePattern);
void setOutputFolder(const std::string& outputPath, LPFolder* folder);
// Why `outputPath` may not be the output of `file`, or nothing when it may:
// an output never replaces the project's configuration file, nor a file of
// the project that is a source of its own (one no file writes, one in a
// language no step writes, such as Sass or Pug, or one in another language
// than the file's steps write, such as a script for a stylesheet), and never
// lies in a version-control folder (".git") of the project. The hand-set
// output places are refused with it where they are set, and a build asks
// again before it writes.
std::optional<std::string> replacedProjectFile(LPFile* file, const std::string& outputPath);
// Why `outputPath` may not be chosen by hand as the output of `file`: it is
// the file itself, or replacedProjectFile says why.
std::optional<std::string> refusedHandChosenOutput(LPFile* file, const std::string& outputPath);
// The first of `files` whose output setOutputFolder would refuse so, and
// why; nothing when it would take them all.
std::optional<std::string> refusedOutputFolder(const std::string& folderPath,
                                               const std::vector<LPFile*>& files,
                                               const std::optional<std::string>& filenamePattern);
std::vector<std::string> setBuildFolder(bool active, LPProject* project);

std::string mirrorRootFolder(const std::string& inputPath, LPProjectSettings* settings,
                             const std::string& projectPath);
// The project's build folder, and its source folder: the folder name joined
// to the project path and normalised. Nothing when the name leads out of the
// project (a configuration file made elsewhere can say anything): outputs are
// then placed as with the build folder off, or mirrored from the project
// folder. An empty source folder name, or one naming the project folder, is
// no source folder.
std::optional<std::string> buildFolderPath(LPProjectSettings* settings, const std::string& projectPath);
std::optional<std::string> sourceFolderPath(LPProjectSettings* settings, const std::string& projectPath);
bool typeScriptCannotBeRedirected(LPFile* file);
// A TypeScript declaration file's name ("types.d.ts", and "styles.d.css.ts"
// for a file of another kind), without regard to case. The compiler writes
// nothing for such a file: it only describes types.
bool isTypeScriptDeclarationFileName(const std::string& name);
std::string pathByReplacingComponent(const std::optional<std::string>& component,
                                     const std::optional<std::string>& replacement, const std::string& path,
                                     const std::string& base);

// The settings that decide whether and where a project's outputs go into a
// build folder.
struct BuildFolderChoice {
    bool active = false;
    std::string buildFolderName;
    std::string sourceFolderName;

    static BuildFolderChoice of(const LPProjectSettings& settings);
    // The choice before a change of the settings named, when they are any
    // of it.
    static std::optional<BuildFolderChoice> touchedBy(const std::vector<std::string>& names,
                                                      const LPProjectSettings& settings);
    // Whether going from `before` to this moves outputs: the switch was
    // turned, or a folder was renamed while the build folder is in use.
    bool movesOutputsFrom(const BuildFolderChoice& before) const;
    bool operator==(const BuildFolderChoice&) const = default;
};

// Where a build may write an item's output. A stored output path that lies
// outside the project folder came from a hand edit or from someone else's
// configuration file; until the user confirms it here (`isConfirmed`), the
// build writes to the automatic path instead and `reason` says why.
struct BuildDestination {
    std::string path;
    bool usesAutomaticPath = false;
    std::string reason;  // empty unless usesAutomaticPath
};
std::optional<BuildDestination> destinationForBuild(
    LPFilesystemItem* item, const std::function<bool(const LPFilesystemItem&)>& isConfirmed = {});
// True when the item's stored output path, standardised, lies outside its
// project folder.
bool outputPathLeavesProject(LPFilesystemItem* item);
// The automatic output path of the item, computed without changing it.
std::optional<std::string> automaticOutputPath(LPFilesystemItem* item);

}  // namespace OutputRules

}  // namespace pelorin
