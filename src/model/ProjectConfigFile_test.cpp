/*
 * Tests the reading, upgrading and replacing of configuration files against real files, links and
 * pipes in a temporary folder. The fixture collects the reader's log lines, so most tests check
 * the result and what was logged together, and it uninstalls both process-wide hooks after each
 * test. Most tests run a table of cases through verifiedSettings and then, where it matters,
 * through writeText, checking that a refused file is still there as it was. Build numbers are
 * passed in explicitly, so the results do not depend on the build under test.
 */
#include "model/ProjectConfigFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>
#include "BuildPaths.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// The macro comes from the build, so the tests find their data whatever the working directory is.
const fs::path kFixtures = fs::path(PELORIN_TESTDATA_DIR) / "model" / "configfile";

// Binary, so that comparisons are of the exact bytes on disk.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Gives each test its own empty folder and log. Tests that set a migrator need not remove it, as
// TearDown does.
class ProjectConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        ProjectConfigFile::setLogSink([this](const std::string& line) { logged_.push_back(line); });
    }
    // Both hooks outlive the test. The sink captures this fixture and the migrators capture locals
    // of the test, so leaving them installed would let a later test call into objects that are
    // gone.
    void TearDown() override {
        ProjectConfigFile::setLogSink({});
        ProjectConfigFile::setMigrator({});
        folder_.remove();
    }
    // Writes over a file of the same name, which lets the loops below reuse "config.pelorin3" for
    // each case.
    fs::path file(const std::string& name, const std::string& text) {
        fs::path path = dir_ / name;
        writeAll(path, text);
        return path;
    }
    pelorin::testing::TempFolder folder_{"pelorin-configfile"};
    fs::path dir_;
    std::vector<std::string> logged_;
};

TEST_F(ProjectConfigFileTest, RefusesWhatIsNotAConfigFileWithExactTexts) {
    using Kind = ProjectConfigFileError::Kind;
    struct Case {
        fs::path path;
        Kind kind;
    };
    // A missing file and a folder are both unreadable. Valid JSON of the wrong shape is a
    // different kind from text that is not JSON, because the user is told something else.
    const Case cases[] = {
        {kFixtures / "missing.pelorin3", Kind::unreadable},
        {kFixtures / "folder.pelorin3", Kind::unreadable},
        {kFixtures / "empty.pelorin3", Kind::unparseable},
        {kFixtures / "not-json.pelorin3", Kind::unparseable},
        {kFixtures / "array.pelorin3", Kind::notAPelorinConfigFile},
        {kFixtures / "string.pelorin3", Kind::notAPelorinConfigFile},
        {kFixtures / "empty-object.pelorin3", Kind::notAPelorinConfigFile},
        {kFixtures / "numeric-build.pelorin3", Kind::notAPelorinConfigFile},
        {kFixtures / "no-build.pelorin3", Kind::notAPelorinConfigFile},
        {kFixtures / "no-version.pelorin3", Kind::notAPelorinConfigFile},
    };
    for (const Case& c : cases) {
        const std::string p = c.path.string();
        std::string description;
        std::string line;
        // The texts are written out here and not taken from the code under test, so a change of
        // wording in either the user's message or the log line fails the test.
        switch (c.kind) {
            case Kind::unreadable:
                description = "Pelorin could not read the project configuration file at: " + p +
                              ". Verify that your account has permission to access the file and that "
                              "it's valid, then try again.";
                line = "Could not read a supposed project configuration file at path: " + p;
                break;
            case Kind::unparseable:
                description = "Pelorin could not parse the JSON in the project configuration file at: " + p +
                              ". There is likely a syntax error in the file because it was modified "
                              "outside of Pelorin. Correct the error, then try again.";
                // Followed by the parser's words, which a test below checks.
                line = "Could not parse the JSON in the project configuration file at: " + p;
                break;
            case Kind::notAPelorinConfigFile:
                description = "The JSON file at: " + p +
                              " does not appear to be a valid Pelorin 3.0 project configuration file.";
                line = "The JSON at " + p +
                       " is missing the entries that identify a Pelorin 3 configuration file. Ignoring it.";
                break;
            // No case of this table has this kind; links have a test of their own. It is listed so
            // that the switch names each kind.
            case Kind::leadsOutsideProject:
                break;
        }
        // Cleared for each case, as the test below expects exactly one line per refusal.
        logged_.clear();
        ProjectConfigFileResult result = ProjectConfigFile::verifiedSettings(c.path, 30000);
        ASSERT_FALSE(result) << p;
        ASSERT_TRUE(result.error) << p;
        EXPECT_EQ(result.error->kind, c.kind) << p;
        EXPECT_EQ(result.error->path, p);
        EXPECT_EQ(result.error->errorDescription(), description);
        ASSERT_EQ(logged_.size(), 1u) << p;
        if (c.kind == Kind::unparseable)
            EXPECT_TRUE(logged_.front().rfind(line, 0) == 0 && logged_.front().size() > line.size()) << logged_.front();
        else
            EXPECT_EQ(logged_.front(), line);
    }
}

