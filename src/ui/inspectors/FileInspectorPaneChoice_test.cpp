/*
 * Checks the pane choice with two tables, one of whole selections and one of single kinds. Small
 * builders make the items and the project as plain values, so no model or window is needed. Each
 * selection case runs through forSelection and compares the full result, folder kind included,
 * while the second table calls paneNameForFileType directly and so bypasses the rules for made
 * files, folder kinds and mixed selections.
 */
#include "ui/inspectors/FileInspectorPaneChoice.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Item = FileInspectorPaneChoice::Item;
using Choice = FileInspectorPaneChoice::Choice;
using Folder = FolderFileInspectorFolderType;

// The values are positional and must follow the field order of Item: kind, isFile, hasCreator,
// isFolder, shouldIndex, path. Swapping two of the booleans would still compile and quietly test
// another case.
Item file(LPFileType type) { return {type, true, false, false, false, "/p/f"}; }
Item output(LPFileType type) { return {type, true, true, false, false, "/p/out"}; }
Item folder(const std::string& path, bool indexed) {
    return {LPFileTypeFolder, false, false, true, indexed, path};
}

// The project has root "/p" and build folder name "Build", so its build folder is "/p/Build"; only
// the switch for it varies.
FileInspectorPaneChoice::Project project(bool buildFolderActive = false) {
    return {false, buildFolderActive, std::string("Build"), std::string("/p")};
}

TEST(FileInspectorPaneChoiceTest, ChoosesThePaneByTheKindsSelected) {
    struct Case {
        const char* name;
        FileInspectorPaneChoice::Project project;
        std::vector<Item> items;
        Choice choice;
    };
    FileInspectorPaneChoice::Project framework = project();
    framework.isFramework = true;
    // An empty second value in a choice means no folder kind, which is expected for every pane but
    // "iFolder". Some cases pin a limit: one source among two outputs is enough to leave
    // "iTarget", and one indexed folder among two is enough for the regular kind.
    const std::vector<Case> cases = {
        {"nothing selected", project(), {}, {"iProjectInfo", {}}},
        {"a framework, whatever is selected", framework, {file(LPFileTypeCSS)}, {"iProjectInfo", {}}},
        {"Sass with SCSS", project(), {file(LPFileTypeSass), file(LPFileTypeSCSS)}, {"iSass", {}}},
        {"SCSS first with Sass", project(), {file(LPFileTypeSCSS), file(LPFileTypeSass)}, {"iSass", {}}},
        {"CoffeeScript with literate",
         project(),
         {file(LPFileTypeCoffeeScript), file(LPFileTypeLiterateCoffeeScript)},
         {"iCoffeescript", {}}},
        {"two PNGs", project(), {file(LPFileTypePNG), file(LPFileTypePNG)}, {"iPNG", {}}},
        {"PNG with JPEG", project(), {file(LPFileTypePNG), file(LPFileTypeJPEG)}, {"iImage", {}}},
        {"PNG with SVG", project(), {file(LPFileTypePNG), file(LPFileTypeSVG)}, {"iUnlike", {}}},
        {"CSS with a folder", project(), {file(LPFileTypeCSS), folder("/p/a", true)}, {"iUnlike", {}}},
        {"one other file", project(), {file(LPFileTypeOther)}, {"iOther", {}}},
        {"the configuration file", project(), {file(LPFileTypeConfigFile)}, {"iProjectInfo", {}}},
        {"an HTML page", project(), {file(LPFileTypeHTML)}, {"iProjectInfo", {}}},
        {"a CSS file made by another file", project(), {output(LPFileTypeCSS)}, {"iTarget", {}}},
        {"two outputs and a source of one kind",
         project(),
         {output(LPFileTypeCSS), output(LPFileTypeCSS), file(LPFileTypeCSS)},
         {"iCSS", {}}},
        {"an indexed folder among two",
         project(),
         {folder("/p/a", false), folder("/p/b", true)},
         {"iFolder", Folder::regular}},
        {"two skipped folders",
         project(true),
         {folder("/p/a", false), folder("/p/Build", false)},
         {"iFolder", Folder::skippedFolder}},
        {"the build folder in other letters, build folder on",
         project(true),
         {folder("/P/build", false)},
         {"iFolder", Folder::buildFolder}},
        {"the build folder with the build folder off",
         project(false),
         {folder("/p/Build", false)},
         {"iFolder", Folder::skippedFolder}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all the cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileInspectorPaneChoice::forSelection(c.project, c.items), c.choice);
    }
}

TEST(FileInspectorPaneChoiceTest, EveryKindHasItsPane) {
    // HTML and the not-yet-known kind are listed to pin the fallback to the project summary.
    const std::vector<std::pair<LPFileType, std::string>> cases = {
        {LPFileTypeLess, "iLess"},
        {LPFileTypeSass, "iSass"},
        {LPFileTypeSCSS, "iSass"},
        {LPFileTypeStylus, "iStylus"},
        {LPFileTypeCSS, "iCSS"},
        {LPFileTypeCoffeeScript, "iCoffeescript"},
        {LPFileTypeLiterateCoffeeScript, "iCoffeescript"},
        {LPFileTypeJavaScript, "iJavascript"},
        {LPFileTypeTypeScript, "iTypescript"},
        {LPFileTypeHaml, "iHaml"},
        {LPFileTypePug, "iPug"},
        {LPFileTypeSlim, "iSlim"},
        {LPFileTypeKit, "iKit"},
        {LPFileTypeMarkdown, "iMarkdown"},
        {LPFileTypeOther, "iOther"},
        {LPFileTypeJPEG, "iJPEG"},
        {LPFileTypePNG, "iPNG"},
        {LPFileTypeFolder, "iFolder"},
        {LPFileTypeJSON, "iJSON"},
        {LPFileTypeSVG, "iSVG"},
        {LPFileTypeGIF, "iGIF"},
        {LPFileTypeWebP, "iWebP"},
        {LPFileTypeHTML, "iProjectInfo"},
        {LPFileTypeNotYetKnown, "iProjectInfo"},
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(FileInspectorPaneChoice::paneNameForFileType(type), name) << type;
}

}  // namespace
}  // namespace pelorin
