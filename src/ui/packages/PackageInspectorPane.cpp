/*
 * Shows details, options and buttons for whatever is selected in the packages list. The
 * constructor builds the sections and footers once; updatePackageInspector then has
 * mainContentViews fill and pick the sections for an empty, single, multiple or mixed selection,
 * has footerForSelection pick and wire the buttons, and hands both to the container. Package data
 * is read from pane_ and package actions go back to it. The installation options instead write to
 * the current project's settings, and only while bound_ is true, which bindInstallationOptions
 * sets and willResignActiveStatus clears.
 */
#include "ui/packages/PackageInspectorPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "model/ProjectSettingValues.h"
#include "packages/PackageRegistry.h"
#include "ui/inspectors/InspectorBottomBarView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/packages/PackagesListPane.h"

namespace pelorin {

namespace {

// Added to a Date's seconds to count them from the Unix epoch, which lies 11323 days before the
// reference date: 11323 * 86400 = 978307200.
constexpr double kReferenceDateOffset = 978307200.0;

QString q(const std::string& text) { return QString::fromStdString(text); }

QString sizeText(const FileSize& size) { return q(size.formattedValue + " " + size.suffix); }

// The moment is converted to local time before the date is taken, so a release close to midnight
// UTC can show as the day before or after.
QString dateText(const Date& date) {
    const auto ms = static_cast<qint64>((date.secondsSinceReferenceDate + kReferenceDateOffset) * 1000.0);
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).date(), QLocale::ShortFormat);
}

QPushButton* footerButton(QWidget* bar, const char* name) {
    auto* button = new QPushButton(bar);
    button->setObjectName(name);
    button->setMinimumWidth(100);
    return button;
}

}  // namespace

// What the container presents: the inspector's own sections and footer.
struct PackageInspectorPane::Content : SectionedInspectorDataSource, SectionedInspectorListener {
    // The pane owns this object through content_, so the reference to the owner holds for as long
    // as the object exists. The calls below run the pane's own methods again each time the
    // container asks, which is why those methods have to be repeatable.
    explicit Content(PackageInspectorPane& owner) : owner(owner) {}
    SectionedInspectorPaneType typeOfPane() override { return owner.typeOfPane(); }
    std::vector<InspectorPaneSectionView*> mainContentViews() override { return owner.mainContentViews(); }
    QWidget* footerView() override { return owner.footerForSelection(); }
    void willResignActiveStatus() override { owner.willResignActiveStatus(); }
    PackageInspectorPane& owner;
};

