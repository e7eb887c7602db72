/*
 * Turns gallery sections into one picture and a list of the places where the controls landed in
 * it. sectionsNamed collects sections by group name; render switches the application to the Fusion
 * style, has drawHalf paint the light and then the dark half, and joins the two images. drawHalf
 * makes its palette current before it calls a section's make function, because widgets read the
 * current palette while they are built and painted, and it measures them only once the layout has
 * settled. Palette and style are shared by the whole application, so render saves them first and
 * restores them before it joins the halves.
 */
#include "ui/testing/GalleryRenderer.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "ui/kit/ApplicationLook.h"
#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"

namespace pelorin::gallery {

namespace {

constexpr int kColumns = 6;
constexpr int kCellWidth = 150;

// Cell rectangles here count from this half's own top left corner; render shifts those of the dark
// half.
struct Half {
    QImage image;
    std::vector<GalleryRenderer::Cell> cells;
};

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

Half drawHalf(const std::vector<GallerySection>& sections, bool dark) {
    const Palette palette = Palette::build({.useDarkMode = dark});
    Palette::setCurrent(palette);
    QApplication::setPalette(ApplicationLook::qtPalette(palette));

    // The page owns all the widgets of the half and deletes them on return, so the cells keep
    // rectangles and no widget pointers.
    auto page = std::make_unique<QWidget>();
    // Lets show() run polishing and layout without a window appearing on the screen.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->setProperty(DrawnControl::mainWindowProperty, true);
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, palette.appBackgroundColor);
    page->setPalette(background);

    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(6);
    column->addWidget(label(dark ? QStringLiteral("Dark") : QStringLiteral("Light"),
                            DrawnControl::systemFont(20, QFont::Bold), palette.primaryLabelColor, page.get()));

    struct Placed {
        QString section;
        QString state;
        QWidget* widget;
    };
    std::vector<Placed> placed;
    for (const GallerySection& section : sections) {
        column->addSpacing(12);
        column->addWidget(
            label(section.title, DrawnControl::systemFont(14, QFont::DemiBold), palette.primaryLabelColor, page.get()));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(10);
        column->addLayout(grid);
        const std::vector<GalleryItem> items = section.make ? section.make(page.get()) : std::vector<GalleryItem>{};
        for (std::size_t i = 0; i < items.size(); ++i) {
            const GalleryItem& item = items[i];
            // An item without a widget leaves its place in the grid empty, since the place comes
            // from the index i: item 7 goes to row 1, column 1, whatever was skipped before it.
            if (!item.widget) continue;
            auto* cell = new QWidget(page.get());
            cell->setMinimumWidth(std::max(kCellWidth, item.widget->sizeHint().width()));
            auto* stack = new QVBoxLayout(cell);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(4);
            item.widget->setParent(cell);
            stack->addWidget(item.widget, 0, Qt::AlignHCenter | Qt::AlignBottom);
            QLabel* caption = label(item.state, DrawnControl::systemFont(11), palette.secondaryLabelColor, cell);
            caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            caption->setWordWrap(true);
            stack->addWidget(caption);
            grid->addWidget(cell, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns, Qt::AlignTop);
            placed.push_back({section.title, item.state, item.widget});
        }
        // Column 6 holds no cells, so it takes up the spare width and the cells stay packed to the
        // left.
        grid->setColumnStretch(kColumns, 1);
    }
    column->addStretch(1);

    page->adjustSize();
    page->show();
    // Layouts settle through posted events; timers (a copied look's reset,
    // a hold) do not run before the picture is taken.
    QCoreApplication::sendPostedEvents();
    // The first pass can change the page's size hint, so it is resized once more, and the layout
    // events this causes are sent before the grab.
    page->adjustSize();
    QCoreApplication::sendPostedEvents();

    Half half;
    half.image = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Cells in the picture's pixels.
    const qreal dpr = half.image.devicePixelRatio();
    // The ratio is read first and then reset, so that render can join the halves in raw pixels. At
    // a ratio of 2, a control at (30, 50) is recorded at (60, 100).
    half.image.setDevicePixelRatio(1);
    for (const Placed& p : placed) {
        const QRectF logical(p.widget->mapTo(page.get(), QPoint(0, 0)), p.widget->size());
        const QRectF pixels(logical.topLeft() * dpr, logical.size() * dpr);
        // toAlignedRect rounds outwards, so at a fractional ratio the rectangle still covers the
        // whole control.
        half.cells.push_back({p.section, p.state, dark, pixels.toAlignedRect()});
    }
    return half;
}

}  // namespace

// One unknown name discards the whole result, a repeated name adds its sections again, and an
// empty list gives an empty vector.
std::optional<std::vector<GallerySection>> GalleryRenderer::sectionsNamed(const QStringList& groups) {
    std::vector<GallerySection> sections;
    for (const QString& group : groups) {
        std::vector<GallerySection> more;
        if (group == QLatin1String("buttons")) more = buttonSections();
        else if (group == QLatin1String("views")) more = viewSections();
        else if (group == QLatin1String("tables")) more = tableSections();
        else return std::nullopt;
        sections.insert(sections.end(), more.begin(), more.end());
    }
    return sections;
}

GalleryRenderer::Picture GalleryRenderer::render(const std::vector<GallerySection>& sections) {
    const Palette before = Palette::current();
    const QPalette beforeQt = QApplication::palette();
    // The name is kept, not the pointer, because setStyle can delete the style it replaces.
    const QString beforeStyle = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const Half light = drawHalf(sections, false);
    const Half dark = drawHalf(sections, true);

    Palette::setCurrent(before);
    QApplication::setPalette(beforeQt);
    // If the factory does not know the name, it returns null and Fusion stays in place.
    if (QStyle* style = QStyleFactory::create(beforeStyle)) QApplication::setStyle(style);

    Picture picture;
    picture.image = QImage(light.image.width() + dark.image.width(),
                           std::max(light.image.height(), dark.image.height()), QImage::Format_RGB32);
    // The fill also covers the strip left under the shorter half, which would otherwise be
    // uninitialised memory.
    picture.image.fill(Palette::build({.useDarkMode = true}).appBackgroundColor);
    {
        // The inner block ends the painter before the image is used again.
        QPainter painter(&picture.image);
        painter.drawImage(0, 0, light.image);
        painter.drawImage(light.image.width(), 0, dark.image);
    }
    picture.cells = light.cells;
    for (Cell cell : dark.cells) {
        cell.rect.translate(light.image.width(), 0);
        picture.cells.push_back(cell);
    }
    return picture;
}

}  // namespace pelorin::gallery
