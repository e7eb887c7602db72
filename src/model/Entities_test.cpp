/*
 * Holds the generated entity model against a second, handwritten list of its entities, then uses
 * real objects to check the typed accessors. The list is compact text that is split into words and
 * compared as sets with what the model reports, so a change to the entity table needs the same
 * change here. The later tests run on a fixture with a fresh in-memory context each and mostly
 * write a value one way and read it another: typed setter against key access, enum against stored
 * number. This pins the numbers that saved files hold.
 */
#include "model/Entities.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {
namespace {

// The entities as the model's documentation lists them, written out
// independently of EntityTable.inc. Attributes "name:T" (B Boolean,
// I integer, D real, S string, T date, X binary, L string list,
// R transformable); relationships "name>Destination/inverse" (to-one),
// "name*Destination/inverse" (to-many), "name*+Destination/inverse"
// (ordered); inverse "-" for none.
struct Expected {
    // The stored name, by which the model is asked for the entity.
    const char* entity;
    // Empty for an entity that derives straight from the common root.
    const char* parent;
    // Only what the entity declares itself; inherited members are listed at the parent. Words are
    // separated by spaces and their order doesn't matter.
    const char* attributes;
    const char* relationships;
};

// The option sets below are macros because a file class and its language defaults carry the same
// attributes. This one serves LPFileSASS, LPFileSCSS and LPLanguageDefaultsSASS.
#define STYLE_SASS "outputStyle:I emitCharset:B sourceMapStyle:I shouldRunAutoprefixer:B cssoStyle:I purgeCSSStyle:I"
// Adjacent literals are joined without a separator, so each piece but the last has to end with a
// space; otherwise two words would run together into one.
#define STYLE_LESS                                                                             \
    "outputStyle:I enableJavascript:B allowInsecureImports:B strictImports:B mathStyle:I "     \
    "strictUnits:B rewriteURLStyle:I sourceMapStyle:I shouldRunAutoprefixer:B purgeCSSStyle:I " \
    "cssoStyle:I"
#define STYLE_STYLUS                                                                      \
    "outputStyle:I debugStyle:I resolveRelativeURLS:B importCSS:B sourceMapStyle:I "      \
    "shouldRunAutoprefixer:B cssoStyle:I purgeCSSStyle:I"
#define STYLE_CSS "cssoStyle:I combineImports:B sourceMapStyle:I purgeCSSStyle:I shouldRunAutoprefixer:B"
#define SCRIPT_JS "bundleFormat:I syntaxCheckerStyle:I transpilerStyle:I minifierStyle:I sourceMapStyle:I"
#define SCRIPT_COFFEE "outputStyle:I transpilerStyle:I minifierStyle:I sourceMapStyle:I"
#define SCRIPT_JSON "outputStyle:I orderOutput:B"
#define SCRIPT_TS                                                                           \
    "targetECMAVersion:I moduleType:I jsxMode:I moduleResolutionType:I moduleDetectionType:I " \
    "removeComments:B createDeclarationFile:B sourceMapStyle:I bundleFormat:I minifierStyle:I"
// Stands alone for the KIT and OTHER entities and closes the longer page lists below, which is why
// those end with a space before it.
#define DOC "shouldRunCacheBuster:B htmlMinifierStyle:I"
#define PAGE_MARKDOWN                                                                        \
    "criticStyle:I enableFootnotes:B enableLabels:B enableSmartQuotes:B maskEmailAddresses:B " \
    "outputFormat:I outputStyle:I parseMetadata:B processHTML:B randomFootnoteNumbers:B "      \
    "useCompatibilityMode:B " DOC
#define PAGE_HAML                                                                              \
    "outputFormat:I useUnixNewlines:B escapeHTMLCharacters:B noEscapeInAttributes:B "          \
    "useDoubleQuotes:B useCDATA:B " DOC
#define PAGE_SLIM "outputFormat:I outputStyle:I compileOnly:B logicless:B railsCompatible:B " DOC
#define PAGE_PUG "outputStyle:I compileDebug:B " DOC
// LPFileSVG adds " optimized:B" to this, with the space in front; its language defaults take the
// set as it is.
#define SVG_OPTIONS "pluginMask:I prettyPrinted:B useMultipass:B"
// Joins the literal to the end of the inverse's name: LANG("LESS") ends in
// "/languageDefaultsLESS". The user-defined defaults use LANG("UserDefined"), whose inverse is the
// one to-many relationship among the language defaults.
#define LANG(code) "parentProjectSettings>LPProjectSettings/languageDefaults" code

// Has to name every entity of the current model: the first test fails both for an entity missing
// here and for one the model lacks. LPFramework has an empty attribute list because all of its
// attributes come from LPProject.
const Expected kExpected[] = {
    {"LPProject", "",
     "uuid:S enabled:B displayValue:S displayValueWasSetByUser:B iconImageName:S "
     "iconImageWasSetByUser:B creationDate:T lastBuiltDate:T sortIndex:I usesSpecialToolsMask:I "
     "countAllItems:I countFolders:I countStylesheets:I countScripts:I countPages:I countImages:I "
     "countOther:I",
     "rootFolder>LPProjectRootFolder/representedProject settings>LPProjectSettings/parentProject "
     "hooks*LPHook/parentProject buildSteps*+LPBuildStep/parentProject "
     "memberItems*LPFilesystemItem/parentProject shadowMemberItems*LPFilesystemItem/shadowParentProject "
     "itemsToProcessAfterRefreshing*LPFilesystemItem/parentProjectItemsToProcessAfterRefresh "
     "memberImportLinks*LPImportLink/parentProject frameworkLinks*LPProjectFrameworkLink/project "
     "parentGroup>LPGroup/children scopedParentGroup>LPGroup/scopedChildren"},
    {"LPFramework", "LPProject", "", "projectLinks*LPProjectFrameworkLink/framework"},
    {"LPGroup", "", "displayValue:S groupType:I sortIndex:I isExpanded:B",
     "children*LPProject/parentGroup scopedChildren*LPProject/scopedParentGroup"},
    {"LPFilesystemItem", "",
     "inputFullPath:S inputFilename:S inputAbbreviatedPath:S outputFullPath:S "
     "outputAbbreviatedPath:S outputAction:I outputFlags:I fileType:I attributeFlags:I alias:X "
     "isShadowItem:B valid:B",
     "parentItem>LPFilesystemItem/childItems childItems*LPFilesystemItem/parentItem "
     "parentProject>LPProject/memberItems shadowParentProject>LPProject/shadowMemberItems "
     "parentProjectItemsToProcessAfterRefresh>LPProject/itemsToProcessAfterRefreshing "
     "parentBuildSteps*LPBuildStep/itemsToProcess scopedParentItem>LPFilesystemItem/scopedChildItems "
     "scopedChildItems*LPFilesystemItem/scopedParentItem"},
    {"LPFolder", "LPFilesystemItem", "shouldIndex:B isExpanded:B isLeaf:B", ""},
    {"LPProjectRootFolder", "LPFolder", "", "representedProject>LPProject/rootFolder"},
    {"LPFile", "LPFilesystemItem", "isLeaf:B",
     "imports*+LPImportLink/baseFile importedBy*+LPImportLink/linkedFile "
     "createdByFile>LPFile/createsFiles createsFiles*LPFile/createdByFile"},
    {"LPFileLESS", "LPFile", STYLE_LESS, ""},
    {"LPFileSASS", "LPFile", STYLE_SASS, ""},
    {"LPFileSCSS", "LPFile", STYLE_SASS, ""},
    {"LPFileSTYLUS", "LPFile", STYLE_STYLUS, ""},
    {"LPFileCSS", "LPFile", STYLE_CSS, ""},
    {"LPFileCOFFEE", "LPFile", SCRIPT_COFFEE, ""},
    {"LPFileLITCOFFEE", "LPFile", SCRIPT_COFFEE, ""},
    {"LPFileJS", "LPFile", SCRIPT_JS, ""},
    {"LPFileTS", "LPFile", SCRIPT_TS, ""},
    {"LPFileJSON", "LPFile", SCRIPT_JSON, ""},
    {"LPFileHAML", "LPFile", PAGE_HAML, ""},
    {"LPFilePUG", "LPFile", PAGE_PUG, ""},
    {"LPFileSLIM", "LPFile", PAGE_SLIM, ""},
    {"LPFileKIT", "LPFile", DOC, ""},
    {"LPFileMARKDOWN", "LPFile", PAGE_MARKDOWN, ""},
    {"LPFileOTHER", "LPFile", DOC, ""},
    {"LPFilePNG", "LPFile",
     "initialSize:I currentSize:I webpCurrentSize:I optimized:B optimizedInPlaceLossy:B quality:I "
     "optimizerType:I webpOptimizationPresetUUID:S webpRGBQuality:I",
     ""},
    {"LPFileJPG", "LPFile",
     "initialSize:I currentSize:I webpCurrentSize:I optimized:B optimizedInPlaceLossy:B quality:I "
     "outputFormat:I webpOptimizationPresetUUID:S webpRGBQuality:I",
     ""},
    {"LPFileGIF", "LPFile",
     "initialSize:I currentSize:I webpCurrentSize:I optimized:B webpOptimizationPresetUUID:S "
     "webpRGBQuality:I",
     ""},
    {"LPFileWEBP", "LPFile",
     "initialSize:I currentSize:I optimized:B optimizedInPlaceLossy:B optimizationPresetUUID:S "
     "rgbQuality:I",
     ""},
    {"LPFileSVG", "LPFile", SVG_OPTIONS " optimized:B", ""},
    {"LPImportLink", "",
     "type:I createdInApp:B followForSyntaxChecking:B hasQuietKeyword:B rawImportPathInBaseFile:S",
     "baseFile>LPFile/imports linkedFile>LPFile/importedBy parentProject>LPProject/memberImportLinks"},
    {"LPProjectFrameworkLink", "", "enabled:B",
     "project>LPProject/frameworkLinks framework>LPFramework/projectLinks"},
    {"LPUserScript", "", "scriptType:I scriptSourceString:S enabled:B uuidString:S",
     "parentBuildStep>LPBuildStep/userScript"},
    {"LPHook", "LPUserScript", "name:S runOrder:I predicate:R expanded:B",
     "parentProject>LPProject/hooks"},
    {"LPBuildStep", "", "name:S stepType:I uuidString:S canDelete:B expanded:B",
     "itemsToProcess*LPFilesystemItem/parentBuildSteps userScript>LPUserScript/parentBuildStep "
     "parentProject>LPProject/buildSteps"},
    {"LPProjectSettings", "",
     // General, build, preview, packages, stylesheet tools.
     "skippedFoldersString:S hideConfigFile:B buildEnvironment:I environmentVariableEntries:L "
     "buildFolderActive:B buildFolderName:S sourceFolderName:S abortBuildOnError:B cleanBuild:B "
     "autoBuildNewItems:B gitIgnoreBuildFolder:B allowInjectionReloads:B animateCSSInjections:B "
     "browserRefreshDelay:D previewPathAddition:S websiteRelativeRoot:S alwaysUseExternalServer:B "
     "externalServerAddress:S overrideExternalServerCSS:B npmAbbreviatedPath:S "
     "npmTargetDependencyListType:I npmSaveExactVersion:B npmCreatePackageLock:B "
     "npmInstallOptionalDependencies:B browserslistString:S autoprefixerEnableIEGrid:B "
     "sassWarningStyle:I susyVersion:I "
     // ESLint, Terser, Babel, Rollup.
     "esLintEnvironmentsMask:I esLintConfigFileHandlingType:I esLintSourceType:I "
     "esLintECMAVersion:I jsCheckerReservedNamesString:S uglifyDefinesString:S "
     "uglifyReservedNamesString:S uglifyMangleNames:B babelConfigType:I babelAllowRCFiles:B "
     "babel7PresetType:I babelUseBuiltInsType:I babelCustomPresetsList:S babelCustomPluginsList:S "
     "babelExcludeString:S babelRetainLines:B babelNoComments:B babelAuxiliaryCommentBefore:S "
     "babelAuxiliaryCommentAfter:S babelInsertModuleIDs:B babelModuleID:S "
     "rollupTreeshakingEnabled:B rollupTreeshakingModuleSideEffects:B rollupContext:S "
     "rollupExternalEntries:L rollupReplacementEntries:L "
     // TypeScript.
     "tsConfigFileHandlingType:I tsLibString:S tsTypesString:S tsJSXFactory:S "
     "tsJSXFragmentFactory:S tsAllowArbitraryExtensions:B tsAllowImportingTSExtensions:B "
     "tsAllowUMDGlobalAccess:B tsAllowUnreachableCode:B tsAllowUnusedLabels:B tsEmitBOM:B "
     "tsEmitDecoratorMetadata:B tsExactOptionalPropertyTypes:B tsExperimentalDecorators:B "
     "tsForceConsistentCasingInFileNames:B tsImportHelpers:B tsIsolatedModules:B "
     "tsNoEmitHelpers:B tsNoFallthroughCasesInSwitch:B tsNoImplicitAny:B tsNoImplicitOverride:B "
     "tsNoImplicitReturns:B tsNoImplicitThis:B tsNoLib:B tsNoPropertyAccessFromIndexSignature:B "
     "tsNoResolve:B tsNoUncheckedIndexAccess:B tsNoUncheckedSideEffectImports:B "
     "tsNoUnusedLocals:B tsNoUnusedParameters:B tsPreserveConstEnums:B tsPreserveSymlinks:B "
     "tsResolveJsonModule:B tsSkipDefaultLibCheck:B tsSkipLibCheck:B tsStrictBindCallApply:B "
     "tsStrictFunctionTypes:B tsStrictNullChecks:B tsStrictPropertyInitialization:B "
     "tsStripInternal:B tsUseDefineForClassFields:B tsUseUnknownInCatchVariables:B "
     "tsVerbatimModuleSyntax:B",
     "parentProject>LPProject/settings "
     "languageDefaultsLESS>LPLanguageDefaultsLESS/parentProjectSettings "
     "languageDefaultsSASS>LPLanguageDefaultsSASS/parentProjectSettings "
     "languageDefaultsSTYLUS>LPLanguageDefaultsSTYLUS/parentProjectSettings "
     "languageDefaultsJS>LPLanguageDefaultsJS/parentProjectSettings "
     "languageDefaultsCOFFEE>LPLanguageDefaultsCOFFEE/parentProjectSettings "
     "languageDefaultsTS>LPLanguageDefaultsTS/parentProjectSettings "
     "languageDefaultsSLIM>LPLanguageDefaultsSLIM/parentProjectSettings "
     "languageDefaultsHAML>LPLanguageDefaultsHAML/parentProjectSettings "
     "languageDefaultsPUG>LPLanguageDefaultsPUG/parentProjectSettings "
     "languageDefaultsMARKDOWN>LPLanguageDefaultsMARKDOWN/parentProjectSettings "
     "languageDefaultsJSON>LPLanguageDefaultsJSON/parentProjectSettings "
     "languageDefaultsCSS>LPLanguageDefaultsCSS/parentProjectSettings "
     "languageDefaultsKIT>LPLanguageDefaultsKIT/parentProjectSettings "
     "languageDefaultsSVG>LPLanguageDefaultsSVG/parentProjectSettings "
     "languageDefaultsPNG>LPLanguageDefaultsPNG/parentProjectSettings "
     "languageDefaultsJPG>LPLanguageDefaultsJPG/parentProjectSettings "
     "languageDefaultsGIF>LPLanguageDefaultsGIF/parentProjectSettings "
     "languageDefaultsOTHER>LPLanguageDefaultsOTHER/parentProjectSettings "
     "languageDefaultsWEBP>LPLanguageDefaultsWEBP/parentProjectSettings "
     "languageDefaultsUserDefined*LPLanguageDefaultsUSER/parentProjectSettings "
     "purgeCSSSettings>LPPurgeCSSSettings/parentProjectSettings "
     "uglifyFlags*LPLintFlag/parentProjectSettingsUglify "
     "esLintRules*LPESLintRule/parentProjectSettings babelPlugins*LPBabelPlugin/parentProjectSettings "
     "webpPresets*LPWebpPreset/parentProjectSettings"},
    {"LPLanguageDefaults", "",
     "autoOutputAction:I autoOutputPathStyle:I autoOutputPathRelativePath:S "
     "autoOutputPathFilenamePattern:S autoOutputPathReplace1:S autoOutputPathReplace2:S",
     ""},
    {"LPLanguageDefaultsLESS", "LPLanguageDefaults", STYLE_LESS, LANG("LESS")},
    {"LPLanguageDefaultsSASS", "LPLanguageDefaults", STYLE_SASS, LANG("SASS")},
    {"LPLanguageDefaultsSTYLUS", "LPLanguageDefaults", STYLE_STYLUS, LANG("STYLUS")},
    {"LPLanguageDefaultsCSS", "LPLanguageDefaults", STYLE_CSS, LANG("CSS")},
    {"LPLanguageDefaultsJS", "LPLanguageDefaults", SCRIPT_JS, LANG("JS")},
    {"LPLanguageDefaultsCOFFEE", "LPLanguageDefaults", SCRIPT_COFFEE, LANG("COFFEE")},
    {"LPLanguageDefaultsTS", "LPLanguageDefaults", SCRIPT_TS, LANG("TS")},
    {"LPLanguageDefaultsJSON", "LPLanguageDefaults", SCRIPT_JSON, LANG("JSON")},
    {"LPLanguageDefaultsHAML", "LPLanguageDefaults", PAGE_HAML, LANG("HAML")},
    {"LPLanguageDefaultsPUG", "LPLanguageDefaults", PAGE_PUG, LANG("PUG")},
    {"LPLanguageDefaultsSLIM", "LPLanguageDefaults", PAGE_SLIM, LANG("SLIM")},
    {"LPLanguageDefaultsKIT", "LPLanguageDefaults", DOC, LANG("KIT")},
    {"LPLanguageDefaultsMARKDOWN", "LPLanguageDefaults", PAGE_MARKDOWN, LANG("MARKDOWN")},
    {"LPLanguageDefaultsOTHER", "LPLanguageDefaults", DOC, LANG("OTHER")},
    {"LPLanguageDefaultsUSER", "LPLanguageDefaults", "fileExtension:S " DOC, LANG("UserDefined")},
    {"LPLanguageDefaultsJPG", "LPLanguageDefaults",
     "outputFormat:I quality:I webpOptimizationPresetUUID:S webpRGBQuality:I", LANG("JPG")},
    {"LPLanguageDefaultsPNG", "LPLanguageDefaults",
     "optimizerType:I quality:I webpOptimizationPresetUUID:S webpRGBQuality:I", LANG("PNG")},
    {"LPLanguageDefaultsGIF", "LPLanguageDefaults", "webpOptimizationPresetUUID:S webpRGBQuality:I",
     LANG("GIF")},
    {"LPLanguageDefaultsWEBP", "LPLanguageDefaults", "optimizationPresetUUID:S rgbQuality:I",
     LANG("WEBP")},
    {"LPLanguageDefaultsSVG", "LPLanguageDefaults", SVG_OPTIONS, LANG("SVG")},
    {"LPLintFlag", "", "flagName:S active:B flagValue:I flagCategory:I",
     "parentProjectSettingsUglify>LPProjectSettings/uglifyFlags "
     "parentProjectSettingsCoffeeLint>LPProjectSettings/-"},
    {"LPBabelPlugin", "", "nameForUI:S nameForCLI:S active:B category:I",
     "parentProjectSettings>LPProjectSettings/babelPlugins"},
    {"LPESLintRule", "", "ruleName:S active:B hasOptions:B optionString:S ruleCategory:I",
     "parentProjectSettings>LPProjectSettings/esLintRules"},
    {"LPPurgeCSSSettings", "",
     "contentEntries:L safelistEntries:L blocklistEntries:L skippedEntries:L removeFontFace:B "
     "removeKeyframes:B removeVariables:B",
     "parentProjectSettings>LPProjectSettings/purgeCSSSettings"},
    {"LPWebpPreset", "",
     "name:S uuidString:S alphaCompressionMethod:I alphaFilteringMethod:I alphaQuality:I "
     "autoFilter:B compressionMethod:I deblockingFilterStrength:I discardAlphaChannel:B jpegLike:B "
     "kMax:I kMin:I loopCompatibility:B lossless:B metadataPreservationStyle:I minimizeFileSize:B "
     "mixedCompression:B partitionLimit:I preserveTransparentRGB:B segments:I sharpness:I "
     "sharpYUV:B spatialNoiseShaping:I strongFiltering:B",
     "parentProjectSettings>LPProjectSettings/webpPresets"},
};

// Splits at runs of white space, so an empty text gives no words and extra spaces do no harm.
std::vector<std::string> words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Gives the letter used in the list above for an attribute's type.
char typeLetter(AttributeType t) {
    // Has no default label, so compilers that check switches over enums can point out a type added
    // later without a letter.
    switch (t) {
        case AttributeType::Boolean: return 'B';
        case AttributeType::Integer: return 'I';
        case AttributeType::Double: return 'D';
        case AttributeType::String: return 'S';
        case AttributeType::Date: return 'T';
        case AttributeType::Binary: return 'X';
        case AttributeType::StringList: return 'L';
        case AttributeType::Transformable: return 'R';
    }
    // Reached only for a value that is none of the types above; "?" appears in no expected word,
    // so the comparison would fail.
    return '?';
}

// Rebuilds the words of the list from the model and compares them entity by entity, then compares
// the two sets of entity names.
TEST(EntitiesTest, EveryEntityHasTheDocumentedAttributesAndRelationships) {
    std::shared_ptr<const ObjectModel> model = projectObjectModel();
    ASSERT_TRUE(model);
    std::set<std::string> listed;
    for (const Expected& x : kExpected) {
        SCOPED_TRACE(x.entity);
        listed.insert(x.entity);
        const EntityDescription* e = model->entity(x.entity);
        // Ends the test on an unknown name, as everything below dereferences the entity.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->parent() ? e->parent()->name() : std::string(), x.parent);
        // Multisets ignore the order of declaration but still count a word that occurs twice.
        std::multiset<std::string> want, have;
        for (const std::string& w : words(x.attributes)) want.insert(w);
        // Builds words such as "uuid:S" from the entity's own attributes, without the inherited
        // ones.
        for (const auto& a : e->ownAttributes()) {
            have.insert(a->name + ":" + typeLetter(a->type));
            // Each attribute may be empty, which is why the accessors return optionals.
            EXPECT_TRUE(a->optional);
        }
        EXPECT_EQ(have, want);
        want.clear();
        have.clear();
        for (const std::string& w : words(x.relationships)) want.insert(w);
        for (const auto& r : e->ownRelationships()) {
            // The marks are ">" for to-one, "*" for to-many and "*+" for ordered to-many, so
            // "hooks*LPHook/parentProject" also pins the kind, the destination and the inverse.
            std::string kind = r->toMany ? (r->ordered ? "*+" : "*") : ">";
            have.insert(r->name + kind + r->destinationName + "/" +
                        (r->inverseName.empty() ? "-" : r->inverseName));
        }
        EXPECT_EQ(have, want);
    }
    // The loop above only sees entities that are listed. This comparison catches the other
    // direction, an entity added to the table but not to the list.
    std::set<std::string> modelled;
    for (const EntityDescription* e : model->entities()) modelled.insert(e->name());
    EXPECT_EQ(modelled, listed);
    // A second guard on the longest attribute list, by number alone. Adding or removing a project
    // setting means changing this count as well as the list.
    EXPECT_EQ(model->entity("LPProjectSettings")->ownAttributes().size(), 97u);
}

// Deleting an owner deletes what it owns, never the other way round, and the
// attributes that objects are looked up by are the indexed ones.
TEST(EntitiesTest, OwnersCascadeDownwardsAndLookupKeysAreIndexed) {
    std::shared_ptr<const ObjectModel> model = projectObjectModel();
    ASSERT_TRUE(model);
    struct Case {
        const char* entity;
        const char* relationship;
        DeleteRule rule;
    };
    // Some rows are the two ends of one bond: "settings" cascades from the project while
    // "parentProject" on the settings only nullifies, and likewise "childItems" and "parentItem".
    const Case cases[] = {
        {"LPProject", "settings", DeleteRule::Cascade},
        {"LPProject", "memberItems", DeleteRule::Cascade},
        {"LPFilesystemItem", "childItems", DeleteRule::Cascade},
        {"LPProjectSettings", "languageDefaultsSASS", DeleteRule::Cascade},
        {"LPBuildStep", "userScript", DeleteRule::Cascade},
        {"LPFilesystemItem", "parentItem", DeleteRule::Nullify},
        {"LPImportLink", "linkedFile", DeleteRule::Nullify},
        {"LPProjectSettings", "parentProject", DeleteRule::Nullify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + "." + c.relationship);
        const RelationshipDescription* r = model->entity(c.entity)->relationship(c.relationship);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->deleteRule, c.rule);
    }
    // Gathers the indexed attributes of the whole model in the loop below, for the comparison at
    // the end.
    std::set<std::string> indexed;
    for (const EntityDescription* e : model->entities()) {
        for (const auto& r : e->ownRelationships()) {
            // Looks only at cascading relationships that have an inverse, since only those have a
            // way back to check. If that way back cascaded too, deleting one child would delete
            // its owner and with it all the siblings.
            if (r->deleteRule != DeleteRule::Cascade || !r->inverse) continue;
            EXPECT_EQ(r->inverse->deleteRule, DeleteRule::Nullify) << e->name() << "." << r->name;
        }
        // Own attributes only, so an inherited index counts once, at the entity that declares it:
        // LPUserScript.uuidString is not reported again for LPHook.
        for (const auto& a : e->ownAttributes()) {
            if (a->indexed) indexed.insert(e->name() + "." + a->name);
        }
    }
    // Compared as a whole set, so an index that is added fails here just as one that is lost.
    EXPECT_EQ(indexed, (std::set<std::string>{"LPProject.uuid", "LPFilesystemItem.inputFullPath",
                                              "LPUserScript.uuidString", "LPWebpPreset.uuidString"}));
}

