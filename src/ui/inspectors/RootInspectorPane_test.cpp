/*
 * Drives the frame with a stub content whose views and widths are plain fields. A test sets the
 * fields, presents the content and then looks at the stack view's three slots, its child widgets
 * or their geometry. Since the frame does not own what it shows, the fixture keeps most views in a
 * list and deletes them itself.
 */
#include "ui/inspectors/RootInspectorPane.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>

#include "ui/inspectors/InspectablePaneDataSource.h"
#include "ui/inspectors/InspectorStackView.h"

namespace pelorin {
namespace {

// Content that hands out whatever views and widths a test gives it.
struct Content : InspectablePaneDataSource {
    QWidget* header = nullptr;
    QWidget* center = nullptr;
    QWidget* footer = nullptr;
    std::optional<PaneWidth> widths;
    int disappeared = 0;
    QWidget* headerView() const override { return header; }
    QWidget* centerView() const override { return center; }
    QWidget* footerView() const override { return footer; }
    std::optional<PaneWidth> widthsForPane() const override { return widths; }
    void viewDidDisappear() override { ++disappeared; }
};

// The fixed height lets the tests expect exact rectangles.
QWidget* block(const char* name, int height) {
    auto* view = new QLabel(name);
    view->setObjectName(name);
    view->setFixedHeight(height);
    return view;
}

class RootInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.resize(300, 600);
        frame.show();
    }
    void TearDown() override {
        // The frame is emptied before the views are deleted, so the stack no longer holds any of
        // them when they go.
        frame.presentContentFromController(nullptr);
        for (QWidget* view : owned) delete view;
    }
    QWidget* own(QWidget* view) {
        owned.push_back(view);
        return view;
    }
    // Qt lays out later, from a posted event; activating the layout makes the geometry current at
    // once.
    void layOut() { frame.stackView()->layout()->activate(); }

    Content content;
    RootInspectorPane frame;
    std::vector<QWidget*> owned;
};

TEST_F(RootInspectorTest, NothingEmptiesTheStackAndReportsNoWidth) {
    content.center = own(block("center", 10));
    content.widths = PaneWidth(250, 20000, 250);
    frame.presentContentFromController(&content);
    EXPECT_EQ(frame.widthsForPane(), PaneWidth(250, 20000, 250));

    frame.presentContentFromController(nullptr);
    EXPECT_EQ(frame.activeContentController(), nullptr);
    EXPECT_EQ(frame.stackView()->headerView(), nullptr);
    EXPECT_EQ(frame.stackView()->centerView(), nullptr);
    EXPECT_EQ(frame.stackView()->footerView(), nullptr);
    // Looks at the children too, since an empty slot alone would not prove that the widget has
    // left the stack.
    EXPECT_TRUE(frame.stackView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_EQ(frame.widthsForPane(), PaneWidth::zero());
    // The views were given back, not destroyed, and the content was told.
    EXPECT_EQ(content.center->parentWidget(), nullptr);
    EXPECT_EQ(content.disappeared, 1);
}

TEST_F(RootInspectorTest, ContentWithoutWidthsGetsTheDefault) {
    frame.presentContentFromController(&content);
    EXPECT_EQ(frame.widthsForPane(), PaneWidth::zero());
    // Changed after presenting and not presented again: the new widths must still come through,
    // because the frame asks the content each time.
    content.widths = PaneWidth(535, 20000, 600);
    EXPECT_EQ(frame.widthsForPane(), PaneWidth(535, 20000, 600));
}

TEST_F(RootInspectorTest, CentreAloneFillsTheStack) {
    content.center = own(new QWidget);
    frame.presentContentFromController(&content);
    layOut();
    EXPECT_EQ(content.center->geometry(), frame.stackView()->rect());
}

TEST_F(RootInspectorTest, HeaderHangsFromTheTopFooterStandsOnTheBottom) {
    content.header = own(block("header", 40));
    content.footer = own(block("footer", 50));
    frame.presentContentFromController(&content);
    layOut();
    const QRect stack = frame.stackView()->rect();
    EXPECT_EQ(content.header->geometry(), QRect(0, 0, stack.width(), 40));
    // In a stack 600 high the footer's top is at 600 − 50 = 550.
    EXPECT_EQ(content.footer->geometry(), QRect(0, stack.height() - 50, stack.width(), 50));

    // Squeezed, the footer never rises above the header's bottom.
    frame.resize(300, 60);
    layOut();
    // The two views need 40 + 50 = 90, more than the 60 there is. QRect::bottom() is top + height
    // − 1, so a header still at 0 and 40 high has its bottom at 39.
    EXPECT_GE(content.footer->geometry().top(), content.header->geometry().bottom());
}

TEST_F(RootInspectorTest, PresentingAgainShowsTheViewsTheContentGivesNow) {
    content.header = own(block("first header", 20));
    content.center = own(new QWidget);
    frame.presentContentFromController(&content);
    // Kept because the field is about to point to the second header.
    QWidget* first = content.header;
    content.header = own(block("second header", 30));
    content.center = nullptr;
    frame.presentContentFromController(&content);
    EXPECT_EQ(frame.stackView()->headerView(), content.header);
    EXPECT_EQ(frame.stackView()->centerView(), nullptr);
    EXPECT_EQ(first->parentWidget(), nullptr);
    const auto children = frame.stackView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Of the two views shown first neither is left; the second header is the only child.
    EXPECT_EQ(children.size(), 1);
    // The same content again is not told that it disappeared.
    EXPECT_EQ(content.disappeared, 0);
}

TEST_F(RootInspectorTest, AViewDestroyedWhileShownIsForgotten) {
    // Not passed to own(), as the test deletes this view itself and TearDown would delete it a
    // second time.
    content.center = new QWidget;
    frame.presentContentFromController(&content);
    delete content.center;
    EXPECT_EQ(frame.stackView()->centerView(), nullptr);
    // Presenting null asks the content for no views, so the pointer left in content.center is not
    // used again.
    frame.presentContentFromController(nullptr);
}

}  // namespace
}  // namespace pelorin
