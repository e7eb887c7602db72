/*
 * Checks how a list of steps becomes a plan: which file each step reads and writes, which chains
 * are refused, how many steps can be staged and what the plan costs to schedule. The tests call
 * PipelinePlan::resolve with made-up paths and compare the resulting values, so no tool runs and
 * the named files need not exist. Later tests take a resolved plan further through `reading`,
 * `stageableStepCount`, `stage` and `reservationCost`, so a change in how resolve assigns paths
 * can surface there too.
 */
#include "pipeline/PipelinePlan.h"

#include <gtest/gtest.h>

#include "pipeline/PipelinePlanError.h"

namespace pelorin {
namespace {

using E = EngineID;
using Cost = BuildScheduler::WorkCost;

// The failure policy is fixed because resolve does not look at it; `intermediate` asks for the
// scratch path, which takes effect only when resolve is given one.
PipelineStep step(const EngineID& e, bool intermediate = false) { return {e, FailurePolicy::stopChain, intermediate}; }

// One row per resolved step rather than per requested step: steps fused into an earlier one appear
// in its `fused` list and get no row of their own.
struct Expected {
    EngineID engine;
    const char* in;
    const char* out;
    std::vector<PipelineStep> fused = {};
};

struct ResolveCase {
    const char* name;
    std::vector<PipelineStep> steps;
    LPFileType startingType;
    std::optional<std::string> intermediate;
    std::vector<Expected> expected;
};

// Follows the input from step to step. With sass, postCSS, postCSS, lightningCSS, the first
// PostCSS step absorbs the second, so four requested steps resolve to three. A step that only
// reports leaves the input where it was, which is why optiPNG after webP still reads the source,
// while the hook after optiPNG finds its input at the output path.
TEST(PipelinePlan, ResolvesPathsAndFusesPostCSS) {
    const char* src = "/p/src/f";
    const char* out = "/p/out/f";
    const char* tmp = "/tmp/run/f.js";
    const std::vector<ResolveCase> cases = {
        {"compiler then post-processors rewrite the output",
         {step(E::sass), step(E::postCSS), step(E::lightningCSS)},
         LPFileTypeSCSS,
         {},
         {{E::sass, src, out}, {E::postCSS, out, out}, {E::lightningCSS, out, out}}},
        {"consecutive postCSS steps run as one",
         {step(E::sass), step(E::postCSS), step(E::postCSS), step(E::lightningCSS)},
         LPFileTypeSCSS,
         {},
         {{E::sass, src, out}, {E::postCSS, out, out, {step(E::postCSS)}}, {E::lightningCSS, out, out}}},
        {"postCSS steps apart are not fused",
         {step(E::postCSS), step(E::lightningCSS), step(E::postCSS)},
         LPFileTypeCSS,
         {},
         {{E::postCSS, src, out}, {E::lightningCSS, out, out}, {E::postCSS, out, out}}},
        {"typescript writes the scratch file that rollup reads",
         {step(E::typescript, true), step(E::rollup), step(E::terser)},
         LPFileTypeTypeScript,
         tmp,
         {{E::typescript, src, tmp}, {E::rollup, tmp, out}, {E::terser, out, out}}},
        {"without a scratch path typescript writes the output",
         {step(E::typescript, true), step(E::rollup)},
         LPFileTypeTypeScript,
         {},
         {{E::typescript, src, out}, {E::rollup, out, out}}},
        {"diagnostics-only steps write nothing and leave the input",
         {step(E::webP), step(E::optiPNG), step(E::hook("h"))},
         LPFileTypePNG,
         {},
         {{E::webP, src, src}, {E::optiPNG, src, out}, {E::hook("h"), out, out}}},
        {"a first hook works where the chain stands",
         {step(E::hook("h")), step(E::cacheBuster)},
         LPFileTypeOther,
         {},
         {{E::hook("h"), src, src}, {E::cacheBuster, src, out}}},
        {"linter then copy", {step(E::esLint), step(E::copy)}, LPFileTypeJavaScript, {},
         {{E::esLint, src, src}, {E::copy, src, out}}},
        {"empty chain", {}, LPFileTypeCSS, {}, {}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        PipelinePlan plan = PipelinePlan::resolve(c.steps, c.startingType, src, out, c.intermediate);
        EXPECT_EQ(plan.outputPath, out);
        // Fatal on purpose: the loop below indexes both lists by the same `i`, so a difference in
        // length must end the test first.
        ASSERT_EQ(plan.steps.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const ResolvedStep& r = plan.steps[i];
            EXPECT_EQ(r.step.engine, c.expected[i].engine) << i;
            // resolve moves its descriptor into the plan after using it for its checks, so this
            // confirms that the stored one is complete.
            EXPECT_EQ(r.descriptor, r.step.engine.descriptor()) << i;
            EXPECT_EQ(r.inputPath, c.expected[i].in) << i;
            EXPECT_EQ(r.outputPath, c.expected[i].out) << i;
            EXPECT_EQ(r.fusedWith, c.expected[i].fused) << i;
        }
    }
}

// The type that counts is the one current when the step is reached. Babel is refused on the
// starting type itself, but Terser on CSS, because sass has already turned the Sass source into
// that. The last row starts with two type bits set at once, which PostCSS does not accept and
// which has no name of its own, so the message says "Unknown".
TEST(PipelinePlan, RefusesAStepThatCannotTakeWhatThePreviousLeft) {
    struct Case {
        std::vector<PipelineStep> steps;
        LPFileType start;
        EngineID refused;
        LPFileType received;
        const char* description;
    } cases[] = {
        {{step(E::babel)}, LPFileTypeCoffeeScript, E::babel, LPFileTypeCoffeeScript,
         "\"Babel\" cannot run at this point in the sequence: it cannot accept CoffeeScript content, which is what "
         "the previous step produced. Please report this."},
        {{step(E::sass), step(E::terser)}, LPFileTypeSass, E::terser, LPFileTypeCSS,
         "\"Terser\" cannot run at this point in the sequence: it cannot accept CSS content, which is what the "
         "previous step produced. Please report this."},
        {{step(E::postCSS)}, LPFileTypeCSS | LPFileTypeSCSS, E::postCSS, LPFileTypeCSS | LPFileTypeSCSS,
         "\"PostCSS\" cannot run at this point in the sequence: it cannot accept Unknown content, which is what "
         "the previous step produced. Please report this."},
    };
    for (const Case& c : cases) {
        // Caught by hand instead of with EXPECT_THROW, since the kind, engine, type and text of
        // the error are all compared. ADD_FAILURE covers a resolve that returns normally.
        try {
            (void)PipelinePlan::resolve(c.steps, c.start, "/p/a", "/p/b");
            ADD_FAILURE() << c.description;
        } catch (const PipelinePlanError& e) {
            EXPECT_EQ(e.kind(), PipelinePlanError::Kind::incompatibleInput);
            EXPECT_EQ(e.engine(), c.refused);
            EXPECT_EQ(e.received(), c.received);
            EXPECT_EQ(std::string(e.what()), c.description);
        }
    }
}

// The guard compares each step's own output with the chain's original input, so it can fire at a
// later step too: in the second chain esLint passes because it only reports, and terser is then
// refused.
TEST(PipelinePlan, RefusesToWriteANewFileOverTheSource) {
    const std::string same = "/p/style.css";
    // A step that would write a new file where the source lies.
    for (const auto& steps : std::vector<std::vector<PipelineStep>>{
             {step(E::postCSS), step(E::lightningCSS)}, {step(E::esLint), step(E::terser)}}) {
        try {
            (void)PipelinePlan::resolve(steps, steps[0].engine == E::esLint ? LPFileTypeJavaScript : LPFileTypeCSS,
                                        same, same);
            ADD_FAILURE() << "resolved";
        } catch (const PipelinePlanError& e) {
            EXPECT_EQ(e.kind(), PipelinePlanError::Kind::outputOverwritesSource);
            // The path has to be in the text so that the user can tell which output setting to
            // change.
            EXPECT_NE(std::string(e.what()).find(same), std::string::npos);
        }
    }
    // Spelled differently, still the source.
    EXPECT_THROW((void)PipelinePlan::resolve({step(E::sass)}, LPFileTypeSCSS, "/p/a.scss", "/p/./css/../a.scss"),
                 PipelinePlanError);
    // Steps that only report, hooks and the copy (which copies nothing onto
    // itself and says so) are let through.
    EXPECT_NO_THROW((void)PipelinePlan::resolve({step(E::esLint)}, LPFileTypeJavaScript, same, same));
    // The image optimisers work in place: they replace a source only with a
    // smaller image that reads back whole.
    for (const auto& [engine, type] : std::vector<std::pair<EngineID, LPFileType>>{
             {E::optiPNG, LPFileTypePNG}, {E::jpegOptim, LPFileTypeJPEG}, {E::gifsicle, LPFileTypeGIF}, {E::svgo, LPFileTypeSVG}}) {
        // Declared outside the macro so that the plan can be examined afterwards. If resolve
        // throws, it stays empty and the size check below stops the test before `steps[0]` is
        // touched.
        PipelinePlan plan;
        EXPECT_NO_THROW(plan = PipelinePlan::resolve({step(engine)}, type, "/p/i", "/p/i"));
        ASSERT_EQ(plan.steps.size(), 1u);
        EXPECT_EQ(plan.steps[0].outputPath, "/p/i");
    }
    EXPECT_NO_THROW((void)PipelinePlan::resolve({step(E::hook("h")), step(E::copy)}, LPFileTypeOther, same, same));
    // A scratch file is not the source.
    EXPECT_NO_THROW(
        (void)PipelinePlan::resolve({step(E::typescript, true)}, LPFileTypeTypeScript, same, "/p/o.js", "/t/x"));
}

// `reading` points a step at another input. For esLint and the hook, which write where they read,
// the output has to follow, or the step would read one file and name another; terser keeps its
// output at "/p/o.js".
TEST(PipelinePlan, ReadingFromMovesInputAndOnlySometimesOutput) {
    PipelinePlan plan = PipelinePlan::resolve({step(E::esLint), step(E::terser), step(E::hook("h"))},
                                              LPFileTypeJavaScript, "/p/a.js", "/p/o.js");
    ResolvedStep lint = plan.steps[0].reading("/x");
    EXPECT_EQ(lint.inputPath, "/x");
    EXPECT_EQ(lint.outputPath, "/x");
    ResolvedStep terser = plan.steps[1].reading("/x");
    EXPECT_EQ(terser.inputPath, "/x");
    EXPECT_EQ(terser.outputPath, "/p/o.js");
    ResolvedStep hook = plan.steps[2].reading("/x");
    EXPECT_EQ(hook.outputPath, "/x");
}

// A chain stages its output while two or more of its steps write it one
// after another, up to the first hook; never when a step picks its own
// output names.
TEST(PipelinePlan, StagesTheStepsThatWriteTheOutputOneAfterAnother) {
    const char* src = "/p/src/f";
    const char* out = "/p/out/f";
    const char* tmp = "/tmp/run/f.js";
    struct Case {
        const char* name;
        std::vector<PipelineStep> steps;
        LPFileType startingType;
        std::optional<std::string> intermediate;
        // The number of leading steps to stage, not the number that write the output. In the
        // scratch file row, typescript writes elsewhere, so two steps write the output but the
        // count is 3.
        std::optional<std::size_t> staged;
    };
    // The rows without a count fail in different ways: sass before a hook is a single writer,
    // esLint adds none to the copy's one, typescript without a scratch path picks its own names,
    // and a leading hook ends the scan before anything is counted.
    const std::vector<Case> cases = {
        {"compiler and post-processors", {step(E::sass), step(E::postCSS), step(E::lightningCSS)}, LPFileTypeSCSS,
         {}, 3},
        {"up to the first hook", {step(E::less), step(E::postCSS), step(E::hook("h"))}, LPFileTypeLess, {}, 2},
        {"one writer", {step(E::sass), step(E::hook("h"))}, LPFileTypeSCSS, {}, std::nullopt},
        {"a checker does not write", {step(E::esLint), step(E::copy)}, LPFileTypeJavaScript, {}, std::nullopt},
        {"the compiler writes a scratch file", {step(E::typescript, true), step(E::rollup), step(E::terser)},
         LPFileTypeTypeScript, tmp, 3},
        {"the compiler names its outputs itself", {step(E::typescript), step(E::terser)}, LPFileTypeTypeScript, {},
         std::nullopt},
        {"a hook first", {step(E::hook("h")), step(E::htmlMinifier), step(E::cacheBuster)}, LPFileTypeHTML, {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PipelinePlan plan = PipelinePlan::resolve(c.steps, c.startingType, src, out, c.intermediate);
        EXPECT_EQ(plan.stageableStepCount(), c.staged);
    }

    // The hook comes fourth so that it lies just past the three staged steps and shows where the
    // rewriting stops.
    PipelinePlan plan = PipelinePlan::resolve({step(E::typescript, true), step(E::rollup), step(E::terser),
                                               step(E::hook("h"))},
                                              LPFileTypeTypeScript, src, out, std::string(tmp));
    plan.stage("/p/out/.f.staged", 3);
    // Staging swaps only paths equal to the final output, so the scratch file between typescript
    // and rollup keeps its name.
    EXPECT_EQ(plan.steps[0].outputPath, tmp);
    EXPECT_EQ(plan.steps[1].inputPath, tmp);
    EXPECT_EQ(plan.steps[1].outputPath, "/p/out/.f.staged");
    EXPECT_EQ(plan.steps[2].inputPath, "/p/out/.f.staged");
    EXPECT_EQ(plan.steps[2].outputPath, "/p/out/.f.staged");
    EXPECT_EQ(plan.steps[3].inputPath, out);  // the hook works on the output in place
    // Staging must leave the plan's own output alone, since that is the name the staged file is
    // finally renamed to.
    EXPECT_EQ(plan.outputPath, out);
}

// One dear step sets the price for the whole chain: a copy alone is light, but esLint followed by
// a copy is heavy. An empty plan costs medium rather than light.
TEST(PipelinePlan, ReservationCostIsTheDearestStep) {
    struct Case {
        std::vector<PipelineStep> steps;
        LPFileType type;
        Cost cost;
    } cases[] = {
        {{step(E::sass), step(E::postCSS), step(E::lightningCSS)}, LPFileTypeSCSS, Cost::medium},
        {{step(E::typescript), step(E::rollup), step(E::terser)}, LPFileTypeTypeScript, Cost::heavy},
        {{step(E::copy)}, LPFileTypeOther, Cost::light},
        {{step(E::webP), step(E::optiPNG), step(E::hook("h"))}, LPFileTypePNG, Cost::medium},
        {{step(E::esLint), step(E::copy)}, LPFileTypeJavaScript, Cost::heavy},
        {{}, LPFileTypeOther, Cost::medium},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PipelinePlan::resolve(c.steps, c.type, "/p/a", "/p/b").reservationCost(), c.cost);
    }
}

}  // namespace
}  // namespace pelorin
