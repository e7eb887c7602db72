/*
 * Works out a menu entry's state from a snapshot of facts and changes nothing.
 * validateFilesMenuItem picks the rule by action; entries whose title depends on the target rows
 * have a helper each, and the rest return no title. The helpers for titled entries still give a
 * title when the entry is disabled, so the menu stays readable while the project is busy.
 */
#include "ui/files/FilesListMenuRules.h"


#include "platform/AsciiCase.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace {

// A file without a stored output action counts as action 0.
ProcessingTermFileFacts termFacts(const FilesMenuItemFacts& item) {
    return {item.outputAction.value_or(0), item.fileType};
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// A row clicked outside the selection names its file even when that file was created by another
// and the entry is disabled. A selection first drops folders and created files, and what is left
// decides between a name and a count.
FilesMenuItemState processState(const FilesMenuFacts& facts) {
    FilesMenuItemState none{false, "Compile"};
    if (facts.frameworkSelected) return none;
    // A negative row means the menu was not opened over a row, so the selection applies just as it
    // does for a click inside it.
    const bool fromSelection = facts.clickedRow < 0 || facts.clickedRowIsSelected;
    if (!fromSelection) {
        if (facts.targets.empty()) return none;
        const FilesMenuItemFacts& item = facts.targets.front();
        if (!item.isFile || !item.name) return none;
        const std::string title = asciiCapitalised(stringRepresentation(processingTermForFile(termFacts(item)))) +
                                  " " + quoted(*item.name);
        return {!item.createdByFile && !facts.busy, title};
    }
    // Pointers into facts.targets are enough here, because facts outlives the call. A source
    // selected with its own output leaves one candidate, so the title names the source instead of
    // counting two.
    std::vector<const FilesMenuItemFacts*> candidates;
    for (const FilesMenuItemFacts& item : facts.targets)
        if (item.isFile && !item.createdByFile) candidates.push_back(&item);
    if (candidates.empty()) return none;
    if (candidates.size() == 1) {
        if (!candidates.front()->name) return none;
        return {!facts.busy,
                asciiCapitalised(stringRepresentation(processingTermForFile(termFacts(*candidates.front())))) +
                    " " + quoted(*candidates.front()->name)};
    }
    std::vector<ProcessingTermFileFacts> terms;
    terms.reserve(candidates.size());
    for (const FilesMenuItemFacts* item : candidates) terms.push_back(termFacts(*item));
    // One verb has to cover all candidates; when that verb is optimize, the title speaks of images
    // instead of files.
    const ProcessingTerm term = processingTermBestFit(terms);
    const std::string count = std::to_string(candidates.size());
    if (term == ProcessingTerm::optimize) return {!facts.busy, "Optimize " + count + " Images"};
    return {!facts.busy, asciiCapitalised(stringRepresentation(term)) + " " + count + " Files"};
}

FilesMenuItemState outputPathState(const FilesMenuFacts& facts) {
    if (facts.frameworkSelected) return {false, "Set Output Path…"};
    std::size_t files = 0;
    // Created files count here, unlike in processState, so an output and a source together give
    // the plural title.
    for (const FilesMenuItemFacts& item : facts.targets) files += item.isFile ? 1 : 0;
    if (files == 0) return {false, "Set Output Path…"};
    return {!facts.busy, files == 1 ? "Set Output Path…" : "Set Output Paths…"};
}

// Rows that cannot expand are ignored. The title depends on how many can, the enabled state on
// whether at least one is not yet in the wanted state: with one open and one closed folder, both
// expand and collapse are enabled and plural.
FilesMenuItemState branchState(const FilesMenuFacts& facts, bool expand) {
    const std::string one = expand ? "Expand This Branch" : "Collapse This Branch";
    const std::string many = expand ? "Expand These Branches" : "Collapse These Branches";
    const bool fromSelection = facts.clickedRow < 0 || facts.clickedRowIsSelected;
    int expandable = 0, actionable = 0;
    for (const FilesMenuItemFacts& item : facts.targets) {
        if (!item.expandable) continue;
        ++expandable;
        if (item.expanded != expand) ++actionable;
    }
    if (!fromSelection) return {actionable > 0 && !facts.busy, one};
    return {actionable > 0 && !facts.busy, expandable < 2 ? one : many};
}

FilesMenuItemState skipState(const FilesMenuFacts& facts) {
    // Folders already skipped, or with no stored indexing state, are left out of the count as well
    // as the title.
    std::vector<const FilesMenuItemFacts*> folders;
    for (const FilesMenuItemFacts& item : facts.targets)
        if (item.isFolder && item.shouldIndex.value_or(false)) folders.push_back(&item);
    if (folders.empty()) return {false, "Skip This Folder"};
    if (folders.size() == 1)
        return {!facts.busy,
                folders.front()->name ? "Skip " + quoted(*folders.front()->name) : "Skip This Folder"};
    return {!facts.busy, "Skip " + std::to_string(folders.size()) + " Folders"};
}

}  // namespace

FilesMenuItemState validateFilesMenuItem(FilesMenuAction action, const FilesMenuFacts& facts) {
    switch (action) {
        case FilesMenuAction::showFilesInFileManager:
        case FilesMenuAction::showOutputInFileManager:
            // Busy is not looked at, so revealing files keeps working during a build.
            return {facts.clickedRow >= 0 || facts.selectedRowCount > 0, std::nullopt};
        case FilesMenuAction::previewInBrowser:
            return {!facts.busy && facts.previewServerRunning, std::nullopt};
        case FilesMenuAction::compileFiles:
            return processState(facts);
        case FilesMenuAction::useAsProjectIcon:
            return {!facts.busy && facts.iconRowItem && facts.iconRowItem->isRasterImage, std::nullopt};
        case FilesMenuAction::expandAllFolders:
        case FilesMenuAction::collapseAllFolders:
            return {!facts.busy, std::nullopt};
        case FilesMenuAction::expandThisBranch:
            return branchState(facts, true);
        case FilesMenuAction::collapseThisBranch:
            return branchState(facts, false);
        case FilesMenuAction::skipSelectedFolders:
            return skipState(facts);
        case FilesMenuAction::setOutputPath:
            return outputPathState(facts);
        default:
            // The actions not listed above, such as sorting and opening with another program, are
            // enabled whatever the facts say.
            return {true, std::nullopt};
    }
}

}  // namespace pelorin
