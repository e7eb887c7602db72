#include "model/ConfigFileKeyTables.h"

#include <array>
#include <vector>

#include "model/PSKeys.h"
#include "shared/Languages.h"

namespace pelorin {

namespace {

namespace PS = PSDictKey::ProjectSettings;
namespace LD = PSDictKey::ProjectSettings::LangDefaults;
namespace FK = PSDictKey::File;

constexpr SettingKind N = SettingKind::Number;
constexpr SettingKind S = SettingKind::String;
constexpr SettingKind L = SettingKind::StringList;

// The kind each attribute type is stored as.
namespace KindOfType {
constexpr SettingKind Boolean = N;
constexpr SettingKind Integer = N;
constexpr SettingKind Double = N;
constexpr SettingKind String = S;
constexpr SettingKind StringList = L;
}  // namespace KindOfType

constexpr SettingKeySpec kScalarKeys[] = {
#define PELORIN_SETTING(name, Name, Type, Default) {PS::name, KindOfType::Type},
#include "model/ProjectSettingsTable.inc"
};

constexpr SettingKeySpec kBaseKeys[] = {
    {LD::autoOutputPathStyle, N},
    {LD::autoOutputPathRelativePath, S},
    {LD::autoOutputPathReplace1, S},
    {LD::autoOutputPathReplace2, S},
    {LD::autoOutputAction, N},
    {LD::autoOutputPathFilenamePattern, S},
};

constexpr SettingKeySpec kLess[] = {
    {LD::Less::outputStyle, N},    {LD::Less::enableJS, N},
    {LD::Less::insecureImports, N}, {LD::Less::strictImports, N},
    {LD::Less::mathStyle, N},      {LD::Less::strictUnits, N},
    {LD::Less::rewriteURLStyle, N}, {LD::Less::sourceMapStyle, N},
    {LD::Less::shouldRunAutoprefixer, N}, {LD::Less::purgeCSSStyle, N},
    {LD::Less::cssoStyle, N},
};
constexpr SettingKeySpec kSass[] = {
    {LD::Sass::outputStyle, N},    {LD::Sass::emitCharset, N},
    {LD::Sass::sourceMapStyle, N}, {LD::Sass::shouldRunAutoprefixer, N},
    {LD::Sass::cssoStyle, N},      {LD::Sass::purgeCSSStyle, N},
};
constexpr SettingKeySpec kStylus[] = {
    {LD::Stylus::outputStyle, N},    {LD::Stylus::debugStyle, N},
    {LD::Stylus::resolveRelativeURLS, N}, {LD::Stylus::importCSS, N},
    {LD::Stylus::sourceMapStyle, N}, {LD::Stylus::shouldRunAutoprefixer, N},
    {LD::Stylus::cssoStyle, N},      {LD::Stylus::purgeCSSStyle, N},
};
constexpr SettingKeySpec kCSS[] = {
    {LD::CSS::cssoStyle, N},     {LD::CSS::combineImports, N},
    {LD::CSS::sourceMapStyle, N}, {LD::CSS::purgeCSSStyle, N},
    {LD::CSS::shouldRunAutoprefixer, N},
};
constexpr SettingKeySpec kJS[] = {
    {LD::JS::bundleFormat, N},  {LD::JS::syntaxCheckerStyle, N},
    {LD::JS::transpilerStyle, N}, {LD::JS::minifierStyle, N},
    {LD::JS::sourceMapStyle, N},
};
constexpr SettingKeySpec kCoffee[] = {
    {LD::Coffee::outputStyle, N},   {LD::Coffee::transpilerStyle, N},
    {LD::Coffee::minifierStyle, N}, {LD::Coffee::sourceMapStyle, N},
};
constexpr SettingKeySpec kTS[] = {
    {LD::TS::sourceMapStyle, N},      {LD::TS::createDeclarationFile, N},
    {LD::TS::bundleFormat, N},        {LD::TS::moduleType, N},
    {LD::TS::minifierStyle, N},       {LD::TS::targetECMAVersion, N},
    {LD::TS::removeComments, N},      {LD::TS::moduleDetectionType, N},
    {LD::TS::moduleResolutionType, N}, {LD::TS::jsxMode, N},
};
constexpr SettingKeySpec kJSON[] = {
    {LD::JSON::outputStyle, N}, {LD::JSON::orderOutput, N},
};
constexpr SettingKeySpec kMarkdown[] = {
    {LD::Markdown::criticStyle, N},       {LD::Markdown::enableFootnotes, N},
    {LD::Markdown::enableLabels, N},      {LD::Markdown::enableSmartQuotes, N},
    {LD::Markdown::maskEmailAddresses, N}, {LD::Markdown::outputFormat, N},
    {LD::Markdown::outputStyle, N},       {LD::Markdown::parseMetadata, N},
    {LD::Markdown::processHTML, N},       {LD::Markdown::randomFootnoteNumbers, N},
    {LD::Markdown::useCompatibilityMode, N}, {LD::Markdown::shouldRunCacheBuster, N},
    {LD::Markdown::htmlMinifierStyle, N},
};
constexpr SettingKeySpec kHaml[] = {
    {LD::Haml::outputFormat, N},        {LD::Haml::useUnixNewlines, N},
    {LD::Haml::escapeHTMLCharacters, N}, {LD::Haml::noEscapeInAttributes, N},
    {LD::Haml::useDoubleQuotes, N},     {LD::Haml::useCDATA, N},
    {LD::Haml::shouldRunCacheBuster, N}, {LD::Haml::htmlMinifierStyle, N},
};
constexpr SettingKeySpec kSlim[] = {
    {LD::Slim::outputFormat, N},  {LD::Slim::outputStyle, N},
    {LD::Slim::compileOnly, N},   {LD::Slim::logicless, N},
    {LD::Slim::railsCompatible, N}, {LD::Slim::shouldRunCacheBuster, N},
    {LD::Slim::htmlMinifierStyle, N},
};
constexpr SettingKeySpec kPug[] = {
    {LD::Pug::outputStyle, N}, {LD::Pug::compileDebug, N},
    {LD::Pug::shouldRunCacheBuster, N}, {LD::Pug::htmlMinifierStyle, N},
};
constexpr SettingKeySpec kKit[] = {
    {LD::Kit::shouldRunCacheBuster, N}, {LD::Kit::htmlMinifierStyle, N},
};
constexpr SettingKeySpec kOther[] = {
    {LD::Other::shouldRunCacheBuster, N}, {LD::Other::htmlMinifierStyle, N},
};
constexpr SettingKeySpec kUser[] = {
    {LD::User::shouldRunCacheBuster, N}, {LD::User::htmlMinifierStyle, N},
    {LD::User::fileExtension, S},
};
constexpr SettingKeySpec kSVG[] = {
    {LD::SVG::pluginMask, N}, {LD::SVG::prettyPrinted, N}, {LD::SVG::useMultipass, N},
};
constexpr SettingKeySpec kPNG[] = {
    {LD::PNG::optimizerType, N}, {LD::PNG::quality, N},
    {LD::PNG::webpOptimizationPresetUUID, S}, {LD::PNG::webpRGBQuality, N},
};
constexpr SettingKeySpec kJPG[] = {
    {LD::JPG::outputFormat, N}, {LD::JPG::quality, N},
    {LD::JPG::webpOptimizationPresetUUID, S}, {LD::JPG::webpRGBQuality, N},
};
constexpr SettingKeySpec kGIF[] = {
    {LD::GIF::webpOptimizationPresetUUID, S}, {LD::GIF::webpRGBQuality, N},
};
constexpr SettingKeySpec kWebP[] = {
    {LD::WebP::optimizationPresetUUID, S}, {LD::WebP::rgbQuality, N},
};

// Per-file options.
constexpr FileOptionFallback kFalse = FileOptionFallback::False;
constexpr FileOptionFallback kInitial = FileOptionFallback::InitialSize;
constexpr FileOptionFallback kLang = FileOptionFallback::LanguageDefaults;

constexpr FileOptionSpec kFileSass[] = {
    {"outputStyle", FK::outputStyle, N, kLang},
    {"emitCharset", FK::emitCharset, N, kLang},
    {"sourceMapStyle", FK::sourceMapStyle, N, kLang},
    {"shouldRunAutoprefixer", FK::shouldRunAutoprefixer, N, kLang},
    {"cssoStyle", FK::cssoStyle, N, kLang},
    {"purgeCSSStyle", FK::purgeCSSStyle, N, kLang},
};
constexpr FileOptionSpec kFileLess[] = {
    {"outputStyle", FK::outputStyle, N, kLang},
    {"enableJavascript", FK::enableJavascript, N, kLang},
    {"allowInsecureImports", FK::allowInsecureImports, N, kLang},
    {"strictImports", FK::strictImports, N, kLang},
    {"mathStyle", FK::mathStyle, N, kLang},
    {"strictUnits", FK::strictUnits, N, kLang},
    {"rewriteURLStyle", FK::rewriteURLStyle, N, kLang},
    {"sourceMapStyle", FK::sourceMapStyle, N, kLang},
    {"shouldRunAutoprefixer", FK::shouldRunAutoprefixer, N, kLang},
    {"purgeCSSStyle", FK::purgeCSSStyle, N, kLang},
    {"cssoStyle", FK::cssoStyle, N, kLang},
};
constexpr FileOptionSpec kFileStylus[] = {
    {"outputStyle", FK::outputStyle, N, kLang},
    {"debugStyle", FK::debugStyle, N, kLang},
    {"resolveRelativeURLS", FK::resolveRelativeURLS, N, kLang},
    {"importCSS", FK::importCSS, N, kLang},
    {"sourceMapStyle", FK::sourceMapStyle, N, kLang},
    {"shouldRunAutoprefixer", FK::shouldRunAutoprefixer, N, kLang},
    {"cssoStyle", FK::cssoStyle, N, kLang},
    {"purgeCSSStyle", FK::purgeCSSStyle, N, kLang},
};
constexpr FileOptionSpec kFileCSS[] = {
    {"cssoStyle", FK::cssoStyle, N, kLang},
    {"combineImports", FK::combineImports, N, kLang},
    {"sourceMapStyle", FK::sourceMapStyle, N, kLang},
    {"purgeCSSStyle", FK::purgeCSSStyle, N, kLang},
    {"shouldRunAutoprefixer", FK::shouldRunAutoprefixer, N, kLang},
};
constexpr FileOptionSpec kFileJS[] = {
    {"bundleFormat", FK::jsBundleFormat, N, kLang},
    {"syntaxCheckerStyle", FK::syntaxCheckerStyle, N, kLang},
    {"transpilerStyle", FK::transpilerStyle, N, kLang},
    {"minifierStyle", FK::minifierStyle, N, kLang},
    {"sourceMapStyle", FK::sourceMapStyle, N, kLang},
};
constexpr FileOptionSpec kFileCoffee[] = {
    {"outputStyle", FK::outputStyle, N, kLang},
    {"transpilerStyle", FK::transpilerStyle, N, kLang},
    {"minifierStyle", FK::minifierStyle, N, kLang},
    {"sourceMapStyle", FK::sourceMapStyle, N, kLang},
};
constexpr FileOptionSpec kFileTS[] = {
    {"sourceMapStyle", FK::sourceMapStyle, N, kLang},
    {"minifierStyle", FK::minifierStyle, N, kLang},
    {"removeComments", FK::removeComments, N, kLang},
    {"createDeclarationFile", FK::createDeclarationFile, N, kLang},
    {"targetECMAVersion", FK::targetECMAVersion, N, kLang},
    {"moduleType", FK::moduleType, N, kLang},
    {"bundleFormat", FK::jsBundleFormat, N, kLang},
    {"jsxMode", FK::jsxMode, N, kLang},
    {"moduleDetectionType", FK::moduleDetectionType, N, kLang},
    {"moduleResolutionType", FK::moduleResolutionType, N, kLang},
};
constexpr FileOptionSpec kFileJSON[] = {
    {"outputStyle", FK::outputStyle, N, kLang},
    {"orderOutput", FK::orderOutput, N, kLang},
};
constexpr FileOptionSpec kFileMarkdown[] = {
    {"criticStyle", FK::criticStyle, N, kLang},
    {"enableFootnotes", FK::enableFootnotes, N, kLang},
    {"enableLabels", FK::enableLabels, N, kLang},
    {"enableSmartQuotes", FK::enableSmartQuotes, N, kLang},
    {"maskEmailAddresses", FK::maskEmailAddresses, N, kLang},
    {"outputFormat", FK::outputFormat, N, kLang},
    {"outputStyle", FK::outputStyle, N, kLang},
    {"parseMetadata", FK::parseMetadata, N, kLang},
    {"processHTML", FK::processHTML, N, kLang},
    {"randomFootnoteNumbers", FK::randomFootnoteNumbers, N, kLang},
    {"useCompatibilityMode", FK::useCompatibilityMode, N, kLang},
    {"shouldRunCacheBuster", FK::shouldRunCacheBuster, N, kLang},
    {"htmlMinifierStyle", FK::htmlMinifierStyle, N, kLang},
};
constexpr FileOptionSpec kFileHaml[] = {
    {"outputFormat", FK::outputFormat, N, kLang},
    {"useUnixNewlines", FK::useUnixNewlines, N, kLang},
    {"escapeHTMLCharacters", FK::escapeHTMLCharacters, N, kLang},
    {"noEscapeInAttributes", FK::noEscapeInAttributes, N, kLang},
    {"useDoubleQuotes", FK::useDoubleQuotes, N, kLang},
    {"useCDATA", FK::useCDATA, N, kLang},
    {"shouldRunCacheBuster", FK::shouldRunCacheBuster, N, kLang},
    {"htmlMinifierStyle", FK::htmlMinifierStyle, N, kLang},
};
constexpr FileOptionSpec kFileSlim[] = {
    {"outputFormat", FK::outputFormat, N, kLang},
    {"outputStyle", FK::outputStyle, N, kLang},
    {"compileOnly", FK::compileOnly, N, kLang},
    {"logicless", FK::logicless, N, kLang},
    {"railsCompatible", FK::railsCompatible, N, kLang},
    {"shouldRunCacheBuster", FK::shouldRunCacheBuster, N, kLang},
    {"htmlMinifierStyle", FK::htmlMinifierStyle, N, kLang},
};
constexpr FileOptionSpec kFilePug[] = {
    {"outputStyle", FK::outputStyle, N, kLang},
    {"compileDebug", FK::compileDebug, N, kLang},
    {"shouldRunCacheBuster", FK::shouldRunCacheBuster, N, kLang},
    {"htmlMinifierStyle", FK::htmlMinifierStyle, N, kLang},
};
constexpr FileOptionSpec kFilePostProcessOnly[] = {
    {"shouldRunCacheBuster", FK::shouldRunCacheBuster, N, kLang},
    {"htmlMinifierStyle", FK::htmlMinifierStyle, N, kLang},
};
constexpr FileOptionSpec kFilePNG[] = {
    {"initialSize", FK::initialSize, N, kInitial},
    {"optimized", FK::optimized, N, kFalse},
    {"optimizedInPlaceLossy", FK::optimizedInPlaceLossy, N, kFalse},
    {"quality", FK::quality, N, kLang},
    {"optimizerType", FK::optimizerType, N, kLang},
    {"webpOptimizationPresetUUID", FK::webpOptimizationPresetUUIDString, S, kLang},
    {"webpRGBQuality", FK::webpRGBQuality, N, kLang},
};
constexpr FileOptionSpec kFileJPG[] = {
    {"initialSize", FK::initialSize, N, kInitial},
    {"optimized", FK::optimized, N, kFalse},
    {"optimizedInPlaceLossy", FK::optimizedInPlaceLossy, N, kFalse},
    {"quality", FK::quality, N, kLang},
    {"outputFormat", FK::jpgOutputFormat, N, kLang},
    {"webpOptimizationPresetUUID", FK::webpOptimizationPresetUUIDString, S, kLang},
    {"webpRGBQuality", FK::webpRGBQuality, N, kLang},
};
constexpr FileOptionSpec kFileGIF[] = {
    {"initialSize", FK::initialSize, N, kInitial},
    {"optimized", FK::optimized, N, kFalse},
    {"webpOptimizationPresetUUID", FK::webpOptimizationPresetUUIDString, S, kLang},
    {"webpRGBQuality", FK::webpRGBQuality, N, kLang},
};
constexpr FileOptionSpec kFileWebP[] = {
    {"initialSize", FK::initialSize, N, kInitial},
    {"optimized", FK::optimized, N, kFalse},
    {"optimizedInPlaceLossy", FK::optimizedInPlaceLossy, N, kFalse},
    {"optimizationPresetUUID", FK::webpOptimizationPresetUUIDString, S, kLang},
    {"rgbQuality", FK::webpRGBQuality, N, kLang},
};
constexpr FileOptionSpec kFileSVG[] = {
    {"pluginMask", FK::pluginMask, N, kLang},
    {"prettyPrinted", FK::prettyPrinted, N, kLang},
    {"useMultipass", FK::useMultipass, N, kLang},
    {"optimized", FK::optimized, N, kFalse},
};

// The option keys of each language's defaults and of its files.
struct LanguageKeys {
    std::span<const SettingKeySpec> defaults;
    std::span<const FileOptionSpec> files;
};

LanguageKeys keysOf(LanguageID language) {
    switch (language) {
        case LanguageID::Less: return {kLess, kFileLess};
        case LanguageID::Sass: return {kSass, kFileSass};
        case LanguageID::Stylus: return {kStylus, kFileStylus};
        case LanguageID::JavaScript: return {kJS, kFileJS};
        case LanguageID::CoffeeScript: return {kCoffee, kFileCoffee};
        case LanguageID::TypeScript: return {kTS, kFileTS};
        case LanguageID::Slim: return {kSlim, kFileSlim};
        case LanguageID::Haml: return {kHaml, kFileHaml};
        case LanguageID::Pug: return {kPug, kFilePug};
        case LanguageID::Markdown: return {kMarkdown, kFileMarkdown};
        case LanguageID::JSON: return {kJSON, kFileJSON};
        case LanguageID::CSS: return {kCSS, kFileCSS};
        case LanguageID::Kit: return {kKit, kFilePostProcessOnly};
        case LanguageID::SVG: return {kSVG, kFileSVG};
        case LanguageID::PNG: return {kPNG, kFilePNG};
        case LanguageID::JPG: return {kJPG, kFileJPG};
        case LanguageID::GIF: return {kGIF, kFileGIF};
        case LanguageID::Other: return {kOther, kFilePostProcessOnly};
        case LanguageID::WebP: return {kWebP, kFileWebP};
        case LanguageID::UserDefined: return {kUser, {}};
    }
    return {};
}

LanguageDefaultsSpec languageSpec(const LanguageRow& row) {
    return {row.defaultsEntity, row.defaultsKey, keysOf(row.id).defaults};
}

const std::vector<LanguageDefaultsSpec>& languages() {
    static const std::vector<LanguageDefaultsSpec> specs = [] {
        std::vector<LanguageDefaultsSpec> out;
        for (const LanguageRow& row : languageRows())
            if (row.id != LanguageID::UserDefined) out.push_back(languageSpec(row));
        return out;
    }();
    return specs;
}

// Every kind with a language, in the order of its bits.
const std::vector<FileKindSpec>& fileKinds() {
    static const std::vector<FileKindSpec> specs = [] {
        std::vector<FileKindSpec> out;
        for (const FileTypeRow& row : fileTypeRows()) {
            if (!row.language) continue;
            out.push_back({row.entityName, row.type, languageRow(*row.language).defaultsKey,
                           *row.language == LanguageID::Other, keysOf(*row.language).files});
        }
        return out;
    }();
    return specs;
}

}  // namespace

std::span<const SettingKeySpec> projectSettingsScalarKeys() { return kScalarKeys; }
std::span<const SettingKeySpec> languageDefaultsBaseKeys() { return kBaseKeys; }
std::span<const LanguageDefaultsSpec> builtInLanguageDefaults() { return languages(); }
const LanguageDefaultsSpec& userDefinedLanguageDefaults() {
    static const LanguageDefaultsSpec spec = languageSpec(languageRow(LanguageID::UserDefined));
    return spec;
}

const LanguageDefaultsSpec* languageDefaultsSpec(std::string_view keyOrEntityName) {
    for (const auto& spec : languages()) {
        if (keyOrEntityName == spec.keyName || keyOrEntityName == spec.entityName) return &spec;
    }
    return nullptr;
}

std::span<const FileKindSpec> fileKindSpecs() { return fileKinds(); }

const FileKindSpec* fileKindSpec(std::string_view entityName) {
    for (const auto& spec : fileKinds()) {
        if (entityName == spec.entityName) return &spec;
    }
    return nullptr;
}

}  // namespace pelorin