// Sections and footers are created without a parent and recorded in views_; the container takes in
// the ones to be shown later. The controls inside them are children of their section or footer and
// go with it.
PackageInspectorPane::PackageInspectorPane(PackagesListPane& pane, Services services)
    : pane_(pane), services_(std::move(services)), content_(std::make_unique<Content>(*this)) {
    setTopPaddingForScrollablePanes(52.0);
    // The title section: one package, or several.
    titleSectionView_ = section("titleSectionView", QString());
    titleSectionView_->setMarginTop(4);
    auto* titleLayout = static_cast<QVBoxLayout*>(titleSectionView_->layout());
    titleButton_ = LinkButton::linkButton("", Qt::AlignLeft, std::nullopt, titleSectionView_);
    titleButton_->setObjectName("titleButton");
    QFont big = titleButton_->font();
    // QFontInfo gives the point size really in use, whereas QFont::pointSizeF is -1 for a font
    // that was set in pixels.
    big.setPointSizeF(QFontInfo(big).pointSizeF() * 1.35);
    big.setBold(true);
    titleButton_->setFont(big);
    titleButton_->setMinimumHeight(24);
    connect(titleButton_, &LinkButton::triggered, this, [this] { pane_.openWebsiteAction(); });
    titleLayout->addWidget(titleButton_);
    descriptionTextField_ = new QLabel(titleSectionView_);
    descriptionTextField_->setObjectName("descriptionTextField");
    descriptionTextField_->setWordWrap(true);
    titleLayout->addWidget(descriptionTextField_);
    statusTextField_ = new QLabel(titleSectionView_);
    statusTextField_->setObjectName("statusTextField");
    statusTextField_->setWordWrap(true);
    LookFollower::follow(statusTextField_, [this] { paintStatus(); });
    titleLayout->addWidget(statusTextField_);
    auto* buttons = new QHBoxLayout;
    viewWebsiteButton_ = new QPushButton("Open Website", titleSectionView_);
    viewWebsiteButton_->setObjectName("viewWebsiteButton");
    viewChangelogButton_ = new QPushButton("Changelog", titleSectionView_);
    viewChangelogButton_->setObjectName("viewChangelogButton");
    buttons->addWidget(viewWebsiteButton_);
    buttons->addWidget(viewChangelogButton_);
    buttons->addStretch(1);
    titleLayout->addLayout(buttons);
    connect(viewWebsiteButton_, &QPushButton::clicked, this, [this] { pane_.openWebsiteAction(); });
    connect(viewChangelogButton_, &QPushButton::clicked, this, [this] {
        std::vector<PackageRow> rows = pane_.packageWrappersToOperateOn();
        // The rows are asked for at the click, when there may be none, and front() on an empty
        // vector is undefined.
        if (!rows.empty()) pane_.displayChangelog(rows.front());
    });
    auto* details = new QFormLayout;
    details->setLabelAlignment(Qt::AlignRight);
    titleLayout->addLayout(details);
    // Adds one row to the title section's form. These values can be selected with the mouse and
    // wrap, unlike the summary values made by field.
    auto detail = [&](const char* name, const QString& label) {
        auto* value = new QLabel(titleSectionView_);
        value->setObjectName(name);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        details->addRow(label, value);
        return value;
    };
    authorTextField_ = detail("authorTextField", "Author:");
    licenseTextField_ = detail("licenseTextField", "License:");
    allocatedSizeTextField_ = detail("allocatedSizeTextField", "Size on Disk:");
    rawSizeTextField_ = detail("rawSizeTextField", "Size:");
    dependencyCountTextField_ = detail("dependencyCountTextField", "Dependencies:");

    summarySectionView_ = section("summarySectionView", "Project Summary");
    // This first call creates the section's form, and the four after it find that form and add
    // their rows to it.
    summaryInstalledPackagesCountTextField_ =
        field(summarySectionView_, "summaryInstalledPackagesCountTextField", "Installed:");
    summaryOutdatedPackagesCountTextField_ =
        field(summarySectionView_, "summaryOutdatedPackagesCountTextField", "Outdated:");
    summaryFilesCountTextField_ = field(summarySectionView_, "summaryFilesCountTextField", "Files:");
    summaryRawSizeTextField_ = field(summarySectionView_, "summaryRawSizeTextField", "Size:");
    summaryAllocatedSizeTextField_ =
        field(summarySectionView_, "summaryAllocatedSizeTextField", "Size on Disk:");

    tasksSectionView_ = section("tasksSectionView", "Tasks");
    link(tasksSectionView_, "tasksInstallCustomPackageButton", "Install a Custom Package…",
         [this] { pane_.presentCustomInstallSheet(); });
    link(tasksSectionView_, "tasksInstallFromPackageJSONButton", "Install From package.json…",
         [this] { pane_.presentProjectInstallSheet(); });
    link(tasksSectionView_, "tasksUpdateAllPackagesButton", "Update All Outdated Packages",
         [this] { pane_.updateAllOutdatedPackages(); });
    link(tasksSectionView_, "tasksPruneButton", "Prune Extraneous Packages",
         [this] { pane_.pruneExtraneousPackages(); });

    configSectionView_ = section("configSectionView", "Configuration");
    link(configSectionView_, "configAdjustSettingsButton", "Adjust npm Settings…", [this] {
        if (services_.openNPMSettings) services_.openNPMSettings();
    });

    installationOptionsSectionView_ = section("installationOptionsSectionView", "Installation Options");
    installationOptionsSectionView_->setMarginBottom(32.0);
    auto* options = new QFormLayout;
    options->setLabelAlignment(Qt::AlignRight);
    static_cast<QVBoxLayout*>(installationOptionsSectionView_->layout())->addLayout(options);
    installVersionPopUpButton_ = new QComboBox(installationOptionsSectionView_);
    installVersionPopUpButton_->setObjectName("installVersionPopUpButton");
    // activated comes from the user's choice and not from refilling the pop-up in code. The
    // dependency count depends on the chosen version, so it is worked out again here.
    connect(installVersionPopUpButton_, &QComboBox::activated, this,
            [this](int) { repopulateDependencyCountTextField(pane_.selectedItems()); });
    options->addRow("Version:", installVersionPopUpButton_);
    installSaveToDependenyListsPopUpButton_ = new QComboBox(installationOptionsSectionView_);
    installSaveToDependenyListsPopUpButton_->setObjectName("installSaveToDependenyListsPopUpButton");
    // The tags are the values of the project's npm list setting.
    installSaveToDependenyListsPopUpButton_->addItem("Dependencies", 1);
    installSaveToDependenyListsPopUpButton_->addItem("Dev Dependencies", 2);
    installSaveToDependenyListsPopUpButton_->addItem("Optional Dependencies", 4);
    installSaveToDependenyListsPopUpButton_->addItem("None", 0);
    options->addRow("Save To:", installSaveToDependenyListsPopUpButton_);
    installOptionalDependenciesCheckbox_ =
        new QCheckBox("Install optional dependencies", installationOptionsSectionView_);
    installOptionalDependenciesCheckbox_->setObjectName("installOptionalDependenciesCheckbox");
    installUseExactVersionCheckbox_ = new QCheckBox("Save exact version", installationOptionsSectionView_);
    installUseExactVersionCheckbox_->setObjectName("installUseExactVersionCheckbox");
    installUpdatePackageLockJSONCheckbox_ =
        new QCheckBox("Update package-lock.json", installationOptionsSectionView_);
    installUpdatePackageLockJSONCheckbox_->setObjectName("installUpdatePackageLockJSONCheckbox");
    options->addRow("Options:", installOptionalDependenciesCheckbox_);
    options->addRow("", installUseExactVersionCheckbox_);
    options->addRow("", installUpdatePackageLockJSONCheckbox_);
    // Gives the handlers below the settings to write to, or null while the options are not bound,
    // in which case they do nothing. The project is looked up at each use, so no pointer to an
    // earlier project is kept.
    auto settings = [this]() -> LPProjectSettings* {
        LPProject* project = bound_ && services_.currentProject ? services_.currentProject() : nullptr;
        return project ? project->settings() : nullptr;
    };
    // activated here and clicked on the checkboxes report only what the user does. The
    // setCurrentIndex and setChecked calls in bindInstallationOptions therefore do not write the
    // values they have just read back to the settings.
    connect(installSaveToDependenyListsPopUpButton_, &QComboBox::activated, this, [this, settings](int) {
        if (LPProjectSettings* s = settings())
            s->setNpmTargetDependencyListType(
                std::int64_t{installSaveToDependenyListsPopUpButton_->currentData().toInt()});
    });
    connect(installOptionalDependenciesCheckbox_, &QCheckBox::clicked, this, [settings](bool on) {
        if (LPProjectSettings* s = settings()) s->setNpmInstallOptionalDependencies(on);
    });
    connect(installUseExactVersionCheckbox_, &QCheckBox::clicked, this, [settings](bool on) {
        if (LPProjectSettings* s = settings()) s->setNpmSaveExactVersion(on);
    });
    connect(installUpdatePackageLockJSONCheckbox_, &QCheckBox::clicked, this, [settings](bool on) {
        if (LPProjectSettings* s = settings()) s->setNpmCreatePackageLock(on);
    });

    unlikeSectionView_ = section("unlikeSectionView", QString());
    unlikeTitleTextField_ = new QLabel(unlikeSectionView_);
    unlikeTitleTextField_->setObjectName("unlikeTitleTextField");
    unlikeTitleTextField_->setAlignment(Qt::AlignCenter);
    unlikeTitleTextField_->setFont(big);
    unlikeSubtitleTextField_ = new QLabel(unlikeSectionView_);
    unlikeSubtitleTextField_->setObjectName("unlikeSubtitleTextField");
    unlikeSubtitleTextField_->setAlignment(Qt::AlignCenter);
    unlikeSubtitleTextField_->setWordWrap(true);
    unlikeSectionView_->layout()->addWidget(unlikeTitleTextField_);
    unlikeSectionView_->layout()->addWidget(unlikeSubtitleTextField_);

    // Like section, this makes a view without a parent and records it in views_, so that the
    // destructor and control can reach it while it is not shown.
    auto bar = [this](const char* name) {
        auto* view = new InspectorBottomBarView;
        view->setObjectName(name);
        auto* row = new QHBoxLayout(view);
        row->setContentsMargins(12, 10, 12, 10);
        views_.push_back(view);
        return view;
    };
    singleButtonFooterView_ = bar("singleButtonFooterView");
    singleButtonFooterButton_ = footerButton(singleButtonFooterView_, "singleButtonFooterButton");
    singleButtonFooterView_->layout()->addWidget(singleButtonFooterButton_);
    doubleButtonFooterView_ = bar("doubleButtonFooterView");
    doubleButtonFooterPrimaryButton_ =
        footerButton(doubleButtonFooterView_, "doubleButtonFooterPrimaryButton");
    doubleButtonFooterSecondaryButton_ =
        footerButton(doubleButtonFooterView_, "doubleButtonFooterSecondaryButton");
    doubleButtonFooterView_->layout()->addWidget(doubleButtonFooterPrimaryButton_);
    doubleButtonFooterView_->layout()->addWidget(doubleButtonFooterSecondaryButton_);
}

