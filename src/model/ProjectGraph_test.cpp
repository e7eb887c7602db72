// Delete rules and persistence of a whole project graph.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "model/Entities.h"
#include "model/ModelStore.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

// Pointers to the objects build() makes. The context owns them, so a Graph is of use only as long
// as its context lives.
struct Graph {
    LPGroup* group = nullptr;
    LPProject* project = nullptr;
    LPFramework* framework = nullptr;
    LPFolder* css = nullptr;
    LPFileSCSS* main = nullptr;
    LPFileSCSS* partial = nullptr;
    LPFileJS* script = nullptr;
    LPFileCSS* shadow = nullptr;
    LPFile* frameworkFile = nullptr;
    LPImportLink* mainImportsPartial = nullptr;
    LPImportLink* scriptImportsMain = nullptr;
    LPImportLink* scriptImportsFramework = nullptr;
};

// Adds an item of type T to a project that already has a root folder with a path, as that path is
// dereferenced. `rel` counts from the project's top and not from `parent`, so the caller keeps the
// two in step: "/css/main.scss" goes with the "/css" folder and gives "/p/site/css/main.scss".
template <class T>
T* item(ObjectContext& c, LPProject* p, LPFilesystemItem* parent, const std::string& rel) {
    T* i = c.insert<T>();
    i->setInputFullPath(*p->rootFolder()->inputFullPath() + rel);
    i->setInputAbbreviatedPath(rel);
    i->setParentItem(parent);
    i->setParentProject(p);
    return i;
}

// Fills in a project the caller has already inserted and returns the same object, so it serves
// frameworks too. Each kind of settings object is added once, apart from language defaults, which
// get two (SASS and a user-defined one). The counts after a deletion rely on these numbers.
LPProject* makeProject(ObjectContext& c, LPProject* p, const std::string& path) {
    auto* root = c.insert<LPProjectRootFolder>();
    root->setInputFullPath(path);
    root->setInputAbbreviatedPath("/");
    root->setFileType(LPFileTypeFolder);
    p->setRootFolder(root);
    // Makes the root folder a member of its own project, so it counts in memberItems().
    root->setParentProject(p);
    auto* settings = c.insert<LPProjectSettings>();
    p->setSettings(settings);
    settings->setLanguageDefaultsSASS(c.insert<LPLanguageDefaultsSASS>());
    settings->setPurgeCSSSettings(c.insert<LPPurgeCSSSettings>());
    settings->addLanguageDefaultsUserDefinedObject(c.insert<LPLanguageDefaultsUSER>());
    settings->addUglifyFlagsObject(c.insert<LPLintFlag>());
    settings->addEsLintRulesObject(c.insert<LPESLintRule>());
    settings->addBabelPluginsObject(c.insert<LPBabelPlugin>());
    settings->addWebpPresetsObject(c.insert<LPWebpPreset>());
    return p;
}

// The link belongs to the project of the importing file, even when the imported file lies in a
// framework. All three links of the graph are therefore members of the site project.
LPImportLink* link(ObjectContext& c, LPFile* from, LPFile* to) {
    auto* l = c.insert<LPImportLink>();
    l->setBaseFile(from);
    l->setLinkedFile(to);
    l->setParentProject(from->parentProject());
    return l;
}

