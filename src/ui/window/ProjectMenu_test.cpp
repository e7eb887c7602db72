/*
 * Checks the menu rules as a table of situations against enabled flags, then the titles with and
 * without a selection. Both tests go through the entries in menu order, so moving an item in the
 * menu breaks them even when its rule is unchanged.
 */
#include "ui/window/ProjectMenu.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Item = ProjectMenu::Item;

// The arguments of the helper are, in order: selected, folder valid, project enabled, model busy,
// work running. Each row after the first changes one of them from the ordinary project, so a
// failing row points at the rule for that fact.
TEST(ProjectMenuTest, ItemsAreOfferedByWhatIsKnownOfTheProjectAndTheWorkUnderWay) {
    auto facts = [](bool selected, bool valid, bool enabled, bool busy, bool working) {
        ProjectMenu::Facts f;
        f.hasSelection = selected;
        f.rootFolderValid = valid;
        f.enabled = enabled;
        f.modelBusy = busy;
        f.workRunning = working;
        f.displayValue = "site";
        return f;
    };
    // Enabled: show, open with, terminal, refresh, build, remove.
    struct Case {
        const char* what;
        ProjectMenu::Facts facts;
        std::vector<bool> enabled;
    };
    const Case cases[] = {
        {"an ordinary project", facts(true, true, true, false, false), {1, 1, 1, 1, 1, 1}},
        {"nothing selected", facts(false, true, true, false, false), {0, 0, 0, 0, 0, 0}},
        {"a missing folder", facts(true, false, true, false, false), {0, 0, 0, 1, 0, 1}},
        {"a disabled project", facts(true, true, false, false, false), {1, 1, 1, 0, 0, 1}},
        {"the model busy", facts(true, true, true, true, false), {1, 1, 1, 0, 0, 0}},
        {"a build running", facts(true, true, true, false, true), {1, 1, 1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing whole vectors also catches an item added or dropped, not just a wrong flag.
        std::vector<bool> enabled;
        for (const ProjectMenu::Entry& e : ProjectMenu::entries(c.facts)) enabled.push_back(e.enabled);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(ProjectMenuTest, TitlesNameTheProjectOrSayProjectWithoutOne) {
    ProjectMenu::Facts f;
    // The folder and enabled facts stay false here, since titles depend on the selection alone.
    f.hasSelection = true;
    f.displayValue = "My Site";
    std::vector<QString> titles;
    for (const ProjectMenu::Entry& e : ProjectMenu::entries(f)) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Show in File Manager", "Open With", "Open in Terminal",
                                            "Refresh \"My Site\"", "Build \"My Site\"", "Remove \"My Site\""}));
    // The display value is still "My Site", which shows that the selection decides.
    f.hasSelection = false;
    const auto none = ProjectMenu::entries(f);
    EXPECT_EQ(none[3].title, "Refresh Project");
    EXPECT_EQ(none[4].title, "Build Project");
    EXPECT_EQ(none[5].title, "Remove Project");
    // Searching backwards from position 0 can match at the start alone, so this is a starts-with
    // test.
    EXPECT_EQ(ProjectMenu::noBuildFolderWarning("").rfind("\"This Project\" is not set", 0), 0u);
}

}  // namespace
}  // namespace pelorin
