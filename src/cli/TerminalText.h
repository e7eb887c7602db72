// Text for a terminal: what the application sends back names files and
// quotes tools, and either may hold control characters that a terminal would
// obey (set its title, clear the screen, move the cursor). Shown on a
// terminal, they are written out instead.
#pragma once

#include <string>
#include <string_view>

namespace pelorin {

struct TerminalText {
    // `text` with every control character but the line feed and the tab
    // written as "\xHH" (C0 and DEL) or "\u00HH" (C1), every mark, embedding,
    // override and isolate of the text's direction as "\uHHHH" (U+061C,
    // U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), and every byte
    // that is not part of valid UTF-8 as "\xHH"; everything else unchanged.
    static std::string escaped(std::string_view text);
};

}  // namespace pelorin
