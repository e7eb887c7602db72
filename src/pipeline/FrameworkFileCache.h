#pragma once
// Copies of framework files (files of a framework folder outside the
// project) inside the project's hidden folder ".pelorin-cache", for tools
// that must be handed every input inside the project's root folder. The
// files of one source folder share one sub-folder, named by the first 16
// hexadecimal digits of the SHA-256 of that folder's path, so siblings still
// find each other by relative path. The copy is refreshed on every call and
// replaces the previous one atomically. Nothing is ever deleted here.
#include <filesystem>
#include <string>

namespace pelorin {

class FrameworkFileCache {
  public:
    static constexpr const char* folderName = ".pelorin-cache";

    // The full path of a fresh copy of the file. Throws
    // std::filesystem::filesystem_error when the folder cannot be made or
    // the file cannot be copied or put in place (no temporary file is left
    // behind after a failed replacement).
    static std::string cachedPath(const std::string& frameworkFilePath, const std::string& projectRootPath);

    // The sub-folder name for the folder path: 16 lower-case hexadecimal
    // digits.
    static std::string subfolderName(const std::string& folderPath);
};

}  // namespace pelorin
