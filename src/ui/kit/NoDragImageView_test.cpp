#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/kit/NoDragImageView.h"

namespace pelorin {
namespace {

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
}

}  // namespace
}  // namespace pelorin
