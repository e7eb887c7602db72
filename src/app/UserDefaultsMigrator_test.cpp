/*
 * Runs the migrator on real preferences files in a temporary folder and checks both the defaults
 * object and the file on disk. The first test is a table of stored files and expected changes,
 * covering each limit and a repeated start. The second starts without a file, with registered
 * defaults only. The third checks that a matching or unparsable build number causes neither a
 * change notice nor a write.
 */
#include "app/UserDefaultsMigrator.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/Plist.h"
#include "platform/UserDefaults.h"
#include "platform/testing/TempFolder.h"
#include "shared/Version.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using Dict = Value::Dictionary;
using Array = Value::Array;

// Binary mode keeps line endings as they are, so two results are equal only when the files match
// byte for byte. A file that cannot be opened gives an empty string.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A preferences file as the property-list writer of older builds left it.
std::string preferencesFile(const std::string& entries) {
    // The entries land directly inside the top dictionary, so they must be complete key and value
    // pairs.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           entries + "</dict>\n</plist>\n";
}

// One key and value pair that a row puts in front of its other entries; it decides which rewrites
// the row goes through.
std::string lastRun(int build) {
    return "<key>lastRunAppBuildNumber</key><integer>" + std::to_string(build) + "</integer>\n";
}

// GoogleTest builds a new fixture object for every test, so the folder members are set up afresh
// each time. Rows within one test share the folder.
class UserDefaultsMigratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
    }

    // Opening the stream truncates the file, so each row replaces the file of the row before. The
    // stream is a temporary that closes at the end of its statement, so the text is fully written
    // before the path is returned.
    fs::path write(const std::string& name, const std::string& text) {
        fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    testing::TempFolder folder_{"pelorin-migrator"};
    fs::path dir_;
};

