/*
 * Shows the projects as a list, or a hint in its place when there are none. Rows go in through
 * setRows, and a choice comes back out as the uuid stored on the row's item. Refilling the list
 * moves its current item too, so a flag shared by setRows and the signal's slot keeps those moves
 * from being reported as the user's choice.
 */
#include "ui/window/ProjectsListPane.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "ui/window/PaneHeader.h"

namespace pelorin {

namespace {
constexpr int kUuidRole = Qt::UserRole + 1;
}

ProjectsListPane::ProjectsListPane(QWidget* parent) : QWidget(parent) {
    setObjectName("projectsPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PaneHeader("Projects", this));

    list_ = new QListWidget(this);
    list_->setObjectName("projectsList");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setSpacing(1);
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    auto* inset = new QVBoxLayout();
    inset->setContentsMargins(8, 6, 8, 6);
    inset->addWidget(list_);
    column->addLayout(inset, 1);

    empty_ = new QLabel("No projects yet.\nAdd a folder with \u201cpelorin add\u201d.", this);
    empty_->setObjectName("projectsEmptyLabel");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setContentsMargins(16, 16, 16, 16);
    column->addWidget(empty_, 1);
    // Both widgets take the stretch of the column, so one of them must be hidden at a time; the
    // pane starts out empty.
    list_->hide();

    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The item is null when the list loses its current row, as when it is cleared.
        if (filling_ || !item || !selected_) return;
        selected_(item->data(kUuidRole).toString().toStdString());
    });
}

void ProjectsListPane::setRows(const std::vector<Row>& rows, const std::string& currentUuid) {
    // Must be set before clear, which can already change the current item, and stay set until the
    // last row is in.
    filling_ = true;
    list_->clear();
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(QString::fromStdString(row.name), list_);
        item->setData(kUuidRole, QString::fromStdString(row.uuid));
        item->setToolTip(QString::fromStdString(row.path));
        // Fixes the row height at 28; the width of 0 asks for none, so rows do not force sideways
        // scrolling.
        item->setSizeHint(QSize(0, 28));
        if (row.uuid == currentUuid) list_->setCurrentItem(item);
    }
    filling_ = false;
    list_->setVisible(!rows.empty());
    empty_->setVisible(rows.empty());
}

}  // namespace pelorin
