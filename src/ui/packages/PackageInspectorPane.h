#pragma once
// The inspector beside the packages pane: for the pane's selection it
// shows the project's package summary with task and configuration links
// (nothing selected), one package's details (one row), several packages of
// one kind together, or a notice (installed and not installed rows mixed);
// under it a footer with the install, update or uninstall buttons that fit.
// It holds no package data: everything comes from the pane's selection and
// summary and from the shared registry cache, and every button forwards to
// a command of the pane. The installation options write the current
// project's npm settings while a selection is shown. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/inspectors/SectionedInspectorDataSource.h"
#include "ui/inspectors/SectionedInspectorPane.h"
#include "ui/kit/Palette.h"
#include "ui/packages/PackageTableRowData.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace pelorin {

class InspectorPaneSectionView;
class LinkButton;
class LPProject;
class PackagesListPane;

class PackageInspectorPane : public SectionedInspectorPane {
public:
    struct Services {
        std::function<LPProject*()> currentProject;
        // Shows the project settings' npm category.
        std::function<void()> openNPMSettings;
    };

    PackageInspectorPane(PackagesListPane& pane, Services services);
    ~PackageInspectorPane() override;

    // Shows the content for the pane's selection and summary again.
    void updatePackageInspector();
    // The version chosen in the version menu, if any.
    std::optional<std::string> customPackageVersionToInstall() const;

    SectionedInspectorPaneType typeOfPane() const;
    // Fills the controls and gives the sections to show, in order.
    std::vector<InspectorPaneSectionView*> mainContentViews();
    // The footer bar for the selection, or null.
    QWidget* footerForSelection();
    // The installation options stop writing the project's settings.
    void willResignActiveStatus();

    // What the inspector shows now.
    const std::vector<InspectorPaneSectionView*>& shownSections() const { return shown_; }
    QWidget* shownFooter() const { return shownFooter_; }
    // A control of the inspector by its object name.
    QWidget* control(const QString& name) const;

private:
    struct Content;
    InspectorPaneSectionView* section(const char* name, const QString& title);
    QLabel* field(InspectorPaneSectionView* section, const char* name, const QString& label);
    LinkButton* link(InspectorPaneSectionView* section, const char* name, const QString& title,
                     std::function<void()> action);
    void repopulateVersionsPopUpButton(const PackageTableRowData* row);
    void repopulateDependencyCountTextField(const std::vector<PackageRow>& rows);
    void bindInstallationOptions();
    QString formatted(std::int64_t n) const;

    PackagesListPane& pane_;
    Services services_;
    bool bound_ = false;

    std::unique_ptr<Content> content_;
    // Every view the inspector made; the container borrows them.
    std::vector<QWidget*> views_;
    std::vector<InspectorPaneSectionView*> shown_;
    QWidget* shownFooter_ = nullptr;

    QWidget* singleButtonFooterView_ = nullptr;
    QPushButton* singleButtonFooterButton_ = nullptr;
    QWidget* doubleButtonFooterView_ = nullptr;
    QPushButton* doubleButtonFooterPrimaryButton_ = nullptr;
    QPushButton* doubleButtonFooterSecondaryButton_ = nullptr;

    InspectorPaneSectionView* titleSectionView_ = nullptr;
    LinkButton* titleButton_ = nullptr;
    QLabel* descriptionTextField_ = nullptr;
    QLabel* authorTextField_ = nullptr;
    QLabel* licenseTextField_ = nullptr;
    QPushButton* viewWebsiteButton_ = nullptr;
    QPushButton* viewChangelogButton_ = nullptr;
    QLabel* statusTextField_ = nullptr;
    // The palette's colour the status is told in (it depends on the state).
    QColor Palette::*statusColour_ = &Palette::secondaryLabelColor;
    void paintStatus();
    QLabel* allocatedSizeTextField_ = nullptr;
    QLabel* rawSizeTextField_ = nullptr;
    QLabel* dependencyCountTextField_ = nullptr;

    InspectorPaneSectionView* summarySectionView_ = nullptr;
    QLabel* summaryInstalledPackagesCountTextField_ = nullptr;
    QLabel* summaryOutdatedPackagesCountTextField_ = nullptr;
    QLabel* summaryAllocatedSizeTextField_ = nullptr;
    QLabel* summaryRawSizeTextField_ = nullptr;
    QLabel* summaryFilesCountTextField_ = nullptr;

    InspectorPaneSectionView* tasksSectionView_ = nullptr;
    InspectorPaneSectionView* configSectionView_ = nullptr;

    InspectorPaneSectionView* installationOptionsSectionView_ = nullptr;
    QComboBox* installVersionPopUpButton_ = nullptr;
    QCheckBox* installOptionalDependenciesCheckbox_ = nullptr;
    QComboBox* installSaveToDependenyListsPopUpButton_ = nullptr;
    QCheckBox* installUseExactVersionCheckbox_ = nullptr;
    QCheckBox* installUpdatePackageLockJSONCheckbox_ = nullptr;

    InspectorPaneSectionView* unlikeSectionView_ = nullptr;
    QLabel* unlikeTitleTextField_ = nullptr;
    QLabel* unlikeSubtitleTextField_ = nullptr;
};

}  // namespace pelorin
