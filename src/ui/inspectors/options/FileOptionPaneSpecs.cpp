/*
 * Builds the fixed tables from which the file option panes are made: which pane serves which file
 * classes, its pages, its sections, and the controls over each model attribute. The small builders
 * at the top each make one descriptor or section, makeSpecs() puts them together into one row per
 * pane, and fileOptionPaneSpecs() runs it once and hands out the same list from then on. Nothing
 * here reads a selection or writes to a model object; the rows only name attributes by key and
 * controls by outlet. Two parts stand beside the rows: the SVG plugin list with its bit numbers,
 * and webpPresetItems(), which joins the user's own presets to a built-in preset menu when it is
 * called.
 */
#include "ui/inspectors/options/FileOptionPaneSpecs.h"

#include <algorithm>

#include "model/Entities.h"
#include "ui/kit/EnumChoices.h"
#include "ui/kit/LanguageWindow.h"

namespace pelorin {

namespace {

using Items = std::vector<OptionItem>;

// The inspector pane of a language's files.
std::string paneOf(LanguageID language) { return languageWindowRow(language)->inspectorPane; }

// The file classes of a language's kinds, in the order of their bits.
std::vector<std::string> entitiesOf(LanguageID language) {
    // Collected from the file type table, so a new kind of an existing language reaches its pane
    // without a change here. Nothing removes duplicates; a class named twice would do no harm in
    // fileOptionPaneKeeps(), which stops at the first match.
    std::vector<std::string> entities;
    // Rows without an entity name are passed over; making a string from a null name would be
    // undefined.
    for (const FileTypeRow& row : fileTypeRows())
        if (row.language == language && row.entityName) entities.emplace_back(row.entityName);
    return entities;
}

// The outlet comes before the key in each of these builders. Both are plain strings, so swapping
// them compiles and yields a control bound to an attribute of the wrong name. Fields not set here
// keep the defaults of OptionDescriptor, and callers set them afterwards, as webpExport() does. An
// empty item list is allowed for the same reason.
OptionDescriptor popUp(std::string outlet, std::string key, std::string title, Items items) {
    OptionDescriptor d;
    d.outlet = std::move(outlet);
    d.key = std::move(key);
    d.kind = OptionControlKind::popUp;
    d.title = std::move(title);
    d.items = std::move(items);
    return d;
}

// A pop-up over an attribute that holds when a step runs (never, always,
// production builds only, development builds only).
OptionDescriptor whenPopUp(std::string outlet, std::string key, std::string title) {
    OptionDescriptor d = popUp(std::move(outlet), std::move(key), std::move(title), environmentalBoolItems());
    // This is what sets it apart from a plain pop-up with the same items: the agreement rule has
    // to fit attributes of this kind. Build such controls with whenPopUp() rather than popUp(), or
    // the default rule stays in force.
    d.agreement = OptionAgreement::environmentalBool;
    return d;
}

// Makes no item list and no range. The title is the text of the box itself, which is why these
// titles carry no colon while those of most pop-ups and the sliders do.
OptionDescriptor checkBox(std::string outlet, std::string key, std::string title) {
    OptionDescriptor d;
    d.outlet = std::move(outlet);
    d.key = std::move(key);
    d.kind = OptionControlKind::checkBox;
    d.title = std::move(title);
    return d;
}

// Covers 0 to 100, which all the quality attributes here share. The last argument is the outlet of
// the label that goes with the slider, not a visible text. The value for a missing attribute is
// left at its default, so each caller sets absentValue itself: 75 for WebP quality, 100 for PNG
// and JPEG.
OptionDescriptor slider(std::string outlet, std::string key, std::string title, std::string label) {
    OptionDescriptor d;
    d.outlet = std::move(outlet);
    d.key = std::move(key);
    d.kind = OptionControlKind::slider;
    d.title = std::move(title);
    d.minimum = 0;
    d.maximum = 100;
    d.valueLabelOutlet = std::move(label);
    return d;
}

// The JavaScript and TypeScript rows both take their "bundleFormat" items from here, so the two
// menus cannot drift apart. Each call returns a list of its own.
Items bundleFormats() { return inspectorChoiceItems(kBundleFormatChoices); }

// The post-processing every page file shares.
std::vector<OptionDescriptor> pagePostProcessing(const char* minifierOutlet) {
    // The attribute keys are the same for all callers, but the outlet of the minify menu differs:
    // "minifierStylePopUpButton" for Slim, "htmlMinifierStylePopUpButton" for Markdown and Haml,
    // "minifyPopUpButton" for Kit. The name must not be null, as it is turned into a string.
    return {whenPopUp(minifierOutlet, "htmlMinifierStyle", "Minify HTML:"),
            checkBox("cacheBusterCheckbox", "shouldRunCacheBuster", "Run Cache Buster")};
}

// Gives the section the object name "fileOptionsSectionView". The raster image rows do not use
// this helper, because their first section is called "optionsSectionView"; code that finds
// sections by name has to know both.
FileOptionSection options(std::string title, std::vector<OptionDescriptor> controls) {
    return {"fileOptionsSectionView", std::move(title), std::move(controls)};
}

// Page titles in page order; page 0 is the options page. Rows that pass an empty list instead
// describe a pane of a single page. The vector is built during static initialisation, so
// makeSpecs() must not be reached from the initialiser of a static object in another source file,
// where this one might not exist yet.
const std::vector<std::string> kLinkedPanes{"Options", "Linked Files"};

// The WebP export of a PNG, JPEG or GIF: its preset and RGB quality.
FileOptionSection webpExport(bool forGif) {
    // The items are left empty here and assigned below, since the list depends on the image
    // format.
    OptionDescriptor preset = popUp("webpPresetPopUpButton", "webpOptimizationPresetUUID", "WebP Preset:", {});
    // All presets carry the number 0; the string at the end is what tells them apart and is the
    // kind of value the attribute holds. "Do Not Create a WebP Image" has to stay first, because
    // the WebP row further down erases the first item without looking at it.
    preset.items = {{0, "Do Not Create a WebP Image", "No WebP version of this image will be generated when this is selected.", false, "lppnwebp-none"},
                    {0, "Default", "WebP's default, lossy optimization settings.", true, "lppnwebp-default"},
                    {0, "Lossless", "Optimization with no loss in image quality. Unlikely to significantly reduce file size.", false, "lppnwebp-lossless"}};
    // A GIF is offered three presets, the other formats eight. The flag on "Photo" sets a
    // separator between the general presets and those for a type of picture.
    if (!forGif) {
        const Items more{{0, "Photo", "Best for outdoor photos with natural lighting.", true, "lppnwebp-photo"},
                         {0, "Picture", "Best for indoor photos, such as portraits.", false, "lppnwebp-picture"},
                         {0, "Drawing", "Best for hand or line drawings with high contrast ratios.", false, "lppnwebp-drawing"},
                         {0, "Icon", "Best for small-sized, colorful images.", false, "lppnwebp-icon"},
                         {0, "Text", "Best for images that contain mostly text.", false, "lppnwebp-text"}};
        preset.items.insert(preset.items.end(), more.begin(), more.end());
    }
    OptionDescriptor quality = slider("webpRGBQualitySlider", "webpRGBQuality", "RGB Quality:", "webpRGBQualitySliderLabel");
    quality.titleOutlet = "webpRGBQualityTitle";
    // Applies when a file has no quality of its own stored, and is lower than the 100 used by the
    // PNG and JPEG sliders.
    quality.absentValue = 75;
    // Ties the slider to the preset menu above it. The key must be the key of that menu and the
    // value one of its ids; if either is renamed alone, the slider no longer follows the choice of
    // "no WebP image".
    quality.enabling = OptionEnabling{"webpOptimizationPresetUUID", {Value("lppnwebp-none")}};
    // The order of the two controls is relied on: the WebP row reaches the preset as options[0]
    // and the quality as options[1].
    return {"webpSectionView", "WebP Options", {preset, quality}};
}

// Each row is filled by position: pane name, controller name, file classes, title, processing
// term, page titles, kind, sections, and for JSON and Haml a further number. A field added in the
// middle of the struct would shift all of them. The term follows the work done: CSS, JavaScript
// and JSON are processed, images are optimised, and the remaining languages are compiled.
std::vector<FileOptionPaneSpec> makeSpecs() {
    std::vector<FileOptionPaneSpec> specs;

    // Stylesheets.
    specs.push_back(
        {paneOf(LanguageID::CSS),
         "CSSFileInspectorController",
         entitiesOf(LanguageID::CSS),
         "CSS",
         ProcessingTerm::process,
         kLinkedPanes,
         FileOptionPaneKind::options,
         {options("CSS", {whenPopUp("cssoStylePopUpButton", "cssoStyle", "Minify:"),
                          whenPopUp("purgeCSSStylePopUpButton", "purgeCSSStyle", "PurgeCSS:"),
                          whenPopUp("sourceMapStylePopUpButton", "sourceMapStyle", "Source Map:"),
                          checkBox("combineImportsCheckbox", "combineImports", "Combine @import Statements"),
                          checkBox("autoprefixerCheckbox", "shouldRunAutoprefixer", "Run Autoprefixer")})}});
    // The four stylesheet rows use the same keys for minifying, PurgeCSS, source maps and
    // Autoprefixer, so a change to one of these keys has to be made in all four and in the model.
    // Only the order of the controls and the language's own options differ.
    specs.push_back(
        {paneOf(LanguageID::Sass),
         "SassFileInspectorController",
         entitiesOf(LanguageID::Sass),
         "Sass",
         ProcessingTerm::compile,
         kLinkedPanes,
         FileOptionPaneKind::options,
         {options("Sass", {popUp("outputStylePopUpButton", "outputStyle",
                                 "Output Style:", inspectorChoiceItems(kSassOutputStyleChoices)),
                           whenPopUp("sourceMapStylePopUpButton", "sourceMapStyle", "Source Map:"),
                           whenPopUp("purgeCSSStylePopUpButton", "purgeCSSStyle", "PurgeCSS:"),
                           whenPopUp("cssoStylePopUpButton", "cssoStyle", "Minify:"),
                           checkBox("emitCharsetCheckbox", "emitCharset", "Emit @charset Declaration"),
                           checkBox("autoprefixerCheckbox", "shouldRunAutoprefixer", "Run Autoprefixer")})}});
    // In the lists written out here, the number before each label is the attribute's value and the
    // label is only shown. Items may be moved or renamed freely, but giving "Parens" another
    // number than 2 would change what files already holding 2 mean.
    specs.push_back(
        {paneOf(LanguageID::Less),
         "LessFileInspectorController",
         entitiesOf(LanguageID::Less),
         "Less",
         ProcessingTerm::compile,
         kLinkedPanes,
         FileOptionPaneKind::options,
         {options("Less",
                  {popUp("outputStylePopUpButton", "outputStyle",
                         "Output Style:", inspectorChoiceItems(kLessOutputStyleChoices)),
                   popUp("mathStylePopUpButton", "mathStyle",
                         "Math:", {{0, "Parens Division"}, {1, "Always"}, {2, "Parens"}}),
                   popUp("rewriteURLStylePopUpButton", "rewriteURLStyle",
                         "Rewrite URLs:", {{0, "Off"}, {1, "All"}, {2, "Local"}}),
                   whenPopUp("sourceMapStylePopUpButton", "sourceMapStyle", "Source Map:"),
                   whenPopUp("purgeCSSStylePopUpButton", "purgeCSSStyle", "PurgeCSS:"),
                   whenPopUp("cssoStylePopUpButton", "cssoStyle", "Minify:"),
                   checkBox("allowInsecureImportsCheckbox", "allowInsecureImports", "Allow Insecure Imports"),
                   checkBox("autoprefixerCheckbox", "shouldRunAutoprefixer", "Run Autoprefixer"),
                   checkBox("strictImportsCheckbox", "strictImports", "Strict Imports"),
                   checkBox("strictUnitsCheckbox", "strictUnits", "Strict Units"),
                   checkBox("enableJavascriptCheckbox", "enableJavascript", "Allow Inline JavaScript")})}});
    // The output style items come from a choice table shared through inspectorChoiceItems(), while
    // the debug items are spelled out in place, so only the latter have to be kept in step with
    // the model by hand.
    specs.push_back(
        {paneOf(LanguageID::Stylus),
         "StylusFileInspectorController",
         entitiesOf(LanguageID::Stylus),
         "Stylus",
         ProcessingTerm::compile,
         kLinkedPanes,
         FileOptionPaneKind::options,
         {options("Stylus",
                  {popUp("outputStylePopUpButton", "outputStyle",
                         "Output Style:", inspectorChoiceItems(kStylusOutputStyleChoices)),
                   popUp("debugStylePopUpButton", "debugStyle",
                         "Debug Info:", {{0, "None"}, {1, "Line Numbers"}, {2, "Firebug"}, {3, "Both"}}),
                   whenPopUp("sourceMapStylePopUpButton", "sourceMapStyle", "Source Map:"),
                   whenPopUp("purgeCSSStylePopUpButton", "purgeCSSStyle", "PurgeCSS:"),
                   whenPopUp("cssoStylePopUpButton", "cssoStyle", "Minify:"),
                   checkBox("importCSSCheckbox", "importCSS", "Include Imported CSS Files"),
                   checkBox("resolveRelativeURLSCheckbox", "resolveRelativeURLS", "Resolve Relative URLs"),
                   checkBox("autoprefixerCheckbox", "shouldRunAutoprefixer", "Run Autoprefixer")})}});

    // Scripts.
    specs.push_back({paneOf(LanguageID::JavaScript), "JavascriptFileInspectorController", entitiesOf(LanguageID::JavaScript), "JavaScript",
                     ProcessingTerm::process, kLinkedPanes, FileOptionPaneKind::scriptLinks,
                     {options("JavaScript", {popUp("syntaxCheckerStylePopUpButton", "syntaxCheckerStyle", "Check Syntax With:",
                                                   {{0, "None"}, {3, "ESLint"}}),
                                             popUp("transpilerStylePopUpButton", "transpilerStyle", "Transpile With:",
                                                   inspectorChoiceItems(kJSTranspilerStyleChoices)),
                                             popUp("bundleFormatPopUpButton", "bundleFormat", "Bundle With Rollup:", bundleFormats()),
                                             whenPopUp("minifierStylePopUpButton", "minifierStyle", "Minify With Terser:"),
                                             whenPopUp("sourceMapStylePopUpButton", "sourceMapStyle", "Source Map:")})}});
    // Has the scriptLinks kind, as JavaScript does and no other row, which is what brings in the
    // prepended and appended files. Unlike the JavaScript row it offers no syntax checker and no
    // bundling, and its transpiler menu comes from a choice table of its own.
    specs.push_back({paneOf(LanguageID::CoffeeScript), "CoffeescriptFileInspectorController", entitiesOf(LanguageID::CoffeeScript),
                     "CoffeeScript", ProcessingTerm::compile, kLinkedPanes, FileOptionPaneKind::scriptLinks,
                     {options("CoffeeScript", {popUp("outputStylePopUpButton", "outputStyle", "Output Style:",
                                                     inspectorChoiceItems(kCoffeeOutputStyleChoices)),
                                               popUp("transpilerStylePopUpButton", "transpilerStyle", "Transpile Output With",
                                                     inspectorChoiceItems(kCoffeeTranspilerStyleChoices)),
                                               whenPopUp("minifierStylePopUpButton", "minifierStyle", "Minify With Terser:"),
                                               whenPopUp("sourceMapStylePopUpButton", "sourceMapStyle", "Source Map:")})}});
    // The numbers belong to one attribute each and are neither positions nor shared codes.
    // "ES2015" is 4 as a module type but 2 as a target, while "ESNext" is 5 in both; in the module
    // menu "NodeNext" is 7 yet stands after "Node20", which is 10. Copying an item from one list
    // to the other can therefore store a different choice than its label says. The second section
    // keeps bundling and minifying apart from the compiler's own options.
    specs.push_back(
        {paneOf(LanguageID::TypeScript),
         "TypescriptFileInspectorController",
         entitiesOf(LanguageID::TypeScript),
         "TypeScript",
         ProcessingTerm::compile,
         kLinkedPanes,
         FileOptionPaneKind::options,
         {options("TypeScript",
                  {popUp("outputModuleTypePopUpButton", "moduleType", "Module:",
                         {{0, "CommonJS"},
                          {4, "ES2015"},
                          {2020, "ES2020"},
                          {2022, "ES2022"},
                          {5, "ESNext"},
                          {6, "Node16", "", true},
                          {9, "Node18"},
                          {10, "Node20"},
                          {7, "NodeNext"},
                          {8, "Preserve"}}),
                   popUp("ECMAScriptVersionPopUpButton", "targetECMAVersion", "Target:",
                         {{2, "ES2015"},
                          {3, "ES2016"},
                          {4, "ES2017"},
                          {2018, "ES2018"},
                          {2019, "ES2019"},
                          {2020, "ES2020"},
                          {2021, "ES2021"},
                          {2022, "ES2022"},
                          {2023, "ES2023"},
                          {2024, "ES2024"},
                          {2025, "ES2025"},
                          {5, "ESNext"}}),
                   popUp("jsxModePopUpButton", "jsxMode", "JSX:",
                         {{0, "React"},
                          {1, "Preserve"},
                          {2, "React Native"},
                          {3, "React JSX"},
                          {4, "React JSX (Dev)"}}),
                   popUp("moduleResolutionTypePopUpButton", "moduleResolutionType", "Module Resolution:",
                         {{0, "Bundler"}, {2, "Node16"}, {3, "NodeNext"}, {5, "Compiler Default"}}),
                   popUp("moduleDetectionTypePopUpButton", "moduleDetectionType",
                         "Module Detection:", {{0, "Auto"}, {1, "Force"}, {2, "Legacy"}}),
                   whenPopUp("sourceMapStylePopUpButton", "sourceMapStyle", "Source Map:"),
                   checkBox("removeCommentsCheckbox", "removeComments", "Remove Comments"),
                   checkBox("generateDTSFileCheckbox", "createDeclarationFile",
                            "Generate Declaration File (.d.ts)")}),
          {"bundleAndMinifySectionView",
           "Rollup & Terser",
           {popUp("bundleFormatPopUpButton", "bundleFormat", "Bundle:", bundleFormats()),
            whenPopUp("minifierStylePopUpButton", "minifierStyle", "Minify:")}}}});
    // The empty list of page titles makes this a pane of one page, without "Linked Files". The
    // same holds for Haml, SVG and the images.
    specs.push_back({paneOf(LanguageID::JSON),
                     "JsonFileInspectorController",
                     entitiesOf(LanguageID::JSON),
                     "JSON",
                     ProcessingTerm::process,
                     {},
                     FileOptionPaneKind::options,
                     {options("JSON", {popUp("outputStylePopUpButton", "outputStyle",
                                             "Output Style:", inspectorChoiceItems(kJSONOutputStyleChoices)),
                                       checkBox("orderOutputCheckbox", "orderOutput", "Sort Keys")})},
                     52.0});

    // Pages.
    {
        // Built as a named list first so that the shared page controls can be added at its end;
        // the block keeps the name local to this row.
        std::vector<OptionDescriptor> slim{
            popUp("outputStylePopUpButton", "outputStyle",
                  "Output Style:", inspectorChoiceItems(kSlimOutputStyleChoices)),
            popUp("outputFormatPopUpButton", "outputFormat",
                  "Output Format:", {{0, "HTML"}, {1, "XHTML"}, {2, "XML"}}),
            checkBox("railsCompatibleCheckbox", "railsCompatible", "Rails Compatible"),
            checkBox("logiclessCheckbox", "logicless", "Logic-Less Mode"),
            checkBox("compileOnlyCheckbox", "compileOnly", "Compile Only")};
        // The temporary list lives until the loop ends, so its elements can be moved out. They
        // land after the language's own controls in the order pagePostProcessing() gives them:
        // five Slim controls, then "Minify HTML:" and "Run Cache Buster" make seven.
        for (auto& d : pagePostProcessing("minifierStylePopUpButton")) slim.push_back(std::move(d));
        // The list is given away here and must not be used after this statement.
        specs.push_back({paneOf(LanguageID::Slim), "SlimFileInspectorController", entitiesOf(LanguageID::Slim), "Slim", ProcessingTerm::compile,
                         kLinkedPanes, FileOptionPaneKind::options, {options("Slim", std::move(slim))}});
    }
    {
        // The format numbers have gaps and do not rise with the menu: "OpenDocument" is 11 and
        // stands before "MultiMarkdown", which is 9. The menu is ordered by family instead, and
        // the four items flagged true each open a new group, so moving one of them means moving
        // its flag to whichever item then leads the group.
        std::vector<OptionDescriptor> md{
            popUp("outputStylePopUpButton", "outputStyle",
                  "Output:", inspectorChoiceItems(kMarkdownOutputStyleChoices)),
            popUp("outputFormatPopUpButton", "outputFormat", "Format:",
                  {{0, "HTML"},
                   {2, "LaTeX", "", true},
                   {3, "LaTeX (Memoir)"},
                   {4, "LaTeX (Beamer)"},
                   {6, "Flat OpenDocument", "", true},
                   {11, "OpenDocument"},
                   {9, "MultiMarkdown", "", true},
                   {12, "TextBundle"},
                   {13, "TextBundle (Compressed)"},
                   {14, "EPUB", "", true}}),
            popUp("criticStylePopUpButton", "criticStyle", "CriticMarkup:",
                  {{0, "Leave Alone"}, {1, "Accept All Changes"}, {2, "Reject All Changes"}}),
            checkBox("enableFootnotesCheckbox", "enableFootnotes", "Footnotes"),
            checkBox("enableLabelsCheckbox", "enableLabels", "Labels on Headings"),
            checkBox("enableSmartQuotesCheckbox", "enableSmartQuotes", "Smart Quotes"),
            checkBox("maskEmailsCheckbox", "maskEmailAddresses", "Mask E-mail Addresses"),
            checkBox("parseMetadataCheckbox", "parseMetadata", "Parse Metadata"),
            checkBox("processHTMLCheckbox", "processHTML", "Markdown Inside HTML"),
            checkBox("randomFootnoteNumbersCheckbox", "randomFootnoteNumbers", "Random Footnote Numbers"),
            checkBox("useCompatibilityModeCheckbox", "useCompatibilityMode", "Compatibility Mode")};
        // Brings the eleven controls above to thirteen.
        for (auto& d : pagePostProcessing("htmlMinifierStylePopUpButton")) md.push_back(std::move(d));
        specs.push_back({paneOf(LanguageID::Markdown), "MarkdownFileInspectorController", entitiesOf(LanguageID::Markdown), "Markdown",
                         ProcessingTerm::compile, kLinkedPanes, FileOptionPaneKind::options,
                         {options("Markdown", std::move(md))}});
    }
    {
        // The key "outputFormat" is used by several languages with meanings of their own: 0 is
        // XHTML here but HTML for Slim and Markdown, and "Keep Original" for JPEG. A value must
        // never be carried from a file of one language to a file of another.
        std::vector<OptionDescriptor> haml{
            popUp("outputFormatPopUpButton", "outputFormat",
                  "Output Format:", {{0, "XHTML"}, {1, "HTML 4"}, {2, "HTML5"}}),
            checkBox("useUnixNewlinesCheckbox", "useUnixNewlines", "Use Unix Newlines"),
            checkBox("useDoubleQuotesCheckbox", "useDoubleQuotes", "Use Double Quotes for Attributes"),
            checkBox("escapeHTMLCharactersCheckbox", "escapeHTMLCharacters", "Escape HTML Characters"),
            checkBox("noEscapeInAttributesCheckbox", "noEscapeInAttributes",
                     "Do Not Escape HTML in Attributes"),
            checkBox("useCDATACheckbox", "useCDATA", "Wrap With CDATA")};
        for (auto& d : pagePostProcessing("htmlMinifierStylePopUpButton")) haml.push_back(std::move(d));
        specs.push_back({paneOf(LanguageID::Haml), "HamlFileInspectorController", entitiesOf(LanguageID::Haml), "Haml", ProcessingTerm::compile, {},
                         FileOptionPaneKind::options, {options("Haml", std::move(haml))}, 52.0});
    }
    // Has no options of its own, so the shared page controls are the whole section.
    specs.push_back({paneOf(LanguageID::Kit), "KitFileInspectorController", entitiesOf(LanguageID::Kit), "Kit", ProcessingTerm::compile, kLinkedPanes,
                     FileOptionPaneKind::options, {options("Kit", pagePostProcessing("minifyPopUpButton"))}});
    {
        // Uses the same two keys as pagePostProcessing(), written out because the debug check box
        // stands between them and the helper returns them as a pair. A change to the shared
        // controls has to be repeated here.
        std::vector<OptionDescriptor> pug{
            popUp("outputStylePopUpButton", "outputStyle",
                  "Output Style:", inspectorChoiceItems(kPugOutputStyleChoices)),
            whenPopUp("htmlMinifierStylePopUpButton", "htmlMinifierStyle", "Minify HTML:"),
            checkBox("debugInfoCheckbox", "compileDebug", "Compile With Debug Information"),
            checkBox("cacheBusterCheckbox", "shouldRunCacheBuster", "Run Cache Buster")};
        specs.push_back({paneOf(LanguageID::Pug), "PugFileInspectorController", entitiesOf(LanguageID::Pug), "Pug", ProcessingTerm::compile, kLinkedPanes,
                         FileOptionPaneKind::options, {options("Pug", std::move(pug))}});
    }

    // Images.
    specs.push_back(
        {paneOf(LanguageID::SVG),
         "SVGFileInspectorController",
         entitiesOf(LanguageID::SVG),
         "SVG",
         ProcessingTerm::optimize,
         {},
         FileOptionPaneKind::svg,
         {options("SVG", {checkBox("prettyPrintedCheckbox", "prettyPrinted", "Pretty-Print Output"),
                          checkBox("useMultipassCheckbox", "useMultipass", "Multiple Passes")})}});
    {
        // The numbering starts at 1, and the quality slider below refers to these values.
        OptionDescriptor optimizer = popUp("optimizerTypePopUpButton", "optimizerType", "Optimizer:",
                                           {{1, "PNGQuant (Lossy)"}, {2, "OptiPNG (Lossless)"}});
        OptionDescriptor quality = slider("qualitySlider", "quality", "Maximum Quality:", "qualityLabel");
        quality.absentValue = 100;
        // The 2 is "OptiPNG (Lossless)" in the menu above, the choice for which a maximum quality
        // has no meaning. It must be changed together with that item's number.
        quality.enabling = OptionEnabling{"optimizerType", {Value(2)}};
        specs.push_back({paneOf(LanguageID::PNG), "PngFileInspectorController", entitiesOf(LanguageID::PNG), "PNG Optimization Options",
                         ProcessingTerm::optimize, {}, FileOptionPaneKind::rasterImage,
                         {{"optionsSectionView", "PNG Optimization Options", {optimizer, quality}}, webpExport(false)}});
    }
    {
        OptionDescriptor format = popUp("outputFormatPopUpButton", "outputFormat", "Encoding:",
                                        {{0, "Keep Original"}, {1, "Baseline"}, {2, "Progressive"}});
        OptionDescriptor quality = slider("qualitySlider", "quality", "Maximum Quality:", "qualityLabel");
        // Unlike the PNG slider, this one has no enabling rule: quality applies to each of the
        // three encodings.
        quality.absentValue = 100;
        specs.push_back({paneOf(LanguageID::JPG), "JpegFileInspectorController", entitiesOf(LanguageID::JPG), "JPEG Optimization Options",
                         ProcessingTerm::optimize, {}, FileOptionPaneKind::rasterImage,
                         {{"optionsSectionView", "JPEG Optimization Options", {format, quality}}, webpExport(false)}});
    }
    // The first section has a title but no controls. It still takes a place in the list, so the
    // WebP section comes second here just as it does for PNG and JPEG.
    specs.push_back({paneOf(LanguageID::GIF), "GifFileInspectorController", entitiesOf(LanguageID::GIF), "GIF Optimization Options",
                     ProcessingTerm::optimize, {}, FileOptionPaneKind::rasterImage,
                     {{"optionsSectionView", "GIF Optimization Options", {}}, webpExport(true)}});
    {
        // Starts from the form with all eight presets; once the first is erased below, seven
        // remain, from "Default" to "Text". This is a copy, so the edits do not touch the PNG,
        // JPEG and GIF rows.
        FileOptionSection webp = webpExport(false);
        // A WebP file re-encodes itself: the same controls over its own
        // encoding attributes, and no choice of "no WebP image".
        webp.objectName = "optionsSectionView";
        webp.title = "Optimization Options";
        // Relies on the order in webpExport(): index 0 is the preset menu, index 1 the quality
        // slider. Outlet and key must both be replaced, or the control would still be bound to the
        // export attributes.
        webp.options[0].outlet = "optimizationPresetPopUpButton";
        webp.options[0].key = "optimizationPresetUUID";
        webp.options[0].items.erase(webp.options[0].items.begin());
        // "Default" now leads the menu. Its separator divided it from the erased item and would
        // otherwise stand above the first entry.
        webp.options[0].items.front().separatorBefore = false;
        // The range of 0 to 100 and the absent value of 75 are kept from webpExport(); only the
        // names change.
        webp.options[1].outlet = "rgbQualitySlider";
        webp.options[1].key = "rgbQuality";
        webp.options[1].valueLabelOutlet = "rgbQualitySliderLabel";
        webp.options[1].titleOutlet = "rgbQualityTitle";
        // The copied rule names the export preset's key and the id of the erased item, neither of
        // which occurs in this pane, so the slider is left without a condition.
        webp.options[1].enabling.reset();
        specs.push_back({paneOf(LanguageID::WebP), "WebpFileInspectorController", entitiesOf(LanguageID::WebP), "Optimization Options",
                         ProcessingTerm::optimize, {}, FileOptionPaneKind::rasterImage, {webp}});
    }
    // The pane for several image formats at once, named directly because it belongs to no single
    // language. It lists its classes by hand, so a new raster format must be added here as well,
    // and SVG is not among them. With no sections, it has no option controls.
    specs.push_back({"iImage", "ImageFileInspectorController", {"LPFilePNG", "LPFileJPG", "LPFileGIF", "LPFileWEBP"},
                     "Optimization Options", ProcessingTerm::optimize, {}, FileOptionPaneKind::rasterImage, {}});
    return specs;
}

}  // namespace

const std::vector<FileOptionPaneSpec>& fileOptionPaneSpecs() {
    // Made on the first call and never changed afterwards. FileOptionPane holds a reference to its
    // row, which stays valid only because this vector lives on and never grows.
    static const std::vector<FileOptionPaneSpec> specs = makeSpecs();
    return specs;
}

// True if the object is of one of the pane's classes or, through isKindOf(), of a class derived
// from one. A row with no classes keeps nothing.
bool fileOptionPaneKeeps(const FileOptionPaneSpec& spec, const ManagedObject& object) {
    for (const std::string& entity : spec.entities) {
        if (object.isKindOf(entity)) return true;
    }
    return false;
}

const std::vector<SvgPlugin>& svgPlugins() {
    // The number is the plugin's bit, not its place in the list: 33, 35 and 36 are not used, so
    // "removeDimensions", at index 33, has bit 34. Look up by the stored number and never by
    // index. Bits go up to 46, so a mask of them needs a 64-bit type; shifting a 32-bit 1 by 46 is
    // undefined.
    static const std::vector<SvgPlugin> plugins{
        {"cleanupAttrs", 0}, {"removeDoctype", 1}, {"removeXMLProcInst", 2}, {"removeComments", 3},
        {"removeMetadata", 4}, {"removeTitle", 5}, {"removeDesc", 6}, {"removeUselessDefs", 7},
        {"removeEditorsNSData", 8}, {"removeEmptyAttrs", 9}, {"removeHiddenElems", 10}, {"removeEmptyText", 11},
        {"removeEmptyContainers", 12}, {"removeViewBox", 13}, {"cleanupEnableBackground", 14},
        {"minifyStyles", 15}, {"convertStyleToAttrs", 16}, {"convertColors", 17}, {"convertPathData", 18},
        {"convertTransform", 19}, {"removeUnknownsAndDefaults", 20}, {"removeNonInheritableGroupAttrs", 21},
        {"removeUselessStrokeAndFill", 22}, {"removeUnusedNS", 23}, {"cleanupIDs", 24},
        {"cleanupNumericValues", 25}, {"moveElemsAttrsToGroup", 26}, {"moveGroupAttrsToElems", 27},
        {"collapseGroups", 28}, {"removeRasterImages", 29}, {"mergePaths", 30}, {"convertShapeToPath", 31},
        {"sortAttrs", 32}, {"removeDimensions", 34}, {"removeStyleElement", 37}, {"removeXMLNS", 38},
        {"removeScriptElement", 39}, {"inlineStyles", 40}, {"cleanupListOfValues", 41},
        {"removeOffCanvasPaths", 42}, {"reusePaths", 43}, {"sortDefsChildren", 44},
        {"convertEllipseToCircle", 45}, {"mergeStyles", 46}};
    return plugins;
}

// Returns the built-in items in their given order, followed by the custom ones sorted by name.
// Both lists are taken by value, so sorting and moving here leave the caller's copies alone.
// Without custom presets the built-ins come back unchanged.
std::vector<OptionItem> webpPresetItems(std::vector<OptionItem> builtIns, std::vector<CustomWebpPreset> custom) {
    std::vector<OptionItem> items = std::move(builtIns);
    // A preset without a name is sorted under the text it will be shown with. Presets called
    // "Web", nameless and "Art" come out as "Art", "Unknown Preset", "Web". The stable sort keeps
    // presets of equal name in the order they came in, so the menu does not shuffle between calls.
    // The comparison is case-sensitive: "Zoo" precedes "art".
    std::stable_sort(custom.begin(), custom.end(), [](const CustomWebpPreset& a, const CustomWebpPreset& b) {
        return a.name.value_or("Unknown Preset") < b.name.value_or("Unknown Preset");
    });
    bool first = true;
    for (CustomWebpPreset& preset : custom) {
        // As with the built-in presets the number is 0 and the id identifies the item, so two
        // presets of the same name remain distinct choices. Only the first custom item gets a
        // separator, which divides the user's presets from the built-in ones.
        items.push_back({0, preset.name.value_or("Unknown Preset"), {}, first, std::move(preset.id)});
        first = false;
    }
    return items;
}

}  // namespace pelorin
