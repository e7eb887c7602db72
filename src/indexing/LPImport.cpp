/*
 * Builds one import record by moving its strings in; resolved and hasQuietKeyword keep their
 * header defaults, true and false.
 */
#include "indexing/LPImport.h"

namespace pelorin {

LPImport::LPImport(std::string base, std::string raw, std::optional<std::string> resolvedPath,
                   LPFileType fileType, std::int64_t type)
    : baseFilePath(std::move(base)),
      rawStatementPath(std::move(raw)),
      resolvedFullPath(std::move(resolvedPath)),
      linkedFileType(fileType),
      linkType(type) {}

}  // namespace pelorin