// A view that has a parent is deleted by that parent, so deleting it here as well would free it
// twice.
PackageInspectorPane::~PackageInspectorPane() {
    // The views the container does not show now are ours to delete.
    for (QWidget* view : views_)
        if (!view->parent()) delete view;
}

// Searches views_ instead of the pane's children, because views that are not shown may have no
// parent and findChild on the pane would miss them. The first match in order of creation is
// returned, or null when there is none.
QWidget* PackageInspectorPane::control(const QString& name) const {
    for (QWidget* view : views_) {
        if (view->objectName() == name) return view;
        if (QWidget* found = view->findChild<QWidget*>(name)) return found;
    }
    return nullptr;
}

// The layout is always a QVBoxLayout. The constructor and field cast to that type without a check,
// so a different layout here would break them.
InspectorPaneSectionView* PackageInspectorPane::section(const char* name, const QString& title) {
    auto* view = new InspectorPaneSectionView;
    view->setObjectName(name);
    if (!title.isEmpty()) view->setTitle(title);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    views_.push_back(view);
    return view;
}

// Appends a labelled value to the form at the end of the section, and makes that form if the last
// item is not one. The value starts as a dash until mainContentViews fills it.
QLabel* PackageInspectorPane::field(InspectorPaneSectionView* section, const char* name,
                                    const QString& label) {
    auto* layout = static_cast<QVBoxLayout*>(section->layout());
    // For an item that holds a widget, layout() is null and qobject_cast passes the null on, so
    // this case makes a new form too.
    auto* form = layout->count() > 0
                     ? qobject_cast<QFormLayout*>(layout->itemAt(layout->count() - 1)->layout())
                     : nullptr;
    if (!form) {
        form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignRight);
        layout->addLayout(form);
    }
    auto* value = new QLabel("-", section);
    value->setObjectName(name);
    form->addRow(label, value);
    return value;
}

