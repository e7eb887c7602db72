#pragma once
// A clipboard icon that turns into a "copied" icon for half a second after
// each click. The pane's action (clicked()) does the copying.
#include <QAbstractButton>

#include "ui/kit/KitImage.h"

namespace pelorin {

class CopyToClipboardButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int copiedMilliseconds = 500;

    explicit CopyToClipboardButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void scheduleReset();

    KitImage copy_;
    KitImage copied_;
};

}  // namespace pelorin
