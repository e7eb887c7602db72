/*
 * Checks which build folder names are refused and with which words, and where a path first enters
 * a version-control folder. Both tests run a table of plain strings through one function and need
 * no project. In the first table a name is paired with an optional source folder and a fragment of
 * the message, so a row also fails when the name is refused for the wrong reason.
 */
#include "model/BuildFolderName.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(BuildFolderNameTest, RefusesEveryFolderACleanBuildWouldDestroy) {
    struct Case {
        const char* name;
        const char* source;   // nullptr: no source folder
        const char* refusal;  // a part of the message, or nullptr when taken
    };
    // Near misses mark the borders of the rules: "srcbuild" beside "src" shows that containment
    // goes by component and not by prefix, "config" and "github" that only whole listed names
    // count.
    const Case cases[] = {
        {"build", nullptr, nullptr},
        {"public/site", "src", nullptr},
        {"dist/", "", nullptr},
        {"my.git", nullptr, nullptr},  // only the name itself is version control's
        {".git", nullptr, "version-control folder \".git\""},
        {"./.GIT", nullptr, "version-control folder \".GIT\""},
        {"out/../.git/refs", nullptr, "version-control folder \".git\""},
        {"deploy/.hg", nullptr, "version-control folder \".hg\""},
        {".svn", nullptr, "version-control folder"},
        {"node_modules", nullptr, "node_modules"},
        {"vendor/Node_Modules/x", nullptr, "node_modules"},
        {"", nullptr, "the project's own folder"},
        {".", nullptr, "the project's own folder"},
        {"src/..", nullptr, "the project's own folder"},
        {"../sibling", nullptr, "lies outside the project"},
        {"a/../../b", nullptr, "lies outside the project"},
        {"/srv/out", nullptr, "absolute path"},
        {"src", "src", "lies in the source folder \"src\""},
        {"src/build", "src/", "lies in the source folder"},
        {"site", "site/src", "holds the source folder \"site/src\""},
        {"srcbuild", "src", nullptr},
        {"config.pelorin3", nullptr, "configuration file \"config.pelorin3\""},
        {"./.config.pelorin3", nullptr, "configuration file \".config.pelorin3\""},
        {"Config.Pelorin", nullptr, "configuration file"},
        {"config.pelorin3/out", nullptr, "configuration file"},
        {"config", nullptr, nullptr},
        {".gitmodules", nullptr, "like \".gitmodules\", which holds the project's version-control settings"},
        {".gitignore", nullptr, "version-control settings"},
        {".gitattributes", nullptr, "version-control settings"},
        {".github", nullptr, "version-control settings"},
        {".github/workflows", nullptr, "like \".github\""},
        {"github", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null source becomes no value, while the "dist/" row passes an empty string; neither
        // may lead to a refusal over the source folder.
        const std::optional<std::string> refused = BuildFolderName::refusal(
            c.name, c.source ? std::optional<std::string_view>(c.source) : std::nullopt);
        if (!c.refusal) {
            // The message is read only when the expectation fails, that is, when there is one.
            EXPECT_FALSE(refused) << *refused;
            continue;
        }
        // Ends the test on failure, since the lines below read the message.
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->find(c.refusal), std::string::npos) << *refused;
        // The message must quote the name as it was given, "./.GIT" for example, besides the
        // component it objects to.
        EXPECT_NE(refused->find(std::string("\"") + c.name + "\""), std::string::npos) << *refused;
    }
}

}  // namespace
TEST(BuildFolderNameTest, FindsTheVersionControlFolderOnAPath) {
    // ".github" yields nothing here, although refusal turns it down as a build folder: it holds
    // settings, not history.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {".git/hooks/pre-commit", ".git"},
        {"site/.HG/hgrc", "site/.HG"},
        {".git", ".git"},
        {"css/site.css", std::nullopt},
        {".github/workflows/x.yml", std::nullopt},
        {"", std::nullopt},
        {"a.git/x", std::nullopt},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(BuildFolderName::versionControlFolderIn(path), folder) << path;
}

}  // namespace pelorin
