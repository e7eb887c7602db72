/*
 * Checks that a step whose file its engine cannot take ends as an error carrying the refusal text
 * expected for that engine. Both tests are tables: for each row a one-step plan runs through a
 * PlanExecutor with the registered engines, and the result's messages and severity are compared.
 * The first test uses groups that do not hold the file, the second a group that holds a live file
 * of another entity. Execution is asynchronous, so the shared helper turns the loop until the
 * completion callback has fired and only then reads the result.
 */
#include "pipeline/StepExecutorRegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log/StandardResult.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/PlanExecutor.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using E = EngineID;
using testing::runLoopUntil;

// Runs one step of `engine` on the file at `inputPath` with the registered
// engines, in `group`, and gives the result's messages and severity.
struct Refused {
    // Copied out of the result, so the tests compare plain values after the executor and scheduler
    // are gone.
    std::vector<std::string> messages;
    // Starts as none, which differs from the error the tests expect, so a value nobody filled in
    // cannot pass.
    LPCompilerResultType severity = LPCompilerResultType::none;
};

// The plan, the snapshot and the result name the same input path, so the step looks for exactly
// this file in the group. `type` is the kind the plan is made for; the live file's entity may
// differ from it, which the second test relies on.
Refused runOneStep(const EngineID& engine, LPFileType type, const std::string& inputPath,
                   std::shared_ptr<PipelineTaskGroup> group) {
    BuildScheduler scheduler{12};
    PlanExecutor executor{scheduler};
    // The services are empty, so the registry uses a Markdown engine of its own and the markdown
    // row still has an executor.
    StepExecutorRegistry::registerEngines(executor, {});
    const PipelinePlan plan =
        PipelinePlan::resolve({{engine}}, type, inputPath, "/work/site/out/result", std::nullopt);
    const FileSnapshot file{inputPath, "/work/site/out/result", type, OutputAction::process, {}};
    std::shared_ptr<StandardResult> result = StandardResult::create(inputPath, "/work/site", "Site", 0);
    // Empty until the callback runs, which lets the wait tell a run that has not ended from one
    // that ended with false.
    std::optional<bool> finished;
    // The callback writes to a local by reference, which is why the wait comes before the return.
    // The value of ok is not checked; the tests judge by messages and severity.
    executor.execute(plan, file, ProjectSnapshot{"/work/site", "Site", 0, {}}, std::move(group), result)
        .start([&](bool ok) { finished = ok; });
    EXPECT_TRUE(runLoopUntil([&] { return finished.has_value(); }));
    return {result->resultMessages(), result->resultType()};
}

// Starts with a space because it is appended to a sentence that already has its full stop. The
// Sass text words its own request for a refresh and does not use it.
const std::string refresh = " Refresh the Project and try again.";

// A group that holds no files of the model.
class StandInGroup : public PipelineTaskGroup {
  public:
    // The class derives from PipelineTaskGroup directly, not from BuildTaskGroup, so it offers no
    // live files to search. Answering false here means the step is not stopped as aborted before
    // it can be refused.
    bool abortProcessing() const override { return false; }
    void setAbortProcessing(bool) override {}
    std::string progressSuffix() const override { return {}; }
    void setActivityMessage(const std::string&) override {}
};

