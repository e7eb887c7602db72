/*
 * Shows the outline of the current mode and remembers one chosen category for each mode. User
 * choices arrive through selectionChanged() and programmatic ones through the setters and
 * select(); both store the category first and then call updateSettingsInspector(), which reads it
 * back from this pane. While the pane changes the selection itself, ignoreSelectionChanges_
 * silences the first path. Showing the pane rebuilds the rows from the items, and hiding it
 * returns the mode to project settings.
 */
#include "ui/settings/SettingsListPane.h"

#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <iostream>

#include "model/Entities.h"
#include "model/ModelController.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsIndexOutlineView.h"

namespace pelorin {

SettingsListPane::SettingsListPane(SettingsAppController& appController, QWidget* parent)
    : QWidget(parent), app_(appController), outlines_(PSIndexTableItem::makeOutlines()) {
    setObjectName("settingsList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    outline_ = new SettingsIndexOutlineView(this);
    outline_->setObjectName("settingsOutlineView");
    model_ = new SettingsIndexModel(this);
    outline_->setModel(model_);
    layout->addWidget(outline_);
    // Connected after setModel(), which gives the view a new selection model; a connection made
    // earlier would miss it.
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    connect(outline_, &QTreeView::clicked, this, [this](const QModelIndex& index) { clicked(index); });
    // Every expansion or collapse is kept in the item, so that a reload
    // restores it.
    connect(outline_, &QTreeView::expanded, this, [](const QModelIndex& index) {
        if (PSIndexTableItem* item = SettingsIndexModel::itemAt(index)) item->setExpanded(true);
    });
    connect(outline_, &QTreeView::collapsed, this, [](const QModelIndex& index) {
        if (PSIndexTableItem* item = SettingsIndexModel::itemAt(index)) item->setExpanded(false);
    });
    app_.setSettingsListPane(this);
}

SettingsListPane::~SettingsListPane() {
    if (app_.settingsListPane() == this) app_.setSettingsListPane(nullptr);
}

void SettingsListPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show, such as a restored window, keeps the rows and selection already there.
    if (event->spontaneous()) return;
    outline_->verticalScrollBar()->hide();
    viewWillAppear();
    if (outline_->focusPolicy() != Qt::NoFocus) outline_->setFocus(Qt::OtherFocusReason);
    outline_->verticalScrollBar()->show();
}

void SettingsListPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Another mode therefore lasts for a single showing. Minimising doesn't end it, as that hide
    // is spontaneous and returns above.
    mode_ = PSMode::projectSettings;
}

void SettingsListPane::reappear() {
    // A hidden pane needs nothing now, since showEvent() does the same work later.
    if (isVisible()) viewWillAppear();
}

void SettingsListPane::viewWillAppear() {
    SettingsIndexModel::Items* items = nullptr;
    PSCategory wanted = PSCategories::general;
    if (mode_ != PSMode::projectSettings) {
        items = &outlines_.newProjectDefaults;
        wanted = selectedCategoryDefaults_;
    } else {
        if (!app_.selectedProjectSettings()) {
            std::cout << "Error in SettingsListViewController: no selected project in viewWillAppear()" << std::endl;
            // Without a project the rows and the selection stay as they were.
            return;
        }
        items = &outlines_.projectSettings;
        wanted = selectedCategory_;
    }
    // Set before the fallback below, because select() does nothing without it.
    hasActiveOutline_ = true;
    ignoreSelectionChanges_ = true;
    model_->setItems(items);
    // Has to come before selectRow(), which refuses a row whose group is still collapsed.
    outline_->reloadData();
    PSIndexTableItem* item = PSIndexTableItem::find(*items, wanted);
    if (!item) {
        // The remembered category isn't in this outline, so both modes fall back to general. Only
        // the setter for the current mode goes on to touch the view and the inspector.
        setSelectedCategory(PSCategories::general);
        setSelectedCategoryNewProjectDefaultsMode(PSCategories::general);
        // That setter's select() cleared the flag on its way out, so it is raised again for the
        // selectRow() below.
        ignoreSelectionChanges_ = true;
        item = PSIndexTableItem::find(*items, PSCategories::general);
        if (!item) {
            ignoreSelectionChanges_ = false;
            return;
        }
    }
    // The result is ignored: a category inside a collapsed group stays remembered without a
    // selected row.
    selectRow(item);
    ignoreSelectionChanges_ = false;
}

bool SettingsListPane::selectRow(PSIndexTableItem* item) {
    const QModelIndex index = model_->indexOf(item);
    if (!index.isValid()) return false;
    // A row inside a collapsed group is not visible.
    if (item->parent() && !outline_->isExpanded(index.parent())) return false;
    outline_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // Moves the current index, where keyboard navigation starts, without changing the selection
    // just made.
    outline_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    outline_->scrollTo(index);
    return true;
}

void SettingsListPane::setSelectedCategory(PSCategory category) {
    // Stored before select(), since the inspector reads it back during the update. It is kept even
    // if select() does nothing, and is then used at the next showing in this mode.
    selectedCategory_ = category;
    select(PSMode::projectSettings, category);
}

void SettingsListPane::setSelectedCategoryNewProjectDefaultsMode(PSCategory category) {
    selectedCategoryDefaults_ = category;
    select(PSMode::newProjectDefaults, category);
}

void SettingsListPane::select(PSMode mode, PSCategory category) {
    if (mode_ != mode || !isVisible()) return;
    ignoreSelectionChanges_ = true;
    if (hasActiveOutline_ && model_->items()) {
        PSIndexTableItem* item = PSIndexTableItem::find(*model_->items(), category);
        // The page changes only if the row could be selected. The raised flag keeps
        // selectionChanged() from updating the inspector a second time.
        if (item && selectRow(item)) app_.updateSettingsInspector();
    }
    ignoreSelectionChanges_ = false;
}

void SettingsListPane::selectionChanged() {
    if (ignoreSelectionChanges_) return;
    const QModelIndexList selected = outline_->selectionModel()->selectedIndexes();
    // An emptied selection leaves the remembered category and its page in place.
    if (selected.isEmpty()) return;
    PSIndexTableItem* item = SettingsIndexModel::itemAt(selected.first());
    if (!item || !item->isLeaf()) return;
    // A row the user chose is one they see: its page shows at once, whatever
    // the view says of its group's expansion at this moment.
    if (mode_ != PSMode::projectSettings)
        selectedCategoryDefaults_ = item->category();
    else
        selectedCategory_ = item->category();
    app_.updateSettingsInspector();
}

void SettingsListPane::clicked(const QModelIndex& index) {
    PSIndexTableItem* item = SettingsIndexModel::itemAt(index);
    // Leaves are handled through the selection, so a click matters here for headings only.
    // Toggling one emits expanded or collapsed, and the handlers connected in the constructor
    // store the new state in the item.
    if (!item || item->isLeaf()) return;
    if (outline_->isExpanded(index))
        outline_->collapse(index);
    else
        outline_->expand(index);
}

}  // namespace pelorin