// The log names what is wrong with a broken file and on which line, for a
// file parsed at once and for a large one checked before it is parsed.
TEST_F(ProjectConfigFileTest, ALineThatDoesNotParseIsNamedInTheLog) {
    const std::string head = "{\n  \"settingsFileVersion\": \"3\",\n  \"creatorBuild\": \"30000\",\n";
    std::string filler;
    // Grows past the size above which the text is checked before it is parsed, so the third case
    // takes the other path. Each key holds the length so far, which makes the keys differ.
    while (filler.size() <= ProjectConfigFile::wellFormedCheckSize)
        filler += "  \"k" + std::to_string(filler.size()) + "\": \"" + std::string(100, 'x') + "\",\n";
    const auto lines = [](const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    struct Case {
        std::string text;
        int line;
        std::string column;
        std::string says;
    };
    // Columns count from 1. In the first case the key takes columns 5 to 21, "x" 24 to 26 and the
    // stray "y" 28 to 30, and the end of that token is reported. In the third, "tru" ends at
    // column 26, on the second line after the filler.
    const Case cases[] = {
        {head + "  \"projectSettings\": {\n    \"buildFolderName\": \"x\" \"y\"\n  }\n}\n", 5, "30",
         "projectSettings: syntax error while parsing object - unexpected string literal"},
        {head + "  \"projectSettings\": {},\n}\n", 5, "1", "unexpected '}'"},
        {head + filler + "  \"projectSettings\": {\n    \"buildFolderName\": tru\n  }\n}\n", lines(head + filler) + 2, "26",
         "invalid literal"},
    };
    for (const Case& c : cases) {
        fs::path path = file("config.pelorin3", c.text);
        logged_.clear();
        ProjectConfigFileResult result = ProjectConfigFile::verifiedSettings(path, 30000);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error->kind, ProjectConfigFileError::Kind::unparseable);
        ASSERT_EQ(logged_.size(), 1u);
        // rfind with position 0 looks only at the start, so this asks whether the line begins with
        // the text.
        EXPECT_EQ(logged_.front().rfind("Could not parse the JSON in the project configuration file at: " + path.string() +
                                            ", line " + std::to_string(c.line) + ", column " + c.column + ": ",
                                        0),
                  0u)
            << logged_.front();
        EXPECT_NE(logged_.front().find(c.says), std::string::npos) << logged_.front();
    }
}

TEST_F(ProjectConfigFileTest, AcceptsAnySettingsFileVersionValue) {
    // The value of the version is not looked at, whatever its type. The creatorBuild equals the
    // current build, so no upgrade has a part in the result.
    for (const char* version : {"\"3\"", "\"2\"", "3", "null", "[]"}) {
        fs::path path =
            file("config.pelorin3", std::string("{\"settingsFileVersion\": ") + version + ", \"creatorBuild\": \"30000\"}");
        ProjectConfigFileResult result = ProjectConfigFile::verifiedSettings(path, 30000);
        EXPECT_TRUE(result) << version;
    }
}

