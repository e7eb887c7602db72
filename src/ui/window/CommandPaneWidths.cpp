/*
 * Turns each switch of the pane's child into a minimum, maximum and preferred width. The
 * constructor seeds a remembered width from the saved one; transition() may replace it with the
 * pane's present width, then builds the new limits, which paneWidth() hands out until the next
 * switch.
 */
#include "ui/window/CommandPaneWidths.h"

#include <algorithm>
#include <limits>

namespace pelorin {

namespace {
constexpr int kNoLimit = std::numeric_limits<int>::max();
}

CommandPaneWidths::CommandPaneWidths(std::optional<std::int64_t> savedWidth)
    : paneWidth_(filesListMinWidth, kNoLimit, 500) {
    const std::int64_t saved = savedWidth.value_or(0);
    // A missing value, read as 0, and negatives end up at 287 like anything else below 288; larger
    // values are clamped while still 64 bits wide, so 50000 becomes 20000.
    lastNonManipulatedPaneWidth_ = saved < filesListMinWidth + 1 ? filesListMinWidth : PaneWidth::clamp(saved);
    paneWidth_.setPreferredWidth(lastNonManipulatedPaneWidth_);
}

bool CommandPaneWidths::showsInspector(CommandPaneChild child) {
    return child == CommandPaneChild::filesList || child == CommandPaneChild::settingsList ||
           child == CommandPaneChild::packagesList;
}

void CommandPaneWidths::transition(std::optional<CommandPaneChild> from, CommandPaneChild to, int paneWidth,
                                   int childWidth) {
    // A child of a fixed width never becomes the width to return to.
    if (from && *from != CommandPaneChild::settingsList) lastNonManipulatedPaneWidth_ = std::max(0, paneWidth);
    // The remembered width has to be settled before this point: going from packages to build at
    // 700 prefers 700.
    switch (to) {
        case CommandPaneChild::log: paneWidth_ = PaneWidth(450, kNoLimit, childWidth); break;
        case CommandPaneChild::settingsList: paneWidth_ = PaneWidth(256, 256, 256); break;
        case CommandPaneChild::packagesList: paneWidth_ = PaneWidth(530, kNoLimit, childWidth); break;
        case CommandPaneChild::buildView: paneWidth_ = PaneWidth(535, kNoLimit, lastNonManipulatedPaneWidth_); break;
        case CommandPaneChild::emptyPane: paneWidth_ = PaneWidth(450, kNoLimit, lastNonManipulatedPaneWidth_); break;
        case CommandPaneChild::filesList:
            paneWidth_ = PaneWidth(filesListMinWidth, kNoLimit, lastNonManipulatedPaneWidth_);
            break;
    }
}

}  // namespace pelorin
