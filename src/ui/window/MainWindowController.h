#pragma once
// The main window's controller: makes the window and fills its split view
// (the projects pane, the command pane, the inspector), puts back the
// window's frame and the projects pane's state of the previous run, keeps
// the projects pane and the command pane's title in step with the model,
// and shows the current long task in the activity area. Main thread only.
#include <functional>
#include <memory>

namespace pelorin {

class LPAppController;
class MainWindow4;
class SplitViewController;

class MainWindowController {
public:
    // The defaults key of the window's frame: [x, y, width, height].
    static constexpr const char* windowFrameKey = "mainWindowFrame";

    // `quit` runs the application's quit sequence (the user closed the
    // window).
    MainWindowController(LPAppController& appController, std::function<void()> quit);
    ~MainWindowController();
    MainWindowController(const MainWindowController&) = delete;
    MainWindowController& operator=(const MainWindowController&) = delete;

    // Shows the window at its frame of the previous run (centred on the
    // screen at its first size when that frame is not on any screen).
    void showWindow();
    // The window's frame and the projects pane's state into the defaults;
    // at quit.
    void saveState();

    MainWindow4& window();
    SplitViewController& splitViewController();
    // The projects pane and the command pane follow the model and the
    // current project.
    void reloadProjects();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
