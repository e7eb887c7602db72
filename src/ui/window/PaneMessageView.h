#pragma once
// What a pane shows while it has nothing of its own to show: a header with
// the pane's name, and a title with a line of explanation in the middle of
// the pane.
#include <QWidget>

class QLabel;

namespace pelorin {

class PaneMessageView : public QWidget {
    Q_OBJECT

public:
    // `name` becomes the object name; `header` the header's text (none when
    // empty).
    PaneMessageView(const QString& name, const QString& header, QWidget* parent = nullptr);

    void setMessage(const QString& title, const QString& detail);

private:
    QLabel* title_;
    QLabel* detail_;
};

}  // namespace pelorin
