#pragma once
// What a previewable list offers the quick look coordinator. A list widget
// inherits both (the coordinator finds it by walking from the focus widget
// up its parents): the data source says which items to preview, normally its
// selection; the listener says where on screen the preview opens from and
// takes the arrow keys pressed while a preview window has the focus.
#include <QRect>

#include <optional>

#include "ui/files/QuickLookItem.h"

class QKeyEvent;

namespace pelorin {

class QuickLookDataSource {
public:
    virtual ~QuickLookDataSource() = default;
    virtual int numberOfPreviewItems() = 0;
    virtual std::optional<QuickLookItem> previewItemAtIndex(int index) = 0;
};

class QuickLookListener {
public:
    virtual ~QuickLookListener() = default;
    // In global coordinates; empty: no opening animation.
    virtual QRect sourceFrameOnScreenForPanelLaunch() = 0;
    // True when the list used the key (normally an arrow moving its
    // selection).
    virtual bool handleEvent(QKeyEvent* event) = 0;
};

}  // namespace pelorin
