#pragma once
// The parts of the files list's commands that decide what to do, apart from
// the widgets that ask for them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {

// The project's skip list with the folders (paths relative to the project)
// added: the entries already there stay exactly as written, in their order;
// each new folder is added in lower case unless an entry already names it
// (compared without regard to ASCII case and surrounding blanks).
std::string skippedFoldersAdding(const std::optional<std::string>& skipList,
                                 const std::vector<std::string>& relativeFolders);

struct TerminalTarget {
    std::optional<std::string> path;
    std::optional<LPFileType> fileType;
};
// The folders to open terminals at, each once, in first-seen order: a
// folder's own path, a file's parent folder; items without a path or type
// are passed over.
std::vector<std::string> terminalFolders(const std::vector<TerminalTarget>& items);

// The question asked before opening more than ten terminals.
inline constexpr std::size_t kTerminalWindowsWithoutAsking = 10;

}  // namespace pelorin
