/*
 * Paints a sheet over its parent during a drag, with an upper area for projects and a lower one
 * for frameworks. showOverlay() and hideOverlay() set showing_ and start a fade on one shared
 * animation, and setActiveArea() changes which area is highlighted. cutoffFromBottom() serves both
 * areaAt() and paintEvent(), so the drop test and the drawing follow the same division.
 */
#include "ui/window/DragOverlay.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

#include "ui/kit/Palette.h"
#include "ui/window/DropRules.h"

namespace pelorin {

namespace {

constexpr int kIconWidth = 71;
constexpr int kIconHeight = 90;
// The height of icon and texts together: the second line starts 43 below the 90 of the icon and is
// 24 high, which makes 157. It must change with those offsets, or the block is no longer centred.
constexpr int kBlockHeight = 157;

// A folder seen from the front, with a tab; a plus on it when active.
void drawProjectsIcon(QPainter& p, const QRectF& box, const QColor& colour, bool active) {
    const QRectF body(box.left() + 2, box.top() + 24, box.width() - 4, 50);
    QPainterPath tab;
    tab.moveTo(body.left(), body.top() + 4);
    tab.lineTo(body.left(), body.top() - 8);
    tab.quadTo(body.left(), body.top() - 12, body.left() + 4, body.top() - 12);
    tab.lineTo(body.left() + 22, body.top() - 12);
    tab.lineTo(body.left() + 28, body.top() - 4);
    tab.lineTo(body.right() - 4, body.top() - 4);
    tab.quadTo(body.right(), body.top() - 4, body.right(), body.top());
    p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tab);
    // The same colour at low opacity fills the body, a little stronger when the area is active.
    QColor fill = colour;
    fill.setAlphaF(active ? 0.22 : 0.10);
    p.setBrush(fill);
    p.drawRoundedRect(body, 5, 5);
    const QPointF c = body.center();
    p.drawLine(QPointF(c.x() - 9, c.y()), QPointF(c.x() + 9, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() + 9));
}

// Three stacked layers, each hiding the one below: a library the projects
// build on.
void drawFrameworksIcon(QPainter& p, const QRectF& box, const QColor& colour, const QColor& background,
                        bool active) {
    p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QColor tint = colour;
    tint.setAlphaF(active ? 0.22 : 0.10);
    const double cx = box.center().x();
    // Drawn from the lowest layer up, as each covers part of the one before. The tops lie 12 apart
    // and a layer is 28 high, so neighbours overlap by 16.
    for (int i = 2; i >= 0; --i) {
        const double top = box.top() + 22 + i * 12;
        QPainterPath layer;
        layer.moveTo(cx, top);
        layer.lineTo(box.right() - 2, top + 14);
        layer.lineTo(cx, top + 28);
        layer.lineTo(box.left() + 2, top + 14);
        layer.closeSubpath();
        // The opaque look comes from this fill: without it the outlines of lower layers would show
        // through. The caller passes the colour that lies behind the icon.
        p.fillPath(layer, background);
        p.setBrush(i == 0 ? QBrush(tint) : QBrush(Qt::NoBrush));
        p.drawPath(layer);
    }
}

}  // namespace

DragOverlay::DragOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName("dragOverlay");
    // Mouse events pass through to the widgets below, so the sheet does not take clicks while it
    // fades.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    fade_ = new QPropertyAnimation(opacity_, "opacity", this);
    // The same animation fades in and out, so the end of a fade hides the widget only if
    // hideOverlay() was the last request.
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        if (!showing_) hide();
    });
    hide();
}

// A quarter of the height, but at least 180: a height of 1000 gives 250, while 600 would give 150
// and gets 180.
int DragOverlay::cutoffFromBottom(int height) { return std::max(180, static_cast<int>(height * 0.25)); }

// The switch lies 8 below the cutoff line. At a height of 1000 the cutoff is 250, so 758 from the
// top still means projects and 759 means frameworks.
DragOverlay::Area DragOverlay::areaAt(int height, int yFromTop) {
    return height - yFromTop >= cutoffFromBottom(height) - 8 ? projects : frameworks;
}

