/*
 * Shows the pane that fits the files list's selection and carries out the output, footer and
 * processing actions those panes share. An update reduces the project and selection to plain
 * facts, lets FileInspectorPaneChoice name a pane, makes or reuses that pane, and presents it. The
 * shared views are built once in the constructor and refilled by the panes; their buttons come
 * back to the host, which reads the selection afresh for each file action or passes a footer click
 * to activeChild_. Model notifications are posted to the main thread and guarded by alive_, since
 * the host may be gone by then.
 */
#include "ui/inspectors/FileInspectorPane.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>

#include "indexing/OutputRules.h"
#include "model/Entities.h"
#include "model/ModelController.h"
#include "model/ProjectEdits.h"
#include "platform/AlertService.h"
#include "platform/AsciiCase.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/LPConstants.h"
#include "ui/inspectors/FileInspectorChildPane.h"
#include "ui/inspectors/FileInspectorFooterListeners.h"
#include "ui/inspectors/InspectorBottomBarView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/RootInspectorPane.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/LockButton.h"
#include "ui/kit/OutputLocationPanel.h"

namespace pelorin {

namespace {

// Plain text format matters: the labels show paths and other run-time texts, and a name such as
// "<b>.css" would otherwise be taken for markup.
QLabel* label(const char* name, QWidget* parent, bool wraps = false) {
    auto* field = new QLabel(parent);
    field->setObjectName(name);
    field->setTextFormat(Qt::PlainText);
    field->setWordWrap(wraps);
    return field;
}

QPushButton* footerButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setMinimumWidth(110);
    return button;
}

// The parent folder as text: "/site/css/main.css" gives "/site/css", and an empty path gives an
// empty string.
std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Whether the path lies outside the folder. The folder itself counts as inside, and an empty
// (unknown) folder gives false, so that nobody is asked about a project whose root cannot be told.
bool leavesFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    return path != folder && !isPathAChildOfPath(path, folder);
}

}  // namespace

FileInspectorPane::FileInspectorPane(Services services, QObject* parent)
    : MultiPaneInspectorPane(parent), services_(std::move(services)) {
    buildSharedViews();
    const std::optional<std::int64_t> stored =
        services_.defaults ? services_.defaults->objectForKey(widthDefaultsKey).toInteger() : std::nullopt;
    paneWidth().setPreferredWidth(preferredWidthFromDefault(stored));

    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {ModelController::DidChangeOutputPathsNotification,
                             ModelController::FinishedRefreshingNotification}) {
        // The callback holds a weak pointer to alive_, not a shared one, so that a waiting
        // callback does not keep the flag going after the host.
        subscriptions_.push_back(
            center.observe(name, nullptr, [this, alive = std::weak_ptr<bool>(alive_)](const Notification&) {
                // Posted from any thread; the model is read on the main thread
                // once the change is through.
                MainLoop::post([this, alive] {
                    // The host may have been destroyed between the post and this call. The lock
                    // fails once alive_ is gone, and the flag itself covers the time while the
                    // destructor runs.
                    if (auto a = alive.lock(); a && *a) handleModelNotification();
                });
            }));
    }
}

FileInspectorPane::~FileInspectorPane() {
    *alive_ = false;
    // Ends the subscriptions before the panes and views go, so that no new notification starts an
    // update of a host half taken down.
    subscriptions_.clear();
    // Panes go first: their sections leave the document as they go.
    activeChild_ = nullptr;
    // The panes hold a reference to this host and may show its shared views, so they have to go
    // while both still exist.
    panes_.clear();
    // These views were made without a parent and are deleted by hand; their labels, buttons and
    // layouts go with them as children. Deleting a widget also takes it out of any parent it has
    // since been given, so that parent does not delete it again.
    for (QWidget* view : std::initializer_list<QWidget*>{singleFooter_, doubleFooter_, outputSection_,
                                                         optionsPlaceholder_, importsPlaceholder_})
        delete view;
}

