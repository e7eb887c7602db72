/*
 * Drives the application's main window from a JSON script and records what it did. UiHarness::run
 * builds a private home and copies the fixture into it, sets the environment, and only then
 * creates the application, because Qt and the preferences depend on those variables. Once the
 * event loop turns, a Runner takes the script's steps one after another; a step that must wait
 * turns a nested event loop, so timers, alerts and delayed steps go on inside it. A step that
 * cannot be done throws a StepFailure, whose code becomes the exit code. The outputs are written
 * after success and failure alike, before the normal quit sequence. Listing the verbs and drawing
 * the control gallery are separate modes that leave run() early.
 */
#include "ui/testing/UiHarness.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentCommandBroker.h"
#include "app/AppController.h"
#include "app/AppLaunchOptions.h"
#include "app/AppLifecycle.h"
#include "log/SyntaxErrorEntry.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectGroups.h"
#include "platform/AlertService.h"
#include "platform/ApplicationLoop.h"
#include "platform/MainLoop.h"
#include "platform/Process.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/SignalWatcher.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "ui/kit/WindowAlertPresenter.h"
#include "ui/log/LogCellDelegate.h"
#include "ui/log/LogItemModel.h"
#include "ui/log/LogOutlineView.h"
#include "ui/projects/ProjectIconButton.h"
#include "ui/projects/ProjectsOutlineRowDelegate.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsReordering.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"
#include "ui/testing/GalleryRenderer.h"
#include "ui/testing/ScriptedAlertPresenter.h"
#include "ui/testing/TextContrast.h"
#include "ui/testing/WidgetTreeDump.h"
#include "ui/window/AnnouncementFeed.h"
#include "ui/window/CommandPane.h"
#include "ui/window/DragOverlay.h"
#include "ui/window/MainWindow.h"
#include "ui/window/MainWindow4.h"
#include "ui/window/WindowedApplication.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: pelorin-ui-harness [--fixture FOLDER] [--home FOLDER] SCRIPT.json OUTPUT-FOLDER\n"
    "       pelorin-ui-harness --gallery OUTPUT.png [--sections buttons,views,tables]\n"
    "       pelorin-ui-harness --verbs\n";

// A step that could not be done: the program ends with `code`.
struct StepFailure : std::runtime_error {
    // The code travels with the message because the catch in UiHarness::run uses it as the exit
    // code. Since the base is std::runtime_error, a broad catch of std::exception would also take
    // this type, so the handler for StepFailure has to stand before that one or the code is lost.
    StepFailure(int c, const std::string& what) : std::runtime_error(what), code(c) {}
    int code;
};

// fail() is for a well-formed step that the application did not carry out, badStep() for a script
// that is itself wrong; the two end the run with different exit codes. Both are marked noreturn,
// which lets functions with a result, such as keyNamed and rowTitled, end in a call to them.
[[noreturn]] void fail(const std::string& what) { throw StepFailure(UiHarness::stepFailed, what); }
[[noreturn]] void badStep(const std::string& what) { throw StepFailure(UiHarness::badScript, what); }

// The private home: HOME and the XDG folders inside one folder, a new
// temporary one unless `given` names one (kept from one run to the next).
fs::path makePrivateHome(const std::optional<fs::path>& given) {
    // An empty path is how a failure to make the root folder is told to the caller, which tests
    // root.empty(). Errors in the folders below the root are thrown instead and end up in
    // UiHarness::main.
    fs::path root;
    if (given) {
        root = *given;
        std::error_code ec;
        fs::create_directories(root, ec);
        if (ec) return {};
    } else {
        // mkdtemp replaces the six X characters inside this very string, so after the call the
        // pattern holds the name of the folder that was made. The string has to be writable and
        // must not be a temporary.
        std::string pattern = (fs::temp_directory_path() / "pelorin-ui-harness-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return {};
        root = pattern;
    }
    // The variables replace those the caller's environment had (the last argument of setenv is 1),
    // so a run neither reads nor changes the user's own settings. This has to come before the
    // first use of the preferences and before the application object is made. With the root
    // /tmp/h, HOME becomes /tmp/h/home and XDG_CONFIG_HOME /tmp/h/config.
    for (auto [variable, sub] : {std::pair{"HOME", "home"}, std::pair{"XDG_DATA_HOME", "data"},
                                 std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                 std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        fs::create_directories(root / sub);
        ::setenv(variable, (root / sub).c_str(), 1);
    }
    // XDG_RUNTIME_DIR is expected to be open to its owner alone, whatever the umask left; replace
    // sets exactly those bits instead of adding them to the ones there.
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The fixture's copy goes below this folder; without a fixture the folder itself is the base
    // of the script's relative paths.
    fs::create_directories(root / "projects");
    return root;
}

void removeFolder(const fs::path& folder) {
    // Errors are dropped on purpose: cleaning up comes last, and a file that cannot be removed
    // must not change the result of the run. The test for an empty path covers a home that was not
    // made.
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// This process's resident memory now and at its peak, in bytes, as the
// kernel counts it.
json memoryUse() {
    // A field the kernel does not list leaves its key out of the object, so a reader must expect
    // either to be absent.
    json use = json::object();
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        for (auto [field, key] : {std::pair{"VmHWM:", "peakResidentBytes"}, std::pair{"VmRSS:", "residentBytes"}}) {
            // rfind with position 0 matches only at the start of the line. stoll skips the blanks
            // before the number and stops at the unit, and the kernel counts in units of 1024
            // bytes: "VmRSS:   2048 kB" gives 2048 * 1024 = 2097152.
            if (line.rfind(field, 0) == 0) use[key] = std::stoll(line.substr(std::string(field).size())) * 1024;
        }
    }
    return use;
}

// The control gallery into `png`, and where each item was drawn into the
// JSON file of the same name.
int drawGallery(int argc, char** argv, const fs::path& png, const QString& groups) {
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before the next line. A platform the caller chose is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // Empty parts are skipped, so "buttons,,views" asks for two sections. A result without a value
    // means that the names were not accepted, and the run ends as a bad script before anything is
    // drawn.
    const auto sections = gallery::GalleryRenderer::sectionsNamed(groups.split(u',', Qt::SkipEmptyParts));
    if (!sections) {
        std::cerr << "pelorin-ui-harness: --sections takes buttons, views and tables\n";
        return UiHarness::badScript;
    }
    const gallery::GalleryRenderer::Picture picture = gallery::GalleryRenderer::render(*sections);
    std::error_code ec;
    // An error here is not looked at by itself: if the folder is missing after all, saving the
    // picture fails just below and reports it.
    if (png.has_parent_path()) fs::create_directories(png.parent_path(), ec);
    if (!picture.image.save(QString::fromStdString(png.string()), "PNG")) {
        std::cerr << "pelorin-ui-harness: cannot write " << png.string() << "\n";
        return UiHarness::stepFailed;
    }
    json cells = json::array();
    for (const auto& cell : picture.cells)
        cells.push_back({{"section", cell.section.toStdString()},
                         {"state", cell.state.toStdString()},
                         {"appearance", cell.dark ? "dark" : "light"},
                         {"rect", {cell.rect.x(), cell.rect.y(), cell.rect.width(), cell.rect.height()}}});
    // The map stands beside the picture: out/gallery.png gets out/gallery.json. Its rectangles are
    // listed as x, y, width, height, next to the picture's whole size.
    fs::path map = png;
    map.replace_extension(".json");
    writeText(map, json{{"width", picture.image.width()}, {"height", picture.image.height()}, {"cells", cells}}.dump(2));
    return 0;
}

void spinFor(std::chrono::milliseconds duration) {
    // A nested event loop rather than a sleep: events, timers and the steps of `later` go on while
    // a step waits. Widgets and model rows may therefore change or go away during the call, so
    // look them up again afterwards instead of keeping them across it. The timer is bound to the
    // loop object, so it cannot fire into a loop that is gone.
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The condition is tested before the clock, so it is tried at least once even with a timeout
    // of zero, and once more after the last pause. It is called again about every 10 ms, so it
    // should be cheap; it may keep state between calls, as the counter in waitIdle does.
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= end) return false;
        spinFor(std::chrono::milliseconds(10));
    }
    return true;
}

// Closes what holds a step in a loop of its own: open menus (their loops
// end) and dialogs and sheets other than alerts (rejected).
void closeMenusAndSheets() {
    // Closing one popup can bring up the one below it, as with a submenu and its parent, so the
    // active one is asked for again each time. The limit of 16 keeps a popup that refuses to close
    // from holding the loop for ever.
    for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    // Alerts, known by the object name "alert", are left alone because their answers come from the
    // script through the presenter. reject() ends a dialog's own loop with the rejected result, as
    // Escape does, so the code waiting on it takes its cancel path.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top);
            dialog && dialog->isVisible() && dialog->objectName() != QLatin1String("alert"))
            dialog->reject();
}

QWidget* findControl(const std::string& name) {
    // Several windows may hold a control of the same name, so a visible one wins over a hidden one
    // wherever it is. The first hidden one is still returned, because steps such as {"hidden":
    // NAME} need to see a control that is not shown. Null means that no widget has the name.
    const QString wanted = QString::fromStdString(name);
    QWidget* hidden = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QWidget*> found = top->findChildren<QWidget*>(wanted);
        // findChildren searches below a widget and leaves out the widget itself, so a window that
        // bears the wanted name has to be added by hand.
        if (top->objectName() == wanted) found.prepend(top);
        for (QWidget* w : found) {
            if (w->isVisible()) return w;
            if (!hidden) hidden = w;
        }
    }
    return hidden;
}

QWidget* control(const json& name) {
    // A name that is not a string is a mistake in the script, a name that no widget has is a
    // failed step, hence the two exit codes. The result is never null, but it may be a hidden or
    // disabled control; callers that care test for that themselves.
    if (!name.is_string()) badStep("a control is named by a string: " + name.dump());
    QWidget* w = findControl(name.get<std::string>());
    if (!w) fail("no control named \"" + name.get<std::string>() + "\"");
    return w;
}

