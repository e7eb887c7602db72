// Snapshots of files and projects, plan intents and web-asset extensions,
// and preparing a file's run, on entities in an in-memory store.
#include "pipeline/PipelineSnapshots.h"

#include <gtest/gtest.h>

#include "log/StandardResult.h"
#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/PipelineRuns.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {
namespace {

// Gives each test a fresh in-memory store with one project rooted at "/p/site".
class Snapshots : public ::testing::Test {
  protected:
    // The project and its root folder are linked in both directions by hand. Without the root
    // folder's path no project snapshot can be made, which one test below relies on by clearing
    // it.
    void SetUp() override {
        context_ = ObjectContext::makeInMemory(projectObjectModel());
        context_->setNotificationCenter(&center_);
        project_ = context_->insert<LPProject>();
        auto* root = context_->insert<LPProjectRootFolder>();
        root->setInputFullPath("/p/site");
        root->setParentProject(project_);
        project_->setRootFolder(root);
        project_->setSettings(context_->insert<LPProjectSettings>());
    }
    // Inserts an entity of class T with input and output paths inside the project. Class and file
    // type are passed separately, and the tests must keep them in step: the type decides whether
    // there is a snapshot, the class which settings are read.
    template <class T>
    T* file(const std::string& name, LPFileType type) {
        auto* f = context_->insert<T>();
        f->setInputFullPath("/p/site/" + name);
        f->setInputFilename(name);
        f->setFileType(type);
        f->setOutputAction(0);
        f->setOutputFullPath("/p/site/out/" + name);
        f->setParentProject(project_);
        return f;
    }
    // The file must still have its input path, since it is dereferenced here.
    std::shared_ptr<StandardResult> resultFor(LPFile* f) {
        return StandardResult::create(*f->inputFullPath(), "/p/site", "site", 0);
    }