LinkButton* PackageInspectorPane::link(InspectorPaneSectionView* section, const char* name,
                                       const QString& title, std::function<void()> action) {
    LinkButton* button = LinkButton::linkButton(title, Qt::AlignLeft, std::nullopt, section);
    button->setObjectName(name);
    // A narrow inspector wraps a long task rather than cut it.
    button->setWordWrap(true);
    connect(button, &LinkButton::triggered, this, std::move(action));
    section->layout()->addWidget(button);
    return button;
}

QString PackageInspectorPane::formatted(std::int64_t n) const {
    return QLocale().toString(static_cast<qlonglong>(n));
}

// Returns the tag picked in the version pop-up, or nullopt when no particular version is asked
// for. The lone "Latest" item carries no data and its pop-up is disabled, so it gives nullopt; a
// real version marked as latest gives its own tag.
std::optional<std::string> PackageInspectorPane::customPackageVersionToInstall() const {
    const QVariant tag = installVersionPopUpButton_->currentData();
    if (!installVersionPopUpButton_->isEnabled() || !tag.isValid() || tag.typeId() != QMetaType::QString)
        return std::nullopt;
    return tag.toString().toStdString();
}

// A selection holding both installed and other packages shows just a short centred message, so it
// gets the centred pane. This test must stay in step with the mixed case in mainContentViews.
SectionedInspectorPaneType PackageInspectorPane::typeOfPane() const {
    const PackageListSelectionType types = pane_.selectedItemTypes();
    return types.contains(PackageListSelectionType::installed) &&
                   types.contains(PackageListSelectionType::notInstalled)
               ? SectionedInspectorPaneType::staticCentered
               : SectionedInspectorPaneType::scrollable;
}

