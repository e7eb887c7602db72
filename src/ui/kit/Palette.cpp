/*
 * Derives the application's colours from a few inputs and holds the palette in use. Building
 * starts from fixed light or dark values, then adjusts some of them in small steps until their
 * contrast to a ground is high enough. The order of assignments matters, because derived colours
 * read fields set before them. User defaults are turned into inputs first, and a finished palette
 * is installed by overwriting the shared one.
 */
#include "ui/kit/Palette.h"

#include <algorithm>
#include <cmath>

#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"

namespace pelorin {

namespace {

QColor grey(int n, double alpha = 1.0) {
    QColor c(n, n, n);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

// Each channel through `f` on the 0-255 scale, clamped; alpha kept.
template <class F>
QColor mapChannels(const QColor& color, F f) {
    auto channel = [&](double c) { return std::clamp(f(c * 255.0), 0.0, 255.0) / 255.0; };
    QColor out = QColor::fromRgbF(static_cast<float>(channel(color.redF())),
                                  static_cast<float>(channel(color.greenF())),
                                  static_cast<float>(channel(color.blueF())));
    out.setAlphaF(color.alphaF());
    return out;
}

// The palette is made on the first call, so it does not depend on the order of static
// initialisation. The reference is writable, which is how setCurrent replaces the contents.
Palette& currentPalette() {
    static Palette palette = Palette::build({});
    return palette;
}

}  // namespace

QColor Palette::accentTableColor(int type, bool dark) {
    // Only red and purple have a separate dark value. accentDefault and unknown numbers share the
    // last entry.
    switch (type) {
    case accentBlue: return rgb(10, 96, 254);
    case accentRed: return dark ? rgb(251, 56, 69) : rgb(214, 33, 48);
    case accentOrange: return rgb(243, 109, 23);
    case accentYellow: return rgb(249, 171, 31);
    case accentGreen: return rgb(83, 175, 55);
    case accentPurple: return dark ? rgb(147, 55, 150) : rgb(129, 39, 131);
    case accentPink: return rgb(242, 49, 141);
    default: return rgb(52, 133, 247);
    }
}

QColor Palette::accentFor(const Inputs& inputs) {
    if (inputs.matchSystemAccent) {
        // An invalid system colour counts as black, which is not near the table's blue and so
        // becomes the accent itself.
        const QColor system = inputs.systemAccent.isValid() ? inputs.systemAccent.toRgb() : QColor(Qt::black);
        // A system colour of (15, 100, 250) is within 5 of the table's (10, 96, 254) in each
        // channel, so the result is (52, 133, 247).
        if (similar(system, accentTableColor(accentBlue, false))) return accentTableColor(accentDefault, false);
        return system;
    }
    const bool dark = inputs.useDarkMode || inputs.systemDark;
    return accentTableColor(inputs.accentType, dark);
}

QColor Palette::shaded(const QColor& color, double factor) {
    // The factor is the share taken away: 0.15 turns a channel of 200 into 170. A negative factor
    // changes nothing.
    const double s = factor > 1 ? 0.0 : 1.0 - std::max(factor, 0.0);
    return mapChannels(color, [s](double c) { return c * s; });
}

QColor Palette::tinted(const QColor& color, double factor) {
    // Each channel covers this share of its distance to 255: with 0.5, 55 becomes 155.
    const double t = std::clamp(factor, 0.0, 1.0);
    return mapChannels(color, [t](double c) { return c + t * (255.0 - c); });
}

bool Palette::similar(const QColor& a, const QColor& b) {
    // An invalid colour is similar to nothing, not even to another invalid one.
    if (!a.isValid() || !b.isValid()) return false;
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    constexpr double limit = 10.0 / 255.0;
    return std::abs(x.redF() - y.redF()) < limit && std::abs(x.greenF() - y.greenF()) < limit &&
           std::abs(x.blueF() - y.blueF()) < limit;
}

// This is the WCAG contrast ratio, from relative luminance. The order of the arguments does not
// matter, and alpha is ignored, so a translucent colour is measured as if opaque. The 0.05 terms
// also keep a black colour from causing a division by zero.
double Palette::contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& colour) {
        auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        const QColor c = colour.toRgb();
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor Palette::readableOn(const QColor& color, const QColor& ground, double ratio) {
    const bool darken = ground.lightness() >= 128;
    QColor out = color;
    // Each step starts again from `color`, so the changes do not compound: step 3 is 15 percent,
    // not three cuts of 5. A colour that already reaches the ratio comes back unchanged. Step 20
    // is plain black or white, and the search ends there whatever the ratio.
    for (int step = 1; step <= 20 && contrast(out, ground) < ratio; ++step)
        out = darken ? shaded(color, step * 0.05) : tinted(color, step * 0.05);
    return out;
}

Palette Palette::build(const Inputs& inputs) {
    const bool d = inputs.useDarkMode || inputs.systemDark;
    // A light and a dark grey, or colour, by the appearance.
    auto g = [d](int light, int dark) { return grey(d ? dark : light); };
    Palette p;
    p.dark = d;
    p.controlShadowColor = grey(0);
    p.appBackgroundColor = d ? rgb(23, 23, 26) : grey(255);
    p.appSecondaryPaneBackgroundColor = d ? rgb(30, 30, 32) : grey(250);
    p.appTertiaryPaneBackgroundColor = d ? rgb(35, 35, 37) : grey(237);
    p.statusBarBackgroundColor = d ? grey(60) : grey(25, 0.9);
    p.aboutWindowBackgroundColor = grey(51);
    p.aboutWindowSecondaryBackgroundColor = grey(44);
    p.accentColor = accentFor(inputs);
    p.accentPressedColor = shaded(p.accentColor, 0.15);
    p.accentDeepPressedColor = shaded(p.accentColor, 0.3);
    // A selected row stands out from the list it is in (3:1 against both
    // grounds a list lies on), and its texts read on it.
    p.unemphasizedSelectionBackgroundColor = g(220, 46);
    // Each try starts from the original grey in steps of one percent. In the light look the 250
    // ground is the stricter one, and the search stops at step 34, near grey 145.
    for (int step = 1;
         step <= 80 &&
         (contrast(p.unemphasizedSelectionBackgroundColor, p.appBackgroundColor) < 3 ||
          contrast(p.unemphasizedSelectionBackgroundColor, p.appSecondaryPaneBackgroundColor) < 3);
         ++step)
        p.unemphasizedSelectionBackgroundColor =
            d ? tinted(grey(46), step * 0.01) : shaded(grey(220), step * 0.01);
    p.unemphasizedSelectedRowSeparatorColor = g(255, 0);
    // These two are measured against the selection grey, so they must come after the loop that
    // settles it.
    p.unemphasizedSelectionTextColor = readableOn(grey(120), p.unemphasizedSelectionBackgroundColor);
    p.unemphasizedSelectionDimmedTextColor = readableOn(g(180, 76), p.unemphasizedSelectionBackgroundColor);
    p.emphasizedSelectionTextColor = grey(255);
    p.emphasizedSelectionDimmedTextColor = tinted(p.accentColor, 0.5);
    p.primaryLabelColor = g(0, 235);
    p.secondaryLabelColor = g(115, 140);
    p.tertiaryLabelColor = g(165, 104);
    p.quaternaryLabelColor = g(200, 65);
    p.controlBackgroundColor = g(255, 45);
    p.controlBackgroundPressedColor = g(240, 56);
    p.controlBorderColor = g(165, 84);
    p.controlBorderPressedColor = g(206, 90);
    p.controlDisabledBackgroundColor = g(251, 30);
    p.controlDisabledBorderColor = d ? rgb(43, 44, 46) : grey(203);
    p.freestandingControlStrokeColor = g(100, 115);
    p.freestandingControlStrokePressedColor = grey(65);
    // Code editors follow the look like every other field.
    p.sourceCodeBackgroundColor = d ? rgb(52, 51, 52) : grey(255);
    p.sourceCodeRulerBackgroundColor = g(242, 0);
    p.dragOverlayShapeFillColor = d ? rgb(30, 30, 42) : rgb(231, 240, 252);
    p.dragOverlayShapeBorderColor = g(0, 170);
    p.dragOverlayShapeHighlightedBorderColor = rgb(52, 133, 247);
    p.statusRedFillColor = rgb(250, 86, 84);
    p.statusRedStrokeColor = rgb(219, 68, 68);
    p.statusYellowFillColor = rgb(252, 185, 52);
    p.statusYellowStrokeColor = rgb(216, 151, 41);
    p.statusGreenFillColor = rgb(134, 248, 122);
    p.statusGreenStrokeColor = rgb(76, 175, 67);
    p.statusPurpleFillColor = rgb(166, 110, 215);
    p.statusPurpleStrokeColor = rgb(124, 0, 255);
    // These follow the user's choice alone, not the desktop's colours.
    const bool chosenDark = inputs.useDarkMode;
    p.packageSafeUpdateIconColor = accentTableColor(accentOrange, chosenDark);
    p.packageBreakingUpdateIconColor = accentTableColor(accentRed, chosenDark);
    p.packageInstalledIconColor = accentTableColor(accentGreen, chosenDark);
    p.packageFavoriteIconColor = accentTableColor(accentPink, chosenDark);
    p.packageSearchResultIconColor = rgb(52, 133, 247);
    p.red = accentTableColor(accentRed, chosenDark);
    p.green = accentTableColor(accentGreen, chosenDark);
    p.orange = accentTableColor(accentOrange, chosenDark);
    p.commandButtonIconColor = grey(107);
    // The accent itself stays as chosen; only this fill is darkened, and the text colour it is
    // measured against must already be set. White on the default blue (52, 133, 247) has a
    // contrast of about 3.6, and the third step, about (44, 113, 210), is the first to pass 4.5.
    p.emphasizedSelectionBackgroundColor = p.accentColor;
    for (int step = 1; step <= 20 && contrast(p.emphasizedSelectionTextColor, p.emphasizedSelectionBackgroundColor) < 4.5;
         ++step)
        p.emphasizedSelectionBackgroundColor = shaded(p.accentColor, step * 0.05);
    // Readable on every pane's background, the darkest and the lightest.
    auto onPanes = [&p](const QColor& colour) {
        // In either look both grounds lie on the same side of readableOn's lightness limit, so the
        // second pass moves the colour the same way as the first and does not undo it.
        return readableOn(readableOn(colour, p.appBackgroundColor), p.appTertiaryPaneBackgroundColor);
    };
    p.warningTextColor = onPanes(p.statusYellowStrokeColor);
    p.errorTextColor = onPanes(p.statusRedStrokeColor);
    p.successTextColor = onPanes(p.statusGreenStrokeColor);
    p.linkTextColor = onPanes(p.accentColor);
    // The secondary grey darkened (light) as little as it takes to read on
    // the inspector's ground too.
    p.secondaryLabelColor = onPanes(p.secondaryLabelColor);
    return p;
}

Palette::Inputs Palette::inputsFrom(const UserDefaults& defaults, bool systemDark, QColor systemAccent) {
    Inputs inputs;
    inputs.useDarkMode = defaults.boolForKey(DefaultsKeys::useDarkMode);
    inputs.systemDark = systemDark;
    const auto type = defaults.integerForKey(DefaultsKeys::accentColorType);
    // The range is checked before the cast to int: -1 or 8 becomes accentDefault, while 0 to 7 are
    // kept.
    inputs.accentType = type < 0 || type > accentPink ? accentDefault : static_cast<int>(type);
    inputs.matchSystemAccent = defaults.boolForKey(DefaultsKeys::matchSystemAccentColor);
    inputs.systemAccent = systemAccent;
    return inputs;
}

const Palette& Palette::current() { return currentPalette(); }

// The shared object is overwritten in place, so references obtained from current() see the new
// colours, while colours copied out earlier keep their old values.
void Palette::setCurrent(const Palette& palette) { currentPalette() = palette; }

}  // namespace pelorin
