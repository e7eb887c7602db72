/*
 * Builds four sections once in the constructor, then only refills them and picks which to show.
 * The host is the one source of what is selected: typeOfPane, mainContentViews and the edit slots
 * each read it afresh, so no item pointer is kept between calls. Output actions and output folders
 * are changed through the model controller's edits, while the lock flag is written straight to the
 * items. The output action sheet is made on first use and then kept until the pane is destroyed.
 */
#include "ui/inspectors/FolderFileInspectorPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "model/ModelController.h"
#include "model/ProjectEdits.h"
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorPaneText.h"
#include "ui/kit/LinkButton.h"

namespace pelorin {

namespace {

// A centred section keeps clear of the pane's edges.
QVBoxLayout* column(QWidget* section, int spacing = 6) {
    // Constructing the layout on the section installs it there and hands over ownership, so
    // callers only add widgets to it. A section can hold one layout, which is why the output
    // section, with its grid, does not come through here.
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The service is an optional callback. When it is unset the answer is null, which the caller
// handles like having no project.
LPProject* currentProject(const FileInspectorPane& host) {
    const auto& services = host.services();
    return services.selectedProjectOrFramework ? services.selectedProjectOrFramework() : nullptr;
}

}  // namespace

// The sections are made in the initialiser list so that the body can parent labels and controls to
// them. Text that depends on the selection is left for mainContentViews to fill in; only the build
// folder's note is final here.
FolderFileInspectorPane::FolderFileInspectorPane(FileInspectorPane& host)
    : FileInspectorChildPane(paneName, host),
      folderSection_(own(new InspectorPaneSectionView)),
      skippedSection_(own(new InspectorPaneSectionView)),
      skippedOutputSection_(own(new InspectorPaneSectionView)),
      buildFolderSection_(own(new InspectorPaneSectionView)) {
    setTopPaddingForScrollablePanes(topPaddingForSinglePane);

    // An indexed folder.
    folderSection_->setObjectName("folderSectionView");
    title_ = InspectorPaneText::title("titleTextField", folderSection_);
    subtitle_ = InspectorPaneText::detail("subtitleTextField", folderSection_);
    auto* setActions =
        LinkButton::linkButton("Set Output Actions…", Qt::AlignCenter, std::nullopt, folderSection_);
    setActions->setObjectName("setOutputActionsLinkButton");
    for (QLabel* label : {title_, subtitle_}) label->setAlignment(Qt::AlignCenter);
    QVBoxLayout* folder = column(folderSection_);
    folder->addWidget(title_);
    folder->addWidget(subtitle_);
    folder->addSpacing(10);
    folder->addWidget(setActions, 0, Qt::AlignHCenter);
    QObject::connect(setActions, &LinkButton::triggered, this,
                     [this] { setOutputActionsLinkButtonAction(); });

    // A skipped folder.
    skippedSection_->setObjectName("skippedFolderSectionView");
    skippedTitle_ = InspectorPaneText::title("skippedTitleTextField", skippedSection_);
    skippedDetails_ = InspectorPaneText::detail("skippedDetailsTextField", skippedSection_);
    auto* editList =
        LinkButton::linkButton("Edit Skipped Folders…", Qt::AlignCenter, std::nullopt, skippedSection_);
    editList->setObjectName("editSkippedFoldersListLinkButton");
    for (QLabel* label : {skippedTitle_, skippedDetails_}) label->setAlignment(Qt::AlignCenter);
    QVBoxLayout* skipped = column(skippedSection_);
    skipped->addWidget(skippedTitle_);
    skipped->addWidget(skippedDetails_);
    skipped->addSpacing(10);
    skipped->addWidget(editList, 0, Qt::AlignHCenter);
    // The callback is looked up at the moment of the click, and without one the click does
    // nothing.
    QObject::connect(editList, &LinkButton::triggered, this, [this] {
        if (parentController().services().showProjectSettings)
            parentController().services().showProjectSettings(generalCategory);
    });

    skippedOutputSection_->setObjectName("skippedFolderOutputSectionView");
    skippedOutputSection_->setTitle(QString("Output"));
    outputAction_ = new QComboBox(skippedOutputSection_);
    outputAction_->setObjectName("outputActionPopUpButton");
    // The action number travels as item data, not as the row index: mainContentViews finds the row
    // with findData and the slot reads the number back. Rows can therefore be moved or reworded,
    // but the numbers must match OutputAction, to which the slot casts them.
    outputAction_->addItem("Skip It When Building", QVariant::fromValue<qlonglong>(1));
    outputAction_->addItem("Copy It When Building", QVariant::fromValue<qlonglong>(2));
    outputHeading_ = InspectorPaneText::caption(QString(), skippedOutputSection_);
    outputHeading_->setObjectName("outputDetailsHeadingTextField");
    outputPath_ = InspectorPaneText::detail("outputPathTextField", skippedOutputSection_);
    outputPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    choosePath_ = LinkButton::linkButton("Choose…", Qt::AlignRight | Qt::AlignVCenter, std::nullopt,
                                         skippedOutputSection_);
    choosePath_->setObjectName("chooseOutputPathLinkButton");
    lock_ = new QCheckBox("Lock", skippedOutputSection_);
    lock_->setObjectName("lockOutputPathButton");
    // The heading takes the spare width of its row and pushes the link and the lock to the right,
    // while the pop-up and the path span all three columns.
    auto* output = new QGridLayout(skippedOutputSection_);
    output->setContentsMargins(2, 0, 0, 0);
    output->setHorizontalSpacing(8);
    output->setVerticalSpacing(8);
    output->addWidget(outputAction_, 0, 0, 1, 3);
    output->addItem(new QSpacerItem(0, 4), 1, 0);
    output->addWidget(outputHeading_, 2, 0);
    output->addWidget(choosePath_, 2, 1);
    output->addWidget(lock_, 2, 2);
    output->addWidget(outputPath_, 3, 0, 1, 3);
    output->setColumnStretch(0, 1);
    // activated and, below, clicked are emitted for the user's actions only, not for
    // setCurrentIndex or setChecked. That lets mainContentViews refill these controls without
    // writing the values back to the items; currentIndexChanged or toggled would break this.
    QObject::connect(outputAction_, &QComboBox::activated, this,
                     [this](int) { outputActionPopUpButtonAction(); });
    QObject::connect(lock_, &QCheckBox::clicked, this, [this] { lockOutputPathButtonAction(); });
    QObject::connect(choosePath_, &LinkButton::triggered, this,
                     [this] { chooseOutputPathLinkButtonAction(); });

    // The build folder.
    buildFolderSection_->setObjectName("buildFolderSectionView");
    auto* buildTitle = InspectorPaneText::title(nullptr, buildFolderSection_);
    buildTitle->setText("Build Folder");
    auto* buildDetails = InspectorPaneText::detail(nullptr, buildFolderSection_);
    buildDetails->setText(
        "Pelorin writes the project's output files here. Its contents are not indexed, and it is set in the "
        "project's settings.");
    for (QLabel* label : {buildTitle, buildDetails}) label->setAlignment(Qt::AlignCenter);
    QVBoxLayout* build = column(buildFolderSection_);
    build->addWidget(buildTitle);
    build->addWidget(buildDetails);
}

// The sheet is a child of the window, not of the pane, so destroying the pane alone would leave it
// behind. The pointer is null if the sheet was never opened, and deleting null does nothing.
FolderFileInspectorPane::~FolderFileInspectorPane() { delete sheet_; }

// These strings repeat names given to the sections and controls in the constructor, so a rename
// has to be made in both places.
std::vector<QString> FolderFileInspectorPane::outletNames() const {
    return {"folderSectionView",
            "titleTextField",
            "subtitleTextField",
            "skippedFolderSectionView",
            "skippedTitleTextField",
            "skippedDetailsTextField",
            "skippedFolderOutputSectionView",
            "outputActionPopUpButton",
            "outputDetailsHeadingTextField",
            "outputPathTextField",
            "chooseOutputPathLinkButton",
            "lockOutputPathButton",
            "buildFolderSectionView"};
}

// Scrollable only when a single skipped folder is selected and the project's build folder is
// active. Two skipped folders, or one with the build folder inactive, give the centred layout.
SectionedInspectorPaneType FolderFileInspectorPane::typeOfPane() {
    LPProject* project = currentProject(parentController());
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    // A missing project, missing settings and an unset value all count as inactive.
    const bool buildFolderActive = settings && settings->buildFolderActive().value_or(false);
    if (parentController().activeFolderType() == FolderFileInspectorFolderType::skippedFolder &&
        buildFolderActive && parentController().selectedItems().size() == 1)
        return SectionedInspectorPaneType::scrollable;
    return SectionedInspectorPaneType::staticCentered;
}

// Fills the labels and controls as a side effect and returns the sections to show. What they
// display is therefore only as fresh as the last call.
std::vector<InspectorPaneSectionView*> FolderFileInspectorPane::mainContentViews() {
    const std::vector<LPFilesystemItem*> items = parentController().selectedItems();
    const std::size_t n = items.size();
    // The code below relies on at least one item being selected, since it reads items.front().
    if (n == 0) return {};
    switch (parentController().activeFolderType()) {
        case FolderFileInspectorFolderType::regular: {
            // Adds the number of entries in each folder's childItems without walking into those
            // entries. For example, two folders with 3 and 1 entries show "2 Folders" and "4
            // Items". An item that is not an LPFolder adds nothing here but still counts in n.
            std::int64_t children = 0;
            for (LPFilesystemItem* item : items)
                if (auto* folder = dynamic_cast<LPFolder*>(item))
                    children += static_cast<std::int64_t>(folder->childItems().size());
            if (n == 1) {
                auto* folder = dynamic_cast<LPFolder*>(items.front());
                // Without a name, or when the item is not an LPFolder, the title falls back to "1
                // Folder".
                const std::optional<std::string> name = folder ? folder->inputFilename() : std::nullopt;
                title_->setText(name ? QString::fromStdString(*name) : QString("1 Folder"));
                // Exactly one takes the singular; zero takes the plural.
                subtitle_->setText(children == 1 ? QString("1 Item")
                                                 : FileInspectorPane::formattedCount(children) + " Items");
            } else {
                title_->setText(FileInspectorPane::formattedCount(static_cast<std::int64_t>(n)) + " Folders");
                subtitle_->setText(FileInspectorPane::formattedCount(children) +
                                   (children == 1 ? " Item" : " Items"));
            }
            return {folderSection_};
        }
        case FolderFileInspectorFolderType::skippedFolder: {
            // Several folders get the explanation without the output section, so the action, path
            // and lock on show always describe a single item.
            if (n > 1) {
                skippedTitle_->setText(FileInspectorPane::formattedCount(static_cast<std::int64_t>(n)) +
                                       " Skipped Folders");
                skippedDetails_->setText("For performance, Pelorin is not indexing these folders' contents.");
                return {skippedSection_};
            }
            LPFilesystemItem* item = items.front();
            skippedTitle_->setText("Skipped Folder");
            skippedDetails_->setText("For performance, Pelorin is not indexing this folder's contents.");
            lock_->setChecked(item->outputFlagsHas(OutputFlag::pathChosenByUser));
            // Only an action of 2 counts as copying. An unset action, or another value such as 0,
            // is shown as skipping because the lookup below then asks for 1.
            const bool copies = item->outputAction() == std::optional<std::int64_t>(2);
            outputAction_->setCurrentIndex(
                outputAction_->findData(QVariant::fromValue<qlonglong>(copies ? 2 : 1)));
            // A path matters only for a folder that is copied, so its controls are hidden
            // otherwise and the heading and path labels carry the explanation instead.
            choosePath_->setVisible(copies);
            lock_->setVisible(copies);
            if (copies) {
                outputHeading_->setText("To This Path:");
                outputPath_->setText(
                    QString::fromStdString(item->outputAbbreviatedPath().value_or("[Not Set]")));
            } else {
                outputHeading_->setText("Details:");
                outputPath_->setText("This folder and all its contents will be skipped when building.");
            }
            return {skippedSection_, skippedOutputSection_};
        }
        case FolderFileInspectorFolderType::buildFolder:
            return {buildFolderSection_};
    }
    // Every case above returns, so this is reached only by a folder type that has no case.
    return {};
}

// Applies the pop-up's choice to the selected folders in one edit, then has the host refresh the
// pane.
void FolderFileInspectorPane::outputActionPopUpButtonAction() {
    const int index = outputAction_->currentIndex();
    ModelController* model = parentController().services().modelController;
    // The index is -1 when the pop-up has no current row, and there is then no item data to read.
    if (index < 0 || !model) return;
    const std::int64_t tag = outputAction_->itemData(index).toLongLong();
    // A project's root folder is dropped from the list even when selected, so this pop-up never
    // sets its action. If nothing remains, the slot ends before any edit.
    std::vector<LPFilesystemItem*> folders;
    for (LPFilesystemItem* item : parentController().selectedItems())
        if (dynamic_cast<LPFolder*>(item) && !dynamic_cast<LPProjectRootFolder*>(item))
            folders.push_back(item);
    if (folders.empty()) return;
    // Rebuilds the creator links of the projects touched.
    model->edits().setOutputAction(static_cast<OutputAction>(tag), folders, true);
    // The heading, the path text and the visibility of the path controls all depend on the action
    // just set.
    parentController().updateFileInspector();
}

// Writes the lock straight into each selected item's output flags, without going through the model
// controller.
void FolderFileInspectorPane::lockOutputPathButtonAction() {
    const Qt::CheckState state = lock_->checkState();
    // A partial check says neither on nor off, so there is no value to write.
    if (state == Qt::PartiallyChecked) return;
    const auto lock = static_cast<std::int64_t>(OutputFlag::pathChosenByUser);
    for (LPFilesystemItem* item : parentController().selectedItems()) {
        // Only the lock bit changes, and unset flags count as 0. If the lock bit were binary 100,
        // flags of 001 would become 101 when checked and return to 001 when unchecked.
        const std::int64_t flags = item->outputFlags().value_or(0);
        item->setOutputFlags(state == Qt::Checked ? (flags | lock) : (flags & ~lock));
    }
}

// Gets a folder either from the host's callback or, when none is installed, from a Qt dialog, and
// passes both results to the same apply step.
void FolderFileInspectorPane::chooseOutputPathLinkButtonAction() {
    const std::vector<LPFilesystemItem*> items = parentController().selectedItems();
    // The starting folder is the root folder of the first item's project. It stays empty when
    // there is no item, project, root folder or path.
    std::string start;
    if (!items.empty())
        if (LPProject* project = items.front()->parentProject(); project && project->rootFolder())
            start = project->rootFolder()->inputFullPath().value_or("");
    // Captures only the pane, not the locals, because the dialog's connection holds a copy and
    // runs it after this function has returned. The selection is read at that time.
    auto apply = [this](const std::string& chosen) {
        std::vector<LPFilesystemItem*> folders;
        for (LPFilesystemItem* item : parentController().selectedItems())
            if (dynamic_cast<LPFolder*>(item)) folders.push_back(item);
        ModelController* model = parentController().services().modelController;
        // Confirmation comes before the first edit, so a refusal leaves all the folders as they
        // were. The static_cast in the loop relies on the list holding only items that passed the
        // LPFolder check.
        if (!model || !parentController().confirmOutputFolder(chosen, folders)) return;
        // Each posts that output paths changed.
        for (LPFilesystemItem* folder : folders)
            model->edits().setOutputFolderForFolder(static_cast<LPFolder*>(folder), chosen);
    };
    if (const auto& choose = parentController().services().chooseOutputPath) {
        // No result means nothing was chosen, and nothing is changed.
        if (auto chosen = choose(start, "", false)) apply(chosen->first);
        return;
    }
    auto* panel =
        new QFileDialog(choosePath_->window(), "Choose An Output Folder:", QString::fromStdString(start));
    panel->setObjectName("folderOutputPathPanel");
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::Directory);
    // Qt honours ShowDirsOnly only in Directory mode, so this goes together with the file mode set
    // above.
    panel->setOption(QFileDialog::ShowDirsOnly);
    // Hidden is added to the flags the dialog already has; assigning it alone would drop them and
    // change what is listed.
    panel->setFilter(panel->filter() | QDir::Hidden);
    panel->setLabelText(QFileDialog::Accept, "Select");
    // A new dialog is made for each click and no pointer to it is kept, so it has to delete itself
    // on closing.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // With the pane as context object, the connection ends if the pane is destroyed first, and
    // apply cannot run on a dead pane.
    QObject::connect(panel, &QFileDialog::fileSelected, this, [apply](const QString& chosen) {
        if (!chosen.isEmpty()) apply(chosen.toStdString());
    });
    // open returns at once, so the choice arrives later through fileSelected.
    panel->open();
}

// Builds the sheet the first time and reuses it afterwards. Closing only hides it, so the pop-up
// still shows the previous choice when the sheet is opened again.
void FolderFileInspectorPane::setOutputActionsLinkButtonAction() {
    if (!sheet_) {
        // The window is the parent so that the window-modal sheet blocks it; the destructor has to
        // delete the sheet for the same reason.
        sheet_ = new QDialog(title_->window());
        sheet_->setObjectName("outputActionSheet");
        sheet_->setWindowTitle("Set Output Actions");
        sheet_->setWindowModality(Qt::WindowModal);
        auto* text = InspectorPaneText::detail(nullptr, sheet_);
        text->setText("Set the output action of every file and folder inside the selected folders:");
        sheetAction_ = new QComboBox(sheet_);
        sheetAction_->setObjectName("outputActionSheetPopUpButton");
        // As in the pane's pop-up, the item data is the action number that gets cast to
        // OutputAction. This list also offers 0, which the pane's pop-up does not.
        sheetAction_->addItem("Process Them", QVariant::fromValue<qlonglong>(0));
        sheetAction_->addItem("Ignore Them", QVariant::fromValue<qlonglong>(1));
        sheetAction_->addItem("Copy Them", QVariant::fromValue<qlonglong>(2));
        auto* cancel = new QPushButton("Cancel", sheet_);
        cancel->setObjectName("outputActionSheetCancelButton");
        auto* applyButton = new QPushButton("Apply", sheet_);
        applyButton->setObjectName("outputActionSheetApplyButton");
        applyButton->setDefault(true);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(cancel);
        buttons->addWidget(applyButton);
        auto* layout = new QVBoxLayout(sheet_);
        layout->setContentsMargins(20, 20, 20, 16);
        layout->setSpacing(12);
        layout->addWidget(text);
        layout->addWidget(sheetAction_);
        layout->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, this,
                         [this] { setOutputActionSheetCancelButtonAction(); });
        QObject::connect(applyButton, &QPushButton::clicked, this,
                         [this] { setOutputActionSheetApplyButtonAction(); });
    }
    sheet_->open();
}

// Makes one edit for each selected folder: with two folders and "Copy Them" chosen, the edit runs
// twice with action 2. Unlike outputActionPopUpButtonAction, it does not filter out a project's
// root folder. The sheet closes even when there is no model to edit.
void FolderFileInspectorPane::setOutputActionSheetApplyButtonAction() {
    ModelController* model = parentController().services().modelController;
    // The pop-up is null until the sheet has been built, and this public method can be called
    // before that.
    if (sheetAction_ && model) {
        const auto tag = static_cast<OutputAction>(sheetAction_->currentData().toLongLong());
        for (LPFilesystemItem* item : parentController().selectedItems())
            if (auto* folder = dynamic_cast<LPFolder*>(item))
                model->edits().setOutputActionForAllItemsUnderFolder(tag, folder);
    }
    if (sheet_) sheet_->close();
}

void FolderFileInspectorPane::setOutputActionSheetCancelButtonAction() {
    if (sheet_) sheet_->close();
}

}  // namespace pelorin
