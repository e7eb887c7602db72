#pragma once
// The files list's side of quick look: which preview a selected file gets.
// An optimised JPEG, PNG or WebP whose output is a different, existing file
// is compared with that output (and with the output's WebP sibling when
// there is one); a file whose extension has a source grammar gets the source
// preview; anything else, folders included, a plain preview.
#include <optional>
#include <string>

#include "shared/LPConstants.h"
#include "ui/files/QuickLookItem.h"

class QTreeView;

namespace pelorin {

class FilesListPreviewSource {
public:
    FilesListPreviewSource() = delete;

    // What the preview needs of one filesystem item.
    struct Entry {
        std::optional<std::string> inputFilename;
        std::optional<std::string> inputFullPath;
        std::optional<LPFileType> fileType;
        std::optional<std::string> outputFullPath;
        bool isFile = true;  // false for a folder
    };

    // The preview item for the entry; nothing without a name, a path or a
    // file type.
    static std::optional<QuickLookItem> previewItem(const Entry& entry);
};

}  // namespace pelorin
