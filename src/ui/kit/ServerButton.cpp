/*
 * Draws a status circle and a chevron for a numeric server state. The state comes from
 * setServerState, called directly or through the controller's observation, and a change schedules
 * a repaint. Painting looks up the colours and the geometry afresh, so nothing drawn is kept
 * between paints except the chevron object, which is set up again each time.
 */
#include "ui/kit/ServerButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "preview/ServerController.h"
#include "ui/kit/Palette.h"

namespace pelorin {

ServerButton::ServerButton(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ServerButton::~ServerButton() = default;

// The old observation ends first, even when no controller is given; the last state then stays
// shown. A new controller's present state is taken at once.
void ServerButton::setServerController(const std::shared_ptr<ServerController>& controller) {
    observation_.cancel();
    if (!controller) return;
    setServerState(static_cast<int>(controller->state()));
    // Becomes null when the button is destroyed, so a late call does nothing.
    QPointer<ServerButton> self(this);
    observation_ = controller->observeState([self](ServerState state) {
        if (self) self->setServerState(static_cast<int>(state));
    });
}

void ServerButton::setServerState(int state) {
    if (state == state_) return;
    state_ = state;
    update();
}

QSize ServerButton::sizeHint() const { return {32, 16}; }

// The button's geometry is given with y growing upwards: the circle at
// (8, h - 14) and the chevron at (w - 7, h - 11), measured from the bottom.
QRectF ServerButton::circleRect(QSizeF /*size*/) { return {8, 2, 12, 12}; }

// From the bottom, the chevron spans h - 11 to h - 5, so its top is 5 whatever the height. In the
// hinted width of 32 it starts at x 25.
QRectF ServerButton::chevronRect(QSizeF size) { return {size.width() - 7, 5, 7, 6}; }

ServerButton::CircleColors ServerButton::circleColors(int serverState) {
    const Palette& p = Palette::current();
    switch (serverState) {
    case static_cast<int>(ServerState::starting):
        return {p.statusYellowStrokeColor, p.statusYellowFillColor, p.statusYellowStrokeColor};
    case static_cast<int>(ServerState::running):
        return {p.statusGreenStrokeColor, p.statusGreenFillColor, p.statusGreenStrokeColor};
    default: return {p.statusRedStrokeColor, p.statusRedFillColor, p.statusRedStrokeColor};
    }
}

void ServerButton::paintEvent(QPaintEvent*) {
    const Palette& p = Palette::current();
    const CircleColors colors = circleColors(state_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A border of width 1 lies inside the circle's frame.
    const QRectF circle = circleRect(size());
    QPainterPath outer;
    outer.addEllipse(circle);
    painter.fillPath(outer, colors.border);
    QPainterPath inner;
    // The smaller ellipse covers all but a ring one wide of the outer one, which remains as the
    // border.
    inner.addEllipse(circle.adjusted(1, 1, -1, -1));
    painter.fillPath(inner, isDown() ? colors.pressedFill : colors.fill);

    chevron_.frame = chevronRect(size());
    chevron_.backgroundColor = isDown() ? p.freestandingControlStrokePressedColor : p.freestandingControlStrokeColor;
    chevron_.paint(painter);
}

}  // namespace pelorin
