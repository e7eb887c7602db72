#include "indexing/ImportLinker.h"

#include <filesystem>

#include "indexing/IndexingLog.h"
#include "indexing/IndexingTestFixture.h"
#include "model/Entities.h"
#include "platform/testing/SmallStack.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::IndexingTest;
using Paths = std::vector<std::string>;

class ImportLinkerTest : public IndexingTest {};

TEST_F(ImportLinkerTest, PartialsGlobsAndPackagesLinkInStatementOrder) {
    std::string root = copyFixture("partials");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));

    LPFile* main = file(root + "/scss/main.scss");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(importPaths(main), (Paths{root + "/scss/_variables.scss", root + "/scss/partials/_a.scss",
                                        root + "/scss/partials/_b.scss"}));
    for (const char* p : {"/scss/_variables.scss", "/scss/partials/_a.scss"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(file(root + p)->outputAction(), 1);
        EXPECT_EQ(file(root + p)->importedBy().size(), 1u);
    }

    // The package lies in the skipped node_modules folder: a shadow file
    // that the syntax checker does not follow.
    LPFile* js = file(root + "/js/main.js");
    ASSERT_EQ(importPaths(js), (Paths{root + "/node_modules/tinylib/index.js", root + "/js/helper.js"}));
    LPImportLink* packageLink = js->imports()[0];
    LPFile* tiny = packageLink->linkedFile();
    EXPECT_TRUE(tiny->isShadowItem().value_or(false));
    EXPECT_EQ(tiny->shadowParentProject(), project);
    EXPECT_EQ(tiny->parentItem(), project->rootFolder());
    EXPECT_EQ(tiny->outputAction(), 1);
    EXPECT_EQ(packageLink->followForSyntaxChecking(), false);
    EXPECT_EQ(js->imports()[1]->followForSyntaxChecking(), true);
    EXPECT_EQ(js->imports()[1]->rawImportPathInBaseFile(), "./helper.js");
    EXPECT_EQ(file(root + "/js/helper.js")->outputAction(), 1);

    // A second run changes nothing.
    ObjectID tinyID = tiny->objectID();
    ASSERT_TRUE(index(project));
    EXPECT_EQ(importPaths(js), (Paths{root + "/node_modules/tinylib/index.js", root + "/js/helper.js"}));
    EXPECT_EQ(js->imports()[0]->linkedFile()->objectID(), tinyID);
}

TEST_F(ImportLinkerTest, FileOutsideTheProjectBecomesAShadowWithItsOwnImports) {
    copyFixture("outside");
    std::string root = path("outside/site");
    std::string shared = path("outside/shared");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));

    LPFile* main = file(root + "/css/main.scss");
    ASSERT_EQ(importPaths(main), (Paths{shared + "/_colors.scss"}));
    LPFile* colors = file(shared + "/_colors.scss");
    LPFile* base = file(shared + "/_base.scss");
    ASSERT_TRUE(colors && base);
    for (LPFile* shadow : {colors, base}) {
        EXPECT_TRUE(shadow->isShadowItem().value_or(false));
        EXPECT_EQ(shadow->inputAbbreviatedPath(), shadow->inputFullPath());  // outside: kept whole
        EXPECT_EQ(shadow->parentItem(), project->rootFolder());
    }
    // The two import each other; the visited set stops the loop.
    EXPECT_EQ(importPaths(colors), (Paths{shared + "/_base.scss"}));
    EXPECT_EQ(importPaths(base), (Paths{shared + "/_colors.scss"}));
    EXPECT_EQ(project->countStylesheets(), 1);

    // Refreshing keeps the shadows; once main.scss stops importing, pruning
    // deletes the shadow nothing imports.
    ASSERT_TRUE(index(project));
    EXPECT_EQ(file(shared + "/_colors.scss"), colors);
    write(root + "/css/main.scss", ".site { color: red; }\n");
    ASSERT_TRUE(index(project));
    EXPECT_TRUE(main->imports().empty());
    // _colors.scss is still imported by _base.scss and the other way round.
    EXPECT_FALSE(colors->isDeleted());

    // A shadow file moved into the project is adopted as an ordinary file.
    write(root + "/css/main.scss", "@import \"../../shared/colors\";\n");
    ASSERT_TRUE(index(project));
    fs::rename(shared + "/_base.scss", root + "/css/_base.scss");
    ASSERT_TRUE(index(project));
    LPFile* adopted = file(root + "/css/_base.scss");
    ASSERT_EQ(adopted, base);
    EXPECT_FALSE(adopted->isShadowItem().value_or(true));
    EXPECT_EQ(adopted->shadowParentProject(), nullptr);
    EXPECT_EQ(adopted->parentItem(), item(root + "/css"));
}

