/*
 * Copies the text one UTF-16 unit at a time and puts one blank in place of each line break,
 * keeping tabs and existing blanks.
 */
#include "ui/kit/OneLineText.h"

namespace pelorin {

QString oneLineText(const QString& text) {
    QString out;
    // The result is never longer than the input, so one reservation is enough.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
            case u'\r':
                // A carriage return and its line feed are one break.
                if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
                out.append(u' ');
                break;
            case u'\n':
            case u'\v':
            case u'\f':
            case 0x0085:
            case 0x2028:
            case 0x2029:
                out.append(u' ');
                break;
            default:
                out.append(c);
        }
    }
    return out;
}

}  // namespace pelorin
