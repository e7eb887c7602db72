/*
 * Checks the colours Palette::build derives from plain inputs, then that ApplicationLook carries
 * them into a running application. Colours are compared as the strings text() makes, so a failure
 * prints readable numbers. The Palette tests mostly build values of their own and leave no state
 * behind. The ApplicationLook test instead goes through UserDefaults, the default notification
 * center, Palette::current() and the QApplication palette, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "ui/kit/ApplicationLook.h"
#include "ui/kit/Palette.h"

namespace pelorin {
namespace {

// "r,g,b" or "r,g,b,alpha-in-percent" when not opaque.
std::string text(const QColor& c) {
    // An invalid QColor has zero red, green and blue and full alpha, so it prints as "0,0,0", the
    // same as opaque black.
    std::string s = std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
    // The suffix depends on the 8-bit alpha, while the percentage is rounded from the fraction: an
    // alpha set to 0.5 prints as "50" even though it is not exactly half in 8 bits.
    if (c.alpha() != 255) s += "," + std::to_string(qRound(c.alphaF() * 100));
    return s;
}

// The expected values are literals rather than calls into Palette, so a changed colour shows up
// here even if the code that derives it is consistent with itself. The dark palette is asked for
// with `useDarkMode` and the default accent.
TEST(PaletteTest, FixedColoursLightAndDark) {
    const Palette light = Palette::build({});
    const Palette dark = Palette::build({.useDarkMode = true});
    struct Row {
        const char* field;
        // A pointer to member lets one row read the same field from both palettes; the name beside
        // it serves only the failure trace.
        QColor Palette::*member;
        const char* light;
        const char* dark;
    } rows[] = {
        {"controlShadowColor", &Palette::controlShadowColor, "0,0,0", "0,0,0"},
        {"appBackgroundColor", &Palette::appBackgroundColor, "255,255,255", "23,23,26"},
        {"appSecondaryPaneBackgroundColor", &Palette::appSecondaryPaneBackgroundColor, "250,250,250",
         "30,30,32"},
        {"appTertiaryPaneBackgroundColor", &Palette::appTertiaryPaneBackgroundColor, "237,237,237",
         "35,35,37"},
        {"statusBarBackgroundColor", &Palette::statusBarBackgroundColor, "25,25,25,90", "60,60,60"},
        {"aboutWindowBackgroundColor", &Palette::aboutWindowBackgroundColor, "51,51,51", "51,51,51"},
        {"aboutWindowSecondaryBackgroundColor", &Palette::aboutWindowSecondaryBackgroundColor, "44,44,44",
         "44,44,44"},
        {"accentColor", &Palette::accentColor, "52,133,247", "52,133,247"},
        {"accentPressedColor", &Palette::accentPressedColor, "44,113,210", "44,113,210"},
        {"accentDeepPressedColor", &Palette::accentDeepPressedColor, "36,93,173", "36,93,173"},
        // Darkened (light) or lightened (dark) from 220 and 46 until a selected
        // row stands out 3:1 from the lists' grounds; its texts follow.
        {"unemphasizedSelectionBackgroundColor", &Palette::unemphasizedSelectionBackgroundColor,
         "145,145,145", "105,105,105"},
        {"unemphasizedSelectedRowSeparatorColor", &Palette::unemphasizedSelectedRowSeparatorColor,
         "255,255,255", "0,0,0"},
        {"unemphasizedSelectionTextColor", &Palette::unemphasizedSelectionTextColor, "42,42,42",
         "235,235,235"},
        {"unemphasizedSelectionDimmedTextColor", &Palette::unemphasizedSelectionDimmedTextColor, "36,36,36",
         "237,237,237"},
        {"emphasizedSelectionTextColor", &Palette::emphasizedSelectionTextColor, "255,255,255",
         "255,255,255"},
        {"emphasizedSelectionDimmedTextColor", &Palette::emphasizedSelectionDimmedTextColor, "154,194,251",
         "154,194,251"},
        {"primaryLabelColor", &Palette::primaryLabelColor, "0,0,0", "235,235,235"},
        // Darkened from 115 so that it reads on the inspector's 237 too.
        {"secondaryLabelColor", &Palette::secondaryLabelColor, "104,104,104", "140,140,140"},
        {"tertiaryLabelColor", &Palette::tertiaryLabelColor, "165,165,165", "104,104,104"},
        {"quaternaryLabelColor", &Palette::quaternaryLabelColor, "200,200,200", "65,65,65"},
        {"controlBackgroundColor", &Palette::controlBackgroundColor, "255,255,255", "45,45,45"},
        {"controlBackgroundPressedColor", &Palette::controlBackgroundPressedColor, "240,240,240", "56,56,56"},
        {"controlBorderColor", &Palette::controlBorderColor, "165,165,165", "84,84,84"},
        {"controlBorderPressedColor", &Palette::controlBorderPressedColor, "206,206,206", "90,90,90"},
        {"controlDisabledBackgroundColor", &Palette::controlDisabledBackgroundColor, "251,251,251",
         "30,30,30"},
        {"controlDisabledBorderColor", &Palette::controlDisabledBorderColor, "203,203,203", "43,44,46"},
        {"freestandingControlStrokeColor", &Palette::freestandingControlStrokeColor, "100,100,100",
         "115,115,115"},
        {"freestandingControlStrokePressedColor", &Palette::freestandingControlStrokePressedColor, "65,65,65",
         "65,65,65"},
        {"sourceCodeBackgroundColor", &Palette::sourceCodeBackgroundColor, "255,255,255", "52,51,52"},
        {"sourceCodeRulerBackgroundColor", &Palette::sourceCodeRulerBackgroundColor, "242,242,242", "0,0,0"},
        {"dragOverlayShapeFillColor", &Palette::dragOverlayShapeFillColor, "231,240,252", "30,30,42"},
        {"dragOverlayShapeBorderColor", &Palette::dragOverlayShapeBorderColor, "0,0,0", "170,170,170"},
        {"dragOverlayShapeHighlightedBorderColor", &Palette::dragOverlayShapeHighlightedBorderColor,
         "52,133,247", "52,133,247"},
        {"statusRedFillColor", &Palette::statusRedFillColor, "250,86,84", "250,86,84"},
        {"statusRedStrokeColor", &Palette::statusRedStrokeColor, "219,68,68", "219,68,68"},
        {"statusYellowFillColor", &Palette::statusYellowFillColor, "252,185,52", "252,185,52"},
        {"statusYellowStrokeColor", &Palette::statusYellowStrokeColor, "216,151,41", "216,151,41"},
        {"statusGreenFillColor", &Palette::statusGreenFillColor, "134,248,122", "134,248,122"},
        {"statusGreenStrokeColor", &Palette::statusGreenStrokeColor, "76,175,67", "76,175,67"},
        {"statusPurpleFillColor", &Palette::statusPurpleFillColor, "166,110,215", "166,110,215"},
        {"statusPurpleStrokeColor", &Palette::statusPurpleStrokeColor, "124,0,255", "124,0,255"},
        {"packageSafeUpdateIconColor", &Palette::packageSafeUpdateIconColor, "243,109,23", "243,109,23"},
        {"packageBreakingUpdateIconColor", &Palette::packageBreakingUpdateIconColor, "214,33,48",
         "251,56,69"},
        {"packageInstalledIconColor", &Palette::packageInstalledIconColor, "83,175,55", "83,175,55"},
        {"packageFavoriteIconColor", &Palette::packageFavoriteIconColor, "242,49,141", "242,49,141"},
        {"packageSearchResultIconColor", &Palette::packageSearchResultIconColor, "52,133,247", "52,133,247"},
        {"red", &Palette::red, "214,33,48", "251,56,69"},
        {"green", &Palette::green, "83,175,55", "83,175,55"},
        {"orange", &Palette::orange, "243,109,23", "243,109,23"},
        {"commandButtonIconColor", &Palette::commandButtonIconColor, "107,107,107", "107,107,107"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(text(light.*row.member), row.light);
        EXPECT_EQ(text(dark.*row.member), row.dark);
    }
    // The shadow's geometry and strength do not depend on the appearance, so both palettes are
    // held to the same numbers.
    for (const Palette* p : {&light, &dark}) {
        EXPECT_EQ(p->controlShadowOffset, QSizeF(0, 0.5));
        EXPECT_DOUBLE_EQ(p->controlShadowRadius, 0.75);
        EXPECT_DOUBLE_EQ(p->controlShadowOpacity, 0.28);
    }
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
}

// Takes build() through the accent types, the system accent and the two ways of becoming dark. A
// dark desktop alone makes `dark` true but leaves the reds at their light value: "purple dark
// desktop" expects dark with red 214,33,48, where "red dark", which sets `useDarkMode`, expects
// 251,56,69.
TEST(PaletteTest, AccentChoicesAndTheDarkTest) {
    struct Case {
        const char* name;
        // With `matchSystemAccent` set, the system accent wins over `accentType`: type 2 would
        // give 214,33,48, but a system accent of 20,160,80 is used as it is. One within a few
        // steps of the table's blue, such as 12,100,250 against 10,96,254, gives the default
        // accent 52,133,247 instead.
        Palette::Inputs inputs;
        const char* accent;
        bool dark;
        const char* red;  // follows "useDarkMode" alone
    } cases[] = {
        {"default", {}, "52,133,247", false, "214,33,48"},
        {"out of range high", {.accentType = 8}, "52,133,247", false, "214,33,48"},
        {"out of range low", {.accentType = -1}, "52,133,247", false, "214,33,48"},
        {"blue", {.accentType = 1}, "10,96,254", false, "214,33,48"},
        {"red light", {.accentType = 2}, "214,33,48", false, "214,33,48"},
        {"red dark", {.useDarkMode = true, .accentType = 2}, "251,56,69", true, "251,56,69"},
        {"purple dark desktop", {.systemDark = true, .accentType = 6}, "147,55,150", true, "214,33,48"},
        {"pink", {.accentType = 7}, "242,49,141", false, "214,33,48"},
        {"system accent near the table's blue",
         {.accentType = 2, .matchSystemAccent = true, .systemAccent = QColor(12, 100, 250)}, "52,133,247", false,
         "214,33,48"},
        {"system accent of its own",
         {.accentType = 2, .matchSystemAccent = true, .systemAccent = QColor(20, 160, 80)}, "20,160,80", false,
         "214,33,48"},
        {"system accent unknown", {.matchSystemAccent = true}, "0,0,0", false, "214,33,48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Palette p = Palette::build(c.inputs);
        EXPECT_EQ(text(p.accentColor), c.accent);
        EXPECT_EQ(p.dark, c.dark);
        EXPECT_EQ(text(p.red), c.red);
        // The icon for breaking updates shares its value with `red`, so it must not follow the
        // accent or the desktop's appearance either.
        EXPECT_EQ(text(p.packageBreakingUpdateIconColor), c.red);
    }
    UserDefaults defaults;
    // A stored number outside the table is already replaced when the defaults are read. The cases
    // with 8 and -1 above skip that step and show that build() copes with such numbers by itself.
    defaults.set(DefaultsKeys::accentColorType, 99);
    EXPECT_EQ(Palette::inputsFrom(defaults, false, {}).accentType, Palette::accentDefault);
    defaults.set(DefaultsKeys::accentColorType, 5);
    defaults.set(DefaultsKeys::useDarkMode, true);
    // Both keys are set before the inputs are read again, because the result is a snapshot: the
    // earlier call saw 99 and no dark mode.
    const auto inputs = Palette::inputsFrom(defaults, false, {});
    EXPECT_EQ(inputs.accentType, Palette::accentGreen);
    EXPECT_TRUE(inputs.useDarkMode);
}

// Shading moves each channel towards 0 and tinting towards 255 by the given fraction, which is
// held to 0 to 1. Shading 50 by 0.15 gives 42.5, rounded to 43; tinting 100 by 0.5 adds half of
// 155 and gives 177.5, rounded to 178.
TEST(PaletteTest, ShadeTintAndSimilarity) {
    QColor half(100, 200, 50);
    // Half transparent on purpose: the trailing 50 in each expected string shows that shading and
    // tinting leave alpha alone, even at full black or white.
    half.setAlphaF(0.5f);
    struct Case {
        const char* name;
        QColor result;
        const char* expected;
    } cases[] = {
        {"shade 0.15", Palette::shaded(half, 0.15), "85,170,43,50"},
        {"shade 0 keeps", Palette::shaded(half, 0), "100,200,50,50"},
        {"shade below 0 keeps", Palette::shaded(half, -3), "100,200,50,50"},
        {"shade 1 is black", Palette::shaded(half, 1), "0,0,0,50"},
        {"shade above 1 is black", Palette::shaded(half, 1.5), "0,0,0,50"},
        {"tint 0.5", Palette::tinted(half, 0.5), "178,228,153,50"},
        {"tint above 1 is white", Palette::tinted(half, 2), "255,255,255,50"},
        {"tint below 0 keeps", Palette::tinted(half, -1), "100,200,50,50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.result), c.expected);
    }
    // Every channel may differ by 9 and the colours still count as similar, but 10 in red alone is
    // too much. Invalid colours are not similar even to each other, so a missing colour cannot
    // pass for a match.
    EXPECT_TRUE(Palette::similar(QColor(10, 96, 254), QColor(19, 87, 245)));
    EXPECT_FALSE(Palette::similar(QColor(10, 96, 254), QColor(20, 96, 254)));
    EXPECT_FALSE(Palette::similar(QColor(), QColor()));
}

// What is written in the colours made to read does, for every accent
// choice, light and dark; the rest of the palette is left as it is.
TEST(PaletteTest, TextColoursReadOnTheirGrounds) {
    for (bool dark : {false, true}) {
        // Walks the accent types as consecutive integers, so a type added after accentPink is not
        // covered until this bound moves.
        for (int accent = Palette::accentDefault; accent <= Palette::accentPink; ++accent) {
            const Palette p = Palette::build({.useDarkMode = dark, .accentType = accent});
            const std::string where = std::string(dark ? "dark" : "light") + " accent " + std::to_string(accent);
            // 4.5:1 is the least contrast WCAG level AA asks for text of normal size. The limit of
            // 5.5 in the last branch catches the opposite mistake, a fill darkened much further
            // than the text needs.
            EXPECT_GE(Palette::contrast(p.emphasizedSelectionTextColor, p.emphasizedSelectionBackgroundColor), 4.5)
                << where << " " << text(p.emphasizedSelectionBackgroundColor);
            // Only as dark as it needs to be: an accent that reads stays.
            if (Palette::contrast(p.emphasizedSelectionTextColor, p.accentColor) >= 4.5)
                EXPECT_EQ(text(p.emphasizedSelectionBackgroundColor), text(p.accentColor)) << where;
            else
                EXPECT_LT(Palette::contrast(p.emphasizedSelectionTextColor, p.emphasizedSelectionBackgroundColor), 5.5)
                    << where;
            // Each ink is checked on each ground, 18 pairs for a palette, because one that reads
            // on the lightest pane can still fail on a greyer one.
            for (QColor Palette::*ground : {&Palette::appBackgroundColor, &Palette::appSecondaryPaneBackgroundColor,
                                            &Palette::appTertiaryPaneBackgroundColor}) {
                for (QColor Palette::*ink : {&Palette::primaryLabelColor, &Palette::secondaryLabelColor,
                                             &Palette::warningTextColor, &Palette::errorTextColor,
                                             &Palette::successTextColor, &Palette::linkTextColor})
                    EXPECT_GE(Palette::contrast(p.*ink, p.*ground), 4.5)
                        << where << " " << text(p.*ink) << " on " << text(p.*ground);
            }
            // Only the selection's fill is adjusted for reading; the accent itself must stay
            // exactly the table's colour.
            EXPECT_EQ(text(p.accentColor), text(Palette::accentTableColor(accent, dark)));
        }
    }
    struct Case {
        QColor a, b;
        double ratio;
    } cases[] = {{Qt::black, Qt::white, 21}, {Qt::white, Qt::white, 1}, {QColor(165, 165, 165), Qt::white, 2.46}};
    // The ratio is that of the two relative luminances, each with 0.05 added, the lighter on top:
    // white on black gives 1.05 / 0.05 = 21, and equal colours give 1. Grey 165 has a luminance of
    // about 0.376, so white on it gives 1.05 / 0.426, or 2.46.
    for (const Case& c : cases) EXPECT_NEAR(Palette::contrast(c.a, c.b), c.ratio, 0.01);
    // Made readable by as little darkening or lightening as it takes.
    const QColor yellow(216, 151, 41);
    // This yellow has a contrast of only about 2.5 with white, so it has to be darkened. On the
    // dark ground 23,23,26 it reaches about 7 and must come back unchanged.
    EXPECT_GE(Palette::contrast(Palette::readableOn(yellow, Qt::white), Qt::white), 4.5);
    EXPECT_LT(Palette::readableOn(yellow, Qt::white).lightness(), yellow.lightness());
    EXPECT_EQ(Palette::readableOn(yellow, QColor(23, 23, 26)), yellow);
}

TEST(ApplicationLookTest, TheDarkModeDefaultRepaintsTheApplicationLive) {
    // Declared before `look`, which is built on it, so that it is destroyed after it.
    UserDefaults defaults;
    int announced = 0;
    // Observes before `look` exists and counts by reference, so `announced` has to outlive the
    // observation; locals are destroyed in reverse order, which sees to that.
    auto observation = NotificationCenter::defaultCenter().observe(
        ApplicationLook::kDidChangeAppearanceNotification, nullptr, [&](const Notification&) { ++announced; });
    // Nothing more is called on `look` before the style and palette are checked, so its
    // construction alone has to put them in place.
    ApplicationLook look(defaults);
    EXPECT_FALSE(look.isDark());
    // Fusion, its scroll bars drawn in the palette's colours.
    const auto* proxy = qobject_cast<const QProxyStyle*>(QApplication::style());
    // An assertion that ends the test, since the next line dereferences the pointer.
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name().toLower(), "fusion");
    // Has no palette of its own, so it shows what the application hands down. The same widget is
    // kept through every change below, which is what makes this a test of live repainting.
    QWidget widget;
    EXPECT_EQ(text(widget.palette().color(QPalette::Window)), "255,255,255");
    // Selections are filled with the accent darkened until white reads on it.
    EXPECT_EQ(text(widget.palette().color(QPalette::Highlight)),
              text(Palette::current().emphasizedSelectionBackgroundColor));
    // Compared loosely because the fill is found by contrast, not by a fixed fraction. Shading
    // 52,133,247 by 0.15 gives 44,113,210, and each channel may be up to 9 away from that.
    EXPECT_TRUE(Palette::similar(Palette::current().emphasizedSelectionBackgroundColor,
                                 Palette::shaded(QColor(52, 133, 247), 0.15)));

    // Drops whatever was announced during construction, so that the counts below cover the changes
    // of the defaults alone.
    announced = 0;
    // The change takes effect before set() returns: the look, the announcement and
    // Palette::current() are checked without running the event loop. The widget's palette is read
    // only after pending events have been processed.
    defaults.set(DefaultsKeys::useDarkMode, true);
    EXPECT_TRUE(look.isDark());
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(text(Palette::current().appBackgroundColor), "23,23,26");
    QApplication::processEvents();
    EXPECT_EQ(text(widget.palette().color(QPalette::Window)), "23,23,26");
    EXPECT_EQ(text(widget.palette().color(QPalette::WindowText)), "235,235,235");
    // The disabled text matches the dark tertiary label, and the inactive highlight below it
    // matches the dark unemphasized selection, as listed in the first test.
    EXPECT_EQ(text(widget.palette().color(QPalette::Disabled, QPalette::Text)), "104,104,104");
    EXPECT_EQ(text(widget.palette().color(QPalette::Inactive, QPalette::Highlight)), "105,105,105");

    // The same value again, or another key, rebuilds nothing.
    defaults.set(DefaultsKeys::useDarkMode, true);
    defaults.set(DefaultsKeys::accentColorType, 2);
    EXPECT_EQ(announced, 1);
    // Removing the key counts as a change too, since the value falls back from true to light, and
    // it announces once more.
    defaults.remove(DefaultsKeys::useDarkMode);
    EXPECT_FALSE(look.isDark());
    EXPECT_EQ(announced, 2);
    // The highlight expected below is the red accent undarkened, because white already reads on it
    // at more than 4.5:1.
    QApplication::processEvents();
    // The accent choice took effect with that rebuild.
    EXPECT_EQ(text(widget.palette().color(QPalette::Highlight)), "214,33,48");
}

}  // namespace
}  // namespace pelorin
