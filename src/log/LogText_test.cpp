#include "log/LogText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// The character index of the first occurrence of `what` (counting UTF-8
// characters, as a terminal lines them up).
std::size_t characterIndex(const std::string& line, const std::string& what) {
    const std::size_t at = line.find(what);
    std::size_t count = 0;
    for (std::size_t i = 0; i < at && i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++count;
    return count;
}

std::size_t characterCount(const std::string& text) { return characterIndex(text + "\x01", "\x01"); }

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

const std::string kMinified = [] {
    std::string s;
    while (s.size() < 2'000'000) s += ".a{color:red}";
    return s;
}();

TEST(LogText, ALineIsCutAroundItsColumn) {
    struct Case {
        std::string line;
        std::size_t column;
        std::size_t width;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"short", 3, 20, "short"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", 0, 20, "abcdefghijklmnopqr…"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", 35, 20, "…stuvwxyz0123456789"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", 18, 20, "…jklmnopqrstuvwxyz0…"},
        // Between characters, never inside one.
        {repeated("é", 35) + "!", 35, 20, "…" + repeated("é", 17) + "!"},
        {"abc", 900, 2, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(LogText::lineAroundColumn(c.line, c.column, c.width), c.expected) << c.line;
}

// A compiler's snippet of a minified file: the line and the marks under the
// place at fault, cut at the same characters so that the marks still point
// at it, and the gutter kept.
TEST(LogText, AnUnderlinedLongLineIsCutAroundItsMarksAndStaysLinedUp) {
    const std::string source = kMinified + ".b{color:$nope}";
    const std::size_t fault = characterCount(kMinified) + 9;  // the "$"
    struct Case {
        const char* name;
        std::string sourceLine;
        std::string markerLine;
    };
    const std::vector<Case> cases{
        // Dart Sass: "1 │ " gutters, carets under the span.
        {"bars", "1 │ " + source, "  │ " + std::string(fault, ' ') + "^^^^^"},
        // Stylus: "   1| " and dashes to the caret.
        {"dashes", "   1| " + source, std::string(6 + fault, '-') + "^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "Error: Undefined variable.\n  ╷\n" + c.sourceLine + "\n" + c.markerLine +
                                 "\n  ╵\n  big.scss 1:2080010  root stylesheet";
        const std::string cut = LogText::withLongLinesCut(text);
        const std::vector<std::string> out = lines(cut);
        ASSERT_EQ(out.size(), 6u) << cut.substr(0, 2000);
        EXPECT_EQ(out[0], "Error: Undefined variable.");
        EXPECT_EQ(out[5], "  big.scss 1:2080010  root stylesheet");
        EXPECT_LE(characterCount(out[2]), LogText::kMaximumLineLength);
        EXPECT_LE(characterCount(out[3]), LogText::kMaximumLineLength);
        EXPECT_EQ(out[2].substr(0, c.sourceLine.find('.')), c.sourceLine.substr(0, c.sourceLine.find('.')));
        EXPECT_EQ(characterIndex(out[2], "$nope"), characterIndex(out[3], "^")) << out[2] << "\n" << out[3];
        EXPECT_NE(out[2].find("…"), std::string::npos);
    }
    // A mark just past the line's end (Stylus at a missing ")") stays.
    const std::string line = "   1| " + kMinified;
    const std::vector<std::string> out =
        lines(LogText::withLongLinesCut(line + "\n" + std::string(characterCount(line), '-') + "^"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[1].ends_with("-^")) << out[1];
    EXPECT_EQ(characterCount(out[1]), characterCount(out[0]) + 1);
}

TEST(LogText, OtherLongLinesKeepTheirBeginning) {
    const std::string text = "Compiling failed: " + kMinified + "\nthe end";
    const std::vector<std::string> out = lines(LogText::withLongLinesCut(text));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rfind("Compiling failed: .a{color:red}", 0), 0u);
    EXPECT_TRUE(out[0].ends_with("…"));
    EXPECT_LE(characterCount(out[0]), LogText::kMaximumLineLength);
    EXPECT_EQ(out[1], "the end");
    // Short texts come back as they are.
    EXPECT_EQ(LogText::withLongLinesCut("a\n\nb  \n"), "a\n\nb  \n");
}

TEST(LogText, ALongTextIsCutAtALineAndSaysSo) {
    std::string text;
    for (int i = 0; text.size() < 300'000; ++i) text += "line " + std::to_string(i) + " of a long tool output\n";
    const std::string bounded = LogText::bounded(text);
    EXPECT_LE(bounded.size(), LogText::kMaximumLength);
    EXPECT_EQ(bounded.rfind("line 0 of a long tool output\nline 1 ", 0), 0u);
    const std::string note = "… (The rest was cut: the whole text is " + std::to_string(text.size()) +
                             " characters long.)";
    EXPECT_TRUE(bounded.ends_with("long tool output\n\n" + note)) << bounded.substr(bounded.size() - 200);
    // Within the limit nothing changes.
    EXPECT_EQ(LogText::bounded("Compiled successfully."), "Compiled successfully.");
    // Far from a line's end the cut falls between two characters.
    const std::string text2 = "a" + repeated("é", 200);
    const std::string cut = LogText::bounded(text2, 200);
    EXPECT_LE(cut.size(), 200u);
    const std::string kept = cut.substr(0, cut.find("\n\n"));
    EXPECT_EQ(text2.rfind(kept, 0), 0u);
    EXPECT_EQ(kept.size() % 2, 1u) << "cut inside a character";
    EXPECT_TRUE(cut.ends_with("the whole text is 201 characters long.)"));
}

}  // namespace
}  // namespace pelorin
