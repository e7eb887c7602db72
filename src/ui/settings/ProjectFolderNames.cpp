/*
 * Cleans folder names as plain text, without looking at the disk, and leaves the question of
 * whether a name stays inside the project to ProjectPaths. The check does not clean the name
 * first.
 */
#include "ui/settings/ProjectFolderNames.h"

#include "indexing/ProjectPaths.h"

namespace pelorin::ProjectFolderNames {

namespace {

std::string withoutColons(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ':') out.push_back(c);
    return out;
}

}  // namespace

std::string normalizedWhileTyping(std::string_view typed) {
    std::string text = withoutColons(typed);
    while (!text.empty() && text.front() == '/') text.erase(text.begin());
    return text;
}

// Colons go first, so a slash behind one is trimmed too: ":/dist/" gives "dist".
std::string normalized(std::string_view typed, std::string_view emptyName) {
    std::string text = withoutColons(typed);
    while (!text.empty() && text.front() == '/') text.erase(text.begin());
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text.empty() ? std::string(emptyName) : text;
}

std::optional<std::string> refusal(std::string_view name, std::string_view what) {
    return ProjectPaths::folderNameRefusal(name, what);
}

}  // namespace pelorin::ProjectFolderNames
