#include "ui/settings/PSIndexTableItem.h"

#include <utility>

#include "ui/kit/LanguageWindow.h"

namespace pelorin {

PSIndexTableItem::PSIndexTableItem(PSCategory category, std::string name, bool isLeaf, bool isExpanded)
    : category_(category), name_(std::move(name)), isLeaf_(isLeaf), isExpanded_(isExpanded) {}

PSIndexTableItem* PSIndexTableItem::appendChild(std::unique_ptr<PSIndexTableItem> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

std::unique_ptr<PSIndexTableItem> PSIndexTableItem::deepCopy() const {
    auto copy = std::make_unique<PSIndexTableItem>(category_, name_, isLeaf_, isExpanded_);
    for (const auto& child : children_) copy->appendChild(child->deepCopy());
    return copy;
}

PSIndexTableItem* PSIndexTableItem::find(const std::vector<std::unique_ptr<PSIndexTableItem>>& items,
                                         PSCategory category) {
    for (const auto& item : items) {
        if (item->category_ == category && category != PSCategories::group) return item.get();
        if (PSIndexTableItem* found = find(item->children_, category)) return found;
    }
    return nullptr;
}

namespace {

std::vector<std::pair<PSCategory, const char*>> languageLeaves() {
    std::vector<std::pair<PSCategory, const char*>> leaves;
    for (const LanguageWindowRow& row : languageWindowRows())
        leaves.emplace_back(categoryOfNumber(row.category), row.listLabel);
    return leaves;
}

}  // namespace

PSIndexTableItem::Outlines PSIndexTableItem::makeOutlines() {
    using namespace PSCategories;
    struct Group {
        const char* title;
        bool expanded;
        std::vector<std::pair<PSCategory, const char*>> leaves;
    };
    const std::vector<Group> groups{
        {"Project Settings",
         true,
         {{general, "General"},
          {browserRefreshing, "Browser-Refreshing"},
          {buildProcess, "Build Process"},
          {targetBrowsers, "Target Browsers"},
          {hooks, "Hooks"}}},
        {"Languages", false, languageLeaves()},
        {"Tools",
         true,
         {{autoprefixer, "Autoprefixer"},
          {purgeCSS, "PurgeCSS"},
          {terser, "Terser"},
          {babel, "Babel"},
          {rollup, "Rollup"},
          {npm, "npm"}}},
        {"Syntax Checkers", true, {{esLint, "ESLint"}}},
        {"Frameworks",
         true,
         {{ownFrameworks, "Pelorin Frameworks"},
          {bourbonAndBitters, "Bourbon & Bitters"},
          {zurbFoundation, "Zurb Foundation"},
          {susy, "Susy"},
          {jeet, "Jeet"},
          {nib, "Nib"}}},
    };
    Outlines outlines;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto group = std::make_unique<PSIndexTableItem>(PSCategories::group, groups[g].title, false, groups[g].expanded);
        for (const auto& [category, title] : groups[g].leaves)
            group->appendChild(std::make_unique<PSIndexTableItem>(category, title, true, true));
        // The new-project defaults have no frameworks.
        if (g + 1 < groups.size()) outlines.newProjectDefaults.push_back(group->deepCopy());
        outlines.projectSettings.push_back(std::move(group));
    }
    return outlines;
}

}  // namespace pelorin
