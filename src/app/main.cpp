// The application program: reads the projects, serves the agent socket,
// shows its window when a display is available and --headless is not
// given, and quits cleanly on SIGTERM or SIGINT. One
// instance runs per data folder; a second start hands the folders it was
// given to the one that runs, through the agent socket, and exits.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "agent/client/FolderHandoff.h"
#include "agent/wire/AgentSocketPath.h"
#include "app/AppController.h"
#include "app/AppLaunchOptions.h"
#include "app/AppLifecycle.h"
#include "platform/ApplicationLoop.h"
#include "platform/CrashNote.h"
#include "platform/CryptoAtExit.h"
#include "platform/FreeMemory.h"
#include "platform/InstanceLock.h"
#include "platform/MainLoopLagProbe.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SignalWatcher.h"
#include "platform/UserDefaults.h"
#include "shared/Version.h"
#include "ui/window/DisplayProbe.h"
#include "ui/window/MainWindow.h"
#include "ui/window/WindowedApplication.h"

namespace {

using namespace pelorin;

// Whether this start would have shown a window: then a second start is
// someone opening the application again, and the running one shows its
// window instead.
bool wouldShowWindow(const AppLaunchOptions& options) {
    return !options.headless &&
           DisplayProbe::usablePlatform(DisplayProbe::processEnvironment(), &WindowedApplication::hasPlatformPlugin)
               .has_value();
}

// What a start does when another instance holds the data folder: hands
// over its folders, and when it would have shown a window, asks the
// running instance (the lock's holder, which watches SIGUSR1) to bring its
// window to the front.
int startWhileAnotherRuns(const AppLaunchOptions& options, const InstanceLock& lock) {
    const pid_t holder = lock.holder();
    const std::string who = holder > 0 ? " (process " + std::to_string(holder) + ")" : "";
    const bool raise = holder > 0 && wouldShowWindow(options);
    if (options.projectFolders.empty()) {
        if (raise && ::kill(holder, SIGUSR1) == 0) {
            std::cout << "pelorin-app: Pelorin is already running" << who << "; its window is brought to the front."
                      << std::endl;
            return 0;
        }
        std::cerr << "pelorin-app: Pelorin is already running" << who << " with the data folder "
                  << lock.file().parent_path().string()
                  << ". Only one Pelorin runs per data folder; use the pelorin command to talk to it."
                  << std::endl;
        return 1;
    }
    const int status = FolderHandoff::handOverAll(options.projectFolders, AgentSocketPath::standard(),
                                                  FolderHandoff::socketWait, std::cout, std::cerr);
    if (raise) ::kill(holder, SIGUSR1);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    leaveCryptoLibraryInPlaceAtExit();
    mergeFreedMemoryAsItIsFreed();
    returnFreedMemoryPromptly();
    AppLaunchOptions options = AppLaunchOptions::parse(argc, argv);
    if (!options.unknownOptions.empty()) {
        for (const std::string& option : options.unknownOptions)
            std::cerr << "pelorin-app: unknown option " << option << "\n";
        std::cerr << "\n" << AppLaunchOptions::usage();
        return 2;
    }
    if (options.showHelp) {
        std::cout << AppLaunchOptions::usage();
        return 0;
    }
    raiseOpenFilesLimit();

    // The data folder holds the store and the agent socket: it must be ours
    // alone, and only one instance may use it. Both are settled before the
    // store is opened or the crash marker is read.
    std::filesystem::path dataFolder;
    try {
        dataFolder = claimApplicationSupportDirectory();
    } catch (const std::exception& e) {
        std::cerr << "pelorin-app: " << e.what() << std::endl;
        return 1;
    }
    // A crash from here on leaves a note that the next launch offers.
    CrashNote::install(dataFolder / "CrashReports", std::string("Pelorin ") + kPelorinVersion + " (build " +
                                                        kPelorinBuildString + ")");
    InstanceLock lock(dataFolder / AgentSocketPath::instanceLockName);
    if (lock.isHeldElsewhere()) return startWhileAnotherRuns(options, lock);
    if (!lock.isHeld()) {
        std::cerr << "pelorin-app: " << lock.error() << std::endl;
        return 1;
    }

    // The folders given are taken where this start was made; from then on
    // the application works from the root folder, so that neither it nor
    // what it starts keeps the folder it was started in busy (a project,
    // say, that is removed later, on a volume to be unmounted).
    for (std::string& folder : options.projectFolders) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
        if (!ec) folder = absolute.lexically_normal().string();
    }
    if (::chdir("/") != 0) std::cerr << "pelorin-app: cannot work from the root folder" << std::endl;

