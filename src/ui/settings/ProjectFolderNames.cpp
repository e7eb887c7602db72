#include "ui/settings/ProjectFolderNames.h"

#include "indexing/ProjectPaths.h"
#include "platform/Paths.h"

namespace pelorin::ProjectFolderNames {

namespace {

std::string removed(std::string text, std::string_view what) {
    for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
    return text;
}

}  // namespace

std::string normalizedWhileTyping(std::string_view typed, std::string_view emptyName) {
    std::string text(typed);
    auto trimmable = [](char c) { return c == '/' || c == ':'; };
    while (!text.empty() && trimmable(text.front())) text.erase(text.begin());
    while (!text.empty() && trimmable(text.back())) text.pop_back();
    std::string once;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "..") == 0) {
            once.push_back('.');
            i += 2;
        } else {
            once.push_back(text[i++]);
        }
    }
    std::string result = removed(removed(once, "./"), ":");
    return result.empty() ? std::string(emptyName) : result;
}

std::optional<std::string> refusal(std::string_view name, std::string_view what) {
    static constexpr std::string_view root = "/project";
    const std::string path = standardizePath(appendingPathComponent(std::string(root), std::string(name)));
    if (ProjectPaths::isInsideOrEqual(path, root)) return std::nullopt;
    return "The " + std::string(what) + " \"" + std::string(name) +
           "\" lies outside the project. Choose a folder inside the project's folder.";
}

}  // namespace pelorin::ProjectFolderNames