// Each row is a preferences file an older build wrote; the persistent domain
// afterwards is the one before with exactly the listed changes (a null value:
// the key is gone).
TEST_F(UserDefaultsMigratorTest, PreferencesOfOlderBuildsTakeTheShapesThisBuildReads) {
    // Taken from the version constant, so the table need not follow each release. It must differ
    // from the build a row stores, because an equal number makes the migrator return before any
    // rewrite.
    const Value running = Value(static_cast<std::int64_t>(kPelorinBuild));
    // The stored text holds only the entries; the loop wraps them into a full property list. A
    // changed dictionary has to be given whole, with its untouched entries, because values are
    // compared as a unit.
    struct Row {
        const char* name;
        std::string stored;
        Dict changes;
    };
    // The builds 33081, 34018, 34434, 34472 and 36369 are the limits themselves and prove that a
    // rewrite still runs at its limit; 36370 is one past the last. Old keys such as
    // "previewBrowser" and "rollupReplacements" are not among the changes, so they must survive.
    // In the first row "languageDefaultsJS" keeps its entry because "yes" is no number, and
    // "languageDefaultsPNG" because it is not a listed language. In the second, browser number 8
    // has no identifier and gives the system default.
    const Row rows[] = {
        {"build 33081: every rewrite, lists and renames first",
         lastRun(33081) +
             "<key>rollupReplacements</key><string>a,,,,,,b</string>\n"
             "<key>rollupExternals</key><string>lodash</string>\n"
             "<key>environmentVariablesString</key><string>,,,NODE_ENV=production,,,DEBUG=1,,,</string>\n"
             "<key>languageDefaultsSASS</key><dict><key>minifyOutput</key><true/>"
             "<key>createSourceMap</key><integer>2</integer><key>outputStyle</key><integer>1</integer></dict>\n"
             "<key>languageDefaultsHAML</key><dict><key>shouldRunHTMLMinifier</key><integer>1</integer></dict>\n"
             "<key>languageDefaultsJS</key><dict><key>minifyOutput</key><string>yes</string></dict>\n"
             "<key>languageDefaultsPNG</key><dict><key>minifyOutput</key><integer>1</integer></dict>\n"
             "<key>languageDefaultsUserDefined</key><array><dict><key>shouldRunHTMLMinifier</key><false/>"
             "<key>extensions</key><string>twig</string></dict></array>\n"
             "<key>previewBrowser</key><integer>2</integer>\n"
             "<key>purgeCSS</key><dict><key>contentEntries</key><array>"
             "<string>!(node_modules)/**/*.html</string><string>src/!(node_modules)/!(node_modules)/*.js</string>"
             "</array><key>safelist</key><string>a</string></dict>\n"
             "<key>uglifyFlags</key><dict><key>comments</key><dict><key>flagValue</key><integer>-1</integer>"
             "<key>active</key><false/></dict><key>compress</key><dict><key>active</key><true/></dict></dict>\n"
             "<key>languageDefaultsTS</key><dict><key>targetECMAVersion</key><integer>0</integer>"
             "<key>moduleType</key><integer>1</integer><key>moduleResolutionType</key><integer>0</integer></dict>\n"
             "<key>tsAlwaysStrict</key><true/><key>tsDownlevelIteration</key><true/>\n"
             "<key>tsESModuleInterop</key><true/><key>tsAllowSyntheticDefaultImports</key><false/>\n"
             "<key>tsNoUncheckedIndexAccess</key><true/>\n",
         {{"lastRunAppBuildNumber", running},
          {"rollupReplacementEntries", Array{"a", "b"}},
          {"rollupExternalEntries", Array{"lodash"}},
          {"environmentVariableEntries", Array{"NODE_ENV=production", "DEBUG=1"}},
          {"languageDefaultsSASS", Dict{{"minifierStyle", true}, {"sourceMapStyle", 2}, {"outputStyle", 1}}},
          {"languageDefaultsHAML", Dict{{"htmlMinifierStyle", 1}}},
          {"languageDefaultsUserDefined", Array{Dict{{"htmlMinifierStyle", false}, {"extensions", "twig"}}}},
          {"previewBrowserID", "com.google.Chrome"},
          {"purgeCSS", Dict{{"contentEntries", Array{"**/*.html", "src/*.js"}}, {"safelist", "a"}}},
          {"uglifyFlags", Dict{{"comments", Dict{{"flagValue", 1}, {"active", false}}},
                               {"compress", Dict{{"active", true}}}}},
          // Step D makes the target 2018, which step E then leaves.
          {"languageDefaultsTS",
           Dict{{"targetECMAVersion", 2018}, {"moduleType", 5}, {"bundleFormat", 4}, {"moduleResolutionType", 5}}},
          {"tsForceConsistentCasingInFileNames", true},
          {"tsAlwaysStrict", nullptr},
          {"tsDownlevelIteration", nullptr},
          {"tsESModuleInterop", nullptr},
          {"tsAllowSyntheticDefaultImports", nullptr},
          {"tsNoUncheckedIndexAccess", false}}},
        {"build 33081: values of other kinds are left alone",
         lastRun(100) +
             "<key>rollupReplacements</key><array><string>a</string></array>\n"
             "<key>languageDefaultsCSS</key><string>not a dictionary</string>\n"
             "<key>languageDefaultsUserDefined</key><array><dict><key>shouldRunHTMLMinifier</key><integer>1</integer>"
             "</dict><string>stray</string></array>\n"
             "<key>previewBrowser</key><integer>8</integer>\n"
             "<key>purgeCSS</key><dict><key>contentEntries</key><array><string>!(node_modules)/a</string>"
             "<integer>1</integer></array></dict>\n"
             "<key>uglifyFlags</key><dict><key>comments</key><true/></dict>\n"
             "<key>languageDefaultsTS</key><string>x</string>\n",
         {{"lastRunAppBuildNumber", running},
          {"previewBrowserID", "previewBrowser.systemDefault"},
          {"tsForceConsistentCasingInFileNames", true},
          {"tsNoUncheckedIndexAccess", false}}},
        {"build 34018: no list conversions or renames; the browser number becomes an identifier",
         lastRun(34018) +
             "<key>rollupReplacements</key><string>a,,,b</string>\n"
             "<key>languageDefaultsSASS</key><dict><key>minifyOutput</key><integer>1</integer></dict>\n"
             "<key>previewBrowser</key><integer>14</integer>\n"
             "<key>languageDefaultsTS</key><dict><key>moduleType</key><integer>4</integer>"
             "<key>bundleFormat</key><integer>3</integer><key>targetECMAVersion</key><integer>2016</integer>"
             "</dict>\n",
         {{"lastRunAppBuildNumber", running},
          {"previewBrowserID", "com.microsoft.edgemac"},
          {"tsForceConsistentCasingInFileNames", true},
          {"languageDefaultsTS", Dict{{"moduleType", 4}, {"bundleFormat", 3}, {"targetECMAVersion", 2016}}},
          {"tsNoUncheckedIndexAccess", false}}},
        {"build 34434: Terser comments, then TypeScript",
         lastRun(34434) +
             "<key>previewBrowser</key><integer>3</integer>\n"
             "<key>uglifyFlags</key><dict><key>comments</key><dict><key>flagValue</key><integer>-1</integer>"
             "</dict></dict>\n",
         {{"lastRunAppBuildNumber", running},
          {"uglifyFlags", Dict{{"comments", Dict{{"flagValue", 1}}}}},
          {"tsForceConsistentCasingInFileNames", true},
          {"tsNoUncheckedIndexAccess", false}}},
        {"build 34472: a target of 0 becomes 2018 and stays",
         lastRun(34472) +
             "<key>languageDefaultsTS</key><dict><key>targetECMAVersion</key><integer>0</integer>"
             "<key>moduleType</key><integer>0</integer></dict>\n",
         {{"lastRunAppBuildNumber", running},
          {"languageDefaultsTS", Dict{{"targetECMAVersion", 2018}, {"moduleType", 0}, {"bundleFormat", 0}}},
          {"tsForceConsistentCasingInFileNames", true},
          {"tsNoUncheckedIndexAccess", false}}},
        {"build 34500: only the TypeScript modules",
         lastRun(34500) +
             "<key>previewBrowser</key><integer>1</integer>\n"
             "<key>uglifyFlags</key><dict><key>comments</key><dict><key>flagValue</key><integer>-1</integer>"
             "</dict></dict>\n"
             "<key>languageDefaultsTS</key><dict><key>targetECMAVersion</key><integer>1</integer>"
             "<key>moduleType</key><integer>3</integer><key>bundleFormat</key><integer>1</integer>"
             "<key>moduleResolutionType</key><integer>1</integer></dict>\n"
             "<key>tsESModuleInterop</key><true/>\n",
         {{"lastRunAppBuildNumber", running},
          {"languageDefaultsTS",
           Dict{{"targetECMAVersion", 2}, {"moduleType", 5}, {"bundleFormat", 4}, {"moduleResolutionType", 5}}},
          {"tsESModuleInterop", nullptr},
          {"tsNoUncheckedIndexAccess", false}}},
        {"build 36369: still the TypeScript modules",
         lastRun(36369) +
             "<key>languageDefaultsTS</key><dict><key>targetECMAVersion</key><integer>5</integer>"
             "<key>moduleResolutionType</key><integer>2</integer></dict>\n",
         {{"lastRunAppBuildNumber", running},
          {"languageDefaultsTS", Dict{{"targetECMAVersion", 5}, {"moduleResolutionType", 2}, {"bundleFormat", 0}}},
          {"tsNoUncheckedIndexAccess", false}}},
        {"build 36370: nothing to rewrite",
         lastRun(36370) + "<key>previewBrowser</key><integer>2</integer><key>tsAlwaysStrict</key><true/>\n",
         {{"lastRunAppBuildNumber", running}}},
        {"a later build than this one: only the build number",
         lastRun(99999) + "<key>tsAlwaysStrict</key><true/>\n",
         {{"lastRunAppBuildNumber", running}}},
    };
    for (const Row& row : rows) {
        // Adds the row's name to each failure message below, since all rows run through the same
        // lines.
        SCOPED_TRACE(row.name);
        const fs::path file = write("prefs.plist", preferencesFile(row.stored));
        UserDefaults defaults(file);
        // Taken before the migration, so what the file held is the starting point and a row needs
        // to name only the differences.
        Dict expected = defaults.persistentDomain();
        for (const auto& [key, value] : row.changes) {
            if (value.isNull()) {
                // A removal proves something only if the key was there. Without this check a
                // misspelt key in a row would pass unnoticed.
                EXPECT_TRUE(expected.count(key)) << key << " is not in the file to begin with";
                expected.erase(key);
            } else {
                // Adds the key or replaces its whole value; nested dictionaries are not merged.
                expected[key] = value;
            }
        }
        UserDefaultsMigrator::migrateUserDefaults(defaults, kPelorinBuildString);
        const Dict after = defaults.persistentDomain();
        // Expected and actual keys are compared in both directions instead of with one equality,
        // so that a failure names the key concerned. This loop finds missing and wrong values, the
        // next one finds extra keys.
        for (const auto& [key, value] : expected) {
            auto it = after.find(key);
            if (it == after.end()) {
                // Records the failure and goes on with the next key; the other branch must not run
                // here, as the iterator points to no entry.
                ADD_FAILURE() << key << " is missing";
            } else {
                // The text after the comparison is built only on failure and shows the actual
                // value as property-list XML.
                EXPECT_EQ(it->second, value) << key << ": " << *writePlist(it->second, PlistFormat::Xml);
            }
        }
        for (const auto& [key, value] : after) {
            EXPECT_TRUE(expected.count(key)) << key << " was added";
        }
        // What is written is what is read back.
        std::optional<Value> reread = readPlistFile(file);
        // Ends the whole test, remaining rows included, when the file cannot be read, because the
        // next line dereferences the result.
        ASSERT_TRUE(reread);
        // Also shows that the write batch has reached the disk by the time the migrator returns.
        EXPECT_EQ(*reread, Value(after));

        // A second start under the same build leaves the file as it is.
        const std::string bytes = readBytes(file);
        // A new object on the same file takes the build number from disk, as a real second start
        // would. That number now equals the running build, so the migrator returns before it opens
        // a batch.
        UserDefaults again(file);
        UserDefaultsMigrator::migrateUserDefaults(again, kPelorinBuildString);
        EXPECT_EQ(readBytes(file), bytes);
    }
}