TEST_F(ProjectConfigFileTest, UpgradesOnlyFilesOfOlderBuilds) {
    struct Case {
        std::string creatorBuild;
        std::uint64_t currentBuild;
        std::optional<std::uint64_t> migratedFrom;  // nullopt: not handed to the upgrade
    };
    // A file is handed over only when its build is below the current one. "-5" and "1e30" are not
    // plain digits, so they count as 0, below 10. The thirty nines saturate at the largest value,
    // which equals the current build, so that file is left alone.
    const Case cases[] = {
        {"30000", 30000, std::nullopt},
        {"30001", 30000, std::nullopt},  // written by a newer build: untouched
        {"29999", 30000, 29999},
        {"abc", 35000, 0},               // not a number: build 0
        {"abc", 0, std::nullopt},        // current build 0 never upgrades
        {"-5", 10, 0},
        {"1e30", 10, 0},
        {"999999999999999999999999999999", std::numeric_limits<std::uint64_t>::max(), std::nullopt},
    };
    for (const Case& c : cases) {
        // Stays empty when the migrator is not called, which is how a case without an upgrade is
        // told from an upgrade of build 0.
        std::optional<std::uint64_t> seen;
        ProjectConfigFile::setMigrator([&](const Value::Dictionary& settings, std::uint64_t oldBuild) {
            seen = oldBuild;
            Value::Dictionary upgraded = settings;
            // Marks the dictionary, so the result shows whether the upgraded one was really taken
            // over and not merely computed.
            upgraded["upgraded"] = true;
            return std::optional<Value>(Value(upgraded));
        });
        fs::path path = file("config.pelorin3", "{\"settingsFileVersion\": \"3\", \"creatorBuild\": \"" +
                                                    c.creatorBuild + "\", \"files\": {}}");
        ProjectConfigFileResult result = ProjectConfigFile::verifiedSettings(path, c.currentBuild);
        ASSERT_TRUE(result) << c.creatorBuild;
        EXPECT_EQ(seen, c.migratedFrom) << c.creatorBuild << " at " << c.currentBuild;
        EXPECT_EQ(result.settings->count("upgraded"), c.migratedFrom ? 1u : 0u);
        // The file's own entries are there either way: from the parse, or from the copy the
        // migrator made.
        EXPECT_EQ(result.settings->count("files"), 1u);
    }
}

TEST_F(ProjectConfigFileTest, KeepsTheParsedDictionaryWhenTheUpgradeGivesNoDictionary) {
    fs::path path = file("config.pelorin3", R"({"settingsFileVersion": "3", "creatorBuild": "100", "a": 1})");
    // No answer, a number and an array: none of them is a dictionary to use. Build 100 is below
    // 200, so the migrator is called in all three rounds.
    for (std::optional<Value> answer : {std::optional<Value>(), std::optional<Value>(Value(5)),
                                        std::optional<Value>(Value(Value::Array{}))}) {
        ProjectConfigFile::setMigrator(
            [&](const Value::Dictionary&, std::uint64_t) { return answer; });
        ProjectConfigFileResult result = ProjectConfigFile::verifiedSettings(path, 200);
        ASSERT_TRUE(result);
        // Reading succeeds with the entry from the file: an upgrade that gives nothing usable is
        // not an error.
        EXPECT_EQ(result.settings->at("a"), Value(1));
    }
}

// Large broken files are refused quickly and with little memory, and left
// exactly as they are: over the size cap unread, under it checked before any
// value is built.
TEST_F(ProjectConfigFileTest, RefusesLargeBrokenFilesQuicklyWithBoundedMemory) {
    using Kind = ProjectConfigFileError::Kind;
    // The cap is 41,943,040 bytes. 50,000,000 is over it and refused by size; 30,000,000 is under
    // it but over the 1,048,576 from which the text is checked first, so the missing end is found
    // before any value is built.
    struct Case {
        const char* name;
        std::uint64_t bytes;
        Kind kind;
        const char* logged;
    } cases[] = {
        {"50 MB, over the cap", 50'000'000, Kind::unreadable, "is larger than 40 MB"},
        {"30 MB, under the cap", 30'000'000, Kind::unparseable, "Could not parse the JSON"},
    };
    // The highest memory use of the process so far, in kilobytes on Linux. It does not fall, so
    // the difference taken below is only what the read added to earlier peaks.
    auto peakKilobytes = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    for (const Case& c : cases) {
        // Entries of a configuration file, never closed.
        const fs::path path = dir_ / "config.pelorin3";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << "{\"creatorBuild\" : \"1\", \"settingsFileVersion\" : \"3\", \"files\" : {";
            std::uint64_t written = 0;
            // Counts the entries alone; the file ends up slightly larger than the size asked for,
            // which does not matter this far from the limits.
            for (std::uint64_t i = 0; written < c.bytes; ++i) {
                std::string entry = "\"/f" + std::to_string(i) + ".js\" : {\"ft\" : 64, \"oA\" : 1, \"ma\" : 3},";
                out << entry;
                written += entry.size();
            }
        }
        // Remembered to show at the end that the refused write has left the file at its full
        // length.
        const auto size = fs::file_size(path);
        const long before = peakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        logged_.clear();
        ProjectConfigFileResult result = ProjectConfigFile::verifiedSettings(path, 1);
        // Only the optimised build compares it, so without the attribute other builds would warn
        // of an unused variable.
        [[maybe_unused]] const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(result.error) << c.name;
        EXPECT_EQ(result.error->kind, c.kind) << c.name;
#ifdef NDEBUG
        // Unoptimised builds (Debug, the sanitizers' tree) parse many times
        // slower; the limit is for the build that ships.
        EXPECT_LT(seconds, 10.0) << c.name;
#endif
        // 200 MB, given in kilobytes.
        EXPECT_LT(peakKilobytes() - before, 200 * 1024) << c.name;
        // Searches all lines, as a file over the cap logs two and the limit is in the second.
        EXPECT_TRUE(std::any_of(logged_.begin(), logged_.end(),
                                [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }))
            << c.name;
        // Kept as it is: neither replaced nor changed.
        EXPECT_FALSE(ProjectConfigFile::isSafeToReplace(path)) << c.name;
        // Without the claim that the file is the caller's own, writeText reads it again and meets
        // the same refusal.
        EXPECT_EQ(ProjectConfigFile::writeText(path, "{}").status,
                  ProjectConfigFileWriteOutcome::Status::keptUnreadableFile)
            << c.name;
        EXPECT_EQ(fs::file_size(path), size) << c.name;
    }
}

