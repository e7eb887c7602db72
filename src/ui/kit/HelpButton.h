#pragma once
// The round "?" button beside a control or a page that explains it: a thin
// circle in the secondary label colour (it stands out from any pane's
// ground) around a question mark in the label colour, filled with the
// control colour, a shade darker while pressed. It takes the keyboard as
// any button does (Tab reaches it, Space presses it) and tells screen
// readers it is help. Colours come from Palette::current().
#include <QAbstractButton>

namespace pelorin {

class HelpButton : public QAbstractButton {
    Q_OBJECT
public:
    // The circle's diameter, in points.
    static constexpr int kDiameter = 21;

    explicit HelpButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