// With no file the previous build reads as 0, so every rewrite runs. Reads find the registered
// values, while the results go to the stored domain, which is what most checks below look at.
TEST_F(UserDefaultsMigratorTest, AFirstRunRewritesRegisteredDefaultsIntoTheStoredOnes) {
    const fs::path file = dir_ / "prefs.plist";
    // The file does not exist yet; the migration is what creates it.
    UserDefaults defaults(file);
    defaults.registerDefaults({
        {"rollupExternals", "a,,,b"},
        {"languageDefaultsTS", Dict{{"moduleType", 2}, {"targetECMAVersion", 0}}},
        {"languageDefaultsLESS", Dict{{"createSourceMap", 1}}},
        {"tsAlwaysStrict", true},
    });
    UserDefaultsMigrator::migrateUserDefaults(defaults, kPelorinBuildString);
    const Dict stored = defaults.persistentDomain();
    EXPECT_EQ(stored.at("lastRunAppBuildNumber"), Value(static_cast<std::int64_t>(kPelorinBuild)));
    // The registered text "a,,,b" is split at the delimiter, and the result is stored under the
    // new key.
    EXPECT_EQ(stored.at("rollupExternalEntries"), Value(Array{"a", "b"}));
    // The old list key is only read, so its registered value is not copied into the stored domain.
    EXPECT_FALSE(stored.count("rollupExternals"));
    // The target year step turns 0 into 2018 first. Then module type 2 lies within 1 to 3 and
    // becomes 5 with bundle format 4. No module resolution entry appears, because a missing one is
    // not added.
    EXPECT_EQ(stored.at("languageDefaultsTS"),
              Value(Dict{{"moduleType", 5}, {"bundleFormat", 4}, {"targetECMAVersion", 2018}}));
    // The renamed dictionary is stored although it was only registered before, and the number 1
    // moves with its value unchanged.
    EXPECT_EQ(stored.at("languageDefaultsLESS"), Value(Dict{{"sourceMapStyle", 1}}));
    // No browser number is registered or stored, so none of the known numbers matches.
    EXPECT_EQ(stored.at("previewBrowserID"), Value("previewBrowser.systemDefault"));
    // A registered value cannot be removed: it still shows through.
    EXPECT_TRUE(defaults.boolForKey("tsAlwaysStrict"));
    // Removing the key must not leave an entry of any kind in the stored domain.
    EXPECT_FALSE(stored.count("tsAlwaysStrict"));
    // An empty optional never equals a value, so a missing or unreadable file fails here too.
    EXPECT_EQ(readPlistFile(file), Value(stored));
}

