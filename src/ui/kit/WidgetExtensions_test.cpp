/*
 * Checks which item is current after lookups that hit and lookups that miss, on one pop-up whose
 * selection carries over from step to step.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "ui/kit/WidgetExtensions.h"

namespace pelorin {
namespace {

TEST(WidgetExtensionsTest, PopUpItemsAreSelectedByIdentifier) {
    QComboBox popUp;
    for (const char* id : {"chrome", "firefox", "safari"}) {
        // The title differs from the identifier, so looking up "SAFARI" below would succeed if
        // titles were compared.
        popUp.addItem(QString(id).toUpper());
        popUp.setItemData(popUp.count() - 1, QString(id), kItemIdentifierRole);
    }
    popUp.addItem(QString::fromUtf8("Caf\u00e9"));
    popUp.setItemData(popUp.count() - 1, QString::fromUtf8("caf\u00e9"), kItemIdentifierRole);
    // Has no identifier data, so the lookup of "" below has an item it could wrongly match.
    popUp.addItem("No identifier");
    popUp.setCurrentIndex(1);
    EXPECT_TRUE(selectItemWithIdentifier(popUp, "safari"));
    EXPECT_EQ(popUp.currentIndex(), 2);
    EXPECT_FALSE(selectItemWithIdentifier(popUp, "opera"));
    EXPECT_EQ(popUp.currentIndex(), 2);
    EXPECT_FALSE(selectItemWithIdentifier(popUp, "SAFARI"));  // case counts
    EXPECT_EQ(popUp.currentIndex(), 2);
    EXPECT_FALSE(selectItemWithIdentifier(popUp, ""));
    EXPECT_EQ(popUp.currentIndex(), 2);
    EXPECT_TRUE(selectItemWithIdentifier(popUp, QString::fromUtf8("cafe\u0301")));  // decomposed é
    EXPECT_EQ(popUp.currentIndex(), 3);
}

}  // namespace
}  // namespace pelorin
