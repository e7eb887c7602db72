#pragma once
// The current project's menu in the command pane (a right click on the
// project's icon or title): show its folder, open it with an editor or in a
// terminal, refresh, build and remove it. Which items are offered, under
// which titles, follows from what is known of the project and of the work
// under way.
#include <QString>

#include <string>
#include <vector>

namespace pelorin {

class ProjectMenu {
public:
    enum class Item { showInFileManager, openWith, openInTerminal, refresh, build, remove };

    struct Facts {
        bool hasSelection = false;
        bool rootFolderValid = false;
        bool enabled = false;
        // The model is adding or refreshing projects.
        bool modelBusy = false;
        // A build or another task group is running.
        bool workRunning = false;
        std::string displayValue;
    };

    struct Entry {
        Item item;
        QString title;
        bool enabled;
        bool operator==(const Entry&) const = default;
    };

    // The items in order, with their titles and whether they can be chosen.
    static std::vector<Entry> entries(const Facts& facts);

    // The question asked before building a project without a build folder,
    // and its buttons in order: open the settings, cancel, build anyway.
    static std::string noBuildFolderWarning(const std::string& displayValue);
};

}  // namespace pelorin
