#pragma once
// One row of the settings category list: a group heading (category -1,
// not a leaf, with its expansion state) or a category. Copying an item
// copies its children too, each copy's parent being the new item.
#include <memory>
#include <string>
#include <vector>

#include "ui/settings/PSCategory.h"

namespace pelorin {

class PSIndexTableItem {
public:
    PSIndexTableItem(PSCategory category, std::string name, bool isLeaf, bool isExpanded);

    PSCategory category() const { return category_; }
    const std::string& name() const { return name_; }
    bool isLeaf() const { return isLeaf_; }
    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded) { isExpanded_ = expanded; }
    PSIndexTableItem* parent() const { return parent_; }
    const std::vector<std::unique_ptr<PSIndexTableItem>>& children() const { return children_; }

    PSIndexTableItem* appendChild(std::unique_ptr<PSIndexTableItem> child);
    std::unique_ptr<PSIndexTableItem> deepCopy() const;

    // The first item carrying `category` in `items` and their children,
    // depth first in order; group rows never match a real category.
    static PSIndexTableItem* find(const std::vector<std::unique_ptr<PSIndexTableItem>>& items, PSCategory category);

    // The two outlines: five groups for project settings, the first four
    // of them (copied) for new-project defaults.
    struct Outlines {
        std::vector<std::unique_ptr<PSIndexTableItem>> projectSettings;
        std::vector<std::unique_ptr<PSIndexTableItem>> newProjectDefaults;
    };
    static Outlines makeOutlines();

private:
    PSCategory category_;
    std::string name_;
    bool isLeaf_;
    bool isExpanded_;
    PSIndexTableItem* parent_ = nullptr;
    std::vector<std::unique_ptr<PSIndexTableItem>> children_;
};

}  // namespace pelorin
