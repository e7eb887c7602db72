#pragma once
// What the inspector frame shows: up to three views (header, centre,
// footer) stacked top to bottom at the frame's full width, and the widths
// the content wants for the right-hand pane. The views belong to the
// content; the frame only borrows them while it shows them.
#include <optional>

#include "ui/kit/PaneWidth.h"

class QWidget;

namespace pelorin {

class InspectablePaneDataSource {
public:
    virtual ~InspectablePaneDataSource() = default;

    virtual QWidget* headerView() const = 0;
    virtual QWidget* centerView() const = 0;
    virtual QWidget* footerView() const = 0;
    // None: the frame reports its default (all widths 0).
    virtual std::optional<PaneWidth> widthsForPane() const = 0;
    // Told when the frame has stopped showing this content for other
    // content (or for none).
    virtual void viewDidDisappear() {}
};

}  // namespace pelorin
