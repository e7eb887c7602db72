#pragma once
// The application's colours. Drawn controls, backgrounds and status marks
// take their colours from this record by name, never from the system's. It
// exists in a light and a dark variant; the accent colour follows the
// user's "accentColorType" choice.
#include <QColor>
#include <QSizeF>

namespace pelorin {

class UserDefaults;

struct Palette {
    // Accent colour choices ("accentColorType"); any other number is the
    // default blue.
    enum AccentType { accentDefault = 0, accentBlue, accentRed, accentOrange, accentYellow, accentGreen,
                      accentPurple, accentPink };

    QSizeF controlShadowOffset{0, 0.5};
    double controlShadowRadius = 0.75;
    double controlShadowOpacity = 0.28;
    QColor controlShadowColor;
    QColor appBackgroundColor;
    QColor appSecondaryPaneBackgroundColor;
    QColor appTertiaryPaneBackgroundColor;
    QColor statusBarBackgroundColor;
    QColor aboutWindowBackgroundColor;
    QColor aboutWindowSecondaryBackgroundColor;
    QColor accentColor;
    QColor accentPressedColor;
    QColor accentDeepPressedColor;
    QColor unemphasizedSelectionBackgroundColor;
    QColor unemphasizedSelectedRowSeparatorColor;
    QColor unemphasizedSelectionTextColor;
    QColor unemphasizedSelectionDimmedTextColor;
    QColor emphasizedSelectionTextColor;
    QColor emphasizedSelectionDimmedTextColor;
    QColor primaryLabelColor;
    QColor secondaryLabelColor;
    QColor tertiaryLabelColor;
    QColor quaternaryLabelColor;
    QColor controlBackgroundColor;
    QColor controlBackgroundPressedColor;
    QColor controlBorderColor;
    QColor controlBorderPressedColor;
    QColor controlDisabledBackgroundColor;
    QColor controlDisabledBorderColor;
    QColor freestandingControlStrokeColor;
    QColor freestandingControlStrokePressedColor;
    QColor sourceCodeBackgroundColor;
    QColor sourceCodeRulerBackgroundColor;
    QColor dragOverlayShapeFillColor;
    QColor dragOverlayShapeBorderColor;
    QColor dragOverlayShapeHighlightedBorderColor;
    QColor statusRedFillColor;
    QColor statusRedStrokeColor;
    QColor statusYellowFillColor;
    QColor statusYellowStrokeColor;
    QColor statusGreenFillColor;
    QColor statusGreenStrokeColor;
    QColor statusPurpleFillColor;
    QColor statusPurpleStrokeColor;
    QColor packageSafeUpdateIconColor;
    QColor packageBreakingUpdateIconColor;
    QColor packageInstalledIconColor;
    QColor packageFavoriteIconColor;
    QColor packageSearchResultIconColor;
    QColor red;
    QColor green;
    QColor orange;
    QColor commandButtonIconColor;

    // Colours made from the ones above so that what is written in them
    // reads (a contrast of at least 4.5 to its ground):
    // the fill of a selected row of a focused list, the accent darkened
    // until emphasizedSelectionTextColor reads on it;
    QColor emphasizedSelectionBackgroundColor;
    // the status strokes as text on the application's backgrounds.
    QColor warningTextColor;
    QColor errorTextColor;
    QColor successTextColor;
    // the accent as the text of a link.
    QColor linkTextColor;

    bool dark = false;

    // What a palette is built from.
    struct Inputs {
        bool useDarkMode = false;         // the "useDarkMode" default
        bool systemDark = false;          // the desktop's own colours are dark
        int accentType = accentDefault;   // "accentColorType"
        bool matchSystemAccent = false;   // "matchSystemAccentColor"
        QColor systemAccent;              // the desktop's selection colour
    };
    // Dark when either input says so; the package icon colours and red,
    // green and orange follow "useDarkMode" alone.
    static Palette build(const Inputs& inputs);
    // The inputs from the user defaults (the system's part left as given).
    static Inputs inputsFrom(const UserDefaults& defaults, bool systemDark, QColor systemAccent);

    // The accent colour of a choice: the desktop's selection colour when
    // matching it is asked for (the default blue when that colour is the
    // table's blue, or near it), else the table's entry.
    static QColor accentFor(const Inputs& inputs);
    // The accent table's colour for a choice, light or dark.
    static QColor accentTableColor(int type, bool dark);

    // Darker by `factor` (above 1: black); lighter by `factor` towards
    // white (clamped to 0...1). Alpha is kept.
    static QColor shaded(const QColor& color, double factor);
    static QColor tinted(const QColor& color, double factor);
    // Red, green and blue each differ by less than 10/255.
    static bool similar(const QColor& a, const QColor& b);
    // The contrast of two colours, from 1 (the same) to 21 (black and white).
    static double contrast(const QColor& a, const QColor& b);
    // `color`, darkened (on a light ground) or lightened (on a dark one)
    // as little as it takes to reach `ratio` against `ground`.
    static QColor readableOn(const QColor& color, const QColor& ground, double ratio = 4.5);

    // The palette in use (built light from no defaults until
    // ApplicationLook installs one).
    static const Palette& current();
    static void setCurrent(const Palette& palette);
};

}  // namespace pelorin
