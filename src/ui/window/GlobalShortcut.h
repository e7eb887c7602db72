#pragma once
// A keyboard shortcut that works in every application: grabbed on the X11
// display's root window, so that its key press comes to Pelorin whichever
// window has the focus. Caps Lock and Num Lock do not matter. Letters,
// digits, F1 to F35 and the space bar can be grabbed, with any of Ctrl,
// Shift, Alt and Meta. Elsewhere (Wayland, offscreen) nothing can be
// grabbed; the desktop's own shortcut settings can run `pelorin` instead.
// Main thread only.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace pelorin {

class GlobalShortcut : public QAbstractNativeEventFilter {
public:
    static bool isSupported();

    explicit GlobalShortcut(std::function<void()> activated);
    ~GlobalShortcut() override;
    GlobalShortcut(const GlobalShortcut&) = delete;
    GlobalShortcut& operator=(const GlobalShortcut&) = delete;

    // Grabs `keys` (a key sequence's portable text, "Ctrl+Alt+P"; only its
    // first chord), releasing the one grabbed before; empty releases it.
    // False when the keys cannot be grabbed (not supported, a key without
    // a keyboard key, or another application holds them).
    bool setShortcut(const QString& keys);
    const QString& shortcut() const { return keys_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void release();

    std::function<void()> activated_;
    QString keys_;
    std::uint8_t keycode_ = 0;
    std::uint16_t modifiers_ = 0;
    bool grabbed_ = false;
};

}  // namespace pelorin
