/*
 * Grabs one key combination on the X11 root window and calls a function when it is pressed.
 * setShortcut turns the text into a keysym, then into a keycode and a modifier mask, and grabs
 * those; nativeEventFilter compares key presses with the stored pair, and release ungrabs it. The
 * constructor hooks the filter into the application object, which must exist by then for presses
 * to arrive.
 */
#include "ui/window/GlobalShortcut.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>

#include <cstdlib>

#ifdef PELORIN_HAS_XCB
#include <xcb/xcb.h>
#endif

namespace pelorin {

namespace {

#ifdef PELORIN_HAS_XCB
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// The keyboard's symbol for a key Qt names; 0 when there is none here.
std::uint32_t keysymFor(int key) {
    // Letters map to the lowercase symbols, because Shift travels in the modifier mask and not in
    // the key.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
    // The function keys are consecutive on both sides: F5 is four past F1 and gives 0xffbe + 4 =
    // 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xffbe + static_cast<std::uint32_t>(key - Qt::Key_F1);
    if (key == Qt::Key_Space) return 0x20;
    return 0;
}

// Searches the server's table, which has a row of perKeycode symbols for each keycode. With a
// first keycode of 8 and 7 symbols a row, a match at index 213 is in row 30, so keycode 38. The
// lowest keycode with the symbol in any column wins. 0 can mean "not found" because X11 keycodes
// start at 8.
std::uint8_t keycodeFor(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply) return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKeycode = reply->keysyms_per_keycode;
    std::uint8_t found = 0;
    for (int i = 0; i < count && !found; ++i)
        for (int j = 0; j < perKeycode && !found; ++j)
            if (symbols[i * perKeycode + j] == keysym) found = static_cast<std::uint8_t>(first + i);
    std::free(reply);
    return found;
}

// Caps Lock and Num Lock held or not: each combination is grabbed.
constexpr std::uint16_t kLockCombinations[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                               XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
#endif

}  // namespace

bool GlobalShortcut::isSupported() {
#ifdef PELORIN_HAS_XCB
    return QGuiApplication::platformName() == "xcb" && connection() != nullptr;
#else
    return false;
#endif
}

GlobalShortcut::GlobalShortcut(std::function<void()> activated) : activated_(std::move(activated)) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalShortcut::~GlobalShortcut() {
    release();
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void GlobalShortcut::release() {
#ifdef PELORIN_HAS_XCB
    if (grabbed_ && isSupported()) {
        xcb_connection_t* c = connection();
        for (std::uint16_t locks : kLockCombinations)
            xcb_ungrab_key(c, keycode_, rootWindow(c), static_cast<std::uint16_t>(modifiers_ | locks));
        // xcb only queues requests; without the flush the keys could stay grabbed until something
        // else is sent.
        xcb_flush(c);
    }
#endif
    grabbed_ = false;
    keys_.clear();
}

bool GlobalShortcut::setShortcut(const QString& keys) {
    // As the old grab goes first, a failure further down leaves no shortcut at all, not the
    // previous one.
    release();
    if (keys.isEmpty()) return true;
#ifdef PELORIN_HAS_XCB
    if (!isSupported()) return false;
    const QKeySequence sequence(keys, QKeySequence::PortableText);
    if (sequence.isEmpty()) return false;
    const QKeyCombination chord = sequence[0];
    const std::uint32_t keysym = keysymFor(chord.key());
    xcb_connection_t* c = connection();
    const std::uint8_t keycode = keysym ? keycodeFor(c, keysym) : 0;
    if (!keycode) return false;
    std::uint16_t modifiers = 0;
    const Qt::KeyboardModifiers held = chord.keyboardModifiers();
    if (held & Qt::ControlModifier) modifiers |= XCB_MOD_MASK_CONTROL;
    if (held & Qt::ShiftModifier) modifiers |= XCB_MOD_MASK_SHIFT;
    if (held & Qt::AltModifier) modifiers |= XCB_MOD_MASK_1;
    if (held & Qt::MetaModifier) modifiers |= XCB_MOD_MASK_4;
    const xcb_window_t root = rootWindow(c);
    bool refused = false;
    // X11 matches a grab's modifiers exactly, so one grab would miss the key while a lock is on.
    // Ctrl+Alt+P has the mask 4 + 8 = 12 and is grabbed with 12, 14, 28 and 30.
    for (std::uint16_t locks : kLockCombinations) {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, static_cast<std::uint16_t>(modifiers | locks),
                                                        keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // Stored even after a refusal, since release needs these fields to undo the combinations that
    // did succeed.
    keycode_ = keycode;
    modifiers_ = modifiers;
    grabbed_ = true;
    keys_ = keys;
    if (refused) {
        // Another application holds the keys.
        release();
        return false;
    }
    return true;
#else
    return false;
#endif
}

bool GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef PELORIN_HAS_XCB
    if (!grabbed_ || eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event as sent by another client, so it is cleared before the type
    // is compared.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // The lock bits are dropped and the rest must be equal: with 12 grabbed, a state of 14 (Caps
    // Lock on) matches, while 13 (Shift held too) does not.
    const std::uint16_t held = press->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    if (press->detail != keycode_ || held != modifiers_) return false;
    if (activated_) activated_();
    return true;
#else
    (void)eventType;
    (void)message;
    return false;
#endif
}

}  // namespace pelorin
