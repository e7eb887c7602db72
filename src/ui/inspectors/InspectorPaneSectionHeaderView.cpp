/*
 * Lays out a section's title and badge in one fixed-height row. setAssociatedSectionView() copies
 * the texts and calls place(), which also runs on each resize and reads the section again for the
 * badge width and the full title. Once the section is destroyed, the next place() finds a null
 * pointer, hides the badge and empties the title.
 */
#include "ui/inspectors/InspectorPaneSectionHeaderView.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "ui/inspectors/InspectorPaneSectionHeaderBadgeView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/kit/Palette.h"

namespace pelorin {

InspectorPaneSectionHeaderView::InspectorPaneSectionHeaderView(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), badge_(new InspectorPaneSectionHeaderBadgeView(this)) {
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

// The badge's text is copied here and nowhere else, so call this again after the section's title
// or badge changes. A null section clears both.
void InspectorPaneSectionHeaderView::setAssociatedSectionView(InspectorPaneSectionView* section) {
    section_ = section;
    title_->setText(section && section->title() ? *section->title() : QString());
    badge_->setBadgeString(section && section->badgeString() ? *section->badgeString() : QString());
    place();
    update();
}

void InspectorPaneSectionHeaderView::resizeEvent(QResizeEvent*) { place(); }

// The badge stands at the right end, as wide as its text needs; the title
// runs up to the badge and is cut off at its end.
void InspectorPaneSectionHeaderView::place() {
    const int badgeWidth =
        InspectorPaneSectionHeaderBadgeView::widthForBadge(section_ ? section_->badgeString() : std::nullopt);
    // In a row 200 wide, the badge "12" is 24 wide and stands at x = 176, y = (22 - 16) / 2 = 3;
    // the title gets the 176 before it.
    badge_->setGeometry(width() - badgeWidth, (height() - 16) / 2, badgeWidth, 16);
    badge_->setVisible(badgeWidth > 0);
    const int titleWidth = std::max(0, width() - badgeWidth);
    const int titleHeight = title_->sizeHint().height();
    title_->setGeometry(0, (height() - titleHeight) / 2, titleWidth, titleHeight);
    // Shortened from the section's full title rather than the label's current text, so characters
    // cut in a narrow row return when it widens.
    title_->setText(title_->fontMetrics().elidedText(
        section_ && section_->title() ? *section_->title() : QString(), Qt::ElideRight, titleWidth));
}

void InspectorPaneSectionHeaderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
}

}  // namespace pelorin
