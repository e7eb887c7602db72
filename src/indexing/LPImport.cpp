#include "indexing/LPImport.h"

namespace pelorin {

LPImport::LPImport(std::string base, std::string raw, std::optional<std::string> resolvedPath,
                   std::int64_t fileType, std::int64_t type)
    : baseFilePath(std::move(base)),
      rawStatementPath(std::move(raw)),
      resolvedFullPath(std::move(resolvedPath)),
      linkedFileType(fileType),
      linkType(type) {}

std::string LPImport::description() const {
    std::string baseName = baseFilePath;
    while (baseName.size() > 1 && baseName.back() == '/') baseName.pop_back();
    if (auto slash = baseName.rfind('/'); slash != std::string::npos && baseName.size() > 1) {
        baseName = baseName.substr(slash + 1);
    }
    return "LPImport from baseFile '" + baseName + "' with rawImportPath '" + rawStatementPath +
           "' resolved to path '" + (resolvedFullPath ? *resolvedFullPath : std::string("(null)")) +
           "' with link type: " + std::to_string(linkType);
}

}  // namespace pelorin
