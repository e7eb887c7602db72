#pragma once
// The widget tree of the application's windows as JSON text, for tests to
// read what the window shows: per widget its object name, class, whether it
// is visible and enabled, and what it holds (text, checked state, current
// value, a pop-up's items, an item view's rows, the pixel size of the
// picture it shows, whether a shown label or button has its one-line text
// cut), with its children.
#include <string>

class QSize;
class QWidget;

namespace pelorin {

class WidgetTreeDump {
public:
    // The tree under `root`.
    static std::string dump(const QWidget& root);
    // Every top-level window, visible or not, in an array.
    static std::string dumpApplication();
    // The size in pixels of the picture a widget shows: a label's pixmap, or
    // a view's "imageSize" property; invalid when it shows none.
    static QSize shownImageSize(const QWidget& widget);
};

}  // namespace pelorin
