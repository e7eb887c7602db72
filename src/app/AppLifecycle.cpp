/*
 * Takes the application from its first preferences to its exit. The constructor imports earlier
 * preferences, applicationWillFinishLaunching() makes the controller, and
 * applicationDidFinishLaunching() uses it to start the servers, scripting and the adding of
 * folders, so they must run in that order. terminate() saves, stops what was started and calls
 * quit_. A flag in a run state file is false while the program runs and true after an orderly end,
 * which lets the next start notice a crash. Callbacks handed out here hold the controller weakly.
 */
#include "app/AppLifecycle.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "agent/answers/AgentCommandBroker.h"
#include "agent/answers/AgentCommandError.h"
#include "agent/tooling/AgentToolingInstaller.h"
#include "agent/wire/AgentPath.h"
#include "app/AppController.h"
#include "app/InterruptedRunCleanup.h"
#include "app/UserDefaultsMigrator.h"
#include "model/Entities.h"
#include "model/LPMigrator.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "pipeline/Compiler.h"
#include "platform/AlertService.h"
#include "platform/DesktopServices.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Task.h"
#include "platform/ToolConfinement.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "preview/PreviewBrowser.h"
#include "preview/ServerController.h"
#include "scripting/AgentToolingOffer.h"
#include "scripting/ScriptingBridge.h"
#include "shared/Version.h"

