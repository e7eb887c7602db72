#pragma once
// What a row of the log's outline paints behind its cell: the background,
// the hairline under an entry's title, the chevron of a checked file, and
// the lines that lead from a message down to the file and issue rows below
// it. Geometry is in pixels from the row's top-left corner.
class QPainter;
class QRect;

namespace pelorin {

class LogNode;
struct Palette;

class LogOutlineRowView {
public:
    // The column of the connector lines and chevrons (under the badge's
    // centre), and where the rows' text and the title's hairline begin.
    static constexpr int kConnectorX = 26;
    static constexpr int kContentX = 52;
    static constexpr double kDotDiameter = 5;
    // The chevrons of a checked file's row.
    static constexpr double kChevronLong = 8;
    static constexpr double kChevronShort = 5;

    // Whether a text row draws the elbow that leads down to the rows after
    // it: it does when its parent has more than one child.
    static bool drawsConnector(const LogNode& node);
    // Whether a row draws the hairline: entries always; other rows (but
    // checked files and issues) unless they are open and have a parent.
    static bool drawsSeparator(const LogNode& node);

    // Paints the row of `node` (null: a plain background). `markY` is the
    // height, from the row's top, at which the row's mark sits: the dot of
    // an issue, the elbow of a text row, the middle of a chevron.
    static void paint(QPainter& painter, const QRect& row, const LogNode* node, double markY, const Palette& palette);
};

}  // namespace pelorin
