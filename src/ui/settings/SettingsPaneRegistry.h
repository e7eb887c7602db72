#pragma once
// Which category controller serves which settings categories. The window
// fills one registry at start-up, one call per pane family, e.g.
//   registry.add("general", {PSCategories::general},
//                [](SettingsAppController& app) { return std::make_unique<GeneralSettingsPage>(app); });
// and hands it to the settings inspector, which makes each controller the
// first time one of its categories is shown and keeps it for the run (one
// controller for all the categories of one registration). A category that
// nothing serves shows an empty page.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/settings/PSCategory.h"

namespace pelorin {

class SettingsPage;
class SettingsAppController;

class SettingsPaneRegistry {
public:
    using Factory = std::function<std::unique_ptr<SettingsPage>(SettingsAppController&)>;
    struct Entry {
        std::string name;
        std::vector<PSCategory> categories;
        Factory make;
    };

    // A later registration of a category takes it from an earlier one.
    void add(std::string name, std::vector<PSCategory> categories, Factory make);
    // The index of the entry serving `category`.
    std::optional<std::size_t> entryFor(PSCategory category) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace pelorin
