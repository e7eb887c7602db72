/*
 * Checks the planner with one table: a row gives a file kind, a change to the default settings,
 * the project's hooks, the intent and the exact chain expected. A single loop builds fresh
 * snapshots for each row, applies the change, and compares the planned chain with the expected
 * one. To cover a new rule, add a row. No engine runs and no file is read, so the paths are only
 * placeholders.
 */
#include "pipeline/ChainPlanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelorin {
namespace {

using E = EngineID;
using Env = EnvironmentalBool;
constexpr auto cont = FailurePolicy::continueChain;

// The defaults describe an ordinary step, one that stops the chain on failure and whose output is
// not intermediate, so rows spell out only what differs.
PipelineStep step(const EngineID& e, FailurePolicy p = FailurePolicy::stopChain, bool intermediate = false) {
    return {e, p, intermediate};
}

// Two distinct hooks are enough to show that order is kept; one row lists B before A so that
// sorting would be noticed.
const EngineID hookA = E::hook("A");
const EngineID hookB = E::hook("B");

struct Case {
    const char* name;
    LPFileType type;
    // Changes the snapshot after it has been built with default settings, and may also change
    // fields outside the settings, such as the output action.
    std::function<void(FileSnapshot&)> settings;
    std::vector<EngineID> hooks;
    PlanIntent intent;
    // The full chain in order; an empty list means that no step at all is expected.
    std::vector<PipelineStep> expected;
    // Comes last and has a default so that rows can leave it out; only those that test
    // environment-dependent settings name development.
    int buildEnvironment = LPBuildEnvironmentProduction;
};

// For rows that keep the default settings. A std::function has to hold something callable, as the
// loop calls it without checking.
void none(FileSnapshot&) {}

TEST(ChainPlanner, ChainsByKindSettingsAndIntent) {
    const auto process = PlanIntent::process();
    // clang-format off
    const std::vector<Case> cases = {
        // Stylesheets.
        {"css", LPFileTypeCSS, none, {}, process, {step(E::postCSS), step(E::lightningCSS)}},
        {"scss", LPFileTypeSCSS, none, {}, process, {step(E::sass), step(E::postCSS), step(E::lightningCSS)}},
        {"sass with hooks in order", LPFileTypeSass, none, {hookB, hookA}, process,
         {step(E::sass), step(E::postCSS), step(E::lightningCSS), step(hookB), step(hookA)}},
        {"less", LPFileTypeLess, none, {}, process, {step(E::less), step(E::postCSS), step(E::lightningCSS)}},
        {"stylus", LPFileTypeStylus, none, {}, process,
         {step(E::stylus), step(E::postCSS), step(E::lightningCSS)}},

        // JavaScript.
        {"js plain", LPFileTypeJavaScript, none, {hookA}, process, {step(E::copy), step(hookA)}},
        {"js checker only", LPFileTypeJavaScript, [](FileSnapshot& f) { f.settings.jsSyntaxChecker = 1; }, {hookA},
         process, {step(E::esLint, cont), step(E::copy), step(hookA)}},
        {"js ignored, process", LPFileTypeJavaScript,
         [](FileSnapshot& f) {
             // Minifying is switched on to prove that the output action wins: the check remains,
             // but neither Terser nor the hook is planned.
             f.outputAction = OutputAction::ignore;
             f.settings.jsSyntaxChecker = 1;
             f.settings.minifierStyle = Env::always;
         },
         {hookA}, process, {step(E::esLint, cont)}},
        {"js copied, no checker, process", LPFileTypeJavaScript, [](FileSnapshot& f) { f.outputAction = OutputAction::copy; },
         {hookA}, process, {}},
        {"js ignored, optimise images", LPFileTypeJavaScript, [](FileSnapshot& f) { f.outputAction = OutputAction::ignore; }, {},
         PlanIntent::optimizeImages(), {}},
        {"js ignored, forced compile", LPFileTypeJavaScript,
         [](FileSnapshot& f) {
             // The same action as in the rows above, but a forced compile gets past it, so Terser
             // and the hook are both planned.
             f.outputAction = OutputAction::ignore;
             f.settings.minifierStyle = Env::always;
         },
         {hookA}, PlanIntent::forcedCompile(), {step(E::terser), step(hookA)}},
        {"js both import styles", LPFileTypeJavaScript,
         [](FileSnapshot& f) {
             // Any checker value other than 0 counts as on; 2 gives the same step as 1 does
             // elsewhere. The mixed imports then end the chain right after it, before the hook.
             f.settings.jsSyntaxChecker = 2;
             f.settings.hasES6Imports = f.settings.hasLegacyImports = true;
         },
         {hookA}, process, {step(E::esLint, cont)}},
        {"js both import styles, no checker", LPFileTypeJavaScript,
         [](FileSnapshot& f) { f.settings.hasES6Imports = f.settings.hasLegacyImports = true; }, {hookA}, process,
         {}},
        {"js syntax check, own checker", LPFileTypeJavaScript,
         [](FileSnapshot& f) {
             // The file's own checker is used and the fallback of 3 plays no part. Minifying is on
             // to show that a syntax check never goes on to build.
             f.settings.jsSyntaxChecker = 1;
             f.settings.minifierStyle = Env::always;
         },
         {hookA}, PlanIntent::syntaxCheckOnly(3), {step(E::esLint, cont)}},
        {"js syntax check, fallback", LPFileTypeJavaScript, none, {hookA}, PlanIntent::syntaxCheckOnly(3),
         {step(E::esLint, cont)}},
        {"js syntax check, no checker at all", LPFileTypeJavaScript, none, {hookA}, PlanIntent::syntaxCheckOnly(0),
         {}},
        {"js syntax check ignores the output action", LPFileTypeJavaScript,
         [](FileSnapshot& f) { f.outputAction = OutputAction::ignore; }, {}, PlanIntent::syntaxCheckOnly(3), {step(E::esLint, cont)}},
        {"js bundle wins over babel", LPFileTypeJavaScript,
         [](FileSnapshot& f) {
             // Both are set at once, so the missing Babel step shows which of them takes
             // precedence.
             f.settings.jsBundleFormat = BundleFormat::iife;
             f.settings.jsTranspiler = JSTranspilerStyle::babel;
         },
         {}, process, {step(E::rollup)}},
        {"js babel and minify", LPFileTypeJavaScript,
         [](FileSnapshot& f) {
             // Production-only minifying applies here because the row keeps the default
             // environment; a later row with the same setting in development ends up with a copy.
             f.settings.jsTranspiler = JSTranspilerStyle::babel;
             f.settings.minifierStyle = Env::productionOnly;
         },
         {}, process, {step(E::babel), step(E::terser)}},
        {"js minify off in development", LPFileTypeJavaScript,
         [](FileSnapshot& f) { f.settings.minifierStyle = Env::productionOnly; }, {}, process, {step(E::copy)},
         LPBuildEnvironmentDevelopment},
        {"js legacy imports get terser anyway", LPFileTypeJavaScript,
         [](FileSnapshot& f) { f.settings.hasLegacyImports = true; }, {}, process, {step(E::terser)}},
        {"js legacy imports with babel, no terser", LPFileTypeJavaScript,
         [](FileSnapshot& f) {
             // Together with the row before, this pins down the exception: legacy imports alone
             // bring in Terser, but choosing Babel leaves it out while minifying is off.
             f.settings.hasLegacyImports = true;
             f.settings.jsTranspiler = JSTranspilerStyle::babel;
         },
         {}, process, {step(E::babel)}},
        {"js checker and minify, no copy", LPFileTypeJavaScript,
         [](FileSnapshot& f) {
             // The checker and Terser make two steps, so the rule that adds a copy after a lone
             // checker must not apply.
             f.settings.jsSyntaxChecker = 1;
             f.settings.minifierStyle = Env::always;
         },
         {}, process, {step(E::esLint, cont), step(E::terser)}},

        // CoffeeScript.
        {"coffee minify without babel", LPFileTypeCoffeeScript,
         [](FileSnapshot& f) { f.settings.minifierStyle = Env::always; }, {hookA}, process,
         {step(E::coffeeScript), step(hookA)}},
        {"litcoffee babel and minify", LPFileTypeLiterateCoffeeScript,
         [](FileSnapshot& f) {
             // Babel is what lets the minifier setting count; the row above has minifying on
             // without it and expects no Terser.
             f.settings.coffeeTranspiler = CoffeeTranspilerStyle::babel;
             f.settings.minifierStyle = Env::always;
         },
         {}, process, {step(E::coffeeScript), step(E::babel), step(E::terser)}},

        // TypeScript.
        {"ts plain", LPFileTypeTypeScript, none, {}, process, {step(E::typescript)}},
        {"ts bundle and minify", LPFileTypeTypeScript,
         [](FileSnapshot& f) {
             // Bundling marks the TypeScript step as intermediate, hence the true in the expected
             // step; the plain row expects the default of false.
             f.settings.jsBundleFormat = BundleFormat::esm;
             f.settings.minifierStyle = Env::always;
         },
         {hookA}, process,
         {step(E::typescript, FailurePolicy::stopChain, true), step(E::rollup), step(E::terser), step(hookA)}},

        // Pages.
        {"markdown, cache buster first", LPFileTypeMarkdown,
         [](FileSnapshot& f) {
             // Both HTML steps are enabled because their order shows only when they run together.
             // The hook comes before the two of them.
             f.settings.shouldRunCacheBuster = true;
             f.settings.htmlMinifierStyle = Env::always;
         },
         {hookA}, process, {step(E::markdown), step(hookA), step(E::cacheBuster), step(E::htmlMinifier)}},
        {"kit, cache buster last", LPFileTypeKit,
         [](FileSnapshot& f) {
             // The order is the reverse of Markdown's. The minifier is development-only, so the
             // row also has to set the development environment; under the default the minifier
             // would drop out.
             f.settings.shouldRunCacheBuster = true;
             f.settings.htmlMinifierStyle = Env::developmentOnly;
         },
         {hookA}, process, {step(E::kit), step(hookA), step(E::htmlMinifier), step(E::cacheBuster)},
         LPBuildEnvironmentDevelopment},
        {"pug", LPFileTypePug, none, {}, process, {step(E::pug)}},
        {"haml", LPFileTypeHaml, none, {}, process, {step(E::haml)}},
        {"slim", LPFileTypeSlim, none, {}, process, {step(E::slim)}},

        // Images and data.
        {"png with webp", LPFileTypePNG, [](FileSnapshot& f) { f.settings.exportsWebP = true; }, {hookA}, process,
         {step(E::webP), step(E::optiPNG), step(hookA)}},
        {"jpeg", LPFileTypeJPEG, none, {}, process, {step(E::jpegOptim)}},
        {"gif", LPFileTypeGIF, none, {}, process, {step(E::gifsicle)}},
        {"json", LPFileTypeJSON, none, {hookA}, process, {step(E::json), step(hookA)}},
        {"svg", LPFileTypeSVG, none, {}, process, {step(E::svgo)}},
        {"webp", LPFileTypeWebP, none, {}, process, {step(E::webP)}},

        // Opaque.
        {"other with hooks", LPFileTypeOther, none, {hookA, hookB}, process, {step(hookA), step(hookB)}},
        {"other without hooks", LPFileTypeOther, [](FileSnapshot& f) { f.settings.shouldRunCacheBuster = true; },
         {}, process, {step(E::copy), step(E::cacheBuster)}},
        {"html", LPFileTypeHTML, none, {}, process, {step(E::copy)}},
        {"several bits", LPFileTypeCSS | LPFileTypeSCSS, none, {}, process, {step(E::copy)}},
        {"no kind", LPFileTypeNone, none, {}, process, {step(E::copy)}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since every row fails on the same line below.
        SCOPED_TRACE(c.name);
        // A new snapshot for each row keeps one row's changes from leaking into the next. It
        // starts with the process action, which rows testing other actions overwrite.
        FileSnapshot file{"/p/src/file", std::string("/p/out/file"), c.type, OutputAction::process, {}};
        // Must run before planning, as the planner sees only what the snapshot holds when it is
        // called.
        c.settings(file);
        ProjectSnapshot project{"/p", "P", c.buildEnvironment, c.hooks};
        // EXPECT rather than ASSERT, so one wrong row does not hide the results of those after it.
        EXPECT_EQ(ChainPlanner::defaultChain(file, project, c.intent), c.expected);
    }
}

}  // namespace
}  // namespace pelorin
