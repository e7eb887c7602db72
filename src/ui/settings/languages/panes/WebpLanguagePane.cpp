/*
 * Shows the WebP settings page: the sections of the base pane, a list of custom presets and, when
 * a listed preset is selected, an editor for it. The constructor builds the controls once;
 * shownSections then reloads the list for the mode, finds the selected row again by preset id and
 * binds the editor controls to that preset. Adding, removing and selecting a preset change the
 * stored data or selected_ and then call updateSettingsInspector. Row numbers from the table index
 * listed_, so the two must stay in the same order. The project's presets are model objects, while
 * those of new projects are dictionaries reached through WebpPresetStore.
 */
#include "ui/settings/languages/panes/WebpLanguagePane.h"

#include <QComboBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ProjectEdits.h"
#include "platform/AlertService.h"
#include "platform/UserDefaults.h"
#include "ui/kit/StaticListModel.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/languages/panes/DefaultsArrayEntrySource.h"
#include "ui/settings/languages/panes/ListRowSelection.h"
#include "ui/settings/languages/panes/WebpPresetStore.h"

namespace pelorin {

namespace {

using C = OptionControl;
// Spelled out just in the rows that go on to give a transformer or a range, because the fields of
// these initializers are positional.
constexpr OptionTarget T = OptionTarget::languageDefaults;

// The number beside a title is the tag that stands for the choice, so reordering the items is
// harmless but renumbering them changes what stored presets mean.
constexpr PopUpItem kEncodings[] = {{"Lossy", 0}, {"Lossless", 1}};
constexpr PopUpItem kAlphaFiltering[] = {{"None", 0}, {"Fast", 1}, {"Best", 2}};
constexpr PopUpItem kAlphaCompression[] = {{"None", 0}, {"Lossless", 1}};
// The tags combine as bits: EXIF 2, ICC 4 and XMP 8, so "EXIF and ICC" is 2 + 4 = 6 and "ICC and
// XMP" is 4 + 8 = 12. "All" has a tag of its own, 1, and is not the sum of the three.
constexpr PopUpItem kMetadata[] = {{"None", 0},         {"All", 1},           {"EXIF", 2},        {"ICC", 4},
                                   {"XMP", 8},          {"EXIF and ICC", 6},  {"EXIF and XMP", 10},
                                   {"ICC and XMP", 12}};

// One row per editor control, in the order the form shows them. The first string is the name
// editorControl looks up, the second the preset's key that shownSections binds the control to.
// Sliders also give their range, such as 0 to 6 for the compression method, and some name a label
// and the style of its text.
constexpr LanguageOption kEditor[] = {
    {"presetEncodingTypePopUpButton", "lossless", C::popUp, "Encoding:", kEncodings, T, 0, "flagTag"},
    {"presetAlphaQualitySlider", "alphaQuality", C::slider, "Alpha Quality:", {}, T, 0, "doubleToInt", 0, 100,
     SliderText::percentLossless, "presetAlphaQualitySliderLabel"},
    {"presetCompressionMethodStepper", "compressionMethod", C::slider, "Compression Method:", {}, T, 0, "", 0, 6},
    {"presetDeblockingFilterSlider", "deblockingFilterStrength", C::slider, "Deblocking Filter:", {}, T, 0,
     "doubleToInt", 0, 100, SliderText::percentOff, "presetDeblockingFilterSliderLabel"},
    {"presetSNSSlider", "spatialNoiseShaping", C::slider, "Spatial Noise Shaping:", {}, T, 0, "doubleToInt", 0, 100,
     SliderText::numberOff, "presetSNSSliderLabel"},
    {"presetPartitionLimitSlider", "partitionLimit", C::slider, "Partition Limit:", {}, T, 0, "doubleToInt", 0, 100,
     SliderText::number, "presetPartitionLimitSliderLabel"},
    {"presetSegmentsStepper", "segments", C::slider, "Segments:", {}, T, 0, "", 1, 4},
    {"presetSharpnessStepper", "sharpness", C::slider, "Sharpness:", {}, T, 0, "", 0, 7},
    {"presetAlphaFilteringMethodPopUpButton", "alphaFilteringMethod", C::popUp, "Alpha Filtering:", kAlphaFiltering},
    {"presetAlphaCompressionPopUpButton", "alphaCompressionMethod", C::popUp, "Alpha Compression:",
     kAlphaCompression},
    {"presetMetadataToCopyPopUpButton", "metadataPreservationStyle", C::popUp, "Copy Metadata:", kMetadata},
    {"presetRGBYUVConversionCheckbox", "sharpYUV", C::check, "Sharp RGB to YUV Conversion"},
    {"presetStrongFilteringCheckbox", "strongFiltering", C::check, "Strong Filtering"},
    {"presetAutoFilterCheckbox", "autoFilter", C::check, "Auto-Adjust Filter Strength"},
    {"presetDiscardAlphaCheckbox", "discardAlphaChannel", C::check, "Discard Alpha Channel"},
    {"presetPreserveRGBValuesInTransparentCheckbox", "preserveTransparentRGB", C::check,
     "Preserve RGB Values Under Transparency"},
    {"presetMatchJPEGCheckbox", "jpegLike", C::check, "Match JPEG Size"},
    {"presetKMinStepper", "kMin", C::slider, "GIF Key Frame Minimum:", {}, T, 0, "", 0, 60},
    {"presetKMaxStepper", "kMax", C::slider, "GIF Key Frame Maximum:", {}, T, 0, "", 0, 90},
    {"presetMixedCompressionCheckbox", "mixedCompression", C::check, "GIF: Mixed Compression"},
    {"presetLoopCompatibilityCheckbox", "loopCompatibility", C::check, "GIF: Loop Compatibility"},
    {"presetMinimizeFileSizeCheckbox", "minimizeFileSize", C::check, "GIF: Minimize File Size"},
};

}  // namespace

// Builds both sections and their controls without any preset data; shownSections fills the list
// and binds the editor. The editor's controls are made once and bound again to whichever preset is
// selected.
WebpLanguagePane::WebpLanguagePane(LanguagesSettingsPage& root, SettingsAppController& app)
    : ImageLanguagePane(root, app, *languagePaneSpecForCode("WEBP")) {
    listSection_ = makeSection("presetsListSectionView");
    listSection_->setTitle(QString("Custom Presets"));
    listSection_->setSubtitle(
        QString("Fine-tune all WebP options. Your preset will be a choice alongside the built-in ones."));
    model_ = new StaticListModel(listSection_);
    model_->setColumnTitle("Preset");
    model_->setNewEntryPlaceholder("New Custom Preset");
    table_ = new StaticListTableView(listSection_);
    table_->setObjectName("customPresetsTableView");
    table_->setModel(model_);
    listSection_->contentLayout()->addWidget(table_);
    // The table is the context object of these connections, so they end when it is destroyed and
    // the lambdas are not called after that.
    QObject::connect(table_, &StaticListTableView::addItemClicked, table_, [this] { addPreset(); });
    QObject::connect(table_, &StaticListTableView::removeItemClicked, table_, [this](int row) { removePreset(row); });
    // An edit in a cell arrives here as dataChanged and is taken as a rename. Code that fills the
    // model itself must therefore block its signals, as shownSections does.
    QObject::connect(model_, &QAbstractItemModel::dataChanged, table_, [this](const QModelIndex& index) {
        renamePreset(index.row(), model_->data(index, Qt::EditRole).toString());
    });
    // This has to come after setModel, because a view gets its selection model together with its
    // model.
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, table_,
                     [this](const QModelIndex& current) {
                         // The current index is invalid when the list has no current row; the
                         // selected preset is then left as it was.
                         if (current.isValid()) selectPreset(current.row());
                     });

