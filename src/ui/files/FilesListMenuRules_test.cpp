/*
 * Checks the menu rules with a table of named cases, each giving an action, the facts and the
 * expected state. Small builders make the facts: fileNamed and folderNamed create one item, output
 * marks it as created by another file, and selection or clickedOutside wraps items as the list
 * would hand them over. The verbs in the expected titles come from the processing-term functions,
 * so a change of wording there shows up here too.
 */
#include "ui/files/FilesListMenuRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {
namespace {

// The raster flag is derived from the type, not passed in, so the icon cases also depend on
// isFileTypeAnImage: a GIF must count and an SVG must not.
FilesMenuItemFacts fileNamed(const std::string& name, LPFileType type, std::int64_t action = 0) {
    FilesMenuItemFacts f;
    f.isFile = true;
    f.name = name;
    f.fileType = type;
    f.outputAction = action;
    f.isRasterImage = isFileTypeAnImage(type);
    return f;
}

// Passing nullopt for indexed stands for a folder whose state was not stored, which is different
// from false in the data but gives the same disabled skip entry.
FilesMenuItemFacts folderNamed(const std::string& name, std::optional<bool> indexed, bool expanded = false) {
    FilesMenuItemFacts f;
    f.isFolder = true;
    f.name = name;
    f.shouldIndex = indexed;
    f.expandable = true;
    f.expanded = expanded;
    return f;
}

// Takes a copy and leaves isFile set, so the result still counts for output paths while the
// compile rule drops it.
FilesMenuItemFacts output(FilesMenuItemFacts f) {
    f.createdByFile = true;
    return f;
}

// clickedRow keeps its default of -1, so the rules treat the items as selected rows.
FilesMenuFacts selection(std::vector<FilesMenuItemFacts> items) {
    FilesMenuFacts facts;
    // The count is read before the items are moved away; afterwards the vector's size could no
    // longer be relied on.
    facts.selectedRowCount = static_cast<int>(items.size());
    facts.targets = std::move(items);
    // The icon entry needs a single row, so two or more items leave iconRowItem empty.
    if (facts.targets.size() == 1) facts.iconRowItem = facts.targets.front();
    return facts;
}

// A right click on a row outside the selection: the rules see that row alone.
FilesMenuFacts clickedOutside(const FilesMenuItemFacts& item, int selectedRows = 2) {
    FilesMenuFacts facts;
    // The rules only test whether the row is negative, so 3 has no special meaning.
    // clickedRowIsSelected stays false, which is what puts the click outside the selection.
    facts.clickedRow = 3;
    facts.selectedRowCount = selectedRows;
    facts.targets = {item};
    facts.iconRowItem = item;
    return facts;
}

TEST(FilesListMenuRulesTest, TitlesAndEnabledStatesFollowTheTargetRows) {
    struct Case {
        const char* what;
        FilesMenuAction action;
        FilesMenuFacts facts;
        bool enabled;
        std::optional<std::string> title;
    };
    // One file and one folder let the same facts serve the compile and the branch entries. The
    // titles must stay singular, "Optimize "a.png"" and "Expand This Branch", although both
    // entries are disabled.
    FilesMenuFacts busy = selection({fileNamed("a.png", LPFileTypePNG), folderNamed("f", true)});
    busy.busy = true;
    // The file could be compiled by itself, so the framework flag alone accounts for the disabled
    // entries.
    FilesMenuFacts framework = selection({fileNamed("main.scss", LPFileTypeSCSS)});
    framework.frameworkSelected = true;
    // Nothing is selected, which shows that the browser entry depends on the server and not on the
    // rows.
    FilesMenuFacts serverRunning = selection({});
    serverRunning.previewServerRunning = true;
    // The defaults mean no clicked row and no selected rows, the one combination that disables
    // revealing files.
    FilesMenuFacts noRow;

    // Two cases show how filtering comes before counting. Of "vendor" (indexed) and "old" (already
    // skipped) one folder is left, so the title names it instead of saying "2 Folders". Of
    // "main.scss" and its output one source is left, so the title is "Compile "main.scss"".
    // Branches are counted differently: an open and a closed folder are both expandable, so the
    // title is plural, and one of them can still change, so the entry is enabled.
    const std::vector<Case> cases{
        {"one source file", FilesMenuAction::compileFiles,
         selection({fileNamed("main.scss", LPFileTypeSCSS)}), true, "Compile \"main.scss\""},
        {"a source and its output count once", FilesMenuAction::compileFiles,
         selection({fileNamed("main.scss", LPFileTypeSCSS), output(fileNamed("main.css", LPFileTypeCSS))}),
         true, "Compile \"main.scss\""},
        {"two images", FilesMenuAction::compileFiles,
         selection({fileNamed("a.png", LPFileTypePNG), fileNamed("b.jpg", LPFileTypeJPEG)}), true,
         "Optimize 2 Images"},
        {"mixed terms", FilesMenuAction::compileFiles,
         selection({fileNamed("a.png", LPFileTypePNG), fileNamed("m.scss", LPFileTypeSCSS)}), true,
         "Process 2 Files"},
        {"two sass files", FilesMenuAction::compileFiles,
         selection({fileNamed("a.scss", LPFileTypeSCSS), fileNamed("b.scss", LPFileTypeSCSS)}), true,
         "Compile 2 Files"},
        {"copied files", FilesMenuAction::compileFiles,
         selection({fileNamed("a.txt", LPFileTypeOther, 2), fileNamed("b.txt", LPFileTypeOther, 2)}), true,
         "Copy 2 Files"},
        {"folders only", FilesMenuAction::compileFiles, selection({folderNamed("f", true)}), false,
         "Compile"},
        {"clicked output outside the selection", FilesMenuAction::compileFiles,
         clickedOutside(output(fileNamed("main.css", LPFileTypeCSS))), false, "Process \"main.css\""},
        {"framework", FilesMenuAction::compileFiles, framework, false, "Compile"},
        {"framework output path", FilesMenuAction::setOutputPath, framework, false, "Set Output Path…"},
        {"busy", FilesMenuAction::compileFiles, busy, false, "Optimize \"a.png\""},
        {"two outputs", FilesMenuAction::setOutputPath,
         selection({output(fileNamed("a.css", LPFileTypeCSS)), fileNamed("b.js", LPFileTypeJavaScript)}),
         true, "Set Output Paths…"},
        {"no files for output", FilesMenuAction::setOutputPath, selection({folderNamed("f", true)}), false,
         "Set Output Path…"},
        {"skip one of two, one already skipped", FilesMenuAction::skipSelectedFolders,
         selection({folderNamed("vendor", true), folderNamed("old", false)}), true, "Skip \"vendor\""},
        {"skip three", FilesMenuAction::skipSelectedFolders,
         selection({folderNamed("a", true), folderNamed("b", true), folderNamed("c", true)}), true,
         "Skip 3 Folders"},
        {"skip unnamed", FilesMenuAction::skipSelectedFolders, selection({[] {
             auto f = folderNamed("x", true);
             // A missing name changes the title but not the enabled state: the single folder falls
             // back to the general wording.
             f.name.reset();
             return f;
         }()}),
         true, "Skip This Folder"},
        {"skip with indexing unknown", FilesMenuAction::skipSelectedFolders,
         selection({folderNamed("f", std::nullopt)}), false, "Skip This Folder"},
        {"expand two branches, one open", FilesMenuAction::expandThisBranch,
         selection({folderNamed("a", true, true), folderNamed("b", true, false)}), true,
         "Expand These Branches"},
        {"collapse two branches, one open", FilesMenuAction::collapseThisBranch,
         selection({folderNamed("a", true, true), folderNamed("b", true, false)}), true,
         "Collapse These Branches"},
        {"expand an open branch", FilesMenuAction::expandThisBranch,
         selection({folderNamed("a", true, true)}), false, "Expand This Branch"},
        {"clicked folder outside", FilesMenuAction::collapseThisBranch,
         clickedOutside(folderNamed("a", true, true)), true, "Collapse This Branch"},
        {"busy branch", FilesMenuAction::expandThisBranch, busy, false, "Expand This Branch"},
        {"gif as icon", FilesMenuAction::useAsProjectIcon, selection({fileNamed("i.gif", LPFileTypeGIF)}),
         true, std::nullopt},
        {"svg as icon", FilesMenuAction::useAsProjectIcon, selection({fileNamed("i.svg", LPFileTypeSVG)}),
         false, std::nullopt},
        {"icon with two selected", FilesMenuAction::useAsProjectIcon,
         [] {
             auto f = selection({fileNamed("a.png", LPFileTypePNG), fileNamed("b.png", LPFileTypePNG)});
             // Both files are raster images, so the missing icon row is the reason the entry is
             // disabled.
             f.iconRowItem.reset();
             return f;
         }(),
         false, std::nullopt},
        {"busy icon", FilesMenuAction::useAsProjectIcon,
         [&] {
             auto f = busy;
             // The busy facts hold two targets and therefore no icon row. A suitable one is set
             // here, so that busy is the only thing left to disable the entry.
             f.iconRowItem = fileNamed("a.png", LPFileTypePNG);
             return f;
         }(),
         false, std::nullopt},
        {"reveal without rows", FilesMenuAction::showFilesInFileManager, noRow, false, std::nullopt},
        {"reveal output while busy", FilesMenuAction::showOutputInFileManager, busy, true, std::nullopt},
        {"browser with server stopped", FilesMenuAction::previewInBrowser, selection({}), false,
         std::nullopt},
        {"browser with server running", FilesMenuAction::previewInBrowser, serverRunning, true, std::nullopt},
        {"sort while busy", FilesMenuAction::sortingStyle, busy, true, std::nullopt},
        {"terminal while busy", FilesMenuAction::openWithTerminal, busy, true, std::nullopt},
        {"expand all while busy", FilesMenuAction::expandAllFolders, busy, false, std::nullopt},
    };
    // The checks do not stop at a failure, so one run reports every case that is wrong, each by
    // its description.
    for (const Case& c : cases) {
        const FilesMenuItemState state = validateFilesMenuItem(c.action, c.facts);
        EXPECT_EQ(state.enabled, c.enabled) << c.what;
        // Titles are compared as optionals: an entry that keeps its own title must return none,
        // and an empty text would not pass for it.
        EXPECT_EQ(state.title, c.title) << c.what;
    }
}

}  // namespace
}  // namespace pelorin
