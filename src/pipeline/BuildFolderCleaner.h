#pragma once
// Empties a build folder before a clean build: what the project's model
// names as an output (a file's output and its map, a copied item's output)
// is the build's own and is removed; anything else in the folder (a file
// put there by hand, or by a build step) goes to the user's trash, never
// away for good. Without a trash it stays where it is, and is named.
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/BeneathFolder.h"

namespace pelorin {

class BuildFolderCleaner {
public:
    struct Outcome {
        bool succeeded = true;
        std::error_code error;  // when it did not
        // Paths below the folder, as "a/b.txt": moved to the trash, or left
        // in place for want of one.
        std::vector<std::string> movedToTrash;
        std::vector<std::string> leftInPlace;
    };

    // Cleans `folder` (opened from the absolute path `folderPath`): entries
    // at absolute paths in `ownOutputs` are removed (a folder with all it
    // holds), the rest is moved into `trash` with the folders it lay in, or
    // left when `trash` is null. A folder emptied on the way is removed.
    // What version control keeps and a configuration file stay, and a
    // folder below that holds one stays whole. Links are never followed:
    // a link is removed or moved as a link.
    static Outcome clean(const BeneathFolder& folder, const std::string& folderPath,
                         const std::set<std::string>& ownOutputs, const BeneathFolder* trash);
};

}  // namespace pelorin
