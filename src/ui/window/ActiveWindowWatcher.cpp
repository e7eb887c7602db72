/*
 * Polls the X server for the active window's class and reports it when it changes. setWatching
 * starts or stops a timer; each tick runs look, which compares a fresh activeWindowClass with the
 * last one kept in Impl. Without XCB support in the build, or on another Qt platform, isSupported
 * is false and the timer is never started.
 */
#include "ui/window/ActiveWindowWatcher.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef PELORIN_HAS_XCB
#include <xcb/xcb.h>
#endif

namespace pelorin {

namespace {

constexpr int kLookIntervalMs = 1000;

#ifdef PELORIN_HAS_XCB
// The connection is Qt's own and must not be closed here. It is null without an application object
// or on a platform other than X11.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The 1 asks only for an atom that already exists, so a name the server does not know gives
// XCB_ATOM_NONE. XCB replies are allocated with malloc and are the caller's to free; freeing null
// is harmless.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}
#endif

}  // namespace

struct ActiveWindowWatcher::Impl {
    std::function<void(const std::string&)> activated;
    QTimer timer;
    std::string last;
};

ActiveWindowWatcher::ActiveWindowWatcher(std::function<void(const std::string&)> activated, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
    impl_->activated = std::move(activated);
    impl_->timer.setInterval(kLookIntervalMs);
    connect(&impl_->timer, &QTimer::timeout, this, [this] { look(); });
}

ActiveWindowWatcher::~ActiveWindowWatcher() = default;

bool ActiveWindowWatcher::isSupported() {
#ifdef PELORIN_HAS_XCB
    return QGuiApplication::platformName() == "xcb" && connection() != nullptr;
#else
    return false;
#endif
}

std::string ActiveWindowWatcher::activeWindowClass() {
#ifdef PELORIN_HAS_XCB
    xcb_connection_t* c = isSupported() ? connection() : nullptr;
    if (!c) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    if (!screen || active == static_cast<xcb_atom_t>(XCB_ATOM_NONE)) return {};
    // Lengths are requested in units of four bytes: 1 is a single window id, and the 256 further
    // down allows 1024 bytes of class text.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    // A property that is not set still gets a reply, with no value in it, so the length is checked
    // before the id is read.
    if (reply && xcb_get_property_value_length(reply) >= static_cast<int>(sizeof(xcb_window_t)))
        window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    if (window == static_cast<xcb_window_t>(XCB_WINDOW_NONE)) return {};
    // WM_CLASS holds the instance name and the class name, each ending in
    // a zero byte.
    reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                                   nullptr);
    std::string windowClass;
    if (reply) {
        const char* value = static_cast<const char*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply);
        const std::string both(value, static_cast<std::size_t>(length > 0 ? length : 0));
        const std::size_t split = both.find('\0');
        // For "xterm", a zero byte, "XTerm" and a zero byte, split is 5 and the result is "XTerm".
        // With nothing after the first zero byte, or no zero byte at all, the instance name is
        // used.
        if (split != std::string::npos && split + 1 < both.size())
            windowClass = std::string(both.c_str() + split + 1);
        else
            windowClass = both.substr(0, split);
    }
    std::free(reply);
    return windowClass;
#else
    return {};
#endif
}

void ActiveWindowWatcher::setWatching(bool watching) {
    // Asking for the present state changes nothing, so a repeated start does not reset the
    // remembered class.
    if (watching == impl_->timer.isActive()) return;
    if (watching && isSupported()) {
        // The window in front at the start is the baseline; only a change from it is reported.
        impl_->last = activeWindowClass();
        impl_->timer.start();
    } else {
        impl_->timer.stop();
    }
}

void ActiveWindowWatcher::look() {
    const std::string now = activeWindowClass();
    // An unknown class is passed over without being remembered, so going from one application to
    // none and back reports nothing.
    if (now.empty() || now == impl_->last) return;
    impl_->last = now;
    if (impl_->activated) impl_->activated(now);
}

}  // namespace pelorin
