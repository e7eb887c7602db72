#pragma once
// The keys of the project configuration file ("config.pelorin3"). The same
// strings name the settings in the user defaults and in the shipped
// "AppDefaults" dictionary, so every writer and reader names them here.
//
// PSDictKey is a tree of namespaces whose leaves are the key strings; PSKey
// carries the four base per-file keys and the table that renames the per-file
// keys of the previous major version's files.
#include <map>
#include <string>

#include "shared/Languages.h"

namespace pelorin {

namespace PSDictKey {

// Top level of the file.
namespace RootKey {
inline constexpr const char* warning = "AAInfo";
inline constexpr const char* buildSteps = "buildSteps";
inline constexpr const char* creatorBuild = "creatorBuild";
inline constexpr const char* files = "files";
inline constexpr const char* hooks = "hooks";
inline constexpr const char* manualImportLinks = "manualImportLinks";
inline constexpr const char* projectAttributes = "projectAttributes";
inline constexpr const char* projectSettings = "projectSettings";
inline constexpr const char* settingsFileVersion = "settingsFileVersion";
}  // namespace RootKey

// Members of "projectAttributes".
namespace ProjectAttributes {
inline constexpr const char* displayValue = "displayValue";
inline constexpr const char* displayValueSetByUser = "displayValueWasSetByUser";
inline constexpr const char* iconImageName = "iconImageName";
inline constexpr const char* iconImageNameSetByUser = "iconImageWasSetByUser";
inline constexpr const char* creationDate = "creationDate";
inline constexpr const char* lastBuiltDate = "lastBuiltDate";
}  // namespace ProjectAttributes

// Scalar members of "projectSettings" (model/ProjectSettingsTable.inc); each
// is also the name of the settings attribute and of the user default for new
// projects.
namespace ProjectSettings {
#define PELORIN_SETTING(name, Name, Type, Default) inline constexpr const char* name = #name;
#include "model/ProjectSettingsTable.inc"

// Members shared by every language-defaults dictionary: the automatic output.
namespace LangDefaults {
inline constexpr const char* autoOutputAction = "autoOutputAction";
inline constexpr const char* autoOutputPathStyle = "autoOutputPathStyle";
inline constexpr const char* autoOutputPathRelativePath = "autoOutputPathRelativePath";
inline constexpr const char* autoOutputPathFilenamePattern = "autoOutputPathFilenamePattern";
inline constexpr const char* autoOutputPathReplace1 = "autoOutputPathReplace1";
inline constexpr const char* autoOutputPathReplace2 = "autoOutputPathReplace2";

// Names of the language-defaults dictionaries inside "projectSettings" that
// are read by name (every language's is in the language table).
namespace KeyName {
inline constexpr const char* other = languageRow(LanguageID::Other).defaultsKey;
inline constexpr const char* userDefined = languageRow(LanguageID::UserDefined).defaultsKey;
}  // namespace KeyName

// A language's options are named by its attributes in the entity table
// (EntityTable.inc); the user-defined languages' extension is read by name.
namespace User {
inline constexpr const char* fileExtension = "fileExtension";
}  // namespace User
}  // namespace LangDefaults

// Entries of "uglifyFlags2" (Terser flags).
namespace LintFlag {
inline constexpr const char* active = "active";
inline constexpr const char* flagValue = "flagValue";
namespace KeyName {
inline constexpr const char* terser = "uglifyFlags2";
}
}  // namespace LintFlag

// Entries of "esLintRules".
namespace ESLintRule {
inline constexpr const char* active = "active";
inline constexpr const char* optionString = "optionString";
namespace KeyName {
inline constexpr const char* esLint = "esLintRules";
}
}  // namespace ESLintRule

// Entries of "babelPlugins".
namespace BabelPlugin {
inline constexpr const char* active = "active";
namespace KeyName {
inline constexpr const char* babel = "babelPlugins";
}
}  // namespace BabelPlugin

// Entries of "webpPresets" (the keys of one WebP preset).
namespace WebpPreset {
inline constexpr const char* uuidString = "uuid";
inline constexpr const char* name = "name";
inline constexpr const char* alphaCompressionMethod = "alphaCompressionMethod";
inline constexpr const char* alphaFilteringMethod = "alphaFilteringMethod";
inline constexpr const char* alphaQuality = "alphaQuality";
inline constexpr const char* autoFilter = "autoFilter";
inline constexpr const char* compressionMethod = "compressionMethod";
inline constexpr const char* deblockingFilterStrength = "deblockingFilterStrength";
inline constexpr const char* discardAlphaChannel = "discardAlphaChannel";
inline constexpr const char* jpegLike = "jpegLike";
inline constexpr const char* kMax = "kMax";
inline constexpr const char* kMin = "kMin";
inline constexpr const char* loopCompatibility = "loopCompatibility";
inline constexpr const char* lossless = "lossless";
inline constexpr const char* metadataPreservationStyle = "metadataPreservationStyle";
inline constexpr const char* minimizeFileSize = "minimizeFileSize";
inline constexpr const char* mixedCompression = "mixedCompression";
inline constexpr const char* partitionLimit = "partitionLimit";
inline constexpr const char* preserveTransparentRGB = "preserveTransparentRGB";
inline constexpr const char* segments = "segments";
inline constexpr const char* sharpness = "sharpness";
inline constexpr const char* sharpYUV = "sharpYUV";
inline constexpr const char* spatialNoiseShaping = "spatialNoiseShaping";
inline constexpr const char* strongFiltering = "strongFiltering";
namespace KeyName {
inline constexpr const char* webp = "webpPresets";
}
}  // namespace WebpPreset

// The object "purgeCSS".
namespace PurgeCSSSettings {
inline constexpr const char* contentEntries = "contentEntries";
inline constexpr const char* safelistEntries = "safelistEntries";
inline constexpr const char* blocklistEntries = "blocklistEntries";
inline constexpr const char* skippedEntries = "skippedEntries";
inline constexpr const char* removeFontFace = "removeFontFace";
inline constexpr const char* removeKeyframes = "removeKeyframes";
inline constexpr const char* removeVariables = "removeVariables";
namespace KeyName {
inline constexpr const char* purgeCSS = "purgeCSS";
}
}  // namespace PurgeCSSSettings
}  // namespace ProjectSettings

// Per-file entries under "files": short keys.
namespace File {
inline constexpr const char* fileType = "ft";
inline constexpr const char* outputAbbreviatedPath = "oAP";
inline constexpr const char* outputAction = "oA";
inline constexpr const char* outputFlags = "oF";
inline constexpr const char* outputStyle = "oS";
inline constexpr const char* shouldRunAutoprefixer = "aP";
inline constexpr const char* emitCharset = "ec";
inline constexpr const char* sourceMapStyle = "ma";
inline constexpr const char* purgeCSSStyle = "pg";
inline constexpr const char* cssoStyle = "co";
inline constexpr const char* strictImports = "sI";
inline constexpr const char* mathStyle = "mS";
inline constexpr const char* strictUnits = "sU";
inline constexpr const char* rewriteURLStyle = "rwU";
inline constexpr const char* enableJavascript = "eJ";
inline constexpr const char* allowInsecureImports = "iI";
inline constexpr const char* debugStyle = "dS";
inline constexpr const char* importCSS = "iC";
inline constexpr const char* resolveRelativeURLS = "rrU";
inline constexpr const char* combineImports = "ci";
inline constexpr const char* minifierStyle = "mi";
inline constexpr const char* syntaxCheckerStyle = "sC";
inline constexpr const char* transpilerStyle = "tS";
inline constexpr const char* jsBundleFormat = "bF";
inline constexpr const char* removeComments = "rC";
inline constexpr const char* createDeclarationFile = "cDF";
inline constexpr const char* targetECMAVersion = "tEC";
inline constexpr const char* moduleType = "moT";
inline constexpr const char* jsxMode = "jxM";
inline constexpr const char* moduleDetectionType = "mDT";
inline constexpr const char* moduleResolutionType = "moR";
inline constexpr const char* orderOutput = "oO";
inline constexpr const char* shouldRunCacheBuster = "cB";
inline constexpr const char* htmlMinifierStyle = "hM";
inline constexpr const char* criticStyle = "cS";
inline constexpr const char* enableFootnotes = "eF";
inline constexpr const char* enableLabels = "eL";
inline constexpr const char* enableSmartQuotes = "eSQ";
inline constexpr const char* maskEmailAddresses = "ema";
inline constexpr const char* outputFormat = "oFM";
inline constexpr const char* parseMetadata = "pME";
inline constexpr const char* processHTML = "pHT";
inline constexpr const char* randomFootnoteNumbers = "rFN";
inline constexpr const char* useCompatibilityMode = "uCM";
inline constexpr const char* compileDebug = "cOD";
inline constexpr const char* escapeHTMLCharacters = "eHT";
inline constexpr const char* noEscapeInAttributes = "nEA";
inline constexpr const char* useDoubleQuotes = "uDQ";
inline constexpr const char* useUnixNewlines = "uUN";
inline constexpr const char* useCDATA = "cDA";
inline constexpr const char* railsCompatible = "rAC";
inline constexpr const char* logicless = "llg";
inline constexpr const char* compileOnly = "cmO";
inline constexpr const char* initialSize = "iS";
inline constexpr const char* optimized = "opt";
inline constexpr const char* optimizedInPlaceLossy = "oIPL";
inline constexpr const char* quality = "q";
inline constexpr const char* optimizerType = "oT";
inline constexpr const char* jpgOutputFormat = "jF";
inline constexpr const char* webpOptimizationPresetUUIDString = "ou";
inline constexpr const char* webpRGBQuality = "rq";
inline constexpr const char* prettyPrinted = "prP";
inline constexpr const char* pluginMask = "plM";
inline constexpr const char* useMultipass = "miP";
// Only converted files of the previous major version carry these.
inline constexpr const char* escapeLineBreaks = "eLB";
inline constexpr const char* noImplicitAny = "nIA";
inline constexpr const char* preserveConstEnums = "pCE";
inline constexpr const char* suppressImplicitAnyIndexErrors = "sIE";
}  // namespace File

// Hook objects under "hooks".
namespace Hook {
inline constexpr const char* name = "name";
inline constexpr const char* scriptSourceString = "scriptSourceString";
inline constexpr const char* runOrder = "runOrder";
inline constexpr const char* scriptType = "scriptType";
inline constexpr const char* enabled = "enabled";
inline constexpr const char* uuid = "uuidString";
inline constexpr const char* predicateDataBase64Encoded = "predicateDataBase64Encoded";
}  // namespace Hook

// Build-step objects under "buildSteps".
namespace BuildStep {
inline constexpr const char* stepType = "stepType";
inline constexpr const char* name = "name";
inline constexpr const char* uuid = "uuidString";
inline constexpr const char* scriptSourceString = "scriptSourceString";
inline constexpr const char* scriptType = "scriptType";
inline constexpr const char* scriptUUIDString = "scriptUUIDString";
inline constexpr const char* itemsToProcess = "itemsToProcess";
}  // namespace BuildStep

// Link objects under "manualImportLinks".
namespace ImportLink {
inline constexpr const char* linkedFileAbbreviatedPath = "linkedFileAbbreviatedPath";
inline constexpr const char* followForSyntaxChecking = "followForSyntaxChecking";
inline constexpr const char* linkType = "type";
inline constexpr const char* linkIndex = "position";
}  // namespace ImportLink

}  // namespace PSDictKey

// The base per-file keys and the renaming of the previous major version's
// per-file keys.
class PSKey {
public:
    static constexpr const char* fileType = PSDictKey::File::fileType;
    static constexpr const char* outputAction = PSDictKey::File::outputAction;
    static constexpr const char* outputFlags = PSDictKey::File::outputFlags;
    static constexpr const char* outputAbbreviatedPath = PSDictKey::File::outputAbbreviatedPath;

    // Old per-file key -> short key of this version; a new map on every call.
    static std::map<std::string, std::string> mapFromOldFileKeysToNewFileKeys();
};

}  // namespace pelorin
