/*
 * Checks the highlighter from its pure parts up to its handling of the helper process. The first
 * tests call the HTML parser, the theme and the extension table directly and start no process. The
 * next group runs the bundled node helper under a long time limit, and the last brings on a hang,
 * a slow start and a failed load with scripts or paths of its own. The process tests wait by
 * turning the event loop, because answers come from queued calls and process signals and would not
 * arrive if the test simply blocked.
 */
#include "ui/files/SourceHighlighter.h"

#include <gtest/gtest.h>

#include <QTest>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/BundledTools.h"
#include "platform/testing/TempFolder.h"
#include "ui/files/SourcePreviewLanguages.h"
#include "ui/files/SourcePreviewTheme.h"

namespace pelorin::testing {
namespace {

QColor hex(const char* text) { return SourcePreviewTheme::colorFromHex(text); }
// The dark palette's plain colour, because a highlighter starts with dark set and its answers are
// compared with this value. Against the light colour, plain text could be counted as coloured.
const QColor plain = SourcePreviewTheme::plainTextColor(true);

TEST(SourceHighlighterHTML, ScopesEntitiesAndMalformedTags) {
    const QColor keyword = hex("#F97583");
    const QColor title = hex("#B392F0");
    const QColor params = hex("#4DD0E1");
    // The malformed cases fix how the parser recovers. A closing tag on an empty stack is ignored.
    // For "<broken" the text before it is flushed first, so " then " survives and the rest is
    // dropped. Without its closing quote, the class runs to the end of the tag, giving
    // "hljs-string", which still has a colour. Decoded and unknown entities join the same pending
    // text, so "a&nbsp;b & c" is one run and not several.
    struct Case {
        const char* html;
        std::vector<SourceRun> runs;
    } cases[] = {
        {"", {}},
        {R"(<span class="hljs-keyword">if</span> x)", {{"if", keyword}, {" x", plain}}},
        {R"(<span class="hljs-title class_">Foo</span>)", {{"Foo", title}}},
        {R"(<span class="x"><span class="hljs-params">a</span>b</span>)", {{"a", params}, {"b", plain}}},
        {R"(<span class="hljs-keyword"><span>in</span></span>)", {{"in", keyword}}},
        {R"(<span>bare</span>)", {{"bare", plain}}},
        {"&lt;b&gt; &amp; &quot;q&quot; &#x27;a&#x27;", {{"<b> & \"q\" 'a'", plain}}},
        {"a&nbsp;b & c", {{"a&nbsp;b & c", plain}}},
        {R"(</span>after)", {{"after", plain}}},
        {R"(<span class="hljs-keyword">kept</span> then <broken)", {{"kept", keyword}, {" then ", plain}}},
        {R"(<span class="hljs-string>unterminated</span>)", {{"unterminated", hex("#9ECBFF")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(SourceHighlighter::runsFromHighlightedHTML(QString::fromUtf8(c.html), true), c.runs);
    }
}

TEST(SourcePreviewTheme, ColoursFromHexAndScopeVariants) {
    // Text without the leading "#", or with too few digits after it, gives black instead of an
    // error.
    struct Case {
        const char* text;
        QColor color;
    } cases[] = {
        {"#D73A49", QColor(0xD7, 0x3A, 0x49)},
        {"#000000", QColor(0, 0, 0)},
        {"D73A49", QColor(0, 0, 0)},
        {"#zz", QColor(0, 0, 0)},
        {"#", QColor(0, 0, 0)},
        {"", QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SourcePreviewTheme::colorFromHex(c.text), c.color);
    }
    EXPECT_EQ(SourcePreviewTheme::colorForScopeStack({"hljs-comment"}, false), hex("#6A737D"));
    EXPECT_EQ(SourcePreviewTheme::colorForScopeStack({"hljs-comment"}, true), hex("#8B949E"));
    // A scope the theme doesn't know leaves the colour of the known scope around it; with an empty
    // stack, as below, the plain colour is used.
    EXPECT_EQ(SourcePreviewTheme::colorForScopeStack({"hljs-string", "unknown"}, true), hex("#9ECBFF"));
    EXPECT_EQ(SourcePreviewTheme::colorForScopeStack({}, false), SourcePreviewTheme::plainTextColor(false));
}

TEST(SourcePreviewLanguages, ExtensionsAnswerInLowerCase) {
    using Grammar = SourcePreviewLanguages::Grammar;
    // The two levels of optional mean different things: nullopt says the extension has no entry,
    // while an empty Grammar says it has one but no language, which highlight() answers with plain
    // text. "TS" and "Kit" show that the case of the extension doesn't matter.
    struct Case {
        const char* extension;
        std::optional<Grammar> grammar;
    } cases[] = {
        {"scss", Grammar{"scss"}},   {"sass", Grammar{"scss"}},  {"TS", Grammar{"typescript"}},
        {"Kit", Grammar{"xml"}},     {"txt", Grammar{}},         {"pug", Grammar{}},
        {"png", std::nullopt},       {"", std::nullopt},         {"h", Grammar{"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(SourcePreviewLanguages::grammarForExtension(c.extension), c.grammar);
    }
}

// Every answer highlight() gives to one request, in order.
using Answers = std::shared_ptr<std::vector<std::vector<SourceRun>>>;
// The callback holds its own share of the vector. A request answered plain during a slow start
// stays queued and is answered again later, perhaps after the caller has dropped its pointer, and
// that second answer still needs somewhere to go.
Answers ask(SourceHighlighter& highlighter, const QString& text, const std::optional<std::string>& language) {
    auto answers = std::make_shared<std::vector<std::vector<SourceRun>>>();
    highlighter.highlight(text, language, [answers](std::vector<SourceRun> runs) { answers->push_back(std::move(runs)); });
    return answers;
}

// Runs highlight() and waits for its first answer.
std::vector<SourceRun> highlighted(SourceHighlighter& highlighter, const QString& text,
                                   const std::optional<std::string>& language) {
    const Answers answers = ask(highlighter, text, language);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers->empty(); }, 120000));
    // After a timeout the vector is empty and front() would be undefined, so the failed
    // expectation above is followed by an empty result.
    return answers->empty() ? std::vector<SourceRun>{} : answers->front();
}

bool hasColouredRun(const std::vector<SourceRun>& runs) {
    return std::any_of(runs.begin(), runs.end(), [](const SourceRun& run) { return run.color != plain; });
}

QString joined(const std::vector<SourceRun>& runs) {
    QString text;
    for (const SourceRun& run : runs) text += run.text;
    return text;
}

// GoogleTest builds a new fixture for each test, so each one has its own highlighter; its helper
// starts with the first request that needs it and is killed by the destructor.
class SourceHighlighterHelper : public ::testing::Test {
  protected:
    SourceHighlighter highlighter{QString::fromStdString(BundledTools::nodeExecutablePath()),
                                  QString::fromStdString(BundledTools::resourcePath(
                                      "engines/templates/sourceHighlighter.js"))};
    // highlighted() returns the first answer only. With a short limit, a helper still starting
    // would make that answer plain and fail the colour checks.
    void SetUp() override { highlighter.setTimeLimitMilliseconds(120000); }
};

TEST_F(SourceHighlighterHelper, EveryListedLanguageGivesColouredSpans) {
    struct Case {
        const char* extension;
        const char* source;
    } cases[] = {
        {"css", "a { color: red; }"},
        {"scss", "$x: 1px;\n.a { width: $x; }"},
        {"less", "@x: 1px;\n.a { width: @x; }"},
        {"styl", "// note\n.a\n  width 1px"},
        {"js", "const x = 1; // one"},
        {"ts", "let x: number = 1;"},
        {"coffee", "x = -> 1 # one"},
        {"json", "{\"a\": 1}"},
        {"kit", "<div class=\"a\">x</div>"},
        {"haml", "%div.a= x"},
        {"php", "<?php echo 'x'; ?>"},
        {"rb", "def x; 1; end"},
        {"erb", "<% if x %>y<% end %>"},
        {"py", "def x():\n    return 1"},
        {"go", "func main() { return }"},
        {"rs", "fn main() { let x = 1; }"},
        {"java", "public class A { int x = 1; }"},
        {"kt", "fun main() { val x = 1 }"},
        {"c", "int main(void) { return 0; }"},
        {"cpp", "int main() { return 0; }"},
        {"m", "@interface A : NSObject\n@end"},
        {"swift", "let x = 1"},
        {"cs", "public class A { int x = 1; }"},
        {"sh", "if [ -f x ]; then echo 1; fi"},
        {"pl", "my $x = 1;"},
        {"lua", "local x = 1"},
        {"sql", "SELECT * FROM t;"},
        {"yml", "a: 1"},
        {"toml", "[a]\nb = 1"},
        {"twig", "{% if x %}y{% endif %}"},
        {"hbs", "{{#if x}}y{{/if}}"},
        {"dart", "void main() { var x = 1; }"},
        {"scala", "object A { val x = 1 }"},
        {"ex", "defmodule A do\nend"},
        {"jl", "function f(x)\n  return 1\nend"},
        {"graphql", "query { a }"},
        {"r", "x <- function(a) { 1 }"},
        {"diff", "--- a\n+++ b\n-x\n+y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const auto grammar = SourcePreviewLanguages::grammarForExtension(c.extension);
        // Both levels are checked before the language is used: the extension must be listed and
        // must name a language, or the test stops here.
        ASSERT_TRUE(grammar && grammar->language);
        const auto runs = highlighted(highlighter, QString::fromUtf8(c.source), grammar->language);
        EXPECT_TRUE(hasColouredRun(runs));
        // The text must survive the trip through HTML unchanged: source such as "<?php" comes back
        // with its "<" escaped, and the parser has to restore it.
        EXPECT_EQ(joined(runs), QString::fromUtf8(c.source));
    }
}

TEST_F(SourceHighlighterHelper, TheSizeLimitCountsUTF8Bytes) {
    const QString rule = QStringLiteral(".a { color: red; }\n");
    QString atLimit;
    // The rule is 19 ASCII characters, so its length is also its byte count. 21052 copies make
    // 399988 bytes, and the padding below adds 12 spaces to reach exactly 400000. The next test
    // text relies on the last character being one of those spaces.
    while (static_cast<std::size_t>(atLimit.size() + rule.size()) <= SourceHighlighter::maximumHighlightableBytes) {
        atLimit += rule;
    }
    atLimit += QString(static_cast<qsizetype>(SourceHighlighter::maximumHighlightableBytes) - atLimit.size(),
                       QLatin1Char(' '));
    ASSERT_EQ(static_cast<std::size_t>(atLimit.toUtf8().size()), SourceHighlighter::maximumHighlightableBytes);
    // One byte more, in as many characters: the last space becomes a
    // two-byte letter.
    QString over = atLimit;
    // U+00E9 takes two bytes in UTF-8, so the text is now 400001 bytes but still 400000 UTF-16
    // units. A limit that counted QString::size() would let it through.
    over[over.size() - 1] = QChar(0x00E9);
    ASSERT_EQ(over.size(), atLimit.size());

    // Exactly at the limit is still coloured, because highlight() refuses only what is greater.
    EXPECT_TRUE(hasColouredRun(highlighted(highlighter, atLimit, "scss")));
    const auto plainRuns = highlighted(highlighter, over, "scss");
    EXPECT_FALSE(hasColouredRun(plainRuns));
    EXPECT_EQ(joined(plainRuns), over);
}

TEST_F(SourceHighlighterHelper, PlainWithoutALanguageOrWithAnUnknownOne) {
    // Empty text with a language is within the size limit and does go to the helper; no runs come
    // back, not one empty run.
    EXPECT_TRUE(highlighted(highlighter, QString(), "scss").empty());
    // The two cases take different routes: without a language highlight() answers by itself, while
    // "nope" is queued and sent to the helper.
    for (const std::optional<std::string>& language : {std::optional<std::string>(), std::optional<std::string>("nope")}) {
        const auto runs = highlighted(highlighter, QStringLiteral("int x;"), language);
        EXPECT_EQ(runs, (std::vector<SourceRun>{{QStringLiteral("int x;"), plain}}));
    }
}

// A highlighter whose helper is the given script, in a folder of its own,
// with a short time limit.
struct HelperScript {
    // The script is written after the highlighter has been constructed, which works because the
    // helper process starts only with the first queued request. The temporary stream closes at the
    // end of its statement, so the file is complete by then.
    explicit HelperScript(const char* script) {
        std::ofstream(folder / "helper.js") << script;
        highlighter.setTimeLimitMilliseconds(300);
    }
    // Declared before the highlighter, whose initialiser uses the path. Destruction runs in
    // reverse, so the helper is killed before its folder goes.
    TempFolder folder;
    SourceHighlighter highlighter{QString::fromStdString(BundledTools::nodeExecutablePath()),
                                  QString::fromStdString((folder / "helper.js").string())};
};

// A helper that never answers code containing HANG and colours anything
// else as one keyword.
constexpr const char* stuckHelper = R"(
process.stdout.write(JSON.stringify({ ready: true }) + '\n');
require('readline').createInterface({ input: process.stdin }).on('line', (line) => {
    const request = JSON.parse(line);
    if (request.code.includes('HANG')) { for (;;) {} }
    process.stdout.write(JSON.stringify({ id: request.id, html: '<span class="hljs-keyword">' + request.code + '</span>' }) + '\n');
});
)";

TEST(SourceHighlighterLimits, AStuckHelperGivesPlainTextAndIsReplaced) {
    HelperScript helper(stuckHelper);
    SourceHighlighter& highlighter = helper.highlighter;
    // Ready within the limit is not guaranteed on a loaded machine, so a
    // first answer may be plain; keep asking until the helper is up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasColouredRun(highlighted(highlighter, "ok", "css")); }, 120000));

    // The helper is known to be ready here, so the request is sent and the 300 ms timer runs out
    // on a working helper, not a starting one. That takes the branch that kills the process and
    // answers plain.
    const auto stuck = highlighted(highlighter, QStringLiteral("HANG here"), "css");
    EXPECT_EQ(stuck, (std::vector<SourceRun>{{QStringLiteral("HANG here"), plain}}));
    // The replacement has to start too, and may outlast the limit, so each poll sends a new
    // request until one comes back coloured.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasColouredRun(highlighted(highlighter, "again", "css")); }, 120000));
}

// A helper that takes a second to say it is ready (node on a loaded
// machine), and notes each start in a file beside it.
constexpr const char* slowHelper = R"(
const fs = require('fs');
const path = require('path');
fs.appendFileSync(path.join(__dirname, 'starts'), 'x');
setTimeout(() => {
    process.stdout.write(JSON.stringify({ ready: true }) + '\n');
    require('readline').createInterface({ input: process.stdin }).on('line', (line) => {
        const request = JSON.parse(line);
        process.stdout.write(JSON.stringify({ id: request.id, html: '<span class="hljs-keyword">' + request.code + '</span>' }) + '\n');
    });
}, 1000);
)";

