/*
 * Feeds short Less and Stylus texts to the two text readers and checks the statements, Less
 * variables and inline-script flag that come back. Two tests hold tables of cases, each pairing a
 * text with the full list of statements it must give, and hand them one by one to a shared
 * comparing helper. The variables test compares its list directly. The inputs are string literals,
 * so a case needs no stylesheet on disk.
 */
#include "indexing/StylesheetImportScanners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

using Kind = StylesheetCodeStatement::Kind;

// Cases fill this by position, so one that names options must also spell out byExpression, as in
// {Kind::import, {"b.less"}, false, {"reference"}}. A new field belongs at the end with a default,
// or the existing rows change meaning.
struct Expected {
    Kind kind;
    std::vector<std::string> paths;
    bool byExpression = false;
    std::vector<std::string> options = {};
};

struct Case {
    const char* text;
    std::vector<Expected> statements;
    // Compared for every case, so a row that leaves it out also asserts that no inline script is
    // reported, as for backquotes inside a comment or a quoted text.
    bool inlineScript = false;
};

// The count is asserted first because a failed ASSERT returns from this helper, which keeps the
// loop from indexing past the end of a shorter result. The caller's loop still goes on to the next
// case.
void expectReading(const StylesheetCode& code, const Case& c) {
    ASSERT_EQ(code.statements.size(), c.statements.size()) << c.text;
    for (std::size_t i = 0; i < c.statements.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(code.statements[i].kind, c.statements[i].kind) << c.text;
        EXPECT_EQ(code.statements[i].paths, c.statements[i].paths) << c.text;
        EXPECT_EQ(code.statements[i].byExpression, c.statements[i].byExpression) << c.text;
        EXPECT_EQ(code.statements[i].options, c.statements[i].options) << c.text;
    }
    EXPECT_EQ(code.inlineScript, c.inlineScript) << c.text;
}

TEST(StylesheetCodeReading, Less) {
    // A statement by expression may still carry a path: "a" + "b" keeps "a". A variable inside the
    // quotes sets the flag for @plugin but not for @import.
    const std::vector<Case> cases{
        {"@plugin \"plug\";\n.a { color: red; }\n", {{Kind::plugin, {"plug"}}}},
        {"@plugin (x=1) 'my-plugin';", {{Kind::plugin, {"my-plugin"}}}},
        {"@plugin @name;", {{Kind::plugin, {}, true}}},
        {"@plugin \"@{dir}/plug\";", {{Kind::plugin, {"@{dir}/plug"}, true}}},
        {"@plugin url(\"plug\");", {{Kind::plugin, {}, true}}},
        {"@plugin \"a\" + \"b\";", {{Kind::plugin, {"a"}, true}}},
        {"@import \"a\";\n@import (reference) 'b.less';\n@import (inline, optional) \"c.css\";",
         {{Kind::import, {"a"}},
          {Kind::import, {"b.less"}, false, {"reference"}},
          {Kind::import, {"c.css"}, false, {"inline", "optional"}}}},
        {"@import (css) url('https://fonts.example/css');",
         {{Kind::import, {"https://fonts.example/css"}, false, {"css"}}}},
        {"@import (less) \"x.css\";", {{Kind::import, {"x.css"}, false, {"less"}}}},
        {"@import \"@{themesFolder}/@{site}/globals/site.variables\";",
         {{Kind::import, {"@{themesFolder}/@{site}/globals/site.variables"}}}},
        // Mentions in comments and quoted texts are not statements.
        {"/* @plugin \"x\"; */\n// @import \"y\";\n.a { content: \"@plugin 'z'; `1`\"; }\n", {}},
        {".a { width: `1 + 1`px; }\n", {}, true},
        {"@x: `process.exit()`;\n", {}, true},
        {"@x: \"`quoted`\";\n", {}},
        {"// `not run`\n.a { b: '`'; }\n", {}},
        {"@media screen { .a { color: red; } }\n", {}},
        // A variable whose name begins with a keyword is no statement.
        {".f() when (@importFonts) { @import (css) url('x.css'); }\n@pluginName: 'p';\n",
         {{Kind::import, {"x.css"}, false, {"css"}}}},
    };
    for (const Case& c : cases) expectReading(codeInLessText(c.text), c);
}

TEST(StylesheetCodeReading, LessVariables) {
    const StylesheetCode code = codeInLessText(
        "@site : 'default';\n@themesFolder: \"themes\";\n@theme: @@element;\n@n: 10px;\n"
        "@detached: { @inner: 'x'; };\n.a { @local: ~\"y\"; }\n/* @gone: 'z'; */\n@media print { }\n");
    // Order counts. A detached block gives no entry itself, but the variable set inside it does;
    // "@@element" stays unresolved, and ~"y" gives just y.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"site", "default"},    {"themesFolder", "themes"},
        {"theme", "@@element"}, {"n", "10px"},
        {"inner", "x"},         {"local", "y"},
    };
    EXPECT_EQ(code.variables, expected);
}

TEST(StylesheetCodeReading, Stylus) {
    // Any mention of the function itself counts: "load = use" gives one statement without paths,
    // and the later load('x') adds none. Longer words such as "reuse", "re-use" and "user-select"
    // give nothing, nor does the selector ".use".
    const std::vector<Case> cases{
        {"use(\"plug.js\")\n.a\n  color red\n", {{Kind::use, {"plug.js"}}}},
        {"use('plug', { x: 1 })\n", {{Kind::use, {"plug"}}}},
        {"use(name)\n", {{Kind::use, {}, true}}},
        {"load = use\nload('x')\n", {{Kind::use, {}, true}}},
        {"define('u', use)\n", {{Kind::use, {}, true}}},
        {"use('a' + 'b')\n", {{Kind::use, {}, true}}},
        {"reuse = 1\nre-use = 2\n.use\n  user-select none\n", {}},
        {"// use('x')\n/* use(\"y\") */\n.a\n  content 'use(\"z\")'\n", {}},
        {"@import \"a\"\n@require 'b', 'c'\n@import url('d')\n",
         {{Kind::import, {"a"}}, {Kind::import, {"b", "c"}}, {Kind::import, {"d"}}}},
        {"@import p\n@require 'x' + y\n", {{Kind::import, {}, true}, {Kind::import, {"x"}, true}}},
        {"@import 'a' // a comment\n", {{Kind::import, {"a"}}}},
    };
    for (const Case& c : cases) expectReading(codeInStylusText(c.text), c);
}

}  // namespace
}  // namespace pelorin