namespace pelorin {

// The import happens this early so that the controller, made in applicationWillFinishLaunching(),
// starts with the imported preferences in place.
AppLifecycle::AppLifecycle(AppLaunchOptions options, UserDefaults& defaults, std::function<void(int)> quit)
    : options_(std::move(options)), defaults_(defaults), quit_(std::move(quit)) {
    // The registered defaults come from the bundled "AppDefaults" with the
    // standard user defaults; the previous version's preferences are
    // imported once.
    LPMigrator::migratePreviousPreferencesIfNeeded(defaults_, LPMigrator::previousPreferencesCandidates());
}

AppLifecycle::~AppLifecycle() = default;

// The launch and shutdown steps use appController_ without a null check, so this must run before
// them; terminate() alone copes with its absence.
void AppLifecycle::applicationWillFinishLaunching() {
    AppController::Options o;
    o.safeStart = options_.safeStart;
    o.opensPreviewBrowsers = options_.showsWindow;
    appController_ = AppController::make(o, defaults_);
}

void AppLifecycle::applicationDidFinishLaunching() {
    // Preferences written by older builds take this build's shapes before
    // anything reads them for agents.
    UserDefaultsMigrator::migrateUserDefaults(defaults_, kPelorinBuildString);
    // Marked as running before anything outside can see the application, so
    // that a run ended at any moment from here on is noticed at the next.
    runState_ = std::make_unique<UserDefaults>(applicationSupportDirectoryPath() / runStateFileName);
    // Has to read the last run's flag before it is set to false below, or each start would look
    // like one after a crash. With the suppressing preference set, previousRunCrashed_ is left
    // alone as well as the message.
    if (previousRunEndedUncleanly() && !defaults_.boolForKey(suppressCrashReporterKey)) {
        previousRunCrashed_ = true;
        appController_->logAppMessage("Pelorin Did Not Quit Correctly",
                                      "The previous run of Pelorin ended without quitting normally. If it crashed, "
                                      "please report what you were doing.",
                                      "", LPCompilerResultType::warning);
    }
    runState_->set(appQuitCorrectlyKey, Value(false));  // written and flushed at once
    cleanUpAfterInterruptedRun();
    // What the kernel keeps the build's tools from on this machine, said
    // once, before the first tool runs.
    const ToolConfinement& confinement = ToolConfinement::offered();
    appController_->logAppMessage(
        "Build Tool Confinement", confinement.summary(), "",
        confinement.missing().empty() ? LPCompilerResultType::success : LPCompilerResultType::warning);
    appController_->startAgentServer();
    startScripting();
    appController_->startPreviewServers();

    appController_->refreshEverythingAfter(std::chrono::milliseconds(1400));
    addProjectFolders();
}

// Tells whether the last run left its flag at false. A missing flag, as on a first start, counts
// as a clean end. A flag still kept in the preferences is first moved to the run state file,
// unless that file has its own, and is then removed from the preferences so that the move happens
// once.
bool AppLifecycle::previousRunEndedUncleanly() {
    if (!runState_->hasKey(appQuitCorrectlyKey) && defaults_.hasKey(appQuitCorrectlyKey)) {
        runState_->set(appQuitCorrectlyKey, Value(defaults_.boolForKey(appQuitCorrectlyKey)));
        defaults_.remove(appQuitCorrectlyKey);
    }
    return runState_->hasKey(appQuitCorrectlyKey) && !runState_->boolForKey(appQuitCorrectlyKey);
}

// Reports a build that the last run did not finish and has staged files removed from the project
// folders. It runs before the agent server and scripting start, so commands from outside cannot
// begin a build ahead of it.
void AppLifecycle::cleanUpAfterInterruptedRun() {
    std::weak_ptr<AppController> weak = appController_;
    // A message that comes after the controller is gone is dropped.
    const auto report = [weak](const std::string& title, const std::string& message) {
        if (std::shared_ptr<AppController> controller = weak.lock())
            controller->logAppMessage(title, message, "", LPCompilerResultType::warning);
    };
    const std::filesystem::path marker = InterruptedRunCleanup::buildMarkerPath(applicationSupportDirectoryPath());
    InterruptedRunCleanup::reportInterruptedBuild(marker, report);
    // Follows the report, because the compiler gets the same marker path: the old run's marker
    // must be read before a build of this run can use it.
    appController_->appCompiler().setBuildMarkerPath(marker.string());
    std::vector<std::string> folders;
    for (LPProject* project : appController_->modelController().allProjects()) {
        // Projects that are null or deleted, or that have no root folder or path, are passed over.
        LPProjectRootFolder* root = project && !project->isDeleted() ? project->rootFolder() : nullptr;
        if (std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt) folders.push_back(*path);
    }
    InterruptedRunCleanup::removeLeftOverStagedFiles(std::move(folders), report);
}

// Starts adding the folders from the command line without waiting for them. Success is silent and
// a failure becomes a log entry, so one bad folder does not hold up the rest.
void AppLifecycle::addProjectFolders() {
    for (const std::string& folder : options_.projectFolders) {
        // A folder named on the command line is relative to where Pelorin was started.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
        // Started in "/home/me", "site" is looked up and added as "/home/me/site". If the absolute
        // form cannot be had, the folder is used as typed.
        const std::string path = AgentPath::normalized(ec ? folder : absolute.string());
        ModelController& model = appController_->modelController();
        // A folder inside an existing project is skipped too, without a message.
        if (ModelLookups::projectContaining(path, false, model.contexts().mainContext()).project) continue;
        std::weak_ptr<AppController> weak = appController_;
        appController_->agentCommandBroker()
            .addProject(path, false, 600)
            .start([](const AgentProjectSummary&) {},
                   [weak, path](const std::exception_ptr& e) {
                       std::shared_ptr<AppController> controller = weak.lock();
                       if (!controller) return;
                       std::string message;
                       // An exception_ptr shows its type only when thrown again. AgentCommandError
                       // is caught first so that its errorDescription() is logged instead of the
                       // plain what().
                       try {
                           std::rethrow_exception(e);
                       } catch (const AgentCommandError& error) {
                           message = error.errorDescription();
                       } catch (const std::exception& error) {
                           message = error.what();
                       }
                       controller->logAppMessage(
                           "Unable to Add Project",
                           std::string("\"").append(path).append("\" was not added: ").append(message), "",
                           LPCompilerResultType::error);
                   });
    }
}

// Fills the host with the functions that script commands call, starts the bridge and schedules the
// offer of the agent tooling. The host's functions may be called after the controller is gone:
// they then do nothing or give a neutral answer, such as null, no value or state 0, while a window
// command answers 1 for failure.
void AppLifecycle::startScripting() {
    std::weak_ptr<AppController> weak = appController_;
    ScriptCommandDispatcher::Host host;
    host.broker = [weak]() -> AgentCommandBroker* {
        std::shared_ptr<AppController> c = weak.lock();
        return c ? &c->agentCommandBroker() : nullptr;
    };
    host.model = [weak]() -> ModelController* {
        std::shared_ptr<AppController> c = weak.lock();
        return c ? &c->modelController() : nullptr;
    };
    host.logMessage = [weak](const std::string& title, const std::string& message, const std::string& project,
                             LPCompilerResultType type) {
        if (std::shared_ptr<AppController> c = weak.lock()) c->logAppMessage(title, message, project, type);
    };
    // A plain pointer, so the defaults must outlive the bridge.
    host.defaults = &defaults_;
    host.toolingInstaller = [] {
        return AgentToolingInstaller(homeDirectory(), AgentToolingInstaller::bundledBinaryPath(), true);
    };
    // Answers like an exit status: 0 for success, and 1 for failure, an unknown command or a
    // missing controller.
    host.windowCommand = [weak](const std::string& command,
                                const std::vector<Value>& arguments) -> std::optional<Value> {
        std::shared_ptr<AppController> c = weak.lock();
        if (!c) return Value(std::int64_t{1});
        // A missing argument or one that is not text becomes an empty string, and number() gives 0
        // in the same way, so a short argument list cannot read past its end.
        auto text = [&](std::size_t i) {
            const std::string* s = i < arguments.size() ? arguments[i].stringPtr() : nullptr;
            return s ? *s : std::string();
        };
        auto number = [&](std::size_t i) {
            return i < arguments.size() ? arguments[i].toInteger().value_or(0) : std::int64_t{0};
        };
        // The value an unknown command leaves with, since no branch below changes it. The branches
        // differ in their order of arguments: Susy has its version at 1 and its folder at 2, where
        // Bourbon and Bitters have the folder at 1.
        int answer = 1;
        if (command == "InstallBourbonFiles")
            answer = c->installSassLibrary("bourbon", text(0), text(1), SusyVersion{});
        else if (command == "InstallBittersFiles")
            answer = c->installSassLibrary("bitters", text(0), text(1), SusyVersion{});
        else if (command == "InstallSusyFiles")
            answer = c->installSassLibrary("susy", text(0), text(2), static_cast<SusyVersion>(number(1)));
        else if (command == "InstallFoundation")
            answer = c->installFoundation(text(0), static_cast<FoundationInstallType>(number(1)),
                                          arguments.size() > 2 && arguments[2].toBool().value_or(false));
        else if (command == "MakeNewProjectFromTemplate")
            answer = c->makeNewProjectFromTemplate(text(0), text(1));
        return Value(std::int64_t{answer});
    };
    host.currentProject = [weak]() -> LPProject* {
        std::shared_ptr<AppController> c = weak.lock();
        return c ? c->activePreviewProject() : nullptr;
    };
    host.selectProject = [weak](LPProject* project) {
        if (std::shared_ptr<AppController> c = weak.lock()) c->selectProjectOrFramework(project);
    };
    host.previewInBrowser = [weak](const std::vector<std::string>& browsers, int addressType) {
        std::shared_ptr<AppController> c = weak.lock();
        if (!c) return;
        // The fallback when the list is empty or names no installed browser. Otherwise the first
        // installed entry wins: of two browsers with just the second installed, the second is
        // used.
        PreviewBrowser browser = PreviewBrowser::systemDefault();
        for (const std::string& entry : browsers)
            if (PreviewBrowser::installedBrowser(entry)) {
                browser = PreviewBrowser(entry);
                break;
            }
        c->serverController().previewInBrowser(browser, addressType);
    };
    host.refreshBrowsers = [weak](bool allowInjection, std::optional<double> delaySeconds) {
        if (std::shared_ptr<AppController> c = weak.lock()) c->refreshBrowsers(allowInjection, delaySeconds);
    };
    host.serverState = [weak] {
        std::shared_ptr<AppController> c = weak.lock();
        return c ? static_cast<int>(c->serverController().state()) : 0;
    };
    host.previewAddress = [weak](int addressType) -> std::optional<std::string> {
        std::shared_ptr<AppController> c = weak.lock();
        if (!c) return std::nullopt;
        const ServerController& server = c->serverController();
        // The type comes from a script as a bare number, so values outside the three known ones
        // get no address.
        switch (addressType) {
            case ServerController::bonjour:
                return server.previewURLWithBonjour();
            case ServerController::ipAddress:
                return server.previewURLWithoutBonjour();
            case ServerController::localhost:
                return server.previewURLWithLocalhost();
            default:
                return std::nullopt;
        }
    };
    scriptingBridge_ = std::make_unique<ScriptingBridge>(host);
    std::string error;
    // A bridge that cannot start does not stop the application: the reason is printed, and the
    // bridge is dropped while the rest goes on.
    if (!scriptingBridge_->start(&error)) {
        std::cout << "Scripting commands are not available: " << error << std::endl;
        scriptingBridge_.reset();
    }

    // An installed link follows this program; off the main thread, files only.
    std::thread([installer = host.toolingInstaller()] { installer.refreshExistingInstall(); }).detach();
    // Waits so that the offer does not come in the middle of the start. If the controller is gone
    // by then, or check() finds nothing to offer, nothing is shown.
    MainLoop::after(AgentToolingOffer::delay, [weak, installer = host.toolingInstaller(), this] {
        std::shared_ptr<AppController> c = weak.lock();
        if (!c) return;
        std::optional<AgentToolingOffer::Message> offer = AgentToolingOffer::check(installer, defaults_);
        if (!offer) return;
        // Without a window the offer is a log entry and nothing is installed.
        AlertRequest question = AgentToolingOffer::offerAlert(installer);
        question.headlessLog = [c, offer](const std::string&) {
            c->logAppMessage(offer->title, offer->text, "", LPCompilerResultType::success);
        };
        const AlertAnswer answer = AlertService::ask(question);
        // The third button opens the help page and installs nothing, the first installs, and
        // another answer leaves things as they are. The check box counts only when the alert had
        // one, that is, when its title is not empty.
        if (answer.button == kAlertThirdButtonReturn) {
            DesktopServices::shared().openURL(AgentToolingOffer::helpAddress);
        } else if (answer.button == kAlertFirstButtonReturn) {
            const AgentToolingOffer::Message done =
                AgentToolingOffer::install(installer, !question.checkBoxTitle.empty() && answer.checkBoxOn);
            AlertRequest report;
            report.messageText = done.title;
            report.informativeText = done.text;
            report.style = AlertStyle::informational;
            report.headlessLog = [c, done](const std::string&) {
                c->logAppMessage(done.title, done.text, "", LPCompilerResultType::success);
            };
            AlertService::run(report);
        }
    });
}

// Answers whether the application may quit: yes without a context, as there is nothing to save,
// and yes after a good save. After a failed one the user decides.
bool AppLifecycle::applicationShouldTerminate() {
    ModelController& model = appController_->modelController();
    ObjectContext* context = model.contexts().mainContext();
    if (!context) return true;
    // Saved even without changes: the save also waits for those handed to
    // the store's writer before (the one after indexing a big project takes
    // seconds), so the process does not end in the middle of one.
    std::string error;
    if (context->save(&error)) return true;
    // Without a window the answer is the alert's first button: quit anyway.
    AlertRequest question;
    question.messageText = "Could not save changes while quitting. Quit anyway?";
    question.informativeText = "Quitting now will lose any changes you have made since the last successful save. " + error;
    // "Quit anyway" must stay first, as a run without a window gets the first button and could
    // otherwise not quit after a failed save.
    question.buttons = {"Quit anyway", "Cancel"};
    // The lambda copies the question before headlessLog is assigned, so the copy has the texts but
    // not the lambda itself.
    question.headlessLog = [this, question](const std::string&) {
        appController_->logAppMessage(question.messageText, question.informativeText, "", LPCompilerResultType::error);
    };
    return AlertService::run(question) == kAlertFirstButtonReturn;
}

// Ends the run in order: the model is prepared and the agent server stopped first, so that no new
// commands arrive while the child processes are being ended.
void AppLifecycle::applicationWillTerminate() {
    appController_->modelController().prepareForAppTermination();
    appController_->stopAgentServer();
    stopChildProcesses();
    scriptingBridge_.reset();
    // Set after the other parts have stopped, so a crash during the shutdown still counts as an
    // unclean end. runState_ is null when the program quits before applicationDidFinishLaunching()
    // has run.
    if (runState_) runState_->set(appQuitCorrectlyKey, Value(true));
    defaults_.synchronize();
}

void AppLifecycle::stopChildProcesses() {
    // Tools still running (a build step, npm, a hook) end with the
    // application, what they started included: asked first, then made to.
    if (Process::signalEveryChild(SIGTERM) == 0) return;
    // Signal 0 delivers nothing and serves to ask whether children are left. They are checked
    // about every 20 ms for at most 2 seconds, which holds up the calling thread; the steady clock
    // keeps a change of the system time from stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Process::signalEveryChild(0) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Ends those that ignored SIGTERM. When the wait ended because the children were gone, there
    // is nobody left to signal.
    Process::signalEveryChild(SIGKILL);
}

// The way out for a quit request. terminating_ turns away a second request that comes while the
// first is still saving or asking. "Cancel" clears it, so that a later request works; after a real
// shutdown it stays set, and the steps do not run twice. Without a controller there is nothing to
// save or stop, and quit_ is called directly.
void AppLifecycle::terminate() {
    if (terminating_) return;
    terminating_ = true;
    if (appController_) {
        if (!applicationShouldTerminate()) {
            terminating_ = false;
            return;
        }
        applicationWillTerminate();
    }
    if (quit_) quit_(0);
}

}  // namespace pelorin
