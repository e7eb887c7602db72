/*
 * Turns stock icon names into drawings and paints them on round discs. Lookups go through named(),
 * which refuses names that are not plain and keeps each result in a map for the life of the
 * program. The offered list is filtered through it, and disc() uses it for both the wanted picture
 * and the fallback.
 */
#include "ui/kit/ProjectIconImage.h"

#include <QPainter>

#include <map>

#include "platform/Paths.h"
#include "platform/Plist.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

// The name becomes part of a file path, so dots and slashes are refused: "../project/rocket"
// cannot leave the icons folder, and "rocket.svg" fails too. 64 characters pass, 65 do not.
bool isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

}  // namespace

KitImage ProjectIconImage::named(const std::string& name) {
    if (!isPlainName(name)) return {};
    // Rows draw their icons on every paint: each drawing is read once.
    static std::map<std::string, KitImage> read;
    const auto found = read.find(name);
    if (found != read.end()) return found->second;
    const std::filesystem::path file = resourcesDirectory() / "icons" / "project" / (name + ".svg");
    KitImage image = KitImage::fromFile(QString::fromStdString(file.string()));
    // A null image is kept as well, so a file that could not be read is not tried again.
    read.emplace(name, image);
    return image;
}

// A defaults file that is missing or has no such array gives an empty list; entries that are not
// strings are skipped.
std::vector<std::string> ProjectIconImage::offeredNames() {
    std::vector<std::string> names;
    const std::optional<Value> defaults = readPlistFile(resourcesDirectory() / "AppDefaults.plist");
    const Value::Dictionary* dictionary = defaults ? defaults->dictionaryPtr() : nullptr;
    if (!dictionary) return names;
    const auto list = dictionary->find("projectIconImageNames");
    if (list == dictionary->end() || !list->second.isArray()) return names;
    for (const Value& entry : *list->second.arrayPtr())
        if (const std::string* name = entry.stringPtr(); name && !named(*name).isNull()) names.push_back(*name);
    return names;
}

QImage ProjectIconImage::disc(const std::string& name, int side, const QColor& colour, qreal dpr) {
    KitImage glyph = named(name);
    if (glyph.isNull()) glyph = named(plainName);
    const int pixels = qRound(side * dpr);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter starts, so drawing is in points: side 64 at ratio 2 gives 128 pixels,
    // still drawn as 64.
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = colour;
    wash.setAlphaF(0.16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawEllipse(QRectF(0, 0, side, side).adjusted(1, 1, -1, -1));
    // A quarter on each side leaves the glyph half the disc: 32 of 64 points.
    const double inset = side * 0.25;
    if (!glyph.isNull()) glyph.paintStencil(painter, QRectF(0, 0, side, side).adjusted(inset, inset, -inset, -inset), colour);
    return image;
}

QColor ProjectIconImage::tint(const Palette& colours) { return colours.accentColor; }

}  // namespace pelorin
