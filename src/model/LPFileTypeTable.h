#pragma once
// Which entity an item of each file kind is, and in which category it is
// counted. A pure lookup over the file-kind table.
#include <optional>
#include <string>

#include "shared/LPConstants.h"

namespace pelorin {

struct FileTypeDescriptor {
    std::optional<std::string> entityName;
    LPFileTypeCategory category = LPFileTypeCategoryOther;
};

// A value that is not exactly one listed bit gives no entity and category 1.
FileTypeDescriptor fileTypeDescriptor(LPFileType fileType);

class LPFileTypeTable {
public:
    // The entity name for the kind (none when there is none), storing the
    // category in `category` when given.
    static std::optional<std::string> entityName(LPFileType fileType, int* category = nullptr);
};

}  // namespace pelorin
