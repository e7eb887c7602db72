#pragma once
// The frame both update windows are laid out in: the application icon at the
// top left and, beside it, a column for the window's text and controls that
// ends with a right-aligned row of two buttons.
class QLabel;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

namespace pelorin {

struct UpdateWindowFrame {
    QLabel* imageView = nullptr;
    QVBoxLayout* column = nullptr;

    // Lays `window` out as the icon beside an empty column with `spacing`.
    static UpdateWindowFrame create(QWidget* window, int spacing);

    struct Buttons {
        QPushButton* secondary = nullptr;
        QPushButton* primary = nullptr;
    };
    // Appends the button row to the column: the secondary button, then the
    // primary one, which is the window's default.
    Buttons addButtons(const QString& secondaryText, const char* secondaryName, const QString& primaryText,
                       const char* primaryName) const;
};

}  // namespace pelorin