// Turns the stored width into a usable one: unset counts as 0 and gives 250, 180 gives 250, and
// 300 stays 300.
int FileInspectorPane::preferredWidthFromDefault(std::optional<std::int64_t> stored) {
    const std::int64_t width = stored.value_or(0);
    if (width <= 250) return 250;
    // The cap is applied in 64 bits, before the cast, so a huge stored number ends at the greatest
    // width instead of overflowing an int.
    return static_cast<int>(std::min<std::int64_t>(width, PaneWidth::greatestWidth));
}

// Called once, from the constructor. It makes the views and wires their signals but leaves the
// texts that depend on the files empty; configureSharedFooter() and configureSharedOutputSection()
// fill those in.
void FileInspectorPane::buildSharedViews() {
    // The footer bars.
    singleFooter_ = new InspectorBottomBarView;
    singleFooter_->setObjectName("singleButtonFooterView");
    singleFooterButton_ = footerButton("singleButtonFooterButton", singleFooter_);
    auto* single = new QHBoxLayout(singleFooter_);
    single->setContentsMargins(15, 12, 15, 12);
    single->addStretch(1);
    single->addWidget(singleFooterButton_);
    single->addStretch(1);
    QObject::connect(singleFooterButton_, &QPushButton::clicked, this,
                     [this] { primaryFooterButtonAction(); });

    doubleFooter_ = new InspectorBottomBarView;
    doubleFooter_->setObjectName("doubleButtonFooterView");
    doubleFooterSecondary_ = footerButton("doubleButtonFooterSecondaryButton", doubleFooter_);
    doubleFooterPrimary_ = footerButton("doubleButtonFooterPrimaryButton", doubleFooter_);
    auto* twin = new QHBoxLayout(doubleFooter_);
    twin->setContentsMargins(15, 12, 15, 12);
    twin->setSpacing(10);
    twin->addStretch(1);
    twin->addWidget(doubleFooterSecondary_);
    twin->addWidget(doubleFooterPrimary_);
    twin->addStretch(1);
    // The primary buttons of both bars lead to the same action, which goes by the active pane and
    // not by the bar that was clicked.
    QObject::connect(doubleFooterPrimary_, &QPushButton::clicked, this,
                     [this] { primaryFooterButtonAction(); });
    QObject::connect(doubleFooterSecondary_, &QPushButton::clicked, this,
                     [this] { secondaryFooterButtonAction(); });

    // The Output section.
    outputSection_ = new InspectorPaneSectionView;
    outputSection_->setObjectName("standardOutputSectionView");
    outputSection_->setTitle(QString("Output"));
    outputSection_->setMarginBottom(32);
    osvTitle_ = label("osvTitleTextField", outputSection_, true);
    osvPopUp_ = new QComboBox(outputSection_);
    osvPopUp_->setObjectName("osvPopUpButton");
    // The items start without text but carry their tag as data. The tag is what gets selected by
    // and written back as the output action, so titles can change without touching the logic.
    for (std::int64_t tag : SharedOutputSectionState::popUpTags)
        osvPopUp_->addItem(QString(), QVariant::fromValue(tag));
    osvSubtitle_ = label("osvSubtitleTextField", outputSection_);
    osvPath_ = label("osvPathTextField", outputSection_, true);
    osvPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    osvChoose_ =
        LinkButton::linkButton("Choose…", Qt::AlignRight | Qt::AlignVCenter, std::nullopt, outputSection_);
    osvChoose_->setObjectName("osvChoosePathLinkButton");
    osvLock_ = new LockButton(outputSection_);
    osvLock_->setObjectName("osvLockPathButton");
    osvLock_->setToolTip("Lock the output path: the automatic rules leave it alone.");
    outputNote_ = label("outputPathNoteTextField", outputSection_, true);
    outputNote_->hide();
    // The pop-up takes the section's whole width, so that its longest item
    // ("Copy Them (Without Optimizing)") shows whole; the texts around it
    // keep the section's indent.
    for (QLabel* text : {osvTitle_, osvPath_, outputNote_}) text->setContentsMargins(2, 0, 0, 0);
    auto* pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(2, 0, 0, 0);
    pathRow->setSpacing(6);
    pathRow->addWidget(osvSubtitle_, 1);
    pathRow->addWidget(osvChoose_);
    pathRow->addWidget(osvLock_);
    auto* output = new QVBoxLayout(outputSection_);
    output->setContentsMargins(0, 0, 0, 0);
    output->setSpacing(8);
    output->addWidget(osvTitle_);
    output->addWidget(osvPopUp_);
    output->addSpacing(4);
    output->addLayout(pathRow);
    output->addWidget(osvPath_);
    output->addWidget(outputNote_);
    // activated is emitted for a choice by the user and not for setCurrentIndex(). Refilling the
    // section therefore does not write an output action back to the files; currentIndexChanged
    // would.
    QObject::connect(osvPopUp_, &QComboBox::activated, this,
                     [this](int) { outputActionPopUpButtonAction(); });
    // For the same reason this listens to clicked, which setChecked() does not emit.
    QObject::connect(osvLock_, &QAbstractButton::clicked, this, [this] { lockOutputPathButtonAction(); });
    QObject::connect(osvChoose_, &LinkButton::triggered, this, [this] { chooseOutputPathButtonAction(); });

    // The placeholder shown in place of options that do not apply.
    optionsPlaceholder_ = new InspectorPaneSectionView;
    optionsPlaceholder_->setObjectName("processingOptionsPlaceholderView");
    placeholderText_ = label("placeholderViewTextField", optionsPlaceholder_, true);
    auto* placeholder = new QVBoxLayout(optionsPlaceholder_);
    placeholder->setContentsMargins(2, 0, 0, 0);
    placeholder->addWidget(placeholderText_);

    importsPlaceholder_ = new InspectorPaneSectionView;
    importsPlaceholder_->setObjectName("multiFileImportsPlaceholderView");
    auto* importsText = label("multiFileImportsPlaceholderTextField", importsPlaceholder_, true);
    importsText->setText("Select a single file to see the files it imports and the files that import it.");
    importsText->setAlignment(Qt::AlignCenter);
    auto* imports = new QVBoxLayout(importsPlaceholder_);
    imports->setContentsMargins(2, 0, 0, 0);
    imports->addWidget(importsText);
}

