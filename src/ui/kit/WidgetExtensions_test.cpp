#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "ui/kit/WidgetExtensions.h"

namespace pelorin {
namespace {

// One menu to search:
//   General (no identifier) > [Shared "a", Deep > [Hidden "deep"]]
//   Two "a"
//   Plain "b"
//   Café "caf\u00e9" (composed)
struct SearchMenu {
    QMenu menu;
    QAction* shared;
    QAction* two;
    QAction* hidden;
    QAction* plain;
    QAction* cafe;

    SearchMenu() {
        QMenu* general = menu.addMenu("General");
        shared = general->addAction("Shared");
        shared->setObjectName("a");
        QMenu* deep = general->addMenu("Deep");
        hidden = deep->addAction("Hidden");
        hidden->setObjectName("deep");
        two = menu.addAction("Two");
        two->setObjectName("a");
        plain = menu.addAction("Plain");
        plain->setObjectName("b");
        cafe = menu.addAction("Caf\u00e9");
        cafe->setObjectName(QString::fromUtf8("caf\u00e9"));
    }
};

TEST(WidgetExtensionsTest, MenuItemsAreFoundDepthFirstInMenuOrder) {
    SearchMenu m;
    struct Case {
        QString identifier;
        QAction* expected;
    } cases[] = {
        {"a", m.shared},   // the earlier item's submenu beats a later item
        {"deep", m.hidden},
        {"b", m.plain},
        {"B", nullptr},    // case counts
        {"", nullptr},     // items without identifiers never match
        {"none", nullptr},
        {QString::fromUtf8("cafe\u0301"), m.cafe},  // decomposed é
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(menuItemWithIdentifier(m.menu, c.identifier), c.expected);
    }
    QMenu empty;
    EXPECT_EQ(menuItemWithIdentifier(empty, "a"), nullptr);
}

TEST(WidgetExtensionsTest, PopUpItemsAreSelectedByIdentifier) {
    QComboBox popUp;
    for (const char* id : {"chrome", "firefox", "safari"}) {
        popUp.addItem(QString(id).toUpper());
        popUp.setItemData(popUp.count() - 1, QString(id), kItemIdentifierRole);
    }
    popUp.addItem("No identifier");
    popUp.setCurrentIndex(1);
    EXPECT_TRUE(selectItemWithIdentifier(popUp, "safari"));
    EXPECT_EQ(popUp.currentIndex(), 2);
    EXPECT_FALSE(selectItemWithIdentifier(popUp, "opera"));
    EXPECT_EQ(popUp.currentIndex(), 2);
    EXPECT_FALSE(selectItemWithIdentifier(popUp, ""));
    EXPECT_EQ(popUp.currentIndex(), 2);
}

TEST(WidgetExtensionsTest, WindowsAreCentredInTheAvailableArea) {
    struct Case {
        QRect available, frame, expected;
    } cases[] = {
        {{0, 25, 1440, 875}, {10, 10, 440, 275}, {500, 325, 440, 275}},
        {{1920, 0, 1280, 1024}, {0, 0, 400, 300}, {2360, 362, 400, 300}},
        {{0, 0, 800, 600}, {50, 50, 1000, 700}, {-100, -50, 1000, 700}},  // larger: reaches outside
    };
    for (const auto& c : cases) EXPECT_EQ(centredFrame(c.available, c.frame), c.expected);
}

TEST(WidgetExtensionsTest, ATitlesColourCanBeReadAndSet) {
    QPushButton titled("Open");
    setButtonTextColor(titled, QColor(10, 120, 200));
    ASSERT_TRUE(buttonTextColor(titled));
    EXPECT_EQ(*buttonTextColor(titled), QColor(10, 120, 200));
    QPushButton untitled;
    EXPECT_FALSE(buttonTextColor(untitled));
}

TEST(WidgetExtensionsTest, MenusOpenBelowOrOverTheirControlAndStayAsTheyWere) {
    QWidget window;
    auto* control = new QPushButton("Presets", &window);
    control->setGeometry(100, 100, 120, 24);
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu menu;
    menu.addAction("Small");
    menu.addAction("Large");
    EXPECT_EQ(menuPosition(*control, true), control->mapToGlobal(QPoint(0, 24)));
    EXPECT_EQ(menuPosition(*control, false), control->mapToGlobal(QPoint(0, 0)));
    popUpMenu(menu, *control, true);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.actions().size(), 2) << "no title item is added to the caller's menu";
    menu.close();
}

}  // namespace
}  // namespace pelorin
