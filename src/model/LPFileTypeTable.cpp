/*
 * Looks up a file kind in the shared table and copies its entity name and category into a
 * descriptor, which entityName then splits for its callers.
 */
#include "model/LPFileTypeTable.h"

#include "shared/Languages.h"

namespace pelorin {

FileTypeDescriptor fileTypeDescriptor(LPFileType fileType) {
    const FileTypeRow* row = fileTypeRow(fileType);
    if (!row) return {};
    FileTypeDescriptor d;
    // A row may have no entity; building a string from its null pointer would be undefined.
    if (row->entityName) d.entityName = row->entityName;
    d.category = row->category;
    return d;
}

std::optional<std::string> LPFileTypeTable::entityName(LPFileType fileType, int* category) {
    FileTypeDescriptor d = fileTypeDescriptor(fileType);
    if (category) *category = d.category;
    return d.entityName;
}

}  // namespace pelorin