// Version 1 has to lack both the entity and the relationship that leads to it, as either one alone
// would leave the model inconsistent.
TEST(EntitiesTest, OlderModelVersionLacksTheWebpPresets) {
    auto v1 = projectObjectModel(1);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->version(), 1);
    EXPECT_EQ(v1->entity("LPWebpPreset"), nullptr);
    EXPECT_EQ(v1->entity("LPProjectSettings")->relationship("webpPresets"), nullptr);
    // A neighbouring relationship is still there, so only the presets are missing and not the
    // other relationships of the settings.
    EXPECT_NE(v1->entity("LPProjectSettings")->relationship("babelPlugins"), nullptr);
    // A version above the current one gives null and not the nearest model.
    EXPECT_EQ(projectObjectModel(kCurrentModelVersion + 1), nullptr);
}

// Gives each test its own context on the current model. Asking for that model also fills the slots
// the typed accessors read through, so no test needs a step of its own for it.
class EntityObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = ObjectContext::makeInMemory(projectObjectModel());
        context->setNotificationCenter(&center);
    }
    // Declared before the context because members are destroyed in reverse order: the context
    // holds a pointer to the center and has to go first.
    NotificationCenter center;
    std::unique_ptr<ObjectContext> context;
};

// Compares optionals with plain values, and an empty optional equals neither true nor false. The
// checks against false therefore pass only when false is really stored as the default.
TEST_F(EntityObjectsTest, NewObjectsCarryTheDocumentedDefaults) {
    auto* file = context->insert<LPFileSCSS>();
    EXPECT_EQ(file->isShadowItem(), false);
    // No default at all: "not known yet" can be told apart from false.
    EXPECT_FALSE(file->valid().has_value());
    auto* link = context->insert<LPImportLink>();
    EXPECT_EQ(link->followForSyntaxChecking(), true);
    EXPECT_EQ(link->createdInApp(), false);
    EXPECT_EQ(link->hasQuietKeyword(), false);
    // The same attribute name has different defaults: a new framework link is enabled, while a new
    // project has nothing stored until someone sets it.
    EXPECT_EQ(context->insert<LPProjectFrameworkLink>()->enabled(), true);
    EXPECT_FALSE(context->insert<LPProject>()->enabled().has_value());
}