    editorSection_ = makeSection("presetSectionView");
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    editorSection_->contentLayout()->addLayout(form);
    // editor_ keeps the address of each table row, which stays valid because kEditor has static
    // storage duration.
    for (const LanguageOption& option : kEditor) {
        const std::string_view key = option.key;
        std::function<void()> edited;
        // Most options need no follow-up and leave the callback empty. The two key frame limits
        // depend on each other, and the lossless choice is part of what the preset menu's items
        // carry, so that menu is filled again.
        if (key == "kMin" || key == "kMax")
            edited = [this] { keepKRangeConsistent(); };
        else if (key == "lossless")
            edited = [this] { populatePresetPopUp(mode_); };
        editor_.emplace_back(&option, makeOptionControl(option, editorSection_, form, edited));
    }
}

// The destructor body runs before the members are destroyed, so the bindings are released while
// presetTarget_ still exists.
WebpLanguagePane::~WebpLanguagePane() { editorBindings_.unbindAll(); }

// Finds an editor control by the outlet name in the first column of kEditor; null when no row has
// that name.
QWidget* WebpLanguagePane::editorControl(const std::string& outlet) const {
    for (const auto& [option, control] : editor_)
        if (outlet == option->outlet) return control;
    return nullptr;
}

// Looks the preset up anew by id at each call, so no preset pointer has to be kept between events.
// Ids are compared without regard to case, and presets without an id are passed over. The result
// is null when no project settings are selected or the id is no longer there.
LPWebpPreset* WebpLanguagePane::presetObject(const std::string& id) const {
    LPProjectSettings* settings = appController().selectedProjectSettings();
    if (!settings) return nullptr;
    for (LPWebpPreset* preset : settings->webpPresets())
        if (preset->uuidString() &&
            QString::fromStdString(*preset->uuidString()).compare(QString::fromStdString(id), Qt::CaseInsensitive) == 0)
            return preset;
    return nullptr;
}

