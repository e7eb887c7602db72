#include "model/ModelLookups.h"

#include <gtest/gtest.h>

#include "model/Entities.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {
namespace {

class Lookups : public ::testing::Test {
protected:
    void SetUp() override { context_ = ObjectContext::makeInMemory(projectObjectModel()); }
    ObjectContext* c() { return context_.get(); }

    LPProject* project(const std::string& root, std::optional<std::int64_t> sortIndex = std::nullopt,
                       bool framework = false) {
        LPProject* p = framework ? c()->insert<LPFramework>() : c()->insert<LPProject>();
        p->setDisplayValue(root);
        p->setUuid("uuid" + root);
        if (sortIndex) p->setSortIndex(*sortIndex);
        auto* folder = c()->insert<LPProjectRootFolder>();
        folder->setInputFullPath(root);
        folder->setParentProject(p);
        p->setRootFolder(folder);
        return p;
    }
    template <class T>
    T* item(LPProject* p, LPFilesystemItem* parent, const std::string& path, bool shadow = false) {
        T* i = c()->insert<T>();
        i->setInputFullPath(path);
        i->setParentProject(p);
        i->setIsShadowItem(shadow);
        if (parent) i->setParentItem(parent);
        return i;
    }
    std::unique_ptr<ObjectContext> context_;
};

TEST_F(Lookups, PathsWithWildcardsMatchOnlyThemselves) {
    LPProject* p = project("/p");
    LPFile* star = item<LPFileCSS>(p, p->rootFolder(), "/p/a*.css");
    LPFile* plain = item<LPFileCSS>(p, p->rootFolder(), "/p/ab.css");
    LPFile* slash = item<LPFileCSS>(p, p->rootFolder(), "/p/a\\b.css");
    EXPECT_EQ(ModelLookups::file("/p/a*.css", c()), star);
    EXPECT_EQ(ModelLookups::file("/p/ab.css", c()), plain);
    EXPECT_EQ(ModelLookups::file("/p/a?.css", c()), nullptr);
    EXPECT_EQ(ModelLookups::file("/p/a\\b.css", c()), slash);
    EXPECT_EQ(ModelLookups::file("/P/AB.css", c()), nullptr);  // letter case counts here
    EXPECT_EQ(ModelLookups::projectOrFramework("/p", c()), p);
    EXPECT_EQ(ModelLookups::projectOrFramework("/*", c()), nullptr);
}

TEST_F(Lookups, ObjectsByIdentifierAreOfTheKindAsked) {
    LPProject* p = project("/p");
    LPFramework* framework = static_cast<LPFramework*>(project("/f", std::nullopt, true));
    LPFile* css = item<LPFileCSS>(p, p->rootFolder(), "/p/a.css");
    EXPECT_EQ(ModelLookups::object<LPProject>(p->objectID(), c()), p);
    EXPECT_EQ(ModelLookups::object<LPProject>(framework->objectID(), c()), framework);  // derived
    EXPECT_EQ(ModelLookups::object<LPFramework>(p->objectID(), c()), nullptr);
    EXPECT_EQ(ModelLookups::object<LPFilesystemItem>(css->objectID(), c()), css);
    EXPECT_EQ(ModelLookups::object<LPProject>(css->objectID(), c()), nullptr);
    EXPECT_EQ(ModelLookups::object<LPProject>(css->objectID() + 1000, c()), nullptr);
    EXPECT_EQ(ModelLookups::object<LPProject>(p->objectID(), nullptr), nullptr);
}

TEST_F(Lookups, TildeIsExpandedForFileAndProjectLookups) {
    std::string home = homeDirectory().string();
    LPProject* p = project(home + "/site");
    LPFile* f = item<LPFileJS>(p, p->rootFolder(), home + "/site/app.js");
    EXPECT_EQ(ModelLookups::file("~/site/app.js", c()), f);
    EXPECT_EQ(ModelLookups::projectOrFramework("~/site", c()), p);
    // The item lookup takes the path as it is.
    EXPECT_EQ(ModelLookups::projectContaining("~/site/app.js", true, c()).item, nullptr);
}

TEST_F(Lookups, ProjectContainingFallsBackToStrictChildren) {
    LPProject* p = project("/p");
    LPFile* f = item<LPFileJS>(p, p->rootFolder(), "/p/app.js");
    LPFile* shadow = item<LPFileJS>(p, p->rootFolder(), "/lib/x.js", true);

    auto found = ModelLookups::projectContaining("/p/app.js", false, c());
    EXPECT_EQ(found.project, p);
    EXPECT_EQ(found.item, f);
    auto unindexed = ModelLookups::projectContaining("/p/new/file.js", false, c());
    EXPECT_EQ(unindexed.project, p);
    EXPECT_EQ(unindexed.item, nullptr);
    EXPECT_EQ(ModelLookups::projectContaining("/pa/file.js", false, c()).project, nullptr);
    EXPECT_EQ(ModelLookups::projectContaining("/lib/x.js", true, c()).item, shadow);
    EXPECT_EQ(ModelLookups::projectContaining("/lib/x.js", false, c()).item, nullptr);
    // The root path itself is found through its root folder item only.
    EXPECT_EQ(ModelLookups::projectContaining("/p", false, c()).item, p->rootFolder());
}

TEST_F(Lookups, ProjectsAndFrameworksAreSortedStablyWithAbsentAsZero) {
    LPProject* two = project("/two", 2);
    LPProject* absent = project("/absent");
    LPProject* zero = project("/zero", 0);
    LPProject* fw = project("/fw", std::nullopt, true);
    auto lists = ModelLookups::projectsAndFrameworks(c());
    EXPECT_EQ(lists.projects, (std::vector<LPProject*>{absent, zero, two}));
    EXPECT_EQ(lists.frameworks, std::vector<LPProject*>{fw});
}

TEST_F(Lookups, SkippedFoldersAndItemsUnderAFolder) {
    LPProject* p = project("/p");
    auto* vendor = item<LPFolder>(p, p->rootFolder(), "/p/vendor");
    vendor->setShouldIndex(false);
    auto* lib = item<LPFolder>(p, vendor, "/p/vendor/lib");
    auto* deep = item<LPFileJS>(p, lib, "/p/vendor/lib/a.js");
    auto* top = item<LPFileJS>(p, p->rootFolder(), "/p/b.js");

    EXPECT_EQ(ModelLookups::skippedFolder("/p/vendor/lib/a.js", p, c()), vendor);
    EXPECT_EQ(ModelLookups::skippedFolder("/p/vendor", p, c()), nullptr);
    EXPECT_EQ(ModelLookups::skippedFolder("/p/b.js", p, c()), nullptr);

    std::vector<LPFilesystemItem*> below = ModelLookups::items(p->rootFolder());
    ASSERT_EQ(below.size(), 4u);
    auto pos = [&](LPFilesystemItem* i) { return std::find(below.begin(), below.end(), i) - below.begin(); };
    EXPECT_EQ(pos(lib), pos(vendor) + 1);
    EXPECT_EQ(pos(deep), pos(lib) + 1);
    EXPECT_NE(pos(top), 4);
}

// A skipped folder is found for paths the model does not hold yet (a file
// just created in it), only for its own project, and at the path the
// folder has now.
TEST_F(Lookups, ASkippedFolderIsFoundByWhereItIsNowAndForItsOwnProjectOnly) {
    LPProject* p = project("/p");
    LPProject* other = project("/other");
    auto* vendor = item<LPFolder>(p, p->rootFolder(), "/p/vendor");
    vendor->setShouldIndex(false);
    auto* cache = item<LPFolder>(p, vendor, "/p/vendor/cache");
    cache->setShouldIndex(false);
    item<LPFolder>(p, p->rootFolder(), "/p/src")->setShouldIndex(true);
    item<LPFolder>(p, p->rootFolder(), "/p/plain");
    auto* gone = item<LPFolder>(p, p->rootFolder(), "/p/gone");
    gone->setShouldIndex(false);
    c()->deleteObject(gone);
    auto* theirs = item<LPFolder>(other, other->rootFolder(), "/other/skip");
    theirs->setShouldIndex(false);

    const struct {
        const char* path;
        LPProject* project;
        LPFolder* skipped;
    } cases[] = {
        {"/p/vendor/new.js", p, vendor},
        {"/p/vendor/cache/deep/new.js", p, vendor},  // the outermost
        {"/p/vendor/../src/a.js", p, nullptr},
        {"/p/src/new.js", p, nullptr},
        {"/p/plain/new.js", p, nullptr},
        {"/p/gone/new.js", p, nullptr},
        {"/other/skip/new.js", p, nullptr},
        {"/other/skip/new.js", other, theirs},
    };
    for (const auto& each : cases)
        EXPECT_EQ(ModelLookups::skippedFolder(each.path, each.project, c()), each.skipped) << each.path;

    vendor->setInputFullPath("/p/moved");
    cache->setInputFullPath("/p/moved/cache");
    EXPECT_EQ(ModelLookups::skippedFolder("/p/vendor/new.js", p, c()), nullptr);
    EXPECT_EQ(ModelLookups::skippedFolder("/p/moved/new.js", p, c()), vendor);
}

}  // namespace
}  // namespace pelorin
