#include "ui/inspectors/options/FileOptionPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "platform/UserDefaults.h"
#include "ui/inspectors/options/ImageInspectorHeroView.h"
#include "ui/inspectors/options/ImageReoptimization.h"
#include "ui/inspectors/options/ImageSizeTexts.h"
#include "ui/kit/OptionControls.h"

namespace pelorin {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string termWord(FileOptionTerm term) {
    switch (term) {
    case FileOptionTerm::compile: return "Compile";
    case FileOptionTerm::process: return "Process";
    case FileOptionTerm::optimize: return "Optimize";
    case FileOptionTerm::copy: return "Copy";
    }
    return "Process";
}

std::string percentText(double value) {
    QString text = QLocale().toString(value, 'f', 1);
    const QString zero = QLocale().decimalPoint() + QStringLiteral("0");
    if (text.endsWith(zero)) text.chop(zero.size());
    return text.toStdString();
}

QLabel* infoValue(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("--"), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

FileOptionPane::FileOptionPane(const FileOptionPaneSpec& spec, FileOptionPaneEnvironment environment, QWidget* parent)
    : QWidget(parent), spec_(spec), env_(std::move(environment)) {
    setObjectName(qs(spec.interfaceName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, static_cast<int>(spec.topPadding), 0, 0);
    layout->setSpacing(0);

    if (spec.kind == FileOptionPaneKind::rasterImage || spec.kind == FileOptionPaneKind::svg) {
        preview_ = new ImageInspectorHeroView(this);
        if (spec.kind == FileOptionPaneKind::svg) preview_->setFixedHeight(220);
        preview_->setDoubleClickHandler([this] {
            if (env_.showPreview) env_.showPreview();
        });
        auto* holder = new QWidget(this);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->addWidget(preview_);
        thumbnailSection_ = makeSection("thumbnailSectionView", "", holder);
    }
    if (spec.kind == FileOptionPaneKind::rasterImage) buildImageInfo();

    for (const FileOptionSection& section : spec.sections) {
        auto selected = [this] { return keptFiles(); };
        auto controls = std::make_unique<OptionControls>(section.options, selected);
        // The WebP controls act on every selected image that exports WebP.
        if (section.objectName == "webpSectionView") {
            controls = std::make_unique<OptionControls>(section.options, [this] {
                std::vector<ManagedObject*> images;
                for (LPFilesystemItem* item : env_.selection ? env_.selection() : std::vector<LPFilesystemItem*>{}) {
                    if (item && (item->isKindOf("LPFilePNG") || item->isKindOf("LPFileJPG") ||
                                 item->isKindOf("LPFileGIF"))) {
                        images.push_back(item);
                    }
                }
                return images;
            });
        }
        QWidget* form = controls->makeForm(this);
        for (const OptionDescriptor& option : section.options) {
            if (option.key == "bundleFormat" && spec.interfaceName == "iTypescript") {
                controls->setWritten([this](const OptionDescriptor& d, std::size_t) {
                    if (d.key == "bundleFormat" && env_.updateInspector) env_.updateInspector();
                });
            }
        }
        QWidget* view = makeSection(section.objectName, section.title, form);
        if (spec.kind == FileOptionPaneKind::svg && section.objectName == "fileOptionsSectionView") buildSvgPlugins(view);
        controls_.push_back(std::move(controls));
    }
    layout->addStretch(1);
}

FileOptionPane::~FileOptionPane() = default;

QWidget* FileOptionPane::makeSection(const std::string& objectName, const std::string& title, QWidget* content) {
    auto* section = new QWidget(this);
    section->setObjectName(qs(objectName));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    if (!title.empty()) {
        auto* header = new QHBoxLayout;
        auto* titleLabel = new QLabel(qs(title), section);
        titleLabel->setObjectName(qs(objectName + "Title"));
        QFont font = titleLabel->font();
        font.setBold(true);
        titleLabel->setFont(font);
        header->addWidget(titleLabel);
        header->addStretch(1);
        auto* badge = new QLabel(section);
        badge->setObjectName(qs(objectName + "Badge"));
        badge->setVisible(false);
        header->addWidget(badge);
        badges_.push_back(badge);
        layout->addLayout(header);
    }
    content->setParent(section);
    layout->addWidget(content);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(section);
    sections_.push_back(section);
    return section;
}

void FileOptionPane::buildImageInfo() {
    auto* content = new QWidget(this);
    auto* grid = new QFormLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setLabelAlignment(Qt::AlignRight);
    grid->addRow(QStringLiteral("Dimensions:"), infoValue(content, "dimensionsLabel"));
    grid->addRow(QStringLiteral("Initial Size:"), infoValue(content, "initialSizeLabel"));
    grid->addRow(QStringLiteral("Current Size:"), infoValue(content, "optimizedSizeLabel"));
    grid->addRow(QStringLiteral("Reduction:"), infoValue(content, "reductionLabel"));
    const bool exportsWebp = spec_.interfaceName == "iPNG" || spec_.interfaceName == "iJPEG" || spec_.interfaceName == "iGIF";
    if (exportsWebp) {
        grid->addRow(QStringLiteral("WebP Initial Size:"), infoValue(content, "webpInitialSizeLabel"));
        grid->addRow(QStringLiteral("WebP Size:"), infoValue(content, "webpOptimizedSizeLabel"));
        grid->addRow(QStringLiteral("WebP Reduction:"), infoValue(content, "webpReductionLabel"));
    }
    infoSection_ = makeSection("fileInfoSectionView", "File Info", content);
}

void FileOptionPane::buildSvgPlugins(QWidget* section) {
    auto* plugins = new QWidget(section);
    plugins->setObjectName(QStringLiteral("svgPluginsView"));
    auto* grid = new QGridLayout(plugins);
    grid->setContentsMargins(0, 8, 0, 0);
    int row = 0, column = 0;
    for (const SvgPlugin& plugin : svgPlugins()) {
        auto* box = new QCheckBox(QString::fromLatin1(plugin.name), plugins);
        box->setObjectName(QString::fromLatin1(plugin.name) + QStringLiteral("Checkbox"));
        const int bit = plugin.bit;
        QObject::connect(box, &QCheckBox::clicked, box, [this, box, bit] {
            const bool on = box->checkState() != Qt::Unchecked;
            box->setTristate(false);
            box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            writeSvgPlugin(bit, on);
        });
        grid->addWidget(box, row, column);
        pluginBoxes_.emplace_back(bit, box);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    }
    section->layout()->addWidget(plugins);
}

std::vector<ManagedObject*> FileOptionPane::keptFiles() const {
    std::vector<ManagedObject*> kept;
    if (!env_.selection) return kept;
    for (LPFilesystemItem* item : env_.selection()) {
        if (item && fileOptionPaneKeeps(spec_, *item)) kept.push_back(item);
    }
    return kept;
}

bool FileOptionPane::present() {
    const std::vector<ManagedObject*> kept = keptFiles();
    keptCount_ = kept.size();
    if (kept.empty()) return false;
    const std::vector<const ManagedObject*> files(kept.begin(), kept.end());
    const QString badgeText = qs(badge());
    for (QLabel* label : badges_) {
        // Image panes carry no count badge; the others show it on their options.
        const bool shows = !badgeText.isEmpty() && spec_.kind != FileOptionPaneKind::rasterImage &&
                           label->objectName() == QStringLiteral("fileOptionsSectionViewBadge");
        label->setText(badgeText);
        label->setVisible(shows);
    }
    for (auto& controls : controls_) controls->show();
    if (spec_.kind == FileOptionPaneKind::rasterImage) presentImageInfo(files);
    if (spec_.kind == FileOptionPaneKind::svg) {
        presentSvgPlugins(files);
        const std::optional<std::string> path = files.front()->valueForKey("inputFullPath").toString();
        preview_->setImage(path ? std::optional<QString>(qs(*path)) : std::nullopt);
    }
    return true;
}

void FileOptionPane::presentImageInfo(const std::vector<const ManagedObject*>& files) {
    const ImageSizeTexts texts = imageSizeTexts(files, percentText);
    auto set = [this](const char* name, const std::string& text, bool red = false) {
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(name))) {
            label->setText(qs(text));
            label->setStyleSheet(red ? QStringLiteral("color: #d70015;") : QString());
        }
    };
    set("initialSizeLabel", texts.initial);
    set("optimizedSizeLabel", texts.current);
    set("reductionLabel", texts.reduction, texts.reductionNegative);
    set("webpInitialSizeLabel", texts.webpInitial);
    set("webpOptimizedSizeLabel", texts.webpCurrent);
    set("webpReductionLabel", texts.webpReduction, texts.webpReductionNegative);

    const std::optional<std::string> path = files.front()->valueForKey("inputFullPath").toString();
    const QString count = QLocale().toString(static_cast<qlonglong>(files.size())) + QStringLiteral(" Images");
    QSize size;
    if (path) size = QImageReader(qs(*path)).size();
    if (path && size.isValid()) {
        preview_->setImage(qs(*path));
        preview_->setDrawsMultiImageStyle(files.size() > 1);
        set("dimensionsLabel", files.size() > 1 ? count.toStdString()
                                                : std::to_string(size.width()) + " \u00d7 " + std::to_string(size.height()));
    } else {
        set("dimensionsLabel", files.size() > 1 ? count.toStdString() : std::string("[Unknown Dimensions]"));
        preview_->setImage(std::nullopt);
    }
    // The quality slider's title says what it sets for a lossless preset.
    for (const char* title : {"webpRGBQualityTitle", "rgbQualityTitle"}) {
        auto* label = findChild<QLabel*>(QString::fromLatin1(title));
        auto* combo = findChild<QComboBox*>(QString::fromLatin1(std::string_view(title) == "rgbQualityTitle"
                                                                     ? "optimizationPresetPopUpButton"
                                                                     : "webpPresetPopUpButton"));
        if (!label || !combo) continue;
        const bool lossless = combo->currentData().toString() == QStringLiteral("lppnwebp-lossless");
        label->setText(lossless ? QStringLiteral("Compression:") : QStringLiteral("RGB Quality:"));
    }
}

void FileOptionPane::presentSvgPlugins(const std::vector<const ManagedObject*>& files) {
    for (auto& [bit, widget] : pluginBoxes_) {
        auto* box = static_cast<QCheckBox*>(widget);
        std::optional<bool> common;
        bool mixed = false;
        for (const ManagedObject* file : files) {
            const std::int64_t mask = file->valueForKey("pluginMask").toInteger().value_or(0);
            const bool on = (mask >> bit) & 1;
            if (!common) common = on;
            else if (*common != on) mixed = true;
        }
        box->setTristate(mixed);
        box->setCheckState(mixed ? Qt::PartiallyChecked : (common.value_or(false) ? Qt::Checked : Qt::Unchecked));
    }
}

void FileOptionPane::writeSvgPlugin(int bit, bool on) {
    for (ManagedObject* file : keptFiles()) {
        const std::optional<std::int64_t> mask = file->valueForKey("pluginMask").toInteger();
        if (!mask) continue;  // a file without a mask is left alone
        const std::int64_t value = on ? (*mask | (std::int64_t{1} << bit)) : (*mask & ~(std::int64_t{1} << bit));
        file->setValueForKey("pluginMask", Value(value));
    }
}

std::vector<QWidget*> FileOptionPane::mainContentViews() const { return sections_; }

std::string FileOptionPane::badge() const {
    if (keptCount_ == 1 || keptCount_ == 0) return {};
    return QLocale().toString(static_cast<qlonglong>(keptCount_)).toStdString();
}

std::string FileOptionPane::primaryButtonTitle() const {
    return termWord(spec_.term) + (keptCount_ > 1 ? " All" : "");
}

OptionControls* FileOptionPane::controls(std::size_t section) const {
    return section < controls_.size() ? controls_[section].get() : nullptr;
}

void FileOptionPane::pressPrimaryButton() {
    if (spec_.kind != FileOptionPaneKind::rasterImage) {
        if (env_.processSelection) env_.processSelection(spec_.term);
        return;
    }
    if (!env_.context || !env_.selection) return;
    const bool suppress = env_.defaults && env_.defaults->boolForKey("suppressImageReoptimizationWarning");
    const std::vector<LPFilesystemItem*> files = imagesToOptimizeAfterAsking(*env_.context, env_.selection(), suppress);
    if (!files.empty() && env_.optimizeImages) env_.optimizeImages(files);
}

}  // namespace pelorin
