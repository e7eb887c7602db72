/*
 * Decides whether a build may put an output at a path, and writes it there. refusal() looks first
 * for links at the output's own name and at its source map's, then compares real paths, got
 * through realPath(), to see that the folder stays inside the project and outside its
 * version-control folders; it answers with a message for the user, or nothing. write() does not
 * repeat these checks, so a caller asks refusal() first. The functions share no state: each call
 * looks at the disk anew.
 */
#include "pipeline/OutputPlacement.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "indexing/ProjectPaths.h"
#include "model/BuildFolderName.h"
#include "platform/AtomicFile.h"
#include "platform/BeneathFolder.h"
#include "platform/PathContainment.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// lstat looks at the link itself, so a link that leads nowhere still counts. A path with nothing
// at it, or one that cannot be looked at, counts as no link.
bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The version-control folder (".git" and the like) that `path` lies in
// below `root`, or nothing.
std::optional<std::string> versionControlFolderOnTheWay(const std::string& path, const std::string& root) {
    if (!liesBelow(path, root)) return std::nullopt;
    std::string relative = ProjectPaths::strip(path, root);
    // The lookup gets a path relative to the root, so a separator left in front is dropped:
    // "/.git/hooks/a.css" becomes ".git/hooks/a.css".
    if (relative.starts_with('/')) relative.erase(0, 1);
    return BuildFolderName::versionControlFolderIn(relative);
}

}  // namespace

std::optional<std::string> OutputPlacement::realPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return std::nullopt;
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool OutputPlacement::write(const std::string& path, std::string_view bytes, bool createFolders,
                            std::string* error) {
    if (std::optional<std::string> root = BeneathFolder::writeRootOf(path)) {
        std::error_code failure;
        if (BeneathFolder::writeFileBelow(*root, path, bytes, createFolders, failure)) return true;
        if (error) {
            *error = failure == std::errc::too_many_symbolic_link_levels
                         ? "a symbolic link stands on the way to " + path +
                               ", and outputs are never written through one"
                         : failure.message();
        }
        return false;
    }
    AtomicFile::Options options;
    options.createParentDirectories = createFolders;
    return AtomicFile::write(path, bytes, options, error);
}

std::optional<std::string> OutputPlacement::refusal(const std::string& outputPath, const std::string& projectRoot,
                                                    bool outsideConfirmed) {
    // This comes before outsideConfirmed is looked at, so confirming a place does not lift it.
    for (const std::string& name : {outputPath, outputPath + ".map"}) {
        if (isLink(name))
            return "Pelorin did not write to \"" + name +
                   "\" because a symbolic link stands at that path, and writing there would change the file the "
                   "link leads to instead. Remove the link, then try again.";
    }
    if (outsideConfirmed) return std::nullopt;
    const std::string folder = fs::path(outputPath).parent_path().string();
    // Both sides are resolved, since a project opened through a link would otherwise seem to lie
    // apart from its own real folders. A side that cannot be resolved is refused.
    const std::optional<std::string> realFolder = realPath(folder);
    const std::optional<std::string> realRoot = realPath(projectRoot);
    if (!realFolder || !realRoot || !ProjectPaths::isInsideOrEqual(*realFolder, *realRoot))
        return "Pelorin did not write to \"" + outputPath + "\" because that folder leads out of the project (to \"" +
               realFolder.value_or(folder) +
               "\") through a symbolic link. Outputs are written inside the project unless you chose a place "
               "outside it on this computer.";
    const std::string realOutput = (fs::path(*realFolder) / fs::path(outputPath).filename()).string();
    std::optional<std::string> versionControl = versionControlFolderOnTheWay(outputPath, projectRoot);
    // The path as named can hide such a folder behind a link: "css/hooks/a.css" shows none, but if
    // "css/hooks" leads to ".git/hooks", the real path does.
    if (!versionControl) versionControl = versionControlFolderOnTheWay(realOutput, *realRoot);
    if (versionControl)
        return "Pelorin did not write to \"" + outputPath +
               "\" because that place lies in the version-control folder \"" + *versionControl +
               "\" of the project, where a written file could become a command that version control runs. "
               "Choose an output path outside that folder.";
    return std::nullopt;
}

}  // namespace pelorin
