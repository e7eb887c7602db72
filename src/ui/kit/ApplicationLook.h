#pragma once
// The application's look: the Fusion style painted with the application's
// palette, light or dark. Built once when made, and again whenever the
// "useDarkMode" default changes to another value or the desktop turns
// light or dark (as its settings portal tells); each rebuild replaces
// Palette::current(), repaints every widget through the application's
// palette and posts "LPAppDidChangeAppearance", on which views that keep
// colours of their own redraw.
//
// Needs the QApplication; lives on the main thread.
#include <QObject>
#include <QPalette>
#include <memory>
#include <string>

#include "ui/kit/Palette.h"

namespace pelorin {

class UserDefaults;

class ApplicationLook : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDidChangeAppearanceNotification = "LPAppDidChangeAppearance";

    // `colorSchemeBus`: the bus whose settings portal tells the desktop's
    // colours (empty: the session bus).
    explicit ApplicationLook(UserDefaults& defaults, QObject* parent = nullptr, const std::string& colorSchemeBus = {});
    ~ApplicationLook() override;

    // Whether the application looks dark now.
    bool isDark() const;
    // Whether the desktop's own colours are dark now.
    bool systemDark() const;
    // Reads the defaults again and applies the palette they give.
    void rebuild();

    // The application palette's roles painted with `palette`.
    static QPalette qtPalette(const Palette& palette);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace pelorin