    // Declared before the context, which holds a pointer to it: members are destroyed in reverse
    // order, so the centre outlives the context.
    NotificationCenter center_;
    std::unique_ptr<ObjectContext> context_;
    LPProject* project_ = nullptr;
};

// The last type in the list has an allowed kind as well as a refused one, and must still be
// refused. The file without an input path has an allowed kind, so the path alone is the reason
// there.
TEST_F(Snapshots, KindsWithoutASnapshot) {
    for (LPFileType type :
         {LPFileTypeNone, LPFileTypeHTML, LPFileTypeConfigFile, LPFileTypeCSS | LPFileTypeHTML}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(PipelineSnapshots::makeFileSnapshot(file<LPFileOTHER>("x", type)));
    }
    LPFile* noPath = file<LPFileCSS>("a.css", LPFileTypeCSS);
    noPath->setInputFullPath(std::nullopt);
    EXPECT_FALSE(PipelineSnapshots::makeFileSnapshot(noPath));
}

TEST_F(Snapshots, PerFileSwitches) {
    auto* png = file<LPFilePNG>("a.png", LPFileTypePNG);
    // No preset has been set yet, and that counts as exporting.
    EXPECT_TRUE(PipelineSnapshots::makeFileSnapshot(png)->settings.exportsWebP);
    png->setWebpOptimizationPresetUUID("lppnwebp-none");
    EXPECT_FALSE(PipelineSnapshots::makeFileSnapshot(png)->settings.exportsWebP);
    // The same letters in upper case are another preset, so export is on again.
    png->setWebpOptimizationPresetUUID("LPPNWEBP-NONE");
    EXPECT_TRUE(PipelineSnapshots::makeFileSnapshot(png)->settings.exportsWebP);

    auto* kit = file<LPFileKIT>("a.kit", LPFileTypeKit);
    // 7 is not a known style and falls back to never; 3 below is known, which shows that the
    // stored value is really read.
    kit->setHtmlMinifierStyle(7);
    EXPECT_EQ(PipelineSnapshots::makeFileSnapshot(kit)->settings.htmlMinifierStyle, EnvironmentalBool::never);
    kit->setHtmlMinifierStyle(3);
    EXPECT_EQ(PipelineSnapshots::makeFileSnapshot(kit)->settings.htmlMinifierStyle,
              EnvironmentalBool::developmentOnly);

    auto* js = file<LPFileJS>("a.js", LPFileTypeJavaScript);
    // One modern link (2) and one legacy link (1) on the same file, so both flags must come out
    // true. The links are attached through their base file alone, and the file's own list of
    // imports has to reflect that.
    for (std::int64_t type : {2, 1}) {
        auto* link = context_->insert<LPImportLink>();
        link->setBaseFile(js);
        link->setLinkedFile(file<LPFileJS>("lib" + std::to_string(type) + ".js", LPFileTypeJavaScript));
        link->setType(type);
    }
    const FileSnapshot s = *PipelineSnapshots::makeFileSnapshot(js);
    EXPECT_TRUE(s.settings.hasES6Imports);
    EXPECT_TRUE(s.settings.hasLegacyImports);

    // A TypeScript file takes its bundle format from the model, but its imports are not looked at,
    // so the import flag keeps its default. The missing output action becomes ignore, and the
    // missing output path does not prevent the snapshot.
    auto* ts = file<LPFileTS>("a.ts", LPFileTypeTypeScript);
    ts->setBundleFormat(3);
    ts->setOutputAction(std::nullopt);
    ts->setOutputFullPath(std::nullopt);
    const FileSnapshot t = *PipelineSnapshots::makeFileSnapshot(ts);
    EXPECT_EQ(t.settings.jsBundleFormat, BundleFormat::esm);
    EXPECT_FALSE(t.settings.hasES6Imports);
    EXPECT_EQ(t.outputAction, OutputAction::ignore);
    EXPECT_FALSE(t.outputPath);
}

TEST_F(Snapshots, ProjectSnapshotAndIntent) {
    LPFile* f = file<LPFileCSS>("a.css", LPFileTypeCSS);
    auto* hookA = context_->insert<LPHook>();
    hookA->setUuidString("A");
    auto* hookB = context_->insert<LPHook>();
    hookB->setUuidString("B");
    auto result = resultFor(f);
    // Index 1 is the second hook; 5 lies beyond the list of two and must be dropped without harm.
    result->setIndexesOfSortedHooksToRunOnThisFile(std::set<std::size_t>{1, 5});
    std::optional<ProjectSnapshot> p = PipelineSnapshots::makeProjectSnapshot(f, {hookA, hookB}, 1, *result);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->matchingHookIDs, std::vector<EngineID>{EngineID::hook("B")});
    // The project was given no name, so the fallback is expected.
    EXPECT_EQ(p->displayName, "Unknown Project");
    EXPECT_EQ(p->buildEnvironment, 1);
    project_->rootFolder()->setInputFullPath(std::nullopt);
    EXPECT_FALSE(PipelineSnapshots::makeProjectSnapshot(f, {}, 0, *result));

    EXPECT_EQ(PipelineSnapshots::planIntent(2), PlanIntent::syntaxCheckOnly(3));
    EXPECT_EQ(PipelineSnapshots::planIntent(1), PlanIntent::optimizeImages());
    EXPECT_EQ(PipelineSnapshots::planIntent(15), PlanIntent::forcedCompile());
    // 3 has no case of its own and stands for the types that get ordinary processing.
    EXPECT_EQ(PipelineSnapshots::planIntent(3), PlanIntent::process());
}

TEST_F(Snapshots, WebAssets) {
    // Upper and mixed case must match the lower-case lists. In the second group, ".gz" is a hidden
    // file's whole name, not an extension, although "gz" is in the lists.
    for (const char* path : {"/a/f.woff2", "/a/site.WEBMANIFEST", "/a/x.Gz"})
        EXPECT_TRUE(WebAssetExtensions::isKnownWebAsset(path)) << path;
    for (const char* path : {"/a/f.psd", "/a/f.scss", "/a/noextension", "/a/.gz"})
        EXPECT_FALSE(WebAssetExtensions::isKnownWebAsset(path)) << path;
    // 25 pages, 5 fonts, 9 images, 14 media and 19 documents make 72. An extension entered in two
    // lists would be merged in the union and make the total fall short, so this number has to be
    // changed along with the lists.
    EXPECT_EQ(WebAssetExtensions::all().size(), 72u);
}