// Rebuilds the page for the mode: the old bindings and the old list go first, then the list is
// read, the selection restored and the editor bound. The base pane's sections come first, then the
// list, then the editor if a preset is selected.
std::vector<PSSectionView*> WebpLanguagePane::shownSections(PSMode mode) {
    mode_ = mode;
    std::vector<PSSectionView*> shown = ImageLanguagePane::shownSections(mode);
    presetTarget_.reset();
    editorBindings_.unbindAll();
    listed_.clear();
    if (mode == PSMode::projectSettings) {
        // Without selected project settings the list stays empty. Presets without an id are left
        // out, since selecting, renaming and removing all go by id.
        if (LPProjectSettings* settings = appController().selectedProjectSettings())
            for (LPWebpPreset* preset : settings->webpPresets())
                if (preset->uuidString()) listed_.emplace_back(*preset->uuidString(), preset->name().value_or(""));
        // Names compare byte by byte, so "Zebra" comes before "apple"; presets with equal names
        // keep the order they had in the project.
        std::stable_sort(listed_.begin(), listed_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    } else {
        listed_ = WebpPresetStore::newProjectPresets(appController().defaults());
    }
    QStringList names;
    // The placeholder is for display; listed_ keeps the empty name.
    for (const auto& [id, name] : listed_) names << (name.empty() ? QString("Unknown Preset") : QString::fromStdString(name));
    {
        // With the model's signals blocked, filling it cannot reach renamePreset through
        // dataChanged. The view misses the change for the same reason, so layoutChanged is sent by
        // hand once the block has ended.
        const QSignalBlocker quiet(model_);
        model_->setEntries(names);
    }
    model_->layoutChanged();

    // The selection is remembered by id and not by row, because sorting or removing presets moves
    // the rows. If the id is not in this list, row stays empty and no editor is shown.
    std::optional<int> row;
    if (selected_)
        for (std::size_t i = 0; i < listed_.size(); ++i)
            if (QString::fromStdString(listed_[i].first).compare(QString::fromStdString(*selected_),
                                                                 Qt::CaseInsensitive) == 0) {
                row = static_cast<int>(i);
                break;
            }
    // Setting the table's current row can report a selection change; selectPreset returns at once
    // while ignoreSelection_ is set.
    ListRowSelection::show(table_, model_, row, ignoreSelection_);
    shown.push_back(listSection_);

    if (row) {
        const std::string id = listed_[*row].first;
        if (mode == PSMode::projectSettings) {
            ObjectContext* main = appController().modelController().contexts().mainContext();
            if (LPWebpPreset* preset = presetObject(id); preset && main)
                presetTarget_ = SettingsBindingTarget::modelObject(*main, *preset);
        } else {
            // Binds the editor to one dictionary inside the array of new project presets. Each
            // source finds its entry by "uuidString" and not by index, so other entries may be
            // added or removed meanwhile. The defaults are held by reference and must outlive the
            // target.
            class PresetTarget : public SettingsBindingTarget {
            public:
                PresetTarget(UserDefaults& d, std::string id) : d_(d), id_(std::move(id)) {}
                Kind kind() const override { return Kind::userDefaultsDictionary; }
                std::string keyPathInsert() const override { return "selection."; }
                std::unique_ptr<BindingSource> source(const std::string& key) const override {
                    return std::make_unique<DefaultsArrayEntrySource>(d_, WebpPresetStore::newProjectPresetsKey,
                                                                      "uuidString", id_, false, key);
                }

            private:
                UserDefaults& d_;
                std::string id_;
            };
            presetTarget_ = std::make_shared<PresetTarget>(appController().defaults(), id);
        }
    }
    // presetTarget_ is empty when nothing is selected, or in project mode when the preset or the
    // main context cannot be found. The editor section is then left out and its controls stay
    // unbound.
    if (presetTarget_) {
        for (const auto& [option, control] : editor_)
            editorBindings_.bind(control, *presetTarget_, option->key, option->transformer);
        const std::optional<std::string> name = presetTarget_->value("name").toString();
        editorSection_->setTitle("\"" + QString::fromStdString(name.value_or("Unknown Preset")) + "\" Options");
        shown.push_back(editorSection_);
    }
    return shown;
}

// Lets go of the selected preset before the page is reloaded or left, so that no control stays
// bound to it; shownSections binds again.
void WebpLanguagePane::willReloadOrResignActiveStatus() {
    editorBindings_.unbindAll();
    presetTarget_.reset();
    ImageLanguagePane::willReloadOrResignActiveStatus();
}

// In project mode the new preset becomes the selected one, so that the refresh at the end opens
// its editor.
void WebpLanguagePane::addPreset() {
    if (mode_ == PSMode::projectSettings) {
        LPProject* project = appController().selectedProjectOrFramework();
        if (!project) return;
        LPWebpPreset* preset = appController().modelController().edits().createNewWebpPreset(project);
        // A preset without an id could be neither listed nor selected, so it counts as a failure
        // too. The list is not refreshed then.
        if (!preset || !preset->uuidString()) {
            AlertRequest request;
            request.messageText = "Failed To Create a Preset";
            request.informativeText = "Pelorin may have been busy. Please try again.";
            request.buttons = {"OK"};
            AlertService::run(request);
            return;
        }
        selected_ = *preset->uuidString();
    } else {
        WebpPresetStore::addNewProjectPreset(appController().defaults());
    }
    appController().updateSettingsInspector();
}

// selected_ may still hold the removed id afterwards; the next shownSections finds no row for it
// and shows no editor. For new projects the store also resets the image defaults that named the
// preset.
void WebpLanguagePane::removePreset(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= listed_.size()) return;
    const std::string id = listed_[row].first;
    if (mode_ == PSMode::projectSettings) {
        if (LPWebpPreset* preset = presetObject(id))
            appController().modelController().edits().deleteWebpPreset(preset);
    } else {
        WebpPresetStore::removeNewProjectPreset(appController().defaults(), id);
    }
    appController().updateSettingsInspector();
}

