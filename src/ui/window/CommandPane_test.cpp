#include "ui/window/CommandPane.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include <vector>

#include "ui/projects/ProjectTitleButton.h"

namespace pelorin {
namespace {

// The files list in a window 1,024 points wide (beside the projects pane and
// the inspector at 250 each) leaves the pane 522 points: the project's whole
// name and every tool show. The settings list fixes the pane at 256 points,
// narrower than every control of its bar at its least: the bar leaves out
// the title and then the tools the menus also offer, and the mode buttons
// stay whole, side by side.
TEST(CommandPaneBarTest, ANarrowPaneLeavesOutTitleAndToolsAndKeepsItsModeButtonsApart) {
    struct Case {
        int width;
        bool titleShown;
        bool nameWhole;
        bool toolsShown;
    } cases[] = {{1000, true, true, true}, {522, true, true, true}, {256, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // As in the window's split view, which sets the pane's geometry.
        QWidget window;
        window.resize(c.width, 400);
        auto& pane = *new CommandPane(std::nullopt, CommandPane::Actions{}, &window);
        CommandPane::ProjectFacts facts;
        facts.hasSelection = true;
        facts.displayValue = "sample-site";
        pane.updateProject(facts);
        window.show();
        pane.setGeometry(0, 0, c.width, 400);
        QApplication::processEvents();
        auto* title = pane.findChild<ProjectTitleButton*>("projectTitleButton");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->isVisible(), c.titleShown);
        EXPECT_EQ(title->shownText() == "sample-site", c.nameWhole) << title->shownText().toStdString();
        for (const char* tool : {"commandButtonRefresh", "previewButton", "serverButton"}) {
            auto* w = pane.findChild<QWidget*>(tool);
            ASSERT_NE(w, nullptr) << tool;
            EXPECT_EQ(w->isVisible(), c.toolsShown) << tool;
        }
        std::vector<QRect> modes;
        for (const char* mode : {"commandModeButtonFilesList", "commandModeButtonLogs", "commandModeButtonSettings",
                                 "commandModeButtonPackages", "commandModeButtonBuild"}) {
            auto* b = pane.findChild<QAbstractButton*>(mode);
            ASSERT_NE(b, nullptr) << mode;
            EXPECT_TRUE(b->isVisible()) << mode;
            modes.push_back(b->geometry());
        }
        for (std::size_t i = 1; i < modes.size(); ++i)
            EXPECT_FALSE(modes[i - 1].intersects(modes[i])) << "mode buttons " << i - 1 << " and " << i << " overlap";
        EXPECT_LE(modes.back().right(), c.width);
    }
}

}  // namespace
}  // namespace pelorin