// From here on the option handlers get no settings and write nothing, until
// bindInstallationOptions runs again.
void PackageInspectorPane::willResignActiveStatus() { bound_ = false; }

void PackageInspectorPane::bindInstallationOptions() {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    // Leaves bound_ as it is. updatePackageInspector has cleared it beforehand, so without
    // settings the controls stay unbound.
    if (!settings) return;
    const int list = static_cast<int>(settings->npmTargetDependencyListType().value_or(1));
    // An unset list type counts as 1, Dependencies. A stored value with no matching item gives -1,
    // which leaves the pop-up with nothing selected.
    const int index = installSaveToDependenyListsPopUpButton_->findData(list);
    installSaveToDependenyListsPopUpButton_->setCurrentIndex(index);
    installUseExactVersionCheckbox_->setChecked(settings->npmSaveExactVersion().value_or(false));
    installUpdatePackageLockJSONCheckbox_->setChecked(ProjectSettingValues::npmCreatePackageLock(*settings));
    installOptionalDependenciesCheckbox_->setChecked(
        ProjectSettingValues::npmInstallOptionalDependencies(*settings));
    // Set last, once the controls show the project's values, so that handlers can write only from
    // a filled state.
    bound_ = true;
}

// Lists the versions known to the registry, or a single disabled "Latest" when there is no row or
// no version list. A title may read "1.2.0    -    3/4/21 (Latest)" while the item's data is just
// "1.2.0", the part customPackageVersionToInstall returns.
void PackageInspectorPane::repopulateVersionsPopUpButton(const PackageTableRowData* row) {
    installVersionPopUpButton_->clear();
    const PackageRegistryInfo* info = row ? row->registryInfo() : nullptr;
    if (info && !info->availableVersions.empty()) {
        int latest = -1;
        for (const PackageVersion& v : info->availableVersions) {
            QString title = q(v.tag);
            if (v.releaseDate) title += "    -    " + dateText(*v.releaseDate);
            if (v.isLatest) {
                title += " (Latest)";
                // The count is taken before the item is added, so it equals the index the item is
                // about to get.
                latest = installVersionPopUpButton_->count();
            }
            installVersionPopUpButton_->addItem(title, q(v.tag));
        }
        // If no version is marked as latest, the first one stays selected, because a combo box
        // selects the first item added to an empty list.
        if (latest >= 0) installVersionPopUpButton_->setCurrentIndex(latest);
        installVersionPopUpButton_->setEnabled(true);
        return;
    }
    installVersionPopUpButton_->addItem("Latest");
    installVersionPopUpButton_->setEnabled(false);
}