Qt::Key keyNamed(const std::string& name) {
    static const std::map<std::string, Qt::Key> keys{
        {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},   {"Escape", Qt::Key_Escape},
        {"Tab", Qt::Key_Tab},       {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
        {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},     {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right},   {"Space", Qt::Key_Space},   {"Home", Qt::Key_Home},
        {"End", Qt::Key_End},       {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
        {"F2", Qt::Key_F2}};
    if (auto it = keys.find(name); it != keys.end()) return it->second;
    // Qt's codes for letters and digits equal the upper-case ASCII codes, so "a" becomes 0x41,
    // which is Qt::Key_A, and "7" stays 0x37, Qt::Key_7. The casts to unsigned char are needed
    // because isalnum and toupper are undefined for negative values, which bytes above 127 may be.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<Qt::Key>(std::toupper(static_cast<unsigned char>(name[0])));
    badStep("unknown key \"" + name + "\"");
}

// A preference from a script: a boolean, a number or a text.
// Booleans, numbers, texts and lists of them.
std::optional<Value> defaultValue(const json& value) {
    if (value.is_boolean()) return Value(value.get<bool>());
    // Integers have to be tested before numbers in general, since is_number() is true for both: 3
    // is stored as an integer and 3.0 as a double.
    if (value.is_number_integer()) return Value(value.get<std::int64_t>());
    if (value.is_number()) return Value(value.get<double>());
    if (value.is_string()) return Value(value.get<std::string>());
    if (value.is_array()) {
        // Items of other kinds (null, objects) are left out without an error, so [1, null, "a"]
        // becomes a list of two. Lists inside lists are converted by the same function.
        Value::Array items;
        for (const json& item : value)
            if (std::optional<Value> v = defaultValue(item)) items.push_back(std::move(*v));
        return Value(std::move(items));
    }
    return std::nullopt;
}

void setDefault(UserDefaults& defaults, const std::string& key, const json& value) {
    // A value that cannot be converted, such as null, leaves the preference as it was; it does not
    // remove it.
    if (std::optional<Value> v = defaultValue(value)) defaults.set(key, *v);
}

// Does the steps of a script against a running application. Steps nest: runSteps is entered by the
// script itself, by the timers of `later` and by an alert's "during" steps, often while an outer
// step still waits in an event loop. The depth counters and laterFailure_ exist to tell these
// apart and to carry a failure from a timer back to the script's own steps.
class Runner {
public:
    // The application, the window and the desktop recorder are kept as references and not owned,
    // so they have to stay alive for as long as steps or writeOutputs may run.
    Runner(AppController& app, MainWindow& window, fs::path base, fs::path output,
           RecordingDesktopServices& desktop)
        : app_(app), window_(window), base_(std::move(base)), output_(std::move(output)), desktop_(desktop) {}

    // Set afterwards because the two need each other: the presenter's callback runs steps through
    // this runner. Until it is set, writeOutputs writes an empty list of alerts and an answer step
    // is refused.
    void setPresenter(ScriptedAlertPresenter* presenter) { presenter_ = presenter; }

    // Each verb a script may use, a line each: its name, a tab, the JSON it
    // takes.
    static void printVerbs(std::ostream& out) {
        // Static and built from the table alone, so --verbs can print the list before any
        // application or home exists.
        for (const Verb& verb : verbs()) out << verb.name << '\t' << verb.takes << '\n';
    }
    // Idle only once the refresh that follows the launch has started: steps
    // that read the window must not meet it half way.

    // Adds the script's projects (the fixture itself when it names none)
    // and waits until they are read.
    void addProjects(const json& script) {
        // Without "projects" the list is ["."], which inFixture resolves to the fixture's own
        // folder.
        json folders = script.value("projects", json::array({"."}));
        if (!folders.is_array()) badStep("\"projects\" is a list of folders");
        for (const json& folder : folders) {
            // The folders are added one by one: the next add starts only when the callback of this
            // one has come. A folder that is not there throws before anything is started.
            addProject(folder);
            bool done = false;
            pendingAdd_->start([&done](const AgentProjectSummary&) { done = true; },
                               [&done, folder](const std::exception_ptr& e) {
                                   // An add that ends in an exception is reported but does not
                                   // fail the run, so the steps can look at what the application
                                   // shows then. Setting the flag first lets the wait below end in
                                   // either case.
                                   done = true;
                                   try {
                                       std::rethrow_exception(e);
                                   } catch (const std::exception& error) {
                                       std::cerr << "pelorin-ui-harness: adding " << folder.dump()
                                                 << " failed: " << error.what() << std::endl;
                                   }
                               });
            pendingAdd_.reset();
            if (!spinUntil([&done] { return done; }, std::chrono::minutes(3))) fail("adding a project never ended");
        }
        // An add being done does not mean that the work it set off is, so the steps begin after
        // the whole application has fallen idle.
        waitIdle(std::chrono::minutes(3));
    }

    void runSteps(const json& steps) {
        // The first step that throws ends the list; the steps after it are not tried.
        if (!steps.is_array()) badStep("steps are a list: " + steps.dump());
        for (const json& step : steps) runStep(step);
    }

    void writeOutputs() {
        // Called at the end of a run, failed or not, and also when an unexpected alert ends the
        // process, so it must work at any moment after the runner exists. Files of the same names
        // from an earlier run are replaced.
        writeText(output_ / "tree.json", WidgetTreeDump::dumpApplication());
        json calls = json::array();
        for (const DesktopCall& call : desktop_.calls())
            calls.push_back({{"action", call.action}, {"arguments", call.arguments}});
        writeText(output_ / "desktop-calls.json", calls.dump(2));
        json alerts = json::array();
        if (presenter_) {
            for (const ScriptedAlertPresenter::Asked& asked : presenter_->asked()) {
                // The index of the answer is turned into the button's title, so it has to be an
                // index into this same list. An alert that got no answer is written with null.
                // Without a presenter or alerts the file still appears, holding an empty list.
                const std::vector<std::string> titles = asked.request.buttonTitles();
                json answer = asked.answeredIndex ? json(titles[static_cast<std::size_t>(*asked.answeredIndex)])
                                                  : json(nullptr);
                alerts.push_back({{"messageText", asked.request.messageText},
                                  {"informativeText", asked.request.informativeText},
                                  {"buttons", titles},
                                  {"answer", answer}});
            }
        }
        writeText(output_ / "alerts.json", alerts.dump(2));
    }

private:
    bool isIdle() {
        return !app_.isStartRefreshPending() && app_.modelController().queue().isIdle() &&
               app_.agentActivityMonitor().isQuiet(std::nullopt);
    }

    // Idle: the model's queue empty, no build or task group running, and
    // the event loop drained, several turns in a row.
    void waitIdle(std::chrono::milliseconds timeout) {
        // One idle moment proves little, because a queued event may start new work. Five idle
        // checks in a row are asked for, each pair about 10 ms of event loop apart, and one busy
        // check sets the count back to 0: idle, idle, busy, then five times idle ends at the
        // eighth check.
        int quietTurns = 0;
        if (!spinUntil([&] { return (quietTurns = isIdle() ? quietTurns + 1 : 0) >= 5; }, timeout))
            fail("the application did not fall idle");
    }

    fs::path inFixture(const json& relative) const {
        // The path is tidied as text, without looking at the disk, so it need not exist: with the
        // base /h/projects/demo, "css/../a.css" gives /h/projects/demo/a.css. Joining with an
        // absolute path yields that path alone, base_ being dropped.
        if (!relative.is_string()) badStep("a path is a string: " + relative.dump());
        return (base_ / relative.get<std::string>()).lexically_normal();
    }

    LPProject* projectNamed(const std::string& name) {
        // A project can be named in three ways: by its title, by the last part of its folder, or
        // by its path relative to the base. Names need not be unique, and the first match in the
        // model's order is taken. For two folders that are both called "one", give the path, as in
        // "clients/one", unless another project matches that text.
        const fs::path asPath = (base_ / name).lexically_normal();
        for (LPProject* p : app_.modelController().allProjects()) {
            // Deleted objects are passed over, so a project that was just removed is not found
            // again.
            if (!p || p->isDeleted()) continue;
            const std::string root = ModelLookups::rootPath(p).value_or("");
            if (p->displayValue() == name || fs::path(root).filename() == name ||
                fs::path(root).lexically_normal() == asPath)
                return p;
        }
        return nullptr;
    }

    void addProject(const json& folder) {
        const fs::path path = inFixture(folder);
        // Tested here so that a wrong folder name counts as a mistake in the script and not as a
        // failure of the application's add.
        if (!fs::is_directory(path)) badStep("no folder " + folder.dump() + " in the fixture");
        // This only makes the task and keeps it; the caller starts it. addProjects and
        // addProjectStep share this part but wait for different things, which is why starting is
        // left to them.
        pendingAdd_.emplace(app_.agentCommandBroker().addProject(path.string(), false, 180));
    }

    // A step of a script: its verb, the member that does it, and the JSON
    // it takes (HACKING.md, "The window's test harness", explains each).
    struct Verb {
        // The views point at string literals from the table, which live as long as the program. A
        // verb's name is compared whole and with its case.
        std::string_view name;
        void (Runner::*run)(const json&);
        std::string_view takes;
    };

    // Built on first use and not changed afterwards. A new verb needs a row here and its member;
    // if it can open a menu, its name also has to go into the test in runStep, or a menu left open
    // would hold the run.
    static const std::vector<Verb>& verbs() {
        static const std::vector<Verb> table = {
            {"wait", &Runner::wait,
             "\"idle\" or {ms | visible | hidden | control, text | image | row, detail | project, exists}"},
            {"select", &Runner::select, "{project} or {files} or {control, items}"},
            {"click", &Runner::click, "a control's name"},
            {"set", &Runner::set, "{control, value}"},
            {"keys", &Runner::keys, "{control, text, key, modifiers}"},
            {"rightClick", &Runner::rightClick, "a control's name or {control, row}"},
            {"hold", &Runner::hold, "a control's name or {control, ms}"},
            {"choose", &Runner::choose, "{menu, item}"},
            {"clickRuleLink", &Runner::clickRuleLink, "the start of a log row's text"},
            {"answer", &Runner::answer, "a button's title or index, or {button | index, suppress, during}"},
            {"write", &Runner::writeFile, "{file, text}"},
            {"remove", &Runner::removeFile, "a fixture path"},
            {"addProject", &Runner::addProjectStep, "a fixture folder"},
            {"removeProject", &Runner::removeProject, "a project's name or folder"},
            {"drop", &Runner::drop, "{paths, framework, grabOverlay}"},
            {"panel", &Runner::choosePath, "{name, path, field}"},
            {"busy", &Runner::setBusy, "true or false"},
            {"addGroup", &Runner::addGroup, "{name, projects}"},
            {"moveRow", &Runner::moveRow, "{row, into, index, refused}"},
            {"clickEnableBox", &Runner::clickEnableBox, "a project row's text"},
            {"iconDrop", &Runner::iconDrop, "{path, taken}"},
            {"linkDrop", &Runner::linkDrop, "{table, files, row, taken}"},
            {"window", &Runner::windowState, "\"minimise\" or \"restore\""},
            {"build", &Runner::build, "a project's name or folder"},
            {"later", &Runner::later, "{ms, steps}"},
            {"grab", &Runner::grab, "a control's name or {control, file} or {focus, file}"},
            {"tree", &Runner::tree, "a file name"},
            {"shot", &Runner::shot, "a name"},
            {"defaults", &Runner::defaults, "an object of preferences"},
            {"clipboard", &Runner::clipboard, "a file name"},
            {"memory", &Runner::memory, "a file name"},
            {"menu", &Runner::menu, "a menu action's name"},
        };
        return table;
    }

    void runStep(const json& step) {
        if (!step.is_object() || step.size() != 1) badStep("a step is an object with one key: " + step.dump());
        // The one key is the verb and its value the argument, as in {"click": "buildButton"}. The
        // check above has made sure that there is exactly one, so begin() can be used.
        const std::string& verb = step.begin().key();
        const auto& table = verbs();
        const auto found =
            std::find_if(table.begin(), table.end(), [&](const Verb& v) { return v.name == verb; });
        if (found == table.end()) badStep("unknown step \"" + verb + "\"");
        // Taken before the counter goes up: true only for a step that runs inside no other step
        // and not from a timer of `later`. Such a step alone rethrows the failure of a later step,
        // so that it ends the script's own list and is not thrown through an event loop in
        // between.
        const bool topLevel = depth_ == 0 && laterDepth_ == 0;
        ++depth_;
        try {
            // A step that opens a menu waits in the menu's loop: one that no
            // later step is left to close ends the step instead of the run.
            if (verb == "rightClick" || verb == "click" || verb == "keys" || verb == "hold")
                whileNoMenuIsLeftOpen(verb, [&] { (this->*found->run)(step.begin().value()); });
            else
                (this->*found->run)(step.begin().value());
        } catch (...) {
            // The counter has to go down on the way out of a failure too; otherwise steps that
            // follow would no longer count as top level, and failures of later steps would go
            // unreported.
            --depth_;
            throw;
        }
        --depth_;
        // A later step that failed fails the script at the next step.
        if (topLevel && laterFailure_) throw *laterFailure_;
    }

    void whileNoMenuIsLeftOpen(const std::string& verb, const std::function<void()>& act) {
        // Opening a menu can block inside act() until the menu closes, so the watching is done by
        // a timer, which still fires in the menu's own loop. The failure is only noted there and
        // thrown after act() has returned, since an exception must not leave a Qt signal handler.
        std::optional<StepFailure> leftOpen;
        int ticks = 0;
        QTimer guard;
        guard.setInterval(250);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // While a later step is still due it may be the one that closes the menu, so the count
            // starts again from 0 as long as pendingLaters_ is above zero.
            if (!menu || pendingLaters_ > 0) {
                ticks = 0;
                return;
            }
            // Eight ticks of 250 ms: a menu that has been up for about 2 seconds with nothing left
            // to close it counts as left open. Closing it ends the menu's loop, which lets act()
            // return and the failure be thrown.
            if (++ticks < 8) return;
            leftOpen =
                StepFailure(UiHarness::stepFailed,
                            "the menu \"" + menu->objectName().toStdString() + "\" that the " + verb +
                                " step opened was left open: close it from a later step started before");
            closeMenusAndSheets();
        });
        guard.start();
        act();
        guard.stop();
        if (leftOpen) throw *leftOpen;
    }

    void writeFile(const json& arg) {
        const fs::path file = inFixture(arg.at("file"));
        // Missing folders on the way are made. Without "text" the file is written empty, and a
        // file that exists is replaced, which is how a script changes a source the application
        // watches.
        fs::create_directories(file.parent_path());
        writeText(file, arg.value("text", std::string()));
    }

    void removeFile(const json& arg) {
        std::error_code ec;
        // Takes a single file or a whole folder. A path that is not there is no error, so the step
        // can be used to make sure that something is gone.
        fs::remove_all(inFixture(arg), ec);
    }

    // Started, not awaited: the add may ask a question first. The step ends
    // once the model took the work up (or it ended).
    void addProjectStep(const json& arg) {
        addProject(arg);
        // The flag is shared and not a local variable, because the step may return while the add
        // is still going on; the callbacks then write to it long after this frame is gone.
        auto done = std::make_shared<bool>(false);
        std::move(*pendingAdd_)
            .start([done](const AgentProjectSummary&) { *done = true; },
                   [done](const std::exception_ptr&) { *done = true; });
        // The task has been handed over by the move above, so the emptied slot is cleared for the
        // next add.
        pendingAdd_.reset();
        if (!spinUntil([&] { return *done || !app_.modelController().queue().isIdle(); },
                       std::chrono::minutes(3)))
            fail("adding " + arg.dump() + " never began");
    }

    void removeProject(const json& arg) {
        LPProject* project = projectNamed(arg.get<std::string>());
        if (!project) fail("no project " + arg.dump());
        if (!app_.removeProject(project)) fail("the project " + arg.dump() + " could not be removed");
    }

    void setBusy(const json& arg) { app_.modelController().queue().setBusy(arg.get<bool>()); }

    // Files dropped from the files list on a script's prepend or append
    // list, at a row; fails unless taken as `taken` says.
    void linkDrop(const json& arg) {
        // The drop is asked of the widget by the method's name, so any widget that offers an
        // invokable dropFilesFromFilesList with a string list and an int can be the table; one
        // that lacks it makes invokeMethod return false. The direct connection is needed for the
        // result to be there on return. Without "row" the drop goes to row 0, and without "taken"
        // it is expected to be accepted.
        QWidget* list = control(arg.at("table"));
        QStringList paths;
        for (const json& file : arg.at("files")) paths << QString::fromStdString(inFixture(file).string());
        bool taken = false;
        if (!QMetaObject::invokeMethod(list, "dropFilesFromFilesList", Qt::DirectConnection,
                                       Q_RETURN_ARG(bool, taken), Q_ARG(QStringList, paths),
                                       Q_ARG(int, arg.value("row", 0))))
            fail(arg.at("table").dump() + " takes no dropped files");
        // A mismatch either way fails the step, so {"taken": false} passes only if the list
        // refuses the files.
        if (taken != arg.value("taken", true))
            fail("the drop was " + std::string(taken ? "" : "not ") + "taken");
    }

    // The main window minimised, or brought back from it, as the window
    // manager does; the step ends once the window says so.
    void windowState(const json& arg) {
        // The change is asked for and then waited for, up to 10 seconds, because under a window
        // manager the window's state may change only after the call has returned.
        QWidget& main = window_.window();
        const std::string how = arg.is_string() ? arg.get<std::string>() : std::string();
        if (how == "minimise") {
            main.showMinimized();
            if (!spinUntil([&] { return main.isMinimized(); }, std::chrono::seconds(10)))
                fail("the window was not minimised");
        } else if (how == "restore") {
            main.showNormal();
            if (!spinUntil([&] { return !main.isMinimized(); }, std::chrono::seconds(10)))
                fail("the window did not come back");
        } else {
            badStep("\"window\" is \"minimise\" or \"restore\": " + arg.dump());
        }
    }

    void build(const json& arg) {
        // The step ends as soon as the build has been accepted, which the string alternative of
        // the result stands for; the build itself goes on. Follow it with {"wait": "idle"} to see
        // its outcome.
        LPProject* project = projectNamed(arg.get<std::string>());
        if (!project) fail("no project " + arg.dump());
        const AgentBuildStart started = app_.startBuild(project, true, std::nullopt);
        if (!std::holds_alternative<std::string>(started))
            fail("the build of " + arg.dump() + " was refused");
    }

    void later(const json& arg) {
        // Lets a script act while one of its own steps is blocked. With {"later": {"ms": 500,
        // "steps": [a choose step]}} before a rightClick, the right click waits in the menu's
        // loop, and after 500 ms the choose step clicks an item there, which closes the menu and
        // lets the right click return.
        const int ms = arg.value("ms", 0);
        json steps = arg.value("steps", json::array());
        // Counted from the moment of planning and not when the timer fires; the menu guard relies
        // on this to leave a menu alone while steps are still to come.
        ++pendingLaters_;
        // The steps are copied into the callback, because the argument belongs to a step that is
        // over by the time the timer fires.
        MainLoop::after(std::chrono::milliseconds(ms), [this, steps] {
            ++laterDepth_;
            try {
                runSteps(steps);
            } catch (const StepFailure& failure) {
                // The first failure is the one kept, since those that follow are often its
                // consequences. It is not thrown here, in a timer's callback, but by the script's
                // own step in runStep or after a pause in wait.
                if (!laterFailure_) laterFailure_ = failure;
                // The script's own step may wait in the loop of a menu or a
                // sheet these steps were to close: it goes on, and fails.
                closeMenusAndSheets();
            }
            --laterDepth_;
            --pendingLaters_;
        });
    }

    // A control by name, or the one with the keyboard focus.
    void grab(const json& arg) {
        // With {"focus": true} the control needs no name, which suits editors that exist only
        // while a cell is edited. The picture is focus.png unless "file" says otherwise.
        if (arg.is_object() && arg.value("focus", false)) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused) fail("no control has the keyboard focus");
            const std::string file = arg.value("file", "focus.png");
            if (!focused->grab().save(QString::fromStdString((output_ / file).string()), "PNG"))
                fail("could not write " + file);
            return;
        }
        // A plain string and the object form end up in the same two values: "logView" and
        // {"control": "logView"} both write logView.png. The content is PNG whatever the file's
        // ending.
        const json name = arg.is_object() ? arg.at("control") : arg;
        const std::string file = arg.is_object() ? arg.value("file", name.get<std::string>() + ".png")
                                                 : name.get<std::string>() + ".png";
        if (!control(name)->grab().save(QString::fromStdString((output_ / file).string()), "PNG"))
            fail("could not write " + file);
    }

    void tree(const json& arg) {
        // The same dump that writeOutputs makes at the end, taken in the middle of a run under a
        // name of its own, so that two states can be compared.
        writeText(output_ / arg.get<std::string>(), WidgetTreeDump::dumpApplication());
    }

    // Preferences changed while the application runs, as the Preferences
    // window changes them.
    void defaults(const json& arg) {
        if (!arg.is_object()) badStep("\"defaults\" is an object of preferences: " + arg.dump());
        // Takes the same kinds of values as the script's own "defaults", but after the window is
        // up, so it tests how the application follows a change.
        for (const auto& [key, value] : arg.items()) setDefault(UserDefaults::standard(), key, value);
    }

    void clipboard(const json& arg) {
        if (!arg.is_string()) badStep("clipboard names the file to write: " + arg.dump());
        writeText(output_ / arg.get<std::string>(), QGuiApplication::clipboard()->text().toStdString());
    }

    void memory(const json& arg) {
        if (!arg.is_string()) badStep("memory names the file to write: " + arg.dump());
        writeText(output_ / arg.get<std::string>(), memoryUse().dump(2));
    }

    // A menu command by its action's name, as choosing its item does.
    void menu(const json& arg) {
        if (!arg.is_string()) badStep("a menu command is named by a string: " + arg.dump());
        // The action is triggered without its menu being shown, so no menu loop is entered.
        // aboutToShow is sent by hand first, because the handlers that enable or disable items run
        // on it; the test of isEnabled() below has to come after that. If several actions share
        // the name, the first enabled one is triggered.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QAction* action :
                 top->findChildren<QAction*>(QString::fromStdString(arg.get<std::string>()))) {
                // Its menu opens first, which brings its items up to date.
                for (QObject* holder : action->associatedObjects())
                    if (auto* menu = qobject_cast<QMenu*>(holder)) emit menu->aboutToShow();
                if (action->isEnabled()) {
                    action->trigger();
                    return;
                }
            }
        fail("no enabled menu command " + arg.dump());
    }

    // Every window shown (the main one as NAME.png, any other as
    // NAME-<its object name>.png) and how well the texts in them read
    // (NAME.contrast.json).
    void shot(const json& arg) {
        if (!arg.is_string() || arg.get<std::string>().empty()) badStep("a shot is named by a string: " + arg.dump());
        const std::string name = arg.get<std::string>();
        json samples = json::array();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Popups are left out but for a menu that shows.
            if (!top->isVisible() || top->windowType() == Qt::ToolTip) continue;
            if (top->windowType() == Qt::Popup && !qobject_cast<QMenu*>(top)) continue;
            // Qt gives helper widgets of its own names that begin with "qt_"; they are not windows
            // of the application.
            if (top->objectName().startsWith("qt_")) continue;
            // A shot named "start" writes the main window to start.png and a window called
            // "preferences" to start-preferences.png. Windows shown together need different object
            // names to get a picture each.
            const bool main = top == &window_.window();
            const std::string file = main ? name + ".png" : name + "-" + top->objectName().toStdString() + ".png";
            if (!top->grab().save(QString::fromStdString((output_ / file).string()), "PNG"))
                fail("could not write " + file);
            // The contrast samples of the windows go into one list, and the window's name in each
            // tells them apart. The ratio is rounded to two decimals for the file: 4.4782 becomes
            // 448 / 100 = 4.48.
            for (const TextContrast::Sample& s : TextContrast::measureWindow(*top)) {
                samples.push_back({{"window", s.window},
                                   {"objectName", s.objectName},
                                   {"class", s.className},
                                   {"text", s.text},
                                   {"rect", {s.rect.x(), s.rect.y(), s.rect.width(), s.rect.height()}},
                                   {"ground", s.ground.name().toStdString()},
                                   {"ink", s.ink.name().toStdString()},
                                   {"ratio", std::round(s.ratio * 100) / 100},
                                   {"needed", s.needed}});
            }
        }
        writeText(output_ / (name + ".contrast.json"), samples.dump(2));
    }

    void wait(const json& arg) {
        // The forms are told apart by their keys, and the more specific one has to be tested
        // first: a step with "control", "row" and "detail" also fits the test for "control" and
        // "row" and would then not wait for the detail. The conditions look the control up anew on
        // each try, so it may appear or be replaced during the wait.
        if (arg == "idle") return waitIdle(std::chrono::minutes(3));
        if (arg.is_object() && arg.contains("control") && arg.contains("row") && arg.contains("detail")) {
            const json& name = arg.at("control");
            const QString row = QString::fromStdString(arg.at("row").get<std::string>());
            const QString detail = QString::fromStdString(arg.at("detail").get<std::string>());
            // A row that is not there yet gives no value, which is unlike any text, so the wait
            // covers both the row's coming and its description's change. Only the first row with
            // that text is looked at.
            if (!spinUntil([&] {
                    auto* view = qobject_cast<QAbstractItemView*>(findControl(name.get<std::string>()));
                    return view && view->model() && rowDetail(*view->model(), {}, row) == detail;
                }, std::chrono::minutes(3)))
                fail("the row " + arg.at("row").dump() + " of " + name.dump() + " never said " + arg.at("detail").dump());
            return;
        }
        if (arg.is_object() && arg.contains("control") && arg.contains("row")) {
            // A row with that text shows up, at any depth.
            const json& name = arg.at("control");
            const QString row = QString::fromStdString(arg.at("row").get<std::string>());
            if (!spinUntil([&] {
                    auto* view = qobject_cast<QAbstractItemView*>(findControl(name.get<std::string>()));
                    return view && view->model() && rowDetail(*view->model(), {}, row).has_value();
                }, std::chrono::minutes(3)))
                fail("no row " + arg.at("row").dump() + " ever showed in " + name.dump());
            return;
        }
        if (arg.is_object() && arg.contains("project") && arg.contains("exists")) {
            // A file below a project's folder is there (the work of a tool
            // the application started, say).
            LPProject* project = projectNamed(arg.at("project").get<std::string>());
            // The project is looked up once, before the wait, so it must be in the model when the
            // step starts; only the file may come later. "exists" is relative to the project's
            // folder, not to the fixture.
            LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
            if (!root || !root->inputFullPath()) fail("no project " + arg.at("project").dump());
            const fs::path path = fs::path(*root->inputFullPath()) / arg.at("exists").get<std::string>();
            if (!spinUntil([&] { return fs::exists(path); }, std::chrono::minutes(3)))
                fail(path.string() + " never appeared");
            return;
        }
        if (arg.is_object() && arg.contains("control") && arg.contains("text")) {
            const json& name = arg.at("control");
            const QString text = QString::fromStdString(arg.at("text").get<std::string>());
            // The text is read through Qt's property system, so labels, buttons and line edits all
            // work without a case of their own. A widget without a "text" property gives an
            // invalid value, which keeps the wait going even if the wanted text is empty.
            if (!spinUntil([&] {
                    QWidget* w = findControl(name.get<std::string>());
                    const QVariant shown = w ? w->property("text") : QVariant();
                    return shown.isValid() && shown.toString() == text;
                }, std::chrono::minutes(3))) {
                // Read once more for the message, so that it shows what stood there at the end of
                // the wait.
                QWidget* w = findControl(name.get<std::string>());
                const QVariant shown = w ? w->property("text") : QVariant();
                fail(name.dump() + " never read " + arg.at("text").dump() + " (it reads " +
                     (shown.isValid() ? json(shown.toString().toStdString()).dump() : std::string("nothing")) + ")");
            }
            return;
        }
        if (arg.is_object() && arg.contains("control") && arg.value("image", false)) {
            const json& name = arg.at("control");
            if (!spinUntil([&] {
                    QWidget* w = findControl(name.get<std::string>());
                    return w && WidgetTreeDump::shownImageSize(*w).isValid();
                }, std::chrono::minutes(3)))
                fail(name.dump() + " never showed a picture");
            return;
        }
        // "hidden" needs a control that exists: one that was never made or has been deleted does
        // not count. Since findControl prefers visible widgets, the wait ends only when none with
        // that name is visible.
        for (const char* state : {"visible", "hidden"}) {
            if (!arg.is_object() || !arg.contains(state)) continue;
            const bool visible = std::string(state) == "visible";
            const json& name = arg.at(state);
            if (!spinUntil([&] {
                    QWidget* w = findControl(name.get<std::string>());
                    return w && w->isVisible() == visible;
                }, std::chrono::minutes(3)))
                fail(name.dump() + " never became " + state);
            return;
        }
        if (arg.is_object() && arg.contains("ms")) {
            spinFor(std::chrono::milliseconds(arg.at("ms").get<int>()));
            // Pauses are where later steps usually run, so their failure is thrown right here.
            // This also reaches a pause inside nested steps, for which runStep makes no such
            // check.
            if (laterFailure_) throw *laterFailure_;
            return;
        }
        badStep("wait for \"idle\", {\"ms\": N}, {\"visible\": NAME}, {\"hidden\": NAME}, {\"control\": NAME, "
                "\"text\": TEXT}, {\"control\": NAME, \"image\": true} or {\"control\": NAME, \"row\": TEXT, \"detail\": TEXT}: " +
                arg.dump());
    }

    // The description (as screen readers are told it) of the first row
    // with that text, at any depth; none when no row has it.
    static std::optional<QString> rowDetail(const QAbstractItemModel& model, const QModelIndex& parent,
                                            const QString& text) {
        // Goes through column 0 from top to bottom, a row's children before its next sibling. No
        // value means that no row has the text, an empty string that the row has no description;
        // callers use the difference to tell whether a row exists.
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex index = model.index(r, 0, parent);
            if (model.data(index, Qt::DisplayRole).toString() == text)
                return model.data(index, Qt::AccessibleDescriptionRole).toString();
            if (std::optional<QString> found = rowDetail(model, index, text)) return found;
        }
        return std::nullopt;
    }

    void select(const json& arg) {
        // The files list and the projects list have rules of their own for finding a row; other
        // lists are searched by the text their rows show.
        if (arg.contains("files")) return selectFiles(arg.at("files"));
        if (arg.contains("project")) return selectProject(arg.at("project"));
        const json& name = arg.at("control");
        auto* view = qobject_cast<QAbstractItemView*>(control(name));
        if (!view || !view->model()) fail(name.dump() + " is not a list");
        QAbstractItemModel* model = view->model();
        bool first = true;
        for (const json& item : arg.at("items")) {
            const std::string text = item.get<std::string>();
            // The search starts at the view's first row, goes down into child rows and stops at
            // one hit, so of several rows with the same text the first match is selected.
            QModelIndexList found = model->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                                 QString::fromStdString(text), 1,
                                                 Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty()) fail("no row \"" + text + "\" in " + name.dump());
            // The first item clears the old selection and the others add to it. setCurrentIndex
            // also moves the current row, so the last item of the list ends up as the current one.
            view->selectionModel()->setCurrentIndex(found.front(), first ? QItemSelectionModel::ClearAndSelect
                                                                         : QItemSelectionModel::Select);
            first = false;
        }
    }

    // Rows of the files list by their path in the current project (as
    // "css/main.scss"), their folders opened, as a click and shift-clicks
    // would; waits (up to a minute) for the list to show them.
    void selectFiles(const json& paths) {
        auto* view = qobject_cast<QAbstractItemView*>(control("filesOutlineView"));
        if (!view || !view->model()) fail("the files list is not a list");
        QAbstractItemModel* model = view->model();
        // A walk through the whole model with a stack of its own, closed folders included, as it
        // asks the model and not the view. An invalid index starts it at the top and is also the
        // answer when nothing fits.
        auto find = [model](const QString& path) {
            std::vector<QModelIndex> pending{QModelIndex()};
            while (!pending.empty()) {
                const QModelIndex parent = pending.back();
                pending.pop_back();
                for (int row = model->rowCount(parent) - 1; row >= 0; --row) {
                    const QModelIndex index = model->index(row, 0, parent);
                    // A row is known by its tooltip, taken as its path without leading slashes:
                    // "/css/main.scss" is found as "css/main.scss". The text a row shows would not
                    // do, as files in different folders may share a name.
                    QString shown = index.data(Qt::ToolTipRole).toString();
                    while (shown.startsWith('/')) shown.remove(0, 1);
                    if (shown == path) return index;
                    pending.push_back(index);
                }
            }
            return QModelIndex();
        };
        bool first = true;
        for (const json& item : paths) {
            const QString path = QString::fromStdString(item.get<std::string>());
            // Searched for afresh for each path, because a plain model index is good only until
            // the model changes, which can happen while the loop turns.
            QModelIndex found;
            if (!spinUntil([&] { return (found = find(path)).isValid(); }, std::chrono::minutes(1)))
                fail("no row \"" + item.get<std::string>() + "\" in the files list");
            auto* tree = qobject_cast<QTreeView*>(view);
            // Goes from the row's folder up to the top and opens each one. This comes before
            // scrollTo, because a row below a closed folder has no place in the view. A view that
            // is not a tree skips it.
            for (QModelIndex p = found.parent(); tree && p.isValid(); p = p.parent()) tree->expand(p);
            view->scrollTo(found);
            view->selectionModel()->setCurrentIndex(found, first ? QItemSelectionModel::ClearAndSelect
                                                                 : QItemSelectionModel::Select);
            first = false;
        }
    }

    // Files and folders of the fixture dragged from outside onto the main
    // window and dropped on its upper area (projects) or, with
    // "framework", its lower one; the step ends once the window has handed
    // the folders on.
    void drop(const json& arg) {
        if (!arg.is_object() || !arg.contains("paths") || !arg.at("paths").is_array())
            badStep("a drop is {\"paths\": [...], \"framework\": false}: " + arg.dump());
        // Sent as a drag from outside would be: enter, move, drop, in that order. The events hold
        // only a pointer to the data, so it has to live until the drop has been handled.
        QMimeData data;
        QList<QUrl> urls;
        for (const json& path : arg.at("paths"))
            urls << QUrl::fromLocalFile(QString::fromStdString(inFixture(path).string()));
        data.setUrls(urls);
        MainWindow4& window = window_.window();
        const bool framework = arg.value("framework", false);
        // Halfway across, and either 40 points below the top edge or 20 above the bottom one: a
        // window of 800 by 600 is hit at (400, 40), or at (400, 580) with "framework".
        const QPoint at(window.width() / 2, framework ? window.height() - 20 : 40);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        // The events are sent directly, so nothing stops a move or drop after a refusal as the
        // system would; this test does.
        if (!enter.isAccepted()) fail("the window refused the drag of " + arg.at("paths").dump());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        if (arg.value("grabOverlay", std::string()) != "") {
            const std::string file = arg.at("grabOverlay").get<std::string>();
            // Between move and drop the loop turns for 300 ms, so that what the window shows
            // during a drag is painted before the picture is taken.
            spinFor(std::chrono::milliseconds(300));
            if (!window.grab().save(QString::fromStdString((output_ / file).string()), "PNG"))
                fail("could not write " + file);
        }
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        if (!dropped.isAccepted()) fail("the window refused the drop of " + arg.at("paths").dump());
        // The wait is derived from the window's own delay with 100 ms to spare, so it follows if
        // that constant changes.
        spinFor(std::chrono::milliseconds(MainWindow::dropDelayMs + 100));
    }

    // The projects sidebar's list and its rows.
    ProjectsOutlineView& outline() {
        // The view is looked up on each call and not kept. A sidebar that is missing or has no
        // model fails the step, so callers may use the model without a test.
        auto* view = qobject_cast<ProjectsOutlineView*>(findControl("projectsOutlineView"));
        if (!view || !view->model()) fail("no projects sidebar");
        return *view;
    }
    // The sidebar's row of a group or project, by its text.
    QModelIndex rowTitled(const std::string& title) {
        // Looks at two levels, groups and the rows directly in them, in the order shown. A group's
        // own text is tested before its rows, so a group wins over a project of the same name
        // inside it. The index is good only until the model changes.
        QAbstractItemModel* model = outline().model();
        const QString text = QString::fromStdString(title);
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            if (group.data().toString() == text) return group;
            for (int p = 0; p < model->rowCount(group); ++p)
                if (model->index(p, 0, group).data().toString() == text) return model->index(p, 0, group);
        }
        fail("no row " + title + " in the projects sidebar");
    }

    // {"name": "Clients", "projects": ["one"]}: a group the user made,
    // second among the groups, holding those projects.
    void addGroup(const json& arg) {
        LPGroup* group = app_.modelController().groups().addCustomProjectsGroup();
        if (!group) fail("no group could be made");
        group->setDisplayValue(arg.value("name", std::string("New Group")));
        // The names are resolved before anything is moved, so an unknown project fails the step
        // with the new group still empty.
        std::vector<LPProject*> projects;
        for (const json& name : arg.value("projects", json::array())) {
            LPProject* project = projectNamed(name.get<std::string>());
            if (!project) fail("no project " + name.dump());
            projects.push_back(project);
        }
        // The projects go in from position 0 in the order of the script; with no projects the
        // group just stays empty.
        if (!projects.empty()) ProjectsReordering::reorder(projects, group, 0, app_.modelController());
        // The changes pending in the model are processed first, then the sidebar's tree is
        // arranged again, then the work this sets off is waited for. The next step can then find
        // the group's row.
        app_.modelController().contexts().mainContext()->processPendingChanges();
        window_.projectsTreeController().rearrangeObjects();
        waitIdle(std::chrono::minutes(3));
    }

    // {"row": "Clients", "into": "Projects", "index": 0, "refused": false}:
    // the sidebar's row dragged and dropped where the pointer proposes a
    // group row ("into") and a gap among its rows ("index", -1 onto the
    // row); the drop is checked against "refused".
    void moveRow(const json& arg) {
        ProjectsOutlineView& view = outline();
        const auto& drag = view.dragHandlers();
        const QModelIndex row = rowTitled(arg.at("row").get<std::string>());
        const QModelIndex into = rowTitled(arg.at("into").get<std::string>());
        // The handlers are called in the order of a real drag: began, validate, accept, ended.
        // ended() is called after a refusal too, so that no drag is left half done.
        drag.began({row});
        const auto target = drag.validate({into, arg.value("index", -1)});
        // What is accepted is the target validate() returned, which may differ from the one
        // proposed. Without a target nothing is dropped, and accept() is not called.
        const bool dropped = target && drag.accept(*target);
        drag.ended();
        // Equal values mean the opposite of what was asked: a drop that was taken with "refused"
        // true, or one that was not taken with "refused" false. The message tells a refusal while
        // dragging from one at the drop itself.
        if (dropped == arg.value("refused", false))
            fail("the drop of " + arg.at("row").dump() +
                 (dropped  ? " was taken"
                  : target ? " was refused at the drop"
                           : " was refused") +
                 (app_.modelController().queue().isBusy() ? " (the model is busy)" : ""));
        spinFor(std::chrono::milliseconds(100));
    }

    // "title": a click on the enable box of that project's row.
    void clickEnableBox(const json& arg) {
        ProjectsOutlineView& view = outline();
        const QModelIndex row = rowTitled(arg.get<std::string>());
        view.scrollTo(row);
        const QRect rect = view.visualRect(row);
        // The row is scrolled into view first so that it has a place to click. Its rectangle is
        // then widened to the whole viewport, because visualRect leaves out a tree's indentation:
        // a row at y 48, 24 high, in a viewport 220 wide gives (0, 48, 220, 24). The delegate that
        // draws the box also says where it is, so the click follows its layout.
        const QRect box = ProjectsOutlineRowDelegate::checkboxRect(QRect(0, rect.top(), view.viewport()->width(),
                                                                         rect.height()));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
        spinFor(std::chrono::milliseconds(100));
    }

    // {"path": "img/logo.png", "taken": true}: a picture from inside the
    // application dragged onto the current project's icon and dropped.
    void iconDrop(const json& arg) {
        ProjectIconButton* button = window_.commandPane().projectIconButton();
        const QList<QUrl> urls{QUrl::fromLocalFile(QString::fromStdString(inFixture(arg.at("path")).string()))};
        // A picture refused on entering is not dropped; the drag then leaves the button, so that
        // dragExited can end what dragEntered began. "taken" is true only if both calls accept it.
        const bool entered = button->dragEntered(urls, true);
        const bool taken = entered && button->dropPerformed(urls, true);
        if (!entered) button->dragExited();
        if (taken != arg.value("taken", true))
            fail("the icon drop of " + arg.at("path").dump() + (taken ? " was taken" : " was refused"));
        spinFor(std::chrono::milliseconds(100));
    }

    // Chooses a project's row in the projects sidebar (a tree of groups
    // and projects; group rows are not selectable), as a click would: the
    // row whose tooltip is the project's folder, else the first project
    // row with its title.
    void selectProject(const json& which) {
        LPProject* project = projectNamed(which.get<std::string>());
        if (!project) fail("no project " + which.dump());
        // Two lists can show the projects; the sidebar is preferred, and the plain list is used
        // where there is none.
        QWidget* list = findControl("projectsOutlineView");
        if (!list) list = control("projectsList");
        auto* view = qobject_cast<QAbstractItemView*>(list);
        if (!view || !view->model()) fail("the projects list is not a list");
        const std::string folder = ModelLookups::rootPath(project).value_or("");
        std::string title = project->displayValue().value_or("");
        // A project without a title is looked for under the last part of its folder.
        if (title.empty()) title = fs::path(folder).filename().string();
        QAbstractItemModel* model = view->model();
        QModelIndex byTitle;
        QModelIndex byFolder;
        std::vector<QModelIndex> pending{QModelIndex()};
        while (!pending.empty() && !byFolder.isValid()) {
            const QModelIndex parent = pending.back();
            pending.pop_back();
            // The children are put on the stack before the test below, since a group cannot be
            // selected itself but its rows can. Pushing them from last to first makes the walk go
            // from top to bottom, so byTitle is the first fitting row as the user sees them.
            for (int row = model->rowCount(parent) - 1; row >= 0; --row) pending.push_back(model->index(row, 0, parent));
            if (!parent.isValid() || !model->flags(parent).testFlag(Qt::ItemIsSelectable)) continue;
            if (!folder.empty() && parent.data(Qt::ToolTipRole).toString().toStdString() == folder) byFolder = parent;
            if (!byTitle.isValid() && parent.data(Qt::DisplayRole).toString().toStdString() == title) byTitle = parent;
        }
        // The folder tells two projects with the same title apart, so it goes before the title,
        // and the walk stops as soon as it is found.
        const QModelIndex row = byFolder.isValid() ? byFolder : byTitle;
        if (!row.isValid()) fail("no row \"" + title + "\" in the projects list");
        view->scrollTo(row);
        view->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    }

    void click(const json& arg) {
        QWidget* w = control(arg);
        // A disabled control would swallow the click without a word, so the step fails here
        // instead.
        if (!w->isEnabled()) fail(arg.dump() + " is disabled");
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // click() does all a press and release do, toggling a checkable button included, and
            // does not depend on where the button is or what covers it. If the button opens a
            // dialog or menu with a loop of its own, the call returns only when that has closed.
            // Other widgets get a mouse click in their middle.
            button->click();
            return;
        }
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // {"name": "outputPathPanel", "path": "public/home.html", "field":
    // "*.html"}: in the open panel of that name (waited for up to a
    // minute), the name typed into its field, the path (in the fixture's
    // copy unless absolute) chosen and the panel confirmed.
    void choosePath(const json& arg) {
        if (!arg.is_object() || !arg.contains("name") || !arg.contains("path"))
            badStep("a panel step is {\"name\": PANEL, \"path\": PATH, \"field\": TEXT}: " + arg.dump());
        const QString name = QString::fromStdString(arg.at("name").get<std::string>());
        QFileDialog* panel = nullptr;
        // The panel may be opened by work still under way, so it is waited for. Being visible is
        // part of the test, because a panel that was used before may still exist hidden under the
        // same name.
        if (!spinUntil([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == name && d->isVisible())
                        panel = d;
                return panel != nullptr;
            }, std::chrono::minutes(1)))
            fail("no open panel " + arg.at("name").dump());
        const std::string given = arg.at("path").get<std::string>();
        const fs::path path = fs::path(given).is_absolute() ? fs::path(given) : inFixture(arg.at("path"));
        auto* field = panel->findChild<QLineEdit*>("outputPathPanelAccessoryViewTextField");
        std::error_code error;
        // For "public/home.html" in a panel of folders, the panel is set to public and home.html
        // goes into the name field, if there is one. A path that is itself a folder takes the
        // other branch: its parent is opened and the folder selected in it.
        if (panel->fileMode() == QFileDialog::Directory && !fs::is_directory(path, error)) {
            // A panel of folders: the file's folder is chosen, its name typed
            // into the name field (unless "field" gives one).
            panel->setDirectory(QString::fromStdString(path.parent_path().string()));
            if (field && !arg.contains("field")) field->setText(QString::fromStdString(path.filename().string()));
        } else {
            panel->setDirectory(QString::fromStdString(path.parent_path().string()));
            panel->selectFile(QString::fromStdString(path.filename().string()));
        }
        if (arg.contains("field")) {
            // Comes after the panel has been moved, so that a text given in "field" is the last
            // word. A panel without the field fails only when the script asks for a text in it.
            if (!field) fail(arg.at("name").dump() + " has no name field");
            field->setText(QString::fromStdString(arg.at("field").get<std::string>()));
        }
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The function
        // is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(panel)->accept();
    }

    // {"control": NAME, "ms": N} (or NAME): the left button pressed on the
    // control, held for N ms (600 unless given) while the loop turns, and
    // released there.
    void hold(const json& arg) {
        const json name = arg.is_object() ? arg.at("control") : arg;
        QWidget* w = control(name);
        if (!w->isEnabled()) fail(name.dump() + " is disabled");
        const QPoint at = w->rect().center();
        const QPoint global = w->mapToGlobal(at);
        // Press and release are sent apart with the loop turning in between, so timers that start
        // with the press, such as one that opens a menu on a long press, can fire. The release
        // names the left button as the one that changed but lists none as held, as Qt does for a
        // real one.
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        spinFor(std::chrono::milliseconds(arg.is_object() ? arg.value("ms", 600) : 600));
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }

    // {"menu": NAME, "item": TEXT}: in the menu of that object name, once
    // it shows (waited for), the item of that text clicked as a user does.
    void choose(const json& arg) {
        if (!arg.is_object() || !arg.contains("menu") || !arg.contains("item"))
            badStep("a choose step is {\"menu\": NAME, \"item\": TEXT}: " + arg.dump());
        const QString name = QString::fromStdString(arg.at("menu").get<std::string>());
        const QString text = QString::fromStdString(arg.at("item").get<std::string>());
        QMenu* menu = nullptr;
        // Usually run from a later step, as the step that opens the menu is blocked until the menu
        // closes. The menu has up to 30 seconds to show.
        if (!spinUntil([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* m = qobject_cast<QMenu*>(w); m && m->objectName() == name && m->isVisible()) menu = m;
                return menu != nullptr;
            }, std::chrono::seconds(30)))
            fail("no menu " + arg.at("menu").dump() + " showed");
        for (QAction* action : menu->actions()) {
            // The whole text is compared as the action holds it, including an ampersand that marks
            // a shortcut letter.
            if (action->text() != text) continue;
            if (!action->isEnabled()) fail("the item " + arg.at("item").dump() + " is disabled");
            // A mouse click on the item's place, rather than a trigger of the action, also closes
            // the menu and so ends the loop of the step that opened it.
            const QPoint at = menu->actionGeometry(action).center();
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            return;
        }
        fail("no item " + arg.at("item").dump() + " in " + arg.at("menu").dump());
    }

    // "TEXT": a click on the rule link of the log's issue row whose text
    // begins so (waited for).
    void clickRuleLink(const json& arg) {
        if (!arg.is_string()) badStep("clickRuleLink names the start of an issue row's text: " + arg.dump());
        auto* view = qobject_cast<LogOutlineView*>(control("logOutlineView"));
        if (!view || !view->model()) fail("the log is not a list");
        const QString text = QString::fromStdString(arg.get<std::string>());
        QModelIndex row;
        // Finding the row is not enough: inside a closed parent it has no rectangle. The wait goes
        // on until the view has a place for it.
        if (!spinUntil([&] {
                const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                                   Qt::MatchStartsWith | Qt::MatchRecursive);
                if (!found.isEmpty()) row = found.front();
                return row.isValid() && view->visualRect(row).isValid();
            }, std::chrono::seconds(30)))
            fail("no issue row " + arg.dump() + " shows in the log");
        view->scrollTo(row);
        // A row that matches may be of another kind than an issue; the cast then gives null and
        // the step fails, as it does for an issue without a rule.
        const auto* issue = dynamic_cast<const SyntaxErrorEntry*>(LogItemModel::nodeAt(row));
        if (!issue || !issue->ruleName()) fail("the row " + arg.dump() + " names no rule");
        QRect rect = view->visualRect(row);
        // setLeft moves the left edge and thereby changes the width, so the width is set after it.
        // The result spans the viewport from 0, and the delegate is asked for the link's place
        // with the view's own font.
        rect.setLeft(0);
        rect.setWidth(view->viewport()->width());
        const QRect link = view->cellDelegate()->ruleLinkRect(rect, *issue, view->font());
        if (link.isEmpty()) fail("the row " + arg.dump() + " shows no rule link");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, link.center());
    }

    // A right click on a control, or on the row of an item view with that
    // text (without "row", below the view's rows).
    void rightClick(const json& arg) {
        const json name = arg.is_object() ? arg.at("control") : arg;
        QWidget* w = control(name);
        QPoint at = w->rect().center();
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            // In an item view the viewport is the widget under the pointer, and visualRect gives
            // places in its coordinates, so both the target and the point are switched to it.
            // Other widgets are clicked in their middle.
            w = view->viewport();
            // 4 points above the lower edge, which is free ground as long as the rows do not fill
            // the view. It is replaced below when a row is named.
            at = QPoint(w->width() / 2, w->height() - 4);
            if (arg.is_object() && arg.contains("row")) {
                QAbstractItemModel* model = view->model();
                const QModelIndexList found =
                    model ? model->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                         QString::fromStdString(arg.at("row").get<std::string>()), 1,
                                         Qt::MatchExactly | Qt::MatchRecursive)
                          : QModelIndexList{};
                if (found.isEmpty()) fail("no row " + arg.at("row").dump() + " in " + name.dump());
                view->scrollTo(found.front());
                at = view->visualRect(found.front()).center();
            }
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        // sendEvent delivers at once. If the handler runs a menu, this line returns only when the
        // menu has closed, which is why runStep puts this verb under its guard.
        QApplication::sendEvent(w, &event);
    }

    void set(const json& arg) {
        QWidget* w = control(arg.at("control"));
        const json& value = arg.at("value");
        // Tested before the kind of control is, so a disabled one fails whatever it is; setting
        // its value by code would work although a user could not do it.
        if (!w->isEnabled()) fail(arg.at("control").dump() + " is disabled");
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // As typed: the field has the focus, the text replaced, the
            // edit ended with Return.
            edit->setFocus();
            // With everything selected, the first typed character replaces the old text. An empty
            // text types nothing, so a Backspace is sent to delete the selection; Return then
            // makes the field report the end of the edit.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(value.get<std::string>()));
            if (value.get<std::string>().empty()) QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
            // Clicked only when the state differs, since a click toggles: true on a box that is
            // already checked changes nothing and sends no signal. Going through click() runs the
            // same handlers as a user's click.
            if (button->isChecked() != value.get<bool>()) button->click();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A number is taken as the item's index and a text is searched for; findText gives -1
            // for an unknown text, which the range test then catches together with indexes that
            // are too high.
            const int index = value.is_number_integer() ? value.get<int>()
                                                        : combo->findText(QString::fromStdString(value.get<std::string>()));
            if (index < 0 || index >= combo->count()) fail("no item " + value.dump() + " in " + arg.at("control").dump());
            combo->setCurrentIndex(index);
            // setCurrentIndex by code does not send activated, which Qt keeps for a user's choice,
            // so it is sent by hand for the handlers that listen to it.
            emit combo->activated(index);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            int index = value.is_number_integer() ? value.get<int>() : -1;
            // The loop runs only while no index is known, so a valid number skips it and for a
            // text the first tab with that title wins.
            for (int i = 0; index < 0 && i < tabs->count(); ++i)
                if (tabs->tabText(i).toStdString() == value.get<std::string>()) index = i;
            if (index < 0 || index >= tabs->count()) fail("no tab " + value.dump() + " in " + arg.at("control").dump());
            tabs->setCurrentIndex(index);
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            // Qt keeps a spin box or slider within its range, so a number beyond it ends up at the
            // nearest limit without a failure.
            spin->setValue(value.get<int>());
        } else if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
            real->setValue(value.get<double>());
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
            slider->setValue(value.get<int>());
        } else {
            fail(arg.at("control").dump() + " (" + w->metaObject()->className() + ") has no value to set");
        }
    }

    void keys(const json& arg) {
        // Without "control" the keys go to whatever has the focus, so a script can type into an
        // editor that an earlier step opened. Focus and window are then left as they are.
        QWidget* w = arg.contains("control") ? control(arg.at("control")) : QApplication::focusWidget();
        if (!w) fail("no control has the keyboard focus");
        // Keys typed at a control go to it as the focused one, in the
        // window in front, as a user's do (a menu's popup aside, which has
        // the keyboard while it is up).
        if (arg.contains("control")) {
            QWidget* window = w->window();
            if (window != QApplication::activeWindow() && window->windowType() != Qt::Popup) {
                // Activation is asked of the window system and may take a moment or not be
                // granted; the step waits up to 2 seconds and goes on either way.
                window->activateWindow();
                (void)QTest::qWaitForWindowActive(window, 2000);
            }
            w->setFocus(Qt::OtherFocusReason);
        }
        Qt::KeyboardModifiers modifiers;
        for (const json& m : arg.value("modifiers", json::array())) {
            const std::string name = m.get<std::string>();
            if (name == "ctrl") modifiers |= Qt::ControlModifier;
            else if (name == "shift") modifiers |= Qt::ShiftModifier;
            else if (name == "alt") modifiers |= Qt::AltModifier;
            else if (name == "meta") modifiers |= Qt::MetaModifier;
            else badStep("unknown modifier \"" + name + "\"");
        }
        // The text is typed before the key is pressed, so {"text": "abc", "key": "Return"} enters
        // abc and confirms it. The modifiers apply to both.
        if (arg.contains("text")) QTest::keyClicks(w, QString::fromStdString(arg.at("text").get<std::string>()), modifiers);
        if (arg.contains("key")) QTest::keyClick(w, keyNamed(arg.at("key").get<std::string>()), modifiers);
    }

    void answer(const json& arg) {
        if (!presenter_) badStep("no alert presenter");
        // The answer is handed over before the alert it is meant for shows, so an answer step
        // stands before the step that raises the alert. An alert without a planned answer ends the
        // run.
        ScriptedAlertPresenter::Answer a;
        if (arg.is_string()) {
            // A text names the button and a number its place; the object form can add the
            // suppression box and steps to do during the alert.
            a.button = arg.get<std::string>();
        } else if (arg.is_number_integer()) {
            a.index = arg.get<int>();
        } else if (arg.is_object()) {
            if (arg.contains("button")) a.button = arg.at("button").get<std::string>();
            if (arg.contains("index")) a.index = arg.at("index").get<int>();
            a.suppression = arg.value("suppress", false);
            // The steps are kept as JSON text, so the presenter needs to know nothing of them; the
            // callback set in UiHarness::run parses the text and gives it to runSteps.
            if (arg.contains("during")) a.duringSteps = arg.at("during").dump();
        } else {
            badStep("an answer is a button's title, its index or an object: " + arg.dump());
        }
        presenter_->addAnswer(std::move(a));
    }

    AppController& app_;
    MainWindow& window_;
    // The folder against which the script's relative paths are resolved: the fixture's copy, or
    // the empty projects folder when there is no fixture.
    fs::path base_;
    fs::path output_;
    // Records what the application asks of the desktop; its list becomes desktop-calls.json.
    RecordingDesktopServices& desktop_;
    ScriptedAlertPresenter* presenter_ = nullptr;
    // Holds a task between addProject, which makes it, and the caller, which starts it and empties
    // the slot; it is empty between adds.
    std::optional<Task<AgentProjectSummary>> pendingAdd_;
    // The first failure of a later step. It is not cleared once set, so each top-level step that
    // ends normally afterwards throws it.
    std::optional<StepFailure> laterFailure_;
    // Later steps started and not yet ended; steps running now, and those
    // of later steps among them.
    int pendingLaters_ = 0;
    int depth_ = 0;
    // Above zero while the steps of a timer run, even if the timer fired inside the loop of one of
    // the script's own steps.
    int laterDepth_ = 0;
};

}  // namespace

