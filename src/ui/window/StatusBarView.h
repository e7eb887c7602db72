#pragma once
// A bar painted in the palette's status-bar colour (again after each change
// of appearance, as the palette in force is read at every paint); its
// children are laid out by whoever places it.
#include <QWidget>

namespace pelorin {

class StatusBarView : public QWidget {
    Q_OBJECT

public:
    explicit StatusBarView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
