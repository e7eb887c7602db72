#pragma once
// The strip at the top of a pane that names it, in small capitals over a
// hairline.
#include <QLabel>

namespace pelorin {

class PaneHeader : public QLabel {
    Q_OBJECT

public:
    explicit PaneHeader(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
