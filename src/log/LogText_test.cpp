#include "log/LogText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/KeptOutput.h"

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

// Sentences, lists and paths of any usual length stay whole, also when a
// line of tildes follows; only a huge line (a minified file printed whole) is
// cut, to its beginning and end, or a lone marker line to its marks.
TEST(LogText, OnlyHugeLinesThatNoMarkerLineUnderlinesAreCut) {
    const std::string prose = "Compiling failed: " + repeated("the include of a kit file was not found ", 200);
    const std::string fenced = prose + "\n~~~\ncode\n~~~";
    EXPECT_EQ(LogText::withLongLinesCut(fenced), fenced);
    EXPECT_EQ(LogText::withLongLinesCut(prose), prose);
    // Short texts come back as they are.
    EXPECT_EQ(LogText::withLongLinesCut("a\n\nb  \n"), "a\n\nb  \n");

    const std::vector<std::string> out =
        lines(LogText::withLongLinesCut("Compiling failed: " + kMinified + ".b{}\nthe end\n" +
                                        std::string(1'000'000, ' ') + "^^^"));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].rfind("Compiling failed: .a{color:red}", 0), 0u) << out[0];
    EXPECT_TRUE(out[0].ends_with("{color:red}.b{}")) << out[0];
    EXPECT_NE(out[0].find("…"), std::string::npos);
    EXPECT_LE(characterCount(out[0]), LogText::kMaximumLineLength);
    EXPECT_EQ(out[1], "the end");
    EXPECT_TRUE(out[2].starts_with("…")) << out[2];
    EXPECT_TRUE(out[2].ends_with(" ^^^")) << out[2];
    EXPECT_LE(characterCount(out[2]), LogText::kMaximumLineLength);
}

// The number a line of left-out bytes says.
std::uint64_t leftOutIn(const std::string& text) {
    const std::size_t at = text.find("[... ");
    if (at == std::string::npos) return 0;
    return KeptOutput::leftOutBytesIn(text.substr(at, text.find('\n', at) - at)).value_or(0);
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of('\n');
    return text.substr(first, text.find_last_not_of('\n') - first + 1);
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A long text keeps its beginning and end with one line between them saying
// how many bytes were left out, counting those a tool's kept output had
// left out already in the part cut.
TEST(LogText, ALongTextKeepsItsEndsAndOneLineTellsAllThatWasLeftOut) {
    std::string numbered;
    for (int i = 0; numbered.size() < 300'000; ++i) numbered += "line " + std::to_string(i) + " of a long tool output\n";
    numbered += "the last line";
    const std::string kept = "Compiling failed with this error: " + repeated("0123456789abcde\n", 20'000) +
                             KeptOutput::leftOutLine(5'000'000) + repeated("0123456789abcde\n", 20'000) + "end";
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t leftOutAtLeast;  // besides the bytes cut here
        std::string beginning;
        std::string end;
    };
    const std::vector<Case> cases{
        {"plain", numbered, 0, "line 0 of a long tool output\nline 1 ", "of a long tool output\nthe last line"},
        {"with a kept output's line in the part cut", kept, 5'000'000, "Compiling failed with this error: 0123456789abcde\n",
         "0123456789abcde\nend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bounded = LogText::bounded(c.text);
        EXPECT_LE(bounded.size(), LogText::kMaximumLength);
        EXPECT_GE(bounded.size(), LogText::kMaximumLength - 4096);
        EXPECT_EQ(bounded.rfind(c.beginning, 0), 0u) << bounded.substr(0, 200);
        EXPECT_TRUE(bounded.ends_with(c.end)) << bounded.substr(bounded.size() - 200);
        EXPECT_EQ(count(bounded, "bytes of this output were left out here"), 1u);
        // Whole lines on each side of it.
        const std::size_t at = bounded.find("\n\n[... ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(c.text.find(bounded.substr(0, at) + "\n"), 0u);
        const std::size_t after = bounded.find("...]\n\n") + 6;
        EXPECT_TRUE(c.text.ends_with("\n" + bounded.substr(after)));
        // What is left out: the text's bytes less those kept, and those the
        // earlier line counted in place of its own text.
        const std::uint64_t earlierLine = c.leftOutAtLeast ? trimmed(KeptOutput::leftOutLine(c.leftOutAtLeast)).size() : 0;
        EXPECT_EQ(leftOutIn(bounded), c.text.size() - earlierLine + c.leftOutAtLeast - at - (bounded.size() - after))
            << bounded.substr(at, 100);
    }
    // Within the limit nothing changes, a kept output's line included.
    EXPECT_EQ(LogText::bounded("Compiled successfully."), "Compiled successfully.");
    const std::string small = "a" + KeptOutput::leftOutLine(7) + "b";
    EXPECT_EQ(LogText::bounded(small), small);
    // Far from a line's end the cuts fall between two characters.
    const std::string text2 = "a" + repeated("é", 400);
    const std::string cut = LogText::bounded(text2, 300);
    EXPECT_LE(cut.size(), 300u);
    const std::string head = cut.substr(0, cut.find("\n\n"));
    const std::string tail = cut.substr(cut.rfind("\n\n") + 2);
    EXPECT_EQ(text2.rfind(head, 0), 0u);
    EXPECT_TRUE(text2.ends_with(tail));
    EXPECT_EQ(head.size() % 2, 1u) << "cut inside a character";
    EXPECT_EQ(tail.size() % 2, 0u) << "cut inside a character";
    EXPECT_EQ(leftOutIn(cut), text2.size() - head.size() - tail.size());
}

// Only a line of exactly that form counts as one.
TEST(LogText, ALineOfLeftOutBytesIsReadOnlyInItsOwnForm) {
    EXPECT_EQ(KeptOutput::leftOutBytesIn("[... 12 bytes of this output were left out here ...]"), 12u);
    for (const char* line : {"[... bytes of this output were left out here ...]",
                             "[... 12x bytes of this output were left out here ...]",
                             "[... -1 bytes of this output were left out here ...]",
                             " [... 12 bytes of this output were left out here ...]",
                             "[... 99999999999999999999999 bytes of this output were left out here ...]", "[... 12"})
        EXPECT_EQ(KeptOutput::leftOutBytesIn(line), std::nullopt) << line;
}

}  // namespace
}  // namespace pelorin
