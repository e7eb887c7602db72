/*
 * Fills a message's numbered places in one scan from left to right, appending the text between
 * them and the values straight to the output.
 */
#include "platform/ErrorTable.h"

namespace pelorin {

std::string filledMessage(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) break;
        std::size_t index = 0;
        bool isPlace = close > open + 1;
        for (std::size_t k = open + 1; k < close && isPlace; ++k) {
            if (text[k] < '0' || text[k] > '9') isPlace = false;
            else index = index * 10 + static_cast<std::size_t>(text[k] - '0');
        }
        // Three digits at most ("{999}" has its braces 4 apart), which also refuses a number long
        // enough to have wrapped round in the loop.
        isPlace = isPlace && close - open <= 4 && index < values.size();
        out.append(text, i, (isPlace ? open : open + 1) - i);
        if (isPlace) out.append(values.begin()[index]);
        // After a brace that opens no place, the scan resumes just behind it, so "{{0}}" still
        // finds the inner {0}.
        i = isPlace ? close + 1 : open + 1;
    }
    out.append(text, i);
    return out;
}

}  // namespace pelorin
