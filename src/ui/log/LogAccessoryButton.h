#pragma once
// The small text buttons the log pane puts at the top right of the command
// pane: a title in the secondary label colour that darkens under the
// pointer, with a rounded wash while pressed, and optionally a downward
// chevron after the title for a button that opens a popover.
#include <QAbstractButton>

namespace pelorin {

class LogAccessoryButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit LogAccessoryButton(const QString& title, bool chevron, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool chevron_;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
};

}  // namespace pelorin
