#pragma once
// The widths the command pane asks of the split view, by what it shows: the
// files list and the empty pane keep the width the user gave the pane; the
// log and the packages list follow their views; the settings list is
// narrow and fixed. The width the user gave is remembered while a child of
// a fixed width shows, so that leaving it returns to the width from before.
#include <cstdint>
#include <optional>

#include "shared/DefaultsKeys.h"
#include "ui/kit/PaneWidth.h"

namespace pelorin {

// What the command pane shows below its bar.
enum class CommandPaneChild { filesList, log, settingsList, packagesList, buildView, emptyPane };

class CommandPaneWidths {
public:
    // The defaults key of the command pane's width at the last quit.
    static constexpr const char* savedWidthKey = DefaultsKeys::commandPaneWidth;
    static constexpr int filesListMinWidth = 287;

    // From the width saved at the last quit (none when there is none).
    explicit CommandPaneWidths(std::optional<std::int64_t> savedWidth);

    // The pane switches from `from` (none: the first child) to `to`:
    // `paneWidth` is the pane's width now, `childWidth` the new child's
    // view's width.
    void transition(std::optional<CommandPaneChild> from, CommandPaneChild to, int paneWidth, int childWidth);

    const PaneWidth& paneWidth() const { return paneWidth_; }

    // Whether the inspector shows beside the child (and is made ready to
    // be shown again before the widths change).
    static bool showsInspector(CommandPaneChild child);

private:
    PaneWidth paneWidth_;
    int lastNonManipulatedPaneWidth_;
};

}  // namespace pelorin
