#pragma once
// A name shown where one line of text is drawn (a list's row, a title):
// each line break in it (a file or project may be named with one) becomes
// a blank, so that the whole name reads on that line instead of being cut
// above and below it.
#include <QString>

namespace pelorin {

QString oneLineText(const QString& text);

}  // namespace pelorin