// Installed packages show the direct and total counts recorded for them; others show the direct
// count from the registry. The dash set first stays where neither source has anything to say.
void PackageInspectorPane::repopulateDependencyCountTextField(const std::vector<PackageRow>& rows) {
    dependencyCountTextField_->setText("-");
    if (rows.empty()) return;
    // The first row decides for all of them. mainContentViews returns before calling this when the
    // selection is mixed.
    if (rows.front()->installedVersion) {
        std::int64_t direct = 0, total = 0;
        // A row missing either count is left out of both sums, so the two figures cover the same
        // packages. Rows with 3 direct of 10 and 2 direct of 5 show "5 Direct, 15 Total".
        for (const PackageRow& row : rows)
            if (row->installedDirectDependenciesCount && row->installedTotalDependenciesCount) {
                direct += *row->installedDirectDependenciesCount;
                total += *row->installedTotalDependenciesCount;
            }
        dependencyCountTextField_->setText(
            direct == 0 ? QString("None") : formatted(direct) + " Direct, " + formatted(total) + " Total");
        return;
    }
    std::int64_t sum = 0;
    const std::optional<std::string> chosen = customPackageVersionToInstall();
    for (const PackageRow& row : rows) {
        const PackageRegistryInfo* info = row->registryInfo();
        if (!info) continue;
        const PackageVersion* version = nullptr;
        for (const PackageVersion& v : info->availableVersions) {
            // A single package is counted at the version picked in the pop-up. With several the
            // pop-up is disabled and holds no version, so each package is matched at its latest
            // one.
            if (rows.size() == 1 ? (chosen && v.tag == *chosen) : v.isLatest) {
                version = &v;
                break;
            }
        }
        if (version)
            sum += rows.size() == 1 ? version->numberOfDirectProductionDependencies.value_or(0)
                                    : version->numberOfDirectDevelopmentDependencies.value_or(0);
        // Set inside the loop and after the check for registry info, so the dash remains if no row
        // has any.
        dependencyCountTextField_->setText(sum != 0 ? formatted(sum) + " Direct" : QString("None"));
    }
}

