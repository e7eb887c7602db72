#pragma once
// The padlock button (locks an output path): checkable; shows the open
// padlock while off and the closed one while on, in the accent colour while
// pressed, secondary label colour otherwise, quaternary while disabled.
#include <QAbstractButton>

#include "ui/kit/KitImage.h"

namespace pelorin {

class LockButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LockButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitImage openLock_;
    KitImage closedLock_;
};

}  // namespace pelorin
