#include "indexing/ProjectPaths.h"

#include <algorithm>
#include <cctype>

#include "platform/Paths.h"
#include "platform/AsciiCase.h"

namespace pelorin::ProjectPaths {

std::string strip(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    if (root.empty()) return std::string(path);
    if (root == "/") return std::string(path);
    if (path == root) return "";
    if (path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/')
        return std::string(path.substr(root.size()));
    return std::string(path);
}

bool isInsideOrEqual(std::string_view path, std::string_view root) {
    std::string p = standardizePath(path);
    std::string r = standardizePath(root);
    if (p == r) return true;
    if (r == "/") return !p.empty() && p.front() == '/';
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

bool isBelow(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty()) return false;
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::optional<std::string> folderNameRefusal(std::string_view name, std::string_view what) {
    static constexpr std::string_view root = "/project";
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
