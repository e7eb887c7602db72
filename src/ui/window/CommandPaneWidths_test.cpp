/*
 * Drives the width rules with plain numbers, without widgets. One test covers the starting width
 * and its survival through the settings list; the other replays chains of switches and compares
 * the whole PaneWidth after each. The expected maximum of 20000 is what PaneWidth makes of an
 * unlimited one, so the tests depend on that cap too.
 */
#include "ui/window/CommandPaneWidths.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

using Child = CommandPaneChild;

TEST(CommandPaneWidthsTest, TheSavedWidthIsTheFirstPreferredWidthAndNeverBelowTheFilesListsLeast) {
    const std::pair<std::optional<std::int64_t>, int> cases[] = {
        {std::nullopt, 287}, {0, 287}, {-40, 287}, {287, 287}, {288, 288}, {640, 640}, {50000, 20000},
    };
    for (const auto& [saved, preferred] : cases) {
        // Traces a missing width as -1, a value no row saves.
        SCOPED_TRACE(saved.value_or(-1));
        CommandPaneWidths widths(saved);
        EXPECT_EQ(widths.paneWidth(), PaneWidth(287, 20000, preferred));
        // It is also the width to return to from the settings list.
        widths.transition(std::nullopt, Child::settingsList, 256, 256);
        // The 256 is the settings list's own width and must not be remembered; the files list
        // ignores the child width of 0.
        widths.transition(Child::settingsList, Child::filesList, 256, 0);
        EXPECT_EQ(widths.paneWidth(), PaneWidth(287, 20000, preferred));
    }
}

TEST(CommandPaneWidthsTest, EachChildAsksItsWidthsAndFixedWidthsAreNeverTheWidthToReturnTo) {
    struct Step {
        Child to;
        int paneWidth;   // the pane's width as the switch happens
        int childWidth;  // the new child's view
        PaneWidth expected;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the first child keeps the saved width",
         {{Child::filesList, 900, 900, PaneWidth(287, 20000, 600)}}},
        {"log follows its view, then files return to the pane's width",
         {{Child::filesList, 900, 900, PaneWidth(287, 20000, 600)},
          {Child::log, 640, 700, PaneWidth(450, 20000, 700)},
          {Child::filesList, 720, 0, PaneWidth(287, 20000, 720)}}},
        {"leaving the settings list keeps the width from before it",
         {{Child::filesList, 900, 900, PaneWidth(287, 20000, 600)},
          {Child::settingsList, 610, 256, PaneWidth(256, 256, 256)},
          {Child::filesList, 256, 0, PaneWidth(287, 20000, 610)}}},
        {"packages follow their view; build and empty take the pane's width",
         {{Child::filesList, 900, 900, PaneWidth(287, 20000, 600)},
          {Child::packagesList, 650, 530, PaneWidth(530, 20000, 530)},
          {Child::buildView, 700, 0, PaneWidth(535, 20000, 700)},
          {Child::emptyPane, 710, 0, PaneWidth(450, 20000, 710)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case keeps a remembered width from leaking into the next one.
        CommandPaneWidths widths(600);
        // Empty for the first step, so its pane width of 900 is not remembered and the saved 600
        // stays preferred.
        std::optional<Child> from;
        for (const Step& step : c.steps) {
            widths.transition(from, step.to, step.paneWidth, step.childWidth);
            EXPECT_EQ(widths.paneWidth(), step.expected) << widths.paneWidth().debugDescription();
            // The next step leaves this child. In the settings case 610 is stored on the way in
            // and 256 is skipped on the way out, so the files list gets 610 back.
            from = step.to;
        }
    }
}

}  // namespace
}  // namespace pelorin
