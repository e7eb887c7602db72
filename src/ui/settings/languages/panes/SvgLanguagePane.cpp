/*
 * Adds a two-column grid of check boxes to the table-driven SVG page and keeps them in step with
 * one stored integer. Showing the page reads the integer and sets the boxes; a click reads it
 * afresh, changes one bit, writes it back and then runs the language setting action. The click
 * handler finds its target through the mode remembered when the page was last shown.
 */
#include "ui/settings/languages/panes/SvgLanguagePane.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

namespace {

// Saved masks depend on the bit numbers, which are not row positions: 33, 35 and 36 have no row,
// so removeDimensions is at index 33 but uses bit 34. Moving a row changes only the layout;
// renumbering it would change what saved masks mean.
constexpr SvgPlugin kPlugins[] = {
    {0, "cleanupAttrs", "cleanupAttrsCheckbox"},
    {1, "removeDoctype", "removeDoctypeCheckbox"},
    {2, "removeXMLProcInst", "removeXMLProcInstCheckbox"},
    {3, "removeComments", "removeCommentsCheckbox"},
    {4, "removeMetadata", "removeMetadataCheckbox"},
    {5, "removeTitle", "removeTitleCheckbox"},
    {6, "removeDesc", "removeDescCheckbox"},
    {7, "removeUselessDefs", "removeUselessDefsCheckbox"},
    {8, "removeEditorsNSData", "removeEditorsNSDataCheckbox"},
    {9, "removeEmptyAttrs", "removeEmptyAttrsCheckbox"},
    {10, "removeHiddenElems", "removeHiddenElemsCheckbox"},
    {11, "removeEmptyText", "removeEmptyTextCheckbox"},
    {12, "removeEmptyContainers", "removeEmptyContainersCheckbox"},
    {13, "removeViewBox", "removeViewBoxCheckbox"},
    {14, "cleanupEnableBackground", "cleanupEnableBackgroundCheckbox"},
    {15, "minifyStyles", "minifyStylesCheckbox"},
    {16, "convertStyleToAttrs", "convertStyleToAttrsCheckbox"},
    {17, "convertColors", "convertColorsCheckbox"},
    {18, "convertPathData", "convertPathDataCheckbox"},
    {19, "convertTransform", "convertTransformCheckbox"},
    {20, "removeUnknownsAndDefaults", "removeUnknownsAndDefaultsCheckbox"},
    {21, "removeNonInheritableGroupAttrs", "removeNonInheritableGroupAttrsCheckbox"},
    {22, "removeUselessStrokeAndFill", "removeUselessStrokeAndFillCheckbox"},
    {23, "removeUnusedNS", "removeUnusedNSCheckbox"},
    {24, "cleanupIDs", "cleanupIDsCheckbox"},
    {25, "cleanupNumericValues", "cleanupNumericValuesCheckbox"},
    {26, "moveElemsAttrsToGroup", "moveElemsAttrsToGroupCheckbox"},
    {27, "moveGroupAttrsToElems", "moveGroupAttrsToElemsCheckbox"},
    {28, "collapseGroups", "collapseGroupsCheckbox"},
    {29, "removeRasterImages", "removeRasterImagesCheckbox"},
    {30, "mergePaths", "mergePathsCheckbox"},
    {31, "convertShapeToPath", "convertShapeToPathCheckbox"},
    {32, "sortAttrs", "sortAttrsCheckbox"},
    {34, "removeDimensions", "removeDimensionsCheckbox"},
    {37, "removeStyleElement", "removeStyleElementCheckbox"},
    {38, "removeXMLNS", "removeXMLNSCheckbox"},
    {39, "removeScriptElement", "removeScriptElementCheckbox"},
    {40, "inlineStyles", "inlineStylesCheckbox"},
    {41, "cleanupListOfValues", "cleanupListOfValuesCheckbox"},
    {42, "removeOffCanvasPaths", "removeOffCanvasPathsCheckbox"},
    {43, "reusePaths", "reusePathsCheckbox"},
    {44, "sortDefsChildren", "sortDefsChildrenCheckbox"},
    {45, "convertEllipseToCircle", "convertEllipseToCircleCheckbox"},
    {46, "mergeStyles", "mergeStyleBlocksCheckbox"},
};

constexpr const char* kMask = "pluginMask";

}  // namespace

// The one being shifted is 64 bits wide because the bits go up to 46. With mask 5, turning bit 1
// on gives 7 and turning bit 2 off gives 1.
std::int64_t SvgLanguagePane::withBit(std::int64_t mask, int bit, bool on) {
    const std::int64_t b = std::int64_t{1} << bit;
    return on ? (mask | b) : (mask & ~b);
}

SvgLanguagePane::SvgLanguagePane(LanguagesSettingsPage& root, SettingsAppController& app)
    : LanguageOptionsPane(root, app, *languagePaneSpecForCode("SVG")) {
    PSSectionView* s = section(0);
    auto* title = new QLabel("Plug-ins:", s);
    title->setObjectName("pluginsLabel");
    s->contentLayout()->addSpacing(6);
    s->contentLayout()->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(4);
    constexpr int kColumns = 2;
    // Rounds up so that an odd count still fits: 44 plug-ins give (44 + 1) / 2 = 22 rows. Boxes
    // run downwards, so box 21 ends the first column and box 22 starts the second.
    const int perColumn = (static_cast<int>(std::size(kPlugins)) + kColumns - 1) / kColumns;
    int i = 0;
    for (const SvgPlugin& plugin : kPlugins) {
        auto* box = new QCheckBox(plugin.name, s);
        box->setObjectName(plugin.outlet);
        grid->addWidget(box, i % perColumn, i / perColumn);
        // The table has static storage, so this pointer and those in boxes_ stay valid.
        const SvgPlugin* p = &plugin;
        // QCheckBox emits clicked for the user's clicks and not for setChecked, so filling the
        // boxes in shownSections writes nothing back.
        QObject::connect(box, &QCheckBox::clicked, box, [this, p](bool on) { pluginClicked(*p, on); });
        boxes_.emplace_back(&plugin, box);
        ++i;
    }
    s->contentLayout()->addLayout(grid);
}

std::vector<PSSectionView*> SvgLanguagePane::shownSections(PSMode mode) {
    mode_ = mode;
    std::shared_ptr<SettingsBindingTarget> target = bindingInfo(mode);
    // No target, or no integer stored, counts as 0 and leaves the boxes unchecked.
    const std::int64_t mask = target ? target->value(kMask).toInteger().value_or(0) : 0;
    for (const auto& [plugin, box] : boxes_) box->setChecked((mask >> plugin->bit) & 1);
    return LanguageOptionsPane::shownSections(mode);
}

void SvgLanguagePane::pluginClicked(const SvgPlugin& plugin, bool on) {
    std::shared_ptr<SettingsBindingTarget> target = bindingInfo(mode_);
    if (!target) return;
    // Starts from the stored mask and not from the boxes, so bits that have no box keep their
    // value.
    const std::int64_t mask = target->value(kMask).toInteger().value_or(0);
    target->setValue(kMask, Value(withBit(mask, plugin.bit, on)));
    // Project mode: asked before the project's SVG files take the new mask.
    languageSettingAction(kMask);
}

}  // namespace pelorin
