/*
 * Checks the fallback chain, the resolving of language defaults, the seeding of file options and
 * the short keys of the file kinds. The tests build small dictionaries, run the real key tables
 * over them and look up single assignments by name. Seeding tests share a fixture whose two
 * dictionaries stand in for the language defaults and the file's own values. Throughout, a key
 * that is present with nullopt (cleared) is kept apart from a key that is not in the result at
 * all.
 */
#include "model/SettingsFallback.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/PSKeys.h"

namespace pelorin {
namespace {

using Dict = Value::Dictionary;

// Returns nullptr when the result has no assignment for the key. Tests that read `->value`
// directly rely on the key belonging to the kind under test. The pointer is into the vector passed
// in, which has to outlive it.
const SettingAssignment* find(const SettingAssignments& assignments, const std::string& key) {
    for (const auto& a : assignments) {
        if (a.key == key) return &a;
    }
    return nullptr;
}

// Each row puts at most one value in each of the three levels and names the value that should win.
// In "wrong kind twice", 1 and 2 are numbers where a string is wanted, so the canonical "c" is
// taken.
TEST(SettingsFallback, TakesTheFirstLevelWithAValueOfTheRightKind) {
    struct Case {
        const char* name;
        // A missing key differs from Value(), which stores a null under the key; both should fall
        // through.
        std::optional<Value> project;  // nullopt: the key is missing there
        std::optional<Value> user;
        std::optional<Value> canonical;
        SettingKind kind;
        std::optional<Value> expected;
    };
    const Value list(Value::Array{Value("NODE_ENV:::production")});
    // The rows with "" and the empty list guard against treating an empty value as absent, which
    // would bring back a default the project has overridden.
    const Case cases[] = {
        {"file value", Value(1), Value(0), Value(0), SettingKind::Number, Value(1)},
        {"false is a number", Value(false), Value(true), Value(true), SettingKind::Number, Value(false)},
        {"real", Value(2.5), std::nullopt, Value(1), SettingKind::Number, Value(2.5)},
        {"wrong kind in the file", Value("1"), Value(0), Value(3), SettingKind::Number, Value(0)},
        {"null in the file", Value(), Value(5), Value(3), SettingKind::Number, Value(5)},
        {"user default", std::nullopt, Value("u"), Value("c"), SettingKind::String, Value("u")},
        {"wrong kind twice", Value(1), Value(2), Value("c"), SettingKind::String, Value("c")},
        {"canonical value", std::nullopt, std::nullopt, Value(7), SettingKind::Number, Value(7)},
        {"absent everywhere", std::nullopt, std::nullopt, std::nullopt, SettingKind::Number, std::nullopt},
        {"wrong kind everywhere", Value("x"), Value(Value::Array{}), Value(Dict{}), SettingKind::Number,
         std::nullopt},
        {"empty string is a value", Value(""), Value("u"), Value("c"), SettingKind::String, Value("")},
        {"string list", list, std::nullopt, std::nullopt, SettingKind::StringList, list},
        {"empty list is a value", Value(Value::Array{}), list, list, SettingKind::StringList,
         Value(Value::Array{})},
        {"list with a number falls through", Value(Value::Array{Value("A:::1"), Value(2)}), list,
         std::nullopt, SettingKind::StringList, list},
        {"string is not a list", Value("A:::1"), std::nullopt, list, SettingKind::StringList, list},
    };
    for (const Case& c : cases) {
        // Fresh dictionaries for each row, so that no value leaks into the next one.
        Dict project, user, canonical;
        if (c.project) project["k"] = *c.project;
        if (c.user) user["k"] = *c.user;
        if (c.canonical) canonical["k"] = *c.canonical;
        EXPECT_EQ(fallbackValue("k", c.kind, {&project, &user, &canonical}), c.expected) << c.name;
    }
}

// A level may be nullptr, not just empty; with three of them the result is nullopt and nothing is
// dereferenced.
TEST(SettingsFallback, MissingLevelsAreSkipped) {
    Dict canonical{{"k", 4}};
    EXPECT_EQ(fallbackValue("k", SettingKind::Number, {nullptr, nullptr, &canonical}), Value(4));
    EXPECT_EQ(fallbackValue("k", SettingKind::Number, {nullptr, nullptr, nullptr}), std::nullopt);
}

// Mixes the levels key by key. "autoOutputPathStyle" is the string "1" in the project, which does
// not count, so the user's 2 wins over the canonical 0; "outputStyle" comes from the project and
// "importCSS" from the canonical dictionary.
TEST(SettingsFallback, LanguageDefaultsReadTheBaseKeysThenTheLanguageOptions) {
    // Looked up here by "languageDefaultsSTYLUS" and in the WebP test by "LPLanguageDefaultsWEBP",
    // so the lookup has to know both forms of name.
    const LanguageDefaultsSpec* stylus = languageDefaultsSpec("languageDefaultsSTYLUS");
    ASSERT_NE(stylus, nullptr);
    Dict project{{"autoOutputPathStyle", "1"}, {"outputStyle", 1}, {"autoOutputPathRelativePath", ""}};
    Dict user{{"autoOutputPathStyle", 2}, {"debugStyle", "3"}};
    Dict canonical{{"autoOutputPathStyle", 0}, {"autoOutputPathFilenamePattern", "*.css"}, {"importCSS", true}};
    SettingAssignments result = resolveLanguageDefaults(*stylus, &project, &user, &canonical);

    // The exact count shows that keys without a value still get an assignment; the first key shows
    // that the base keys lead.
    ASSERT_EQ(result.size(), languageDefaultsBaseKeys().size() + stylus->options.size());
    EXPECT_EQ(result.front().key, "autoOutputPathStyle");
    EXPECT_EQ(find(result, "autoOutputPathStyle")->value, Value(2));
    EXPECT_EQ(find(result, "autoOutputPathRelativePath")->value, Value(""));
    EXPECT_EQ(find(result, "autoOutputPathFilenamePattern")->value, Value("*.css"));
    EXPECT_EQ(find(result, "outputStyle")->value, Value(1));
    EXPECT_EQ(find(result, "importCSS")->value, Value(true));
    // Absent at every level (a string in the user defaults does not count):
    // cleared, not left as it was.
    EXPECT_EQ(find(result, "debugStyle")->value, std::nullopt);
    // In none of the three dictionaries, yet the assignment must exist, or the dereference would
    // fail.
    EXPECT_EQ(find(result, "autoOutputAction")->value, std::nullopt);
}

// The project holds only "webpRGBQuality", which is not a key of the WebP defaults. Its 50 must
// not reach "rgbQuality", which takes the canonical 75, and it must not appear in the result
// either. The user level is nullptr here.
TEST(SettingsFallback, WebpLanguageDefaultsReadOnlyTheirOwnKeys) {
    const LanguageDefaultsSpec* webp = languageDefaultsSpec("LPLanguageDefaultsWEBP");
    ASSERT_NE(webp, nullptr);
    Dict project{{"webpRGBQuality", 50}};
    Dict canonical{{"rgbQuality", 75}, {"optimizationPresetUUID", "lppnwebp-default"}};
    SettingAssignments result = resolveLanguageDefaults(*webp, &project, nullptr, &canonical);
    EXPECT_EQ(find(result, "rgbQuality")->value, Value(75));
    EXPECT_EQ(find(result, "optimizationPresetUUID")->value, Value("lppnwebp-default"));
    EXPECT_EQ(find(result, "webpRGBQuality"), nullptr);
}

// Seeding a file: the entry's value under the short key, else the language
// defaults' value of the same attribute.
class FileSeeding : public ::testing::Test {
protected:
    // Runs the seeding for a named entity with the fixture's dictionaries behind the two
    // callbacks. Fill `language` and `file` before calling, as they are read during the call.
    SettingAssignments seed(const char* entity, const Dict* entry) {
        const FileKindSpec* kind = fileKindSpec(entity);
        // ASSERT_NE cannot be used in a function that returns a value, so the test goes on after a
        // failure here; pass only entities that have a kind.
        EXPECT_NE(kind, nullptr) << entity;
        return seedFileOptions(
            *kind, entry,
            [&](const char* attribute) -> std::optional<Value> {
                auto it = language.find(attribute);
                if (it == language.end()) return std::nullopt;
                return it->second;
            },
            [&](const char* attribute) -> std::optional<Value> {
                auto it = file.find(attribute);
                if (it == file.end()) return std::nullopt;
                return it->second;
            });
    }
    // Keyed by full attribute names, unlike the entries, which use short keys. GoogleTest builds a
    // new fixture for each test, so both dictionaries start empty.
    Dict language;
    Dict file;
};

// Every option is decided on its own: an entry with "oS" does not switch off the language defaults
// for the options it lacks, such as "emitCharset".
TEST_F(FileSeeding, EntryValuesWinOptionByOption) {
    language = {{"outputStyle", 0}, {"emitCharset", false}, {"sourceMapStyle", 1}};
    // "oS" 3 beats the language's 0, "ma" is a string and gives way to the language's 1, and "sC"
    // is no short key of SCSS files and is ignored.
    Dict entry{{"oS", 3}, {"ma", "2"}, {"sC", 1}};
    SettingAssignments result = seed("LPFileSCSS", &entry);
    EXPECT_EQ(find(result, "outputStyle")->value, Value(3));
    EXPECT_EQ(find(result, "emitCharset")->value, Value(false));
    EXPECT_EQ(find(result, "sourceMapStyle")->value, Value(1));  // a string counts as absent
    EXPECT_EQ(find(result, "cssoStyle")->value, std::nullopt);   // no value anywhere: cleared
    EXPECT_EQ(find(result, "syntaxCheckerStyle"), nullptr);      // another kind's key
}

// Compares the whole results, so the order and the cleared options have to agree too.
TEST_F(FileSeeding, AnEmptyEntryIsNoEntry) {
    language = {{"criticStyle", 1}, {"outputStyle", 0}};
    Dict empty;
    EXPECT_EQ(seed("LPFileMARKDOWN", &empty), seed("LPFileMARKDOWN", nullptr));
}

// The language values are there so that the comparison covers more than cleared options.
TEST_F(FileSeeding, SassAndScssAndBothCoffeeKindsSeedAlike) {
    language = {{"outputStyle", 3}, {"transpilerStyle", 1}, {"minifierStyle", 2}};
    EXPECT_EQ(seed("LPFileSASS", nullptr), seed("LPFileSCSS", nullptr));
    EXPECT_EQ(seed("LPFileCOFFEE", nullptr), seed("LPFileLITCOFFEE", nullptr));
}

// The flags are true in both the language defaults and the file, yet end up false, since only a
// fitting entry value can set them. Ordinary image options still fall back to the language
// defaults.
TEST_F(FileSeeding, ImageFlagsNeverComeFromTheLanguageDefaults) {
    language = {{"optimized", true}, {"quality", 80}, {"webpOptimizationPresetUUID", "lppnwebp-photo"}};
    file = {{"optimized", true}, {"optimizedInPlaceLossy", true}};
    // Each value is of the wrong kind: "q" and "opt" should be numbers and "ou" a string. So
    // "quality" becomes the language's 80 and "optimized" becomes false.
    Dict entry{{"q", "80"}, {"ou", 5}, {"opt", "yes"}};
    SettingAssignments result = seed("LPFileJPG", &entry);
    EXPECT_EQ(find(result, "optimized")->value, Value(false));
    EXPECT_EQ(find(result, "optimizedInPlaceLossy")->value, Value(false));
    EXPECT_EQ(find(result, "quality")->value, Value(80));
    EXPECT_EQ(find(result, "webpOptimizationPresetUUID")->value, Value("lppnwebp-photo"));

    // The counterpart with fitting values: a flag that is true in the entry is kept.
    Dict svgEntry{{"opt", true}, {"plM", 9}};
    SettingAssignments svg = seed("LPFileSVG", &svgEntry);
    EXPECT_EQ(find(svg, "optimized")->value, Value(true));
    EXPECT_EQ(find(svg, "pluginMask")->value, Value(9));
}

// Checks the order of the three sources of the initial size: the file's own, the entry's, then the
// current size.
TEST_F(FileSeeding, InitialSizeIsKeptOnceNonZero) {
    struct Case {
        std::optional<Value> initialSize;
        std::optional<Value> entrySize;
        std::optional<Value> currentSize;
        std::optional<Value> expected;
    };
    // In the first row the entry's 0 is passed over for the current 48213; in the third the file's
    // own 0 gives way to the entry's 70000. The string "70000" does not count, so the current 5 is
    // used, and with no size anywhere the attribute is cleared.
    const Case cases[] = {
        {std::nullopt, Value(0), Value(48213), Value(48213)},
        {Value(90000), Value(70000), Value(1), Value(90000)},
        {Value(0), Value(70000), Value(1), Value(70000)},
        {std::nullopt, Value("70000"), Value(5), Value(5)},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // One fixture serves all the rows, so sizes of the row before have to go.
        file.clear();
        if (c.initialSize) file["initialSize"] = *c.initialSize;
        if (c.currentSize) file["currentSize"] = *c.currentSize;
        Dict entry;
        if (c.entrySize) entry["iS"] = *c.entrySize;
        // Keeps the entry from being empty, because an empty one is treated as no entry and the
        // rows without an entry size would then test something else.
        entry["q"] = 40;
        SettingAssignments result = seed("LPFilePNG", &entry);
        EXPECT_EQ(find(result, "initialSize")->value, c.expected);
    }
}

// "ou" and "rq" are used by PNG and JPEG files too, but for WebP files they lead to
// "optimizationPresetUUID" and "rgbQuality". The last check makes sure the attribute that JPEG
// files use is not assigned as well.
TEST_F(FileSeeding, WebpFilesUseTheirOwnAttributesUnderTheSharedShortKeys) {
    Dict entry{{"ou", "lppnwebp-photo"}, {"rq", 60}};
    SettingAssignments result = seed("LPFileWEBP", &entry);
    EXPECT_EQ(find(result, "optimizationPresetUUID")->value, Value("lppnwebp-photo"));
    EXPECT_EQ(find(result, "rgbQuality")->value, Value(60));
    EXPECT_EQ(find(result, "webpOptimizationPresetUUID"), nullptr);
}

// Pins the full set of short keys of each kind. A key that is added, dropped, renamed or listed
// twice fails here; a changed order of the options does not, because the keys are sorted first.
TEST(FileKindSpecs, EachKindWritesItsOwnShortKeys) {
    struct Case {
        const char* entity;
        std::vector<std::string> keys;
    };
    // Write the keys of a row in byte order, capitals before small letters, as std::sort leaves
    // them: "eSQ" comes before "ema", and "mS" before "ma".
    const Case cases[] = {
        {"LPFileSCSS", {"aP", "co", "ec", "ma", "oS", "pg"}},
        {"LPFileSASS", {"aP", "co", "ec", "ma", "oS", "pg"}},
        {"LPFileLESS", {"aP", "co", "eJ", "iI", "mS", "ma", "oS", "pg", "rwU", "sI", "sU"}},
        {"LPFileSTYLUS", {"aP", "co", "dS", "iC", "ma", "oS", "pg", "rrU"}},
        {"LPFileCSS", {"aP", "ci", "co", "ma", "pg"}},
        {"LPFileJS", {"bF", "ma", "mi", "sC", "tS"}},
        {"LPFileTS", {"bF", "cDF", "jxM", "mDT", "ma", "mi", "moR", "moT", "rC", "tEC"}},
        {"LPFileCOFFEE", {"ma", "mi", "oS", "tS"}},
        {"LPFileLITCOFFEE", {"ma", "mi", "oS", "tS"}},
        {"LPFileJSON", {"oO", "oS"}},
        {"LPFileMARKDOWN",
         {"cB", "cS", "eF", "eL", "eSQ", "ema", "hM", "oFM", "oS", "pHT", "pME", "rFN", "uCM"}},
        {"LPFileHAML", {"cB", "cDA", "eHT", "hM", "nEA", "oFM", "uDQ", "uUN"}},
        {"LPFileSLIM", {"cB", "cmO", "hM", "llg", "oFM", "oS", "rAC"}},
        {"LPFilePUG", {"cB", "cOD", "hM", "oS"}},
        {"LPFileKIT", {"cB", "hM"}},
        {"LPFileOTHER", {"cB", "hM"}},
        {"LPFilePNG", {"iS", "oIPL", "oT", "opt", "ou", "q", "rq"}},
        {"LPFileJPG", {"iS", "jF", "oIPL", "opt", "ou", "q", "rq"}},
        {"LPFileGIF", {"iS", "opt", "ou", "rq"}},
        {"LPFileWEBP", {"iS", "oIPL", "opt", "ou", "rq"}},
        {"LPFileSVG", {"miP", "opt", "plM", "prP"}},
    };
    for (const Case& c : cases) {
        const FileKindSpec* kind = fileKindSpec(c.entity);
        ASSERT_NE(kind, nullptr) << c.entity;
        std::vector<std::string> keys;
        for (const FileOptionSpec& option : kind->options) keys.push_back(option.shortKey);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys) << c.entity;
    }
    // Folders have no file options, so the lookup has to give nullptr and not some general kind.
    EXPECT_EQ(fileKindSpec("LPFolder"), nullptr);
}

}  // namespace
}  // namespace pelorin
