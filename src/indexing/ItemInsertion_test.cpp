#include "indexing/ItemInsertion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

using testing::TempFolder;

// The words must be in every statement that can name the new item, or an
// importer of it is never linked to it.
TEST(ItemInsertion, StatementsNamingANewItemContainOneOfItsWords) {
    struct Case {
        const char* path;
        bool isFolder;
        std::vector<std::string> words;
    } cases[] = {
        {"/p/css/_grid.scss", false, {"grid", "css"}},              // @import "grid"
        {"/p/js/jquery.min.js", false, {"jquery", "js"}},           // "./jquery.min"
        {"/p/types/api.d.ts", false, {"api", "types"}},             // "./types/api"
        {"/p/theme/_index.scss", false, {"index", "theme"}},        // @import "theme"
        {"/p/.hidden.scss", false, {"hidden", "p"}},
        {"/p/_.scss", false, {"_", "p"}},
        {"/p/.scss", false, {".", "p"}},
        {"/p/partials", true, {"partials"}},                        // "partials/*", "partials/x"
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemInsertion::namesStatementsUse(c.path, c.isFolder), c.words) << c.path;
}

// Files are read in pieces: a word across two of them is still found.
TEST(ItemInsertion, AWordIsFoundAnywhereInAFile) {
    TempFolder folder;
    const std::string path = (folder.path() / "a.scss").string();
    struct Case {
        std::size_t at;
        bool found;
    } cases[] = {{0, true}, {32766, true}, {32768, true}, {100000, true}, {std::string::npos, false}};
    for (const Case& c : cases) {
        std::string text(120000, ' ');
        if (c.at != std::string::npos) text.replace(c.at, 7, "partial");
        std::ofstream(path, std::ios::trunc) << text;
        EXPECT_EQ(ItemInsertion::fileMentionsAny(path, {"nothing", "partial"}), c.found) << c.at;
    }
    EXPECT_FALSE(ItemInsertion::fileMentionsAny((folder.path() / "gone.scss").string(), {"partial"}));
}

}  // namespace
}  // namespace pelorin