// The last stop for exceptions from setting up and tearing down, such as a folder that cannot be
// made; those of the steps are caught inside run(). As the function is noexcept, anything that got
// past it would end the process without an exit code.
int UiHarness::main(int argc, char** argv) noexcept {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "pelorin-ui-harness: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "pelorin-ui-harness: an unknown exception ended the run\n";
    }
    return stepFailed;
}

int UiHarness::run(int argc, char** argv) {
    // The options may stand before, between or after the two positional arguments. --verbs acts as
    // soon as it is met, whatever follows it.
    std::vector<std::string> positional;
    std::optional<fs::path> fixture;
    std::optional<fs::path> home;
    std::optional<fs::path> galleryFile;
    QString galleryGroups = QStringLiteral("buttons,views,tables");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbs") {
            Runner::printVerbs(std::cout);
            return 0;
        }
        // The test for a following argument means that "--fixture" as the last word is not taken
        // here; it falls through to the dash test below and ends with the usage text.
        if (a == "--fixture" && i + 1 < argc) {
            fixture = fs::absolute(argv[++i]);
        } else if (a == "--home" && i + 1 < argc) {
            home = fs::absolute(argv[++i]);
        } else if (a == "--gallery" && i + 1 < argc) {
            galleryFile = fs::absolute(argv[++i]);
        } else if (a == "--sections" && i + 1 < argc) {
            galleryGroups = QString::fromLocal8Bit(argv[++i]);
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << kUsage;
            return badScript;
        } else {
            positional.push_back(a);
        }
    }
    if (galleryFile) {
        // The gallery needs neither script nor fixture, so giving either is taken as a mistake.
        // This mode returns before a private home is made.
        if (!positional.empty() || fixture) {
            std::cerr << kUsage;
            return badScript;
        }
        return drawGallery(argc, argv, *galleryFile, galleryGroups);
    }
    if (positional.size() != 2) {
        std::cerr << kUsage;
        return badScript;
    }
    const fs::path scriptFile = fs::absolute(positional[0]);
    const fs::path output = fs::absolute(positional[1]);
    std::ifstream in(scriptFile);
    // With exceptions switched off, bad JSON gives a discarded value, and so does a file that
    // could not be opened; both end in the one message below.
    json script = json::parse(in, nullptr, false);
    if (script.is_discarded() || !script.is_object()) {
        std::cerr << "pelorin-ui-harness: " << scriptFile.string() << " is not a JSON object\n";
        return badScript;
    }
    // A fixture on the command line goes before the script's. The script's is relative to the
    // script's own folder and not to the working one: "../demo" in /t/runs/a.json means /t/demo.
    if (!fixture && script.contains("fixture"))
        fixture = (scriptFile.parent_path() / script.at("fixture").get<std::string>()).lexically_normal();
    if (fixture && !fs::is_directory(*fixture)) {
        std::cerr << "pelorin-ui-harness: no fixture folder " << fixture->string() << "\n";
        return badScript;
    }
    std::error_code ec;
    fs::create_directories(output, ec);

    // From here on the environment points into the private home. The paths above were made
    // absolute before that, so they still mean what the caller wrote.
    const fs::path root = makePrivateHome(home);
    // A home the caller gave stays for the next run.
    auto removeHome = [&root, &home] {
        if (!home) removeFolder(root);
    };
    if (root.empty()) {
        std::cerr << "pelorin-ui-harness: cannot make a private home\n";
        return stepFailed;
    }
    // The window on no display unless the caller chose one; previews on
    // free ports.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("PELORIN_PREVIEW_PORT")) ::setenv("PELORIN_PREVIEW_PORT", "0", 1);
    // No announcements fetched from the network unless the caller names a feed.
    if (!std::getenv(AnnouncementFeed::feedAddressVariable)) ::setenv(AnnouncementFeed::feedAddressVariable, "off", 1);
    // Nor updates.
    if (!std::getenv("PELORIN_UPDATE_FEED")) ::setenv("PELORIN_UPDATE_FEED", "off", 1);
    // The application works on a copy: the fixture /x/demo becomes projects/demo inside the
    // private home, and steps such as write and remove change that one when given relative paths.
    const fs::path base = fixture ? root / "projects" / fixture->filename() : root / "projects";
    // A kept home has the fixture's copy of its first run.
    if (fixture && !fs::exists(base)) fs::copy(*fixture, base, fs::copy_options::recursive, ec);
    if (ec) {
        std::cerr << "pelorin-ui-harness: cannot copy the fixture: " << ec.message() << "\n";
        removeHome();
        return stepFailed;
    }

    {
        // The launcher is looked for beside the running program, which the link /proc/self/exe
        // leads to, so it does not depend on the working folder. It is used only if it can be
        // executed; otherwise Process is left as it is.
        const fs::path launcher = fs::read_symlink("/proc/self/exe", ec).parent_path() / "pelorin-child";
        if (!ec && ::access(launcher.c_str(), X_OK) == 0) Process::setChildLauncher(launcher.string());
    }
    // Done before the application object exists, because threads inherit the signal mask of the
    // thread that starts them; one started earlier could still take a termination signal directly.
    // SIGPIPE is ignored so that writing to a child that has ended gives an error instead of
    // ending the process.
    SignalWatcher::blockTerminationSignals();
    ::signal(SIGPIPE, SIG_IGN);

    // A run starts as a later launch does, the welcome page of the first
    // already seen, unless the script asks for a first launch.
    if (!script.value("firstLaunch", false))
        UserDefaults::standard().set(MainWindow::showSplashScreenOnLaunchKey, Value(false));

    // Preferences the script starts with (booleans, numbers, texts).
    if (script.contains("defaults")) {
        if (!script.at("defaults").is_object()) {
            std::cerr << "pelorin-ui-harness: \"defaults\" is an object of preferences\n";
            removeHome();
            return badScript;
        }
        for (const auto& [key, value] : script.at("defaults").items()) setDefault(UserDefaults::standard(), key, value);
    }

    // Stays 0 unless a step throws. It is declared outside the block below because it is returned
    // after the application objects in there are gone.
    int code = 0;
    {
        // The block ends the application's objects before the private home is removed after it, so
        // nothing of theirs still uses files there.
        std::unique_ptr<WindowedApplication> windowed =
            WindowedApplication::make(argc, argv, std::getenv("QT_QPA_PLATFORM"));
        ApplicationLoop loop(argc, argv);
        AppLifecycle lifecycle(AppLaunchOptions{}, UserDefaults::standard(),
                               [](int c) { ApplicationLoop::quit(c); });
        // Put in place before the window is made, so that requests to the desktop are recorded
        // from the launch on.
        auto desktop = std::make_shared<RecordingDesktopServices>();
        desktop->setStartsNothing(script.value("desktopStartsNothing", false));
        DesktopServices::install(desktop);
        // Declared outside the loop's callback, as they have to outlive it. The lambdas below hold
        // references to these pointers, which are null until the launch fills them, hence their
        // tests.
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<Runner> runner;
        std::unique_ptr<ScriptedAlertPresenter> presenter;
        // The application's quit sequence: the window's state is kept with
        // the preferences it writes.
        auto quit = [&lifecycle, &window] {
            if (window) window->saveState();
            lifecycle.terminate();
        };
        // A termination signal takes the same way out as the end of the script, so the window's
        // state is saved then too.
        SignalWatcher termination([&quit](int) { quit(); });

        // An alert the script did not foresee ends the run at once: what the
        // window showed is written first.
        auto endWithAlert = [&](int exitCode) {
            // An alert can come up deep inside nested loops, from where neither an exception nor a
            // quit could end the run cleanly. So the work of a normal end that matters is done
            // here by hand: outputs, child processes, the private home and the buffered output.
            return [&, exitCode](const AlertRequest& request, const std::string& why) {
                if (runner) runner->writeOutputs();
                std::cerr << "pelorin-ui-harness: alert \"" << request.messageText << "\": " << why << "\n"
                          << request.informativeText << std::endl;
                AppLifecycle::stopChildProcesses();
                removeHome();
                std::fflush(nullptr);
                // _Exit runs no destructors and does not flush streams, which is why fflush comes
                // just before it.
                std::_Exit(exitCode);
            };
        };

        loop.run([&] {
            // This has to come before appController() is used on the next line. The rest follows
            // the order of a real launch: the window is made and shown, and then both it and the
            // lifecycle are told that launching has finished.
            lifecycle.applicationWillFinishLaunching();
            AppController& app = *lifecycle.appController();
            window = std::make_unique<MainWindow>(app, quit);
            window->showWindow();
            if (const json size = script.value("windowSize", json()); size.is_array() && size.size() == 2)
                window->window().resize(size[0].get<int>(), size[1].get<int>());
            runner = std::make_unique<Runner>(app, *window, base, output, *desktop);
            // The first callback runs an answer's "during" steps, the second ends the run for an
            // alert with no answer planned, the third for an answer that does not fit. The last
            // two differ only in the exit code.
            presenter = std::make_unique<ScriptedAlertPresenter>(
                [&runner](const std::string& steps) { runner->runSteps(json::parse(steps)); },
                endWithAlert(unansweredAlert), endWithAlert(badScript));
            runner->setPresenter(presenter.get());
            // Installed before launching finishes, so that an alert raised by the launch itself
            // already comes here instead of opening a window that nobody answers.
            AlertService::installPresenter(presenter.get());
            lifecycle.applicationDidFinishLaunching();
            window->applicationDidFinishLaunching(lifecycle.previousRunCrashed());
            // Put off until the event loop turns, since the steps wait in nested loops and need
            // the launch to be over. The whole script runs inside this one callback.
            QTimer::singleShot(0, [&] {
                try {
                    // Without a fixture no project is added, whatever "projects" says; the script
                    // can still add folders with its own steps.
                    if (fixture) runner->addProjects(script);
                    runner->runSteps(script.value("steps", json::array()));
                } catch (const StepFailure& failure) {
                    std::cerr << "pelorin-ui-harness: " << failure.what() << std::endl;
                    code = failure.code;
                } catch (const std::exception& error) {
                    // Reached mostly by JSON errors, such as a missing key or a value of the wrong
                    // type in a step, which is why it counts as a bad script.
                    std::cerr << "pelorin-ui-harness: " << error.what() << std::endl;
                    code = badScript;
                }
                // Stands after the handlers, so a failed run leaves its files as well, and before
                // the menus and dialogs are closed, so the dump shows the windows as the script
                // left them.
                runner->writeOutputs();
                // What the script left open goes first: the run ends as a
                // user's quit would, with nothing left to answer.
                closeMenusAndSheets();
                quit();
            });
        });
        // The presenter is taken out of the service before it is destroyed at the end of the
        // block. The window goes before the desktop services are removed, so a call it makes while
        // closing is still recorded.
        AlertService::installPresenter(nullptr);
        window.reset();
        DesktopServices::install(nullptr);
    }
    removeHome();
    return code;
}

}  // namespace pelorin
