/*
 * Maps a selection to a pane name in two stages. The whole selection is judged first: framework,
 * empty and mixed-kind cases end there, and a selection of one kind goes on to a second stage that
 * separates made files and folders from the rest. Names for the rest come from the shared file
 * type and language window tables. No state is kept between calls.
 */
#include "ui/inspectors/FileInspectorPaneChoice.h"

#include <QString>

#include "ui/kit/LanguageWindow.h"

namespace pelorin {

namespace {

// Folds kinds for comparison only; forSelection passes the unfolded first kind on.
LPFileType sameKindAs(LPFileType type) {
    if (type == LPFileTypeSCSS) return LPFileTypeSass;
    if (type == LPFileTypeLiterateCoffeeScript) return LPFileTypeCoffeeScript;
    return type;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::string joined(const std::string& folder, const std::string& name) {
    // A root of "/" with "Build" gives "/Build", without a doubled slash.
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string FileInspectorPaneChoice::paneNameForFileType(LPFileType t) {
    if (t == LPFileTypeOther) return otherPane;
    if (t == LPFileTypeFolder) return folderPane;
    const FileTypeRow* row = fileTypeRow(t);
    const LanguageWindowRow* window = row && row->language ? languageWindowRow(*row->language) : nullptr;
    // A kind with no table row, no language or no pane in its window falls through to the project
    // summary.
    if (window && window->inspectorPane) return window->inspectorPane;
    return projectInfoPane;
}

FileInspectorPaneChoice::Choice FileInspectorPaneChoice::forSelection(const Project& project,
                                                                      const std::vector<Item>& items) {
    if (project.isFramework || items.empty()) return {projectInfoPane, std::nullopt};
    const LPFileType first = items.front().fileType;
    if (items.size() == 1) return forFileType(first, project, items);
    bool oneKind = true;
    bool allImages = true;
    for (const Item& item : items) {
        if (sameKindAs(item.fileType) != sameKindAs(first)) oneKind = false;
        if (!isFileTypeAnImage(item.fileType)) allImages = false;
    }
    if (oneKind) return forFileType(first, project, items);
    if (allImages) return {imagePane, std::nullopt};
    return {unlikePane, std::nullopt};
}

FileInspectorPaneChoice::Choice FileInspectorPaneChoice::forFileType(LPFileType t, const Project& project,
                                                                     const std::vector<Item>& items) {
    bool outputFiles = true;
    for (const Item& item : items) {
        // Folders do not clear the flag, so a folder-only selection leaves it true and relies on
        // the kind test below to stay out of the output-file pane.
        if (item.isFile && !item.hasCreator) {
            outputFiles = false;
            break;
        }
    }
    if (outputFiles &&
        !hasAnyFileType(t, LPFileTypeFolder | LPFileTypeNotYetKnown | LPFileTypeMissingFromPreviousVersion))
        return {targetPane, std::nullopt};
    const std::string name = paneNameForFileType(t);
    if (name != folderPane) return {name, std::nullopt};

    FolderFileInspectorFolderType kind = FolderFileInspectorFolderType::skippedFolder;
    bool indexed = false;
    for (const Item& item : items)
        if (item.isFolder && item.shouldIndex) indexed = true;
    // Indexing wins over the build folder test. With root "/p" and name "Build", a single
    // unindexed "/P/build" still matches.
    if (indexed) {
        kind = FolderFileInspectorFolderType::regular;
    } else if (items.size() == 1 && project.buildFolderActive && project.buildFolderName &&
               project.rootPath &&
               equalIgnoringCase(items.front().inputFullPath,
                                 joined(*project.rootPath, *project.buildFolderName))) {
        kind = FolderFileInspectorFolderType::buildFolder;
    }
    return {name, kind};
}

}  // namespace pelorin
