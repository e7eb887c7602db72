// Black-box test of the global pause shortcut: the real pelorin-app on a
// private virtual X display, with a shortcut stored in its preferences,
// and key presses sent through the display's XTEST extension as a
// keyboard would send them, to whichever window has the focus.
#include <dlfcn.h>

#include "app/testing/PelorinAppFixture.h"
#include "platform/Plist.h"
#include "ui/testing/VirtualDisplay.h"

namespace pelorin {
namespace {

// The few calls of Xlib and its XTEST library the test makes, loaded from
// the libraries the display's clients use.
struct Xlib {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    template <typename F>
    F call(void* library, const char* name) const {
        return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    }
    void* (*openDisplay)(const char*) = call<void* (*)(const char*)>(x11, "XOpenDisplay");
    int (*closeDisplay)(void*) = call<int (*)(void*)>(x11, "XCloseDisplay");
    unsigned long (*stringToKeysym)(const char*) = call<unsigned long (*)(const char*)>(x11, "XStringToKeysym");
    unsigned char (*keysymToKeycode)(void*, unsigned long) =
        call<unsigned char (*)(void*, unsigned long)>(x11, "XKeysymToKeycode");
    int (*flush)(void*) = call<int (*)(void*)>(x11, "XFlush");
    int (*fakeKeyEvent)(void*, unsigned int, int, unsigned long) =
        call<int (*)(void*, unsigned int, int, unsigned long)>(xtest, "XTestFakeKeyEvent");
    bool loaded() const {
        return openDisplay && closeDisplay && stringToKeysym && keysymToKeycode && flush && fakeKeyEvent;
    }
    ~Xlib() {
        if (xtest) dlclose(xtest);
        if (x11) dlclose(x11);
    }
};

class GlobalPauseShortcutTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        launchOptions_.clear();
        env_.erase("QT_QPA_PLATFORM");
    }
    void TearDown() override {
        PelorinAppTest::TearDown();
        if (x_) xlib_.closeDisplay(x_);
    }

    void storePreferences(const Value::Dictionary& preferences) {
        fs::create_directories(preferencesPath().parent_path());
        std::ofstream(preferencesPath(), std::ios::binary) << *writePlist(Value(preferences), PlistFormat::Xml);
    }

    // Presses the keys together, then lets them go in the reverse order.
    void press(const std::vector<const char*>& keys) {
        const auto keycode = [this](const char* key) { return xlib_.keysymToKeycode(x_, xlib_.stringToKeysym(key)); };
        for (const char* key : keys) xlib_.fakeKeyEvent(x_, keycode(key), 1, 0);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) xlib_.fakeKeyEvent(x_, keycode(*key), 0, 0);
        xlib_.flush(x_);
    }

    bool paused() {
        const json reply = cli({"status"}).reply();
        return reply.is_object() && reply["result"].value("isFileWatchingPaused", false);
    }

    // Closed (in TearDown) before the display's server ends.
    testing::VirtualDisplay display_;
    Xlib xlib_;
    void* x_ = nullptr;
};

TEST_F(GlobalPauseShortcutTest, TheStoredShortcutTogglesPausingFromAnyWindow) {
    ASSERT_TRUE(display_.valid()) << "Xvfb did not start (scripts/setup installs it)";
    if (!xlib_.loaded()) GTEST_SKIP() << "the Xlib and XTEST client libraries are not installed";
    x_ = xlib_.openDisplay(display_.display().c_str());
    ASSERT_TRUE(x_);

    storePreferences({{"globalPauseShortcut", Value(Value::Dictionary{{"keys", Value("Ctrl+Alt+P")}})}});
    env_["DISPLAY"] = display_.display();
    start({site_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_FALSE(paused());

    // The grab is taken once launching has finished: press until it pauses.
    ASSERT_TRUE(testing::eventually(
        [&] {
            press({"Control_L", "Alt_L", "p"});
            return testing::eventually([&] { return paused(); }, std::chrono::seconds(2),
                                       std::chrono::milliseconds(100));
        },
        std::chrono::seconds(120), std::chrono::milliseconds(100)));
    // Pressed again: watching resumes. Other keys do nothing.
    press({"Control_L", "p"});
    press({"Alt_L", "p"});
    press({"Control_L", "Alt_L", "o"});
    press({"Control_L", "Alt_L", "p"});
    EXPECT_TRUE(testing::eventually([&] { return !paused(); }, std::chrono::seconds(60),
                                    std::chrono::milliseconds(100)));
    // With Caps Lock on too.
    press({"Caps_Lock"});
    press({"Control_L", "Alt_L", "p"});
    EXPECT_TRUE(testing::eventually([&] { return paused(); }, std::chrono::seconds(60),
                                    std::chrono::milliseconds(100)));
    const ProcessResult quit = stop(SIGTERM);
    EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
}

}  // namespace
}  // namespace pelorin