// Files outside the project that import each other in a long chain are
// linked one after the other, not by a call per file.
TEST_F(ImportLinkerTest, ALongChainOfShadowFilesIsLinkedWithoutExhaustingTheStack) {
    constexpr int length = 4000;
    const std::string root = path("chain/site");
    const std::string shared = path("chain/shared");
    write(root + "/css/main.scss", "@import \"../../shared/p0\";\n");
    for (int k = 0; k < length; ++k)
        write(shared + "/_p" + std::to_string(k) + ".scss", "@import \"p" + std::to_string(k + 1) + "\";\n");
    write(shared + "/_p" + std::to_string(length) + ".scss", ".end { color: red; }\n");
    LPProject* project = addProject(root);
    bool indexed = false;
    testing::runOnSmallStack([&] { indexed = index(project); }, std::size_t{512} * 1024);
    ASSERT_TRUE(indexed);
    for (int k : {0, length / 2, length - 1}) {
        LPFile* shadow = file(shared + "/_p" + std::to_string(k) + ".scss");
        ASSERT_TRUE(shadow) << k;
        EXPECT_TRUE(shadow->isShadowItem().value_or(false));
        EXPECT_EQ(importPaths(shadow), (Paths{shared + "/_p" + std::to_string(k + 1) + ".scss"}));
    }
}

// The imports a tool reads through other files: a Less file imports a file
// of another extension, which imports in turn; a Stylus file imports files
// named from the folder of the entry that imports it. Whichever of them is
// linked first, the graph ends up whole and the imported files are ignored.
TEST_F(ImportLinkerTest, ImportsReadThroughTheImportingFilesAreLinked) {
    const std::string root = path("site");
    write(root + "/src/definitions/button.less", "@import (multiple) '../theme.config';\n.b { color: @c; }\n");
    write(root + "/src/theme.config", "@import (multiple) \"theme.less\";\n");
    write(root + "/src/theme.less", "@c: red;\n");
    write(root + "/styl/a-entry.styl", "@import 'kit/index'\n");
    write(root + "/styl/kit/index.styl", "@import 'kit/vars'\n@import 'kit/mixins/*'\n");
    write(root + "/styl/kit/vars.styl", "c = red\n");
    write(root + "/styl/kit/mixins/m.styl", "m()\n  color c\n");
    write(root + "/styl/z-entry/site.styl", "@import '../kit/index'\n");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));

    EXPECT_EQ(importPaths(file(root + "/src/definitions/button.less")), (Paths{root + "/src/theme.config"}));
    EXPECT_EQ(importPaths(file(root + "/src/theme.config")), (Paths{root + "/src/theme.less"}));
    EXPECT_EQ(importPaths(file(root + "/styl/a-entry.styl")), (Paths{root + "/styl/kit/index.styl"}));
    // From z-entry/site.styl, "kit/vars" names nothing: only a-entry's folder
    // gives it.
    const Paths kit{root + "/styl/kit/vars.styl", root + "/styl/kit/mixins/m.styl"};
    EXPECT_EQ(importPaths(file(root + "/styl/kit/index.styl")), kit);
    for (const char* imported : {"/src/theme.config", "/src/theme.less", "/styl/kit/index.styl", "/styl/kit/vars.styl",
                                 "/styl/kit/mixins/m.styl"}) {
        SCOPED_TRACE(imported);
        EXPECT_EQ(file(root + imported)->outputAction(), 1);
    }
    for (const char* entry : {"/src/definitions/button.less", "/styl/a-entry.styl", "/styl/z-entry/site.styl"})
        EXPECT_NE(file(root + entry)->outputAction(), 1) << entry;

    // Each relinked on its own (a save) keeps what its importers give it.
    for (const char* saved : {"/src/theme.config", "/styl/kit/index.styl"}) {
        SCOPED_TRACE(saved);
        ImportLinker::linkImportsBeforeCompiling(file(root + saved));
    }
    EXPECT_EQ(importPaths(file(root + "/src/theme.config")), (Paths{root + "/src/theme.less"}));
    EXPECT_EQ(importPaths(file(root + "/styl/kit/index.styl")), kit);
    ASSERT_TRUE(index(project));
    EXPECT_EQ(importPaths(file(root + "/styl/kit/index.styl")), kit);
}