// Builds a site and a framework that hang together through a framework link and an import. Both
// projects need their root folders before item() can place anything in them.
Graph build(ObjectContext& c) {
    Graph g;
    g.group = c.insert<LPGroup>();
    g.project = makeProject(c, c.insert<LPProject>(), "/p/site");
    g.project->setParentGroup(g.group);
    // The cast is sound because makeProject returns the very LPFramework it was given.
    g.framework = static_cast<LPFramework*>(makeProject(c, c.insert<LPFramework>(), "/p/kit"));
    g.css = item<LPFolder>(c, g.project, g.project->rootFolder(), "/css");
    g.main = item<LPFileSCSS>(c, g.project, g.css, "/css/main.scss");
    g.partial = item<LPFileSCSS>(c, g.project, g.css, "/css/_partial.scss");
    g.script = item<LPFileJS>(c, g.project, g.project->rootFolder(), "/app.js");
    g.shadow = item<LPFileCSS>(c, g.project, g.project->rootFolder(), "/outside.css");
    // item() has already made this file an ordinary member; it becomes a shadow member as well,
    // and so counts in both sets.
    g.shadow->setIsShadowItem(true);
    g.shadow->setShadowParentProject(g.project);
    g.frameworkFile = item<LPFileLESS>(c, g.framework, g.framework->rootFolder(), "/kit.less");
    g.mainImportsPartial = link(c, g.main, g.partial);
    g.scriptImportsMain = link(c, g.script, g.main);
    g.scriptImportsFramework = link(c, g.script, g.frameworkFile);
    auto* hook = c.insert<LPHook>();
    hook->setParentProject(g.project);
    // The step with a file is made first and the step with a script second; the reopening test
    // reads them back by index in this order.
    auto* step = c.insert<LPBuildStep>();
    step->setParentProject(g.project);
    step->addItemsToProcessObject(g.main);
    auto* scriptStep = c.insert<LPBuildStep>();
    scriptStep->setParentProject(g.project);
    scriptStep->setUserScript(c.insert<LPUserScript>());
    auto* fl = c.insert<LPProjectFrameworkLink>();
    fl->setProject(g.project);
    fl->setFramework(g.framework);
    // Settles the insertions, so that a test's deletion is processed on its own.
    c.processPendingChanges();
    return g;
}

class ProjectGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = ObjectContext::makeInMemory(projectObjectModel());
        c->setNotificationCenter(&center);
        g = build(*c);
    }
    std::size_t count(const char* entity) { return c->fetchAll(entity).size(); }
    // Declared before the context, which holds its address: members are destroyed in reverse
    // order, so the center outlives it.
    NotificationCenter center;
    std::unique_ptr<ObjectContext> c;
    Graph g;
};

TEST_F(ProjectGraphTest, DeletingAProjectLeavesNothingOfItBehind) {
    // Counted before the deletion: the framework's root folder and kit.less, so 2. Afterwards
    // these must be the only items left, which shows that the import and the framework link do not
    // carry the deletion over into the framework.
    const std::size_t frameworkItems = g.framework->memberItems().size();
    c->deleteObject(g.project);
    c->processPendingChanges();
    EXPECT_EQ(count("LPFilesystemItem"), frameworkItems);
    EXPECT_EQ(count("LPProjectSettings"), 1u);  // the framework's
    // The framework's own SASS and user-defined defaults.
    EXPECT_EQ(count("LPLanguageDefaults"), 2u);
    EXPECT_EQ(count("LPPurgeCSSSettings"), 1u);
    EXPECT_EQ(count("LPLintFlag"), 1u);
    EXPECT_EQ(count("LPESLintRule"), 1u);
    EXPECT_EQ(count("LPBabelPlugin"), 1u);
    EXPECT_EQ(count("LPWebpPreset"), 1u);
    EXPECT_EQ(count("LPHook"), 0u);
    // The script hangs from a build step and not from the project, so the deletion has to pass
    // through the step to reach it.
    EXPECT_EQ(count("LPUserScript"), 0u);
    EXPECT_EQ(count("LPBuildStep"), 0u);
    EXPECT_EQ(count("LPImportLink"), 0u);
    EXPECT_EQ(count("LPProjectFrameworkLink"), 0u);
    // The framework, its file and the group survive, and must no longer refer to anything that was
    // deleted.
    EXPECT_TRUE(g.framework->projectLinks().empty());
    EXPECT_TRUE(g.frameworkFile->importedBy().empty());
    EXPECT_TRUE(g.group->children().empty());
}

