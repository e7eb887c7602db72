/*
 * Works out, for one command and one snapshot of the situation, whether the menu item is enabled
 * and which title replaces its own. The of() functions reduce model objects to the few values the
 * rules read, and state() hands the snapshot to one of two rule tables, by the kind of menu.
 * Nothing is kept between calls, so a changed situation needs a new snapshot.
 */
#include "ui/projects/ProjectsPaneMenuPolicy.h"

#include <QString>

#include "model/Entities.h"
#include "model/EntityEnums.h"

namespace pelorin {

// Unset values and a missing root folder all become false, so the rules treat what is not known as
// not enabled or not on disk.
ProjectsPaneMenuProject ProjectsPaneMenuProject::of(const LPProject& project) {
    const LPProjectRootFolder* folder = project.rootFolder();
    return {project.displayValue(), project.enabled().value_or(false),
            folder != nullptr && folder->valid().value_or(false)};
}

ProjectsPaneMenuGroup ProjectsPaneMenuGroup::of(const LPGroup& group) {
    return {group.displayValue(), group.groupType()};
}

std::optional<ProjectsPaneMenuProject> ProjectsPaneMenuContext::subjectProject() const {
    if (clickedProject) return clickedProject;
    // Only empty space falls back to the current project. A click on a group in row 3 has no
    // clicked project and a row other than -1, so there is no subject even while a project is
    // selected.
    if (clickedRow == -1) return selectedProject;
    return std::nullopt;
}

namespace ProjectsPaneMenuPolicy {
namespace {

using Command = ProjectsPaneCommand;
using State = ProjectsPaneMenuState;

std::string fallbackTitle(const char* verb) { return std::string(verb) + " Selected Project"; }

// Always returns a title, "Delete Group" for instance when no named group was clicked, so the
// item's text is replaced even while it is disabled.
std::optional<std::string> groupTitle(const char* verb, const ProjectsPaneMenuContext& c) {
    if (c.clickedGroup && c.clickedGroup->displayValue)
        return std::string(verb) + " \"" + *c.clickedGroup->displayValue + "\"";
    return std::string(verb) + " Group";
}

State contextualState(Command command, const ProjectsPaneMenuContext& c) {
    const bool notBusy = !c.modelIsBusy;
    const bool noGroup = !c.clickedGroup;
    const auto subject = c.subjectProject();
    switch (command) {
        case Command::showInFinder:
        case Command::openWithEditor:
        case Command::openWithTerminal:
        case Command::openWithAgent:
            // Looks at the clicked project and not at the subject, so on empty space these
            // commands are off although a current project exists.
            return {c.clickedRow != -1 && c.clickedProject && c.clickedProject->onDisk, std::nullopt};
        case Command::refreshProject:
            return {noGroup && notBusy && subject && subject->enabled, projectTitle("Refresh", subject)};
        case Command::buildProject:
            // The strictest rule: an enabled project on disk, an idle model and no build already
            // running. Rename and Remove below also accept a disabled project.
            return {noGroup && subject && notBusy && subject->enabled && subject->onDisk && !c.buildIsRunning,
                    projectTitle("Build", subject)};
        case Command::renameProject:
            return {noGroup && notBusy && subject, projectTitle("Rename", subject)};
        case Command::removeProject:
            return {noGroup && notBusy && subject, projectTitle("Remove", subject)};
        case Command::refreshAll:
        case Command::orderAlphabetically:
            return {notBusy, std::nullopt};
        case Command::newGroup:
            // The empty library matters in the popover only; the sidebar offers a new group
            // whenever the model is idle.
            return {notBusy && !(c.owner == ProjectsPaneMenuOwner::popover && c.libraryIsEmpty), std::nullopt};
        case Command::renameGroup:
        case Command::deleteGroup: {
            // An unset group type never equals the custom one, so such a group can be neither
            // renamed nor deleted.
            const bool custom = c.clickedRow != -1 && c.clickedGroup &&
                                c.clickedGroup->groupType == static_cast<std::int64_t>(GroupType::custom);
            return {custom && notBusy, groupTitle(command == Command::renameGroup ? "Rename" : "Delete", c)};
        }
    }
    return {};
}

// Reads the current project and none of the clicked fields, so a snapshot left over from a right
// click cannot change the result.
State popupButtonState(Command command, const ProjectsPaneMenuContext& c) {
    const bool notBusy = !c.modelIsBusy;
    const auto& current = c.selectedProject;
    // Shared by all three library commands here, while the row menu applies the popover's
    // condition to the new group alone.
    const bool libraryRule = notBusy && !(c.owner == ProjectsPaneMenuOwner::popover && c.libraryIsEmpty);
    switch (command) {
        case Command::showInFinder:
        case Command::openWithEditor:
            return {current && current->onDisk, std::nullopt};
        case Command::openWithTerminal:
        case Command::openWithAgent:
        case Command::renameGroup:
        case Command::deleteGroup:
            return {false, std::nullopt};
        case Command::refreshProject:
            return {current && current->enabled && notBusy, projectTitle("Refresh", current)};
        case Command::buildProject:
            return {current && current->onDisk && notBusy && current->enabled && !c.buildIsRunning,
                    projectTitle("Build", current)};
        case Command::renameProject:
            // Unlike in the row menu, the project must be enabled to be renamed from here.
            return {current && current->enabled && notBusy, projectTitle("Rename", current)};
        case Command::removeProject:
            return {current && notBusy, projectTitle("Remove", current)};
        case Command::refreshAll:
        case Command::orderAlphabetically:
        case Command::newGroup:
            return {libraryRule, std::nullopt};
    }
    return {};
}

}  // namespace

std::string projectTitle(const char* verb, const std::optional<ProjectsPaneMenuProject>& subject) {
    // The verb goes in as given, so callers pass it capitalised. An unset or empty name gives
    // "Build Selected Project" instead of empty quotes.
    if (subject && subject->displayValue && !subject->displayValue->empty())
        return std::string(verb) + " \"" + *subject->displayValue + "\"";
    return fallbackTitle(verb);
}

ProjectsPaneMenuState state(ProjectsPaneCommand command, const ProjectsPaneMenuContext& context) {
    return context.kind == ProjectsPaneMenuKind::contextual ? contextualState(command, context)
                                                            : popupButtonState(command, context);
}

}  // namespace ProjectsPaneMenuPolicy

}  // namespace pelorin