TEST_F(ImportLinkerTest, ManualLinkKeepsItsPositionAcrossRescans) {
    std::string root = copyFixture("partials");
    LPProject* project = addProject(root);
    project->settings()->languageDefaultsJS()->setAutoOutputAction(0);  // scripts are processed
    ASSERT_TRUE(index(project));
    LPFile* main = file(root + "/js/main.js");
    LPFile* other = nullptr;
    write(root + "/js/extra.js", "var extra = 1;\n");
    ASSERT_TRUE(index(project));
    other = file(root + "/js/extra.js");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(ImportLinker::createLink(main, other, ImportLinkTypePrepend, 0, true));
    EXPECT_EQ(importPaths(main),
              (Paths{root + "/js/extra.js", root + "/node_modules/tinylib/index.js", root + "/js/helper.js"}));

    ASSERT_TRUE(index(project));
    EXPECT_EQ(importPaths(main),
              (Paths{root + "/js/extra.js", root + "/node_modules/tinylib/index.js", root + "/js/helper.js"}));
    EXPECT_TRUE(main->imports()[0]->createdInApp().value_or(false));

    // A statement that comes to name the hand-made link's file takes it over.
    write(root + "/js/main.js", "import './extra.js';\nimport tiny from 'tinylib';\n");
    ASSERT_TRUE(index(project));
    EXPECT_EQ(importPaths(main), (Paths{root + "/js/extra.js", root + "/node_modules/tinylib/index.js"}));
    EXPECT_FALSE(main->imports()[0]->createdInApp().value_or(true));
    // helper.js lost its last importer: its automatic action is back.
    EXPECT_EQ(file(root + "/js/helper.js")->outputAction(), 0);
}

TEST_F(ImportLinkerTest, UnresolvedStatementsAndSelfImports) {
    std::string root = copyFixture("partials");
    write(root + "/js/self.js", "import './self.js';\nimport './missing.js';\n// @pelorin-prepend nowhere.js\n");
    std::vector<std::string> lines;
    setIndexingLogSink([&](const std::string& l) { lines.push_back(l); });
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    setIndexingLogSink({});
    LPFile* self = file(root + "/js/self.js");
    for (LPImportLink* link : self->imports()) EXPECT_NE(link->linkedFile(), self);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("attempts to import itself") != std::string::npos;
    }));
}

TEST_F(ImportLinkerTest, TwoStatementsNamingOneFile) {
    std::string root = copyFixture("partials");
    write(root + "/js/twice.js", "import './helper.js';\nimport './helper.js';\n");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    LPFile* twice = file(root + "/js/twice.js");
    ASSERT_EQ(twice->imports().size(), 2u);
    LPImportLink* first = twice->imports()[0];
    ASSERT_TRUE(index(project));
    // Both statements match the first link; the second stays, its file
    // still being named.
    ASSERT_EQ(twice->imports().size(), 2u);
    EXPECT_EQ(twice->imports()[1], first);
    EXPECT_EQ(importPaths(twice), (Paths{root + "/js/helper.js", root + "/js/helper.js"}));
}

TEST_F(ImportLinkerTest, HandMadeLinksRegroupByType) {
    std::string root = copyFixture("partials");
    LPProject* project = addProject(root);
    project->settings()->languageDefaultsJS()->setAutoOutputAction(0);
    ASSERT_TRUE(index(project));
    LPFile* main = file(root + "/js/main.js");
    write(root + "/js/a.js", "1");
    write(root + "/js/b.js", "2");
    ASSERT_TRUE(index(project));
    LPFile* a = file(root + "/js/a.js");
    LPFile* b = file(root + "/js/b.js");
    ASSERT_TRUE(ImportLinker::createLink(main, a, ImportLinkTypeAppend, 99, true));
    ASSERT_TRUE(ImportLinker::createLink(main, b, ImportLinkTypePrepend, 0, false));
    EXPECT_EQ(importPaths(main), (Paths{root + "/js/b.js", root + "/js/a.js", root + "/node_modules/tinylib/index.js",
                                       root + "/js/helper.js"}));
    EXPECT_EQ(a->outputAction(), 1);
    ASSERT_TRUE(ImportLinker::moveLink(main, a, 0, ImportLinkTypePrepend));
    EXPECT_EQ(importPaths(main), (Paths{root + "/js/a.js", root + "/js/b.js", root + "/node_modules/tinylib/index.js",
                                       root + "/js/helper.js"}));
    EXPECT_FALSE(ImportLinker::moveLink(main, main, 0, 0));
    ASSERT_TRUE(ImportLinker::destroyLink(main, a));
    EXPECT_EQ(a->outputAction(), 0);
    EXPECT_FALSE(ImportLinker::createLink(main, nullptr, 0, 0, true));
}

