// The gallery's buttons: every drawn button of the kit in each state its
// drawing tells apart.
#include <QPainter>
#include <QWidget>

#include "ui/kit/CheckShapeLayer.h"
#include "ui/kit/ChevronLayer.h"
#include "ui/kit/CommandButton.h"
#include "ui/kit/CopyToClipboardButton.h"
#include "ui/kit/DrawnControl.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/LockButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PillButton.h"
#include "ui/kit/PlusShapeLayer.h"
#include "ui/kit/PreviewButton.h"
#include "ui/kit/RotatingButton.h"
#include "ui/kit/ServerButton.h"
#include "ui/kit/ShieldCheckboxButton.h"
#include "ui/kit/ShieldShapeLayer.h"
#include "ui/kit/VerticallyCenteredTextLayer.h"
#include "ui/testing/Gallery.h"

namespace pelorin::gallery {

namespace {

// A swatch that paints a shape layer the way its owning control would.
class LayerSwatch : public QWidget {
public:
    // The swatch belongs to `parent` through Qt's widget tree, so the builders hand out a bare
    // pointer and never delete it.
    LayerSwatch(QSize size, std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent), paint_(std::move(paint)) {
        // Fixed, because the paint functions place their layers at absolute coordinates worked out
        // for just this size; a layout that stretched the swatch would put them off centre.
        setFixedSize(size);
    }

protected:
    // Each paint starts with a new painter, so what a function does to it, such as the cross's
    // rotation, is gone by the next paint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_(painter);
    }

private:
    // Runs at every paint, long after the builder that made it has returned, so it may capture
    // only by value.
    std::function<void(QPainter&)> paint_;
};

// Pressed, off the main window, or disabled, as the state's label says.
struct Look {
    // The defaults are the ordinary look: `{}` in a table row means not pressed, in the main
    // window and enabled, and a row names only the fields that differ.
    bool down = false;
    bool mainWindow = true;
    bool enabled = true;
};

// Puts a button into the given look and returns it with its own type, so that a builder can make,
// style and list it in one expression. The look is set directly, without mouse events or a real
// window change. No row asks for pressed and disabled together.
template <class Button>
Button* styled(Button* button, Look look) {
    button->setDown(look.down);
    button->setEnabled(look.enabled);
    // Written only for the look off the main window; otherwise the property is left untouched on
    // the button.
    if (!look.mainWindow) button->setProperty(DrawnControl::mainWindowProperty, false);
    return button;
}

// The layers are not widgets, so each one is built and painted inside a swatch's paint function.
// Colours are read from the palette there, not when the swatch is made, so a repaint after a
// palette change takes the new ones.
std::vector<GalleryItem> shapeLayers(QWidget* parent) {
    std::vector<GalleryItem> items;
    items.push_back({"plus", new LayerSwatch(
                                 {20, 20},
                                 [](QPainter& p) {
                                     PlusShapeLayer plus(11);
                                     // Centres the plus: 4.5 + 11 + 4.5 = 20, the swatch's side.
                                     plus.frame.moveTo(4.5, 4.5);
                                     plus.strokeColor = Palette::current().secondaryLabelColor;
                                     plus.paint(p);
                                 },
                                 parent)});
    items.push_back({"cross", new LayerSwatch(
                                  {20, 20},
                                  [](QPainter& p) {
                                      PlusShapeLayer plus(11);
                                      plus.frame.moveTo(4.5, 4.5);
                                      plus.strokeColor = Palette::current().secondaryLabelColor;
                                      // The cross is the same plus turned by 45 degrees about the
                                      // swatch's centre. The painter applies the last call first:
                                      // (10, 10) moves to the origin, turns there and moves back.
                                      // Without the two translations the turn would be about the
                                      // top left corner and carry the shape away from the middle.
                                      p.translate(10, 10);
                                      p.rotate(45);
                                      p.translate(-10, -10);
                                      plus.paint(p);
                                  },
                                  parent)});
    for (const auto& check : {std::pair{"check regular", ControlSize::regular},
                              std::pair{"check small", ControlSize::small}}) {
        // Copied out of the loop's pair for the paint function to capture by value; the pair
        // itself is gone by the time the swatch paints.
        const ControlSize size = check.second;
        items.push_back({check.first, new LayerSwatch({20, 20}, [size](QPainter& p) {
                             // The accent colour goes down first, as the ground the check mark is
                             // seen against; painted after the mark it would cover it.
                             p.fillRect(QRectF(0, 0, 20, 20), Palette::current().accentColor);
                             CheckShapeLayer check({16, 16}, size);
                             // 2 + 16 + 2 = 20, so the mark's box sits in the middle of the
                             // swatch.
                             check.frame.moveTo(2, 2);
                             check.paint(p);
                         }, parent)});
    }
    items.push_back({"shield 28 x 20", new LayerSwatch(
                                           {30, 22},
                                           [](QPainter& p) {
                                               ShieldShapeLayer shield({28, 20});
                                               // One unit is left free on each side (1 + 28 + 1 =
                                               // 30 and 1 + 20 + 1 = 22), so a stroke running along
                                               // the shield's edge has room and is not cut off by
                                               // the widget's bounds.
                                               shield.frame.moveTo(1, 1);
                                               shield.strokeColor = Palette::current().controlBorderColor;
                                               shield.fillColor = Palette::current().controlBackgroundColor;
                                               shield.paint(p);
                                           },
                                           parent)});
    items.push_back({"chevron", new LayerSwatch(
                                    {20, 20},
                                    [](QPainter& p) {
                                        ChevronLayer chevron;
                                        // Centred both ways: 6.5 + 7 + 6.5 = 20 across and 7 + 6 +
                                        // 7 = 20 down.
                                        chevron.frame = QRectF(6.5, 7, 7, 6);
                                        chevron.backgroundColor =
                                            Palette::current().freestandingControlStrokeColor;
                                        chevron.paint(p);
                                    },
                                    parent)});
    items.push_back({"centred text", new LayerSwatch({80, 20}, [](QPainter& p) {
                         // Fills exactly the text's frame, so the picture shows how the text sits
                         // between the frame's top and bottom.
                         p.fillRect(QRectF(0, 0, 80, 20), Palette::current().appTertiaryPaneBackgroundColor);
                         VerticallyCenteredTextLayer text;
                         text.frame = QRectF(0, 0, 80, 20);
                         text.text = QStringLiteral("imports.scss");
                         text.font = DrawnControl::systemFont(10);
                         text.foregroundColor = Palette::current().primaryLabelColor;
                         text.alignment = Qt::AlignHCenter;
                         text.paint(p);
                     }, parent)});
    return items;
}

std::vector<GalleryItem> checkBoxes(QWidget* parent) {
    struct Row {
        const char* label;
        // 0 is off, 1 is on and -1 is mixed, as handed to `setState`.
        int state;
        Look look;
        bool contrast = false;
    } rows[] = {
        {"off", 0, {}},
        {"on", 1, {}},
        {"mixed", -1, {}},
        {"off pressed", 0, {.down = true}},
        {"on pressed", 1, {.down = true}},
        {"on contrasting border", 1, {}, true},
        {"on not main window", 1, {.mainWindow = false}},
        {"on disabled", 1, {.enabled = false}},
        {"off disabled", 0, {.enabled = false}},
    };
    std::vector<GalleryItem> items;
    for (const Row& row : rows) {
        auto* box = new ShieldCheckboxButton(parent);
        // Allowed on each box before its state is set, since the mixed row sets -1.
        box->setAllowsMixedState(true);
        box->setState(row.state);
        box->setShouldColorBorderToContrastWithAccentColor(row.contrast);
        items.push_back({row.label, styled(box, row.look)});
    }
    return items;
}

std::vector<GalleryItem> lockButtons(QWidget* parent) {
    struct Row {
        const char* label;
        bool closed;
        Look look;
    } rows[] = {
        {"lock open", false, {}},
        {"lock closed", true, {}},
        {"open pressed", false, {.down = true}},
        {"closed pressed", true, {.down = true}},
        {"open disabled", false, {.enabled = false}},
        {"closed disabled", true, {.enabled = false}},
    };
    std::vector<GalleryItem> items;
    for (const Row& row : rows) {
        auto* lock = new LockButton(parent);
        // A closed lock is the checked state of the button, an open one the unchecked.
        lock->setChecked(row.closed);
        items.push_back({row.label, styled(lock, row.look)});
    }
    return items;
}

std::vector<GalleryItem> pillButtons(QWidget* parent) {
    std::vector<GalleryItem> items;
    for (auto [label, down] : {std::pair{"pill", false}, std::pair{"pill pressed", true}}) {
        auto* pill = new PillButton(QStringLiteral("Watching Paused"), parent);
        items.push_back({label, styled(pill, {.down = down})});
    }
    return items;
}

std::vector<GalleryItem> commandButtons(QWidget* parent) {
    struct Row {
        const char* label;
        bool on;
        Look look;
        // Last and defaulted, so that only the two plain circle rows have to spell it out.
        bool colorCircle = true;
    } rows[] = {
        {"off", false, {}},
        {"on", true, {}},
        {"pressed", false, {.down = true}},
        {"on pressed", true, {.down = true}},
        {"disabled", false, {.enabled = false}},
        {"on, plain circle", true, {}, false},
        {"pressed, plain circle", false, {.down = true}, false},
    };
    std::vector<GalleryItem> items;
    for (const Row& row : rows) {
        auto* button = new CommandButton(parent);
        button->setIcon(DrawnControl::icon(QStringLiteral("command-refresh")));
        // Must come before `setChecked`: a Qt button that is not checkable ignores being checked,
        // and the "on" rows would then look like "off".
        button->setCheckable(true);
        button->setChecked(row.on);
        button->setShouldColorOuterCircle(row.colorCircle);
        items.push_back({row.label, styled(button, row.look)});
    }
    // Added outside the table, with no look applied and no rotation started, because a still
    // picture can show only one position.
    auto* rotating = new RotatingButton(parent);
    rotating->setIcon(DrawnControl::icon(QStringLiteral("command-refresh")));
    items.push_back({"rotating (at rest)", rotating});
    return items;
}

std::vector<GalleryItem> serverButtons(QWidget* parent) {
    struct Row {
        const char* label;
        // Passed on as it is to `setServerState`; the rows use 0 for not running, 2 for starting
        // and 4 for running, each once released and once pressed.
        int state;
        bool down;
    } rows[] = {
        {"not running", 0, false},  {"starting", 2, false},        {"running", 4, false},
        {"not running pressed", 0, true}, {"starting pressed", 2, true}, {"running pressed", 4, true},
    };
    std::vector<GalleryItem> items;
    for (const Row& row : rows) {
        auto* button = new ServerButton(parent);
        button->setServerState(row.state);
        items.push_back({row.label, styled(button, {.down = row.down})});
    }
    return items;
}

std::vector<GalleryItem> linkButtons(QWidget* parent) {
    struct Row {
        const char* label;
        Look look;
    } rows[] = {
        {"link", {}},
        {"link pressed", {.down = true}},
        {"link not main window", {.mainWindow = false}},
        {"link disabled", {.enabled = false}},
    };
    std::vector<GalleryItem> items;
    for (const Row& row : rows) {
        LinkButton* link = LinkButton::linkButton(QStringLiteral("Learn More"), Qt::AlignLeft,
                                                  QStringLiteral("https://example.com/docs"), parent);
        items.push_back({row.label, styled(link, row.look)});
    }
    return items;
}

std::vector<GalleryItem> copyButtons(QWidget* parent) {
    std::vector<GalleryItem> items;
    // `Look{}` is written out because the tuple's types are deduced from its arguments, which a
    // bare `{}` does not allow, and all entries of the list must come out as the same tuple type.
    for (auto [label, copied, look] : {std::tuple{"copy", false, Look{}}, std::tuple{"copied", true, Look{}},
                                       std::tuple{"copy pressed", false, Look{.down = true}},
                                       std::tuple{"copy disabled", false, Look{.enabled = false}}}) {
        auto* button = new CopyToClipboardButton(parent);
        // The copied look lasts half a second: the picture is drawn before
        // its timer can run.
        if (copied) button->setChecked(true);
        // Styling comes after the checked state, so a row can combine both; here the copied row
        // keeps the ordinary look.
        items.push_back({label, styled(button, look)});
    }
    return items;
}

std::vector<GalleryItem> previewButtons(QWidget* parent) {
    std::vector<GalleryItem> items;
    for (auto [label, look] : {std::pair{"preview", Look{}}, std::pair{"preview pressed", Look{.down = true}},
                               std::pair{"preview disabled", Look{.enabled = false}}}) {
        items.push_back({label, styled(new PreviewButton(parent), look)});
    }
    return items;
}

}  // namespace

// Hands over the builders themselves without calling them, so no widget exists until a section's
// `make` is called with a parent. Each call makes a fresh set, which lets one section be drawn
// more than once. The sections come in the order listed here.
std::vector<GallerySection> buttonSections() {
    return {
        {QStringLiteral("Shape layers"), shapeLayers},
        {QStringLiteral("Shield check box"), checkBoxes},
        {QStringLiteral("Lock button"), lockButtons},
        {QStringLiteral("Pill button"), pillButtons},
        {QStringLiteral("Command button"), commandButtons},
        {QStringLiteral("Server button"), serverButtons},
        {QStringLiteral("Link button"), linkButtons},
        {QStringLiteral("Copy to clipboard button"), copyButtons},
        {QStringLiteral("Preview button"), previewButtons},
    };
}

}  // namespace pelorin::gallery
