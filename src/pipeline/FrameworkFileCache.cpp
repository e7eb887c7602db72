/*
 * Keeps copies of outside files in a cache folder inside the project. cachedPath() makes the two
 * folder levels, copies the file under a temporary name and renames it into place;
 * pathsInsideProject() calls it for each path outside the project and turns its errors into
 * CopyFailure.
 */
#include "pipeline/FrameworkFileCache.h"

#include <system_error>

#include "platform/Hash.h"
#include "shared/LPConstants.h"
#include "platform/Uuid.h"

namespace pelorin {

namespace fs = std::filesystem;

// The path is hashed as text, so two spellings of the same folder give two sub-folders.
std::string FrameworkFileCache::subfolderName(const std::string& folderPath) {
    return sha256Hex(folderPath).substr(0, 16);
}

std::string FrameworkFileCache::cachedPath(const std::string& frameworkFilePath, const std::string& projectRootPath) {
    const fs::path file(frameworkFilePath);
    const std::string name = file.filename().string();
    const fs::path cache = fs::path(projectRootPath) / folderName;
    const fs::path folder = cache / subfolderName(file.parent_path().string());
    // Made one folder at a time, and never through a link: a project from
    // elsewhere can hold one at these names, leading out of the project.
    for (const fs::path& made : {cache, folder}) {
        // An error here is not yet final: the check of what really stands at the path decides, and
        // this code is kept as the reason for the exception.
        std::error_code ec;
        fs::create_directory(made, ec);
        std::error_code statusError;
        // symlink_status() looks at the link itself; status() would follow it and report a link to
        // a folder as a plain folder.
        const fs::file_status status = fs::symlink_status(made, statusError);
        if (fs::is_symlink(status))
            throw fs::filesystem_error("A symbolic link stands at the project's cache folder", made,
                                       std::make_error_code(std::errc::too_many_symbolic_link_levels));
        if (!fs::is_directory(status))
            throw fs::filesystem_error("The project's cache folder could not be made", made,
                                       ec ? ec : std::make_error_code(std::errc::not_a_directory));
    }
    // The temporary file lies in the target folder so that the rename stays within one file
    // system, and the UUID keeps two copies of the same file from sharing a name.
    const fs::path temporary = folder / ("." + name + "." + makeUuidString() + ".tmp");
    fs::copy_file(file, temporary, fs::copy_options::overwrite_existing);  // throws
    const fs::path final = folder / name;
    std::error_code ec;
    // rename() replaces an existing copy in one step.
    fs::rename(temporary, final, ec);
    if (ec) {
        std::error_code ignored;
        // A separate error code keeps a failed removal from overwriting the rename error that is
        // thrown next.
        fs::remove(temporary, ignored);
        throw fs::filesystem_error("The framework file could not be put into the project's cache folder",
                                   temporary, final, ec);
    }
    return final.string();
}

std::vector<std::string> FrameworkFileCache::pathsInsideProject(const std::vector<std::string>& paths,
                                                               const std::string& projectRootPath) {
    std::vector<std::string> result;
    result.reserve(paths.size());
    for (const std::string& path : paths) {
        if (isPathAChildOfPath(path, projectRootPath)) {
            result.push_back(path);
            continue;
        }
        try {
            result.push_back(cachedPath(path, projectRootPath));
        } catch (const fs::filesystem_error& error) {
            throw CopyFailure(path, error.code().message());
        }
    }
    return result;
}

}  // namespace pelorin
