/*
 * Adds a preset pop-up to the table-driven options page and keeps it, the stored preset and the
 * quality sliders in step. The constructor places the pop-up in the form, and shownSections()
 * fills it for the mode and starts following the stored value. A choice by the user goes through
 * presetChosen(), which writes the setting, while a change made elsewhere comes back through the
 * observation and refills the pop-up. Both paths end in updateEnabling(), which derives the
 * titles, tool tips and enabled states from the current selections.
 */
#include "ui/settings/languages/panes/ImageLanguagePane.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <string_view>

#include "model/Entities.h"
#include "platform/AlertService.h"
#include "platform/MainLoop.h"
#include "ui/kit/BindingSource.h"
#include "ui/kit/HelpButton.h"
#include "ui/kit/WidgetExtensions.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/languages/panes/WebpPresetStore.h"

namespace pelorin {

namespace {

// The comparison through string_view is by characters; comparing two C strings directly would
// compare their addresses.
bool isWebp(const LanguagePaneSpec& spec) { return std::string_view(spec.code) == "WEBP"; }
bool isGIF(const LanguagePaneSpec& spec) { return std::string_view(spec.code) == "GIF"; }
bool isPNG(const LanguagePaneSpec& spec) { return std::string_view(spec.code) == "PNG"; }

void showOptimizerHelp() {
    AlertRequest alert;
    alert.messageText = "Which Optimizer Should I Use?";
    alert.informativeText =
        "PNGQuant massively reduces the file size of an image (typically 70% or more) by limiting the number of "
        "colors it contains. To the human eye, there is virtually no perceptible difference in quality.\n\n"
        "OptiPNG is 100% lossless, but typically reduces file size by only 1-5%.\n\n"
        "Use PNGQuant for most images, but switch to OptiPNG for images that contain subtle gradients such as fog or "
        "clouds. PNGQuant's color-reduction can produce \"banding\" in these gradients.";
    alert.buttons = {"OK"};
    alert.style = AlertStyle::informational;
    AlertService::run(alert);
}

// Puts a "?" button that explains the two optimisers beside their pop-up.
void addOptimizerHelp(QFormLayout* form, QWidget* optimizer) {
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(optimizer, &row, &role);
    // The row is -1 when the pop-up is not itself a field of this form, and the form is then left
    // as it is.
    if (row < 0) return;
    // takeRow() hands the row's layout items to the caller without deleting the widgets, so the
    // items are deleted here while the label and the pop-up live on to be placed again. The label
    // has to be read from its item before that item goes.
    QFormLayout::TakeRowResult taken = form->takeRow(row);
    QWidget* label = taken.labelItem ? taken.labelItem->widget() : nullptr;
    delete taken.labelItem;
    delete taken.fieldItem;
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(optimizer);
    auto* help = new HelpButton(optimizer->parentWidget());
    help->setObjectName("optimizerTypeHelpButton");
    help->setToolTip("Which optimizer should I use?");
    QObject::connect(help, &QAbstractButton::clicked, help, [] { showOptimizerHelp(); });
    line->addWidget(help);
    line->addStretch(1);
    // The new line goes back at the same row index, so the order of the form is unchanged.
    if (label)
        form->insertRow(row, label, line);
    else
        form->insertRow(row, QString(), line);
}


}  // namespace

ImageLanguagePane::ImageLanguagePane(LanguagesSettingsPage& root, SettingsAppController& app,
                                     const LanguagePaneSpec& spec)
    : LanguageOptionsPane(root, app, spec) {
    presetPopUp_ = new QComboBox(section(0));
    presetPopUp_->setObjectName(isWebp(spec) ? "activeOptimizationPresetPopUpButton" : "webpActivePresetPopUpButton");
    presetPopUp_->setMinimumContentsLength(16);
    QFormLayout* f = form(0);
    // The preset comes before the quality it tunes.
    int row = f->rowCount();
    // Finds the row whose field is a layout holding the RGB slider; the starting value, the row
    // count, would append at the end.
    for (int r = 0; r < f->rowCount(); ++r)
        if (QLayoutItem* item = f->itemAt(r, QFormLayout::FieldRole))
            if (item->layout() && item->layout()->indexOf(rgbSlider()) >= 0) row = r;
    f->insertRow(row, isWebp(spec) ? "Preset:" : "WebP Image:", presetPopUp_);
    // QComboBox emits activated only for a choice by the user, so filling the pop-up from code
    // never writes the setting. The connection is queued so that the pop-up finishes handling the
    // click first: presetChosen() writes the observed setting, which can lead to the pop-up being
    // cleared and refilled.
    QObject::connect(presetPopUp_, &QComboBox::activated, presetPopUp_, [this] { presetChosen(); },
                     Qt::QueuedConnection);
    // The insertion pushed the slider's row down by one: if the slider was found in row 2, the
    // preset now has row 2 and the slider row 3, hence row + 1.
    rgbTitle_ = qobject_cast<QLabel*>(f->labelForField(f->itemAt(row + 1, QFormLayout::FieldRole)->layout()));
    if (rgbTitle_) rgbTitle_->setObjectName(isWebp(spec) ? "rgbQualityTitleTextField" : "webpRGBQualityTitle");
    if (isPNG(spec))
        if (auto* optimizer = qobject_cast<QComboBox*>(control("optimizerTypePopUpButton"))) {
            addOptimizerHelp(f, optimizer);
            // However the optimiser changes (chosen, or by its binding when
            // the setting changed elsewhere), the quality follows it.
            QObject::connect(optimizer, &QComboBox::currentIndexChanged, optimizer,
                             [this] { updateEnabling(); });
        }
}

ImageLanguagePane::~ImageLanguagePane() = default;

void ImageLanguagePane::willReloadOrResignActiveStatus() {
    // The callback captures this page and the observation was made by the source, so it is
    // cancelled before the source is released.
    presetObservation_.cancel();
    presetSource_.reset();
    LanguageOptionsPane::willReloadOrResignActiveStatus();
}

// Looks for the slider by its WebP-prefixed name first and falls back to the plain one, so callers
// need not know which name the page uses.
QWidget* ImageLanguagePane::rgbSlider() const {
    QWidget* slider = control("webpRGBQualitySlider");
    return slider ? slider : control("rgbQualitySlider");
}

const char* ImageLanguagePane::presetKey() const {
    return isWebp(spec()) ? "optimizationPresetUUID" : "webpOptimizationPresetUUID";
}

std::vector<PSSectionView*> ImageLanguagePane::shownSections(PSMode mode) {
    // Kept for later calls that are given no mode: presetChosen() and the observer's refill both
    // read it.
    mode_ = mode;
    populatePresetPopUp(mode);
    // The previous mode's observation ends before a new one starts, so a page shown again in
    // another mode follows one source. Without a target nothing is followed.
    presetObservation_.cancel();
    presetSource_.reset();
    if (std::shared_ptr<SettingsBindingTarget> target = bindingInfo(mode)) {
        presetSource_ = target->source(presetKey());
        // User defaults tell on the writing thread.
        presetObservation_ = presetSource_->observe([this] {
            // Widgets may be touched only on the main thread, so a change reported elsewhere is
            // posted to the pop-up's thread. With the pop-up as context object, Qt drops the
            // posted call if the pop-up is destroyed first.
            if (MainLoop::isMain())
                populatePresetPopUp(mode_);
            else
                QMetaObject::invokeMethod(
                    presetPopUp_, [this] { populatePresetPopUp(mode_); }, Qt::QueuedConnection);
        });
    }
    return LanguageOptionsPane::shownSections(mode);
}

void ImageLanguagePane::populatePresetPopUp(PSMode mode) {
    presetPopUp_->clear();
    const LPProjectSettings* settings = nullptr;
    if (mode == PSMode::projectSettings) {
        settings = appController().selectedProjectSettings();
        // With no project selected the pop-up stays empty.
        if (!settings) return;
    }
    for (const WebpPresetItem& item :
         WebpPresetStore::menuItems(settings, appController().defaults(), !isWebp(spec()), isGIF(spec()))) {
        const QString id = QString::fromStdString(item.id);
        // The id is stored as the item's default data, which presetChosen() reads back, and again
        // under kItemIdentifierRole. The lossless flag sits under Qt::UserRole + 1, where
        // updateEnabling() looks for it.
        presetPopUp_->addItem(QString::fromStdString(item.title), id);
        presetPopUp_->setItemData(presetPopUp_->count() - 1, item.lossless, Qt::UserRole + 1);
        presetPopUp_->setItemData(presetPopUp_->count() - 1, id, kItemIdentifierRole);
    }
    // The stored preset's item, else the first.
    presetPopUp_->setCurrentIndex(0);
    std::shared_ptr<SettingsBindingTarget> target = bindingInfo(mode);
    if (const std::optional<std::string> stored = target ? target->value(presetKey()).toString() : std::nullopt)
        selectItemWithIdentifier(*presetPopUp_, QString::fromStdString(*stored));
    // Selecting from code does not emit activated, so the dependent controls are updated here.
    updateEnabling();
}

void ImageLanguagePane::presetChosen() {
    const QString id = presetPopUp_->currentData().toString();
    std::shared_ptr<SettingsBindingTarget> target = bindingInfo(mode_);
    if (id.isEmpty() || !target) return;
    // Runs before the comparison below, so the controls match the selection even when nothing
    // needs writing.
    updateEnabling();
    // Choosing the preset that is already stored ends here, so languageSettingAction() runs only
    // after a real change.
    if (target->value(presetKey()).toString() == std::optional<std::string>(id.toStdString())) return;
    target->setValue(presetKey(), Value(id.toStdString()));
    languageSettingAction(presetKey());
}

void ImageLanguagePane::rowEdited(const LanguageOption& option) {
    updateEnabling();
    LanguageOptionsPane::rowEdited(option);
}

void ImageLanguagePane::updateEnabling() {
    // An empty pop-up has no data, which reads as false and gives the lossy title and tool tip.
    const bool lossless = presetPopUp_->currentData(Qt::UserRole + 1).toBool();
    if (rgbTitle_) rgbTitle_->setText(lossless ? "Compression:" : "RGB Quality:");
    if (QWidget* rgb = rgbSlider()) {
        // The slider tunes the chosen preset, so it is disabled when the choice is no preset.
        rgb->setEnabled(presetPopUp_->currentData().toString() != WebpPresetStore::nonePreset);
        rgb->setToolTip(lossless ? "The higher this value, the more time the optimizer spends losslessly compressing "
                                   "the image. Lower values speed up processing, but produce larger output images. "
                                   "Default: 75%"
                                 : "Higher values preserve image quality but produce larger output files. Default: 75%");
    }
    // PNGQuant takes a quality; OptiPNG does not.
    if (isPNG(spec())) {
        // The slider is enabled only while the selected optimizer's data is 1. Missing data
        // converts to 0, so it is also disabled when nothing is selected.
        auto* optimizer = qobject_cast<QComboBox*>(control("optimizerTypePopUpButton"));
        if (QWidget* quality = control("qualitySlider"))
            quality->setEnabled(optimizer && optimizer->currentData().toLongLong() == 1);
    }
}

}  // namespace pelorin