TEST(ProjectConfigFileBuildNumber, ParsesDigitsOnlyAndSaturates) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* text;
        std::uint64_t value;
    };
    // The two long values around the limit matter most: ...615 is the largest value and is reached
    // exactly, ...616 is one more and saturates. Leading zeros are allowed, while a sign, a space
    // or a separator anywhere gives 0.
    const Case cases[] = {
        {"30000", 30000},
        {"0", 0},
        {"007", 7},
        {"", 0},
        {"-5", 0},
        {"+5", 0},
        {"1e30", 0},
        {"3.5", 0},
        {" 5", 0},
        {"5 ", 0},
        {"1,000", 0},
        {"18446744073709551615", kMax},
        {"18446744073709551616", kMax},
        {"999999999999999999999999999999", kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectConfigFile::parseBuildNumber(c.text), c.value) << c.text;
    }
}

// If the build string held anything but digits, the current build would be 0; each file's build is
// at least that, so no file would be upgraded any more.
TEST(ProjectConfigFileBuildNumber, OurOwnBuildIsADigitString) {
    const std::string build = ProjectConfigFile::currentCreatorBuildString();
    ASSERT_FALSE(build.empty());
    EXPECT_GT(ProjectConfigFile::currentCreatorBuild(), 0u);
    EXPECT_EQ(build.find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(ProjectConfigFileTest, NeverOverwritesAFileThatDoesNotRead) {
    // Two objects are opened and none is closed, as in a file the user is halfway through editing.
    const std::string broken = "{\"settingsFileVersion\": \"3\", \"creatorBuild\": \"30000\", \"files\": {\n";
    fs::path path = file("config.pelorin3", broken);
    const std::string ours = "{\n  \"creatorBuild\" : \"30000\",\n  \"settingsFileVersion\" : \"3\"\n}";

    ProjectConfigFileWriteOutcome outcome = ProjectConfigFile::writeText(path, ours);
    EXPECT_EQ(outcome.status, ProjectConfigFileWriteOutcome::Status::keptUnreadableFile);
    EXPECT_NE(outcome.message.find(path.string()), std::string::npos);
    EXPECT_EQ(readAll(path), broken);
    // The refusal lasts as long as the file is broken; the attempt to write has changed nothing
    // about it.
    EXPECT_FALSE(ProjectConfigFile::isSafeToReplace(path));
    EXPECT_TRUE(logged_.empty()) << "the write check itself logs nothing";

    // Once the user repairs the file, writes go through again.
    writeAll(path, "{\"settingsFileVersion\": \"3\", \"creatorBuild\": \"1\"}");
    // The repaired file names build 1. Any build will do here, as the check before a write
    // verifies the file but does not compare builds.
    outcome = ProjectConfigFile::writeText(path, ours);
    EXPECT_EQ(outcome.status, ProjectConfigFileWriteOutcome::Status::written);
    EXPECT_EQ(readAll(path), ours);
}

TEST_F(ProjectConfigFileTest, WritesWhereNothingIsAndKeepsTheFileMode) {
    fs::path path = dir_ / ".config.pelorin3";
    // With nothing at the path there is nothing to lose, so the first write needs no file to
    // verify.
    EXPECT_TRUE(ProjectConfigFile::isSafeToReplace(path));
    const std::string ours = "{\n  \"creatorBuild\" : \"30000\",\n  \"settingsFileVersion\" : \"3\"\n}";
    EXPECT_EQ(ProjectConfigFile::writeText(path, ours).status, ProjectConfigFileWriteOutcome::Status::written);
    EXPECT_EQ(readAll(path), ours);

    // A mode set by the user has to survive the next save, although the write puts a new file in
    // place of the old one.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // This write passes because the first text is itself a valid configuration file. The added
    // space makes the text differ from what is on disk.
    EXPECT_EQ(ProjectConfigFile::writeText(path, ours + " ").status,
              ProjectConfigFileWriteOutcome::Status::written);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ProjectConfigFileTest, DoesNotReplaceAFolderOrADanglingLink) {
    fs::create_directory(dir_ / "config.pelorin3");
    // A folder is there but cannot be read as a file, so it is kept like a broken file.
    EXPECT_EQ(ProjectConfigFile::writeText(dir_ / "config.pelorin3", "{}").status,
              ProjectConfigFileWriteOutcome::Status::keptUnreadableFile);
    // The target is missing but lies in the same folder, so the link check lets it pass. It is the
    // read that fails, and since the link itself is there, the path does not count as free.
    fs::create_symlink(dir_ / "nowhere", dir_ / ".config.pelorin3");
    EXPECT_EQ(ProjectConfigFile::writeText(dir_ / ".config.pelorin3", "{}").status,
              ProjectConfigFileWriteOutcome::Status::keptUnreadableFile);
    // Still the link: it was not swapped for a regular file.
    EXPECT_TRUE(fs::is_symlink(dir_ / ".config.pelorin3"));
}

TEST_F(ProjectConfigFileTest, ReadsOnlyRegularFilesAndSurvivesDeepNesting) {
    const fs::path fifo = dir_ / "config.pelorin3";
    // Nobody writes to this pipe, so a reader that opened it in the ordinary way would wait for
    // ever and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ProjectConfigFileResult result = ProjectConfigFile::verifiedSettings(fifo, 30000);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, ProjectConfigFileError::Kind::unreadable);
    EXPECT_FALSE(ProjectConfigFile::isSafeToReplace(fifo));

    // 200,000 bytes are below the size that is checked first, so this goes straight to the parser.
    // Properly closed as it is, it must be refused for its depth and not exhaust the stack.
    const fs::path deep = file(".config.pelorin3", std::string(100000, '[') + std::string(100000, ']'));
    result = ProjectConfigFile::verifiedSettings(deep, 30000);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, ProjectConfigFileError::Kind::unparseable);
}

// A configuration file that is a link is followed only when it stays inside
// the project: one leading out is neither read nor replaced, and says so.
TEST_F(ProjectConfigFileTest, LinksLeadingOutsideTheProjectAreNeitherReadNorReplaced) {
    // Build 99999 is above the 30000 passed in, so no upgrade is involved; a refusal below can
    // only come from the link.
    const std::string valid = "{\"settingsFileVersion\": \"3\", \"creatorBuild\": \"99999\", \"marker\": 1}";
    // Plays the project's folder, one level below the temporary folder, so that dir_ itself is
    // already outside.
    const fs::path site = dir_ / "site";
    fs::create_directories(site / "sub");
    const fs::path outside = file("outside.json", valid);
    writeAll(site / "sub" / "real.json", valid);
    // Covers absolute and relative targets and a missing one outside.
    // "sub/../../site/sub/real.json" climbs out of site and comes back in, so it counts as inside:
    // the resolved end decides, not the way there.
    struct Case {
        fs::path target;
        bool outside;
    } cases[] = {
        {outside, true},
        {"../outside.json", true},
        {dir_ / "nowhere", true},
        {"sub/../../site/sub/real.json", false},
        {site / "sub" / "real.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        const fs::path link = site / "config.pelorin3";
        // Removes the link and not what it points to, or, after a write that went through, the
        // regular file that took its place.
        fs::remove(link);
        fs::create_symlink(c.target, link);
        logged_.clear();
        EXPECT_EQ(ProjectConfigFile::leadsOutsideProject(link), c.outside);
        ProjectConfigFileResult result = ProjectConfigFile::verifiedSettings(link, 30000);
        // Only an inside link gets this far with a file that verifies, so only then is the text
        // written.
        ProjectConfigFileWriteOutcome outcome = ProjectConfigFile::writeText(link, "{}");
        // A write that goes through replaces the link with a regular file and leaves its target
        // alone; the last case still reads a valid real.json after the one before it has written.
        EXPECT_TRUE(fs::is_symlink(link) == c.outside);
        if (c.outside) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->kind, ProjectConfigFileError::Kind::leadsOutsideProject);
            // One line from the read and none from the write, which reports its refusal in the
            // outcome instead.
            ASSERT_EQ(logged_.size(), 1u);
            EXPECT_NE(logged_[0].find("leads outside the project, so Pelorin neither read nor replaced it"),
                      std::string::npos)
                << logged_[0];
            EXPECT_EQ(outcome.status, ProjectConfigFileWriteOutcome::Status::keptUnreadableFile);
            EXPECT_NE(outcome.message.find("leads outside the project"), std::string::npos) << outcome.message;
        } else {
            EXPECT_TRUE(result.settings) << (logged_.empty() ? "" : logged_[0]);
            EXPECT_EQ(outcome.status, ProjectConfigFileWriteOutcome::Status::written);
        }
    }
    // Checked once after all cases: the outside file keeps its text, and no file was created at
    // the missing target.
    EXPECT_EQ(readAll(outside), valid);
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

// What an interrupted write left is removed; names that only look alike,
// and anything that is not a regular file, stay.
TEST_F(ProjectConfigFileTest, StaleTemporaryFilesOfOurWritesAreRemoved) {
    // The form is a dot, the file's name, ".tmp-" and ten lower-case letters or digits. The second
    // has two dots because ".config.pelorin3" brings one of its own.
    const char* ours[] = {".config.pelorin3.tmp-abcdefghij", "..config.pelorin3.tmp-0123456789"};
    // Each misses in one way: a suffix that is too short, another file's name, the configuration
    // file itself, and capital letters.
    const char* others[] = {".config.pelorin3.tmp-abc", ".main.css.tmp-abcdefghij", "config.pelorin3",
                            ".config.pelorin3.tmp-ABCDEFGHIJ"};
    for (const char* name : ours) file(name, "{");
    for (const char* name : others) file(name, "{");
    // Its name fits the form, with ten characters after the dash, so only the test for a regular
    // file keeps it.
    fs::create_directory(dir_ / ".config.pelorin3.tmp-folder0000");
    std::vector<std::string> removed = ProjectConfigFile::removeStaleTemporaryFiles(dir_);
    // The folder is listed in no particular order. After sorting, the name with two dots comes
    // first, since '.' sorts before 'c'; hence ours[1] before ours[0] below.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{(dir_ / ours[1]).string(), (dir_ / ours[0]).string()}));
    for (const char* name : ours) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const char* name : others) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir_ / ".config.pelorin3.tmp-folder0000"));
}

