/*
 * Resizes one button through several sizes and checks that the title is cut before the chevron,
 * then that the size hint shows a short title whole.
 */
#include "ui/projects/ProjectTitleButton.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

TEST(ProjectTitleButtonTest, ALongNameIsCutBeforeTheChevronWhichKeepsItsPlace) {
    struct Case {
        int width;
        int height;
    };
    ProjectTitleButton button;
    button.setText("A project with a name far too long for the command pane's top");
    for (const Case& c : std::vector<Case>{{160, 36}, {300, 36}, {300, 60}}) {
        button.resize(c.width, c.height);
        const QRect chevron = button.chevronRect();
        // QRect::right() is left plus width minus 1, hence the last pixel column, 159 at a width
        // of 160.
        EXPECT_EQ(chevron.right(), c.width - 1) << c.width;
        EXPECT_EQ(chevron.width(), ProjectTitleButton::chevronWidth);
        EXPECT_NEAR(chevron.center().y(), c.height / 2.0, 1) << c.height;
        EXPECT_LT(button.textRect().right(), chevron.left());
        // 0x2026 is the ellipsis character.
        EXPECT_TRUE(button.shownText().endsWith(QChar(0x2026))) << c.width;
        EXPECT_LE(button.fontMetrics().horizontalAdvance(button.shownText()), button.textRect().width());
    }
    button.setText("Site");
    button.resize(button.sizeHint());
    EXPECT_EQ(button.shownText(), "Site");
}

}  // namespace
}  // namespace pelorin
