#include "pipeline/ProjectCodeApproval.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class ProjectCodeApprovalTest : public ::testing::Test {
protected:
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    pelorin::testing::TempFolder folder_{"pelorin-project-code"};
    fs::path root = folder_.path() / "site";
};

// The packages the browsers lists extend, wherever a list is: the setting,
// .browserslistrc (with its comments), package.json's list or its lists by
// environment; each named once.
TEST_F(ProjectCodeApprovalTest, BrowsersListPackagesAreFoundInEveryList) {
    put(".browserslistrc", "# extends not-a-package\nlast 2 versions\nextends browserslist-config-rc\n");
    put("package.json",
        R"({"browserslist": {"production": ["extends @team/browserslist-config"], "development": "EXTENDS dev-config, defaults"}})");
    put("postcss.config.js", "module.exports = {};\n");
    put("babel.config.js", "module.exports = {};\n");
    const ProjectCodeApproval::Code code =
        ProjectCodeApproval::codeIn(root.string(), "defaults, extends browserslist-config-rc");
    EXPECT_EQ(code.browsersListPackages, (std::vector<std::string>{"browserslist-config-rc", "dev-config",
                                                                   "@team/browserslist-config"}));
    EXPECT_EQ(code.postCSSFiles, std::vector<std::string>{"postcss.config.js"});
    EXPECT_EQ(code.babelFiles, std::vector<std::string>{"babel.config.js"});
    EXPECT_TRUE(ProjectCodeApproval::codeIn((folder_.path() / "none").string(), "defaults").empty());
}

// The approval follows the code: a file's contents, an extended package's
// manifest and any other file of its folder, a file added; what lies outside the project through a link is
// never read, so changing it there tells nothing.
TEST_F(ProjectCodeApprovalTest, TheHashChangesWithTheCodeAndNeverReadsOutside) {
    put("postcss.config.js", "module.exports = {};\n");
    put("node_modules/browserslist-config-x/package.json", R"({"version":"1.0.0"})");
    fs::create_directories(folder_.path() / "outside");
    std::ofstream(folder_.path() / "outside/tailwind.config.js") << "module.exports = {};\n";
    fs::create_symlink(folder_.path() / "outside/tailwind.config.js", root / "tailwind.config.js");
    const std::string setting = "extends browserslist-config-x/sub";
    auto hash = [&] {
        return ProjectCodeApproval::approvalHash(root.string(),
                                                 ProjectCodeApproval::codeIn(root.string(), setting));
    };
    const std::string first = hash();
    EXPECT_EQ(hash(), first);
    std::ofstream(folder_.path() / "outside/tailwind.config.js") << "module.exports = { changed: 1 };\n";
    EXPECT_EQ(hash(), first) << "read outside the project";

    const std::vector<std::pair<std::string, std::string>> changes{
        {"postcss.config.js", "module.exports = { plugins: [] };\n"},
        {"node_modules/browserslist-config-x/package.json", R"({"version":"1.0.1"})"},
        // The package's code, not only its manifest.
        {"node_modules/browserslist-config-x/index.js", "module.exports = ['chrome 25'];\n"},
        {"node_modules/browserslist-config-x/lib/list.js", "module.exports = [];\n"},
        {".babelrc.cjs", "module.exports = {};\n"},
    };
    std::string before = first;
    for (const auto& [file, text] : changes) {
        SCOPED_TRACE(file);
        put(file, text);
        EXPECT_NE(hash(), before);
        before = hash();
    }
}

}  // namespace
}  // namespace pelorin
