/*
 * Paints a checkable button from two shape layers, a shield and a check, and blends their colours
 * for a short while after mouse input. Each paint calls updateLayers, which picks the look for the
 * current state, mixes it with fadeStart_ while fade_ runs, and keeps the result in shown_. The
 * mouse handlers copy shown_ before the base class acts and hand the copy to fadeFrom, so a fade
 * starts at the colours last painted. Mixed is kept in mixed_ beside the base class's checked
 * flag, which is false while mixed.
 */
#include "ui/kit/ShieldCheckboxButton.h"

#include <QEvent>
#include <QPainter>

#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

constexpr int kFadeMilliseconds = 200;

// Blends each channel linearly: t = 0 gives `from`, t = 1 gives `to`. An invalid `from`, as in a
// Look that no paint has filled yet, gives `to` at once.
QColor mixed(const QColor& from, const QColor& to, double t) {
    if (!from.isValid()) return to;
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t),
                            static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

}  // namespace

ShieldCheckboxButton::ShieldCheckboxButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    fade_.setDuration(kFadeMilliseconds);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size must be set before buildLayers, which reads rect(). Building here, without waiting
    // for a resize event, lets shieldLayer() and checkLayer() be dereferenced from the start.
    resize(sizeHint());
    buildLayers();
}

ShieldCheckboxButton::~ShieldCheckboxButton() = default;

QSize ShieldCheckboxButton::sizeHint() const { return {20, 20}; }

int ShieldCheckboxButton::state() const {
    if (mixed_) return mixedState;
    return isChecked() ? onState : offState;
}

// setChecked comes first because it can run checkStateSet, which clears mixed_; set before it, the
// mixed flag would be lost. A refused mixed leaves the state as it was.
void ShieldCheckboxButton::setState(int state) {
    if (state == mixedState && !allowsMixed_) return;
    setChecked(state == onState);
    mixed_ = state == mixedState;
    update();
}

void ShieldCheckboxButton::nextCheckState() { setState(state() == onState ? offState : onState); }

void ShieldCheckboxButton::checkStateSet() {
    // Any setChecked, a binding's included, leaves the mixed state.
    mixed_ = false;
    update();
}

void ShieldCheckboxButton::setShouldColorBorderToContrastWithAccentColor(bool contrast) {
    if (contrast == contrastBorder_) return;
    contrastBorder_ = contrast;
    update();
}

// At 20 x 20 the shield gets (3, 3, 14, 14) and the check (4, 3, 13, 13): half a point in on each
// side, then half a point right and up.
void ShieldCheckboxButton::buildLayers() {
    const QRectF shieldRect = QRectF(rect()).adjusted(3, 3, -3, -3);
    shield_ = std::make_unique<ShieldShapeLayer>(shieldRect.size());
    shield_->frame = shieldRect;
    checkStandardFrame_ = shieldRect.adjusted(0.5, 0.5, -0.5, -0.5).translated(0.5, -0.5);
    check_ = std::make_unique<CheckShapeLayer>(checkStandardFrame_.size(), controlSize_);
    check_->frame = checkStandardFrame_;
}

void ShieldCheckboxButton::updateLayers() {
    const Palette& p = Palette::current();
    const bool pressed = isDown();
    const bool main = DrawnControl::isInMainWindow(this);
    const int s = state();
    check_->scale = s == onState ? 1.0 : 0.01;
    check_->hidden = s != onState;
    // Off leaves the check's colours as they were (it does not show).
    Look look = shown_;
    // On and mixed share these colours; what tells them apart is the hidden check. Disabled wins
    // over the window, and a press wins over the contrast border.
    if (s != offState) {
        if (!isEnabled()) {
            look = {p.controlDisabledBackgroundColor, p.controlDisabledBorderColor, p.quaternaryLabelColor, 0};
        } else if (!main) {
            look = {p.controlBackgroundColor, p.controlBorderColor, p.primaryLabelColor, 0};
        } else {
            const QColor stroke = pressed          ? p.accentDeepPressedColor
                                  : contrastBorder_ ? p.emphasizedSelectionDimmedTextColor
                                                    : p.accentPressedColor;
            look = {pressed ? p.accentPressedColor : p.accentColor, stroke, Qt::white, 0.15};
        }
    } else if (!isEnabled()) {
        look.fill = p.controlDisabledBackgroundColor;
        look.stroke = p.controlDisabledBorderColor;
    } else {
        look.fill = pressed ? p.controlBackgroundPressedColor : p.controlBackgroundColor;
        look.stroke = pressed ? p.controlBorderPressedColor : p.controlBorderColor;
    }
    // No check colour has been chosen if the button has been off since it was made.
    if (!look.check.isValid()) look.check = Qt::white;
    if (fade_.state() == QAbstractAnimation::Running) {
        const double t = fade_.currentValue().toDouble();
        look = {mixed(fadeStart_.fill, look.fill, t), mixed(fadeStart_.stroke, look.stroke, t),
                mixed(fadeStart_.check, look.check, t),
                fadeStart_.shadowOpacity + (look.shadowOpacity - fadeStart_.shadowOpacity) * t};
    }
    // The blended look is stored, not the target, so a click in the middle of a fade goes on from
    // the colours on screen.
    shown_ = look;
    shield_->fillColor = look.fill;
    shield_->strokeColor = look.stroke;
    check_->setStrokeColor(look.check);
    check_->checkmarkShadowLayer().opacity = look.shadowOpacity;
}

// start() does nothing on a running animation, so stop() is what makes a second fade begin again
// at 0.
void ShieldCheckboxButton::fadeFrom(const Look& shown) {
    fadeStart_ = shown;
    fade_.stop();
    fade_.start();
    update();
}

void ShieldCheckboxButton::mousePressEvent(QMouseEvent* event) {
    // Copied first, since the base handler may repaint at once and updateLayers then overwrites
    // shown_.
    const Look shown = shown_;
    QAbstractButton::mousePressEvent(event);
    fadeFrom(shown);
}

void ShieldCheckboxButton::mouseMoveEvent(QMouseEvent* event) {
    const Look shown = shown_;
    const bool wasDown = isDown();
    QAbstractButton::mouseMoveEvent(event);
    // Fades just when the pointer crosses the edge during a press; restarting on every move would
    // hold the fade near its beginning.
    if (isDown() != wasDown) fadeFrom(shown);
}

void ShieldCheckboxButton::mouseReleaseEvent(QMouseEvent* event) {
    const Look shown = shown_;
    QAbstractButton::mouseReleaseEvent(event);
    fadeFrom(shown);
}

void ShieldCheckboxButton::paintEvent(QPaintEvent*) {
    updateLayers();
    QPainter painter(this);
    shield_->paint(painter);
    check_->paint(painter);
}

void ShieldCheckboxButton::resizeEvent(QResizeEvent* event) {
    // The paths are worked out for one size, so a new size needs new layers; the next paint
    // colours them.
    QAbstractButton::resizeEvent(event);
    buildLayers();
}

void ShieldCheckboxButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange) update();
}

}  // namespace pelorin
