#pragma once
// Draws the control gallery: each section as a titled, labelled row of its
// items, the whole once with the light palette (left half) and once with
// the dark one (right half) of one picture. Where each item's control was
// drawn is kept, so that tests can look at its pixels. Needs the
// QApplication; changes the application's palette and style while it draws
// and puts them back after.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "ui/testing/Gallery.h"

namespace pelorin::gallery {

class GalleryRenderer {
public:
    // One item's control in the picture.
    struct Cell {
        QString section;
        QString state;
        bool dark = false;
        QRect rect;
    };
    struct Picture {
        QImage image;
        std::vector<Cell> cells;
    };

    // The named groups' sections, in the order given: "buttons", "views",
    // "tables". None when a name is not one of those.
    static std::optional<std::vector<GallerySection>> sectionsNamed(const QStringList& groups);

    static Picture render(const std::vector<GallerySection>& sections);
};

}  // namespace pelorin::gallery
