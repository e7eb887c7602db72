#pragma once
// A hairline along the top of the view, inset by one point (half a point
// on a high-density screen) on both sides; separates groups of controls in
// a section.
#include <QWidget>

namespace pelorin {

class PSSectionDivider : public QWidget {
    Q_OBJECT
public:
    explicit PSSectionDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
