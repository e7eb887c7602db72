#include "platform/PathContainment.h"

namespace pelorin {

namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

bool liesIn(std::string_view path, std::string_view folder) {
    path = withoutTrailingSlashes(path);
    folder = withoutTrailingSlashes(folder);
    if (path.empty() || folder.empty() || !path.starts_with(folder)) return false;
    // Past the folder's name a component must begin, unless the folder is
    // the root, whose name ends with its "/".
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool liesBelow(std::string_view path, std::string_view folder) {
    return liesIn(path, folder) &&
           withoutTrailingSlashes(path).size() != withoutTrailingSlashes(folder).size();
}

}  // namespace pelorin
