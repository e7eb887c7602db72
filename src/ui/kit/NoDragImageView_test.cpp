#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/kit/LPCircularImageView.h"
#include "ui/kit/NoDragImageView.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

using testing::pixelAt;
using testing::renderWidget;

// A view that would take the drop if asked: the image view's own
// handlers never see the drag, so the drop is refused even with drops
// switched on.
template <class View>
class Eager : public View {
public:
    bool sawDrop = false;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        sawDrop = true;
        event->acceptProposedAction();
    }
};

template <class View>
void expectDropsRefused() {
    SCOPED_TRACE(View::staticMetaObject.className());
    Eager<View> view;
    view.resize(40, 40);
    view.setAcceptDrops(true);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_FALSE(view.sawDrop);
}

TEST(NoDragImageViewTest, RefusesDroppedImagesEvenWithDropsSwitchedOn) {
    expectDropsRefused<NoDragImageView>();
    expectDropsRefused<LPCircularImageView>();
}

// The picture fills a circle inside a white ring; outside the circle
// nothing is drawn.
TEST(NoDragImageViewTest, CircularViewClipsItsPictureInsideAWhiteRing) {
    QPixmap red(64, 64);
    red.fill(Qt::red);
    LPCircularImageView view;
    view.setPixmap(red);
    view.resize(40, 40);
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage image = renderWidget(view, dpr);
        EXPECT_EQ(pixelAt(image, 20, 20), QColor(Qt::red));
        EXPECT_EQ(pixelAt(image, 1, 1).alpha(), 0);
        EXPECT_EQ(pixelAt(image, 38.5, 38.5).alpha(), 0);
        // Mid-height at the left edge, the inner half of the ring shows:
        // 1.5 points on a standard display (a 3-point line), 1 point on a
        // dense one (2 points).
        const double ringEnd = dpr > 1 ? 1.5 : 2.0;
        const QColor inside = pixelAt(image, ringEnd - 0.25, 20);
        const QColor beyond = pixelAt(image, ringEnd + 0.25, 20);
        EXPECT_GT(inside.green(), 215) << "white";
        EXPECT_LT(beyond.green(), 40) << "red";
    }
}

}  // namespace
}  // namespace pelorin
