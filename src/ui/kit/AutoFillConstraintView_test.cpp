/*
 * Replaces views in one container and checks what is handed back, what stays and how the remaining
 * view is sized.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "ui/kit/AutoFillConstraintView.h"

namespace pelorin {
namespace {

TEST(AutoFillConstraintViewTest, AddingAViewReplacesTheOneBeforeAndFillsTheContainer) {
    AutoFillConstraintView container;
    container.resize(320, 200);
    auto* first = new QWidget;
    EXPECT_TRUE(container.addSubview(first).isEmpty());
    // The container has not been shown yet, so this size comes from the layout being activated
    // inside addSubview().
    EXPECT_EQ(first->geometry(), container.rect());

    // A view put in by other means is taken out too.
    auto* stray = new QWidget(&container);
    auto* second = new QWidget;
    const QList<QWidget*> removed = container.addSubview(second);
    EXPECT_EQ(removed.size(), 2);
    EXPECT_TRUE(removed.contains(first));
    EXPECT_TRUE(removed.contains(stray));
    for (QWidget* old : removed) {
        EXPECT_EQ(old->parentWidget(), nullptr);
        EXPECT_TRUE(old->isHidden());
    }
    // The returned views have no parent any more, so nothing else would delete them.
    qDeleteAll(removed);
    EXPECT_EQ(container.subview(), second);
    EXPECT_EQ(second->geometry(), QRect(0, 0, 320, 200)) << "laid out when the call returns";
    EXPECT_EQ(container.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    container.resize(500, 300);
    // A hidden widget receives its resize event only on being shown, hence the check after show().
    container.show();
    EXPECT_EQ(second->geometry(), QRect(0, 0, 500, 300));

    // Adding the shown view again keeps it.
    EXPECT_TRUE(container.addSubview(second).isEmpty());
    EXPECT_EQ(container.subview(), second);
}

}  // namespace
}  // namespace pelorin
