/*
 * Draws a checkable button from two shape layers, a shield and a check over it. The layers take
 * their geometry when they are made, so a new widget size or control size replaces both, while
 * their colours are chosen again just before each paint. The state is held in two places, the base
 * class's checked flag and mixed_, and mixed_ is looked at first. The setters only store and ask
 * for a repaint, and painting turns the state, the press, the enabled flag and the window into
 * colours.
 */
#include "ui/kit/LPShieldCheckboxButton.h"

#include <QEvent>
#include <QPainter>

#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"

namespace pelorin {

LPShieldCheckboxButton::LPShieldCheckboxButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sized before the layers are built, so that they start from the 20 x 20 hint and not from a
    // new widget's default size.
    resize(sizeHint());
    buildLayers();
}

LPShieldCheckboxButton::~LPShieldCheckboxButton() = default;

QSize LPShieldCheckboxButton::sizeHint() const { return {20, 20}; }

int LPShieldCheckboxButton::state() const {
    // The checked flag is false while mixed, so it alone would read as off.
    if (mixed_) return mixedState;
    return isChecked() ? onState : offState;
}

void LPShieldCheckboxButton::setState(int state) {
    if (state == mixedState && !allowsMixed_) return;
    // The order matters: setChecked calls checkStateSet, which clears mixed_, so mixed_ must be
    // set after it. Going between off and mixed leaves the checked flag false, so toggled() is not
    // emitted.
    setChecked(state == onState);
    mixed_ = state == mixedState;
    update();
}

void LPShieldCheckboxButton::nextCheckState() { setState(state() == onState ? offState : onState); }

void LPShieldCheckboxButton::checkStateSet() {
    // Any setChecked, a binding's included, leaves the mixed state.
    mixed_ = false;
    update();
}

void LPShieldCheckboxButton::setControlSize(ControlSize size) {
    if (size == controlSize_) return;
    controlSize_ = size;
    buildLayers();
    update();
}

void LPShieldCheckboxButton::setShouldColorBorderToContrastWithAccentColor(bool contrast) {
    if (contrast == contrastBorder_) return;
    contrastBorder_ = contrast;
    update();
}

void LPShieldCheckboxButton::buildLayers() {
    // At 20 x 20 the shield's frame is (3, 3) with size 14 x 14, and the check's is (4, 3) with
    // size 13 x 13: half a unit in on each side, then half right and half up.
    const QRectF shieldRect = QRectF(rect()).adjusted(3, 3, -3, -3);
    shield_ = std::make_unique<LPShieldShapeLayer>(shieldRect.size());
    shield_->frame = shieldRect;
    checkStandardFrame_ = shieldRect.adjusted(0.5, 0.5, -0.5, -0.5).translated(0.5, -0.5);
    check_ = std::make_unique<LPCheckShapeLayer>(checkStandardFrame_.size(), controlSize_);
    check_->frame = checkStandardFrame_;
}

void LPShieldCheckboxButton::updateLayers() {
    const Palette& p = Palette::current();
    const bool pressed = isDown();
    const bool main = DrawnControl::isInMainWindow(this);
    const int s = state();
    check_->scale = s == onState ? 1.0 : 0.01;
    check_->hidden = s != onState;
    // On and mixed share these colours; mixed differs only by its hidden check. Disabled is tested
    // first, then the window, so a press shows only in the main window, and there it wins over the
    // contrast border.
    if (s != offState) {
        if (!isEnabled()) {
            shield_->fillColor = p.controlDisabledBackgroundColor;
            shield_->strokeColor = p.controlDisabledBorderColor;
            check_->setStrokeColor(p.quaternaryLabelColor);
            check_->checkmarkShadowLayer().opacity = 0;
        } else if (!main) {
            shield_->fillColor = p.controlBackgroundColor;
            shield_->strokeColor = p.controlBorderColor;
            check_->setStrokeColor(p.primaryLabelColor);
            check_->checkmarkShadowLayer().opacity = 0;
        } else {
            shield_->fillColor = pressed ? p.accentPressedColor : p.accentColor;
            shield_->strokeColor = pressed ? p.accentDeepPressedColor
                                 : contrastBorder_ ? p.emphasizedSelectionDimmedTextColor
                                                   : p.accentPressedColor;
            check_->setStrokeColor(Qt::white);
            check_->checkmarkShadowLayer().opacity = 0.15;
        }
    } else if (!isEnabled()) {
        // While off the check is hidden, so its colour is left as it was.
        shield_->fillColor = p.controlDisabledBackgroundColor;
        shield_->strokeColor = p.controlDisabledBorderColor;
    } else {
        shield_->fillColor = pressed ? p.controlBackgroundPressedColor : p.controlBackgroundColor;
        shield_->strokeColor = pressed ? p.controlBorderPressedColor : p.controlBorderColor;
    }
}

void LPShieldCheckboxButton::paintEvent(QPaintEvent*) {
    updateLayers();
    QPainter painter(this);
    shield_->paint(painter);
    check_->paint(painter);
}

void LPShieldCheckboxButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    buildLayers();
}

void LPShieldCheckboxButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange) update();
}

}  // namespace pelorin
