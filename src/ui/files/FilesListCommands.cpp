/*
 * Works on plain strings and paths, without touching the disk. Skip entries are compared through
 * normalised keys, but new ones are appended to the original text, which is therefore not rebuilt.
 * Both functions search linearly for duplicates, which keeps the order of first appearance.
 */
#include "ui/files/FilesListCommands.h"

#include <algorithm>
#include <filesystem>

#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

std::string comparable(std::string_view entry) {
    // The unsigned casts keep UTF-8 bytes above 0x7F from turning negative and being trimmed as
    // blanks.
    std::size_t b = 0, e = entry.size();
    while (b < e && static_cast<unsigned char>(entry[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(entry[e - 1]) <= 0x20) --e;
    return asciiLowercased(std::string(entry.substr(b, e - b)));
}

}  // namespace

std::string skippedFoldersAdding(const std::optional<std::string>& skipList,
                                 const std::vector<std::string>& relativeFolders) {
    std::string text = skipList.value_or("");
    std::vector<std::string> present;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        present.push_back(comparable(std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    for (const std::string& folder : relativeFolders) {
        std::string entry = asciiLowercased(folder);
        if (entry.empty() || std::find(present.begin(), present.end(), comparable(entry)) != present.end())
            continue;
        // A list that already ends in a comma gets no second one: "a," with "b" becomes "a,b".
        const bool needsSeparator = !text.empty() && text.back() != ',';
        text += (needsSeparator ? "," : "") + entry;
        // Recorded at once, so a folder repeated within the same call, such as "b" and "B", is
        // added once.
        present.push_back(comparable(entry));
    }
    return text;
}

std::vector<std::string> terminalFolders(const std::vector<TerminalTarget>& items) {
    std::vector<std::string> folders;
    for (const TerminalTarget& item : items) {
        if (!item.path || !item.fileType) continue;
        // The stored type decides, not the disk, so a path that no longer exists still gives a
        // folder.
        std::string folder = *item.fileType == LPFileTypeFolder
                                 ? *item.path
                                 : std::filesystem::path(*item.path).parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace pelorin