// Fills the labels for the current selection and returns the sections to show, in order. It
// replaces the previous texts and adds no widgets, so running it again for the same selection
// gives the same result.
std::vector<InspectorPaneSectionView*> PackageInspectorPane::mainContentViews() {
    const std::vector<PackageRow>& rows = pane_.selectedItems();
    const PackageListSelectionType types = pane_.selectedItemTypes();
    if (rows.empty()) {
        const std::optional<PackageRootSummary>& s = pane_.rootSummary();
        // Without a root summary each value is nullopt and shows as a dash.
        auto set = [&](QLabel* label, const std::optional<QString>& text) { label->setText(text.value_or("-")); };
        set(summaryInstalledPackagesCountTextField_,
            s ? std::optional(formatted(s->totalNumberOfInstalledPackages)) : std::nullopt);
        set(summaryOutdatedPackagesCountTextField_,
            s ? std::optional(formatted(s->numberOfOutdatedPackages())) : std::nullopt);
        set(summaryFilesCountTextField_,
            s ? std::optional(formatted(static_cast<std::int64_t>(s->totalFileCount))) : std::nullopt);
        set(summaryRawSizeTextField_, s ? std::optional(sizeText(s->totalRawFileSize)) : std::nullopt);
        set(summaryAllocatedSizeTextField_,
            s ? std::optional(sizeText(s->totalAllocatedFileSize)) : std::nullopt);
        return {summarySectionView_, tasksSectionView_, configSectionView_};
    }
    // Comes after the empty case, which shows no options and so leaves them unbound.
    bindInstallationOptions();
    if (rows.size() >= 2 && types.contains(PackageListSelectionType::installed) &&
        types.contains(PackageListSelectionType::notInstalled)) {
        unlikeTitleTextField_->setText(formatted(static_cast<std::int64_t>(rows.size())) + " Packages");
        unlikeSubtitleTextField_->setText(
            "You have selected both installed and non-installed packages. Select packages of one category or "
            "the "
            "other for options.");
        return {unlikeSectionView_};
    }
    // The status describes one package's version, so it is hidden for several. It is turned on
    // again here because the branch without registry info hides it.
    statusTextField_->setVisible(rows.size() == 1);
    if (rows.size() == 1) {
        const PackageTableRowData& row = *rows.front();
        const PackageRegistryInfo* info = row.registryInfo();
        viewWebsiteButton_->setText("Open Website");
        // The registry's word first; an installed package's own package.json
        // where the registry has none (not fetched yet, or not reachable).
        auto either = [](const std::optional<std::string>& first,
                         const std::optional<std::string>& second) -> std::optional<QString> {
            if (first && !first->empty()) return q(*first);
            if (second && !second->empty()) return q(*second);
            return std::nullopt;
        };
        // An empty string counts as missing in either source, so an empty registry description
        // still lets the installed one through.
        const std::optional<QString> description =
            either(info ? info->packageDescription : std::nullopt, row.installedDescription);
        descriptionTextField_->setText(description.value_or("No Description Available"));
        if (!info) {
            titleButton_->setText(row.packageName ? q(*row.packageName) : QString("Unknown Package"));
            authorTextField_->setText(either(std::nullopt, row.installedAuthor).value_or("-"));
            licenseTextField_->setText(either(std::nullopt, row.installedLicense).value_or("-"));
            // The sizes its installed files were measured at, as its row
            // shows them.
            rawSizeTextField_->setText(row.installedRawSize ? sizeText(*row.installedRawSize) : QString("-"));
            allocatedSizeTextField_->setText(
                row.installedAllocatedSize ? sizeText(*row.installedAllocatedSize) : QString("-"));
            statusTextField_->hide();
        } else {
            // Package names are shown as they are written ("normalize.css").
            titleButton_->setText(q(info->uiName));
            authorTextField_->setText(either(info->author, row.installedAuthor).value_or("[Unknown]"));
            licenseTextField_->setText(either(info->license, row.installedLicense).value_or("[Unknown]"));
            QString status;
            // A pointer to a member names which palette colour to use, not the colour itself, so
            // paintStatus can look it up in whichever palette is current. The warning colour
            // stands for the case of an available update; the other two replace it.
            QColor Palette::*colour = &Palette::warningTextColor;
            if (!row.installedVersion) {
                status = "Not Installed";
                colour = &Palette::secondaryLabelColor;
            } else if (!row.availableUpdate) {
                status = "Installed, Up-To-Date";
                colour = &Palette::successTextColor;
            } else {
                // For 1.2.0 installed and 2.0.0 released this gives "Installed: 1.2.0" above
                // "Latest: 2.0.0". A breaking update also names the version that the settings
                // allow.
                status = q("Installed: " + *row.installedVersion +
                           "\nLatest: " + row.availableUpdate->latestVersion);
                if (row.availableUpdate->updateType == PackageUpdateType::breaking)
                    status += q("\n\nYour settings currently limit this package to version " +
                                row.availableUpdate->wantedVersion + ".");
                status += "\n";
            }
            statusTextField_->setText(status);
            statusColour_ = colour;
            // Has to follow the assignment of statusColour_, which it reads.
            paintStatus();
            // The measured size of the installed files comes first, then the registry's size of
            // the latest version. The size on disk has no such second source, so it is a dash for
            // a package that is not installed.
            rawSizeTextField_->setText(row.installedRawSize      ? sizeText(*row.installedRawSize)
                                       : info->latestVersionSize ? sizeText(*info->latestVersionSize)
                                                                 : QString("-"));
            allocatedSizeTextField_->setText(
                row.installedAllocatedSize ? sizeText(*row.installedAllocatedSize) : QString("-"));
        }
        // The pop-up is filled before the dependencies are counted, since the count for a package
        // not yet installed reads the version selected in it.
        repopulateVersionsPopUpButton(info ? &row : nullptr);
        repopulateDependencyCountTextField(rows);
        // The installation options matter only before a package is installed, so an installed one
        // shows its title section alone.
        if (row.installedVersion) return {titleSectionView_};
        return {titleSectionView_, installationOptionsSectionView_};
    }
    titleButton_->setText(QString::number(rows.size()) + " Packages");
    descriptionTextField_->setText("Select a single package for detailed information.");
    authorTextField_->setText("[Multiple Values]");
    licenseTextField_->setText("[Multiple Values]");
    viewWebsiteButton_->setText("Open Websites");
    // The raw sum takes the registry's size for rows without a measured one; the allocated sum
    // takes measured sizes only. Two packages not installed, of 1000 and 500 bytes, give 1500 for
    // the size and a dash for the size on disk.
    std::uint64_t raw = 0, allocated = 0;
    for (const PackageRow& row : rows) {
        if (row->installedRawSize)
            raw += row->installedRawSize->rawValue;
        else if (const PackageRegistryInfo* info = row->registryInfo(); info && info->latestVersionSize)
            raw += info->latestVersionSize->rawValue;
        if (row->installedAllocatedSize) allocated += row->installedAllocatedSize->rawValue;
    }
    rawSizeTextField_->setText(raw ? sizeText(FileSize(raw)) : QString("-"));
    allocatedSizeTextField_->setText(allocated ? sizeText(FileSize(allocated)) : QString("-"));
    // One version cannot apply to several packages, so null puts the pop-up back to the disabled
    // "Latest".
    repopulateVersionsPopUpButton(nullptr);
    repopulateDependencyCountTextField(rows);
    if (rows.front()->installedVersion) return {titleSectionView_};
    return {titleSectionView_, installationOptionsSectionView_};
}

