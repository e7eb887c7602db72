#include "pipeline/EngineID.h"

#include <functional>

namespace pelorin {

namespace {

constexpr LPFileType kCSS = LPFileTypeCSS;
constexpr LPFileType kJavaScript = LPFileTypeJavaScript;
constexpr LPFileType kHTML = LPFileTypeHTML;
constexpr LPFileType kHTMLOrOther = LPFileTypeHTML | LPFileTypeOther;

struct Row {
    const char* displayName;
    LPFileType accepts;
    StepProduct produces;
    bool fusedAsPostCSS;
};

// In the order of EngineID::Kind.
constexpr Row kTable[EngineID::kBuiltInCount] = {
    {"Sass", LPFileTypeSass | LPFileTypeSCSS, StepProduct::artifact(kCSS), false},
    {"Less", LPFileTypeLess, StepProduct::artifact(kCSS), false},
    {"Stylus", LPFileTypeStylus, StepProduct::artifact(kCSS), false},
    {"CoffeeScript", LPFileTypeCoffeeScript | LPFileTypeLiterateCoffeeScript, StepProduct::artifact(kJavaScript),
     false},
    {"TypeScript", LPFileTypeTypeScript, StepProduct::artifact(kJavaScript), false},
    {"Kit", LPFileTypeKit, StepProduct::artifact(kHTML), false},
    {"Pug", LPFileTypePug, StepProduct::artifact(kHTML), false},
    {"Haml", LPFileTypeHaml, StepProduct::artifact(kHTML), false},
    {"Slim", LPFileTypeSlim, StepProduct::artifact(kHTML), false},
    {"Markdown", LPFileTypeMarkdown, StepProduct::artifact(kHTML), false},
    {"JSON", LPFileTypeJSON, StepProduct::artifact(LPFileTypeJSON), false},
    {"PostCSS", kCSS, StepProduct::artifactPreservingType(), true},
    {"LightningCSS", kCSS, StepProduct::artifactPreservingType(), false},
    {"Babel", kJavaScript, StepProduct::artifactPreservingType(), false},
    {"Rollup", kJavaScript, StepProduct::artifactPreservingType(), false},
    {"Terser", kJavaScript, StepProduct::artifactPreservingType(), false},
    {"ESLint", kJavaScript, StepProduct::diagnosticsOnly(), false},
    {"OptiPNG", LPFileTypePNG, StepProduct::artifactPreservingType(), false},
    {"JPEGOptim", LPFileTypeJPEG, StepProduct::artifactPreservingType(), false},
    {"Gifsicle", LPFileTypeGIF, StepProduct::artifactPreservingType(), false},
    {"SVGO", LPFileTypeSVG, StepProduct::artifactPreservingType(), false},
    {"WebP", LPFileTypeMaskImage, StepProduct::diagnosticsOnly(), false},
    {"HTML Minifier", kHTMLOrOther, StepProduct::artifactPreservingType(), false},
    {"Cache Buster", kHTMLOrOther, StepProduct::artifactPreservingType(), false},
    {"Copy", LPFileTypeMaskAnyContent, StepProduct::artifactPreservingType(), false},
};

}  // namespace

EngineID EngineID::hook(std::string identifier) {
    EngineID id(Kind::hook);
    id.identifier_ = std::move(identifier);
    return id;
}

std::optional<std::string> EngineID::hookIdentifier() const {
    if (!isHook()) return std::nullopt;
    return identifier_;
}

EngineDescriptor EngineID::descriptor() const {
    if (isHook()) return EngineDescriptor{"Hook", LPFileTypeMaskAnyContent, StepProduct::inPlace(), std::nullopt};
    const Row& row = kTable[ordinal()];
    EngineDescriptor d{row.displayName, row.accepts, row.produces, std::nullopt};
    if (row.fusedAsPostCSS) d.fusionGroup = FusionGroupID::postCSS;
    return d;
}

std::size_t EngineID::hash() const {
    std::size_t h = std::hash<int>{}(ordinal());
    if (isHook()) h ^= std::hash<std::string>{}(identifier_) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace pelorin