void FileInspectorPane::handleModelNotification() {
    if (isShown()) updateFileInspector();
}

// Without a root pane the host counts as not shown.
bool FileInspectorPane::isShown() const {
    return rootInspectorPane() && rootInspectorPane()->activeContentController() == this;
}

// Looks in the kept panes first, then asks the factory. When there is no maker, the project
// summary is returned but not stored under the requested name, so the factory is asked again next
// time.
FileInspectorChildPane* FileInspectorPane::pane(const std::string& name) {
    if (auto found = panes_.find(name); found != panes_.end()) return found->second.get();
    if (std::unique_ptr<FileInspectorChildPane> made = factory_.makePane(name, *this)) {
        // The raw pointer is taken before the move, which leaves the unique_ptr empty. The map
        // owns the pane from then on.
        FileInspectorChildPane* pane = made.get();
        panes_.emplace(name, std::move(made));
        return pane;
    }
    // The name test ends the recursion: when the summary pane itself cannot be made, the result is
    // null.
    if (name != FileInspectorPaneChoice::projectInfoPane)
        return pane(FileInspectorPaneChoice::projectInfoPane);
    return nullptr;
}

// Leaves out null entries and items already deleted from the model, and keeps the order of the
// rest. Callers can use the pointers without testing them, but must expect an empty list.
std::vector<LPFilesystemItem*> FileInspectorPane::selectedItems() const {
    std::vector<LPFilesystemItem*> items;
    if (services_.selectedItems)
        for (LPFilesystemItem* item : services_.selectedItems())
            if (item && !item->isDeleted()) items.push_back(item);
    return items;
}

