/*
 * Decides whether a folder name may be used for a build's output and, if not, gives the user the
 * reason in words. refusal first reduces the name to plain components with normalizedInside, then
 * tests those against fixed name lists and last against the source folder; the first rule broken
 * supplies the message. The name tests compare a whole component and ignore ASCII letter case. The
 * functions share no state.
 */
#include "model/BuildFolderName.h"

#include <array>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/PathContainment.h"

namespace pelorin::BuildFolderName {

namespace {

// Splits at slashes and drops empty parts, so "a//b/" gives "a" and "b" and an empty path gives no
// parts. "." and ".." come through as ordinary parts; normalizedInside deals with them.
std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // start may equal the size, after a trailing slash or for an empty path: substr then gives an
    // empty part and find gives npos, which ends the loop.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty()) parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::string inQuotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

bool isVersionControlName(std::string_view name) {
    static constexpr std::array<std::string_view, 9> names = {".git", ".hg", ".svn",   ".bzr", "_darcs",
                                                              "CVS",  ".jj", ".pijul", ".sl"};
    for (std::string_view known : names)
        if (equalsIgnoringASCIICase(name, known)) return true;
    return false;
}

// Walks the path as it is written, without resolving "..", and keeps its spelling. For
// "site/.HG/hgrc" the first part ends at 4 and does not match; the second runs from 5 up to 8 and
// does, so the first 8 characters, "site/.HG", are returned.
std::optional<std::string> versionControlFolderIn(std::string_view relativePath) {
    std::size_t start = 0;
    while (start < relativePath.size()) {
        std::size_t slash = relativePath.find('/', start);
        // Treating the end of the path as a slash lets the last part be tested too and puts start
        // past the end afterwards.
        if (slash == std::string_view::npos) slash = relativePath.size();
        if (isVersionControlName(relativePath.substr(start, slash - start)))
            return std::string(relativePath.substr(0, slash));
        start = slash + 1;
    }
    return std::nullopt;
}

bool isConfigurationFileName(std::string_view name) {
    // The current file, hidden or not, and the previous major version's,
    // which is read and converted when a project has no current one.
    static constexpr std::array<std::string_view, 4> names = {"config.pelorin3", ".config.pelorin3",
                                                              "config.pelorin", ".config.pelorin"};
    for (std::string_view known : names)
        if (equalsIgnoringASCIICase(name, known)) return true;
    return false;
}

bool isVersionControlSettingsName(std::string_view name) {
    static constexpr std::array<std::string_view, 6> names = {
        ".gitmodules", ".gitignore", ".gitattributes", ".github", ".gitlab-ci.yml", ".hgignore"};
    for (std::string_view known : names)
        if (equalsIgnoringASCIICase(name, known)) return true;
    return false;
}

std::optional<std::string> normalizedInside(std::string_view name) {
    if (!name.empty() && name.front() == '/') return std::nullopt;
    std::vector<std::string> kept;
    for (std::string& part : componentsOf(name)) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." with nothing left to take back leads above the project: in "a/../../b" the
            // first one removes "a" and the second ends here, although a "b" follows.
            if (kept.empty()) return std::nullopt;
            kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string out;
    for (const std::string& part : kept) out += (out.empty() ? "" : "/") + part;
    return out;
}

std::optional<std::string> refusal(std::string_view name, std::optional<std::string_view> sourceFolderName) {
    const std::string shown = inQuotes(name);
    // Asked before normalizedInside, which also gives nothing for an absolute name; the user would
    // otherwise read that the folder lies outside the project.
    if (!name.empty() && name.front() == '/')
        return "The build folder " + shown +
               " is an absolute path, so it was not changed. Name a folder inside the project's folder, "
               "relative to "
               "it.";
    const std::optional<std::string> folder = normalizedInside(name);
    if (!folder)
        return "The build folder " + shown +
               " lies outside the project, so it was not changed. Choose a folder inside the project's "
               "folder.";
    // An empty result is not a failure: "", "." and "src/.." come down to the project's folder
    // itself.
    if (folder->empty())
        return "The build folder " + shown +
               " is the project's own folder, which holds its files and its configuration file, so it was "
               "not "
               "changed. Choose a folder inside it.";
    // Each component counts, not just the last, so a folder below a protected one is refused as
    // well. The normalized path is used: "out/../.git/refs" is caught at ".git", and a folder that
    // ".." steps out of again does not count.
    for (const std::string& part : componentsOf(*folder)) {
        if (isVersionControlName(part))
            return "The build folder " + shown + " lies in the version-control folder " + inQuotes(part) +
                   ", whose history a clean build would delete, so it was not changed. Choose another "
                   "folder.";
        if (isConfigurationFileName(part))
            return "The build folder " + shown + " is named like the project's configuration file " +
                   inQuotes(part) +
                   ", which a clean build would delete with the project's settings, so it was not changed. "
                   "Choose another folder.";
        if (isVersionControlSettingsName(part))
            return "The build folder " + shown + " is named like " + inQuotes(part) +
                   ", which holds the project's version-control settings and which a clean build would "
                   "delete, so it was not changed. Choose another folder.";
        if (equalsIgnoringASCIICase(part, "node_modules"))
            return "The build folder " + shown +
                   " lies in node_modules, which holds the project's packages, so it was not changed. Choose "
                   "another folder.";
    }
    if (sourceFolderName) {
        const std::optional<std::string> source = normalizedInside(*sourceFolderName);
        // A source that is the project's own folder would hold any build folder, and one that
        // cannot be normalized gives nothing to compare with; both skip these tests.
        if (source && !source->empty()) {
            // Containment is asked in both directions: "src/build" with source "src" is caught
            // here, "site" with source "site/src" by the second test. Equal names are answered
            // here.
            if (liesIn(*folder, *source))
                return "The build folder " + shown + " lies in the source folder " + inQuotes(*source) +
                       ", so it was not changed. Choose a folder outside the source folder.";
            if (liesIn(*source, *folder))
                return "The build folder " + shown + " holds the source folder " + inQuotes(*source) +
                       ", which a clean build would delete, so it was not changed. Choose another folder.";
        }
    }
    return std::nullopt;
}

}  // namespace pelorin::BuildFolderName
