/*
 * Keeps the name and the check box as child widgets and paints the icon and the pill by hand
 * beneath them. The label holds its own geometry and palette, so place must follow a change of
 * size or pill, and colour a change of row state. The painting reads the state fields each time
 * and needs only an update.
 */
#include "ui/inspectors/ImportsTableCellView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/kit/Palette.h"
#include "ui/kit/ShieldCheckboxButton.h"
#include "ui/kit/VerticallyCenteredTextLayer.h"

namespace pelorin {

namespace {

constexpr int kIconLeft = 4;
constexpr int kIconSize = 16;
constexpr int kNameLeft = 26;

}  // namespace

ImportsTableCellView::ImportsTableCellView(QWidget* parent)
    : QWidget(parent),
      name_(new QLabel(this)),
      check_(new ShieldCheckboxButton(this)),
      icon_(KitImage::named("listing-file")) {
    setObjectName("importsTableCellView");
    name_->setObjectName("importsTableCellName");
    // Plain text keeps a file name containing markup characters from being rendered as rich text.
    name_->setTextFormat(Qt::PlainText);
    check_->setObjectName("checkSyntaxCheckbox");
    setMinimumHeight(24);
    colour();
}

void ImportsTableCellView::setDrawInFileLabel(bool draw) {
    drawInFile_ = draw;
    place();
    update();
}

// Measured from the right edge: in a cell 300 wide the pill runs from x 228 to 273.
QRect ImportsTableCellView::pillRect() const { return {width() - 72, 4, 45, 16}; }

void ImportsTableCellView::setRowState(bool selected, bool emphasized) {
    selected_ = selected;
    emphasized_ = emphasized;
    check_->setShouldColorBorderToContrastWithAccentColor(selected && emphasized);
    colour();
    update();
}

QPixmap ImportsTableCellView::draggingImage() const {
    const qreal scale = devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio, so painting stays in cell
    // coordinates. A 200 by 24 cell at scale 2 gives 400 by 48 pixels.
    QPixmap image(size() * scale);
    image.setDevicePixelRatio(scale);
    // A new pixmap's content is undefined, and the corners outside the rounded shape must stay
    // clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(rounded, QColor(Qt::gray));
    // Without DrawWindowBackground in the flags, the cell's background does not cover the grey
    // shape. The cast is needed because render is not const.
    const_cast<ImportsTableCellView*>(this)->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void ImportsTableCellView::resizeEvent(QResizeEvent*) { place(); }

// The check box at the right end; the name ends 62 points from the right
// while the pill shows, 10 otherwise.
void ImportsTableCellView::place() {
    const QSize box = check_->sizeHint();
    check_->setGeometry(width() - box.width() - 4, (height() - box.height()) / 2, box.width(), box.height());
    const int right = drawInFile_ ? nameInsetWithPill : nameInset;
    // A narrow cell would give a negative width: 60 wide with the pill is 60 - 26 - 62 = -28, held
    // at 0.
    name_->setGeometry(kNameLeft, 0, std::max(0, width() - kNameLeft - right), height());
}

void ImportsTableCellView::colour() {
    const Palette& colours = Palette::current();
    // Only a row both selected and emphasized departs from the primary colour.
    QColor text = colours.primaryLabelColor;
    if (selected_)
        text = emphasized_ ? colours.emphasizedSelectionTextColor : colours.primaryLabelColor;
    QPalette p = name_->palette();
    p.setColor(QPalette::WindowText, text);
    name_->setPalette(p);
}

void ImportsTableCellView::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor selectedText = emphasized_ ? colours.emphasizedSelectionTextColor : colours.primaryLabelColor;
    const QRectF iconBox(kIconLeft, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    icon_.paintStencil(painter, iconBox, selected_ ? selectedText : colours.tertiaryLabelColor);
    if (!drawInFile_) return;
    QColor fill = colours.quaternaryLabelColor;
    QColor ink = colours.secondaryLabelColor;
    QColor border = colours.tertiaryLabelColor;
    if (selected_) {
        fill = emphasized_ ? colours.emphasizedSelectionBackgroundColor : colours.unemphasizedSelectionBackgroundColor;
        ink = selectedText;
        border = selectedText;
    }
    // The 0.5 wide border is centred on its path, so an inset of 0.25 keeps its outer edge within
    // pillRect.
    const QRectF pill = QRectF(pillRect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath capsule;
    capsule.addRoundedRect(pill, 8, 8);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(capsule);
    VerticallyCenteredTextLayer label;
    label.frame = pill;
    label.text = QStringLiteral("In File");
    label.font = this->font();
    label.font.setPixelSize(9);
    label.font.setWeight(QFont::Medium);
    label.foregroundColor = ink;
    label.alignment = Qt::AlignHCenter;
    label.paint(painter);
}

}  // namespace pelorin
