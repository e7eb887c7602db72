#include "ui/settings/languages/panes/ImageLanguagePane.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>

#include <string_view>

#include "model/Entities.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/languages/panes/WebpPresetStore.h"

namespace pelorin {

namespace {

bool isWebp(const LanguagePaneSpec& spec) { return std::string_view(spec.code) == "WEBP"; }
bool isGIF(const LanguagePaneSpec& spec) { return std::string_view(spec.code) == "GIF"; }


}  // namespace

ImageLanguagePane::ImageLanguagePane(PSLanguagesCategoryController& root, SettingsAppController& app,
                                     const LanguagePaneSpec& spec)
    : LanguageOptionsPane(root, app, spec) {
    presetPopUp_ = new QComboBox(section(0));
    presetPopUp_->setObjectName(isWebp(spec) ? "activeOptimizationPresetPopUpButton" : "webpActivePresetPopUpButton");
    presetPopUp_->setMinimumContentsLength(16);
    QFormLayout* f = form(0);
    // The preset comes before the quality it tunes.
    int row = f->rowCount();
    for (int r = 0; r < f->rowCount(); ++r)
        if (QLayoutItem* item = f->itemAt(r, QFormLayout::FieldRole))
            if (item->layout() && item->layout()->indexOf(rgbSlider()) >= 0) row = r;
    f->insertRow(row, isWebp(spec) ? "Preset:" : "WebP Image:", presetPopUp_);
    QObject::connect(presetPopUp_, &QComboBox::activated, presetPopUp_, [this] { presetChosen(); },
                     Qt::QueuedConnection);
    rgbTitle_ = qobject_cast<QLabel*>(f->labelForField(f->itemAt(row + 1, QFormLayout::FieldRole)->layout()));
    if (rgbTitle_) rgbTitle_->setObjectName(isWebp(spec) ? "rgbQualityTitleTextField" : "webpRGBQualityTitle");
}

QWidget* ImageLanguagePane::rgbSlider() const {
    QWidget* slider = control("webpRGBQualitySlider");
    return slider ? slider : control("rgbQualitySlider");
}

const char* ImageLanguagePane::presetKey() const {
    return isWebp(spec()) ? "optimizationPresetUUID" : "webpOptimizationPresetUUID";
}

std::vector<PSSectionView*> ImageLanguagePane::shownSections(PSMode mode) {
    mode_ = mode;
    populatePresetPopUp(mode);
    return LanguageOptionsPane::shownSections(mode);
}

void ImageLanguagePane::populatePresetPopUp(PSMode mode) {
    presetPopUp_->clear();
    const LPProjectSettings* settings = nullptr;
    if (mode == PSMode::projectSettings) {
        settings = appController().selectedProjectSettings();
        if (!settings) return;
    }
    for (const WebpPresetItem& item :
         WebpPresetStore::menuItems(settings, appController().defaults(), !isWebp(spec()), isGIF(spec()))) {
        presetPopUp_->addItem(QString::fromStdString(item.title), QString::fromStdString(item.id));
        presetPopUp_->setItemData(presetPopUp_->count() - 1, item.lossless, Qt::UserRole + 1);
    }
    std::shared_ptr<SettingsBindingTarget> target = bindingInfo(mode);
    const std::optional<std::string> stored = target ? target->value(presetKey()).toString() : std::nullopt;
    const int index = stored ? presetPopUp_->findData(QString::fromStdString(*stored)) : -1;
    presetPopUp_->setCurrentIndex(index >= 0 ? index : 0);
    updateEnabling();
}

void ImageLanguagePane::presetChosen() {
    const QString id = presetPopUp_->currentData().toString();
    std::shared_ptr<SettingsBindingTarget> target = bindingInfo(mode_);
    if (id.isEmpty() || !target) return;
    updateEnabling();
    if (target->value(presetKey()).toString() == std::optional<std::string>(id.toStdString())) return;
    target->setValue(presetKey(), Value(id.toStdString()));
    languageSettingAction(presetKey());
}

void ImageLanguagePane::rowEdited(const LanguageOption& option) {
    updateEnabling();
    LanguageOptionsPane::rowEdited(option);
}

void ImageLanguagePane::updateEnabling() {
    const bool lossless = presetPopUp_->currentData(Qt::UserRole + 1).toBool();
    if (rgbTitle_) rgbTitle_->setText(lossless ? "Compression:" : (isWebp(spec()) ? "RGB Quality:" : "WebP Quality:"));
    if (QWidget* rgb = rgbSlider()) {
        rgb->setEnabled(presetPopUp_->currentData().toString() != WebpPresetStore::nonePreset);
        rgb->setToolTip(lossless ? "The higher this value, the more time the optimizer spends losslessly compressing "
                                   "the image. Lower values speed up processing, but produce larger output images. "
                                   "Default: 75%"
                                 : "Higher values preserve image quality but produce larger output files. Default: 75%");
    }
    // PNGQuant takes a quality; OptiPNG does not.
    if (std::string_view(spec().code) == "PNG") {
        auto* optimizer = qobject_cast<QComboBox*>(control("optimizerTypePopUpButton"));
        if (QWidget* quality = control("qualitySlider"))
            quality->setEnabled(optimizer && optimizer->currentData().toLongLong() == 1);
    }
}

}  // namespace pelorin
