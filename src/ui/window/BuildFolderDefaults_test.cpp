/*
 * Applies the build folder defaults over a few values set beforehand, then reads each language's
 * dictionary back. It covers what is written, what is left out for languages without a minifier or
 * a pattern, and what survives from before.
 */
#include "ui/window/BuildFolderDefaults.h"

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "platform/Value.h"

namespace pelorin {
namespace {

TEST(BuildFolderDefaultsTest, NewProjectsMirrorIntoTheBuildFolderAndKeepTheirOtherDefaults) {
    UserDefaults defaults;
    // One key the command must keep (outputStyle) and one it must overwrite (cssoStyle, from 0 to
    // 2).
    defaults.set("languageDefaultsSASS", Value(Value::Dictionary{{"outputStyle", Value(3)}, {"cssoStyle", Value(0)}}));
    // Starts at 1, so that the 0 expected below can only come from the command.
    defaults.set("buildEnvironment", Value(1));
    BuildFolderDefaults::apply(defaults);

    EXPECT_TRUE(defaults.boolForKey("buildFolderActive"));
    EXPECT_EQ(defaults.integerForKey("buildEnvironment"), 0);
    struct Case {
        const char* key;
        const char* minifier;
        const char* pattern;
    };
    // A null minifier or pattern means that the key must be absent, not merely empty.
    const Case cases[] = {
        {"languageDefaultsSASS", "cssoStyle", "*.css"},
        {"languageDefaultsLESS", "cssoStyle", "*.css"},
        {"languageDefaultsSTYLUS", "cssoStyle", "*.css"},
        {"languageDefaultsCSS", "cssoStyle", "*.css"},
        {"languageDefaultsJS", "minifierStyle", "*.js"},
        {"languageDefaultsCOFFEE", "minifierStyle", "*.js"},
        {"languageDefaultsTS", "minifierStyle", "*.js"},
        {"languageDefaultsHAML", "htmlMinifierStyle", "*.html"},
        {"languageDefaultsSLIM", "htmlMinifierStyle", "*.html"},
        {"languageDefaultsPUG", "htmlMinifierStyle", "*.html"},
        {"languageDefaultsKIT", "htmlMinifierStyle", "*.html"},
        {"languageDefaultsMARKDOWN", "htmlMinifierStyle", "*.html"},
        {"languageDefaultsOTHER", "htmlMinifierStyle", nullptr},
        {"languageDefaultsJSON", nullptr, "*.json"},
        {"languageDefaultsSVG", nullptr, "*.svg"},
        {"languageDefaultsGIF", nullptr, "*.gif"},
        {"languageDefaultsJPG", nullptr, "*.jpg"},
        {"languageDefaultsPNG", nullptr, "*.png"},
        {"languageDefaultsWEBP", nullptr, "*.webp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::optional<Value::Dictionary> language = defaults.dictionaryForKey(c.key);
        // Ends the test here if the dictionary is missing, as the lines below dereference it.
        ASSERT_TRUE(language.has_value());
        if (c.minifier) {
            EXPECT_EQ(language->at(c.minifier).toInteger(), 2);
        } else {
            // All three minifier names are counted, so a language given another's minifier is
            // caught as well; a sum of 0 means none is there.
            EXPECT_EQ(language->count("cssoStyle") + language->count("minifierStyle") +
                          language->count("htmlMinifierStyle"),
                      0u);
        }
        if (c.pattern) {
            EXPECT_EQ(language->at("autoOutputPathFilenamePattern").toString(), c.pattern);
            EXPECT_EQ(language->at("autoOutputAction").toInteger(), 0);
            EXPECT_EQ(language->at("autoOutputPathStyle").toInteger(), 0);
        } else {
            // Only the language listed without a pattern, OTHER, comes here.
            EXPECT_EQ(language->count("autoOutputPathFilenamePattern"), 0u);
        }
    }
    // The user-defined languages are a list the command leaves alone.
    EXPECT_FALSE(defaults.hasKey("languageDefaultsUserDefined"));
    // What the command does not set stays.
    EXPECT_EQ(defaults.dictionaryForKey("languageDefaultsSASS")->at("outputStyle").toInteger(), 3);
}

}  // namespace
}  // namespace pelorin
