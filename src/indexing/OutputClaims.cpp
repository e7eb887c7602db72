/*
 * Finds paths that more than one source of a project would write. writtenPaths() lists what one
 * file writes, copiedFolders() and copiedSourceAt() do the same for folders copied whole, and
 * clashesOf() compares one file's paths with both. The answers come from the model's current
 * settings, except that copied folders are looked up on disk, so they hold only for the moment of
 * the call.
 */
#include "indexing/OutputClaims.h"

#include <sys/stat.h>

#include <algorithm>

#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "platform/PathContainment.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace {

// The declaration file the TypeScript compiler writes beside `output`.
std::string declarationBeside(const std::string& output) {
    const std::size_t slash = output.rfind('/');
    const std::size_t dot = output.rfind('.');
    // A dot counts as an extension only after at least one character of the file name. In "/a.b/c"
    // it belongs to the folder, and "/lib/.mjs" has no extension, so it gives "/lib/.mjs.d.ts".
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = extension ? output.substr(0, dot) : output;
    const std::string ext = extension ? output.substr(dot) : std::string();
    if (ext == ".mjs" || ext == ".mts") return stem + ".d.mts";
    if (ext == ".cjs" || ext == ".cts") return stem + ".d.cts";
    return stem + ".d.ts";
}

std::string shown(const LPFilesystemItem& item) {
    return item.inputAbbreviatedPath().value_or(item.inputFullPath().value_or("another file"));
}

}  // namespace

std::vector<std::string> OutputClaims::writtenPaths(const LPFile& file) {
    std::vector<std::string> paths;
    // An unset action reads as ignore, so a file without one claims no path.
    if (file.isDeleted() || file.outputActionOr(OutputAction::ignore) == OutputAction::ignore ||
        file.isShadowItem().value_or(false))
        return paths;
    const std::optional<std::string> output = file.outputFullPath();
    if (!output || output->empty() || output == file.inputFullPath()) return paths;
    paths.push_back(*output);
    // A copied file writes its output and nothing beside it; maps and declarations come from
    // processing.
    if (file.outputActionOr(OutputAction::ignore) != OutputAction::process) return paths;
    if (hasCapability(file, FileCapability::SourceMappable)) {
        const Value style = capabilityValue(file, FileCapability::SourceMappable, "sourceMapStyle");
        // Any style other than never counts, since the map may then be written in some builds.
        if (environmentalBoolFromStored(style.toInteger(), EnvironmentalBool::never,
                                        EnvironmentalBool::always) != EnvironmentalBool::never)
            paths.push_back(*output + ".map");
    }
    if (const auto* ts = dynamic_cast<const LPFileTS*>(&file);
        ts && ts->createDeclarationFile().value_or(false))
        paths.push_back(declarationBeside(*output));
    return paths;
}

std::vector<OutputClaims::CopiedFolder> OutputClaims::copiedFolders(LPProject& project) {
    std::vector<CopiedFolder> folders;
    for (LPFilesystemItem* item : project.memberItems()) {
        auto* folder = dynamic_cast<LPFolder*>(item);
        // An unset shouldIndex counts as not indexed. Indexed folders are left out because their
        // files claim their own outputs through writtenPaths().
        if (!folder || folder->isDeleted() || folder->shouldIndex().value_or(false) ||
            folder->outputActionOr(OutputAction::ignore) == OutputAction::ignore)
            continue;
        const std::optional<std::string> input = folder->inputFullPath();
        const std::optional<std::string> output = folder->outputFullPath();
        if (input && output && !output->empty() && input != output) folders.push_back({*input, *output});
    }
    return folders;
}

std::optional<std::string> OutputClaims::copiedSourceAt(const std::vector<CopiedFolder>& folders,
                                                        const std::string& path,
                                                        const std::string& projectRoot) {
    for (const CopiedFolder& folder : folders) {
        if (!liesBelow(path, folder.output)) continue;
        // The remainder keeps its leading slash: with "/p/lib" copied to "/p/out/lib", the path
        // "/p/out/lib/x/a.js" leads back to "/p/lib/x/a.js".
        const std::string source = folder.input + path.substr(folder.output.size());
        struct stat st {};
        // lstat looks at a link itself, so a symbolic link counts as a copied entry even if its
        // target is gone. A missing entry or a folder is no clash here, and the next copied folder
        // is tried.
        if (::lstat(source.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (liesBelow(source, projectRoot)) return source.substr(projectRoot.size());
        return source;
    }
    return std::nullopt;
}

std::map<std::string, std::vector<std::string>> OutputClaims::clashesOf(LPFile& file) {
    std::map<std::string, std::vector<std::string>> clashes;
    LPProject* project = file.parentProject();
    const std::vector<std::string> paths = writtenPaths(file);
    if (!project || paths.empty()) return clashes;
    for (LPFilesystemItem* item : project->memberItems()) {
        auto* other = dynamic_cast<LPFile*>(item);
        // The file itself is passed over, or it would clash with its own output.
        if (!other || other == &file) continue;
        for (const std::string& written : writtenPaths(*other))
            if (std::find(paths.begin(), paths.end(), written) != paths.end())
                clashes[written].push_back(shown(*other));
    }
    const std::vector<CopiedFolder> folders = copiedFolders(*project);
    LPProjectRootFolder* root = project->rootFolder();
    const std::string rootPath = root ? root->inputFullPath().value_or("") : "";
    for (const std::string& path : paths)
        if (std::optional<std::string> copied = copiedSourceAt(folders, path, rootPath))
            clashes[path].push_back(*copied);
    // Sorting has to come first: std::unique drops only neighbouring repeats, and the comparison
    // of two lists below needs them in one order.
    for (auto& [path, names] : clashes) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    // paths.front() is the output. If "/p/a.css" and "/p/a.css.map" both clash with "/src/b.scss"
    // alone, only the entry for "/p/a.css" stays.
    if (auto map = clashes.find(paths.front() + ".map"), output = clashes.find(paths.front());
        map != clashes.end() && output != clashes.end() && map->second == output->second)
        clashes.erase(map);
    return clashes;
}

}  // namespace pelorin
