#pragma once
// Which items of the files list's context menu are enabled, and how they are
// titled, for the rows they will act on. Pure: the list gathers the facts.
//
// Target items: the clicked row alone when the menu was opened over a row
// outside the selection, every selected row (in row order) otherwise.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {

enum class FilesMenuAction {
    compileFiles,
    setOutputPath,
    useAsProjectIcon,
    sortingStyle,
    skipSelectedFolders,
    expandAllFolders,
    collapseAllFolders,
    expandThisBranch,
    collapseThisBranch,
    previewInBrowser,
    showFilesInFileManager,
    showOutputInFileManager,
    openWith,
    openWithTerminal,
    openWithOther,
};

struct FilesMenuItemFacts {
    bool isFolder = false;
    bool isFile = false;
    std::optional<std::string> name;
    bool createdByFile = false;
    std::optional<std::int64_t> outputAction;
    std::optional<LPFileType> fileType;
    // A folder: whether it is indexed (absent when not stored).
    std::optional<bool> shouldIndex;
    bool isRasterImage = false;
    bool expandable = false;
    bool expanded = false;
};

struct FilesMenuFacts {
    bool busy = false;
    bool frameworkSelected = false;
    bool previewServerRunning = false;
    // -1 when the menu was not opened over a row.
    int clickedRow = -1;
    bool clickedRowIsSelected = false;
    int selectedRowCount = 0;
    // The items of the target rows, in row order.
    std::vector<FilesMenuItemFacts> targets;
    // The row the project-icon item would use (clicked, or the only selected
    // one), if any.
    std::optional<FilesMenuItemFacts> iconRowItem;
};

struct FilesMenuItemState {
    bool enabled = false;
    // Set when the item is retitled.
    std::optional<std::string> title;
};

FilesMenuItemState validateFilesMenuItem(FilesMenuAction action, const FilesMenuFacts& facts);

}  // namespace pelorin