// Stores the trimmed name under the id of the row; a blank name is not stored.
void WebpLanguagePane::renamePreset(int row, const QString& name) {
    if (row < 0 || static_cast<std::size_t>(row) >= listed_.size()) return;
    const std::string id = listed_[row].first;
    const QString text = name.trimmed();
    if (!text.isEmpty()) {
        if (mode_ == PSMode::projectSettings) {
            if (LPWebpPreset* preset = presetObject(id)) preset->setName(text.toStdString());
        } else {
            WebpPresetStore::renameNewProjectPreset(appController().defaults(), id, text.toStdString());
        }
        // The entry is changed in place and not sorted again, so the table's rows and listed_
        // still match. The new name takes its sorted place at the next shownSections.
        listed_[row].second = text.toStdString();
    }
    populatePresetPopUp(mode_);
    if (presetTarget_ && selected_ == id) editorSection_->setTitle("\"" + text + "\" Options");
}

// Selecting the preset that is already selected changes nothing, which spares a rebuild when the
// table reports the same row again.
void WebpLanguagePane::selectPreset(int row) {
    if (ignoreSelection_ || row < 0 || static_cast<std::size_t>(row) >= listed_.size()) return;
    const std::string& id = listed_[row].first;
    if (selected_ &&
        QString::fromStdString(*selected_).compare(QString::fromStdString(id), Qt::CaseInsensitive) == 0)
        return;
    // The id is copied before the refresh, because the reference points into listed_, which
    // shownSections clears.
    selected_ = id;
    appController().updateSettingsInspector();
}

// Runs after an edit of either key frame limit and corrects the pair in the preset itself. With a
// minimum of 10 and a maximum of 5, for example, the maximum becomes 11. Nothing is written when
// the pair already fits or when either value is not a number.
void WebpLanguagePane::keepKRangeConsistent() {
    if (!presetTarget_) return;
    const std::optional<std::int64_t> kMin = presetTarget_->value("kMin").toInteger();
    const std::optional<std::int64_t> kMax = presetTarget_->value("kMax").toInteger();
    if (!kMin || !kMax) return;
    const auto [newMin, newMax] = WebpPresetStore::consistentKRange(*kMin, *kMax);
    if (newMin == *kMin && newMax == *kMax) return;
    presetTarget_->setValue("kMin", Value(newMin));
    presetTarget_->setValue("kMax", Value(newMax));
}

}  // namespace pelorin
