#include "indexing/ItemInsertion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin::ItemInsertion {

Place placeFor(LPProject* project, const std::string& path) {
    Place place;
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    ObjectContext* context = project ? project->context() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!context || !rootPath || !isPathAChildOfPath(path, *rootPath)) return place;
    std::string top = path;
    for (std::string above = deletingLastPathComponent(path);; above = deletingLastPathComponent(above)) {
        if (above == *rootPath) {
            place.parent = root;
            break;
        }
        if (!isPathAChildOfPath(above, *rootPath)) return place;
        LPFilesystemItem* held = nullptr;
        for (LPFilesystemItem* item : FetchTemplates::itemByInputFullPathExcludingShadows(*context, above))
            if (!item->isDeleted() && item->parentProject() == project) held = item;
        if (held) {
            place.parent = held->fileType().value_or(LPFileTypeNone) == LPFileTypeFolder
                               ? dynamic_cast<LPFolder*>(held)
                               : nullptr;
            break;
        }
        top = above;
    }
    if (place.parent) place.top = std::move(top);
    return place;
}

std::vector<std::string> namesStatementsUse(const std::string& path, bool isFolder) {
    std::vector<std::string> words;
    const std::string name = lastPathComponent(path);
    auto add = [&](std::string word) {
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(std::move(word));
    };
    if (isFolder) {
        add(name);
        return words;
    }
    // "_grid.scss" is named "grid", "jquery.min.js" "jquery.min" or
    // "jquery.min.js", "types.d.ts" "types": what precedes the first dot
    // (partials' underscores and a hidden file's dot left out) is in them all.
    std::string_view stem = name;
    while (!stem.empty() && stem.front() == '_') stem.remove_prefix(1);
    if (!stem.empty() && stem.front() == '.' && stem.find('.', 1) != std::string_view::npos) stem.remove_prefix(1);
    stem = stem.substr(0, stem.find('.'));
    // A name that is all underscores and extension ("_.scss"): only its
    // first character is sure to be named.
    add(stem.empty() ? name.substr(0, 1) : std::string(stem));
    // Statements that name the folder: "components" for components/index.js,
    // "@import 'theme'" for theme/_index.scss, globs ("partials/*").
    add(lastPathComponent(deletingLastPathComponent(path)));
    return words;
}

std::vector<std::pair<std::int64_t, std::string>> filesWithImports(LPProject* project, LPFileType targets,
                                                                   const std::vector<std::string>& excluded) {
    std::vector<std::pair<std::int64_t, std::string>> files;
    if (!project) return files;
    const std::unordered_set<std::string> left(excluded.begin(), excluded.end());
    const bool stylesheetsToo = hasAnyFileType(targets, LPFileTypeMaskStylesheet);
    for (LPFilesystemItem* item : project->memberItems()) {
        const LPFileType type = item->fileType().value_or(LPFileTypeNone);
        if (item->isDeleted() || !shouldManageImportsForFileOfType(type)) continue;
        if (!stylesheetsToo && hasAnyFileType(type, LPFileTypeMaskStylesheet)) continue;
        auto* file = dynamic_cast<LPFile*>(item);
        // Files another file writes are not scanned by a refresh either.
        if (!file || file->isShadowItem().value_or(false) || file->createdByFile()) continue;
        const std::optional<std::string_view> path = item->stringViewAt(LPFilesystemItem::slot_inputFullPath);
        if (path && !left.count(std::string(*path))) files.emplace_back(item->objectID(), std::string(*path));
    }
    return files;
}

bool fileMentionsAny(const std::string& path, const std::vector<std::string>& words) {
    std::size_t longest = 0;
    for (const std::string& word : words) longest = std::max(longest, word.size());
    if (longest == 0) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Read in pieces; the end of each piece is kept before the next, so
    // that a word across two of them is found.
    char buffer[32768];
    std::size_t kept = 0;
    bool found = false;
    while (!found) {
        const ssize_t n = ::read(fd, buffer + kept, sizeof buffer - kept);
        if (n <= 0) break;
        const std::string_view text(buffer, kept + static_cast<std::size_t>(n));
        found = std::any_of(words.begin(), words.end(),
                            [&](const std::string& word) { return text.find(word) != std::string_view::npos; });
        kept = std::min(longest - 1, text.size());
        std::memmove(buffer, buffer + text.size() - kept, kept);
    }
    ::close(fd);
    return found;
}

}  // namespace pelorin::ItemInsertion
