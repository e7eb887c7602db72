/*
 * Shows linked frameworks as a column of check boxes on the pane's secondary background.
 * setLinks() replaces the whole column, keeping the order it is given, and passes clicks to the
 * caller's function; the boxes store nothing themselves.
 */
#include "ui/settings/frameworks/LinkedFrameworksTableView.h"

#include <QCheckBox>
#include <QPainter>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "ui/kit/Palette.h"

namespace pelorin {

LinkedFrameworksTableView::LinkedFrameworksTableView(QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName("pnFrameworksTableView");
    layout_->setContentsMargins(4, 2, 4, 2);
    layout_->setSpacing(0);
}

// A null link, a link without a framework and a framework without a name all give the fallback
// title.
QString LinkedFrameworksTableView::titleOf(const LPProjectFrameworkLink* link) {
    const LPFramework* framework = link ? link->framework() : nullptr;
    std::optional<std::string> name = framework ? framework->displayValue() : std::nullopt;
    return name ? QString::fromStdString(*name) : QString("Unknown Framework");
}

void LinkedFrameworksTableView::setLinks(const std::vector<LPProjectFrameworkLink*>& links,
                                         const std::function<void(LPProjectFrameworkLink*, bool)>& toggled) {
    for (QCheckBox* box : boxes_) {
        layout_->removeWidget(box);
        // Deletion waits for the event loop, so a box whose own click led here is not destroyed
        // inside its signal.
        box->deleteLater();
    }
    boxes_.clear();
    for (LPProjectFrameworkLink* link : links) {
        auto* box = new QCheckBox(titleOf(link), this);
        box->setObjectName("linkedFrameworkCell");
        box->setFixedHeight(rowHeight);
        // A link whose state was never stored counts as on.
        box->setChecked(link->enabled().value_or(true));
        // clicked, unlike toggled, is not emitted by setChecked. The link is held as a plain
        // pointer and must outlive the box.
        connect(box, &QCheckBox::clicked, this, [link, toggled](bool on) {
            if (toggled) toggled(link, on);
        });
        layout_->addWidget(box);
        boxes_.push_back(box);
    }
}

void LinkedFrameworksTableView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
}

}  // namespace pelorin
