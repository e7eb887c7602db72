#pragma once
// Copies of framework files (files of a framework folder outside the
// project) inside the project's hidden folder ".pelorin-cache", for tools
// that must be handed every input inside the project's root folder. The
// files of one source folder share one sub-folder, named by the first 16
// hexadecimal digits of the SHA-256 of that folder's path, so siblings still
// find each other by relative path. The copy is refreshed on every call and
// replaces the previous one atomically. Nothing is ever deleted here.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelorin {

class FrameworkFileCache {
  public:
    static constexpr const char* folderName = ".pelorin-cache";

    // The full path of a fresh copy of the file. Throws
    // std::filesystem::filesystem_error when the folder cannot be made or
    // the file cannot be copied or put in place (no temporary file is left
    // behind after a failed replacement).
    static std::string cachedPath(const std::string& frameworkFilePath, const std::string& projectRootPath);

    // A framework file could not be copied: `path` names it, what() says why.
    class CopyFailure : public std::runtime_error {
      public:
        CopyFailure(std::string path, const std::string& description)
            : std::runtime_error(description), path(std::move(path)) {}
        std::string path;
    };

    // The paths in order, each one outside the project's root folder
    // replaced by the path of its fresh copy (those inside are kept as they
    // are). Throws CopyFailure for the first file that cannot be copied.
    static std::vector<std::string> pathsInsideProject(const std::vector<std::string>& paths,
                                                       const std::string& projectRootPath);

    // The sub-folder name for the folder path: 16 lower-case hexadecimal
    // digits.
    static std::string subfolderName(const std::string& folderPath);
};

}  // namespace pelorin
