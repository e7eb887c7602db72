#pragma once
// Shows which control has the keyboard where the control does not draw it
// itself: the application's own drawn buttons (the project's title and
// icon, the mode buttons, the image and link buttons ...), its lists and
// tables, and scrolled panes that take the keyboard.
// The style draws the focus of standard controls (fields, check boxes, push
// buttons) and is left to it. As the style does, the ring shows once the
// keyboard moved the focus in that window (Tab, a shortcut), so a click
// does not leave a ring behind. It is drawn in the accent colour of the
// look in use, on a transparent layer over the control that takes no
// clicks. One per application, made with the window. Main thread.
#include <QObject>
#include <QPointer>

class QWidget;

namespace pelorin {

class FocusIndicator : public QObject {
    Q_OBJECT

  public:
    explicit FocusIndicator(QObject* parent = nullptr);
    ~FocusIndicator() override;

    // Whether a control gets the ring (it does not draw its own focus).
    static bool drawsFor(const QWidget& control);
    // The control the ring is shown on now, if any.
    QWidget* shownOn() const;
    // The ring's layer (object name "focusRing"), while it is shown.
    QWidget* ring() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void focusMoved(QWidget* now);
    void hide();

    QPointer<QWidget> control_;
    QPointer<QWidget> ring_;
};

}  // namespace pelorin