// Enumerated settings keep their stored numbers: what the typed setter
// stores is what configuration files and older stores hold.
TEST_F(EntityObjectsTest, EnumeratedSettingsStoreTheirNumbers) {
    auto* file = context->insert<LPFileTS>();
    // The fallback is returned only because nothing is stored; the accessor writes nothing.
    EXPECT_EQ(file->outputActionOr(OutputAction::ignore), OutputAction::ignore);  // nothing stored
    struct Action {
        OutputAction action;
        std::int64_t stored;
    } actions[] = {{OutputAction::process, 0}, {OutputAction::ignore, 1}, {OutputAction::copy, 2}};
    // Goes both ways for each action: the typed setter is read back as a number through the key,
    // then the number is written through the key and read back as the enum.
    for (const Action& a : actions) {
        file->setOutputAction(a.action);
        EXPECT_EQ(file->valueForKey("outputAction"), Value(a.stored));
        file->setValueForKey("outputAction", a.stored);
        EXPECT_EQ(file->outputActionOr(OutputAction::process), a.action);
    }
    file->setBundleFormat(BundleFormat::umd);
    EXPECT_EQ(file->bundleFormat(), 6);
    // Chooses the overload that takes an optional and clears the value, so the read below gives
    // the fallback and no longer umd.
    file->setBundleFormat(std::nullopt);
    EXPECT_EQ(file->bundleFormatOr(BundleFormat::none), BundleFormat::none);

    auto* group = context->insert<LPGroup>();
    group->setGroupType(GroupType::custom);
    EXPECT_EQ(group->groupType(), 2);
    // A plain number goes through the same optional overload; 1 reads as `frameworks`, although
    // the fallback offered is `custom`.
    group->setGroupType(std::int64_t{1});
    EXPECT_EQ(group->groupTypeOr(GroupType::custom), GroupType::frameworks);

    // Flag sets: each flag on its own bit, none when nothing is stored.
    EXPECT_FALSE(file->outputFlagsHas(OutputFlag::actionChosenByUser));
    // Stores 5, that is bits 0x1 and 0x4. The flags on those two bits read as set, and the one
    // between them as not set.
    file->setOutputFlags(std::int64_t{0x1 | 0x4});
    EXPECT_TRUE(file->outputFlagsHas(OutputFlag::actionChosenByUser));
    EXPECT_FALSE(file->outputFlagsHas(OutputFlag::pathChosenByUser));
    EXPECT_TRUE(file->outputFlagsHas(OutputFlag::pathOutsideProject));
    // Stores 0x24, two bits that are not neighbours, so a flag read from a wrong bit in between
    // would show.
    file->setAttributeFlags(std::int64_t{0x4 | 0x20});
    EXPECT_TRUE(file->attributeFlagsHas(AttributeFlag::insideNodeModules));
    EXPECT_FALSE(file->attributeFlagsHas(AttributeFlag::holdsTailwindDirectives));
    EXPECT_TRUE(file->attributeFlagsHas(AttributeFlag::importsTailwind));
}

