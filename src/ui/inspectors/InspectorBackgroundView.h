#pragma once
// The surface behind an inspector's sections: the secondary pane colour,
// read from the palette at every paint.
#include <QWidget>

namespace pelorin {

class InspectorBackgroundView : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorBackgroundView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
