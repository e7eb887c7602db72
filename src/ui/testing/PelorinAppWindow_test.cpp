// Black-box tests of the real pelorin-app with its window: on a private
// virtual X display it opens a window that shows on the screen and quits
// cleanly on SIGTERM; with a tray on that display, closing the window hides
// it and the application stays; without a display it runs headless and
// still serves the agent interface.
#include <dlfcn.h>
#include <signal.h>

#include <QImage>

#include <set>

#include "app/testing/PelorinAppFixture.h"
#include "ui/testing/VirtualDisplay.h"

namespace pelorin {
namespace {

const fs::path kScreenGrab = kBinaryDir / "bin/pelorin-ui-screengrab";

// A client of the virtual display, through the few calls of Xlib the tests
// make (loaded from the library the display's clients use): it can act as
// the desktop's tray, holding the selection a tray holds, and close a
// window as a window manager does when its close button is clicked.
class DisplayClient {
public:
    using Window = unsigned long;
    using Atom = unsigned long;

    explicit DisplayClient(const std::string& display) {
        if (!openDisplay || !closeDisplay || !rootWindow || !internAtom || !createSimpleWindow ||
            !setSelectionOwner || !queryTree || !getGeometry || !sendEvent || !freeData || !flush || !sync)
            return;
        x_ = openDisplay(display.c_str());
    }
    ~DisplayClient() {
        if (x_) closeDisplay(x_);
        if (library_) dlclose(library_);
    }
    DisplayClient(const DisplayClient&) = delete;
    DisplayClient& operator=(const DisplayClient&) = delete;

    bool valid() const { return x_ != nullptr; }

    // Holds the tray's selection of the first screen, as a tray does.
    void actAsTheTray() {
        const Window tray = createSimpleWindow(x_, rootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
        setSelectionOwner(x_, internAtom(x_, "_NET_SYSTEM_TRAY_S0", 0), tray, 0);
        sync(x_, 0);
    }

    // Asks the largest top-level window other than this client's own to
    // close, the way a window manager passes on a click of its close
    // button. False when there is none.
    bool closeLargestWindow() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!queryTree(x_, rootWindow(x_), &root, &parent, &children, &count)) return false;
        Window largest = 0;
        unsigned long largestArea = 0;
        for (unsigned int i = 0; i < count; ++i) {
            Window r = 0;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;
            if (!getGeometry(x_, children[i], &r, &x, &y, &width, &height, &border, &depth)) continue;
            const unsigned long area = static_cast<unsigned long>(width) * height;
            if (area > largestArea) largest = children[i], largestArea = area;
        }
        if (children) freeData(children);
        if (!largest) return false;
        ClientMessage message{};
        message.type = 33;  // ClientMessage
        message.window = largest;
        message.messageType = internAtom(x_, "WM_PROTOCOLS", 0);
        message.format = 32;
        message.data[0] = static_cast<long>(internAtom(x_, "WM_DELETE_WINDOW", 0));
        message.data[1] = 0;  // CurrentTime
        sendEvent(x_, largest, 0, 0, &message);
        flush(x_);
        return true;
    }

private:
    // Xlib's client message event, padded to the size of its event union.
    struct ClientMessage {
        int type;
        unsigned long serial;
        int sendEvent;
        void* display;
        Window window;
        Atom messageType;
        int format;
        long data[5];
        long pad[12];
    };

    void* library_ = dlopen("libX11.so.6", RTLD_NOW);
    template <typename F>
    F call(const char* name) const {
        return library_ ? reinterpret_cast<F>(dlsym(library_, name)) : nullptr;
    }
    void* (*openDisplay)(const char*) = call<void* (*)(const char*)>("XOpenDisplay");
    int (*closeDisplay)(void*) = call<int (*)(void*)>("XCloseDisplay");
    Window (*rootWindow)(void*) = call<Window (*)(void*)>("XDefaultRootWindow");
    Atom (*internAtom)(void*, const char*, int) = call<Atom (*)(void*, const char*, int)>("XInternAtom");
    Window (*createSimpleWindow)(void*, Window, int, int, unsigned int, unsigned int, unsigned int, unsigned long,
                                 unsigned long) =
        call<Window (*)(void*, Window, int, int, unsigned int, unsigned int, unsigned int, unsigned long,
                        unsigned long)>("XCreateSimpleWindow");
    int (*setSelectionOwner)(void*, Atom, Window, unsigned long) =
        call<int (*)(void*, Atom, Window, unsigned long)>("XSetSelectionOwner");
    int (*queryTree)(void*, Window, Window*, Window*, Window**, unsigned int*) =
        call<int (*)(void*, Window, Window*, Window*, Window**, unsigned int*)>("XQueryTree");
    int (*getGeometry)(void*, Window, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                       unsigned int*) =
        call<int (*)(void*, Window, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                     unsigned int*)>("XGetGeometry");
    int (*sendEvent)(void*, Window, int, long, void*) = call<int (*)(void*, Window, int, long, void*)>("XSendEvent");
    int (*freeData)(void*) = call<int (*)(void*)>("XFree");
    int (*flush)(void*) = call<int (*)(void*)>("XFlush");
    int (*sync)(void*, int) = call<int (*)(void*, int)>("XSync");
    void* x_ = nullptr;
};

class PelorinAppWindowTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        launchOptions_.clear();
        // The platform comes from the display the test gives, never from
        // the shell the tests run in.
        env_.erase("QT_QPA_PLATFORM");
    }

    // What the display shows: the share of the screen that is not the
    // bare background, and how many colours it has.
    struct Screen {
        double coveredShare = 0;
        std::size_t colours = 0;
    };
    std::optional<Screen> grab(const std::string& display, const fs::path& png) {
        ProcessOptions o;
        o.executable = kScreenGrab.string();
        o.arguments = {png.string()};
        std::map<std::string, std::string> environment = env_;
        environment["DISPLAY"] = display;
        o.environment = environment;
        o.timeout = std::chrono::seconds(60);
        if (!Process::runSync(o).succeeded()) return std::nullopt;
        QImage image(QString::fromStdString(png.string()));
        if (image.isNull()) return std::nullopt;
        const QRgb background = image.pixel(0, 0);
        std::set<QRgb> colours;
        std::size_t covered = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb p = image.pixel(x, y);
                colours.insert(p);
                if (p != background) ++covered;
            }
        }
        const int sampled = ((image.width() + 1) / 2) * ((image.height() + 1) / 2);
        return Screen{static_cast<double>(covered) / sampled, colours.size()};
    }
};

