#pragma once
// The bar under a pane that holds its footer buttons: the secondary pane
// colour with a one-point line along its top edge.
#include <QWidget>

namespace pelorin {

class InspectorBottomBarView : public QWidget {
    Q_OBJECT
public:
    explicit InspectorBottomBarView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
