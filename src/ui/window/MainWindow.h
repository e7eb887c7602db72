#pragma once
// The main window's controller: makes the window and fills its split view
// (the projects pane, the command pane, the inspector), puts back the
// window's frame and the panes' state of the previous run, keeps the
// projects pane and the command pane in step with the model and the
// current project, shows the current long task in the activity area, adds
// folders dropped on the window, and brings the window and the log forward
// when a build result or a click on a notification asks for it. Main
// thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelorin {

class CommandPane;
class MainMenu;
class MainWindow4;
class ProjectsTreeController;
class SplitViewLayout;
class WindowAppOperations;

class MainWindow {
public:
    // The defaults key of the window's frame: [x, y, width, height], the place
    // of the frame the window manager draws and the size of the window in it.
    static constexpr const char* windowFrameKey = "mainWindowFrame";
    // The defaults key that shows the welcome page once, a second after
    // the window.
    static constexpr const char* showSplashScreenOnLaunchKey = "showSplashScreenOnLaunch";
    // How long after a drop its folders are added.
    static constexpr int dropDelayMs = 310;

    // `quit` runs the application's quit sequence (the user closed the
    // window).
    MainWindow(WindowAppOperations& appController, std::function<void()> quit);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window at its frame of the previous run (centred on the
    // screen at its first size when that frame is not on any screen).
    void showWindow();
    // The window's frame and the panes' state into the defaults; at quit.
    void saveState();

    MainWindow4& window();
    SplitViewLayout& splitViewLayout();
    CommandPane& commandPane();
    // The current project and the projects tree the sidebar shows.
    ProjectsTreeController& projectsTreeController();
    // The projects pane and the command pane follow the model and the
    // current project.
    void reloadProjects();
    // The window in front of the others.
    void bringWindowToFront();
    // The menu bar's and the tray icon's commands; windows made elsewhere
    // (About, crash reports ...) give their handlers here.
    MainMenu& mainMenu();
    // What "Submit Crash Reports" runs: offers the crash notes found and
    // answers whether there were any; none found is said in an alert.
    // Empty: the item is disabled.
    void setCrashReportSubmitter(std::function<bool()> submit);
    // The About window at a section (0 general, 1 credits, 2 components).
    void showAboutWindow(int section);
    // Once the application has finished launching: the crash window after
    // a run that did not end cleanly, and the announcement feed.
    void applicationDidFinishLaunching(bool previousRunCrashed);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
