/*
 * Arranges a title label and a badge in a fixed-height row for the section it is given.
 * setAssociatedSectionView() fills both texts, then place() sets the geometry and shortens the
 * title; a resize runs place() again. The background is painted separately and covers the whole
 * row, as the opaque attribute requires.
 */
#include "ui/inspectors/LPInspectorPaneSectionHeaderView.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "ui/inspectors/LPInspectorPaneSectionHeaderBadgeView.h"
#include "ui/inspectors/LPInspectorPaneSectionView.h"
#include "ui/kit/Palette.h"

namespace pelorin {

LPInspectorPaneSectionHeaderView::LPInspectorPaneSectionHeaderView(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), badge_(new LPInspectorPaneSectionHeaderBadgeView(this)) {
    setObjectName("sectionTitleRow");
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    title_->setObjectName("sectionTitle");
    QFont font = title_->font();
    font.setPixelSize(13);
    title_->setFont(font);
    title_->setTextFormat(Qt::PlainText);
    place();
}

// Null is accepted and clears both texts. The badge's text is set only here, while place() reads
// just its width, so a changed badge needs another call.
void LPInspectorPaneSectionHeaderView::setAssociatedSectionView(LPInspectorPaneSectionView* section) {
    section_ = section;
    title_->setText(section && section->title() ? *section->title() : QString());
    badge_->setBadgeString(section && section->badgeString() ? *section->badgeString() : QString());
    place();
    update();
}

void LPInspectorPaneSectionHeaderView::resizeEvent(QResizeEvent*) { place(); }

// The badge stands at the right end, as wide as its text needs; the title
// runs up to the badge and is cut off at its end.
void LPInspectorPaneSectionHeaderView::place() {
    const int badgeWidth = LPInspectorPaneSectionHeaderBadgeView::widthForBadge(
        section_ ? section_->badgeString() : std::nullopt);
    // If widthForBadge() gives 20 in a row 300 wide, the badge starts at x = 280 and the title
    // gets the 280 before it. In a row 22 high the badge's top is at (22 - 16) / 2 = 3.
    badge_->setGeometry(width() - badgeWidth, (height() - 16) / 2, badgeWidth, 16);
    // A width of 0 means there is no badge to show, and the title then has the full row.
    badge_->setVisible(badgeWidth > 0);
    const int titleWidth = std::max(0, width() - badgeWidth);
    const int titleHeight = title_->sizeHint().height();
    title_->setGeometry(0, (height() - titleHeight) / 2, titleWidth, titleHeight);
    // Starts from the section's own title each time; shortening the label's text again would lose
    // the cut characters for good when the row grows.
    title_->setText(title_->fontMetrics().elidedText(
        section_ && section_->title() ? *section_->title() : QString(), Qt::ElideRight, titleWidth));
}

void LPInspectorPaneSectionHeaderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
}

}  // namespace pelorin
