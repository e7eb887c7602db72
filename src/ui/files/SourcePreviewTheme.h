#pragma once
// The source preview's font and colours: one colour per highlighter scope
// class, each with a light and a dark variant, and the plain text colour for
// text outside any coloured scope.
#include <QColor>
#include <QFont>
#include <QStringList>

#include <string_view>

namespace pelorin {

class SourcePreviewTheme {
  public:
    SourcePreviewTheme() = delete;

    // The system fixed-width font at 12 points.
    static QFont font();
    static QColor plainTextColor(bool dark);
    // The colour of the innermost entry of the stack (outermost first) that
    // names a coloured scope; an entry counts by its first class. The plain
    // colour when none does.
    static QColor colorForScopeStack(const QStringList& stack, bool dark);
    // "#RRGGBB" as an opaque colour; opaque black for a text without the
    // "#" or whose rest is not hexadecimal.
    static QColor colorFromHex(std::string_view text);
};

}  // namespace pelorin
