#pragma once
// The command pane's preview-server button: a small circle in the server's
// colour (red not running, yellow starting, green running) and a chevron
// beside it. Pressed, the circle fills with its border colour. It follows a
// server controller's state once given one.
#include <QAbstractButton>
#include <memory>

#include "platform/Subscription.h"
#include "ui/kit/ChevronLayer.h"

namespace pelorin {

class ServerController;

class ServerButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ServerButton(QWidget* parent = nullptr);
    ~ServerButton() override;

    // Follows `controller`'s state from now on (none: stays as it is).
    void setServerController(const std::shared_ptr<ServerController>& controller);
    // The server state shown: 2 starting, 4 running, anything else not
    // running.
    int serverState() const { return state_; }
    void setServerState(int state);

    QSize sizeHint() const override;

    // Where the circle and the chevron go in a button of `size`.
    static QRectF circleRect(QSizeF size);
    static QRectF chevronRect(QSizeF size);
    // The circle's border, fill and pressed fill for a server state.
    struct CircleColors {
        QColor border;
        QColor fill;
        QColor pressedFill;
    };
    static CircleColors circleColors(int serverState);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChevronLayer chevron_;
    Subscription observation_;
    int state_ = 0;
};

}  // namespace pelorin
