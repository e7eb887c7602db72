// The gallery's views: image views and image buttons, glyph buttons, the
// deselecting table and the progress bar, background and scroll views, and
// the layout views, each in the states its drawing tells apart.
#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <limits>

#include "ui/inspectors/options/LinkedFilesListView.h"
#include "ui/kit/ActionImageView.h"
#include "ui/kit/AutoBorderScrollView.h"
#include "ui/kit/AutoWidthColumnDocumentView.h"
#include "ui/kit/ChevronTextButton.h"
#include "ui/kit/DrawnControl.h"
#include "ui/kit/FreestandingImageButton.h"
#include "ui/kit/KitImage.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlusPopUpButton.h"
#include "ui/kit/SimpleListAddItemsButton.h"
#include "ui/kit/SimpleProgressBarView.h"
#include "ui/kit/XButton.h"
#include "ui/testing/Gallery.h"

namespace pelorin::gallery {

namespace {

// A picture to show in the image views: a dusk sky over two hills and a
// low sun, drawn here.
QImage landscape(int size) {
    // Positions are fractions of size, so the scene scales with it: at 128 the sun's centre is
    // near (79, 67) and its radius near 17. The order of drawing is from back to front, so the
    // near hill has to come last to cover the far one.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size);
    sky.setColorAt(0, QColor(54, 92, 168));
    // The last stop is at 0.65, and below it the gradient goes on in that stop's colour. At size
    // 128 this is from about y = 83 down.
    sky.setColorAt(0.65, QColor(236, 150, 104));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 214, 120));
    p.drawEllipse(QPointF(size * 0.62, size * 0.52), size * 0.13, size * 0.13);
    QPainterPath far;
    far.moveTo(0, size * 0.7);
    far.quadTo(size * 0.3, size * 0.48, size * 0.65, size * 0.72);
    far.lineTo(size, size * 0.66);
    // The path follows the hill's outline and then the right and bottom edges. fillPath closes it,
    // so the left edge needs no line of its own.
    far.lineTo(size, size);
    far.lineTo(0, size);
    p.fillPath(far, QColor(74, 110, 92));
    QPainterPath near;
    near.moveTo(0, size * 0.86);
    near.quadTo(size * 0.55, size * 0.68, size, size * 0.84);
    near.lineTo(size, size);
    near.lineTo(0, size);
    p.fillPath(near, QColor(40, 70, 58));
    return image;
}

