/*
 * Keeps a table from pane name to maker function and calls the maker when a pane is asked for.
 */
#include "ui/inspectors/FileInspectorPaneFactory.h"

#include "ui/inspectors/FileInspectorChildPane.h"

namespace pelorin {

void FileInspectorPaneFactory::registerPane(const std::string& name, Maker maker) {
    makers_[name] = std::move(maker);
}

std::vector<std::string> FileInspectorPaneFactory::registeredNames() const {
    std::vector<std::string> names;
    names.reserve(makers_.size());
    // The map is ordered by key, so the names come out sorted.
    for (const auto& entry : makers_) names.push_back(entry.first);
    return names;
}

std::unique_ptr<FileInspectorChildPane> FileInspectorPaneFactory::makePane(const std::string& name,
                                                                           FileInspectorPane& host) const {
    auto found = makers_.find(name);
    // Calling an empty std::function would throw, so an empty maker counts as none.
    if (found == makers_.end() || !found->second) return nullptr;
    return found->second(host);
}

}  // namespace pelorin
