/*
 * Pins the table of build steps down to exact values: the ordinal, display name, accepted file
 * types and product of each built-in engine, and the one descriptor that hooks share. The later
 * cases check that hooks compare and hash by their identifier, so that one map can hold several of
 * them, how step products compare, and which file types the processable-content mask covers. The
 * cases share no state and can run in any order.
 */
#include "pipeline/EngineID.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_map>


namespace pelorin {
namespace {

// One expected row. The accepted types are spelled as raw bits, so a changed file type value shows
// up as a mismatch instead of changing on both sides of the comparison.
struct DescriptorRow {
    EngineID engine;
    const char* displayName;
    std::int64_t accepts;
    StepProduct produces;
    // Compared with whether the descriptor has a fusion group at all, not with which group it is.
    bool fusedAsPostCSS;
};

TEST(EngineID, EveryBuiltInStepHasItsDescriptor) {
    // Copy is the one row whose types come from a named mask, so it follows that mask when the
    // mask changes.
    const std::int64_t any = fileTypeBits(LPFileTypeMaskAnyContent);
    const DescriptorRow rows[] = {
        {EngineID::sass, "Sass", 0x6, StepProduct::artifact(LPFileTypeCSS), false},
        {EngineID::less, "Less", 0x1, StepProduct::artifact(LPFileTypeCSS), false},
        {EngineID::stylus, "Stylus", 0x8, StepProduct::artifact(LPFileTypeCSS), false},
        {EngineID::coffeeScript, "CoffeeScript", 0x40020, StepProduct::artifact(LPFileTypeJavaScript), false},
        {EngineID::typescript, "TypeScript", 0x80, StepProduct::artifact(LPFileTypeJavaScript), false},
        {EngineID::kit, "Kit", 0x800, StepProduct::artifact(LPFileTypeHTML), false},
        {EngineID::pug, "Pug", 0x200, StepProduct::artifact(LPFileTypeHTML), false},
        {EngineID::haml, "Haml", 0x100, StepProduct::artifact(LPFileTypeHTML), false},
        {EngineID::slim, "Slim", 0x400, StepProduct::artifact(LPFileTypeHTML), false},
        {EngineID::markdown, "Markdown", 0x1000, StepProduct::artifact(LPFileTypeHTML), false},
        {EngineID::json, "JSON", 0x80000, StepProduct::artifact(LPFileTypeJSON), false},
        {EngineID::postCSS, "PostCSS", 0x10, StepProduct::artifactPreservingType(), true},
        {EngineID::lightningCSS, "LightningCSS", 0x10, StepProduct::artifactPreservingType(), false},
        {EngineID::babel, "Babel", 0x40, StepProduct::artifactPreservingType(), false},
        {EngineID::rollup, "Rollup", 0x40, StepProduct::artifactPreservingType(), false},
        {EngineID::terser, "Terser", 0x40, StepProduct::artifactPreservingType(), false},
        {EngineID::esLint, "ESLint", 0x40, StepProduct::diagnosticsOnly(), false},
        {EngineID::optiPNG, "OptiPNG", 0x8000, StepProduct::artifactPreservingType(), false},
        {EngineID::jpegOptim, "JPEGOptim", 0x4000, StepProduct::artifactPreservingType(), false},
        {EngineID::gifsicle, "Gifsicle", 0x400000, StepProduct::artifactPreservingType(), false},
        {EngineID::svgo, "SVGO", 0x200000, StepProduct::artifactPreservingType(), false},
        {EngineID::webP, "WebP", 0xC0C000, StepProduct::diagnosticsOnly(), false},
        {EngineID::htmlMinifier, "HTML Minifier", 0x1002000, StepProduct::artifactPreservingType(), false},
        {EngineID::cacheBuster, "Cache Buster", 0x1002000, StepProduct::artifactPreservingType(), false},
        {EngineID::copy, "Copy", any, StepProduct::artifactPreservingType(), false},
    };
    // The rows have to stand in ordinal order: the counter expects Sass at 0, Less at 1 and so on
    // up to Copy at 24. A step added in the middle shifts the rows after it.
    int ordinal = 0;
    for (const DescriptorRow& row : rows) {
        SCOPED_TRACE(row.displayName);
        EXPECT_EQ(row.engine.ordinal(), ordinal++);
        const EngineDescriptor d = row.engine.descriptor();
        EXPECT_EQ(d.displayName, row.displayName);
        EXPECT_EQ(d.accepts, fileTypeFromBits(row.accepts));
        EXPECT_EQ(d.produces, row.produces);
        EXPECT_EQ(d.fusionGroup.has_value(), row.fusedAsPostCSS);
        EXPECT_FALSE(row.engine.isHook());
        EXPECT_FALSE(row.engine.hookIdentifier().has_value());
    }
    // The counter has now reached the number of rows, 25, so raising the built-in count without
    // adding a row fails here even when the listed rows pass.
    EXPECT_EQ(ordinal, EngineID::kBuiltInCount);
}

TEST(EngineID, HooksAreNamedByTheirIdentifier) {
    // An empty identifier still makes a hook, and it has to come back as an empty text, not as an
    // absent one.
    for (const std::string& id : {std::string(), std::string("A1B2"), std::string("x-coredata://store/LPHook/p7")}) {
        const EngineID hook = EngineID::hook(id);
        EXPECT_TRUE(hook.isHook());
        EXPECT_EQ(hook.hookIdentifier(), id);
        // The built-in steps use 0 to 24, and hooks share the next number whatever their
        // identifier. The ordinal alone therefore cannot tell two hooks apart.
        EXPECT_EQ(hook.ordinal(), 25);
        const EngineDescriptor d = hook.descriptor();
        EXPECT_EQ(d.displayName, "Hook");
        EXPECT_EQ(d.accepts, LPFileTypeMaskAnyContent);
        EXPECT_EQ(d.produces, StepProduct::inPlace());
        EXPECT_FALSE(d.fusionGroup);
    }
}

TEST(EngineID, EqualityAndHashingKeepHooksApart) {
    EXPECT_EQ(EngineID::hook("a"), EngineID::hook("a"));
    EXPECT_NE(EngineID::hook("a"), EngineID::hook("b"));
    EXPECT_NE(EngineID::hook(""), EngineID::copy);
    // A hook whose identifier reads like the name of a step is still not that step.
    EXPECT_NE(EngineID::hook("copy"), EngineID::copy);
    EXPECT_EQ(EngineID::sass, EngineID(EngineID::Kind::sass));

    std::unordered_map<EngineID, int> registry;
    registry[EngineID::copy] = 1;
    registry[EngineID::hook("a")] = 2;
    registry[EngineID::hook("b")] = 3;
    registry[EngineID::hook("a")] = 4;  // replaces
    // Four assignments leave three entries, because the second key for hook "a" finds the first
    // one. That works only while equal identifiers also hash alike.
    EXPECT_EQ(registry.size(), 3u);
    EXPECT_EQ(registry.at(EngineID::hook("a")), 4);
    EXPECT_EQ(registry.at(EngineID::hook("b")), 3);
    EXPECT_EQ(registry.at(EngineID::copy), 1);
    EXPECT_EQ(registry.count(EngineID::hook("")), 0u);
}

TEST(EngineID, StepProductEqualityLooksAtTheKindOnlyForArtifacts) {
    EXPECT_EQ(StepProduct::artifact(LPFileTypeCSS), StepProduct::artifact(LPFileTypeCSS));
    EXPECT_NE(StepProduct::artifact(LPFileTypeCSS), StepProduct::artifact(LPFileTypeJavaScript));
    // A product with a fixed type differs from one that keeps its input's type, whatever that
    // input turns out to be.
    EXPECT_NE(StepProduct::artifact(LPFileTypeJSON), StepProduct::artifactPreservingType());
    EXPECT_EQ(StepProduct::inPlace(), StepProduct::inPlace());
    EXPECT_NE(StepProduct::inPlace(), StepProduct::diagnosticsOnly());
}

TEST(EngineID, ProcessableContentMaskHoldsTheKindsThatRunThroughAChain) {
    const std::set<LPFileType> inside = {LPFileTypeLess, LPFileTypeCSS, LPFileTypeKit, LPFileTypeOther,
                                         LPFileTypePNG, LPFileTypeLiterateCoffeeScript,
                                         LPFileTypeJSON, LPFileTypeSVG, LPFileTypeGIF, LPFileTypeWebP};
    // Testing against the complement asks that no bit of the type lies outside the mask, which is
    // stricter than asking whether the two overlap.
    for (LPFileType t : inside) EXPECT_FALSE(hasAnyFileType(t, ~LPFileTypeMaskProcessableContent)) << t;
    for (LPFileType t : {LPFileTypeHTML, LPFileTypeFolder, LPFileTypeConfigFile, LPFileTypeNotYetKnown,
                         fileTypeFromBits(0x20000)})
        EXPECT_TRUE(hasAnyFileType(t, ~LPFileTypeMaskProcessableContent)) << t;
    // Copy does not depend on the processable mask: both of these types fall outside it in the
    // loop above, yet Copy takes them, even combined in one value.
    EXPECT_TRUE(EngineID::copy.descriptor().canAccept(LPFileTypeConfigFile | LPFileTypeHTML));
}

}  // namespace
}  // namespace pelorin