// Picks the footer by the kinds of package selected: none for a mixed or empty selection, install
// for packages not installed, update and uninstall where an update exists, and uninstall alone
// otherwise. The footers are reused, so their titles and actions are set anew on each call.
QWidget* PackageInspectorPane::footerForSelection() {
    const PackageListSelectionType types = pane_.selectedItemTypes();
    const bool single = pane_.selectedItems().size() < 2;
    auto wire = [this](QPushButton* button, const QString& title, std::function<void()> action) {
        button->setText(title);
        // Drops the button's earlier connections to this pane. The single button serves both
        // install and uninstall, so without this one click would run the new action along with
        // every earlier one.
        button->disconnect(this);
        connect(button, &QPushButton::clicked, this, std::move(action));
    };
    // These three actions ask the list for its packages when the button is clicked, not when the
    // footer is set up.
    auto install = [this] { pane_.installSelectedPackages(); };
    auto uninstall = [this] { pane_.uninstallSelectedPackages(); };
    auto update = [this] { pane_.updatePackages(pane_.packageWrappersToOperateOn()); };
    const bool installed = types.contains(PackageListSelectionType::installed);
    const bool notInstalled = types.contains(PackageListSelectionType::notInstalled);
    if (installed && notInstalled) return nullptr;
    // Compares the whole set, so this holds only when no other flag is present; contains looks at
    // one flag whatever the others are.
    if (types.rawValue == PackageListSelectionType::notInstalled) {
        wire(singleButtonFooterButton_, single ? "Install" : "Install All", install);
        return singleButtonFooterView_;
    }
    if (installed && types.contains(PackageListSelectionType::updateable)) {
        wire(doubleButtonFooterPrimaryButton_, single ? "Update" : "Update All", update);
        wire(doubleButtonFooterSecondaryButton_, single ? "Uninstall" : "Uninstall All", uninstall);
        return doubleButtonFooterView_;
    }
    if (installed) {
        wire(singleButtonFooterButton_, single ? "Uninstall" : "Uninstall All", uninstall);
        return singleButtonFooterView_;
    }
    return nullptr;
}

// Rebuilds the inspector from the list's current selection. The sections are filled first, as that
// also binds the options, and the container is given the pane type, the footer and the sections
// before it lays them out.
void PackageInspectorPane::updatePackageInspector() {
    // The previous content's bindings go before new ones are made; the
    // container tells the content again after it asked for the new views,
    // so the installation options are bound once it is through.
    willResignActiveStatus();
    shown_ = mainContentViews();
    // Keeps what mainContentViews has just decided: true if the options were bound, false for an
    // empty selection or missing settings. The calls below can reach willResignActiveStatus
    // through content_, so the value is put back at the end.
    const bool bound = bound_;
    shownFooter_ = footerForSelection();
    setPaneType(typeOfPane());
    setHeaderView(nullptr);
    setFooterView(shownFooter_);
    sectionViewsToLayout() = shown_;
    layoutContainerView();
    // The container's list serves only the layout call above; shown_ keeps the sections for this
    // pane.
    sectionViewsToLayout().clear();
    setActiveContentController(content_.get());
    representInFrame();
    bound_ = bound;
}

// Called after each status change and handed to LookFollower as its callback. It reads the colour
// from the current palette every time, so the text does not keep a colour of an earlier look.
void PackageInspectorPane::paintStatus() {
    QPalette p = statusTextField_->palette();
    p.setColor(QPalette::WindowText, Palette::current().*statusColour_);
    statusTextField_->setPalette(p);
}

}  // namespace pelorin
