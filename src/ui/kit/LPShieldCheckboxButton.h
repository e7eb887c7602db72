#pragma once
// The shield-shaped check box: a shield outline filled with the accent
// colour while on or mixed, with a white check while on. Off, on and mixed
// (-1, only when mixed is allowed); a click turns on and mixed into on and
// on into off. Checkable, so a binding follows it as any check box.
#include <QAbstractButton>
#include <memory>

#include "ui/kit/LPCheckShapeLayer.h"
#include "ui/kit/LPShieldShapeLayer.h"

namespace pelorin {

class LPShieldCheckboxButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { mixedState = -1, offState = 0, onState = 1 };

    explicit LPShieldCheckboxButton(QWidget* parent = nullptr);
    ~LPShieldCheckboxButton() override;

    int state() const;
    // Mixed is taken only while allowed; any other value but 1 is off.
    void setState(int state);
    bool allowsMixedState() const { return allowsMixed_; }
    void setAllowsMixedState(bool allows) { allowsMixed_ = allows; }

    ControlSize controlSize() const { return controlSize_; }
    void setControlSize(ControlSize size);

    bool shouldColorBorderToContrastWithAccentColor() const { return contrastBorder_; }
    void setShouldColorBorderToContrastWithAccentColor(bool contrast);

    QSize sizeHint() const override;

    // The shapes as the last paint coloured them (for tests).
    const LPShieldShapeLayer& shieldLayer() const { return *shield_; }
    const LPCheckShapeLayer& checkLayer() const { return *check_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override;
    void checkStateSet() override;

private:
    void buildLayers();
    void updateLayers();

    std::unique_ptr<LPShieldShapeLayer> shield_;
    std::unique_ptr<LPCheckShapeLayer> check_;
    QRectF checkStandardFrame_;
    ControlSize controlSize_ = ControlSize::regular;
    bool mixed_ = false;
    bool allowsMixed_ = false;
    bool contrastBorder_ = false;
};

}  // namespace pelorin
