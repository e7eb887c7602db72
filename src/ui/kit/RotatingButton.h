#pragma once
// The command button that spins while it works (the refresh command): one
// whole turn every `speed` seconds, clockwise when `direction` is 0 and
// anticlockwise otherwise. startRotating starts it; stopRotating lets the
// current turn end and then stops it.
#include <QVariantAnimation>

#include "ui/kit/CommandButton.h"

namespace pelorin {

class RotatingButton : public CommandButton {
    Q_OBJECT
public:
    explicit RotatingButton(QWidget* parent = nullptr);

    double speed() const { return speed_; }
    void setSpeed(double secondsPerTurn) { speed_ = secondsPerTurn; }
    int direction() const { return direction_; }
    void setDirection(int direction) { direction_ = direction; }

    // Does nothing while rotating, a pending stop included (the stop stays).
    void startRotating();
    void stopRotating();
    // Rotating, from startRotating until the end of the turn after a stop.
    bool isRotating() const { return hasStarted_; }
    // The drawing's turn now, in degrees clockwise.
    double angle() const { return angle_; }

signals:
    // A turn ended and no other follows.
    void rotationDidStop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startTurn();
    void turnDidEnd();

    QVariantAnimation animation_;
    double speed_ = 1.0;
    int direction_ = 0;
    double angle_ = 0;
    bool wantsStop_ = false;
    bool hasStarted_ = false;
};

}  // namespace pelorin
