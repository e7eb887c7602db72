#pragma once
// Which pane of the file inspector a selection gets, from the kinds of the
// selected items and the current project, as the pane's name.
//
// A framework gets the project summary whatever is selected, and so does
// an empty selection. One item, or items all of one kind (Sass counting as
// SCSS and CoffeeScript as literate CoffeeScript, each compared with the
// first), go by the first item's kind; several raster images of different
// kinds get the image pane; anything else the mixed-selection pane. Going
// by kind, a selection whose files are all made by other files gets the
// output-file pane; a folder gets the folder pane with its folder kind;
// a kind without a pane of its own gets the project summary.
#include <optional>
#include <string>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {

enum class FolderFileInspectorFolderType { regular, skippedFolder, buildFolder };

struct FileInspectorPaneChoice {
    struct Item {
        LPFileType fileType = LPFileTypeOther;
        bool isFile = true;       // a file (it can name the file that makes it)
        bool hasCreator = false;  // a file made by another file
        bool isFolder = false;
        bool shouldIndex = false;  // a folder whose content is indexed
        std::string inputFullPath;
    };
    struct Project {
        bool isFramework = false;
        bool buildFolderActive = false;
        std::optional<std::string> buildFolderName;
        std::optional<std::string> rootPath;
    };
    struct Choice {
        std::string paneName;
        // For the folder pane only.
        std::optional<FolderFileInspectorFolderType> folderType;
        bool operator==(const Choice&) const = default;
    };

    static constexpr const char* folderPane = "iFolder";
    static constexpr const char* targetPane = "iTarget";
    static constexpr const char* otherPane = "iOther";
    static constexpr const char* unlikePane = "iUnlike";
    static constexpr const char* projectInfoPane = "iProjectInfo";
    static constexpr const char* imagePane = "iImage";

    static Choice forSelection(const Project& project, const std::vector<Item>& items);
    // By one kind, for the items selected (not empty).
    static Choice forFileType(LPFileType fileType, const Project& project, const std::vector<Item>& items);
    // The pane of a kind: "iSass" for Sass and SCSS, "iProjectInfo" for a
    // kind without a pane of its own; "iFolder" for folders.
    static std::string paneNameForFileType(LPFileType fileType);
};

}  // namespace pelorin
