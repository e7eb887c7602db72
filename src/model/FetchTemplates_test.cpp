/*
 * Runs the named fetch templates against a small in-memory model and checks both how many objects
 * come back and, for two templates, which ones. The fixture builds one project tree with a skipped
 * folder and a shadow duplicate before each test. One test goes through the by-name entry point
 * with a table of cases, and the other compares a main context with a work context made from it.
 */
#include "model/FetchTemplates.h"

#include <gtest/gtest.h>

#include "platform/NotificationCenter.h"

namespace pelorin {
namespace {

// The center is declared before the context that is given its address, so the context is destroyed
// first and never outlives it.
class FetchTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = ObjectContext::makeInMemory(projectObjectModel());
        c->setNotificationCenter(&center);
        // Three group types, so that fetching all groups gives 3 while the templates for type 0
        // and type 1 must each pick out a single one.
        for (int type : {0, 1, 2}) {
            auto* g = c->insert<LPGroup>();
            g->setGroupType(type);
        }
        project = c->insert<LPProject>();
        project->setUuid("U-1");
        framework = c->insert<LPFramework>();
        auto* root = c->insert<LPProjectRootFolder>();
        root->setInputFullPath("/p");
        project->setRootFolder(root);
        root->setParentProject(project);
        // Gives an item the path, project and parent the queries rely on, and returns it with its
        // own type so that calls such as setShouldIndex can be chained.
        auto add = [&](auto* i, const char* path) {
            i->setInputFullPath(path);
            i->setParentProject(project);
            i->setParentItem(root);
            return i;
        };
        skipped = add(c->insert<LPFolder>(), "/p/node_modules");
        skipped->setShouldIndex(false);
        add(c->insert<LPFolder>(), "/p/src")->setShouldIndex(true);
        file = add(c->insert<LPFileCSS>(), "/p/a.css");
        // Same path as the file above: only the shadow flag tells them apart, which makes the
        // including template return 2 and the excluding one 1.
        shadow = add(c->insert<LPFileCSS>(), "/p/a.css");
        shadow->setIsShadowItem(true);
        auto* preset = c->insert<LPWebpPreset>();
        preset->setUuidString("W-1");
    }
    NotificationCenter center;
    std::unique_ptr<ObjectContext> c;
    LPProject* project = nullptr;
    LPFramework* framework = nullptr;
    LPFolder* skipped = nullptr;
    LPFileCSS* file = nullptr;
    LPFileCSS* shadow = nullptr;
};

TEST_F(FetchTemplatesTest, EachTemplateReturnsWhatItNames) {
    using V = FetchTemplates::Variables;
    struct Case {
        const char* name;
        V variables;
        std::size_t count;
    };
    // The upper-case path and the lower-case identifier expect 0, which pins exact comparison. The
    // project count of 2 is the plain project plus the framework.
    const Case cases[] = {
        {"FetchItemByInputFullPathIncludingShadows", V{{{"PATH", "/p/a.css"}}, nullptr}, 2},
        {"FetchItemByInputFullPathExcludingShadows", V{{{"PATH", "/p/a.css"}}, nullptr}, 1},
        {"FetchItemByInputFullPathExcludingShadows", V{{{"PATH", "/P/A.CSS"}}, nullptr}, 0},
        {"FetchAllProjectsAndFrameworks", V{}, 2},
        {"FetchProjectByUUIDString", V{{{"UUIDSTRING", "U-1"}}, nullptr}, 1},
        {"FetchProjectByUUIDString", V{{{"UUIDSTRING", "u-1"}}, nullptr}, 0},
        {"FetchAllSkippedFoldersInProject", V{{}, project}, 1},
        {"FetchAllGroups", V{}, 3},
        {"FetchProjectsGroup", V{}, 1},
        {"FetchFrameworksGroup", V{}, 1},
        {"FetchWebpPresetByUUID", V{{{"uuidString", "W-1"}}, nullptr}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto result = FetchTemplates::run(*c, k.name, k.variables);
        // Stops here when the name is unknown, since the next line dereferences the optional.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), k.count);
    }
    EXPECT_FALSE(FetchTemplates::run(*c, "FetchNothing"));
    EXPECT_EQ(FetchTemplates::allSkippedFoldersInProject(*c, project),
              std::vector<LPFolder*>{skipped});
    EXPECT_EQ(FetchTemplates::itemByInputFullPathExcludingShadows(*c, "/p/a.css"),
              std::vector<LPFilesystemItem*>{file});
}

TEST_F(FetchTemplatesTest, AWorkContextFindsMainObjectsAndItsOwn) {
    auto work = c->makeWorkContext();
    auto* fresh = work->insert<LPFileJS>();
    fresh->setInputFullPath("/p/new.js");
    EXPECT_EQ(FetchTemplates::itemByInputFullPathIncludingShadows(*work, "/p/new.js").size(), 1u);
    EXPECT_EQ(FetchTemplates::itemByInputFullPathIncludingShadows(*work, "/p/a.css").size(), 2u);
    // Compares identifiers rather than pointers, so the check also holds if the work context has
    // its own instance of the project.
    EXPECT_EQ(FetchTemplates::projectByUUIDString(*work, "U-1").at(0)->objectID(), project->objectID());
    // Nothing has been saved from the work context, so its new file must stay invisible to the
    // main one.
    EXPECT_TRUE(FetchTemplates::itemByInputFullPathIncludingShadows(*c, "/p/new.js").empty());
}

}  // namespace
}  // namespace pelorin
