/*
 * Combines the user's dark mode setting with the desktop's scheme and accent into one Palette and
 * puts it in force for the whole application. The constructor reads the desktop's colours,
 * installs the style, builds a first palette, and then listens to the setting and to the desktop
 * scheme; a real change in either ends in rebuild(). That sets the shared Palette, then the Qt
 * palette derived from it, and posts the notification last, so observers find the new colours in
 * place. LookStyle asks for Palette::current() whenever it draws and so holds no colours of its
 * own.
 */
#include "ui/kit/ApplicationLook.h"

#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QToolBar>

#include <algorithm>
#include <utility>

#include "platform/DesktopColorScheme.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Subscription.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"

namespace pelorin {

namespace {

// Fusion, with scroll bars whose thumb stands out from its track in
// either look: the track is the ground it lies on, the thumb a rounded bar
// in the secondary label colour (the primary one while held).
class LookStyle : public QProxyStyle {
  public:
    // Counted once for each side, so a titled button grows by 16 in width.
    static constexpr int kPushButtonSidePadding = 8;

    // The proxy takes ownership of the Fusion style it wraps.
    LookStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    // Push buttons with a title keep some room at its sides: Fusion's own
    // margin lets a title such as "Build Project" run almost to the edges.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        // Fusion's size comes first and is only widened, so the height stays its own and buttons
        // without text keep their size.
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type == CT_PushButton)
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option); button && !button->text.isEmpty())
                size.rwidth() += 2 * kPushButtonSidePadding;
        return size;
    }

    // The dividers between the window's panes: a thin line of the border
    // colour, drawn from the palette in force.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element != CE_Splitter) return QProxyStyle::drawControl(element, option, painter, widget);
        QColor divider = Palette::current().controlBorderColor;
        divider.setAlphaF(0.45);
        // The divider colour is translucent, so the window colour is laid down first; otherwise
        // the line would blend with whatever was painted there before.
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        painter->fillRect(option->rect, divider);
    }

    // Check boxes, radio buttons and text fields as Fusion draws them,
    // framed in the secondary label colour: Fusion's frame, a shade of the
    // ground, does not stand out from a dark one (a focused field keeps
    // the focus colour). The chosen button of a tool bar (a window's
    // pages) lies on the selection colour, which stands out from the bar.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const Palette& colours = Palette::current();
        const bool enabled = option->state & State_Enabled;
        // Only buttons whose direct parent is the tool bar match; one nested in another container
        // keeps Fusion's panel. The early return keeps Fusion's own panel from being drawn as
        // well.
        if (element == PE_PanelButtonTool && option->state & State_On && widget &&
            qobject_cast<const QToolBar*>(widget->parentWidget())) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(colours.unemphasizedSelectionBackgroundColor);
            painter->drawRoundedRect(QRectF(option->rect), 4, 4);
            painter->restore();
            return;
        }
        // Fusion draws everything first, and the frames below go on top of it. Indicators
        // therefore keep their check marks and dots, and elements not named below are left as they
        // are.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_FrameLineEdit) {
            // Leaves Fusion's focus frame visible instead of covering it with the label colour.
            if (option->state & State_HasFocus && enabled) return;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(enabled ? colours.secondaryLabelColor : colours.tertiaryLabelColor, 1));
            // A pen 1 wide is centred on its path. Moving the path in by half a unit puts the
            // stroke on the outermost row of pixels, where it stays sharp and inside the
            // rectangle.
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            painter->restore();
            return;
        }
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(enabled ? colours.secondaryLabelColor : colours.tertiaryLabelColor, 1));
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(box);
        else
            painter->drawRoundedRect(box, 2, 2);
        painter->restore();
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // The cast gives null for options that are not slider options. Other controls, and a
        // scroll bar without such an option, are left to Fusion.
        if (control != CC_ScrollBar || !bar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
        const Palette& colours = Palette::current();
        painter->save();
        painter->fillRect(bar->rect, bar->palette.color(QPalette::Window));
        // The geometry still comes from Fusion, since only the drawing is replaced; the painted
        // thumb thus stays where the style's own hit testing expects it.
        const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        // When minimum and maximum are equal there is nothing to scroll, and only the track is
        // painted.
        if (thumb.isValid() && bar->maximum > bar->minimum) {
            // Both conditions are needed: the thumb must be the active part and the bar pressed,
            // so pressing a step arrow does not highlight the thumb.
            const bool held = bar->activeSubControls & SC_ScrollBarSlider && bar->state & State_Sunken;
            const QRectF shape = QRectF(thumb).adjusted(2.5, 2.5, -2.5, -2.5);
            // Half the shorter side rounds the ends fully in either orientation. A thumb 16 wide
            // and 60 high becomes 11 by 55 after the inset, with a radius of 5.5.
            const qreal radius = std::min(shape.width(), shape.height()) / 2;
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(held ? colours.primaryLabelColor : colours.secondaryLabelColor);
            painter->drawRoundedRect(shape, radius, radius);
        }
        // The step arrows, where the style has them.
        for (auto [part, arrow] : {std::pair{SC_ScrollBarSubLine, bar->orientation == Qt::Horizontal ? PE_IndicatorArrowLeft
                                                                                                        : PE_IndicatorArrowUp},
                                   std::pair{SC_ScrollBarAddLine, bar->orientation == Qt::Horizontal ? PE_IndicatorArrowRight
                                                                                                        : PE_IndicatorArrowDown}}) {
            const QRect area = subControlRect(CC_ScrollBar, bar, part, widget);
            // A style without step arrows gives an empty area here.
            if (area.isEmpty()) continue;
            // The option passed in is const, so a copy takes the changed rectangle and colours. It
            // carries only the plain QStyleOption part, not the slider's fields.
            QStyleOption arrowOption(*bar);
            arrowOption.rect = area.adjusted(3, 3, -3, -3);
            // Both text roles get the colour, so the arrow has it whichever of the two the base
            // style draws with.
            arrowOption.palette.setColor(QPalette::ButtonText, colours.secondaryLabelColor);
            arrowOption.palette.setColor(QPalette::WindowText, colours.secondaryLabelColor);
            QProxyStyle::drawPrimitive(arrow, &arrowOption, painter, widget);
        }
        painter->restore();
    }
};

}  // namespace