// Environment-dependent settings: each reader chooses what nothing stored
// and an unknown number mean, and the two stay apart.
TEST_F(EntityObjectsTest, EnvironmentDependentSettingsTellNoneFromUnknownNumbers) {
    auto* file = context->insert<LPFileTS>();
    constexpr auto never = EnvironmentalBool::never;
    constexpr auto always = EnvironmentalBool::always;
    struct Case {
        std::optional<std::int64_t> stored;
        // 4 and -1 lie just outside the known range 0 to 3. The last case, 2^40, has 32 zero bits
        // at its low end: cut down to 32 bits it would become 0 and read as `never` instead of
        // `always`.
        EnvironmentalBool read;  // with none as never and unknown numbers as always
    } cases[] = {{std::nullopt, never},
                 {0, never},
                 {1, always},
                 {2, EnvironmentalBool::productionOnly},
                 {3, EnvironmentalBool::developmentOnly},
                 {4, always},
                 {-1, always},
                 {std::int64_t{1} << 40, always}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
        // Two attributes take the same cases, because each gets its accessors generated
        // separately.
        file->setSourceMapStyle(c.stored);
        EXPECT_EQ(file->sourceMapStyleOr(never, always), c.read);
        file->setMinifierStyle(c.stored);
        EXPECT_EQ(file->minifierStyleOr(never, always), c.read);
    }
    // The fallbacks now change places, nothing stored giving `always` and the unknown 9 giving
    // `never`, so neither meaning can be fixed inside the accessor.
    file->setSourceMapStyle(std::nullopt);
    EXPECT_EQ(file->sourceMapStyleOr(always, never), always);
    file->setSourceMapStyle(9);
    EXPECT_EQ(file->sourceMapStyleOr(always, never), never);
    file->setMinifierStyle(EnvironmentalBool::developmentOnly);
    EXPECT_EQ(file->valueForKey("minifierStyle"), Value(std::int64_t{3}));

    // The same kind of setting on a page file and on language defaults, which are different
    // classes with accessors of their own.
    auto* page = context->insert<LPFileKIT>();
    page->setHtmlMinifierStyle(EnvironmentalBool::productionOnly);
    EXPECT_EQ(page->htmlMinifierStyle(), 2);
    auto* sass = context->insert<LPLanguageDefaultsSASS>();
    sass->setCssoStyle(EnvironmentalBool::always);
    sass->setPurgeCSSStyle(std::int64_t{7});
    // Both fallbacks are `never`, so `always` can only come from the stored number. In the next
    // check the stored 7 is unknown and gives the fallback.
    EXPECT_EQ(sass->cssoStyleOr(never, never), always);
    EXPECT_EQ(sass->purgeCSSStyleOr(never, never), never);
}

