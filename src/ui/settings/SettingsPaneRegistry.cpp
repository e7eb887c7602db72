/*
 * Finds a category's pane registration by searching the newest entries first.
 */
#include "ui/settings/SettingsPaneRegistry.h"

#include <algorithm>

namespace pelorin {

void SettingsPaneRegistry::add(std::string name, std::vector<PSCategory> categories, Factory make) {
    entries_.push_back(Entry{std::move(name), std::move(categories), std::move(make)});
}

std::optional<std::size_t> SettingsPaneRegistry::entryFor(PSCategory category) const {
    // The test compares before it decrements, so the unsigned index stops at 0 and an empty
    // registry gives nullopt.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        const auto& served = entries_[i].categories;
        if (std::find(served.begin(), served.end(), category) != served.end()) return i;
    }
    return std::nullopt;
}

}  // namespace pelorin