// Copies what the choice needs out of the model, with a stand-by value for whatever is unset: no
// file type counts as LPFileTypeOther, no index flag as false, no path as empty.
FileInspectorPaneChoice::Item FileInspectorPane::choiceItem(LPFilesystemItem& item) {
    FileInspectorPaneChoice::Item facts;
    facts.fileType = item.fileType().value_or(LPFileTypeOther);
    auto* file = dynamic_cast<LPFile*>(&item);
    auto* folder = dynamic_cast<LPFolder*>(&item);
    facts.isFile = file != nullptr;
    facts.hasCreator = file && file->createdByFile();
    facts.isFolder = folder != nullptr;
    facts.shouldIndex = folder && folder->shouldIndex().value_or(false);
    facts.inputFullPath = item.inputFullPath().value_or("");
    return facts;
}

// The build folder facts keep their defaults when the project has no settings, and the root path
// when it has no root folder.
FileInspectorPaneChoice::Project FileInspectorPane::choiceProject(LPProject& project) {
    FileInspectorPaneChoice::Project facts;
    facts.isFramework = dynamic_cast<LPFramework*>(&project) != nullptr;
    if (LPProjectSettings* settings = project.settings()) {
        facts.buildFolderActive = settings->buildFolderActive().value_or(false);
        facts.buildFolderName = settings->buildFolderName();
    }
    if (LPProjectRootFolder* root = project.rootFolder()) facts.rootPath = root->inputFullPath();
    return facts;
}

// Does nothing while the files list is inactive or no project is chosen, so the pane last shown
// stays. An empty selection does go through: the choice is then made from the project alone.
void FileInspectorPane::updateFileInspector() {
    if (services_.filesListIsActive && !services_.filesListIsActive()) return;
    LPProject* project =
        services_.selectedProjectOrFramework ? services_.selectedProjectOrFramework() : nullptr;
    if (!project) return;
    std::vector<FileInspectorPaneChoice::Item> items;
    for (LPFilesystemItem* item : selectedItems()) items.push_back(choiceItem(*item));
    const FileInspectorPaneChoice::Choice choice =
        FileInspectorPaneChoice::forSelection(choiceProject(*project), items);
    // Set before the pane is presented, since a pane can ask activeFolderType() while it refills
    // its controls. A choice without a folder type leaves the former one in place.
    if (choice.folderType) folderType_ = *choice.folderType;
    if (FileInspectorChildPane* chosen = pane(choice.paneName)) showInspector(chosen);
}

// A null pane, or one that does not supply sections, fails the cast and leaves the content as it
// was.
void FileInspectorPane::showInspector(FileInspectorChildPane* p) {
    auto* content = dynamic_cast<SectionedInspectorDataSource*>(p);
    if (!content) return;
    if (activeChild_ && activeChild_ == p) {
        // Showing the same pane again is a refresh, so the scroll position is kept as long as the
        // pane's page is the one the segmented control has selected. A different page starts
        // afresh.
        if (auto* pages = dynamic_cast<MultiPaneInspectorDataSource*>(p))
            setPreserveScrollPosition(pages->indexOfActivePane() == segmentedControl()->currentIndex());
    } else {
        setPreserveScrollPosition(false);
    }
    // Changed only now because the comparison above needs the former pane, and before presenting
    // so that activeChildController() already names the new one.
    activeChild_ = p;
    setTopPaddingForScrollablePanes(p->topPaddingForScrollablePanes());
    presentContentFromController(content);
}

void FileInspectorPane::configureSharedFooter(FileInspectorChildPane& pane, const QString& primaryTitle,
                                              const std::optional<QString>& secondaryTitle) {
    // The dual listener derives from the single one, so it has to be tested first; the other way
    // round, a two-button pane would title the one-button bar. A pane that is neither changes
    // nothing.
    if (dynamic_cast<FileInspectorDualButtonFooterListener*>(&pane)) {
        doubleFooterPrimary_->setText(primaryTitle);
        doubleFooterSecondary_->setText(secondaryTitle.value_or(QString()));
    } else if (dynamic_cast<FileInspectorSingleButtonFooterListener*>(&pane)) {
        singleFooterButton_->setText(primaryTitle);
    }
}

