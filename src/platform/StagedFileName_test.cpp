/*
 * Checks the naming rules on fixed tables of strings, without touching the disk. One table maps
 * single names to outputs, the other runs whole messages through the text replacement.
 */
#include "platform/StagedFileName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelorin {
namespace {

TEST(StagedFileName, AStagedNameStandsForItsOutputsName) {
    struct Case {
        std::string name;
        std::optional<std::string> output;
    };
    // The case built with newSuffix() ties the writing side to the reading side, with this
    // process's real id. The last three are refused for having no marker, no dash and number, and
    // an id that isn't a number.
    const std::vector<Case> cases{
        {".main.css.13969-0.pelorin-tmp.css", "main.css"},
        {".main.css.13969-0.pelorin-tmp", "main.css"},
        {".main.css.13969-0.pelorin-tmp.css.map", "main.css.map"},
        {".my site.min.js.7-12.pelorin-tmp", "my site.min.js"},
        {"." + std::string("main.css") + StagedFileName::newSuffix(".css"), "main.css"},
        {"main.css", std::nullopt},
        {".main.css.pelorin-tmp", std::nullopt},
        {".main.css.x-0.pelorin-tmp", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(StagedFileName::outputNameOf(c.name), c.output) << c.name;
}

TEST(StagedFileName, StagedNamesInATextReadAsTheOutputs) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The cases cover where a name may end (a colon, a quote, a full stop, a line break) and where
    // it may begin (after a space or a slash). A path with a space in a folder name must stay
    // whole, and a bare marker must pass through unchanged.
    const std::vector<Case> cases{
        {"PostCSS: .main.css.13969-0.pelorin-tmp.css", "PostCSS: main.css"},
        {"CssSyntaxError: /p/css/.main.css.13969-0.pelorin-tmp.css:3:5: Unknown word",
         "CssSyntaxError: /p/css/main.css:3:5: Unknown word"},
        {"wrote \"/p/a b/.x.js.1-2.pelorin-tmp\" and /p/.x.js.1-2.pelorin-tmp.map.",
         "wrote \"/p/a b/x.js\" and /p/x.js.map."},
        {"two: /a/.b.css.1-0.pelorin-tmp.css\n/c/.d.css.2-0.pelorin-tmp", "two: /a/b.css\n/c/d.css"},
        {"nothing staged in .pelorin-tmp here", "nothing staged in .pelorin-tmp here"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StagedFileName::withOutputNames(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace pelorin
