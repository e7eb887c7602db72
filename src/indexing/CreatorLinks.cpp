/*
 * Connects generated files to the project files that produce them, by comparing paths in the model
 * without reading the disk. For a whole project, one pass over the folder tree maps every produced
 * path to its producer, and a second pass looks up each file's input path in that finished map.
 * For a few new files the links are found in both directions without walking the tree. Both ways
 * take the candidate paths from the same function, so a change to what a kind of file produces
 * reaches both.
 */
#include "indexing/CreatorLinks.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "shared/LPConstants.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "platform/store/ObjectContext.h"
#include "platform/Paths.h"

namespace pelorin::FilesystemIndexer {

// Candidates follow from the output path and the type alone, whether or not such files exist: a
// PNG with output /img/a.png yields /img/a.png, /img/a.png.map and /img/a.webp. A null file or an
// empty output yields none.
std::vector<std::string> producedPaths(LPFile* file, LPFileType type) {
    std::vector<std::string> paths;
    std::optional<std::string> out = file ? file->outputFullPath() : std::nullopt;
    if (!out || out->empty()) return paths;
    paths.push_back(*out);
    paths.push_back(*out + ".map");
    std::string stem = deletingPathExtension(*out);
    if (type == LPFileTypeTypeScript) paths.push_back(stem + ".d.ts");
    else if (hasAnyFileType(type, LPFileTypeMaskWebpExportable))
        paths.push_back(stem + ".webp");
    return paths;
}

void buildCreatorIndex(LPFolder* folder, CreatorIndex& index) {
    if (!folder) return;
    for (LPFilesystemItem* child : folder->childItems()) {
        if (child->fileType().value_or(LPFileTypeNone) == LPFileTypeFolder) {
            if (auto* sub = dynamic_cast<LPFolder*>(child)) buildCreatorIndex(sub, index);
            continue;
        }
        auto* file = dynamic_cast<LPFile*>(child);
        if (!file) continue;
        std::optional<std::string> in = file->inputFullPath();
        std::optional<std::string> out = file->outputFullPath();
        // A file written in place produces nothing new, and indexing it would make it compete with
        // the real source of that path.
        if (!in || !out || *in == *out) continue;
        // When two files produce the same path, the one visited later takes the entry.
        for (const std::string& p : producedPaths(file, file->fileType().value_or(LPFileTypeNone)))
            index[p] = file;
    }
}

// Needs the complete index, since a producer may sit in a folder visited after its product.
// Returns false only on cancellation, and links changed up to then stay changed.
bool establishCreatorLinks(LPFolder* folder, const CreatorIndex& index, const std::function<bool()>& isCancelled) {
    if (!folder) return true;
    for (LPFilesystemItem* child : folder->childItems().toVector()) {
        if (child->fileType().value_or(LPFileTypeNone) == LPFileTypeFolder) {
            if (auto* sub = dynamic_cast<LPFolder*>(child)) {
                // Cancellation is polled before entering a subfolder, not for each file.
                if (isCancelled && isCancelled()) return false;
                if (!establishCreatorLinks(sub, index, isCancelled)) return false;
            }
            continue;
        }
        auto* file = dynamic_cast<LPFile*>(child);
        if (!file || file->isShadowItem().value_or(false)) continue;
        std::optional<std::string> key = file->inputFullPath();
        if (!key) continue;
        // A link is dropped once its creator no longer produces this path; the lookup below may
        // then set another.
        if (LPFile* creator = file->createdByFile()) {
            std::vector<std::string> produced =
                producedPaths(creator, creator->fileType().value_or(LPFileTypeNone));
            if (std::find(produced.begin(), produced.end(), *key) == produced.end()) file->setCreatedByFile(nullptr);
        }
        auto it = index.find(*key);
        if (it != index.end() && it->second != file) file->setCreatedByFile(it->second);
    }
    return true;
}

bool linkCreators(LPFolder* folder, const std::function<bool()>& isCancelled) {
    CreatorIndex index;
    buildCreatorIndex(folder, index);
    return establishCreatorLinks(folder, index, isCancelled);
}

void linkCreatorsOfNewFiles(LPProject* project, const std::vector<LPFile*>& files) {
    ObjectContext* context = project ? project->context() : nullptr;
    if (!context || files.empty()) return;
    std::unordered_map<std::string, LPFile*> byPath;
    // The transparent comparison lets the string views below be looked up without building a
    // string for each project item.
    std::set<std::string, std::less<>> folders;
    for (LPFile* file : files)
        if (std::optional<std::string> path = file->inputFullPath()) {
            byPath[*path] = file;
            folders.insert(deletingLastPathComponent(*path));
        }
    // Must give the same form as the folders stored above: /css/a.css gives /css, and /a.css gives
    // / rather than an empty text.
    auto folderOf = [](std::string_view path) {
        const std::size_t slash = path.rfind('/');
        return path.substr(0, slash == std::string::npos || slash == 0 ? 1 : slash);
    };
    // Their creators: what the project's files produce lies beside their
    // outputs, so only outputs in the new files' folders are looked at.
    for (LPFilesystemItem* item : project->memberItems()) {
        if (item->isDeleted() || item->fileType().value_or(LPFileTypeNone) == LPFileTypeFolder) continue;
        // Reads the two paths as views and rejects most unsuitable items before the cast and the
        // building of produced paths.
        const std::optional<std::string_view> in = item->stringViewAt(LPFilesystemItem::slot_inputFullPath);
        const std::optional<std::string_view> out = item->stringViewAt(LPFilesystemItem::slot_outputFullPath);
        if (!in || !out || *in == *out || folders.find(folderOf(*out)) == folders.end()) continue;
        auto* creator = dynamic_cast<LPFile*>(item);
        if (!creator || creator->isShadowItem().value_or(false)) continue;
        for (const std::string& produced :
             producedPaths(creator, creator->fileType().value_or(LPFileTypeNone))) {
            auto it = byPath.find(produced);
            // The check against itself keeps a new file from becoming its own creator.
            if (it != byPath.end() && it->second != creator) it->second->setCreatedByFile(creator);
        }
    }
    // What they produce.
    for (LPFile* file : files) {
        std::optional<std::string> in = file->inputFullPath();
        std::optional<std::string> out = file->outputFullPath();
        if (!in || !out || *in == *out) continue;
        for (const std::string& produced : producedPaths(file, file->fileType().value_or(LPFileTypeNone)))
            for (LPFilesystemItem* item : FetchTemplates::itemByInputFullPathExcludingShadows(*context, produced)) {
                auto* made = dynamic_cast<LPFile*>(item);
                // The fetch goes by path within the context, which can hold other projects, so the
                // parent project is compared too.
                if (made && made != file && !made->isDeleted() && made->parentProject() == project)
                    made->setCreatedByFile(file);
            }
    }
}

}  // namespace pelorin::FilesystemIndexer