void FileInspectorPane::primaryFooterButtonAction() {
    // A cast across to the listener interface. Dual listeners pass it too, so this serves both
    // bars; with no active pane, or one that does not listen, the click is dropped.
    if (auto* pane = dynamic_cast<FileInspectorSingleButtonFooterListener*>(activeChild_))
        pane->didPressPrimaryFooterButton();
}

void FileInspectorPane::secondaryFooterButtonAction() {
    if (auto* pane = dynamic_cast<FileInspectorDualButtonFooterListener*>(activeChild_))
        pane->didPressSecondaryFooterButton();
}

// Works on a copy of the request, lets SharedOutputSectionState decide what to show, and then only
// copies that state into the widgets. The result tells the pane about its options and button
// title.
FileInspectorPane::OutputSectionResult FileInspectorPane::configureSharedOutputSection(
    LPFile* firstFile, const SharedOutputSectionRequest& request) {
    SharedOutputSectionRequest r = request;
    // A path already given in the request wins over the file's own.
    if (firstFile && !r.firstFileOutputAbbreviatedPath)
        r.firstFileOutputAbbreviatedPath = firstFile->outputAbbreviatedPath();
    const SharedOutputSectionState s = SharedOutputSectionState::of(r);
    outputNote_->setText(s.note ? QString::fromStdString(*s.note) : QString());
    outputNote_->setVisible(s.note.has_value());
    // Bounded by the pop-up's count as well as by the three titles, so neither side is read past
    // its end.
    for (int i = 0; i < 3 && i < osvPopUp_->count(); ++i)
        osvPopUp_->setItemText(i, QString::fromStdString(s.popUpTitles[static_cast<std::size_t>(i)]));
    osvTitle_->setText(QString::fromStdString(s.heading));
    osvLock_->setChecked(s.lockOn);
    // Without a new text the placeholder keeps its former one.
    if (s.placeholderText) placeholderText_->setText(QString::fromStdString(*s.placeholderText));
    // Finds the item by its tag, not its position. With no selected action, or a tag that no item
    // carries, the index is -1 and the pop-up shows no choice.
    osvPopUp_->setCurrentIndex(s.selectedAction ? osvPopUp_->findData(QVariant::fromValue(*s.selectedAction))
                                                : -1);
    osvSubtitle_->setText(QString::fromStdString(s.subtitle));
    // Empty texts are hidden, not just cleared, so that the layout gives them no room.
    osvSubtitle_->setVisible(!s.subtitle.empty());
    osvPath_->setText(QString::fromStdString(s.path));
    osvPath_->setVisible(!s.path.empty());
    osvLock_->setVisible(s.lockAndChooseVisible);
    osvChoose_->setVisible(s.lockAndChooseVisible);
    return {s.shouldUseOptionsPlaceholderPane, s.suggestedButtonTitle};
}

// Writes the tag of the chosen item to the selected files; folders in the selection are passed
// over.
void FileInspectorPane::outputActionPopUpButtonAction() {
    const int index = osvPopUp_->currentIndex();
    if (index < 0 || !services_.modelController) return;
    const std::int64_t action = osvPopUp_->itemData(index).toLongLong();
    std::vector<LPFilesystemItem*> files;
    for (LPFilesystemItem* item : selectedItems())
        if (dynamic_cast<LPFile*>(item)) files.push_back(item);
    if (files.empty()) return;
    // Skips files made by other files and rebuilds the creator links.
    services_.modelController->edits().setOutputAction(static_cast<OutputAction>(action), files, true);
    // The rows are reloaded first, then the inspector is refilled from the changed model, so both
    // show the new action.
    if (services_.reloadFilesList) services_.reloadFilesList();
    updateFileInspector();
}

