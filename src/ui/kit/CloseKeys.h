#pragma once
// Escape and the desktop's Close keys (Ctrl+W) close a secondary window,
// as they close dialogs. Main thread.
class QWidget;

namespace pelorin {

class CloseKeys {
  public:
    CloseKeys() = delete;
    // While `window` (a top-level widget) is the active window, either key
    // closes it as its title bar's close button does.
    static void install(QWidget* window);
};

}  // namespace pelorin
