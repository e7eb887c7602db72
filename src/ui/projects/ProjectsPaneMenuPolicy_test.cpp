/*
 * Checks which commands the projects pane's menu enables and what titles they carry, by asking
 * ProjectsPaneMenuPolicy::state about contexts built by hand. The first test runs one fixed list
 * of commands through the policy for each context and compares the enabled ones with an expected
 * list. The second compares the optional title of a single command. No widget and no stored model
 * takes part: a context is a plain value, so a case is made by taking a default or onProject
 * context and changing a few fields.
 */
#include "ui/projects/ProjectsPaneMenuPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

using Command = ProjectsPaneCommand;
using Kind = ProjectsPaneMenuKind;

// enabled() reports commands in this order and vectors compare element by element, so the expected
// lists below have to follow it too. A command left out here would go unchecked in the first test.
const std::vector<Command> allCommands{
    Command::showInFinder,  Command::openWithEditor, Command::openWithTerminal, Command::openWithAgent,
    Command::refreshProject, Command::buildProject,  Command::renameProject,   Command::removeProject,
    Command::refreshAll,    Command::orderAlphabetically, Command::newGroup,   Command::renameGroup,
    Command::deleteGroup,
};

// The flags after the name are enabled, then present on disk; the two projects below each turn off
// one of them.
const ProjectsPaneMenuProject mySite{"my site", true, true};
const ProjectsPaneMenuProject disabledSite{"old", false, true};
const ProjectsPaneMenuProject missingSite{"gone", true, false};
// In the cases below the groups numbered 0 and 1 refuse rename and delete, and the one numbered 2
// accepts them.
const ProjectsPaneMenuGroup projectsGroup{"Projects", 0};
const ProjectsPaneMenuGroup frameworksGroup{"Frameworks", 1};
const ProjectsPaneMenuGroup clientsGroup{"clients", 2};

// The commands that can be chosen.
std::vector<Command> enabled(const ProjectsPaneMenuContext& context) {
    std::vector<Command> out;
    for (Command c : allCommands)
        if (ProjectsPaneMenuPolicy::state(c, context).isEnabled) out.push_back(c);
    return out;
}

// The selected project stays mySite whatever was clicked, so a case with another project also
// proves that the clicked one decides.
ProjectsPaneMenuContext onProject(const ProjectsPaneMenuProject& p, Kind kind = Kind::contextual) {
    ProjectsPaneMenuContext c;
    c.kind = kind;
    c.clickedRow = 3;
    c.clickedProject = p;
    c.selectedProject = mySite;
    return c;
}