// Gives all selected items, folders included, the button's new state, even when they differed
// before.
void FileInspectorPane::lockOutputPathButtonAction() {
    const bool on = osvLock_->isChecked();
    const auto lock = static_cast<std::int64_t>(OutputFlag::pathChosenByUser);
    for (LPFilesystemItem* item : selectedItems()) {
        // Just the lock bit is set or cleared; other flags stay. Unset flags count as 0.
        const std::int64_t flags = item->outputFlags().value_or(0);
        item->setOutputFlags(on ? (flags | lock) : (flags & ~lock));
    }
}

QString FileInspectorPane::formattedCount(std::int64_t count) {
    // The cast picks one overload of toString(): std::int64_t may be long on some platforms and
    // would then match several equally well. In a US English locale 1234567 gives "1,234,567".
    return QLocale().toString(static_cast<qlonglong>(count));
}

bool FileInspectorPane::confirmOutputFolder(const std::string& folder,
                                            const std::vector<LPFilesystemItem*>& items) {
    bool leaves = false;
    // Resolves ".." in the text before comparing: "/site/../out" becomes "/out" and is seen to
    // leave "/site". The disk is not consulted, so symbolic links are not followed.
    const std::string normal = std::filesystem::path(folder).lexically_normal().string();
    // Each item is measured against its own project's root. One item outside is enough, and the
    // question is still asked once for the whole selection.
    for (LPFilesystemItem* item : items) {
        LPProject* project = item->parentProject();
        const std::string root =
            project && project->rootFolder() ? project->rootFolder()->inputFullPath().value_or("") : "";
        if (leavesFolder(normal, root)) leaves = true;
    }
    if (!leaves) return true;
    // When set, this answers in place of the alert.
    if (services_.confirmOutputOutsideProject) return services_.confirmOutputOutsideProject(folder);
    AlertRequest question;
    question.messageText = "Output Outside the Project?";
    question.informativeText =
        "The folder \"" + folder + "\" lies outside the project. Pelorin will write the output files there.";
    question.buttons = {"Use This Folder", "Cancel"};
    // Any answer but the first button counts as a refusal.
    return AlertService::run(question) == kAlertFirstButtonReturn;
}

bool FileInspectorPane::setOutputFolderOfSelectedFiles(const std::string& folder,
                                                       const std::string& pattern) {
    if (!services_.modelController) return false;
    std::vector<LPFile*> files;
    std::vector<LPFilesystemItem*> items;
    for (LPFilesystemItem* item : selectedItems()) {
        if (auto* file = dynamic_cast<LPFile*>(item)) {
            files.push_back(file);
            items.push_back(file);
        }
    }
    // The user's consent comes first, then the output rules; both have to pass before the model is
    // touched, so a false return leaves the paths unchanged.
    if (!confirmOutputFolder(folder, items)) return false;
    // An empty pattern is passed on as no name at all, which lets the files keep their own names.
    const std::optional<std::string> name =
        pattern.empty() ? std::nullopt : std::optional<std::string>(pattern);
    if (const std::optional<std::string> refused = OutputRules::refusedOutputFolder(folder, files, name)) {
        AlertRequest alert;
        alert.messageText = "Output Not Changed";
        alert.informativeText = *refused;
        AlertService::run(alert);
        return false;
    }
    // Rebuilds the creator links and announces the new output paths.
    services_.modelController->edits().setOutputFolderForFiles(
        files, folder, pattern.empty() ? std::nullopt : std::optional<std::string>(pattern));
    return true;
}