TEST(HookScript, ApprovalHashOfNoTextIsEmpty) {
    EXPECT_EQ(HookScript::approvalHash(std::nullopt), "");
    EXPECT_EQ(HookScript::approvalHash(std::string()), "");
    // The well-known SHA-256 test value for "abc", which also fixes the form: 64 lower-case
    // digits.
    EXPECT_EQ(HookScript::approvalHash(std::string("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ProjectConfigFileErrorText, EveryKind) {
    using Kind = ProjectConfigFileError::Kind;
    // The path contains "{0}" itself, the mark the message uses for its place. It must come out as
    // it is, which fails if the filled text is searched again for marks.
    const struct {
        Kind kind;
        const char* message;
    } cases[] = {
        {Kind::unreadable,
         "Pelorin could not read the project configuration file at: /p/{0}.json. Verify that your account has "
         "permission to access the file and that it's valid, then try again."},
        {Kind::unparseable,
         "Pelorin could not parse the JSON in the project configuration file at: /p/{0}.json. There is likely a syntax "
         "error in the file because it was modified outside of Pelorin. Correct the error, then try again."},
        {Kind::notAPelorinConfigFile,
         "The JSON file at: /p/{0}.json does not appear to be a valid Pelorin 3.0 project configuration file."},
        {Kind::leadsOutsideProject,
         "The project configuration file at: /p/{0}.json is a symbolic link to a file outside the project, so Pelorin "
         "did not read it."},
    };
    for (const auto& c : cases) EXPECT_EQ((ProjectConfigFileError{c.kind, "/p/{0}.json"}.errorDescription()), c.message);
}

}  // namespace
}  // namespace pelorin
