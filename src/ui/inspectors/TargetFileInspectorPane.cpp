/*
 * Shows a centered section for files that are created by processing other files, with a link that
 * selects the creator. The constructor builds the labels and link once; mainContentViews then
 * rewrites them from the host's current selection and returns the same section. The link's action
 * reads the selection again and hands the first file's creator to the host's reveal service.
 */
#include "ui/inspectors/TargetFileInspectorPane.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorPaneText.h"
#include "ui/kit/LinkButton.h"

namespace pelorin {

namespace {

// Keeps the selection's order and drops items that are not files, so the result can be empty while
// something is selected.
std::vector<LPFile*> selectedFiles(const FileInspectorPane& host) {
    std::vector<LPFile*> files;
    for (LPFilesystemItem* item : host.selectedItems())
        if (auto* file = dynamic_cast<LPFile*>(item)) files.push_back(file);
    return files;
}

}  // namespace

TargetFileInspectorPane::TargetFileInspectorPane(FileInspectorPane& host)
    : FileInspectorChildPane(paneName, host), section_(own(new InspectorPaneSectionView)) {
    section_->setObjectName("fileOptionsSectionView");
    title_ = InspectorPaneText::title("titleLabel", section_);
    title_->setAlignment(Qt::AlignCenter);
    info_ = InspectorPaneText::detail("infoTextField", section_);
    info_->setAlignment(Qt::AlignCenter);
    jump_ = LinkButton::linkButton("Select That File", Qt::AlignCenter, std::nullopt, section_);
    jump_->setObjectName("jumpLinkButton");
    auto* layout = new QVBoxLayout(section_);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(8);
    layout->addWidget(title_);
    layout->addWidget(info_);
    layout->addWidget(jump_, 0, Qt::AlignHCenter);
    // With this pane as the context object, Qt ends the connection when the pane is destroyed, so
    // the lambda cannot run on a dead pane.
    QObject::connect(jump_, &LinkButton::triggered, this, [this] { selectCreatorFileLinkButtonAction(); });
}

std::vector<InspectorPaneSectionView*> TargetFileInspectorPane::mainContentViews() {
    const std::vector<LPFile*> files = selectedFiles(parentController());
    // Without a selected file the pane offers no section, and the labels keep their earlier texts.
    if (files.empty()) return {};
    if (files.size() == 1) {
        LPFile* creator = files.front()->createdByFile();
        // The name is missing in two cases, no known creator or a creator without an input
        // filename. Both get the general wording and no link.
        const std::optional<std::string> name = creator ? creator->inputFilename() : std::nullopt;
        if (name) {
            info_->setText(
                QString("This file is created when \"%1\" is processed. For more options, select that file.")
                    .arg(QString::fromStdString(*name)));
        } else {
            info_->setText(
                "This file is created when another is processed. For more options, select the file that "
                "creates "
                "this one.");
        }
        // Set on every call, because an earlier selection may have left the link hidden or shown.
        jump_->setVisible(name.has_value());
        title_->setText("Output File");
    } else {
        // The count covers files only: two files and one item of another kind count as two.
        title_->setText(FileInspectorPane::formattedCount(static_cast<std::int64_t>(files.size())) +
                        " Output Files");
        info_->setText(
            "These files are created when others are processed. For more options, select the files that "
            "create "
            "these.");
        // Several files may have different creators, while the link leads to only one.
        jump_->hide();
    }
    return {section_};
}

void TargetFileInspectorPane::selectCreatorFileLinkButtonAction() {
    // The selection is read at the moment of the click, so the link follows the current first file
    // and not the one the text was written for.
    const std::vector<LPFile*> files = selectedFiles(parentController());
    if (files.empty()) return;
    LPFile* creator = files.front()->createdByFile();
    // The reveal service may be unset, and calling it needs a creator to pass; if either is
    // missing, the click does nothing.
    if (!creator || !parentController().services().revealInFilesList) return;
    parentController().services().revealInFilesList(*creator);
}

}  // namespace pelorin
