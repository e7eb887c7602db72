/*
 * Holds the option rows of the language panes as constant tables and joins them with the language
 * registry into one sorted list of pane specs. A row ties a control to a settings key, with its
 * label, its pop-up items and, where needed, a target, transformer or slider range. contentOf()
 * maps a language to its tables, and panes() combines that with the window and language rows on
 * first use, then keeps the result for the life of the program. The public lookups return views
 * and pointers into that one list, so it must not change after it is built.
 */
#include "ui/settings/languages/panes/LanguagePaneTables.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ui/kit/LanguageWindow.h"

#include "ui/kit/EnumChoices.h"

namespace pelorin {
namespace {

using C = OptionControl;
// Rows that name this target belong to the project's settings. Rows that leave the target out take
// the default of LanguageOption.
constexpr OptionTarget kProject = OptionTarget::projectSettings;

// The pop-up items of the choices of `table` the settings panes offer.
template <auto& table>
constexpr auto settingsItems() {
    // The length is fixed at compile time by settingsChoiceCount(), which must count the same
    // labelled choices as the loop below. A lower count would make the loop write past the end,
    // which stops compilation when the array is built as a constant.
    std::array<PopUpItem, settingsChoiceCount(table)> items{};
    std::size_t i = 0;
    // A choice with a null label is skipped and i doesn't move, so the items stay packed and in
    // table order. With labels A, null, C the result is A then C, each with its own number and not
    // its position.
    for (const auto& choice : table)
        if (choice.label) items[i++] = {choice.label, choice.number()};
    return items;
}

// Shared by the minify, source map and PurgeCSS pop-ups across many tables, so a change to its
// choices shows up in all of them.
constexpr auto kEnvironmental = settingsItems<kEnvironmentalBoolChoices>();
constexpr auto kBundleFormats = settingsItems<kBundleFormatChoices>();

// Rows shared by the stylesheet languages.
#define SOURCE_MAP_ROW {"sourceMapStylePopUpButton", "sourceMapStyle", C::popUp, "Source Map:", kEnvironmental}
// Like the other row macros it expands to one braced row without a trailing comma, so the table
// using it supplies the comma. Editing the key or label here changes every table that lists the
// row.
#define CSSO_ROW {"cssoStylePopUpButton", "cssoStyle", C::popUp, "Minify:", kEnvironmental}
#define PURGE_ROW {"purgeCSSStylePopUpButton", "purgeCSSStyle", C::popUp, "PurgeCSS:", kEnvironmental}
#define AUTOPREFIXER_ROW {"shouldRunAutoprefixerCheckbox", "shouldRunAutoprefixer", C::check, "Run Autoprefixer"}
#define CACHE_BUSTER_ROW {"cacheBusterCheckbox", "shouldRunCacheBuster", C::check, "Run Cache Buster"}
// The control's name is a parameter because it differs by pane: Kit passes minifyPopUpButton and
// Slim minifierStylePopUpButton, while the settings key is htmlMinifierStyle for all of them.
#define HTML_MINIFIER_ROW(outlet) {outlet, "htmlMinifierStyle", C::popUp, "Minify HTML:", kEnvironmental}

// Less
constexpr auto kLessOutput = settingsItems<kLessOutputStyleChoices>();
// The number beside a label is the setting's value, independent of its place in the list. Items
// can be reordered freely, but changing a number changes what an already stored setting shows.
constexpr PopUpItem kLessMath[] = {{"Parens-Division", 0}, {"Always", 1}, {"Parens", 2}};
constexpr PopUpItem kLessRewriteURLs[] = {{"Off", 0}, {"All", 1}, {"Local", 2}};
constexpr LanguageOption kLess[] = {
    {"outputStylePopUpButton", "outputStyle", C::popUp, "Output Style:", kLessOutput},
    {"mathStylePopUpButton", "mathStyle", C::popUp, "Math:", kLessMath},
    {"rewriteURLStylePopUpButton", "rewriteURLStyle", C::popUp, "Rewrite URLs:", kLessRewriteURLs},
    SOURCE_MAP_ROW,
    CSSO_ROW,
    PURGE_ROW,
    {"enableJavascriptCheckbox", "enableJavascript", C::check, "Allow Inline JavaScript"},
    {"allowInsecureImportsCheckbox", "allowInsecureImports", C::check, "Allow Insecure Imports"},
    {"strictImportsCheckbox", "strictImports", C::check, "Strict Imports"},
    {"strictUnitsCheckbox", "strictUnits", C::check, "Strict Units"},
    AUTOPREFIXER_ROW,
};

// Sass
constexpr auto kSassOutput = settingsItems<kSassOutputStyleChoices>();
constexpr PopUpItem kSassWarnings[] = {
    {"Show All Warnings", 0}, {"Silence Warnings From Dependencies", 1}, {"Silence All Warnings", 2}};
// Values are positional, so the output style row has to spell out its target and the 0 in order to
// reach the transformer name. That name must equal the one given to ValueTransformer::setNamed()
// at registration. With it, a stored 0 is shown as item 1. The warnings row differs from its
// neighbours in going to the project's settings.
constexpr LanguageOption kSass[] = {
    {"outputStylePopUpButton", "outputStyle", C::popUp, "Output Style:", kSassOutput, OptionTarget::languageDefaults, 0,
     "sassOutputStyle"},
    {"warningStylePopUpButton", "sassWarningStyle", C::popUp, "Warnings:", kSassWarnings, kProject},
    SOURCE_MAP_ROW,
    CSSO_ROW,
    PURGE_ROW,
    {"emitCharsetCheckbox", "emitCharset", C::check, "Emit @charset Declaration"},
    AUTOPREFIXER_ROW,
};

// Stylus
constexpr auto kStylusOutput = settingsItems<kStylusOutputStyleChoices>();
constexpr PopUpItem kStylusDebug[] = {
    {"None", 0}, {"Line Number Comments", 1}, {"Browser Debug Info", 2}, {"Both", 3}};
// Stylus lists the same shared stylesheet rows as Less and Sass but puts PurgeCSS ahead of the
// minifier, so the tables aren't interchangeable line by line.
constexpr LanguageOption kStylus[] = {
    {"outputStylePopUpButton", "outputStyle", C::popUp, "Output Style:", kStylusOutput},
    {"debugInfoPopUpButton", "debugStyle", C::popUp, "Debug Info:", kStylusDebug},
    SOURCE_MAP_ROW,
    PURGE_ROW,
    CSSO_ROW,
    {"importCSSCheckbox", "importCSS", C::check, "Include Imported CSS Files"},
    {"resolveRelativeURLSCheckbox", "resolveRelativeURLS", C::check, "Resolve Relative URLs"},
    AUTOPREFIXER_ROW,
};

// CSS
constexpr LanguageOption kCSS[] = {
    PURGE_ROW,
    SOURCE_MAP_ROW,
    CSSO_ROW,
    AUTOPREFIXER_ROW,
    {"combineImportsCheckbox", "combineImports", C::check, "Combine @import Statements"},
};

// JavaScript
constexpr PopUpItem kJSSyntaxChecker[] = {{"Nothing", 0}, {"ESLint", 3}};
constexpr auto kJSTranspiler = settingsItems<kJSTranspilerStyleChoices>();
// The syntax checker pop-up offers just the values 0 and 3. A stored 1 or 2 has no matching item,
// and ESLint must keep 3 although it is second in the list.
constexpr LanguageOption kJS[] = {
    {"checkSyntaxWithPopUpButton", "syntaxCheckerStyle", C::popUp, "Check Syntax With:", kJSSyntaxChecker},
    {"transpileWithPopUpButton", "transpilerStyle", C::popUp, "Transpile With:", kJSTranspiler},
    {"bundleFormatPopUpButton", "bundleFormat", C::popUp, "Bundle:", kBundleFormats},
    SOURCE_MAP_ROW,
    {"minifierStylePopUpButton", "minifierStyle", C::popUp, "Minify:", kEnvironmental},
};

// TypeScript: its options, then the project's compiler options.
constexpr PopUpItem kTSModules[] = {
    {"CommonJS", 0},  {"ES2015", 4},  {"ES2020", 2020}, {"ES2022", 2022}, {"ESNext", 5},   {"Node16", 6},
    {"Node18", 9},    {"Node20", 10}, {"NodeNext", 7},  {"Preserve", 8}};
// The numbers are identifiers and don't rise with the language version: ES2017 is 4, ES2018 is
// 2018 and ESNext is 5. Comparing them to find the newer target would therefore rank ESNext below
// ES2018. They also differ from the module numbers above, where ES2015 is 4 and not 2.
constexpr PopUpItem kTSTargets[] = {
    {"ES2015", 2}, {"ES2016", 3}, {"ES2017", 4}, {"ES2018", 2018}, {"ES2019", 2019}, {"ES2020", 2020},
    {"ES2021", 2021}, {"ES2022", 2022}, {"ES2023", 2023}, {"ES2024", 2024}, {"ES2025", 2025}, {"ESNext", 5}};
constexpr PopUpItem kTSModuleDetection[] = {{"Auto", 0}, {"Force", 1}, {"Legacy", 2}};
// Automatic is listed first but has the value 5, and no item has the value 0, so an unset setting
// read as 0 would match nothing here.
constexpr PopUpItem kTSModuleResolution[] = {{"Automatic", 5}, {"Bundler", 1}, {"Node16", 2}, {"NodeNext", 3}};
constexpr PopUpItem kTSJSX[] = {
    {"React", 0}, {"Preserve", 1}, {"React Native", 2}, {"React JSX", 3}, {"React JSX (Development)", 4}};
constexpr auto kTSConfigHandling = settingsItems<kTSConfigFileHandlingChoices>();
// Builds a checkbox row for a compiler option: no pop-up items, the project as target and a
// closing 1. For example, the No Lib switch becomes {"noLibCheckbox", "tsNoLib", C::check, "No
// Lib", {}, kProject, 1}. The empty braces are needed to hold the place of the items.
#define TS_SWITCH(outlet, key, label) {outlet, key, C::check, label, {}, kProject, 1}
// Two kinds of rows meet here. The first group, down to the declaration file checkbox, describes
// output and mostly keeps the default target, with the configuration pop-up as the exception that
// goes to the project. The text fields and switches after it all target the project and carry the
// closing 1. The text fields are written out because TS_SWITCH fixes the control to a checkbox.
constexpr LanguageOption kTS[] = {
    {"configFileHandlingPopUpButton", "tsConfigFileHandlingType", C::popUp, "Configuration:", kTSConfigHandling,
     kProject},
    {"outputModuleTypePopUpButton", "moduleType", C::popUp, "Module:", kTSModules},
    {"ecmaScriptTargetPopUpButton", "targetECMAVersion", C::popUp, "Target:", kTSTargets},
    {"moduleDetectionTypePopUpButton", "moduleDetectionType", C::popUp, "Module Detection:", kTSModuleDetection},
    {"moduleResolutionTypePopUpButton", "moduleResolutionType", C::popUp, "Module Resolution:",
     kTSModuleResolution},
    {"jsxModePopUpButton", "jsxMode", C::popUp, "JSX:", kTSJSX},
    {"bundleFormatPopUpButton", "bundleFormat", C::popUp, "Bundle:", kBundleFormats},
    {"minifierStylePopUpButton", "minifierStyle", C::popUp, "Minify:", kEnvironmental},
    {"removeCommentsCheckbox", "removeComments", C::check, "Remove Comments"},
    SOURCE_MAP_ROW,
    {"generateDTSFileCheckbox", "createDeclarationFile", C::check, "Generate Declaration File (.d.ts)"},
    {"typesTextField", "tsTypesString", C::text, "Types:", {}, kProject, 1},
    {"libTextField", "tsLibString", C::text, "Lib:", {}, kProject, 1},
    {"jsxFactoryTextField", "tsJSXFactory", C::text, "JSX Factory:", {}, kProject, 1},
    {"jsxFragmentFactoryTextField", "tsJSXFragmentFactory", C::text, "JSX Fragment Factory:", {}, kProject, 1},
    TS_SWITCH("noUncheckedSideEffectImportsCheckbox", "tsNoUncheckedSideEffectImports",
              "No Unchecked Side-Effect Imports"),
    TS_SWITCH("allowArbitraryExtensionsCheckbox", "tsAllowArbitraryExtensions", "Allow Arbitrary Extensions"),
    TS_SWITCH("allowImportingTSExtensionsCheckbox", "tsAllowImportingTSExtensions", "Allow Importing TS Extensions"),
    TS_SWITCH("allowUMDGlobalAccessCheckbox", "tsAllowUMDGlobalAccess", "Allow UMD Global Access"),
    TS_SWITCH("allowUnreachableCodeCheckbox", "tsAllowUnreachableCode", "Allow Unreachable Code"),
    TS_SWITCH("allowUnusedLabelsCheckbox", "tsAllowUnusedLabels", "Allow Unused Labels"),
    TS_SWITCH("emitBOMCheckbox", "tsEmitBOM", "Emit BOM"),
    TS_SWITCH("emitDecoratorMetadataCheckbox", "tsEmitDecoratorMetadata", "Emit Decorator Metadata"),
    TS_SWITCH("exactOptionalPropertyTypesCheckbox", "tsExactOptionalPropertyTypes", "Exact Optional Property Types"),
    TS_SWITCH("experimentalDecoratorsCheckbox", "tsExperimentalDecorators", "Experimental Decorators"),
    TS_SWITCH("forceConsistentCasingCheckbox", "tsForceConsistentCasingInFileNames",
              "Force Consistent Casing in File Names"),
    TS_SWITCH("isolatedModulesCheckbox", "tsIsolatedModules", "Isolated Modules"),
    TS_SWITCH("importHelpersCheckbox", "tsImportHelpers", "Import Helpers"),
    TS_SWITCH("noEmitHelpersCheckbox", "tsNoEmitHelpers", "No Emit Helpers"),
    TS_SWITCH("noFallthroughCheckbox", "tsNoFallthroughCasesInSwitch", "No Fallthrough Cases in Switch"),
    TS_SWITCH("noImplicitAnyCheckbox", "tsNoImplicitAny", "No Implicit Any"),
    TS_SWITCH("noImplicitOverrideCheckbox", "tsNoImplicitOverride", "No Implicit Override"),
    TS_SWITCH("noImplicitReturnsCheckbox", "tsNoImplicitReturns", "No Implicit Returns"),
    TS_SWITCH("noImplicitThisCheckbox", "tsNoImplicitThis", "No Implicit This"),
    TS_SWITCH("noLibCheckbox", "tsNoLib", "No Lib"),
    TS_SWITCH("noPropertyAccessFromIndexSignatureCheckbox", "tsNoPropertyAccessFromIndexSignature",
              "No Property Access From Index Signature"),
    TS_SWITCH("noResolveCheckbox", "tsNoResolve", "No Resolve"),
    TS_SWITCH("noUncheckedIndexAccessCheckbox", "tsNoUncheckedIndexAccess", "No Unchecked Indexed Access"),
    TS_SWITCH("noUnusedLocalsCheckbox", "tsNoUnusedLocals", "No Unused Locals"),
    TS_SWITCH("noUnusedParametersCheckbox", "tsNoUnusedParameters", "No Unused Parameters"),
    TS_SWITCH("preserveConstEnumsCheckbox", "tsPreserveConstEnums", "Preserve Const Enums"),
    TS_SWITCH("preserveSymlinksCheckbox", "tsPreserveSymlinks", "Preserve Symlinks"),
    TS_SWITCH("resolveJSONModuleCheckbox", "tsResolveJsonModule", "Resolve JSON Module"),
    TS_SWITCH("skipDefaultLibCheckCheckbox", "tsSkipDefaultLibCheck", "Skip Default Lib Check"),
    TS_SWITCH("skipLibCheckCheckbox", "tsSkipLibCheck", "Skip Lib Check"),
    TS_SWITCH("strictBindCallApplyCheckbox", "tsStrictBindCallApply", "Strict Bind, Call, Apply"),
    TS_SWITCH("strictFunctionTypesCheckbox", "tsStrictFunctionTypes", "Strict Function Types"),
    TS_SWITCH("strictPropertyInitCheckbox", "tsStrictPropertyInitialization", "Strict Property Initialization"),
    TS_SWITCH("strictNullChecksCheckbox", "tsStrictNullChecks", "Strict Null Checks"),
    TS_SWITCH("stripInternalCheckbox", "tsStripInternal", "Strip Internal"),
    TS_SWITCH("useDefineForClassFieldsCheckbox", "tsUseDefineForClassFields", "Use Define for Class Fields"),
    TS_SWITCH("useUnknownInCatchVariablesCheckbox", "tsUseUnknownInCatchVariables",
              "Use Unknown in Catch Variables"),
    TS_SWITCH("verbatimModuleSyntaxCheckbox", "tsVerbatimModuleSyntax", "Verbatim Module Syntax"),
};

// CoffeeScript
constexpr auto kCoffeeOutput = settingsItems<kCoffeeOutputStyleChoices>();
constexpr auto kCoffeeTranspiler = settingsItems<kCoffeeTranspilerStyleChoices>();
// The control name minifierStylePopUpButton goes with the key minifierStyle here and in the
// JavaScript and TypeScript tables, while Slim and the user-defined languages pair the same
// control name with htmlMinifierStyle. The control name alone doesn't tell which setting is
// edited.
constexpr LanguageOption kCoffee[] = {
    {"outputStylePopUpButton", "outputStyle", C::popUp, "Output:", kCoffeeOutput},
    {"transpilerStylePopUpButton", "transpilerStyle", C::popUp, "Transpile With:", kCoffeeTranspiler},
    {"minifierStylePopUpButton", "minifierStyle", C::popUp, "Minify:", kEnvironmental},
    SOURCE_MAP_ROW,
};

// Haml
constexpr PopUpItem kHamlFormats[] = {{"XHTML", 0}, {"HTML4", 1}, {"HTML5", 2}};
// The two escaping rows have opposite senses: ticking escapeHTMLCharacters turns escaping on,
// while ticking noEscapeInAttributes turns it off for attributes. Code reading both keys must not
// treat them alike.
constexpr LanguageOption kHaml[] = {
    {"outputFormatPopUpButton", "outputFormat", C::popUp, "Output Format:", kHamlFormats},
    {"unixNewlinesCheckbox", "useUnixNewlines", C::check, "Use Unix Newlines"},
    {"escapeHTMLCheckbox", "escapeHTMLCharacters", C::check, "Escape HTML Characters"},
    {"noEscapeHTMLAttributesCheckbox", "noEscapeInAttributes", C::check, "Do Not Escape HTML in Attributes"},
    {"useDoubleQuotesCheckbox", "useDoubleQuotes", C::check, "Use Double Quotes for Attributes"},
    {"cdataCheckbox", "useCDATA", C::check, "Wrap With CDATA"},
    CACHE_BUSTER_ROW,
    HTML_MINIFIER_ROW("htmlMinifierStylePopUpButton"),
};

// Pug
constexpr auto kPugOutput = settingsItems<kPugOutputStyleChoices>();
constexpr LanguageOption kPug[] = {
    {"outputStylePopUpButton", "outputStyle", C::popUp, "Output Style:", kPugOutput},
    {"debugInfoCheckbox", "compileDebug", C::check, "Compile With Debug Information"},
    CACHE_BUSTER_ROW,
    HTML_MINIFIER_ROW("htmlMinifierStylePopUpButton"),
};

// Slim
constexpr auto kSlimOutput = settingsItems<kSlimOutputStyleChoices>();
// Slim counts HTML as 0 and XHTML as 1, whereas Haml has XHTML as 0, though both store the choice
// under outputFormat. The two item lists can't be merged without changing the meaning of stored
// values.
constexpr PopUpItem kSlimFormats[] = {{"HTML", 0}, {"XHTML", 1}, {"XML", 2}};
constexpr LanguageOption kSlim[] = {
    {"outputStylePopUpButton", "outputStyle", C::popUp, "Output Style:", kSlimOutput},
    {"outputFormatPopUpButton", "outputFormat", C::popUp, "Output Format:", kSlimFormats},
    {"railsCompatCheckbox", "railsCompatible", C::check, "Rails Compatible"},
    {"compileOnlyCheckbox", "compileOnly", C::check, "Compile Only"},
    {"logiclessCheckbox", "logicless", C::check, "Logic-Less Mode"},
    CACHE_BUSTER_ROW,
    HTML_MINIFIER_ROW("minifierStylePopUpButton"),
};

// Kit
constexpr LanguageOption kKit[] = {
    CACHE_BUSTER_ROW,
    HTML_MINIFIER_ROW("minifyPopUpButton"),
};

// Markdown
constexpr auto kMarkdownStyles = settingsItems<kMarkdownOutputStyleChoices>();
// The values have gaps: 1, 5, 7, 8 and 10 have no item in this pop-up. A new format needs a number
// that suits the code reading the setting, not simply the next position in the list.
constexpr PopUpItem kMarkdownFormats[] = {
    {"HTML", 0},  {"LaTeX", 2}, {"LaTeX (Memoir)", 3}, {"LaTeX (Beamer)", 4}, {"Flat OpenDocument", 6},
    {"MultiMarkdown", 9}, {"OpenDocument", 11}, {"TextBundle", 12}, {"TextBundle (Compressed)", 13},
    {"EPUB", 14}};
constexpr PopUpItem kCriticStyles[] = {
    {"Leave Alone", 0}, {"Accept All Changes", 1}, {"Reject All Changes", 2}};
// Output style and output format are separate settings with separate keys, so choosing LaTeX as
// the format leaves the stored style as it was.
constexpr LanguageOption kMarkdown[] = {
    {"outputStylePopUpButton", "outputStyle", C::popUp, "Output:", kMarkdownStyles},
    {"outputFormatPopUpButton", "outputFormat", C::popUp, "Format:", kMarkdownFormats},
    {"criticStylePopUpButton", "criticStyle", C::popUp, "CriticMarkup:", kCriticStyles},
    {"enableFootnotesCheckbox", "enableFootnotes", C::check, "Footnotes"},
    {"enableLabelsCheckbox", "enableLabels", C::check, "Labels on Headings"},
    {"enableSmartQuotesCheckbox", "enableSmartQuotes", C::check, "Smart Quotes"},
    {"maskEmailsCheckbox", "maskEmailAddresses", C::check, "Mask E-mail Addresses"},
    {"parseMetadataCheckbox", "parseMetadata", C::check, "Parse Metadata"},
    {"processHTMLCheckbox", "processHTML", C::check, "Markdown Inside HTML"},
    {"randomFootnoteNumbersCheckbox", "randomFootnoteNumbers", C::check, "Random Footnote Numbers"},
    {"useCompatibilityModeCheckbox", "useCompatibilityMode", C::check, "Compatibility Mode"},
    CACHE_BUSTER_ROW,
    HTML_MINIFIER_ROW("htmlMinifierStylePopUpButton"),
};

// JSON
constexpr auto kJSONOutput = settingsItems<kJSONOutputStyleChoices>();
constexpr LanguageOption kJSON[] = {
    {"outputStylePopUpButton", "outputStyle", C::popUp, "Output Style:", kJSONOutput},
    {"orderOutputCheckbox", "orderOutput", C::check, "Sort Keys"},
};

// SVG: two switches here; its plug-ins are the pane's own list.
constexpr LanguageOption kSVG[] = {
    {"prettyPrintedCheckbox", "prettyPrinted", C::check, "Pretty-Print Output"},
    {"useMultipassCheckbox", "useMultipass", C::check, "Multiple Passes"},
};

// Images. The WebP preset pop-ups are the panes' own (not bound).
#define WEBP_RGB_ROW(key) {"webpRGBQualitySlider", key, C::slider, "RGB Quality:", {}, OptionTarget::languageDefaults, 0, "doubleToInt", 1, 100, SliderText::percent, "webpRGBQualitySliderLabel"}
constexpr PopUpItem kJPGFormats[] = {{"Keep Original Encoding", 0}, {"Baseline", 1}, {"Progressive", 2}};
// The quality slider runs from 1 to 100 and uses percentLossless, so its label reads "99%" at 99
// and "100% (Lossless)" at 100. The last string of a slider row names the label that shows this
// text. The WebP row below it uses plain percent, so its 100 reads "100%".
constexpr LanguageOption kJPG[] = {
    {"outputFormatPopUpButton", "outputFormat", C::popUp, "Output Format:", kJPGFormats},
    {"qualitySlider", "quality", C::slider, "Quality:", {}, OptionTarget::languageDefaults, 0, "doubleToInt", 1, 100,
     SliderText::percentLossless, "qualityLabel"},
    WEBP_RGB_ROW("webpRGBQuality"),
};
// Numbering starts at 1, so no item matches a stored 0.
constexpr PopUpItem kPNGOptimizers[] = {{"PNGQuant (Lossy)", 1}, {"OptiPNG (Lossless)", 2}};
// Quality uses the plain percent style here, unlike JPEG, so 100 isn't labelled lossless. Whether
// the result is lossy is a matter of the optimizer chosen in the first row.
constexpr LanguageOption kPNG[] = {
    {"optimizerTypePopUpButton", "optimizerType", C::popUp, "Optimizer:", kPNGOptimizers},
    {"qualitySlider", "quality", C::slider, "Quality:", {}, OptionTarget::languageDefaults, 0, "", 1, 100,
     SliderText::percent, "qualityLabel"},
    WEBP_RGB_ROW("webpRGBQuality"),
};
// JPEG, PNG and GIF all pass the same key to the macro, but each table belongs to its own
// language's pane.
constexpr LanguageOption kGIF[] = {
    WEBP_RGB_ROW("webpRGBQuality"),
};
// Written out instead of using WEBP_RGB_ROW because the slider, its label and the key all have
// other names here: rgbQuality, where the other image formats use webpRGBQuality.
constexpr LanguageOption kWebP[] = {
    {"rgbQualitySlider", "rgbQuality", C::slider, "RGB Quality:", {}, OptionTarget::languageDefaults, 0, "doubleToInt", 1,
     100, SliderText::percent, "rgbQualitySliderLabel"},
};

// User-defined languages: the chosen extension's switches.
constexpr LanguageOption kUser[] = {
    CACHE_BUSTER_ROW,
    HTML_MINIFIER_ROW("minifierStylePopUpButton"),
};

// Titles are arrays even when there is just one, so that contentOf() can return every pane's
// titles as the same kind of span.
constexpr const char* kLessSections[] = {"Less Options"};
constexpr const char* kSassSections[] = {"Sass Options"};
constexpr const char* kStylusSections[] = {"Stylus Options"};
constexpr const char* kCSSSections[] = {"CSS Options"};
constexpr const char* kJSSections[] = {"JavaScript Options"};
// The one pane with two titles. Its table is also the one whose rows carry a closing 1, on the
// compiler options, so the order of these titles should be kept in step with those rows.
constexpr const char* kTSSections[] = {"TypeScript Options", "Compiler Options"};
constexpr const char* kCoffeeSections[] = {"CoffeeScript Options"};
constexpr const char* kHamlSections[] = {"Haml Options"};
constexpr const char* kPugSections[] = {"Pug Options"};
constexpr const char* kSlimSections[] = {"Slim Options"};
constexpr const char* kKitSections[] = {"Kit Options"};
constexpr const char* kMarkdownSections[] = {"Markdown Options"};
constexpr const char* kJSONSections[] = {"JSON Options"};
constexpr const char* kSVGSections[] = {"SVG Options"};
constexpr const char* kGIFSections[] = {"GIF Options"};
constexpr const char* kJPGSections[] = {"JPEG Options"};
constexpr const char* kPNGSections[] = {"PNG Options"};
constexpr const char* kWebPSections[] = {"WebP Options"};
constexpr const char* kUserSections[] = {"User-Defined Languages"};


// Each pane's sections and options.
struct PaneContent {
    // Both spans only point at the tables. That holds up because the tables are namespace-scope
    // constants that exist for the whole run; a span over a local array would dangle as soon as
    // contentOf() returned.
    std::span<const char* const> sectionTitles;
    std::span<const LanguageOption> options;
};

// Titles and options are paired here by hand, so a new language needs a case with both. There is
// no default label, which lets compilers that check enum switches warn about a language left out.
PaneContent contentOf(LanguageID language) {
    switch (language) {
        case LanguageID::Less: return {kLessSections, kLess};
        case LanguageID::Sass: return {kSassSections, kSass};
        case LanguageID::Stylus: return {kStylusSections, kStylus};
        case LanguageID::CSS: return {kCSSSections, kCSS};
        case LanguageID::JavaScript: return {kJSSections, kJS};
        case LanguageID::TypeScript: return {kTSSections, kTS};
        case LanguageID::CoffeeScript: return {kCoffeeSections, kCoffee};
        case LanguageID::Haml: return {kHamlSections, kHaml};
        case LanguageID::Pug: return {kPugSections, kPug};
        case LanguageID::Slim: return {kSlimSections, kSlim};
        case LanguageID::Kit: return {kKitSections, kKit};
        case LanguageID::Markdown: return {kMarkdownSections, kMarkdown};
        case LanguageID::JSON: return {kJSONSections, kJSON};
        case LanguageID::SVG: return {kSVGSections, kSVG};
        case LanguageID::GIF: return {kGIFSections, kGIF};
        case LanguageID::JPG: return {kJPGSections, kJPG};
        case LanguageID::PNG: return {kPNGSections, kPNG};
        case LanguageID::WebP: return {kWebPSections, kWebP};
        case LanguageID::UserDefined: return {kUserSections, kUser};
        case LanguageID::Other: break;
    }
    // Reached for Other and for a value outside the enum. Both spans are then empty, so a language
    // with a pane code but no tables still gets a spec, just without titles or rows.
    return {};
}

// Every language with a pane and a settings category, in category order.
const std::vector<LanguagePaneSpec>& panes() {
    // Built once, on the first call, and the language guarantees that concurrent first calls wait
    // for it. Callers keep pointers to the elements, so the vector must stay static and const;
    // returning a copy would leave those pointers dangling.
    static const std::vector<LanguagePaneSpec> specs = [] {
        std::vector<LanguagePaneSpec> out;
        for (const LanguageWindowRow& window : languageWindowRows()) {
            const LanguageRow& language = window.language();
            // A language without a pane code gets no spec. This also keeps a null code out of the
            // list, which matters because the codes are later compared as string views.
            if (!language.paneCode) continue;
            const PaneContent content = contentOf(language.id);
            // The braces fill LanguagePaneSpec by position, so this order must follow the order of
            // its members. Swapping two neighbours of the same type would still compile and show
            // the wrong text.
            out.push_back({categoryOfNumber(window.category), language.paneCode, language.defaultsKey, language.name,
                           language.processingTerm, language.fileTypes, language.documentationURL,
                           content.sectionTitles, content.options});
        }
        // Sorting happens before the list is handed out, since moving elements later would change
        // what kept pointers refer to. std::sort isn't stable, so two specs with the same category
        // could end up in either order.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.category < b.category; });
        return out;
    }();
    return specs;
}


}  // namespace

// Starts from the bare number and adds a suffix by style. The value isn't clamped, so the caller's
// slider range decides what can appear: -5 with percent gives "-5%".
std::string sliderValueText(SliderText style, int value) {
    std::string n = std::to_string(value);
    switch (style) {
        case SliderText::number:
            return n;
        case SliderText::percent:
            return n + "%";
        case SliderText::percentLossless:
            // Only exactly 100 earns the note, so 99 gives "99%". The inner parentheses are needed
            // because + binds tighter than the conditional operator.
            return n + "%" + (value == 100 ? " (Lossless)" : "");
        case SliderText::percentOff:
            // The note marks the low end this time: 0 gives "0% (Off)" and 1 gives "1%".
            return n + "%" + (value == 0 ? " (Off)" : "");
        case SliderText::numberOff:
            return n + (value == 0 ? " (Off)" : "");
    }
    // Catches a style value outside the enum, which then shows as the plain number.
    return n;
}

// The span looks into the static list, so it stays valid for the rest of the run and needs no
// copy.
std::span<const LanguagePaneSpec> languagePaneSpecs() { return panes(); }

// Searches from the start and compares the full text, case included, so "TS" is found where "ts"
// is not. Callers must check for null, which is the answer for an unknown code.
const LanguagePaneSpec* languagePaneSpecForCode(std::string_view code) {
    const std::vector<LanguagePaneSpec>& specs = panes();
    auto it = std::find_if(specs.begin(), specs.end(), [code](const LanguagePaneSpec& s) { return code == s.code; });
    // The address is that of the element in the shared list, so the same code gives the same
    // pointer on each call and the caller must not delete it.
    return it == specs.end() ? nullptr : &*it;
}

}  // namespace pelorin
