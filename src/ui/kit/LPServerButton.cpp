/*
 * Shows a server's state as a coloured circle beside a chevron. A controller's state is read once
 * when it is attached, and later changes arrive through an observation; both go through the same
 * setter, which repaints only on a real change. Painting then maps the stored state to colours
 * from the current palette.
 */
#include "ui/kit/LPServerButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "preview/ServerController.h"
#include "ui/kit/Palette.h"

namespace pelorin {

LPServerButton::LPServerButton(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

LPServerButton::~LPServerButton() = default;

void LPServerButton::setServerController(const std::shared_ptr<ServerController>& controller) {
    // The old observation goes first, so the former controller can no longer change this button.
    // With a null controller the last state stays on show.
    observation_.cancel();
    if (!controller) return;
    setServerState(static_cast<int>(controller->state()));
    // The callback may outlive the widget. The guarded pointer turns null when the button is
    // destroyed, and the call then does nothing.
    QPointer<LPServerButton> self(this);
    observation_ = controller->observeState([self](ServerState state) {
        if (self) self->setServerState(static_cast<int>(state));
    });
}

void LPServerButton::setServerState(int state) {
    if (state == state_) return;
    state_ = state;
    update();
}

QSize LPServerButton::sizeHint() const { return {32, 16}; }

// The button's geometry is given with y growing upwards: the circle at
// (8, h - 14) and the chevron at (w - 7, h - 11), measured from the bottom.
QRectF LPServerButton::circleRect(QSizeF /*size*/) { return {8, 2, 12, 12}; }

// The distance from the top does not depend on the height: h - (h - 11) - 6 is 5. At the hinted
// width of 32 the chevron starts at x = 25.
QRectF LPServerButton::chevronRect(QSizeF size) { return {size.width() - 7, 5, 7, 6}; }

LPServerButton::CircleColors LPServerButton::circleColors(int serverState) {
    const Palette& p = Palette::current();
    switch (serverState) {
    case static_cast<int>(ServerState::starting):
        return {p.statusYellowStrokeColor, p.statusYellowFillColor, p.statusYellowStrokeColor};
    case static_cast<int>(ServerState::running):
        return {p.statusGreenStrokeColor, p.statusGreenFillColor, p.statusGreenStrokeColor};
    // Any state but starting and running is shown red, including a number that matches no state.
    default: return {p.statusRedStrokeColor, p.statusRedFillColor, p.statusRedStrokeColor};
    }
}

void LPServerButton::paintEvent(QPaintEvent*) {
    const Palette& p = Palette::current();
    const CircleColors colors = circleColors(state_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A border of width 1 lies inside the circle's frame.
    const QRectF circle = circleRect(size());
    QPainterPath outer;
    outer.addEllipse(circle);
    // The border is a full disc of 12 with a disc of 10 laid over it, so the order matters. The
    // pressed fill equals the border colour, which makes a pressed circle one solid colour.
    painter.fillPath(outer, colors.border);
    QPainterPath inner;
    inner.addEllipse(circle.adjusted(1, 1, -1, -1));
    painter.fillPath(inner, isDown() ? colors.pressedFill : colors.fill);

    // The chevron is kept between paints, so its place and colour are set anew each time to follow
    // the size and the pressed state.
    chevron_.frame = chevronRect(size());
    chevron_.backgroundColor = isDown() ? p.freestandingControlStrokePressedColor : p.freestandingControlStrokeColor;
    chevron_.paint(painter);
}

}  // namespace pelorin
