/*
 * Reads a drag's mime data at two moments: feedbackForDrag decides whether the drag is welcome and
 * what to call it, and foldersToAdd works out what a drop adds. Both get their paths from
 * draggedPaths and ask directoryFlag what is on disk, so a path without an answer counts for
 * nothing. No state is kept between calls.
 */
#include "ui/window/DropRules.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <set>

#include "shared/FileManagerHelpers.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

std::string lastComponent(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    // A trailing slash leaves the filename empty: "/a/site/" becomes "/a/site" first and then
    // gives "site".
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

}  // namespace

std::vector<std::string> DropRules::draggedPaths(const QMimeData& data) {
    std::vector<std::string> paths;
    if (!data.hasUrls()) return paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) paths.push_back(path.toStdString());
    }
    return paths;
}

DropRules::Feedback DropRules::feedbackForDrag(const QMimeData& data, bool fromInsideApplication) {
    Feedback feedback;
    if (fromInsideApplication) return feedback;
    const std::vector<std::string> paths = draggedPaths(data);
    if (paths.empty()) return feedback;
    if (paths.size() == 1) {
        const std::optional<bool> isFolder = directoryFlag(paths.front());
        if (!isFolder) return feedback;
        const std::filesystem::path path(paths.front());
        // A file goes by the folder that holds it: "/a/site/css/a.css" is shown as "css".
        const std::string name = *isFolder ? lastComponent(path) : lastComponent(path.parent_path());
        feedback.accepted = true;
        feedback.descriptor = QString::fromStdString(name);
        return feedback;
    }
    // Files are not counted, so two files alone are refused, while a folder and a file give "1
    // Folder", still marked plural.
    const auto folders = std::count_if(paths.begin(), paths.end(), [](const std::string& p) {
        return directoryFlag(p).value_or(false);
    });
    if (folders == 0) return feedback;
    feedback.accepted = true;
    feedback.plural = true;
    feedback.descriptor = QString::number(folders) + (folders == 1 ? " Folder" : " Folders");
    return feedback;
}

std::vector<std::string> DropRules::foldersToAdd(const QMimeData& data) {
    std::set<std::string> folders;
    for (const std::string& path : draggedPaths(data)) {
        const std::optional<bool> isFolder = directoryFlag(path);
        if (!isFolder) continue;
        std::filesystem::path p(path);
        if (!p.has_filename()) p = p.parent_path();
        folders.insert(*isFolder ? p.string() : p.parent_path().string());
    }
    std::vector<std::string> innermost;
    for (const std::string& folder : folders) {
        // The folder is tested against the whole set, itself included, so this relies on a path
        // not being its own child. Of "/a/site" and "/a/site/css" the first holds the second and
        // is left out.
        const bool holdsAnother = std::any_of(folders.begin(), folders.end(), [&](const std::string& other) {
            return isPathAChildOfPath(other, folder);
        });
        if (!holdsAnother) innermost.push_back(folder);
    }
    return innermost;
}

QString DropRules::shownDescriptor(const QString& descriptor, bool plural) {
    if (descriptor.isNull()) return QStringLiteral("\"Null\"");
    if (plural) return descriptor;
    const QList<uint> characters = descriptor.toUcs4();
    if (characters.size() <= 30) return "\"" + descriptor + "\"";
    // The count is in whole characters, so the cut cannot split a surrogate pair. Exactly 31
    // characters are all kept and still get the ellipsis.
    return "\"" + QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), 31) + "…\"";
}

}  // namespace pelorin
