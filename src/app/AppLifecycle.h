#pragma once
// The application's start and quit: registers the defaults, imports the
// previous version's preferences once, makes the application controller,
// brings preferences of older builds up to date, starts the agent server,
// notices an unclean previous run, adds the project folders named on the
// command line, and on quit saves the model, writes pending configuration
// files, stops the server and records the clean exit ("appQuitCorrectly",
// kept in the data folder: an instance of another data folder shares the
// preferences, not this). Main thread only.
#include <functional>
#include <memory>

#include "app/AppLaunchOptions.h"

namespace pelorin {

class AppController;
class ScriptingBridge;
class UserDefaults;

class AppLifecycle {
public:
    // `quit` ends the main loop with an exit code.
    AppLifecycle(AppLaunchOptions options, UserDefaults& defaults, std::function<void(int)> quit);
    ~AppLifecycle();
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Runs the quit sequence once and ends the main loop.
    void terminate();
    // Stops every child process still running (at quit).
    static void stopChildProcesses();

    // Whether the previous run ended without the normal quit sequence.
    bool previousRunCrashed() const { return previousRunCrashed_; }
    AppController* appController() { return appController_.get(); }

    static constexpr const char* appQuitCorrectlyKey = "appQuitCorrectly";
    static constexpr const char* suppressCrashReporterKey = "suppressCrashReporter";
    // The data folder's file that holds "appQuitCorrectly".
    static constexpr const char* runStateFileName = "RunState.plist";

private:
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    void addProjectFolders();
    // Left-over staged outputs removed from the projects, an unfinished
    // build of the previous run logged, and builds marked from now on.
    void cleanUpAfterInterruptedRun();
    // The scripting commands on the session bus, and the coding-agent tooling.
    void startScripting();
    // Whether the previous run of this data folder ended without the quit
    // sequence. A marker left among the preferences by earlier builds is
    // taken over once.
    bool previousRunEndedUncleanly();

    AppLaunchOptions options_;
    UserDefaults& defaults_;
    std::unique_ptr<UserDefaults> runState_;
    std::function<void(int)> quit_;
    std::shared_ptr<AppController> appController_;
    std::unique_ptr<ScriptingBridge> scriptingBridge_;
    bool previousRunCrashed_ = false;
    bool terminating_ = false;
};

}  // namespace pelorin
