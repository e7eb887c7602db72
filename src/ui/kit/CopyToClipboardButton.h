#pragma once
// A clipboard icon that turns into a "copied" icon for half a second after
// each click. The pane's action (clicked()) does the copying, or the button
// does it itself when given the text to copy.
#include <QAbstractButton>
#include <functional>

#include "ui/kit/KitImage.h"

namespace pelorin {

class CopyToClipboardButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int copiedMilliseconds = 500;

    explicit CopyToClipboardButton(QWidget* parent = nullptr);

    // What a click puts on the clipboard as plain text (nothing when unset).
    void setTextToCopy(std::function<QString()> text) { textToCopy_ = std::move(text); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;

private:
    void scheduleReset();

    KitImage copy_;
    KitImage copied_;
    std::function<QString()> textToCopy_;
};

}  // namespace pelorin
