#include "ui/kit/TableHeaderView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <algorithm>

#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

constexpr int kIndicatorWidth = 9;
constexpr int kIndicatorInset = 4;
constexpr double kChevronWidth = 7;
constexpr double kChevronHeight = 4;

QFont titleFont(QFont font, bool bold) {
    font.setPixelSize(11);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// The chevron centred in `rect`, its point down or (ascending) up.
void paintChevron(QPainter& painter, const QRectF& rect, bool pointsUp, const QColor& colour) {
    const QPointF centre = rect.center();
    const double top = centre.y() - kChevronHeight / 2;
    const double bottom = centre.y() + kChevronHeight / 2;
    QPainterPath path;
    path.moveTo(centre.x() - kChevronWidth / 2, pointsUp ? bottom : top);
    path.lineTo(centre.x(), pointsUp ? top : bottom);
    path.lineTo(centre.x() + kChevronWidth / 2, pointsUp ? bottom : top);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace

TableHeaderView::TableHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName("tableHeaderView");
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TableHeaderView::setBackground(Background background) {
    background_ = background;
    viewport()->update();
}

QColor TableHeaderView::backgroundColour(const Palette& palette) const {
    return background_ == Background::secondaryPaneBackground ? palette.appSecondaryPaneBackgroundColor
                                                              : palette.appBackgroundColor;
}

TableHeaderView::SortStyle TableHeaderView::sortStyle(int logicalIndex) const {
    if (!isSortIndicatorShown() || sortIndicatorSection() != logicalIndex) return SortStyle::none;
    return sortIndicatorOrder() == Qt::AscendingOrder ? SortStyle::ascending : SortStyle::descending;
}

QRect TableHeaderView::sortIndicatorRect(const QRect& section) {
    return {section.x() + section.width() - kIndicatorInset - kIndicatorWidth, section.y(), kIndicatorWidth,
            section.height()};
}

QRectF TableHeaderView::titleRect(const QRect& section, SortStyle style) {
    const double width = style == SortStyle::none ? section.width() - 10
                                                  : sortIndicatorRect(section).x() - 8 - section.x();
    return {section.x() + 5.0, section.y() + 6.0, std::max(0.0, width), double(section.height())};
}

bool TableHeaderView::drawsSeparator(int headerWidth, int sectionRight) { return headerWidth - sectionRight > 5; }

QSize TableHeaderView::sizeHint() const { return {QHeaderView::sizeHint().width(), kHeight}; }

void TableHeaderView::paintEvent(QPaintEvent*) {
    const Palette& palette = Palette::current();
    const QColor background = backgroundColour(palette);
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), background);
    QColor hairlines = background;
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) continue;
        const QRect rect(sectionViewportPosition(logical), 0, sectionSize(logical), viewport()->height());
        painter.save();
        paintSection(&painter, rect, logical);
        painter.restore();
        hairlines = drawsSeparator(viewport()->width(), rect.x() + rect.width()) ? palette.tertiaryLabelColor
                                                                                 : background;
    }
    const double hairline = 1.0 / devicePixelRatioF();
    const double width = viewport()->width();
    painter.fillRect(QRectF(0, viewport()->height() - hairline, width, hairline), hairlines);
    painter.fillRect(QRectF(0, 0, width, hairline), hairlines);
}

void TableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const Palette& palette = Palette::current();
    painter->fillRect(rect, backgroundColour(palette));
    const double hairline = 1.0 / devicePixelRatioF();
    if (drawsSeparator(viewport()->width(), rect.x() + rect.width()))
        painter->fillRect(QRectF(rect.x() + rect.width() - hairline, 3, hairline, rect.height() - 6),
                          palette.tertiaryLabelColor);

    const SortStyle style = sortStyle(logicalIndex);
    const QAbstractItemModel* headerModel = model();
    const QString title = headerModel ? headerModel->headerData(logicalIndex, orientation()).toString() : QString();
    const QVariant alignmentData =
        headerModel ? headerModel->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole) : QVariant();
    const Qt::Alignment alignment = (alignmentData.isValid() ? Qt::Alignment(alignmentData.toInt())
                                                             : defaultAlignment()) &
                                    Qt::AlignHorizontal_Mask;
    const QFont font = titleFont(this->font(), style != SortStyle::none);
    const QRectF titleArea = titleRect(rect, style);
    painter->setFont(font);
    painter->setPen(palette.primaryLabelColor);
    const QString shown = QFontMetrics(font).elidedText(title, Qt::ElideRight, int(titleArea.width()));
    painter->drawText(titleArea, int(alignment | Qt::AlignTop), shown);
    if (style != SortStyle::none)
        paintChevron(*painter, sortIndicatorRect(rect), style == SortStyle::ascending, palette.primaryLabelColor);
}

}  // namespace pelorin
