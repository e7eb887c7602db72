/*
 * Builds the ordered list of engine steps for one file. defaultChain switches on the file's kind
 * and hands over to a builder for that family, which adds the compiling steps first and the
 * optional ones after them. Project hooks come from hookSteps and usually follow the engines that
 * make the output, while pages get their HTML steps after the hooks through
 * documentPostProcessing. Nothing is run or stored here: the result depends only on the snapshots
 * and the intent, and an empty chain means no steps.
 */
#include "pipeline/ChainPlanner.h"

namespace pelorin {

namespace {

using Chain = std::vector<PipelineStep>;

// The two arguments must be different vectors, since inserting a vector's own range into itself is
// undefined.
void append(Chain& chain, const Chain& more) { chain.insert(chain.end(), more.begin(), more.end()); }

// The setting depends on the build environment: a production-only minifier counts as off in a
// development build.
bool minify(const FileSnapshot& file, const ProjectSnapshot& project) {
    return boolValue(file.settings.minifierStyle, project.buildEnvironment);
}

}  // namespace

// Only JavaScript looks at the intent; the other kinds get the same chain whatever the reason for
// processing.
Chain ChainPlanner::defaultChain(const FileSnapshot& file, const ProjectSnapshot& project,
                                 const PlanIntent& intent) {
    switch (file.fileType) {
        case LPFileTypeLess:
        case LPFileTypeSass:
        case LPFileTypeSCSS:
        case LPFileTypeStylus:
        case LPFileTypeCSS:
            return stylesheetChain(file, project);
        case LPFileTypeCoffeeScript:
        case LPFileTypeLiterateCoffeeScript:
            return coffeeScriptChain(file, project);
        case LPFileTypeJavaScript:
            return scriptChain(file, project, intent);
        case LPFileTypeTypeScript:
            return typeScriptChain(file, project);
        case LPFileTypeHaml:
        case LPFileTypePug:
        case LPFileTypeSlim:
        case LPFileTypeKit:
            return templateChain(file, project);
        case LPFileTypeMarkdown: {
            Chain chain{{EngineID::markdown}};
            // Hooks sit between the Markdown engine and the HTML steps, so they come before
            // cache-busting and minifying.
            append(chain, hookSteps(project));
            append(chain, documentPostProcessing(file, project, true));
            return chain;
        }
        case LPFileTypeJPEG:
        case LPFileTypePNG:
        case LPFileTypeGIF:
            return rasterImageChain(file, project);
        case LPFileTypeJSON: {
            Chain chain{{EngineID::json}};
            append(chain, hookSteps(project));
            return chain;
        }
        case LPFileTypeSVG: {
            Chain chain{{EngineID::svgo}};
            append(chain, hookSteps(project));
            return chain;
        }
        case LPFileTypeWebP: {
            Chain chain{{EngineID::webP}};
            append(chain, hookSteps(project));
            return chain;
        }
        // The kinds are bit values matched whole, so a combination such as CSS | SCSS equals none
        // of the cases above and is treated as an opaque file.
        default:
            return opaqueChain(file, project);
    }
}

// Keeps the order of the matching hooks, and gives an empty chain when there are none.
Chain ChainPlanner::hookSteps(const ProjectSnapshot& project) {
    Chain chain;
    chain.reserve(project.matchingHookIDs.size());
    for (const EngineID& hook : project.matchingHookIDs) chain.push_back({hook});
    return chain;
}

Chain ChainPlanner::stylesheetChain(const FileSnapshot& file, const ProjectSnapshot& project) {
    Chain chain;
    switch (file.fileType) {
        case LPFileTypeLess:
            chain.push_back({EngineID::less});
            break;
        case LPFileTypeSass:
        case LPFileTypeSCSS:
            chain.push_back({EngineID::sass});
            break;
        case LPFileTypeStylus:
            chain.push_back({EngineID::stylus});
            break;
        // Plain CSS needs no compiler, so its chain starts at PostCSS.
        default:
            break;
    }
    // Both always present: each decides per file whether it has work and
    // skips otherwise.
    chain.push_back({EngineID::postCSS});
    chain.push_back({EngineID::lightningCSS});
    append(chain, hookSteps(project));
    return chain;
}

// The early returns below depend on their order: the checker is added first so that it survives
// them, and a syntax check is settled before the output action is looked at. The chains returned
// early carry no hooks.
Chain ChainPlanner::scriptChain(const FileSnapshot& file, const ProjectSnapshot& project, const PlanIntent& intent) {
    const FileProcessingSettings& s = file.settings;
    const bool hasChecker = s.jsSyntaxChecker != 0;
    Chain chain;
    // The chain goes on after a failed check, so lint problems do not keep the script from being
    // built.
    if (hasChecker) chain.push_back({EngineID::esLint, FailurePolicy::continueChain});

    if (intent.kind == PlanIntent::Kind::syntaxCheckOnly) {
        if (hasChecker) return chain;
        // The fallback matters only when the file has no checker of its own. With a fallback of 3
        // and a file setting of 0, the chain is a single ESLint step; with both 0 it is empty.
        if (intent.fallbackChecker != 0) return {{EngineID::esLint, FailurePolicy::continueChain}};
        return {};
    }
    // A file that is ignored or merely copied gets no more than its check in these two kinds of
    // run. Other intents, such as a forced compile, go on and build it.
    if (file.outputAction != OutputAction::process &&
        (intent.kind == PlanIntent::Kind::process || intent.kind == PlanIntent::Kind::optimizeImages))
        return chain;
    // A file that mixes both kinds of imports cannot be put together.
    if (s.hasES6Imports && s.hasLegacyImports) return chain;

    // Bundling takes precedence: when both a bundle format and Babel are set, no separate Babel
    // step is added.
    if (s.jsBundleFormat != BundleFormat::none)
        chain.push_back({EngineID::rollup});
    else if (s.jsTranspiler == JSTranspilerStyle::babel)
        chain.push_back({EngineID::babel});

    // Legacy imports bring in Terser even with minifying off, unless Babel is the chosen
    // transpiler. With Babel chosen, only the minifier setting can add it.
    if (minify(file, project) || (s.hasLegacyImports && s.jsTranspiler == JSTranspilerStyle::none))
        chain.push_back({EngineID::terser});

    // Without an engine that writes the script, a copy has to produce the output. A lone step
    // alongside a checker is the checker itself, so ESLint alone gets a copy after it, while
    // ESLint and Terser make two steps and need none. This must be decided before hooks are added,
    // or their number would upset the count.
    if (chain.empty() || (hasChecker && chain.size() == 1)) chain.push_back({EngineID::copy});
    append(chain, hookSteps(project));
    return chain;
}

Chain ChainPlanner::coffeeScriptChain(const FileSnapshot& file, const ProjectSnapshot& project) {
    Chain chain{{EngineID::coffeeScript}};
    // The minifier setting takes effect only together with Babel; without it the chain is
    // CoffeeScript and the hooks.
    if (file.settings.coffeeTranspiler == CoffeeTranspilerStyle::babel) {
        chain.push_back({EngineID::babel});
        if (minify(file, project)) chain.push_back({EngineID::terser});
    }
    append(chain, hookSteps(project));
    return chain;
}

Chain ChainPlanner::typeScriptChain(const FileSnapshot& file, const ProjectSnapshot& project) {
    const bool bundles = file.settings.jsBundleFormat != BundleFormat::none;
    // The third value marks the step's output as intermediate, which holds just when Rollup
    // follows to consume it.
    Chain chain{{EngineID::typescript, FailurePolicy::stopChain, bundles}};
    if (bundles) chain.push_back({EngineID::rollup});
    if (minify(file, project)) chain.push_back({EngineID::terser});
    append(chain, hookSteps(project));
    return chain;
}

Chain ChainPlanner::templateChain(const FileSnapshot& file, const ProjectSnapshot& project) {
    Chain chain;
    switch (file.fileType) {
        case LPFileTypeHaml:
            chain.push_back({EngineID::haml});
            break;
        case LPFileTypePug:
            chain.push_back({EngineID::pug});
            break;
        case LPFileTypeSlim:
            chain.push_back({EngineID::slim});
            break;
        default:
            chain.push_back({EngineID::kit});
            break;
    }
    append(chain, hookSteps(project));
    append(chain, documentPostProcessing(file, project, false));
    return chain;
}

// The flag matters only when both steps are enabled: true gives cache buster then minifier, false
// the reverse. With one enabled the result is that step, and with neither it is empty.
Chain ChainPlanner::documentPostProcessing(const FileSnapshot& file, const ProjectSnapshot& project,
                                           bool cacheBusterFirst) {
    Chain html, cache;
    if (boolValue(file.settings.htmlMinifierStyle, project.buildEnvironment))
        html.push_back({EngineID::htmlMinifier});
    if (file.settings.shouldRunCacheBuster) cache.push_back({EngineID::cacheBuster});
    Chain chain = cacheBusterFirst ? cache : html;
    append(chain, cacheBusterFirst ? html : cache);
    return chain;
}

Chain ChainPlanner::rasterImageChain(const FileSnapshot& file, const ProjectSnapshot& project) {
    Chain chain;
    // The export reads the source before it is optimised.
    if (file.settings.exportsWebP) chain.push_back({EngineID::webP});
    switch (file.fileType) {
        case LPFileTypeJPEG:
            chain.push_back({EngineID::jpegOptim});
            break;
        case LPFileTypePNG:
            chain.push_back({EngineID::optiPNG});
            break;
        default:
            chain.push_back({EngineID::gifsicle});
            break;
    }
    append(chain, hookSteps(project));
    return chain;
}

Chain ChainPlanner::opaqueChain(const FileSnapshot& file, const ProjectSnapshot& project) {
    Chain chain = hookSteps(project);
    // Any hook takes the place of the copy. The check comes before the HTML steps are appended, so
    // a file with only the cache buster enabled becomes copy, then cache buster, and not cache
    // buster alone.
    if (chain.empty()) chain.push_back({EngineID::copy});
    append(chain, documentPostProcessing(file, project, false));
    return chain;
}

}  // namespace pelorin
