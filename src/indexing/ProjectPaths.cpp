/*
 * Compares and cuts paths as text and tests strings without regard to ASCII case. Containment
 * rests on liesIn; isInsideOrEqual standardises both paths first, while strip takes them as they
 * are.
 */
#include "indexing/ProjectPaths.h"

#include <algorithm>
#include <cctype>

#include "platform/AsciiCase.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"

namespace pelorin::ProjectPaths {

std::string strip(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    if (root.empty()) return std::string(path);
    // Every absolute path lies below "/", and cutting that root off would take the leading slash
    // along.
    if (root == "/") return std::string(path);
    if (path == root) return "";
    if (liesIn(path, root)) return std::string(path.substr(root.size()));
    return std::string(path);
}

bool isInsideOrEqual(std::string_view path, std::string_view root) {
    return liesIn(standardizePath(path), standardizePath(root));
}

std::optional<std::string> folderNameRefusal(std::string_view name, std::string_view what) {
    static constexpr std::string_view root = "/project";
    // A fixed root is enough, since only the name decides: "../x" becomes "/x" and is refused,
    // "a/../b" becomes "/project/b" and stays.
    const std::string path = standardizePath(appendingPathComponent(std::string(root), std::string(name)));
    if (isInsideOrEqual(path, root)) return std::nullopt;
    return "The " + std::string(what) + " \"" + std::string(name) +
           "\" lies outside the project, so it was not changed. Choose a folder inside the project's folder.";
}

bool containsNodeModules(std::string_view text) {
    return asciiLowercased(text).find("node_modules") != std::string::npos;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringASCIICase(text.substr(0, prefix.size()), prefix);
}

}  // namespace pelorin::ProjectPaths