void DragOverlay::fadeTo(qreal opacity, int milliseconds) {
    // A fade under way turns back from where it is.
    fade_->stop();
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(opacity);
    // The time shrinks with the distance left, which keeps the speed even: from 0.5 to 1.0 a fade
    // of 200 takes 100 milliseconds.
    fade_->setDuration(static_cast<int>(milliseconds * std::abs(opacity - opacity_->opacity())));
    fade_->start();
}

void DragOverlay::showOverlay(const QString& descriptor, bool plural) {
    descriptor_ = DropRules::shownDescriptor(descriptor, plural);
    plural_ = plural;
    showing_ = true;
    // The size is taken from the parent at each showing, as nothing in this class follows a later
    // resize.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
    update();
    fadeTo(1.0, 200);
}

void DragOverlay::hideOverlay() {
    showing_ = false;
    // A sheet that is fully transparent has nothing to fade, so it is hidden directly.
    if (opacity_->opacity() <= 0) {
        hide();
        return;
    }
    fadeTo(0.0, 300);
}

void DragOverlay::setActiveArea(Area area) {
    // Repeated calls with the same area cost no repaint, which suits a caller that reports each
    // move of a drag.
    if (area == activeArea_) return;
    activeArea_ = area;
    update();
}

void DragOverlay::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath all;
    all.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(all, colours.appBackgroundColor);

    const double cutoff = cutoffFromBottom(height());
    // The insets leave 10 around and between the areas. At a height of 1000 with a cutoff of 250,
    // projects run from 10 to 745 and frameworks from 755 to 990.
    const QRectF projectArea(10, 10, w - 20, h - cutoff - 15);
    const QRectF frameworkArea(10, h - cutoff + 5, w - 20, cutoff - 15);

    auto drawArea = [&](const QRectF& area, bool active, bool isProjects) {
        QPainterPath shape;
        shape.addRoundedRect(area, 4, 4);
        if (active) p.fillPath(shape, colours.dragOverlayShapeFillColor);
        p.setPen(QPen(active ? colours.dragOverlayShapeHighlightedBorderColor : colours.dragOverlayShapeBorderColor,
                      2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);

        const QColor text = active ? colours.dragOverlayShapeHighlightedBorderColor
                                   : colours.dragOverlayShapeBorderColor;
        // The block is centred, or starts at the top when the area is too low for it. The
        // framework area is at least 165 high and always has room; the projects area falls to 157
        // or less once the sheet is 352 high or lower.
        const double iconTop =
            area.height() <= kBlockHeight ? area.top() : area.top() + (area.height() - kBlockHeight) / 2;
        const QRectF icon(w / 2 - 35, iconTop, kIconWidth, kIconHeight);
        if (isProjects)
            drawProjectsIcon(p, icon, text, active);
        else
            drawFrameworksIcon(p, icon, text, active ? colours.dragOverlayShapeFillColor : colours.appBackgroundColor,
                               active);

        QFont nameFont = font();
        nameFont.setPixelSize(20);
        nameFont.setWeight(QFont::Light);
        p.setFont(nameFont);
        p.setPen(text);
        const QRectF nameBox(12, iconTop + kIconHeight + 13, w - 24, 30);
        // Names may arrive with accents as separate characters; composing them first lets letter
        // and accent be measured and drawn as one.
        const QString name = descriptor_.normalized(QString::NormalizationForm_C);
        // Cutting in the middle keeps both the start and the end of a long name readable.
        p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, static_cast<int>(nameBox.width())));

        QFont lineFont = font();
        lineFont.setPixelSize(12);
        lineFont.setWeight(QFont::Normal);
        p.setFont(lineFont);
        const QString line = isProjects ? (plural_ ? "Add as Projects" : "Add as a Project")
                                        : (plural_ ? "Add as Frameworks" : "Add as a Framework");
        p.drawText(QRectF(12, iconTop + kIconHeight + 43, w - 24, 24), Qt::AlignHCenter | Qt::AlignTop, line);
    };
    // Both calls compare against the single activeArea_, so the two areas are never highlighted
    // together.
    drawArea(projectArea, activeArea_ == projects, true);
    drawArea(frameworkArea, activeArea_ == frameworks, false);
}

}  // namespace pelorin
