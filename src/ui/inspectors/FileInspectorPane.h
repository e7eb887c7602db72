#pragma once
// The file inspector: while the files list is the command pane's active
// child, the inspector frame shows this host, whose content is one pane
// chosen by the kinds of the selected items (FileInspectorPaneChoice).
// Panes are made by the factory on first use, by name, and kept. The host
// owns what panes share: the Output section (filled by
// configureSharedOutputSection), the options placeholder section, the
// imports placeholder, and the footer bars with one and two buttons.
//
// Unlike the other containers it keeps its pane while the frame shows
// something else; its updates are skipped until it is shown again.
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Subscription.h"
#include "shared/DefaultsKeys.h"
#include "shared/SharedConstants.h"
#include "ui/inspectors/FileInspectorPaneChoice.h"
#include "ui/inspectors/FileInspectorPaneFactory.h"
#include "ui/inspectors/MultiPaneInspectorPane.h"
#include "ui/inspectors/SharedOutputSectionState.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace pelorin {

class FileInspectorChildPane;
class LPFile;
class LPFilesystemItem;
class InspectorBottomBarView;
class InspectorPaneSectionView;
class LinkButton;
class LockButton;
class ModelController;
class LPProject;
class UserDefaults;

class FileInspectorPane : public MultiPaneInspectorPane {
    Q_OBJECT
public:
    // What the host and its panes reach of the application.
    struct Services {
        ModelController* modelController = nullptr;
        UserDefaults* defaults = nullptr;
        // Whether the files list is the command pane's active child.
        std::function<bool()> filesListIsActive;
        // The project or framework chosen in the projects pane.
        std::function<LPProject*()> selectedProjectOrFramework;
        // The files list's selection, in row order.
        std::function<std::vector<LPFilesystemItem*>()> selectedItems;
        // Reloads the files list's rows, keeping its selection.
        std::function<void()> reloadFilesList;
        // Starts processing the files (a build task group).
        std::function<void(const std::vector<LPFilesystemItem*>&)> processFiles;
        // Shows the item in the files list.
        std::function<void(LPFilesystemItem&)> revealInFilesList;
        // Builds the whole project.
        std::function<void(LPProject*)> buildProject;
        // The folder chosen in the output path panel and the name typed in
        // its field; none when the panel was cancelled. Unset: the host's
        // own panel.
        using ChosenOutputPath = std::optional<std::pair<std::string, std::string>>;
        std::function<ChosenOutputPath(const std::string& startFolder, const std::string& name,
                                       bool filesToo)>
            chooseOutputPath;
        // Shows the project settings at a category (0 general, 4 hooks).
        std::function<void(int category)> showProjectSettings;
        // Asks before an output path outside the project is used.
        std::function<bool(const std::string& folder)> confirmOutputOutsideProject;
    };

    explicit FileInspectorPane(Services services, QObject* parent = nullptr);
    ~FileInspectorPane() override;

    const Services& services() const { return services_; }
    FileInspectorPaneFactory& paneFactory() { return factory_; }

    // The pane of that name, made on first use; with no maker for it, the
    // project summary (null when that has none either).
    FileInspectorChildPane* pane(const std::string& name);
    FileInspectorChildPane* activeChildController() const { return activeChild_; }
    // The kind of the folders the folder pane shows now.
    FolderFileInspectorFolderType activeFolderType() const { return folderType_; }

    // Chooses the pane for the current selection and shows it.
    void updateFileInspector();
    // After a change of the model or of the current project: updates
    // while the frame shows the host, else nothing (it is updated before
    // it is shown again).
    void handleModelNotification();
    void showInspector(FileInspectorChildPane* pane);
    // The selection as the pane choice reads it.
    static FileInspectorPaneChoice::Item choiceItem(LPFilesystemItem& item);
    static FileInspectorPaneChoice::Project choiceProject(LPProject& project);
    std::vector<LPFilesystemItem*> selectedItems() const;