void FileInspectorPane::chooseOutputPathButtonAction() {
    const std::vector<LPFilesystemItem*> items = selectedItems();
    if (items.empty()) return;
    LPFilesystemItem* first = items.front();
    std::string start;
    std::string name;
    // A single item starts the panel at its present output and offers that name. Several items
    // have no common name, so they start at the root folder of the first one's project with the
    // name left empty.
    if (items.size() == 1) {
        if (const std::optional<std::string> output = first->outputFullPath()) {
            name = std::filesystem::path(*output).filename().string();
            std::error_code error;
            start = folderOf(*output);
            // An output folder may not have been created yet; the panel then starts beside the
            // input file. The error_code overload reports a failed check as false instead of
            // throwing.
            if (!std::filesystem::is_directory(start, error))
                start = folderOf(first->inputFullPath().value_or(""));
        }
    } else if (LPProject* project = first->parentProject(); project && project->rootFolder()) {
        start = project->rootFolder()->inputFullPath().value_or("");
    }
    const bool filesToo = items.size() == 1;
    if (services_.chooseOutputPath) {
        // No value means the panel was cancelled, and nothing is changed.
        if (auto chosen = services_.chooseOutputPath(start, name, filesToo))
            setOutputFolderOfSelectedFiles(chosen->first, chosen->second);
        return;
    }
    // The output name, or a pattern in which "*" stands for each file's
    // input name without its extension; empty keeps each file's own name.
    QFileDialog* panel =
        OutputLocationPanel::make(osvChoose_, QString::fromStdString(start), QString::fromStdString(name));
    QLineEdit* field = OutputLocationPanel::nameField(*panel);
    // Closed either way, the keyboard is back on the link that opened it.
    QObject::connect(panel, &QDialog::finished, osvChoose_, [link = osvChoose_](int) {
        link->setFocus(Qt::OtherFocusReason);
    });
    // The panel outlives this call, so the choice arrives later and the alive_ check is needed
    // again. The selection is also read at that time, inside setOutputFolderOfSelectedFiles().
    QObject::connect(panel, &QFileDialog::fileSelected, this,
                     [this, field, alive = std::weak_ptr<bool>(alive_)](const QString& chosen) {
                         auto a = alive.lock();
                         if (!a || !*a || chosen.isEmpty()) return;
                         const std::filesystem::path path(chosen.toStdString());
                         std::error_code error;
                         // The choice may be a file or a path that does not exist:
                         // "/site/css/main.css" gives the folder "/site/css". The name is taken
                         // from the text field, not from the chosen path.
                         const std::string folder = std::filesystem::is_directory(path, error)
                                                        ? path.string()
                                                        : path.parent_path().string();
                         setOutputFolderOfSelectedFiles(folder, field->text().toStdString());
                     });
    // Returns at once, without waiting for an answer.
    panel->open();
}

void FileInspectorPane::compileSelectedFilesAction(ProcessingTerm term) {
    std::vector<LPFilesystemItem*> chosen;
    std::size_t ignored = 0;
    for (LPFilesystemItem* item : selectedItems()) {
        auto* file = dynamic_cast<LPFile*>(item);
        // Files made by another file are left out here, so they count neither as chosen nor as
        // ignored.
        if (!file || file->createdByFile()) continue;
        chosen.push_back(file);
        if (file->outputAction().value_or(0) == 1) ++ignored;
    }
    if (chosen.empty() || !services_.processFiles) return;
    // A single file is processed without a question even when it is ignored, as asking for it by
    // itself is clear enough. With three files, one of them ignored, the question is put.
    if (ignored == 0 || (chosen.size() == 1 && ignored == 1)) {
        services_.processFiles(chosen);
        return;
    }
    const std::string verb = stringRepresentation(term);
    const std::string title = asciiCapitalised(verb);
    AlertRequest question;
    question.messageText = "Select Files To " + title;
    question.informativeText =
        "Some of files you selected are currently set to not create an output file. Do you want to " + verb +
        " all the selected files, or just those that are set to create an output file?";
    question.buttons = {"Only Files With Output", "All Files", "Cancel"};
    const int answer = AlertService::run(question);
    // The button order sets the meaning: the second button takes all the chosen files, the first
    // narrows them down, and any other answer starts nothing.
    if (answer == kAlertSecondButtonReturn) {
        services_.processFiles(chosen);
    } else if (answer == kAlertFirstButtonReturn) {
        std::vector<LPFilesystemItem*> withOutput;
        for (LPFilesystemItem* file : chosen)
            if (file->outputAction() == std::optional<std::int64_t>(0)) withOutput.push_back(file);
        services_.processFiles(withOutput);
    }
}

}  // namespace pelorin