    // Tools are started through the launcher beside this program, so that
    // none outlives the application, even one killed outright.
    {
        std::error_code ec;
        const std::filesystem::path launcher =
            std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "pelorin-child";
        if (!ec && ::access(launcher.c_str(), X_OK) == 0) Process::setChildLauncher(launcher.string());
    }

    // Before any thread exists, so that every thread inherits the mask.
    SignalWatcher::blockTerminationSignals();
    // A peer that goes away while something is written to it (a browser
    // that cancels a download the preview sends with sendfile, say) costs
    // that one connection: the write fails with EPIPE instead of ending the
    // whole application. Tools are started with the default action again.
    ::signal(SIGPIPE, SIG_IGN);
    // The widget application object comes first when there is a window to
    // show; the loop then runs on it.
    std::unique_ptr<WindowedApplication> windowed =
        options.headless ? nullptr : WindowedApplication::makeIfDisplayAvailable(argc, argv);
    ApplicationLoop loop(argc, argv);
    options.showsWindow = windowed != nullptr;
    AppLifecycle lifecycle(options, UserDefaults::standard(), [](int code) { ApplicationLoop::quit(code); });
    std::unique_ptr<MainWindow> mainWindow;
    // The quit sequence, from a signal or from the window: the window's
    // state is kept with the preferences the sequence writes.
    auto terminate = [&lifecycle, &mainWindow] {
        if (mainWindow) mainWindow->saveState();
        lifecycle.terminate();
    };
    // PELORIN_LOOP_PROBE=1: measure how late the main loop ran its timers
    // until it is asked to quit, and say so on standard error at quit (and
    // of each delay over 20 ms as it happens), the launch apart.
    const char* probeSetting = std::getenv("PELORIN_LOOP_PROBE");
    std::optional<MainLoopLagProbe> probe;
    if (probeSetting && std::string_view(probeSetting) == "1") {
        probe.emplace();
        probe->setReportThreshold(std::chrono::milliseconds(20));
        MainLoop::reportBlocksLongerThan(std::chrono::milliseconds(20));
    }

    SignalWatcher signals([&terminate, &probe, &mainWindow](int signalNumber) {
        if (signalNumber == SIGUSR1) {
            // Another start of the application: show the window.
            if (mainWindow) mainWindow->bringWindowToFront();
            return;
        }
        if (probe) probe->stop();
        terminate();
    });
    if (!signals.isWatching()) std::cerr << "pelorin-app: cannot watch for termination signals" << std::endl;

    const int status = loop.run([&lifecycle, &probe, &windowed, &mainWindow, &terminate] {
        if (probe) probe->start();
        lifecycle.applicationWillFinishLaunching();
        if (windowed && lifecycle.appController()) {
            mainWindow = std::make_unique<MainWindow>(*lifecycle.appController(), terminate);
            mainWindow->showWindow();
        }
        lifecycle.applicationDidFinishLaunching();
        if (mainWindow) mainWindow->applicationDidFinishLaunching(lifecycle.previousRunCrashed());
        if (probe) probe->markLaunched();
    });
    if (probe) {
        probe->stop();
        std::cerr << "pelorin-app: " << probe->report() << std::endl;
    }
    mainWindow.reset();
    return status;
}
