/*
 * Checks the upgrade steps at the edges of their build thresholds, in combination, and through a
 * real file read. A table-driven test runs one fixture through builds on both sides of each
 * threshold and compares single values by path. Values that more than one step touches are tested
 * apart, with small dictionaries built in place. The last test installs the migrator in
 * ProjectConfigFile, which is shared state, and removes it again after the read.
 */
#include "model/ConfigFileUpgrade.h"

#include "model/ProjectConfigFile.h"
#include "model/SyncerTestFixture.h"

namespace pelorin::testing {
namespace {

// Builds the expected array value for the table rows from plain strings.
Value list(std::initializer_list<const char*> items) {
    Value::Array array;
    for (const char* item : items) array.emplace_back(item);
    return Value(std::move(array));
}

// One value to look up in the result, with what it should be on either side of the threshold of
// the step that changes it. This suits only values that a single step decides.
struct StepCheck {
    std::uint64_t threshold;
    // A vector, not an initializer_list: the table outlives the braces its
    // rows were written in.
    std::vector<const char*> path;
    std::optional<Value> upgraded;  // nullopt: absent
    // Expected for builds above the threshold, where the step no longer runs; nullopt again means
    // absent.
    std::optional<Value> original;
};

// The table has no rows for thresholds 34434 and 34472. The values those steps write are also
// written by other steps, so the next test covers them.
TEST(ConfigFileUpgrade, EveryStepRunsUpToItsThresholdAndNotAfter) {
    const Dict input = syncerFixture("upgrade-every-step.json");
    const std::vector<StepCheck> checks = {
        {26680, {"projectSettings", "browserslistString"}, Value("last 1 version"), std::nullopt},
        {26680, {"projectSettings", "babelConfigType"}, Value(2), std::nullopt},
        {28994, {"projectSettings", "uglifyMangleNames"}, Value(true), std::nullopt},
        {28994, {"projectSettings", "uglifyFlags2", "mangle"}, std::nullopt, Value(Dict{{"active", true}})},
        {33081, {"projectSettings", "environmentVariableEntries"}, list({"A:::1", "B:::2"}), std::nullopt},
        {33081, {"projectSettings", "rollupExternalEntries"}, list({"jquery"}), std::nullopt},
        {33081, {"projectSettings", "rollupExternals"}, Value("jquery"), Value("jquery")},
        {33081, {"projectSettings", "languageDefaultsCOFFEE", "minifierStyle"}, Value(1), std::nullopt},
        {33081, {"projectSettings", "languageDefaultsCOFFEE", "minifyOutput"}, std::nullopt, Value(1)},
        {33081, {"projectSettings", "languageDefaultsCOFFEE", "sourceMapStyle"}, Value(0), std::nullopt},
        {33081, {"projectSettings", "languageDefaultsUserDefined"}, Value(Value::Array{}), std::nullopt},
        {34018, {"projectSettings", "purgeCSS", "contentEntries"}, list({"**/*.html", ""}),
         list({"!(node_modules)/**/*.html", "!(node_modules)/"})},
        {34200, {"projectSettings", "languageDefaultsJS", "syntaxCheckerStyle"}, Value(3), Value(1)},
        {34200, {"files", "/js/a.js", "sC"}, Value(3), std::nullopt},
        {34200, {"files", "/js/checked-off.js", "sC"}, Value(0), Value(0)},
        {34621, {"projectSettings", "languageDefaultsSASS", "outputStyle"}, Value(3), Value(2)},
        {34621, {"files", "/css/b.scss", "oS"}, Value(1), Value(0)},
        {34621, {"files", "/css/c.sass", "oS"}, Value(3), Value(2)},
        {34621, {"files", "/css/d.less", "oS"}, Value(0), Value(0)},
        {36741, {"projectSettings", "languageDefaultsTS", "moduleType"}, Value(5), Value(1)},
        {36741, {"projectSettings", "languageDefaultsTS", "bundleFormat"}, Value(4), std::nullopt},
        {36741, {"projectSettings", "languageDefaultsTS", "moduleResolutionType"}, Value(5), Value(0)},
        {36741, {"files", "/ts/c.ts", "moT"}, Value(5), Value(2)},
        {36741, {"files", "/ts/c.ts", "bF"}, Value(4), std::nullopt},
        {36741, {"files", "/ts/c.ts", "oF"}, Value(4), Value(6)},
        {36741, {"files", "/ts/c.ts", "oAP"}, std::nullopt, Value("/out/c.js")},
        {36741, {"files", "/ts/c.ts", "tEC"}, Value(2), std::nullopt},
        {36741, {"files", "/ts/c.ts", "moR"}, Value(5), std::nullopt},
        {36741, {"files", "/ts/negative.ts", "tEC"}, Value(-1), Value(-1)},
        {36741, {"files", "/ts/negative.ts", "moT"}, Value(7), Value(7)},
        {36741, {"projectSettings", "tsAlwaysStrict"}, std::nullopt, Value(true)},
        {36741, {"projectSettings", "tsNoUncheckedIndexAccess"}, Value(false), Value(true)},
        {36741, {"projectSettings", "tsNoImplicitAny"}, Value(true), Value(true)},
        {36741, {"projectSettings", "tsStrictNullChecks"}, Value(false), std::nullopt},
        {36741, {"projectSettings", "tsTypesString"}, Value("*"), std::nullopt},
        {36741, {"projectSettings", "tsConfigFileHandlingType"}, Value(0), std::nullopt},
    };
    // Build 0 lies below every threshold and so runs all the steps. Each threshold then adds
    // itself, the last build that is upgraded, and its successor, the first that is not: 26680 and
    // 26681, for example.
    std::vector<std::uint64_t> builds = {0};
    for (std::uint64_t threshold : ConfigFileUpgrade::thresholds) {
        builds.push_back(threshold);
        builds.push_back(threshold + 1);
    }
    for (std::uint64_t build : builds) {
        const Dict result = ConfigFileUpgrade::upgraded(input, build);
        for (const StepCheck& check : checks) {
            std::string path;
            for (const char* key : check.path) path += std::string("/") + key;
            SCOPED_TRACE("build " + std::to_string(build) + ", " + path);
            // The comparison includes the threshold itself, as the checks in upgraded() do.
            const std::optional<Value>& expected = build <= check.threshold ? check.upgraded : check.original;
            const Value* actual = valueAt(result, check.path);
            // Presence is asserted first, and a mismatch ends the test, so the dereference below
            // cannot meet a null pointer.
            ASSERT_EQ(actual != nullptr, expected.has_value());
            if (expected) {
                EXPECT_EQ(*actual, *expected);
            }
        }
    }
    // The argument itself is never changed.
    EXPECT_EQ(input, syncerFixture("upgrade-every-step.json"));
    // One build past the last threshold, the whole dictionary must come back equal, not just the
    // listed paths.
    EXPECT_EQ(ConfigFileUpgrade::upgraded(input, 36742), input);
}

TEST(ConfigFileUpgrade, LaterStepsBuildOnEarlierOnes) {
    // Makes a minimal configuration holding nothing but the TypeScript target.
    auto ts = [](std::int64_t target) {
        return Dict{{"projectSettings", Value(Dict{{"languageDefaultsTS", Value(Dict{{"targetECMAVersion", target}})}})}};
    };
    // 0 became 2018 in one step; 1 becomes 2 in a later one.
    EXPECT_EQ(*valueAt(ConfigFileUpgrade::upgraded(ts(0), 20000),
                       {"projectSettings", "languageDefaultsTS", "targetECMAVersion"}),
              Value(2018));
    // The 34472 step reacts only to 0, so 1 passes through it unchanged and the 36741 step then
    // makes it 2.
    EXPECT_EQ(*valueAt(ConfigFileUpgrade::upgraded(ts(1), 20000),
                       {"projectSettings", "languageDefaultsTS", "targetECMAVersion"}),
              Value(2));
    // Build 34473 is just past the step that would write 2018, so the 0 survives until the last
    // step turns it into 2.
    EXPECT_EQ(*valueAt(ConfigFileUpgrade::upgraded(ts(0), 34473),
                       {"projectSettings", "languageDefaultsTS", "targetECMAVersion"}),
              Value(2));

    // Mangle moves out, the comments flag is reset and then set to 1.
    const Dict flags{{"projectSettings",
                      Value(Dict{{"uglifyFlags2", Value(Dict{{"mangle", Value(Dict{{"active", true}})}})}})}};
    // Build 28000 is old enough for both the 28994 and the 34434 step, which write the comments
    // flag one after the other.
    const Dict result = ConfigFileUpgrade::upgraded(flags, 28000);
    EXPECT_EQ(*valueAt(result, {"projectSettings", "uglifyMangleNames"}), Value(true));
    EXPECT_EQ(valueAt(result, {"projectSettings", "uglifyFlags2", "mangle"}), nullptr);
    // The flag goes from -1 to 1, while the inactive switch from the first of the two steps
    // remains.
    EXPECT_EQ(*valueAt(result, {"projectSettings", "uglifyFlags2", "comments"}),
              Value(Dict{{"flagValue", 1}, {"active", false}}));

    // The old browser default, in any letter case, is not copied.
    const Dict browsers{{"projectSettings", Value(Dict{{"autoprefixerBrowserString",
                                                        "> 1%, LAST 2 versions, Firefox ESR, Opera 12.1"}})}};
    EXPECT_EQ(valueAt(ConfigFileUpgrade::upgraded(browsers, 0), {"projectSettings", "browserslistString"}), nullptr);
}

TEST(ConfigFileUpgrade, OnlySomeFileStepsCreateTheFilesTable) {
    const Dict bare{{"creatorBuild", "1"}};
    // Build 34000 still runs the 34200 and 34621 steps, which create an empty table when there is
    // none.
    EXPECT_NE(valueAt(ConfigFileUpgrade::upgraded(bare, 34000), {"files"}), nullptr);
    // Build 34700 runs only the 36741 step, which visits existing file entries but adds no table.
    EXPECT_EQ(valueAt(ConfigFileUpgrade::upgraded(bare, 34700), {"files"}), nullptr);
    // All steps run here, yet the settings they fill in are dropped because the input had none.
    EXPECT_EQ(valueAt(ConfigFileUpgrade::upgraded(bare, 0), {"projectSettings"}), nullptr);
    // A value of an unexpected kind is left as it is.
    const Dict odd{{"projectSettings", Value(Dict{{"languageDefaultsJS", Value(Dict{{"syntaxCheckerStyle", "x"}})},
                                                  {"purgeCSS", Value(Dict{{"contentEntries", "x"}})}})}};
    // Build 0 sends both odd values through every step; a text is neither a checker number nor an
    // array of entries.
    const Dict result = ConfigFileUpgrade::upgraded(odd, 0);
    EXPECT_EQ(*valueAt(result, {"projectSettings", "languageDefaultsJS", "syntaxCheckerStyle"}), Value("x"));
    EXPECT_EQ(*valueAt(result, {"projectSettings", "purgeCSS", "contentEntries"}), Value("x"));
}

class ConfigFileUpgradeRead : public SyncerTest {};

// Covers the path from a file on disk through the installed migrator. The entry has type 64 and no
// checker, which the 34200 step treats as switched on, so 3 is expected.
TEST_F(ConfigFileUpgradeRead, ReadingAnOlderFileUpgradesIt) {
    const std::filesystem::path folder = root_;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read.
    std::ofstream(folder / "config.pelorin3")
        << R"({"creatorBuild": "34000", "settingsFileVersion": "3", "files": {"/a.js": {"ft": 64}}})";
    ConfigFileUpgrade::install();
    ProjectConfigFileResult read = ProjectConfigFile::verifiedSettings(folder / "config.pelorin3", 37000);
    // Removed before the assertions, since a failing ASSERT_TRUE returns at once and would leave
    // the migrator installed for later tests.
    ProjectConfigFile::setMigrator({});
    ASSERT_TRUE(read);
    EXPECT_EQ(*valueAt(*read.settings, {"files", "/a.js", "sC"}), Value(3));
}

}  // namespace
}  // namespace pelorin::testing
