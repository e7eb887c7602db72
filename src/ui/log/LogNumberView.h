#pragma once
// The number badge of a log entry's row: the entry's number in a small
// rounded box coloured by its result (errors and warnings solid with the
// number cut out in the background colour, everything else outlined in
// green), or a downward chevron in its place. A value drawn by the entry
// cell; it holds no widget.
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <cstdint>

#include "log/LPCompilerResultType.h"

class QPainter;

namespace pelorin {

struct Palette;

class LogNumberView {
public:
    static constexpr double kWidth = 32;
    static constexpr double kHeight = 18;
    static constexpr double kChevronWidth = 10;
    static constexpr double kChevronHeight = 6;

    bool drawChevron() const { return drawChevron_; }
    // Whether the value changed (the badge needs drawing again only then).
    bool setDrawChevron(bool draw);

    LPCompilerResultType resultType() const { return resultType_; }
    void setResultType(LPCompilerResultType type) { resultType_ = type; }

    // Never below 1: 0 and negative numbers are kept as 1.
    std::int64_t logEntryNumber() const { return logEntryNumber_; }
    void setLogEntryNumber(std::int64_t number);
    // The number as the badge shows it.
    QString text() const { return QString::number(logEntryNumber_); }

    struct Colours {
        QColor text;  // the number and the chevron
        QColor border;
        QColor fill;
    };
    static Colours coloursFor(LPCompilerResultType type, const Palette& palette);

    // A V with its point at the bottom, in a box of `size` at the origin
    // (y growing downwards), inset by one point at the ends.
    static QPainterPath chevronPath(double width, double height);

    // Draws the badge in `frame`.
    void paint(QPainter& painter, const QRectF& frame, const Palette& palette) const;

private:
    bool drawChevron_ = false;
    LPCompilerResultType resultType_ = LPCompilerResultType::success;
    std::int64_t logEntryNumber_ = 1;
};

}  // namespace pelorin
