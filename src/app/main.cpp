// The application program. Runs without a window: reads the projects,
// serves the agent socket, and quits cleanly on SIGTERM or SIGINT.
#include <iostream>

#include "app/AppLaunchOptions.h"
#include "app/LPAppDelegate.h"
#include "platform/ApplicationLoop.h"
#include "platform/SignalWatcher.h"
#include "platform/UserDefaults.h"

int main(int argc, char** argv) {
    using namespace pelorin;
    raiseOpenFilesLimit();
    // Before any thread exists, so that every thread inherits the mask.
    SignalWatcher::blockTerminationSignals();
    AppLaunchOptions options = AppLaunchOptions::parse(argc, argv);

    ApplicationLoop loop(argc, argv);
    LPAppDelegate delegate(options, UserDefaults::standard(), [](int code) { ApplicationLoop::quit(code); });
    SignalWatcher signals([&delegate](int) { delegate.terminate(); });
    if (!signals.isWatching()) std::cerr << "pelorin-app: cannot watch for termination signals" << std::endl;

    return loop.run([&delegate] {
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    });
}
