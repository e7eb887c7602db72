#pragma once
// Which commands of the projects lists' menus can be chosen, and the titles
// of those that name a project or a group. One pure function of a snapshot
// of the situation, asked each time a menu opens, for both lists (the
// sidebar and the popover) and both of their menus: the row menu of a right
// click and the action menu, which always acts on the current project.
#include <cstdint>
#include <optional>
#include <string>

namespace pelorin {

class LPGroup;
class LPProject;

enum class ProjectsPaneMenuKind { contextual, popupButton };
enum class ProjectsPaneMenuOwner { sidebar, popover };

// In menu order.
enum class ProjectsPaneCommand {
    showInFinder,
    openWithEditor,
    openWithTerminal,
    openWithAgent,
    refreshProject,
    buildProject,
    renameProject,
    removeProject,
    refreshAll,
    orderAlphabetically,
    newGroup,
    renameGroup,
    deleteGroup,
};

// What the rules read of a project.
struct ProjectsPaneMenuProject {
    std::optional<std::string> displayValue;
    // Its `enabled` is set and true.
    bool enabled = false;
    // It has a root folder whose `valid` is set and true.
    bool onDisk = false;

    static ProjectsPaneMenuProject of(const LPProject& project);
    bool operator==(const ProjectsPaneMenuProject&) const = default;
};

// What the rules read of a group.
struct ProjectsPaneMenuGroup {
    std::optional<std::string> displayValue;
    std::optional<std::int64_t> groupType;

    static ProjectsPaneMenuGroup of(const LPGroup& group);
    bool operator==(const ProjectsPaneMenuGroup&) const = default;
};

struct ProjectsPaneMenuContext {
    ProjectsPaneMenuKind kind = ProjectsPaneMenuKind::contextual;
    ProjectsPaneMenuOwner owner = ProjectsPaneMenuOwner::sidebar;
    // The row the right click hit; -1 for the empty space below the rows
    // (or a menu not opened on a row).
    int clickedRow = -1;
    // The clicked row's object: at most one of the two.
    std::optional<ProjectsPaneMenuGroup> clickedGroup;
    std::optional<ProjectsPaneMenuProject> clickedProject;
    // The current project.
    std::optional<ProjectsPaneMenuProject> selectedProject;
    bool modelIsBusy = false;
    bool buildIsRunning = false;
    // Popover only: the library holds no project and no framework.
    bool libraryIsEmpty = false;

    // The clicked project; failing that, on empty space, the current one.
    std::optional<ProjectsPaneMenuProject> subjectProject() const;
};

struct ProjectsPaneMenuState {
    bool isEnabled = false;
    // Replaces the item's title when present.
    std::optional<std::string> title;
    bool operator==(const ProjectsPaneMenuState&) const = default;
};

namespace ProjectsPaneMenuPolicy {

ProjectsPaneMenuState state(ProjectsPaneCommand command, const ProjectsPaneMenuContext& context);

// "Refresh \"My site\"" (first character capitalised), or the fallback
// when there is no subject or its name is empty.
std::string projectTitle(const char* verb, const std::optional<ProjectsPaneMenuProject>& subject);

}  // namespace ProjectsPaneMenuPolicy

}  // namespace pelorin