TEST_F(UserDefaultsMigratorTest, NothingIsWrittenUnderTheSameBuildOrAnUnreadableBuildNumber) {
    // The three unparsable rows store build 100, which is below every limit. If parsing let them
    // through, the rewrites would run and both checks below would notice. For "-" the parser finds
    // no digits and reports an error.
    struct Row {
        const char* name;
        std::string stored;
        std::string runningBuild;
    } rows[] = {
        {"the same build", lastRun(37000) + "<key>previewBrowser</key><integer>2</integer>\n", "37000"},
        {"no build number", lastRun(100), ""},
        {"not a number", lastRun(100), "37000b"},
        {"a negative sign is not a build", lastRun(100), "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = write("prefs.plist", preferencesFile(row.stored));
        const std::string before = readBytes(file);
        UserDefaults defaults(file);
        // Declared before the subscription, whose callback refers to it, so that it is destroyed
        // after it.
        int changes = 0;
        Subscription watching = defaults.observe("", [&](const std::string&, const Value&) { ++changes; });
        UserDefaultsMigrator::migrateUserDefaults(defaults, row.runningBuild);
        // Two separate checks: the count catches a change that is announced, the bytes catch one
        // that reaches the file.
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(readBytes(file), before);
    }
    // Without a preferences file, the same build creates none.
    UserDefaults defaults(dir_ / "none.plist");
    // A registered build number counts as the previous build just as a stored one does, so the
    // migrator stops at the comparison.
    defaults.registerDefaults({{"lastRunAppBuildNumber", 37000}});
    UserDefaultsMigrator::migrateUserDefaults(defaults, "37000");
    // Even storing the build number would have created the file, so its absence shows that nothing
    // at all was set.
    EXPECT_FALSE(fs::exists(dir_ / "none.plist"));
}

}  // namespace
}  // namespace pelorin