// Each option set's outputStyle has its own enum over the same stored
// numbers, on the file classes and on the language defaults alike.
TEST_F(EntityObjectsTest, OutputStylesOfEachOptionSetStoreTheirNumbers) {
    // The setter takes the enum of the class's own option set: `compressed` is stored as 3 here,
    // and `minified` as 1 for LESS below.
    auto* scss = context->insert<LPFileSCSS>();
    scss->setOutputStyle(SassOutputStyle::compressed);
    EXPECT_EQ(scss->outputStyle(), 3);
    auto* less = context->insert<LPLanguageDefaultsLESS>();
    less->setOutputStyle(LessOutputStyle::minified);
    EXPECT_EQ(less->outputStyle(), 1);
    auto* coffee = context->insert<LPFileLITCOFFEE>();
    // Written as a bare number through the key, the way a configuration file would supply it, and
    // read back through the typed accessor with a different fallback.
    coffee->setValueForKey("outputStyle", std::int64_t{1});
    EXPECT_EQ(coffee->outputStyleOr(CoffeeOutputStyle::wrapped), CoffeeOutputStyle::bare);
    coffee->setTranspilerStyle(CoffeeTranspilerStyle::babel);
    EXPECT_EQ(coffee->transpilerStyle(), 1);
    auto* pug = context->insert<LPFilePUG>();
    EXPECT_EQ(pug->outputStyleOr(PugOutputStyle::pretty), PugOutputStyle::pretty);  // nothing stored
    // Plain enumerated settings use their fallback only when nothing is stored. An unnamed number
    // such as 2 is cast as it is and equals neither enumerator, unlike the environment-dependent
    // settings, which replace unknown numbers.
    pug->setOutputStyle(std::int64_t{2});  // no enumerator: compared as the number it is
    EXPECT_NE(pug->outputStyleOr(PugOutputStyle::pretty), PugOutputStyle::pretty);
    EXPECT_NE(pug->outputStyleOr(PugOutputStyle::pretty), PugOutputStyle::compact);
    auto* js = context->insert<LPFileJS>();
    js->setTranspilerStyle(JSTranspilerStyle::babel);
    EXPECT_EQ(js->valueForKey("transpilerStyle"), Value(std::int64_t{1}));
}