TEST_F(PelorinAppWindowTest, OpensAWindowOnTheDisplayAndQuitsCleanlyOnSIGTERM) {
    testing::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << "Xvfb did not start (scripts/setup installs it)";
    env_["DISPLAY"] = display.display();
    fs::path sample = root_ / "sample";
    fs::copy(fs::path(PELORIN_SOURCE_DIR) / "examples/sample-site", sample, fs::copy_options::recursive);
    start({sample.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });

    // The window covers a good part of the screen with more than a flat
    // colour: panes, their headers and the project's name.
    const fs::path png = root_ / "screen.png";
    std::optional<Screen> shown;
    EXPECT_TRUE(testing::eventually(
        [&] {
            shown = grab(display.display(), png);
            return shown && shown->coveredShare > 0.3 && shown->colours > 8;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(250)))
        << "covered " << (shown ? shown->coveredShare : 0) << ", colours " << (shown ? shown->colours : 0);

    const ProcessResult quit = stop(SIGTERM);
    EXPECT_EQ(quit.terminationSignal, 0) << quit.standardError;
    EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
    EXPECT_EQ(quitMarker(), true);
    std::optional<Value> preferences = readPlistFile(preferencesPath());
    const Value* frame = preferences ? preferences->find("mainWindowFrame") : nullptr;
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isArray());
    EXPECT_EQ(frame->arrayPtr()->size(), 4u);

    // The store was saved: the next run, without a window, has the project.
    launchOptions_ = {"--headless"};
    start();
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
}

// In either mode that puts an icon in the tray, closing the window hides
// it: the application goes on, and what the tray's "Show Pelorin" does (a
// second start does the same) brings the window back.
TEST_F(PelorinAppWindowTest, WithATrayClosingTheWindowHidesItAndTheTrayBringsItBack) {
    testing::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << "Xvfb did not start (scripts/setup installs it)";
    DisplayClient client(display.display());
    if (!client.valid()) GTEST_SKIP() << "the Xlib client library is not installed";
    client.actAsTheTray();
    env_["DISPLAY"] = display.display();
    const fs::path png = root_ / "screen.png";
    std::optional<Screen> screen;
    auto showsTheWindow = [&] {
        screen = grab(display.display(), png);
        return screen && screen->coveredShare > 0.3;
    };
    auto showsNothing = [&] {
        screen = grab(display.display(), png);
        return screen && screen->coveredShare < 0.05;
    };
    for (const std::int64_t mode : {std::int64_t{1}, std::int64_t{2}}) {
        SCOPED_TRACE("interface mode " + std::to_string(mode));
        fs::create_directories(preferencesPath().parent_path());
        std::ofstream(preferencesPath(), std::ios::binary | std::ios::trunc)
            << *writePlist(Value(Value::Dictionary{{"interfaceMode", Value(mode)}}), PlistFormat::Xml);
        start({site_.string()});
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
        ASSERT_TRUE(testing::eventually(showsTheWindow, std::chrono::seconds(120), std::chrono::milliseconds(250)))
            << "covered " << (screen ? screen->coveredShare : 0);

        ASSERT_TRUE(client.closeLargestWindow());
        EXPECT_TRUE(testing::eventually(showsNothing, std::chrono::seconds(60), std::chrono::milliseconds(250)))
            << "covered " << (screen ? screen->coveredShare : 0);
        EXPECT_EQ(cli({"status"}).exitCode, 0) << "closing the window quit the application";

        ::kill(app_->pid(), SIGUSR1);
        EXPECT_TRUE(testing::eventually(showsTheWindow, std::chrono::seconds(60), std::chrono::milliseconds(250)))
            << "covered " << (screen ? screen->coveredShare : 0);
        const ProcessResult quit = stop(SIGTERM);
        EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
    }
}

TEST_F(PelorinAppWindowTest, WithoutAReachableDisplayRunsHeadlessAndServesTheAgent) {
    const std::map<std::string, std::string> cases[] = {
        {},
        {{"DISPLAY", ":98765"}},
        {{"WAYLAND_DISPLAY", "no-such-compositor"}, {"XDG_RUNTIME_DIR", root_.string()}},
    };
    for (const auto& environment : cases) {
        SCOPED_TRACE(environment.empty() ? std::string("nothing") : environment.begin()->second);
        env_.erase("DISPLAY");
        env_.erase("WAYLAND_DISPLAY");
        for (const auto& [name, value] : environment) env_[name] = value;
        start({site_.string()});
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
        const ProcessResult quit = stop(SIGTERM);
        EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
    }
}

}  // namespace
}  // namespace pelorin
