#include "pipeline/OutputPlacement.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A project ("real", opened through the link "opened") with links among its
// folders, and a folder outside it.
class OutputPlacementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = tempFolder_.path();
        for (const char* folder : {"real/css", "real/assets", "outside"}) fs::create_directories(base_ / folder);
        fs::create_directory_symlink(base_ / "real", base_ / "opened");
        fs::create_directory_symlink(base_ / "real/assets", base_ / "real/alias");
        fs::create_directory_symlink(base_ / "outside", base_ / "real/away");
        fs::create_directory_symlink("../../outside", base_ / "real/css/up");
        std::ofstream(base_ / "outside/victim.css") << "x";
        fs::create_symlink(base_ / "outside/victim.css", base_ / "real/css/linked.css");
        fs::create_symlink(base_ / "outside/victim.css", base_ / "real/css/mapped.css.map");
        fs::create_symlink(base_ / "real/css/none.css", base_ / "real/css/dangling.css");
    }
    void TearDown() override { tempFolder_.remove(); }
    pelorin::testing::TempFolder tempFolder_{"pelorin-output-placement"};
    fs::path base_;
};

TEST_F(OutputPlacementTest, RefusesWhatLinksLeadOutOfTheProjectAndLinksAtTheOutputName) {
    struct Case {
        const char* root;    // the project folder as the model names it
        const char* output;  // below the test's folder
        bool outsideConfirmed;
        const char* refusal;  // part of the message, or "" when allowed
    };
    const std::vector<Case> cases = {
        {"real", "real/css/a.css", false, ""},
        {"real", "real/a.css", false, ""},
        {"real", "real/new/deeper/a.css", false, ""},      // folders still to be made
        {"real", "real/alias/a.css", false, ""},           // a link that stays inside
        {"opened", "opened/css/a.css", false, ""},         // the project opened through a link
        {"opened", "real/css/a.css", false, ""},
        {"real", "real/away/a.css", false, "leads out of the project"},
        {"real", "real/away/new/a.css", false, "leads out of the project"},
        {"real", "real/css/up/a.css", false, "leads out of the project"},
        {"real", "real/css/linked.css", false, "a symbolic link stands"},
        {"real", "real/css/mapped.css", false, "a symbolic link stands"},   // at its source map
        {"real", "real/css/dangling.css", false, "a symbolic link stands"}, // leading nowhere yet
        {"real", "outside/a.css", true, ""},                                // the user chose it here
        {"real", "real/away/a.css", true, ""},
        {"real", "real/css/linked.css", true, "a symbolic link stands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::optional<std::string> refusal = OutputPlacement::refusal(
            (base_ / c.output).string(), (base_ / c.root).string(), c.outsideConfirmed);
        if (*c.refusal) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
        } else {
            EXPECT_FALSE(refusal.has_value()) << *refusal;
        }
    }
}

}  // namespace
}  // namespace pelorin