// What the look remembers between rebuilds. The constructor fills it by position, so a field added
// or moved here needs the same change in that initializer.
struct ApplicationLook::State {
    // Held by reference and read again on each rebuild, so the defaults must outlive the look.
    UserDefaults& defaults;
    // The desktop's colours as they were before ours replaced them.
    bool paletteDark = false;
    // Dark by the portal's word when it has one, else by those colours.
    bool systemDark = false;
    // Read once at construction; a later change of the desktop scheme does not refresh it.
    QColor systemAccent;
    // The setting the current palette was built with, used to ignore writes that do not change it.
    bool rememberedUseDarkMode = false;
    Subscription observation;
    std::unique_ptr<DesktopColorScheme> scheme;
};

ApplicationLook::ApplicationLook(UserDefaults& defaults, QObject* parent, const std::string& colorSchemeBus)
    : QObject(parent), s_(std::make_unique<State>(State{defaults, false, false, {}, false, {}, nullptr})) {
    // Must be read before the style and palette are replaced below; afterwards this call would
    // return our colours instead of the desktop's.
    const QPalette system = QGuiApplication::palette();
    // Lightness runs from 0 to 255, so a window grey of 40 counts as dark and one of 240 as light.
    s_->paletteDark = system.color(QPalette::Window).lightness() < 128;
    s_->systemDark = s_->paletteDark;
    s_->systemAccent = system.color(QPalette::Highlight);
    // The application takes ownership of the style.
    QApplication::setStyle(new LookStyle);
    s_->rememberedUseDarkMode = defaults.boolForKey(DefaultsKeys::useDarkMode);
    // Builds from the desktop palette alone, before the scheme watcher exists, so colours are in
    // force without waiting for its answer.
    rebuild();
    // On the main thread the change is applied at once; from other threads it is queued. With
    // `this` as the context object, Qt discards a queued call if the look is destroyed first.
    s_->observation = defaults.observe(DefaultsKeys::useDarkMode, [this](const std::string&, const Value&) {
        // Observers run on the writing thread; the palette changes on the
        // main thread only.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Reads the setting afresh rather than using the observed value, so late calls act
                // on the latest state. If another thread writes true and then false before the
                // main loop runs, both calls see false and nothing is rebuilt.
                const bool now = s_->defaults.boolForKey(DefaultsKeys::useDarkMode);
                if (now == s_->rememberedUseDarkMode) return;
                s_->rememberedUseDarkMode = now;
                rebuild();
            },
            MainLoop::isMain() ? Qt::DirectConnection : Qt::QueuedConnection);
    });

    s_->scheme = std::make_unique<DesktopColorScheme>(
        [this](DesktopColorScheme::Preference preference) {
            // Without a preference the answer returns to the palette seen at startup, not to the
            // last preference. On a light desktop, dark followed by none goes dark and then light
            // again.
            const bool dark = preference == DesktopColorScheme::Preference::none
                                  ? s_->paletteDark
                                  : preference == DesktopColorScheme::Preference::dark;
            if (dark == s_->systemDark) return;
            s_->systemDark = dark;
            rebuild();
        },
        colorSchemeBus);
}