TEST_F(ProjectGraphTest, DeletingAFileDropsItsLinksFromTheOtherSide) {
    c->deleteObject(g.main);
    c->processPendingChanges();
    // Its own imports go with it, so the imported file forgets them.
    EXPECT_TRUE(g.partial->importedBy().empty());
    EXPECT_TRUE(g.mainImportsPartial->isDeleted());
    // Links into it stay with their base file, without a linked file.
    EXPECT_FALSE(g.scriptImportsMain->isDeleted());
    EXPECT_EQ(g.scriptImportsMain->linkedFile(), nullptr);
    // Still both of the script's links: the one that has lost its file and the one to the
    // framework.
    EXPECT_EQ(g.script->imports().size(), 2u);
    // And it leaves its folder, project and build step.
    EXPECT_FALSE(g.css->childItems().contains(g.main));
    EXPECT_FALSE(g.project->memberItems().contains(g.main));
    for (LPBuildStep* step : g.project->buildSteps()) EXPECT_TRUE(step->itemsToProcess().empty());
    // Of the project's three links only the one from main.scss is gone.
    EXPECT_EQ(g.project->memberImportLinks().size(), 2u);
}

TEST_F(ProjectGraphTest, DeletingAFolderDeletesWhatIsInside) {
    c->deleteObject(g.css);
    c->processPendingChanges();
    EXPECT_TRUE(g.main->isDeleted());
    EXPECT_TRUE(g.partial->isDeleted());
    EXPECT_FALSE(g.script->isDeleted());
    // The root folder had three children; only the css folder has left.
    EXPECT_EQ(g.project->rootFolder()->childItems().size(), 2u);  // app.js and the shadow file
}

TEST_F(ProjectGraphTest, TheGraphSurvivesSavingAndReopening) {
    namespace fs = std::filesystem;
    pelorin::testing::TempFolder folder("pelorin-graph");
    const fs::path dir = folder / "store";
    ModelStore store(dir, "1");
    store.prepareContainingDirectory();
    {
        // This context ends with the block, before the store is opened again, so the values
        // checked below have to come from disk and not from objects still in memory.
        auto m = store.makeMainContext(store.openCoordinator());
        m->setNotificationCenter(&center);
        Graph saved = build(*m);
        saved.main->setOutputStyle(3);
        saved.main->setAlias(Bytes{1, 2});
        ASSERT_TRUE(m->save());
    }
    store.reset();
    auto m = store.makeMainContext(store.openCoordinator());
    m->setNotificationCenter(&center);
    auto projects = m->fetchAll("LPProject");
    // A framework is a kind of project, so the fetch returns both, and isKindOf has to pick out
    // the site.
    ASSERT_EQ(projects.size(), 2u);
    LPProject* site = nullptr;
    for (ManagedObject* o : projects)
        if (!o->isKindOf("LPFramework")) site = static_cast<LPProject*>(o);
    ASSERT_NE(site, nullptr);
    // build() never sets representedProject; it is the other side of setRootFolder and has to hold
    // after loading as well.
    EXPECT_EQ(site->rootFolder()->representedProject(), site);
    // The root folder, css, main.scss, _partial.scss, app.js and the shadow file.
    EXPECT_EQ(site->memberItems().size(), 6u);
    EXPECT_EQ(site->shadowMemberItems().size(), 1u);
    EXPECT_EQ(site->buildSteps().size(), 2u);
    EXPECT_NE(site->buildSteps()[1]->userScript(), nullptr);
    EXPECT_EQ(site->buildSteps()[0]->itemsToProcess().size(), 1u);
    auto items = m->fetchByValue("LPFilesystemItem", "inputFullPath", "/p/site/css/main.scss");
    ASSERT_EQ(items.size(), 1u);
    auto* mainFile = static_cast<LPFileSCSS*>(items[0]);
    EXPECT_EQ(mainFile->outputStyle(), 3);
    EXPECT_EQ(mainFile->alias(), (Bytes{1, 2}));
    // The one importer is app.js; the import checked on the next line is main.scss's own.
    EXPECT_EQ(mainFile->importedBy().size(), 1u);
    EXPECT_EQ(mainFile->imports()[0]->linkedFile()->inputAbbreviatedPath(), "/css/_partial.scss");
    EXPECT_EQ(site->settings()->webpPresets().size(), 1u);
    EXPECT_EQ(site->frameworkLinks()[0]->framework()->rootFolder()->inputFullPath(), "/p/kit");
}

}  // namespace
}  // namespace pelorin
