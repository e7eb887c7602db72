#pragma once
// A scroll area that does not scroll under the mouse wheel: wheel events
// go on to the widgets around it, so one nested in a scrolling page lets
// the page scroll. Scroll bars, keys and code still scroll it.
#include <QScrollArea>

namespace pelorin {

class UnresponsiveScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit UnresponsiveScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace pelorin
