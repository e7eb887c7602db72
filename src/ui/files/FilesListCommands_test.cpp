/*
 * Checks both helpers against literal results. The skip-list cases compare the whole text, so a
 * lost blank, a changed case or an extra comma fails them.
 */
#include "ui/files/FilesListCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

TEST(FilesListCommandsTest, SkippingAFolderKeepsTheOtherEntriesAsWritten) {
    struct Case {
        std::optional<std::string> list;
        std::vector<std::string> add;
        std::string expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, {"Vendor"}, "vendor"},
        {"", {"Vendor"}, "vendor"},
        // Entries stay in their own case, blanks and order.
        {"Node_Modules, Build Output", {"Assets/Big"}, "Node_Modules, Build Output,assets/big"},
        {"caf\u00e9", {"x"}, "caf\u00e9,x"},
        // A folder already listed, in any case or with blanks, is not added again.
        {"a, Vendor ", {"vendor"}, "a, Vendor "},
        {"a,", {"b"}, "a,b"},
        {"a", {"b", "B", "c"}, "a,b,c"},
        {"a", {}, "a"},
    };
    // An absent list prints as "(none)", which tells it apart from the empty one in a failure
    // message.
    for (const Case& c : cases)
        EXPECT_EQ(skippedFoldersAdding(c.list, c.add), c.expected) << c.list.value_or("(none)");
}

// Both files and their own folder reduce to "/p/css". The folder with a quote and shell characters
// must come back exactly as given, since no quoting is done here. The last two items lack a path
// or a type.
TEST(FilesListCommandsTest, TerminalsOpenOncePerFolder) {
    const std::vector<TerminalTarget> items{
        {"/p/css/a.scss", LPFileTypeSCSS}, {"/p/css/b.scss", LPFileTypeSCSS},
        {"/p/css", LPFileTypeFolder},      {"/p/it's $(rm -rf x) `y`", LPFileTypeFolder},
        {std::nullopt, LPFileTypeSCSS},    {"/p/untyped.txt", std::nullopt},
    };
    EXPECT_EQ(terminalFolders(items), (std::vector<std::string>{"/p/css", "/p/it's $(rm -rf x) `y`"}));
}

}  // namespace
}  // namespace pelorin