// Both files end up with a plan of one copy step. They differ in whether the extension is a known
// web asset: "woff2" is among the fonts, "psd" is in no list, and a warning is expected just for
// the latter.
TEST_F(Snapshots, PreparingAFileThatIsOnlyCopied) {
    struct Case {
        const char* name;
        bool warned;
    };
    for (const Case& c : {Case{"design.psd", true}, Case{"font.woff2", false}}) {
        SCOPED_TRACE(c.name);
        LPFile* f = file<LPFileOTHER>(c.name, LPFileTypeOther);
        auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {f});
        auto result = resultFor(f);
        std::optional<PreparedRun> run = PipelineRuns::prepare(f, *group, *result);
        // Stops this test before the run is dereferenced; the next assertion does the same for the
        // first step.
        ASSERT_TRUE(run);
        ASSERT_EQ(run->plan.steps.size(), 1u);
        EXPECT_EQ(run->plan.steps[0].step.engine, EngineID::copy);
        EXPECT_EQ(run->plan.outputPath, "/p/site/out/" + std::string(c.name));
        EXPECT_EQ(result->resultType() == LPCompilerResultType::warning, c.warned);
    }
}

// The steps of a stylesheet's run may write a source map beside the output:
// the group owns that file as well as the output, so that the watcher takes
// its writes for the build's own.
TEST_F(Snapshots, PreparingARunMakesItsOutputAndSourceMapTheGroups) {
    LPFile* f = file<LPFileCSS>("main.css", LPFileTypeCSS);
    f->setOutputFullPath("/p/site/out/main.min.css");
    auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {f});
    auto result = resultFor(f);
    std::optional<PreparedRun> run = PipelineRuns::prepare(f, *group, *result);
    ASSERT_TRUE(run);
    // The whole set is compared, so a path too many fails as well as one missing. The map's name
    // is the full output path with ".map" added, not a replaced extension.
    EXPECT_EQ(group->associatedOutputPaths(),
              (std::set<std::string>{"/p/site/out/main.min.css", "/p/site/out/main.min.css.map"}));
}

// A refusal must leave its reason in the result: the error state and exactly one message.
TEST_F(Snapshots, PreparingAFileWithoutOutputPathIsRefused) {
    LPFile* f = file<LPFileJSON>("d.json", LPFileTypeJSON);
    f->setOutputFullPath(std::nullopt);
    auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {f});
    auto result = resultFor(f);
    EXPECT_FALSE(PipelineRuns::prepare(f, *group, *result));
    EXPECT_EQ(result->resultType(), LPCompilerResultType::error);
    ASSERT_EQ(result->resultMessages().size(), 1u);
    // rfind with position 0 can match just at the start, so this checks the opening sentence and
    // leaves the rest of the message free.
    EXPECT_EQ(result->resultMessages()[0].rfind(
                  "This file could not be processed because it has no output path.", 0),
              0u);
}

TEST_F(Snapshots, AnOutputPathOutsideTheProjectIsNotWritten) {
    LPFile* f = file<LPFileJSON>("d.json", LPFileTypeJSON);
    // An absolute path that does not lie below the project's root, "/p/site".
    f->setOutputFullPath("/elsewhere/d.min.json");
    auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {f});
    auto result = resultFor(f);
    // Not confirmed here, and this bare project gives no automatic path to
    // write to instead: the file is refused rather than written outside.
    EXPECT_FALSE(PipelineRuns::prepare(f, *group, *result));
    EXPECT_EQ(result->resultType(), LPCompilerResultType::error);
}

}  // namespace
}  // namespace pelorin
