/*
 * Rewrites a name in one pass from left to right, copying byte by byte except where a double
 * quote, straight or curly, begins. The direction of a straight quote is judged from the output so
 * far, not from the name.
 */
#include "shared/QuotedName.h"

namespace pelorin {

namespace {

constexpr std::string_view kOpenDouble = "\u201c";
constexpr std::string_view kCloseDouble = "\u201d";
constexpr std::string_view kOpenSingle = "\u2018";
constexpr std::string_view kCloseSingle = "\u2019";

// Whether a straight quote after `before` opens a quotation: at the start,
// after a space or an opening bracket or dash.
bool opensAfter(std::string_view before) {
    if (before.empty()) return true;
    const char c = before.back();
    return c == ' ' || c == '\t' || c == '\n' || c == '(' || c == '[' || c == '{' || c == '-' ||
           before.ends_with(kOpenDouble) || before.ends_with(kOpenSingle);
}

}  // namespace

std::string QuotedName::quoted(std::string_view name) {
    std::string out(kOpenDouble);
    out.reserve(name.size() + 12);
    for (std::size_t i = 0; i < name.size();) {
        const std::string_view rest = name.substr(i);
        // Curly quotes already have a direction and keep it; the index skips the whole multi-byte
        // sequence.
        if (rest.starts_with(kOpenDouble)) {
            out += kOpenSingle;
            i += kOpenDouble.size();
        } else if (rest.starts_with(kCloseDouble)) {
            out += kCloseSingle;
            i += kCloseDouble.size();
        } else if (name[i] == '"') {
            // The outer opening quote is cut off first, so a quote at the start of the name sees
            // empty text and opens. In "Deploy" with straight quotes, the second follows y and
            // closes.
            out += opensAfter(std::string_view(out).substr(kOpenDouble.size())) ? kOpenSingle : kCloseSingle;
            ++i;
        } else {
            out += name[i];
            ++i;
        }
    }
    out += kCloseDouble;
    return out;
}

}  // namespace pelorin