    // The preferred width from the "fileInspectorWidth" default: 250 to
    // 20000, 250 when unset.
    static int preferredWidthFromDefault(std::optional<std::int64_t> stored);
    static constexpr const char* widthDefaultsKey = DefaultsKeys::fileInspectorWidth;

    // A count as the panes show it: grouped in the user's locale.
    static QString formattedCount(std::int64_t count);
    // Whether the folder lies outside the project of the items; asks
    // before it is used when so. True to go ahead.
    bool confirmOutputFolder(const std::string& folder, const std::vector<LPFilesystemItem*>& items);

    // Shared views the panes use.
    InspectorBottomBarView* singleButtonFooterView() const { return singleFooter_; }
    InspectorBottomBarView* doubleButtonFooterView() const { return doubleFooter_; }
    InspectorPaneSectionView* standardOutputSectionView() const { return outputSection_; }
    InspectorPaneSectionView* processingOptionsPlaceholderView() const { return optionsPlaceholder_; }
    InspectorPaneSectionView* multiFileImportsPlaceholderView() const { return importsPlaceholder_; }

    // Titles the buttons of the footer bar the pane uses.
    void configureSharedFooter(FileInspectorChildPane& pane, const QString& primaryTitle,
                               const std::optional<QString>& secondaryTitle = std::nullopt);
    struct OutputSectionResult {
        bool shouldUseOptionsPlaceholderPane = false;
        std::string suggestedButtonTitle;
    };
    // Fills the Output section for the files a pane shows; `firstFile`'s
    // output path is shown for one file. The pane returns the section as
    // its last one, the options placeholder in place of its options when
    // told to, and titles its footer button with the suggestion.
    OutputSectionResult configureSharedOutputSection(LPFile* firstFile,
                                                     const SharedOutputSectionRequest& request);
    // Processes the selected files that no other file makes; asks first
    // when some of several are ignored.
    void compileSelectedFilesAction(ProcessingTerm term);

    // The Output section's and footer's actions.
    void outputActionPopUpButtonAction();
    void lockOutputPathButtonAction();
    void chooseOutputPathButtonAction();
    void primaryFooterButtonAction();
    void secondaryFooterButtonAction();
    // Sets the output folder (and name pattern, "*" standing for each
    // file's name) of the selected files through the output rules; a
    // folder outside the project only when confirmed. Returns whether
    // anything was set.
    bool setOutputFolderOfSelectedFiles(const std::string& folder, const std::string& pattern);

    // Keeps its pane while the frame shows something else.
    void viewDidDisappear() override {}

private:
    void buildSharedViews();
    bool isShown() const;

    Services services_;
    FileInspectorPaneFactory factory_;
    std::map<std::string, std::unique_ptr<FileInspectorChildPane>> panes_;
    FileInspectorChildPane* activeChild_ = nullptr;
    FolderFileInspectorFolderType folderType_ = FolderFileInspectorFolderType::regular;

    InspectorBottomBarView* singleFooter_ = nullptr;
    QPushButton* singleFooterButton_ = nullptr;
    InspectorBottomBarView* doubleFooter_ = nullptr;
    QPushButton* doubleFooterPrimary_ = nullptr;
    QPushButton* doubleFooterSecondary_ = nullptr;
    InspectorPaneSectionView* outputSection_ = nullptr;
    QLabel* outputNote_ = nullptr;
    QLabel* osvTitle_ = nullptr;
    QComboBox* osvPopUp_ = nullptr;
    QLabel* osvSubtitle_ = nullptr;
    QLabel* osvPath_ = nullptr;
    LinkButton* osvChoose_ = nullptr;
    LockButton* osvLock_ = nullptr;
    InspectorPaneSectionView* optionsPlaceholder_ = nullptr;
    QLabel* placeholderText_ = nullptr;
    InspectorPaneSectionView* importsPlaceholder_ = nullptr;
    std::vector<Subscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