// A swatch that paints what a delegate would paint.
class Swatch : public QWidget {
public:
    // The function is kept and called at each paint, not here, so whatever it captures must
    // outlive this call. It has to be callable, as an empty std::function throws when it is
    // called.
    Swatch(QSize size, std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
        : QWidget(parent), paint_(std::move(paint)) {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The function gets the full widget rectangle, which is as large as the fixed size given
        // to the constructor.
        paint_(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> paint_;
};

template <class Control>
Control* look(Control* control, bool down, bool enabled) {
    // On a Qt button, setDown changes the look without emitting a signal, so a pressed button with
    // a menu does not open it. Disabling such a button also releases it, so a row that asked for
    // both down and disabled would show the plain disabled look; no row in this file does.
    control->setDown(down);
    control->setEnabled(enabled);
    return control;
}

QMenu* menuFor(QWidget* owner) {
    // The owner is the menu's parent and deletes it, so callers have nothing to clean up.
    auto* menu = new QMenu(owner);
    menu->addAction(QStringLiteral("Add Folder…"));
    menu->addAction(QStringLiteral("Add Framework…"));
    return menu;
}

std::vector<GalleryItem> imageButtons(QWidget* parent) {
    std::vector<GalleryItem> items;
    struct Row {
        const char* label;
        bool down, enabled;
    } rows[] = {{"normal", false, true}, {"pressed", true, true}, {"disabled", false, false}};
    for (const Row& row : rows) {
        auto* button = new FreestandingImageButton(parent);
        button->setImage(KitImage::named(QStringLiteral("gear")));
        button->setFixedSize(24, 24);
        items.push_back({row.label, look(button, row.down, row.enabled)});
    }
    auto* aligned = new FreestandingImageButton(parent);
    aligned->setImage(KitImage::named(QStringLiteral("gear")));
    aligned->setFixedSize(40, 24);
    // Each call names one edge, and the two work on different axes, so together they place the
    // image in the top right corner. The button is 40 wide instead of 24 to leave room for the
    // shift to show.
    aligned->alignImageToEdge(FreestandingImageButton::edgeRight);
    aligned->alignImageToEdge(FreestandingImageButton::edgeTop);
    items.push_back({"top right of 40 x 24", aligned});
    return items;
}

// The action image view under the pointer: it takes an enter event as the
// window system would send it.
void hover(ActionImageView* view) {
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the view has reacted when the call returns. The point (10, 10) lies inside the 64 x 64
    // views made below.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(view, &enter);
}

// No release follows, so the view is still held down when the picture is taken.
void press(QWidget* view) {
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                     {});
    QCoreApplication::sendEvent(view, &down);
}

std::vector<GalleryItem> imageViews(QWidget* parent) {
    std::vector<GalleryItem> items;
    struct Row {
        const char* label;
        bool hovering, pressed, enabled;
    } rows[] = {
        {"action: plain", false, false, true},
        {"action: pointer over", true, false, true},
        {"action: pressed", true, true, true},
        {"action: disabled, pointer over", true, false, false},
    };
    for (const Row& row : rows) {
        auto* view = new ActionImageView(parent);
        view->setImage(landscape(128));
        view->setFixedSize(64, 64);
        // The view is disabled before the pointer arrives, so the last row shows how a disabled
        // view responds to an enter event. Hovering comes before pressing, in the order a real
        // pointer would cause.
        view->setEnabled(row.enabled);
        if (row.hovering) hover(view);
        if (row.pressed) press(view);
        items.push_back({row.label, view});
    }
    return items;
}

std::vector<GalleryItem> glyphButtons(QWidget* parent) {
    std::vector<GalleryItem> items;
    struct Row {
        const char* label;
        bool down, enabled, bordered;
    } plusRows[] = {
        {"plus", false, true, true},
        {"plus pressed", true, true, true},
        {"plus disabled", false, false, true},
        {"plus borderless", false, true, false},
    };
    for (const Row& row : plusRows) {
        auto* plus = new PlusPopUpButton(parent);
        // The button is the menu's parent, so the two are deleted together.
        plus->setMenu(menuFor(plus));
        plus->setBordered(row.bordered);
        plus->setFixedSize(26, 26);
        items.push_back({row.label, look(plus, row.down, row.enabled)});
    }
    struct TextRow {
        const char* label;
        const char* title;
        bool down, enabled;
    } chevronRows[] = {
        {"chevron text", "Chromium", false, true},
        {"chevron text pressed", "Chromium", true, true},
        {"chevron text disabled", "Chromium", false, false},
        {"chevron, empty title", "", false, true},
    };
    for (const TextRow& row : chevronRows) {
        auto* button = new ChevronTextButton(QString::fromUtf8(row.title), parent);
        // The width is the same for each row, so the row with the empty title shows where the
        // chevron goes when there is no text.
        button->setFixedSize(96, 22);
        items.push_back({row.label, look(button, row.down, row.enabled)});
    }
    return items;
}

std::vector<GalleryItem> closeCrosses(QWidget* parent) {
    std::vector<GalleryItem> items;
    struct Row {
        const char* label;
        bool down, enabled;
    } rows[] = {{"cross", false, true}, {"cross pressed", true, true}, {"cross disabled", false, false}};
    for (const Row& row : rows) {
        auto* cross = new XButton(parent);
        cross->setFixedSize(18, 18);
        items.push_back({row.label, look(cross, row.down, row.enabled)});
    }
    // In a selected row, as the row's delegate paints it.
    struct RowCase {
        const char* label;
        bool emphasized, enabled, pressed;
    } rowCases[] = {
        {"selected row", true, true, false},
        {"selected row, pressed", true, true, true},
        {"unfocused selected row", false, true, false},
        {"unfocused selected row, pressed", false, true, true},
    };
    for (const RowCase& c : rowCases) {
        // The case is captured by value because the swatch paints long after this function and its
        // array are gone.
        items.push_back({c.label, new Swatch({110, 22}, [c](QPainter& p, const QRect& r) {
                             // The palette is read while painting. That works because drawHalf
                             // takes its picture while the half's palette is still the current
                             // one.
                             const Palette& palette = Palette::current();
                             p.fillRect(r, c.emphasized ? palette.accentColor
                                                        : palette.unemphasizedSelectionBackgroundColor);
                             p.setPen(c.emphasized ? palette.emphasizedSelectionTextColor
                                                   : palette.unemphasizedSelectionTextColor);
                             p.setFont(DrawnControl::systemFont(12));
                             // The right inset of 24 keeps the name clear of the cross: in a
                             // swatch 110 wide the text area's right edge is at 85, and the cross
                             // starts at 89.
                             p.drawText(r.adjusted(8, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                        QStringLiteral("styles.scss"));
                             const XButton::Row row{true, true, c.emphasized};
                             // QRect::right() is the last column inside, 109 for a width of 110,
                             // so the cross covers x from 89 to 107. Its height of 18, starting at
                             // 2, leaves 2 pixels above and below in the 22 high row.
                             XButton::paintCross(p, QRectF(r.right() - 20, 2, 18, 18),
                                                 XButton::crossColor(palette, row, c.enabled, c.pressed));
                         }, parent)});
    }
    return items;
}

std::vector<GalleryItem> addItemButtons(QWidget* parent) {
    std::vector<GalleryItem> items;
    struct Row {
        const char* label;
        bool plusOnLeft, down, enabled, mainWindow;
    } rows[] = {
        {"add, plus on the left", true, false, true, true},
        {"add, plus on the right", false, false, true, true},
        {"add pressed", true, true, true, true},
        {"add, not main window", true, false, true, false},
        {"add disabled", true, false, false, true},
    };
    for (const Row& row : rows) {
        auto* button = new SimpleListAddItemsButton(QStringLiteral("Add Browser"), parent);
        button->setPlusOnLeft(row.plusOnLeft);
        button->setFont(DrawnControl::systemFont(12));
        button->setFixedSize(120, 22);
        // drawHalf sets this property to true on the page, and only the row that shows the other
        // look sets it to false on the button itself.
        if (!row.mainWindow) button->setProperty(DrawnControl::mainWindowProperty, false);
        items.push_back({row.label, look(button, row.down, row.enabled)});
    }
    return items;
}

std::vector<GalleryItem> tablesAndBars(QWidget* parent) {
    std::vector<GalleryItem> items;
    for (bool selected : {false, true}) {
        auto* table = new LinkedFilesListView(parent);
        std::vector<LinkedFilesListView::Row> rows;
        for (const char* name : {"_reset.scss", "_grid.scss", "_type.scss"}) rows.push_back({.text = name});
        // Only the last row is marked, so one table shows marked and unmarked rows together. The
        // list is not empty here, which back() requires.
        rows.back().inFile = true;
        table->setRows(rows);
        // The factor 3 is the number of names above and has to change with it.
        table->setFixedSize(160, 3 * LinkedFilesListView::rowHeight);
        // The rows must be set by now, since row 1 has to exist to become the current one.
        if (selected) table->setCurrentRow(1);
        items.push_back({selected ? "imports, one selected" : "imports", table});
    }
    // Not a number and 1.5 stand beside the values from 0 to 1, so that the picture also shows
    // what the bar makes of input outside that range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bar {
        const char* label;
        double value;
    } bars[] = {{"progress 0", 0}, {"progress 0.25", 0.25}, {"progress 0.5", 0.5},
                {"progress 1", 1}, {"progress 1.5", 1.5},   {"progress not a number", nan}};
    for (const Bar& bar : bars) {
        auto* view = new SimpleProgressBarView(parent);
        view->setPercentage(bar.value);
        view->setFixedSize(120, 6);
        items.push_back({bar.label, view});
    }
    return items;
}

// The colour is read when the label is built, not when it is painted, so this has to run while the
// half's palette is current. It is set on the label's own palette, where it takes precedence over
// the application's.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(DrawnControl::systemFont(11));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::current().secondaryLabelColor);
    label->setPalette(palette);
    return label;
}

// A column page shown small: the page in the secondary pane colour, the
// column in the background colour with a hairline.
QWidget* columnPage(int width, QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setFixedSize(width, 70);
    auto* page = new AutoWidthColumnDocumentView(frame);
    page->setColumnMinimumWidth(100);
    page->setColumnMinimumMargins(QMarginsF(15, 12, 15, 8));
    // The frame has no layout, so the page gets its place and size by hand. They repeat the
    // frame's fixed size and have to change with it.
    page->setGeometry(0, 0, width, 70);
    // A plain child widget does not paint its window colour by itself; without this the colour set
    // below would not show. The same goes for the column.
    page->setAutoFillBackground(true);
    QPalette pagePalette = page->palette();
    pagePalette.setColor(QPalette::Window, Palette::current().appTertiaryPaneBackgroundColor);
    page->setPalette(pagePalette);
    auto* column = page->columnView();
    column->setAutoFillBackground(true);
    QPalette columnPalette = column->palette();
    columnPalette.setColor(QPalette::Window, Palette::current().appBackgroundColor);
    column->setPalette(columnPalette);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(2, 2, 2, 2);
    // The caption shows a computed width, not one measured from the column. The 100 has to match
    // the minimum set above, and 0.75 has to match the share the page itself uses, which is not
    // set here. By the rule stated at the loop over widths, 90 and 120 give 100, and 200 gives
    // 150.
    const double columnWidth = AutoWidthColumnDocumentView::columnWidth(width, 100, 0.75);
    layout->addWidget(caption(QStringLiteral("column %1").arg(columnWidth), column));
    return frame;
}

std::vector<GalleryItem> scrollAndLayoutViews(QWidget* parent) {
    std::vector<GalleryItem> items;
    for (int scrolled : {0, 40}) {
        auto* view = new AutoBorderScrollView(parent);
        view->setWidgetResizable(true);
        // Made without a parent because setWidget below hands it over to the scroll view, which
        // then deletes it. Its layout is filled first, so the view receives a finished document.
        auto* document = new QWidget;
        auto* layout = new QVBoxLayout(document);
        for (int i = 1; i <= 12; ++i) layout->addWidget(caption(QStringLiteral("line %1").arg(i), document));
        view->setWidget(document);
        view->setFixedSize(120, 64);
        // The policy only hides the bar; it still holds the range and the value that place the
        // document.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->verticalScrollBar()->setRange(0, 400);
        view->verticalScrollBar()->setValue(scrolled);
        // The picture is taken before timers run: show the fade's end.
        for (auto* fade : view->findChildren<QAbstractAnimation*>()) fade->setCurrentTime(fade->totalDuration());
        items.push_back({scrolled ? "top line, scrolled 40" : "top line, at the top", view});
    }
    // Minimum 100 and 75 %: below 133.3 points the minimum, above it 75 %.
    for (int width : {90, 120, 200}) {
        // Each width goes both into the caption and into the page, so the picture can be checked
        // against the rule above: 90 and 120 fall on the minimum's side, 200 on the other.
        items.push_back({QStringLiteral("column page %1 wide").arg(width), columnPage(width, parent)});
    }
    return items;
}

}  // namespace

// The functions are stored uncalled, and the renderer calls each with a parent once per half. They
// therefore have to build new widgets on each call and must not keep any from the one before, as
// the light page deletes its own.
std::vector<GallerySection> viewSections() {
    return {
        {QStringLiteral("Freestanding image buttons"), imageButtons},
        {QStringLiteral("Image views"), imageViews},
        {QStringLiteral("Glyph buttons"), glyphButtons},
        {QStringLiteral("Close cross"), closeCrosses},
        {QStringLiteral("Add-item button"), addItemButtons},
        {QStringLiteral("Deselecting table and progress bar"), tablesAndBars},
        {QStringLiteral("Scroll and layout views"), scrollAndLayoutViews},
    };
}

}  // namespace pelorin::gallery
