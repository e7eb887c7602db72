#pragma once
// The control gallery: every drawn control of the kit in each of its states,
// drawn light and dark onto one picture (`pelorin-ui-harness --gallery`).
// Each group of controls contributes its sections from its own file.
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace pelorin::gallery {

// One state of one control: a short label ("lock closed", "pill hover") and
// the widget drawn in that state, made a child of the given parent.
struct GalleryItem {
    QString state;
    QWidget* widget = nullptr;
};

// A titled row of items ("Lock button", "Link button").
struct GallerySection {
    QString title;
    std::function<std::vector<GalleryItem>(QWidget* parent)> make;
};

// Buttons: shape layers, check boxes, toggles, lock and pill buttons, the
// command pane's buttons, link, copy and preview buttons.
std::vector<GallerySection> buttonSections();
// Views: image views and buttons, glyph buttons, the progress bar,
// background, scroll and layout views.
std::vector<GallerySection> viewSections();
// Tables and popovers: static list and preferences tables, the header cell,
// the documentation popover.
std::vector<GallerySection> tableSections();

}  // namespace pelorin::gallery