// The project's build environment and special-tool bits keep every stored
// number, also ones without a name.
TEST_F(EntityObjectsTest, BuildEnvironmentAndToolBitsKeepTheirNumbers) {
    auto* settings = context->insert<LPProjectSettings>();
    EXPECT_EQ(settings->buildEnvironmentOr(LPBuildEnvironmentProduction), LPBuildEnvironmentProduction);
    settings->setBuildEnvironment(LPBuildEnvironmentDevelopment);
    EXPECT_EQ(settings->buildEnvironment(), 1);
    // 5 is no named environment, yet it comes back as 5 and not as the production fallback, so
    // reading and writing again doesn't change the stored number.
    settings->setBuildEnvironment(std::int64_t{5});
    EXPECT_EQ(static_cast<int>(settings->buildEnvironmentOr(LPBuildEnvironmentProduction)), 5);
    settings->setTsConfigFileHandlingType(TSConfigFileHandling::projectConfigFile);
    EXPECT_EQ(settings->tsConfigFileHandlingType(), 1);

    auto* project = context->insert<LPProject>();
    // With nothing stored the mask counts as 0, so no flag is set.
    EXPECT_FALSE(project->usesSpecialToolsMaskHas(ProjectUse::tailwindImport));
    // Stores 0x240. The two flags on those bits read as set and the other three as not set, which
    // also shows that the three Tailwind uses have separate bits.
    project->setUsesSpecialToolsMask(std::int64_t{0x200 | 0x40});
    EXPECT_TRUE(project->usesSpecialToolsMaskHas(ProjectUse::tailwindJIT));
    EXPECT_TRUE(project->usesSpecialToolsMaskHas(ProjectUse::jeet));
    EXPECT_FALSE(project->usesSpecialToolsMaskHas(ProjectUse::tailwindImport));
    EXPECT_FALSE(project->usesSpecialToolsMaskHas(ProjectUse::tailwindDirective));
    EXPECT_FALSE(project->usesSpecialToolsMaskHas(ProjectUse::nib));
}

