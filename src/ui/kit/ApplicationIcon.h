#pragma once
// The application's one icon (resources/icons): set once on the application,
// so that every window's title bar and the task bar show it, and drawn by
// the alerts, the About window and the update windows from there. Main
// thread.
#include <QIcon>
#include <QPixmap>

namespace pelorin {

class ApplicationIcon {
public:
    ApplicationIcon() = delete;

    // The icon of our resources.
    static QIcon fromResources();
    // Makes it the application's window icon.
    static void install();
    // The application's window icon (ours when none was set) at `size`
    // logical pixels, sharp at the screen's scale.
    static QPixmap pixmap(int size);
};

}  // namespace pelorin
