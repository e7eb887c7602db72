#pragma once
// The shield-shaped check box: a shield outline filled with the accent
// colour while on or mixed, with a white check while on. Off, on and mixed
// (-1, only when mixed is allowed); a click turns on and mixed into on and
// on into off. Checkable, so a binding follows it as any check box. The
// changes a press, a drag or a click make fade in over 0.2 seconds; any
// other change shows at once.
#include <QAbstractButton>
#include <QVariantAnimation>
#include <memory>

#include "ui/kit/CheckShapeLayer.h"
#include "ui/kit/ShieldShapeLayer.h"

namespace pelorin {

class ShieldCheckboxButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { mixedState = -1, offState = 0, onState = 1 };

    explicit ShieldCheckboxButton(QWidget* parent = nullptr);
    ~ShieldCheckboxButton() override;

    int state() const;
    // Mixed is taken only while allowed; any other value but 1 is off.
    void setState(int state);
    bool allowsMixedState() const { return allowsMixed_; }
    void setAllowsMixedState(bool allows) { allowsMixed_ = allows; }

    ControlSize controlSize() const { return controlSize_; }

    bool shouldColorBorderToContrastWithAccentColor() const { return contrastBorder_; }
    void setShouldColorBorderToContrastWithAccentColor(bool contrast);

    QSize sizeHint() const override;

    // The shapes as the last paint coloured them (for tests).
    const ShieldShapeLayer& shieldLayer() const { return *shield_; }
    const CheckShapeLayer& checkLayer() const { return *check_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override;
    void checkStateSet() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The colours of one look.
    struct Look {
        QColor fill;
        QColor stroke;
        QColor check;
        double shadowOpacity = 0;
    };
    void buildLayers();
    // The look of the current state, and the layers coloured with it, or
    // with the way to it while a change fades in.
    void updateLayers();
    // A mouse event may have changed the look: fade from the one shown.
    void fadeFrom(const Look& shown);

    std::unique_ptr<ShieldShapeLayer> shield_;
    std::unique_ptr<CheckShapeLayer> check_;
    QRectF checkStandardFrame_;
    QVariantAnimation fade_;
    Look shown_;
    Look fadeStart_;
    ControlSize controlSize_ = ControlSize::regular;
    bool mixed_ = false;
    bool allowsMixed_ = false;
    bool contrastBorder_ = false;
};

}  // namespace pelorin
