#pragma once
// The widths a pane of the main window's split view wants: a minimum, a
// maximum and a preferred width, in points. The maximum and the preferred
// width are kept within 0 and `greatestWidth`; a negative minimum is kept
// as it is and means "no minimum".
#include <string>

namespace pelorin {

class PaneWidth {
public:
    // The widest any pane is ever made.
    static constexpr int greatestWidth = 20000;

    PaneWidth() = default;
    PaneWidth(int minWidth, int maxWidth, int preferredWidth);
    // All three 0, without the setters' clamping.
    static PaneWidth zero();

    int minWidth() const { return minWidth_; }
    int maxWidth() const { return maxWidth_; }
    int preferredWidth() const { return preferredWidth_; }
    void setMinWidth(int width) { minWidth_ = width; }
    void setMaxWidth(int width) { maxWidth_ = clamp(width); }
    void setPreferredWidth(int width) { preferredWidth_ = clamp(width); }

    std::string debugDescription() const;
    bool operator==(const PaneWidth&) const = default;

    static int clamp(long long width);

private:
    int minWidth_ = 250;
    int maxWidth_ = greatestWidth;
    int preferredWidth_ = 250;
};

// What a pane's content tells the split view about the widths it wants.
class SplitViewPaneWidthDataSource {
public:
    virtual ~SplitViewPaneWidthDataSource() = default;
    virtual PaneWidth widthsForPane() const = 0;
};

}  // namespace pelorin