// A helper slower to start than the time limit is not taken for stuck: what
// asks meanwhile gets plain text in time, and its colours once the helper is
// up; the next request is coloured by the same helper, started once.
TEST(SourceHighlighterLimits, AHelperSlowToStartIsWaitedForOnce) {
    HelperScript helper(slowHelper);
    SourceHighlighter& highlighter = helper.highlighter;
    const Answers early = ask(highlighter, QStringLiteral("early"), "css");
    // The helper is ready after 1000 ms at the earliest, so the 300 ms timer fires several times
    // first. Only the first firing answers, since the request is then marked as answered plain;
    // the colours make the second answer. The test stops if they don't come, because front() and
    // back() below need them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return early->size() == 2; }, 120000));
    EXPECT_EQ(early->front(), (std::vector<SourceRun>{{QStringLiteral("early"), plain}}));
    EXPECT_TRUE(hasColouredRun(early->back()));
    EXPECT_EQ(joined(early->back()), QStringLiteral("early"));
    EXPECT_TRUE(hasColouredRun(highlighted(highlighter, "later", "css")));
    std::ifstream starts(helper.folder / "starts");
    // Each start appends one "x", so a helper that had been stopped and started again would leave
    // "xx".
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(starts), {}), "x");
}

// Node itself starts but exits without a ready line, which marks loading as failed for good. Once
// that has happened, a later request such as "second" is answered plain without another process
// being started.
TEST(SourceHighlighterLimits, AMissingHelperGivesPlainText) {
    SourceHighlighter highlighter(QString::fromStdString(BundledTools::nodeExecutablePath()),
                                  QStringLiteral("/nonexistent/helper.js"));
    for (const char* text : {"first", "second"}) {
        EXPECT_EQ(highlighted(highlighter, QString::fromUtf8(text), "css"),
                  (std::vector<SourceRun>{{QString::fromUtf8(text), plain}}));
    }
}

}  // namespace
}  // namespace pelorin::testing
