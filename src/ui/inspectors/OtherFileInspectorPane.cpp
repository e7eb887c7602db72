/*
 * Fills one options section from the selected files of this kind and writes the user's choices
 * back to all of them. mainContentViews does the reading: it takes the first file's values as the
 * reference, compares every file with them and shows differing values as a mixed box or an empty
 * pop-up. The output section and footer come from the host, which mainContentViews sets up on each
 * call and which may ask for a placeholder instead of the options. The selection is read anew for
 * each fill and each user action, so no file pointers are kept.
 */
#include "ui/inspectors/OtherFileInspectorPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "platform/Paths.h"
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/InspectorBottomBarView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorPaneText.h"
#include "ui/kit/EnumChoices.h"
#include "ui/kit/LinkButton.h"

namespace pelorin {

namespace {

// Keeps the host's order and skips items of other kinds; the first file found is the one
// mainContentViews compares the rest with.
std::vector<LPFileOTHER*> selectedOtherFiles(const FileInspectorPane& host) {
    std::vector<LPFileOTHER*> files;
    for (LPFilesystemItem* item : host.selectedItems())
        if (auto* file = dynamic_cast<LPFileOTHER*>(item)) files.push_back(file);
    return files;
}

}  // namespace

QString OtherFileInspectorPane::singleFileTitle(const std::optional<std::string>& path) {
    if (!path) return "Generic File";
    // The extension as the file is named, so "index.html" reads "html File";
    // a file without one reads " File".
    return QString::fromStdString(pathExtension(*path)) + " File";
}

OtherFileInspectorPane::OtherFileInspectorPane(FileInspectorPane& host)
    : FileInspectorChildPane(paneName, host), section_(own(new InspectorPaneSectionView)) {
    setTopPaddingForScrollablePanes(topPaddingForSinglePane);
    section_->setObjectName("fileOptionsSectionView");
    section_->setMarginBottom(0);
    cacheBuster_ = new QCheckBox("Run Cache Buster", section_);
    cacheBuster_->setObjectName("cacheBusterCheckbox");
    minify_ = new QComboBox(section_);
    minify_->setObjectName("minifyPopUpButton");
    // The same items as every other pane's choice of environments.
    for (const OptionItem& item : inspectorChoiceItems(kEnvironmentalBoolChoices)) {
        // Separators take an index too, so an item's position is not its tag; the tag is stored as
        // item data and looked up with findData. The count check keeps a separator from standing
        // at the top.
        if (item.separatorBefore && minify_->count() > 0) minify_->insertSeparator(minify_->count());
        minify_->addItem(QString::fromStdString(item.title), QVariant::fromValue<qlonglong>(item.tag));
        if (!item.toolTip.empty())
            minify_->setItemData(minify_->count() - 1, QString::fromStdString(item.toolTip), Qt::ToolTipRole);
    }
    hooks_ = LinkButton::linkButton("Edit Hooks…", Qt::AlignLeft | Qt::AlignVCenter, std::nullopt, section_);
    hooks_->setObjectName("editHooksLinkButton");
    auto* layout = new QFormLayout(section_);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(10);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The inspector is narrow: the caption stands above its pop-up, whose
    // longest item would otherwise leave it no room.
    layout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    layout->setLabelAlignment(Qt::AlignLeft);
    layout->addRow(InspectorPaneText::caption("Minify HTML:", section_), minify_);
    layout->addRow(QString(), cacheBuster_);
    layout->addRow(QString(), hooks_);
    // Neither activated nor clicked is emitted by setCurrentIndex or setCheckState, so filling the
    // controls in mainContentViews writes nothing to the files.
    QObject::connect(minify_, &QComboBox::activated, this, [this](int) { minifyPopUpButtonAction(); });
    QObject::connect(cacheBuster_, &QCheckBox::clicked, this, [this] { cacheBusterCheckboxAction(); });
    // The service is looked up at the click, and without one the link does nothing.
    QObject::connect(hooks_, &LinkButton::triggered, this, [this] {
        if (parentController().services().showProjectSettings)
            parentController().services().showProjectSettings(hooksCategory);
    });
}

std::vector<InspectorPaneSectionView*> OtherFileInspectorPane::mainContentViews() {
    const std::vector<LPFileOTHER*> files = selectedOtherFiles(parentController());
    if (files.empty()) return {};
    LPFileOTHER* first = files.front();
    const std::size_t n = files.size();
    if (n == 1) {
        section_->setTitle(singleFileTitle(first->inputFullPath()));
    } else {
        section_->setTitle(FileInspectorPane::formattedCount(static_cast<std::int64_t>(n)) + " Files");
    }

    const std::int64_t action = first->outputAction().value_or(0);
    const bool locks = first->outputFlagsHas(OutputFlag::pathChosenByUser);
    const bool busting = first->shouldRunCacheBuster().value_or(false);
    std::int64_t style = first->htmlMinifierStyle().value_or(0);
    if (style < 0 || style > 3) style = 0;
    bool sameBusting = true;
    bool sameMinifier = true;
    bool sameAction = true;
    bool anyProcessed = false;
    for (LPFileOTHER* file : files) {
        // The raw optionals are compared, so an unset value differs from false: one file with no
        // stored choice already gives a partly checked box. The minifier style works the same way,
        // and unset selects no item.
        if (file->shouldRunCacheBuster() != std::optional<bool>(busting)) sameBusting = false;
        if (file->htmlMinifierStyle() != std::optional<std::int64_t>(style)) sameMinifier = false;
        // Here unset does count as 0. With actions 1 and unset, action is 1 and own becomes 0, so
        // sameAction turns false and anyProcessed true.
        const std::int64_t own = file->outputAction().value_or(0);
        if (own != action) sameAction = false;
        if (own == 0) anyProcessed = true;
    }
    // A stored style outside the known ones selects nothing.
    if (first->htmlMinifierStyle() && (*first->htmlMinifierStyle() < 0 || *first->htmlMinifierStyle() > 3))
        sameMinifier = false;
    minify_->setCurrentIndex(sameMinifier ? minify_->findData(QVariant::fromValue<qlonglong>(style)) : -1);
    // Tristate is on only while the box has to show the mixed state; otherwise a click would cycle
    // through it.
    cacheBuster_->setTristate(!sameBusting);
    cacheBuster_->setCheckState(sameBusting ? (busting ? Qt::Checked : Qt::Unchecked) : Qt::PartiallyChecked);

    SharedOutputSectionRequest request;
    request.firstFileAction = action;
    request.firstFileLocksOutputPath = locks;
    request.allFilesHaveSameAction = sameAction;
    request.atLeastOneFileHasCompileAction = anyProcessed;
    request.processingTerm = ProcessingTerm::process;
    request.filesCount = static_cast<std::int64_t>(n);
    const FileInspectorPane::OutputSectionResult result =
        parentController().configureSharedOutputSection(first, request);
    parentController().configureSharedFooter(*this, QString::fromStdString(result.suggestedButtonTitle));
    if (result.shouldUseOptionsPlaceholderPane) {
        InspectorPaneSectionView* placeholder = parentController().processingOptionsPlaceholderView();
        placeholder->setBadgeString(std::nullopt);
        // The placeholder stands where the options would, under the same title; section_ must have
        // its title by now, which the top of this method sees to.
        placeholder->setTitle(section_->title());
        return {placeholder, parentController().standardOutputSectionView()};
    }
    return {section_, parentController().standardOutputSectionView()};
}

QWidget* OtherFileInspectorPane::footerView() { return parentController().singleButtonFooterView(); }

void OtherFileInspectorPane::didPressPrimaryFooterButton() {
    parentController().compileSelectedFilesAction(ProcessingTerm::process);
}

void OtherFileInspectorPane::minifyPopUpButtonAction() {
    const int index = minify_->currentIndex();
    // Without this check an index of -1 would give an invalid value, which toLongLong turns into
    // 0, a style in the known range.
    if (index < 0) return;
    const std::int64_t tag = minify_->itemData(index).toLongLong();
    for (LPFileOTHER* file : selectedOtherFiles(parentController()))
        if (file->htmlMinifierStyle() != std::optional<std::int64_t>(tag))
            file->setHtmlMinifierStyle(std::optional<std::int64_t>(tag));
}

void OtherFileInspectorPane::cacheBusterCheckboxAction() {
    // A click on a partly checked box moves it to checked, so a mixed selection is switched on for
    // every file.
    const bool on = cacheBuster_->checkState() == Qt::Checked;
    // The files agree from here on, so the mixed state is taken away.
    cacheBuster_->setTristate(false);
    cacheBuster_->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    for (LPFileOTHER* file : selectedOtherFiles(parentController())) file->setShouldRunCacheBuster(on);
}

}  // namespace pelorin
