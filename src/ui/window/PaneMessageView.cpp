/*
 * Builds a column of an optional header strip and two centred labels, whose texts setMessage fills
 * in and may replace later.
 */
#include "ui/window/PaneMessageView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/window/PaneHeader.h"

namespace pelorin {

PaneMessageView::PaneMessageView(const QString& name, const QString& header, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a header no strip is added, and the body takes the pane's whole height.
    if (!header.isEmpty()) column->addWidget(new PaneHeader(header, this));

    auto* body = new QVBoxLayout();
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(6);
    // This stretch of 1 and the 2 below the labels share the spare height: of 300 points, 100 go
    // above and 200 below, so the text sits a little above the middle.
    body->addStretch(1);
    title_ = new QLabel(this);
    title_->setObjectName(name + "Title");
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    detail_ = new QLabel(this);
    detail_->setObjectName(name + "Detail");
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(title_);
    body->addWidget(detail_);
    body->addStretch(2);
    column->addLayout(body, 1);
}

void PaneMessageView::setMessage(const QString& title, const QString& detail) {
    title_->setText(title);
    // A hidden label takes no room in the layout, so an empty text leaves no gap.
    title_->setVisible(!title.isEmpty());
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

}  // namespace pelorin