// Takes one or more attributes of several types and checks that the typed accessor and the key
// reach the same storage, in both directions.
TEST_F(EntityObjectsTest, TypedAccessorsAndKeyAccessReachTheSameValues) {
    auto* project = context->insert<LPProject>();
    project->setDisplayValue("Site");
    EXPECT_EQ(project->valueForKey("displayValue"), Value("Site"));
    project->setValueForKey("sortIndex", 3);
    EXPECT_EQ(project->sortIndex(), 3);
    project->setCreationDate(Date{10});
    EXPECT_EQ(project->valueForKey("creationDate"), Value(Date{10}));

    auto* file = context->insert<LPFileJS>();
    // Bit 60 is far beyond 32 bits, so the value survives only if the type and its stored form are
    // 64 bits wide all the way through.
    file->setFileType(fileTypeFromBits(std::int64_t{1} << 60));  // 64-bit kinds fit
    EXPECT_EQ(file->fileType(), fileTypeFromBits(std::int64_t{1} << 60));
    // Clearing through the typed setter shows as a null Value through the key.
    file->setSourceMapStyle(std::nullopt);
    EXPECT_TRUE(file->valueForKey("sourceMapStyle").isNull());

    auto* purge = context->insert<LPPurgeCSSSettings>();
    // The empty string at the end has to survive as an entry of its own; a list stored as joined
    // text could easily lose it.
    purge->setContentEntries(std::vector<std::string>{"**/*.html", ""});
    EXPECT_EQ(purge->contentEntries(), (std::vector<std::string>{"**/*.html", ""}));
    // An empty list is a stored value and differs from nothing stored: the optional has to be
    // filled and the list inside it empty.
    purge->setSafelistEntries(std::vector<std::string>{});
    ASSERT_TRUE(purge->safelistEntries().has_value());
    EXPECT_TRUE(purge->safelistEntries()->empty());

    auto* hook = context->insert<LPHook>();
    hook->setPredicate(Bytes{1, 2, 3});
    // This accessor is inherited from LPUserScript, the parent that isKindOf is asked about below
    // by its stored name.
    hook->setUuidString("ABC");
    EXPECT_EQ(hook->predicate(), (Bytes{1, 2, 3}));
    EXPECT_TRUE(hook->isKindOf("LPUserScript"));

    auto* settings = context->insert<LPProjectSettings>();
    settings->setHideConfigFile(true);
    // The key access accepts the integer 1 for a Boolean attribute and reports success, and the
    // typed read still gives a bool.
    EXPECT_TRUE(settings->setValueForKey("hideConfigFile", 1));
    EXPECT_EQ(settings->hideConfigFile(), true);
    // Only the project's end is set; the settings' `parentProject` follows by itself. The same
    // holds below for the language defaults, so callers needn't set both ends.
    project->setSettings(settings);
    EXPECT_EQ(settings->parentProject(), project);
    auto* less = context->insert<LPLanguageDefaultsLESS>();
    settings->setLanguageDefaultsLESS(less);
    EXPECT_EQ(less->parentProjectSettings(), settings);
}

}  // namespace
}  // namespace pelorin