// Ends the observation first, since its callback uses this object and its state.
ApplicationLook::~ApplicationLook() { s_->observation.cancel(); }

// Tells what is in force now, which also depends on the user's defaults; systemDark() tells only
// what the desktop asks for, so the two can differ.
bool ApplicationLook::isDark() const { return Palette::current().dark; }

bool ApplicationLook::systemDark() const { return s_->systemDark; }

// Builds a whole new palette from the present inputs and posts even if the result is the same. The
// callers therefore check for a change first.
void ApplicationLook::rebuild() {
    const Palette palette = Palette::build(Palette::inputsFrom(s_->defaults, s_->systemDark, s_->systemAccent));
    Palette::setCurrent(palette);
    QApplication::setPalette(qtPalette(palette));
    NotificationCenter::defaultCenter().post(kDidChangeAppearanceNotification, this);
}

QPalette ApplicationLook::qtPalette(const Palette& p) {
    QPalette q;
    // Gives all three groups the active colours, then the lines after the loop replace those that
    // differ for inactive and disabled widgets. Those lines must stay after it, or the loop would
    // overwrite them.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        q.setColor(group, QPalette::Window, p.appBackgroundColor);
        q.setColor(group, QPalette::WindowText, p.primaryLabelColor);
        q.setColor(group, QPalette::Base, p.controlBackgroundColor);
        q.setColor(group, QPalette::AlternateBase, p.appSecondaryPaneBackgroundColor);
        q.setColor(group, QPalette::Text, p.primaryLabelColor);
        q.setColor(group, QPalette::Button, p.controlBackgroundColor);
        q.setColor(group, QPalette::ButtonText, p.primaryLabelColor);
        q.setColor(group, QPalette::BrightText, p.emphasizedSelectionTextColor);
        q.setColor(group, QPalette::Light, p.controlBackgroundColor);
        q.setColor(group, QPalette::Midlight, p.controlBackgroundPressedColor);
        q.setColor(group, QPalette::Mid, p.controlBorderPressedColor);
        q.setColor(group, QPalette::Dark, p.controlBorderColor);
        q.setColor(group, QPalette::Shadow, p.controlShadowColor);
        q.setColor(group, QPalette::Highlight, p.emphasizedSelectionBackgroundColor);
        q.setColor(group, QPalette::HighlightedText, p.emphasizedSelectionTextColor);
        q.setColor(group, QPalette::Link, p.linkTextColor);
        q.setColor(group, QPalette::LinkVisited, p.accentPressedColor);
        q.setColor(group, QPalette::ToolTipBase, p.appTertiaryPaneBackgroundColor);
        q.setColor(group, QPalette::ToolTipText, p.primaryLabelColor);
        q.setColor(group, QPalette::PlaceholderText, p.tertiaryLabelColor);
    }
    // A window in the background shows its selection unemphasized.
    q.setColor(QPalette::Inactive, QPalette::Highlight, p.unemphasizedSelectionBackgroundColor);
    // Goes with the highlight set above: the text colour meant for the emphasized selection is
    // replaced along with its background.
    q.setColor(QPalette::Inactive, QPalette::HighlightedText, p.primaryLabelColor);
    // Dims the three roles that carry ordinary text. Placeholder text already has this colour in
    // every group.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        q.setColor(QPalette::Disabled, role, p.tertiaryLabelColor);
    }
    // Fields and buttons get their own disabled ground and border, while the window colour stays
    // the same as for enabled widgets.
    q.setColor(QPalette::Disabled, QPalette::Base, p.controlDisabledBackgroundColor);
    q.setColor(QPalette::Disabled, QPalette::Button, p.controlDisabledBackgroundColor);
    q.setColor(QPalette::Disabled, QPalette::Dark, p.controlDisabledBorderColor);
    q.setColor(QPalette::Disabled, QPalette::Highlight, p.unemphasizedSelectionBackgroundColor);
    return q;
}

}  // namespace pelorin
