/*
 * Builds one centred section with a count title and a fixed hint under it; mainContentViews()
 * counts the selection anew at each call and rewrites the title before handing out the same
 * section.
 */
#include "ui/inspectors/UnlikeFileInspectorPane.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorPaneText.h"

namespace pelorin {

UnlikeFileInspectorPane::UnlikeFileInspectorPane(FileInspectorPane& host)
    : FileInspectorChildPane(paneName, host), section_(own(new InspectorPaneSectionView)) {
    section_->setObjectName("unlikeSectionView");
    title_ = InspectorPaneText::title("titleLabel", section_);
    title_->setAlignment(Qt::AlignCenter);
    auto* note = InspectorPaneText::detail(nullptr, section_);
    note->setAlignment(Qt::AlignCenter);
    note->setText("Select items of one kind to see their options.");
    auto* layout = new QVBoxLayout(section_);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(6);
    layout->addWidget(title_);
    layout->addWidget(note);
}

std::vector<InspectorPaneSectionView*> UnlikeFileInspectorPane::mainContentViews() {
    const std::vector<LPFilesystemItem*> items = parentController().selectedItems();
    // Both flags start true and an item of another kind clears them: two folders end in "
    // Folders", a folder and a file in " Items". An empty selection clears neither flag, so it
    // takes the folders' wording.
    bool allFolders = true;
    bool allFiles = true;
    for (LPFilesystemItem* item : items) {
        if (!dynamic_cast<LPFolder*>(item)) allFolders = false;
        if (!dynamic_cast<LPFile*>(item)) allFiles = false;
    }
    const char* suffix = allFolders ? " Folders" : allFiles ? " Files" : " Items";
    title_->setText(FileInspectorPane::formattedCount(static_cast<std::int64_t>(items.size())) + suffix);
    return {section_};
}

}  // namespace pelorin