// The hand-made link operations the window and the agent use: the order a
// file's imports keep, and what happens to a linked file's output action.
TEST_F(ImportLinkerTest, HandMadeLinksKeepTheirGroupsAndGiveBackTheOutputAction) {
    std::string root = copyFixture("partials");
    LPProject* project = addProject(root);
    project->settings()->languageDefaultsJS()->setAutoOutputAction(0);
    for (const char* name : {"a", "b", "c", "d", "p", "chosen"})
        write(root + "/js/" + name + ".js", "1");
    write(root + "/js/base.js", "");
    ASSERT_TRUE(index(project));
    auto js = [&](const std::string& name) { return file(root + "/js/" + name + ".js"); };
    LPFile* base = js("base");
    auto order = [&] {
        std::vector<std::string> out;
        for (LPImportLink* l : base->imports())
            out.push_back(l->linkedFile()->inputFilename().value_or("?") + ":" + std::to_string(l->type().value_or(-1)));
        return out;
    };

    // An index counts among the links of its type, clamped to their end.
    ASSERT_TRUE(ImportLinker::createLink(base, js("a"), ImportLinkTypeAppend, 0, true));
    ASSERT_TRUE(ImportLinker::createLink(base, js("b"), ImportLinkTypeAppend, 1, true));
    ASSERT_TRUE(ImportLinker::createLink(base, js("p"), ImportLinkTypePrepend, 0, true));
    ASSERT_TRUE(ImportLinker::createLink(base, js("c"), ImportLinkTypeAppend, 1, true));
    ASSERT_TRUE(ImportLinker::createLink(base, js("d"), ImportLinkTypeAppend, 7, true));
    EXPECT_EQ(order(), (std::vector<std::string>{"p.js:0", "a.js:1", "c.js:1", "b.js:1", "d.js:1"}));
    for (LPImportLink* l : base->imports()) {
        EXPECT_EQ(l->createdInApp(), true);
        EXPECT_EQ(l->parentProject(), project);
    }
    // A linked file is no longer built on its own, unless the user chose.
    EXPECT_EQ(js("a")->outputAction(), 1);  // ignored
    LPFile* chosen = js("chosen");
    chosen->setOutputAction(std::int64_t{0});
    chosen->setOutputFlags(std::int64_t{0x1});  // chosen by the user
    ASSERT_TRUE(ImportLinker::createLink(base, chosen, ImportLinkTypePrepend, 0, true));
    EXPECT_EQ(chosen->outputAction(), 0);
    EXPECT_FALSE(ImportLinker::createLink(base, nullptr, ImportLinkTypeAppend, 0, true));

    // Moving a link that is not there changes nothing.
    EXPECT_FALSE(ImportLinker::moveLink(base, js("base"), 0, ImportLinkTypePrepend));
    const std::size_t links = base->imports().size();

    // A file linked from two files keeps its action until its last link goes.
    LPFile* twice = js("b");
    ASSERT_TRUE(ImportLinker::createLink(js("c"), twice, ImportLinkTypePrepend, 0, true));
    ASSERT_TRUE(ImportLinker::destroyLink(base, twice));
    EXPECT_EQ(base->imports().size(), links - 1);
    EXPECT_EQ(twice->outputAction(), 1);
    ASSERT_TRUE(ImportLinker::destroyLink(js("c"), twice));
    EXPECT_EQ(twice->outputAction(), 0);
    // The user's choice stays when its link goes.
    chosen->setOutputAction(std::int64_t{1});
    ASSERT_TRUE(ImportLinker::destroyLink(base, chosen));
    EXPECT_EQ(chosen->outputAction(), 1);
    // Nothing to destroy.
    EXPECT_TRUE(ImportLinker::destroyLink(base, js("base")));
    EXPECT_EQ(base->imports().size(), links - 2);
}

TEST_F(ImportLinkerTest, CancelledWalkLeavesToolMaskAlone) {
    std::string root = copyFixture("partials");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    project->setUsesSpecialToolsMask(0x2);
    EXPECT_FALSE(ImportLinker::linkImports(project, [] { return true; }));
    EXPECT_EQ(project->usesSpecialToolsMask(), 0x2);
}

TEST_F(ImportLinkerTest, TailwindMarkersSetStylesheetFlags) {
    std::string root = copyFixture("plain");
    write(root + "/css/tw.css", "@import \"tailwindcss/base\";\n@tailwind components;\n");
    write(root + "/css/dir.css", "@tailwind utilities;\n");
    fs::create_directories(root + "/node_modules/tailwindcss");
    write(root + "/node_modules/tailwindcss/base.css", "x{}");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    EXPECT_EQ(file(root + "/css/tw.css")->attributeFlags().value_or(0) & 0x30, 0x20);
    EXPECT_EQ(file(root + "/css/dir.css")->attributeFlags().value_or(0) & 0x30, 0x10);
    EXPECT_EQ(project->usesSpecialToolsMask().value_or(0) & 0x100, 0x100);
}

}  // namespace
}  // namespace pelorin
