/*
 * Shows a project's files and folders as a tree in a modal dialog and returns the items of the
 * rows the user selects. The constructor fills the tree once, recursing through fill, and each row
 * keeps a bare pointer to its item, so the items have to outlive the dialog. isSelectable decides
 * which rows can be picked. Typing in the search field hides, shows and expands the existing rows
 * without rebuilding them. chooseItems runs the whole exchange.
 */
#include "ui/settings/buildsteps/BuildStepItemsDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "model/Entities.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

// fill stores the item here as void* and selectedItems reads it back as void*; both sides must
// keep to the same type.
constexpr int kItemRole = Qt::UserRole + 1;

// Falls back from the file name to the abbreviated path, then to "?". The result is the row's
// text, which the search matches, and also the sort key.
QString nameOf(const LPFilesystemItem* item) {
    return QString::fromStdString(item->inputFilename().value_or(item->inputAbbreviatedPath().value_or("?")));
}

// A child without a shadow flag counts as an ordinary one. Since fill descends only through this
// list, leaving out a folder leaves out everything below it.
std::vector<LPFilesystemItem*> sortedChildren(const LPFilesystemItem* item) {
    std::vector<LPFilesystemItem*> out;
    for (LPFilesystemItem* child : item->childItems())
        if (child && !child->isDeleted() && !child->isShadowItem().value_or(false)) out.push_back(child);
    // Folders come before files, then names compare without case: folder "src" precedes file
    // "App.js". Equal names give false both ways, as std::sort requires.
    std::sort(out.begin(), out.end(), [](LPFilesystemItem* a, LPFilesystemItem* b) {
        const bool af = dynamic_cast<LPFolder*>(a) != nullptr, bf = dynamic_cast<LPFolder*>(b) != nullptr;
        if (af != bf) return af;
        return nameOf(a).compare(nameOf(b), Qt::CaseInsensitive) < 0;
    });
    return out;
}

}  // namespace

BuildStepItemsDialog::BuildStepItemsDialog(LPProject* project, QWidget* parent)
    : QDialog(parent), project_(project) {
    setObjectName("addFilesSheetWindow");
    setWindowTitle("Add Files and Folders");
    auto* layout = new QVBoxLayout(this);
    search_ = new QLineEdit(this);
    search_->setObjectName("sheetSearchField");
    search_->setPlaceholderText("Search");
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("filesOutlineView");
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(tree_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* add = buttons->addButton("Add", QDialogButtonBox::AcceptRole);
    add->setObjectName("addFilesSheetAddButton");
    add->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 480);

    // The root folder gets no row of its own; its children are the top level. Without a project
    // the tree stays empty.
    if (LPProjectRootFolder* root = project ? project->rootFolder() : nullptr)
        for (LPFilesystemItem* child : sortedChildren(root)) fill(nullptr, child);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { filter(t); });
}

// With no project settings, or with the build folder's name or active flag unset, nothing can be
// selected, files included.
bool BuildStepItemsDialog::isSelectable(const LPFilesystemItem* item, const LPProject* project) {
    if (!item || !project) return false;
    const LPProjectSettings* settings = project->settings();
    if (!settings || !settings->buildFolderName() || !settings->buildFolderActive()) return false;
    if (dynamic_cast<const LPFile*>(item)) return true;
    auto* folder = dynamic_cast<const LPFolder*>(item);
    if (!folder) return false;
    // An unset index flag counts as indexed, so only a folder explicitly set to be skipped gets
    // past this line.
    if (!folder->shouldIndex() || *folder->shouldIndex()) return false;
    if (*settings->buildFolderActive()) {
        if (std::optional<std::string> path = folder->inputAbbreviatedPath()) {
            // The whole path is compared, without case: the name "build" refuses the folder
            // "/Build" but not "/build/css".
            const QString buildFolder = "/" + QString::fromStdString(*settings->buildFolderName());
            if (QString::fromStdString(*path).compare(buildFolder, Qt::CaseInsensitive) == 0) return false;
        }
    }
    return true;
}

void BuildStepItemsDialog::fill(QTreeWidgetItem* parent, LPFilesystemItem* item) {
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    row->setText(0, nameOf(item));
    row->setData(0, kItemRole, QVariant::fromValue(static_cast<void*>(item)));
    // A row that cannot be selected stays enabled, so a folder can still be opened to reach the
    // files below it.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (isSelectable(item, project_)) flags |= Qt::ItemIsSelectable;
    row->setFlags(flags);
    auto* folder = dynamic_cast<LPFolder*>(item);
    auto* file = dynamic_cast<LPFile*>(item);
    // Skipped folders and files this project makes read dimmed.
    const bool dimmed = (folder && folder->shouldIndex() && !*folder->shouldIndex()) ||
                        (file && (file->createdByFile() || file->outputAction().value_or(0) == 1 ||
                                  !file->valid().value_or(true)));
    if (dimmed) row->setForeground(0, Palette::current().tertiaryLabelColor);
    if (folder)
        for (LPFilesystemItem* child : sortedChildren(item)) fill(row, child);
}

void BuildStepItemsDialog::filter(const QString& text) {
    // A row shows when it or a row below it matches.
    std::function<bool(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* row) {
        bool any = text.isEmpty() || row->text(0).contains(text, Qt::CaseInsensitive);
        // The recursive call stands first in the "or" so that it runs for every child; the other
        // way round, the first match would leave later siblings with their old hidden state.
        for (int i = 0; i < row->childCount(); ++i) any = visit(row->child(i)) || any;
        row->setHidden(!any);
        // Clearing the search shows all rows again but does not close the ones opened here.
        if (!text.isEmpty() && any) row->setExpanded(true);
        return any;
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) visit(tree_->topLevelItem(i));
}

std::vector<LPFilesystemItem*> BuildStepItemsDialog::selectedItems() const {
    std::vector<LPFilesystemItem*> out;
    for (QTreeWidgetItem* row : tree_->selectedItems())
        out.push_back(static_cast<LPFilesystemItem*>(row->data(0, kItemRole).value<void*>()));
    return out;
}

std::vector<LPFilesystemItem*> BuildStepItemsDialog::chooseItems(LPProject* project, QWidget* parent) {
    // The selection is read while the dialog, and with it the tree, still exists.
    BuildStepItemsDialog dialog(project, parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedItems();
}

}  // namespace pelorin