// What a user reads when a file leaves its group before its step is
// planned: one text per engine, none shared by accident.
TEST(StepExecutorRegistryTest, EveryEngineRefusesAFileThatLeftItsGroupWithItsOwnText) {
    // `type` is a kind the row's engine takes, so it is the file's absence from the group that
    // gets it refused, not its kind.
    const struct {
        EngineID engine;
        LPFileType type;
        std::string text;
    } cases[] = {
        {E::sass, LPFileTypeSCSS,
         "Error: this file's input or output path was missing, so compiling could not continue. Refresh the "
         "project, check the output path, then try again."},
        {E::less, LPFileTypeLess, "This file could not be compiled because it is not a Less file." + refresh},
        {E::stylus, LPFileTypeStylus,
         "This file could not be compiled because it is not a Stylus file." + refresh},
        {E::coffeeScript, LPFileTypeCoffeeScript,
         "This file could not be compiled because it is not a CoffeeScript file." + refresh},
        {E::typescript, LPFileTypeTypeScript,
         "This file could not be compiled because it is not a TypeScript file." + refresh},
        {E::kit, LPFileTypeKit, "This file could not be compiled because it is not a Kit file." + refresh},
        {E::pug, LPFileTypePug, "This file could not be compiled because it is not a Pug file." + refresh},
        {E::haml, LPFileTypeHaml, "This file could not be compiled because it is not a Haml file." + refresh},
        {E::slim, LPFileTypeSlim, "This file could not be compiled because it is not a Slim file." + refresh},
        {E::markdown, LPFileTypeMarkdown,
         "This file could not be compiled because it is not a Markdown file." + refresh},
        {E::json, LPFileTypeJSON,
         "This file could not be processed because it is not a JSON file." + refresh},
        {E::postCSS, LPFileTypeCSS,
         "This file could not be processed by PostCSS because it is not a stylesheet." + refresh},
        {E::lightningCSS, LPFileTypeCSS,
         "This file could not be minified because it is not a stylesheet." + refresh},
        {E::babel, LPFileTypeJavaScript,
         "This file could not be transpiled because it is no longer part of this build." + refresh},
        {E::rollup, LPFileTypeJavaScript,
         "This file could not be bundled because it is neither JavaScript nor TypeScript." + refresh},
        {E::terser, LPFileTypeJavaScript,
         "This file could not be minified because it is not JavaScript." + refresh},
        {E::esLint, LPFileTypeJavaScript,
         "This file could not be linted because it is not a JavaScript file." + refresh},
        {E::optiPNG, LPFileTypePNG,
         "This file could not be optimized because it is not an image, or it is no longer part of this "
         "build." +
             refresh},
        {E::jpegOptim, LPFileTypeJPEG,
         "This file could not be optimized because it is not an image, or it is no longer part of this "
         "build." +
             refresh},
        {E::gifsicle, LPFileTypeGIF,
         "This file could not be optimized because it is not an image, or it is no longer part of this "
         "build." +
             refresh},
        {E::svgo, LPFileTypeSVG, "This file could not be optimized because it is not an SVG." + refresh},
        {E::webP, LPFileTypePNG,
         "This file could not be exported to WebP because it is not an image Pelorin can convert." + refresh},
        {E::htmlMinifier, LPFileTypeHTML,
         "This file could not be minified because it is no longer part of this build." + refresh},
        {E::cacheBuster, LPFileTypeHTML,
         "This file could not be cache-busted because it is no longer part of this build." + refresh},
        {E::copy, LPFileTypeOther,
         "This file could not be copied because it is no longer part of this build." + refresh},
        {E::hook("hook-1"), LPFileTypeCSS,
         "This file's Hooks could not run because it is no longer part of this build." + refresh},
    };
    // The table has 26 rows, 25 built-in engines and one hook, so an engine added to the built-in
    // count without a row here stops the compile.
    static_assert(std::size(cases) == EngineID::kBuiltInCount + 1, "a row for every engine and the hooks");

    // One model serves every row because no row adds a file to it; the second test does add files
    // and needs a new model each time.
    testing::TaskGroupTestModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine.descriptor().displayName);
        // The text is checked at its source first and then as a run reports it, so a failure shows
        // whether the wording or the path to the result changed.
        EXPECT_EQ(StepExecutorRegistry::refusal(c.engine), c.text);
        // A group of the project that does not hold the file, and a group
        // that holds no files of the model at all.
        std::shared_ptr<PipelineTaskGroup> groups[] = {
            BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model.project),
            std::make_shared<StandInGroup>()};
        for (const auto& group : groups) {
            // The test never adds this path to the model, so neither group can find it.
            const Refused refused = runOneStep(c.engine, c.type, "/work/site/gone", group);
            // Comparing the whole list also fails on an extra message: the refusal must be the
            // only thing reported.
            EXPECT_EQ(refused.messages, std::vector<std::string>{c.text});
            EXPECT_EQ(refused.severity, LPCompilerResultType::error);
        }
    }
}

// A live file of a kind the engine does not take is refused before the
// engine sees it; the raster optimisers also refuse another kind of image.
TEST(StepExecutorRegistryTest, ALiveFileOfAnotherKindIsRefused) {
    // The last three texts differ from the engines' general refusal: the file is an image and
    // still in its group, so they name the expected format and ask for no refresh.
    const struct {
        EngineID engine;
        const char* entity;
        LPFileType type;  // of the plan: one the engine takes
        std::string text;
    } cases[] = {
        {E::less, "LPFileSCSS", LPFileTypeLess,
         "This file could not be compiled because it is not a Less file." + refresh},
        {E::sass, "LPFileLESS", LPFileTypeSCSS, StepExecutorRegistry::refusal(E::sass)},
        {E::svgo, "LPFilePNG", LPFileTypeSVG,
         "This file could not be optimized because it is not an SVG." + refresh},
        {E::rollup, "LPFileCSS", LPFileTypeJavaScript,
         "This file could not be bundled because it is neither JavaScript nor TypeScript." + refresh},
        {E::optiPNG, "LPFileJPG", LPFileTypePNG, "This file could not be optimized because it is not a PNG."},
        {E::jpegOptim, "LPFileGIF", LPFileTypeJPEG,
         "This file could not be optimized because it is not a JPEG."},
        {E::gifsicle, "LPFilePNG", LPFileTypeGIF,
         "This file could not be optimized because it is not a GIF."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine.descriptor().displayName + " with " + c.entity);
        // Each row puts its file at the same src/a, so each needs a fresh model.
        testing::TaskGroupTestModel model;
        // The file gets the type the engine takes but the entity of another kind. In the first row
        // a Less plan meets an LPFileSCSS, and the entity is what gets it refused.
        LPFile* file = model.file("src/a", c.type, std::string("out/a"), 0, c.entity);
        std::shared_ptr<BuildTaskGroup> group =
            BuildTaskGroup::make(BuildTaskGroupType::processFiles, {file});
        // An ASSERT, because the next line dereferences the group.
        ASSERT_NE(group, nullptr);
        // Proves that the group holds the file, so the refusal is about its kind. Without this the
        // Less row could pass for the wrong reason, as a file that left its group gets the same
        // text.
        ASSERT_EQ(group->liveFileForInputPath("/work/site/src/a"), file);
        const Refused refused = runOneStep(c.engine, c.type, "/work/site/src/a", group);
        EXPECT_EQ(refused.messages, std::vector<std::string>{c.text});
        EXPECT_EQ(refused.severity, LPCompilerResultType::error);
    }
}

}  // namespace
}  // namespace pelorin
