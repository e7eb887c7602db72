#pragma once
// The stock pictures a project may take as its icon: our own one-colour
// drawings in resources/icons/project/<name>.svg, offered in the order of
// the shipped defaults' "projectIconImageNames" list. Drawn as stencils in a
// colour of the palette, so they read in the light and the dark look.
// "brackets_gray" is the plain project picture, the fallback of every icon
// that cannot be shown. Main thread.
#include <QColor>
#include <QImage>
#include <QRectF>

#include <string>
#include <vector>

#include "ui/kit/KitImage.h"

class QPainter;

namespace pelorin {

struct Palette;

class ProjectIconImage {
public:
    static constexpr const char* plainName = "brackets_gray";
    // Posted (on the default centre) when the user changed a project's
    // icon, so that every view showing it draws it again.
    static constexpr const char* didChangeNotification = "LPActiveProjectDidChangeIcon";

    // The drawing of a stock name; null for a name that is not a plain
    // name (a path, say) or has no drawing. Kept once read.
    static KitImage named(const std::string& name);
    // The names the shipped defaults offer, in their order, that have a
    // drawing; the defaults file is read each time.
    static std::vector<std::string> offeredNames();

    // The drawing in `colour` on a round wash of it, `side` points across.
    // A name without a drawing shows the plain picture.
    static QImage disc(const std::string& name, int side, const QColor& colour, qreal dpr = 2.0);
    // The colour stock icons take in the palette.
    static QColor tint(const Palette& colours);
};

}  // namespace pelorin