// Each block builds one context in its own scope and adds it to the table; the loop at the end
// checks them all, so one failing case does not hide the others.
TEST(ProjectsPaneMenuPolicyTest, EnabledCommandsFollowWhatWasClickedAndTheModelsState) {
    const std::vector<Command> openCommands{Command::showInFinder, Command::openWithEditor,
                                            Command::openWithTerminal, Command::openWithAgent};
    // What a healthy, idle project allows besides the open commands. Cases that lose a single
    // command filter this list, the others spell out what is left.
    const std::vector<Command> projectAndList{
        Command::refreshProject, Command::buildProject, Command::renameProject, Command::removeProject,
        Command::refreshAll,     Command::orderAlphabetically, Command::newGroup};

    struct Case {
        const char* what;
        ProjectsPaneMenuContext context;
        std::vector<Command> expected;
    };
    std::vector<Case> cases;
    {
        auto c = onProject(mySite);
        std::vector<Command> all = openCommands;
        all.insert(all.end(), projectAndList.begin(), projectAndList.end());
        cases.push_back({"a project on disk", c, all});
    }
    {
        auto c = onProject(mySite);
        c.modelIsBusy = true;
        cases.push_back({"busy: only the open commands", c, openCommands});
    }
    {
        // The action menu enables two of the four open commands, terminal and agent being off. The
        // idle action menu case further down shows the same pair, so this does not come from being
        // busy.
        auto c = onProject(mySite, Kind::popupButton);
        c.modelIsBusy = true;
        cases.push_back({"busy, action menu: show and editor", c, {Command::showInFinder, Command::openWithEditor}});
    }
    {
        auto c = onProject(mySite);
        c.buildIsRunning = true;
        std::vector<Command> all = openCommands;
        // A running build takes away the build command alone; refreshing and editing the list stay
        // possible, unlike when the model is busy.
        for (Command x : projectAndList)
            if (x != Command::buildProject) all.push_back(x);
        cases.push_back({"a build runs", c, all});
    }
    {
        // The folder is still on disk, so the open commands stay while refresh and build go.
        auto c = onProject(disabledSite);
        std::vector<Command> all = openCommands;
        all.insert(all.end(), {Command::renameProject, Command::removeProject, Command::refreshAll,
                               Command::orderAlphabetically, Command::newGroup});
        cases.push_back({"disabled project: rename and remove", c, all});
    }
    {
        // No row is clicked here, so the selected project is the subject. Compared with the row
        // menu above, rename is off as well.
        ProjectsPaneMenuContext c;
        c.kind = Kind::popupButton;
        c.selectedProject = disabledSite;
        cases.push_back({"disabled project, action menu: only remove",
                         c,
                         {Command::showInFinder, Command::openWithEditor, Command::removeProject,
                          Command::refreshAll, Command::orderAlphabetically, Command::newGroup}});
    }
    {
        // The open commands and build go with the folder, while refresh stays enabled.
        auto c = onProject(missingSite);
        cases.push_back({"missing folder: refresh but no build and no open",
                         c,
                         {Command::refreshProject, Command::renameProject, Command::removeProject,
                          Command::refreshAll, Command::orderAlphabetically, Command::newGroup}});
    }
    {
        ProjectsPaneMenuContext c;
        // A row of -1 means the click hit no row. The project commands then act on the selected
        // project, but the open commands stay off although its folder exists.
        c.clickedRow = -1;
        c.selectedProject = mySite;
        cases.push_back({"empty space: the current project, no open commands",
                         c,
                         {Command::refreshProject, Command::buildProject, Command::renameProject,
                          Command::removeProject, Command::refreshAll, Command::orderAlphabetically,
                          Command::newGroup}});
    }
    // A clicked group hides the selected project from the menu: mySite is set, yet no project
    // command is expected.
    for (const auto& [group, canEdit] : {std::pair{projectsGroup, false}, std::pair{frameworksGroup, false},
                                         std::pair{clientsGroup, true}}) {
        ProjectsPaneMenuContext c;
        c.clickedRow = 0;
        c.clickedGroup = group;
        c.selectedProject = mySite;
        std::vector<Command> expected{Command::refreshAll, Command::orderAlphabetically, Command::newGroup};
        if (canEdit) expected.insert(expected.end(), {Command::renameGroup, Command::deleteGroup});
        cases.push_back({canEdit ? "a group the user made" : "a built-in group", c, expected});
        // The table holds its own copy of the context, so changing c here leaves the case just
        // added as it was.
        c.modelIsBusy = true;
        cases.push_back({"a group while busy", c, {}});
    }
    {
        ProjectsPaneMenuContext c;
        c.owner = ProjectsPaneMenuOwner::popover;
        c.libraryIsEmpty = true;
        cases.push_back({"empty popover, row menu", c, {Command::refreshAll, Command::orderAlphabetically}});
        // The same context is changed step by step: the popup kind loses the last two commands,
        // then the sidebar owner gets them back along with newGroup, with libraryIsEmpty still
        // true.
        c.kind = Kind::popupButton;
        cases.push_back({"empty popover, action menu", c, {}});
        c.owner = ProjectsPaneMenuOwner::sidebar;
        cases.push_back({"the sidebar ignores the empty library",
                         c,
                         {Command::refreshAll, Command::orderAlphabetically, Command::newGroup}});
    }
    for (const Case& c : cases) EXPECT_EQ(enabled(c.context), c.expected) << c.what;
}

// Covers where a title takes its name from: the clicked project first, then the selected one when
// no row was clicked, and a fixed wording when there is no usable name.
TEST(ProjectsPaneMenuPolicyTest, TitlesNameTheSubjectOrFallBack) {
    ProjectsPaneMenuContext emptySpace;
    emptySpace.selectedProject = mySite;
    ProjectsPaneMenuContext onGroup;
    onGroup.clickedRow = 0;
    onGroup.clickedGroup = projectsGroup;
    onGroup.selectedProject = mySite;
    ProjectsPaneMenuContext unnamed = onProject({"", true, true});
    // An empty group name is quoted as it stands, giving Delete "", whereas an empty project name
    // falls back to Selected Project. Delete Group appears when the context has no group at all.
    ProjectsPaneMenuContext emptyGroupName = onGroup;
    emptyGroupName.clickedGroup = ProjectsPaneMenuGroup{"", 2};
    ProjectsPaneMenuContext accented = onProject({"été", true, true});
    // Being busy disables the remove command, so this context shows that the title does not depend
    // on isEnabled.
    accented.modelIsBusy = true;

    struct Case {
        const char* what;
        Command command;
        ProjectsPaneMenuContext context;
        // No value means that the policy supplies no title for the command.
        std::optional<std::string> title;
    };
    const std::vector<Case> cases{
        {"empty space names the current project as written", Command::refreshProject, emptySpace, "Refresh \"my site\""},
        {"clicked project wins", Command::buildProject, onProject(missingSite), "Build \"gone\""},
        {"disabled items keep their titles", Command::removeProject, accented, "Remove \"été\""},
        {"empty name", Command::refreshProject, unnamed, "Refresh Selected Project"},
        {"group row: no subject", Command::renameProject, onGroup, "Rename Selected Project"},
        {"group name as stored", Command::renameGroup, onGroup, "Rename \"Projects\""},
        {"empty group name is used", Command::deleteGroup, emptyGroupName, "Delete \"\""},
        {"no group", Command::deleteGroup, emptySpace, "Delete Group"},
        {"open commands keep their own title", Command::showInFinder, emptySpace, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ProjectsPaneMenuPolicy::state(c.command, c.context).title, c.title) << c.what;
}

}  // namespace
}  // namespace pelorin
