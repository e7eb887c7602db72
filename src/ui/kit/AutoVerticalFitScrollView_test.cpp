#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "ui/kit/AutoVerticalFitScrollView.h"
#include "ui/kit/UnresponsiveScrollView.h"

namespace pelorin {
namespace {

// A wheel turn over `target` as the window system delivers it (only those
// travel on to the widgets around when ignored).
void wheelDown(QWidget* target) {
    const QPointF at(20, 20);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

// An outer page that scrolls, holding a header and a scroll view of the
// kind under test with a tall document.
template <class Inner>
struct Page {
    QScrollArea outer;
    Inner* inner = new Inner;
    QWidget* document = new QWidget;

    Page() {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* header = new QWidget;
        header->setFixedHeight(100);
        layout->addWidget(header);
        document->setFixedHeight(200);
        layout->addWidget(inner);
        layout->addStretch();
        outer.setWidgetResizable(true);
        outer.setWidget(content);
        outer.resize(300, 250);
    }
};

TEST(UnresponsiveScrollViewTest, TheWheelScrollsTheEnclosingPage) {
    Page<UnresponsiveScrollView> page;
    page.inner->setWidget(page.document);
    page.inner->setFixedHeight(80);
    page.document->setFixedHeight(1000);
    page.outer.widget()->setMinimumHeight(1200);
    page.outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.outer));
    ASSERT_GT(page.inner->verticalScrollBar()->maximum(), 0) << "the inner view could scroll";

    wheelDown(page.document);
    EXPECT_EQ(page.inner->verticalScrollBar()->value(), 0);
    EXPECT_GT(page.outer.verticalScrollBar()->value(), 0);

    // Other means still scroll it.
    page.inner->verticalScrollBar()->setValue(50);
    EXPECT_EQ(page.inner->verticalScrollBar()->value(), 50);
}

TEST(UnresponsiveScrollViewTest, WithNothingAroundToScrollTheWheelDoesNothing) {
    UnresponsiveScrollView view;
    auto* document = new QWidget;
    document->setFixedSize(100, 1000);
    view.setWidget(document);
    view.resize(120, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    wheelDown(document);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

TEST(AutoVerticalFitScrollViewTest, GrowsWithItsDocumentAndNeverScrolls) {
    Page<AutoVerticalFitScrollView> page;
    page.inner->setDocumentView(page.document);
    page.outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.outer));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.inner->height() == 200; }, 30000)) << page.inner->height();
    EXPECT_EQ(page.inner->verticalScrollBar()->maximum(), 0);

    page.document->setFixedHeight(300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.inner->height() == 300; }, 30000)) << page.inner->height();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.document->height() == 300; }, 30000));
    EXPECT_EQ(page.inner->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(page.document->width(), page.inner->viewport()->width()) << "as wide as the view";

    // The page around it is now taller than its window: the wheel over the
    // fitted view scrolls the page.
    wheelDown(page.document);
    EXPECT_GT(page.outer.verticalScrollBar()->value(), 0);
}

// A document whose height depends on its width (wrapped text) is fitted at
// the view's width.
TEST(AutoVerticalFitScrollViewTest, FitsADocumentWhoseHeightFollowsItsWidth) {
    class Wrapping : public QWidget {
    public:
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int width) const override { return 60000 / std::max(width, 1); }
        QSize sizeHint() const override { return {200, 300}; }
    };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new AutoVerticalFitScrollView;
    view->setDocumentView(new Wrapping);
    layout->addWidget(view);
    layout->addStretch();
    window.resize(300, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->height() == 200; }, 30000)) << view->height();
    window.resize(600, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->height() == 100; }, 30000)) << view->height();
}

}  // namespace
}  // namespace pelorin
