/*
 * Tests PackageManifest both on files in a temporary folder and on bare text. The file tests write
 * a package.json, call the function and compare the whole file afterwards, because keeping the
 * untouched bytes matters as much as making the edit. The facts and range tests are tables of
 * inputs with their expected results, and the last one feeds in ranges of 100,000 characters and
 * more.
 */
#include "packages/PackageManifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "platform/testing/TempFolder.h"

namespace fs = std::filesystem;

namespace pelorin {
namespace {

// Binary mode keeps line ends and the byte-order mark as they are on disk. A file that cannot be
// opened reads as an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// GoogleTest builds a new fixture for each test, so a package.json written by one test is not seen
// by the next.
class PackageManifestTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_.path();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the function under test reads it.
    void write(const std::string& text) { std::ofstream(folder_ / "package.json", std::ios::binary) << text; }
    std::string text() { return readAll(folder_ / "package.json"); }
    pelorin::testing::TempFolder temp_;
    fs::path folder_;
};

// Only the name, the type and the latest version matter to the raise; the other fields are filler.
PackageUpdateInfo breaking(std::string name, std::string latest) {
    return {std::move(name), "node_modules/x", PackageUpdateType::breaking, "1.0.0", "1.0.0", std::move(latest)};
}

TEST_F(PackageManifestTest, TheStarterFileIsWrittenOnlyWhenThereIsNone) {
    EXPECT_EQ(PackageManifest::templateData().size(), 389u);
    // The ordered variant keeps the order of the text. A plain nlohmann::json sorts its keys, and
    // begin() would give "author".
    nlohmann::ordered_json starter = nlohmann::ordered_json::parse(PackageManifest::templateData());
    EXPECT_EQ(starter["name"], "pelorin-project");
    EXPECT_EQ(starter["private"], true);
    EXPECT_EQ(starter.begin().key(), "name");

    // Neither a nor b exists yet, so this also covers making the parent folders.
    const fs::path deeper = folder_ / "a/b";
    PackageManifest::Creation created = PackageManifest::createPackageJSONFileIfNeeded(deeper.string());
    EXPECT_TRUE(created.exists && created.created);
    EXPECT_EQ(readAll(deeper / "package.json"), PackageManifest::templateData());
    write("{\"name\":\"mine\"}");
    created = PackageManifest::createPackageJSONFileIfNeeded(folder_.string());
    EXPECT_TRUE(created.exists);
    EXPECT_FALSE(created.created);
    EXPECT_EQ(text(), "{\"name\":\"mine\"}");
}

TEST_F(PackageManifestTest, BreakingUpdatesRaiseOnlySemverRangesAndKeepEveryOtherByte) {
    // The uneven spacing and the unsorted keys would be lost if the JSON were parsed and written
    // out again. Package "a" stands in two lists, which both change, and in "notes", which must
    // not; the other entries are "*" or no semver range.
    const std::string before =
        "{\n"
        "    \"name\": \"site\",\n"
        "    \"devDependencies\" : { \"b\":\"~2.1.0\",  \"a\": \"^1.2.0\" },\n"
        "    \"dependencies\": {\n"
        "      \"c\": \"*\",\n"
        "      \"a\": \">=1.0.0 <2\",\n"
        "      \"git\": \"github:user/git#v1\",\n"
        "      \"tag\": \"latest\",\n"
        "      \"local\": \"file:../local\",\n"
        "      \"alias\": \"npm:other@^1.0.0\"\n"
        "    },\n"
        "    \"notes\": {\"a\": \"^1.0.0\"}\n"
        "}\n";
    write(before);
    ::chmod((folder_ / "package.json").c_str(), 0640);
    // Except for "nowhere", which the file does not list, each update names an entry of the file,
    // so an entry that stays does so because of its range text and not for want of an update.
    std::vector<PackageUpdateInfo> updates = {breaking("a", "3.0.1"), breaking("b", "4.0.0"), breaking("c", "9.0.0"),
                                              breaking("git", "2.0.0"), breaking("tag", "2.0.0"),
                                              breaking("local", "2.0.0"), breaking("alias", "2.0.0"),
                                              breaking("nowhere", "1.0.0")};
    ASSERT_TRUE(PackageManifest::raiseSemVerLimitsIfNeeded(updates, folder_.string()));
    std::string expected = before;
    auto swap = [&](const std::string& from, const std::string& to) {
        // Replaces the first match only, so the patterns carry the key as well as the range. A
        // pattern that is not found makes replace throw, so a mistyped one cannot pass unnoticed.
        expected.replace(expected.find(from), from.size(), to);
    };
    swap("\"b\":\"~2.1.0\"", "\"b\":\"^4.0.0\"");
    swap("\"a\": \"^1.2.0\"", "\"a\": \"^3.0.1\"");
    swap("\"a\": \">=1.0.0 <2\"", "\"a\": \"^3.0.1\"");
    EXPECT_EQ(text(), expected);
    struct stat st {};
    ::stat((folder_ / "package.json").c_str(), &st);
    // The mask leaves only the permission bits, which must still be the 0640 set before the
    // rewrite.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PackageManifestTest, AByteOrderMarkStays) {
    write("\xEF\xBB\xBF{\"dependencies\": {\"a\": \"~1.0.0\"}}");
    ASSERT_TRUE(PackageManifest::raiseSemVerLimitsIfNeeded({breaking("a", "2.0.0")}, folder_.string()));
    // The mark takes three bytes. If spans were counted from behind it, the new range would land
    // three bytes too early.
    EXPECT_EQ(text(), "\xEF\xBB\xBF{\"dependencies\": {\"a\": \"^2.0.0\"}}");
}

TEST_F(PackageManifestTest, NothingToRaiseLeavesTheFileAlone) {
    // Only safe updates: the file is not even read.
    PackageUpdateInfo safe{"a", "node_modules/a", PackageUpdateType::safe, "1.0.0", "1.1.0", "1.1.0"};
    // The folder does not exist, so true can only come from returning before the read.
    EXPECT_TRUE(PackageManifest::raiseSemVerLimitsIfNeeded({safe}, (folder_ / "missing").string()));
    write("{\"dependencies\":{\"a\":\"*\"}}");
    const auto stamp = fs::last_write_time(folder_ / "package.json");
    EXPECT_TRUE(PackageManifest::raiseSemVerLimitsIfNeeded({breaking("a", "2.0.0")}, folder_.string()));
    EXPECT_EQ(text(), "{\"dependencies\":{\"a\":\"*\"}}");
    // Equal text alone would not show whether the file was rewritten; the unchanged time does.
    EXPECT_EQ(fs::last_write_time(folder_ / "package.json"), stamp);
}

TEST_F(PackageManifestTest, AnUnreadableFileIsNotRaisedAndStaysAsItWas) {
    // A truncated object, valid JSON that is no object, and text that is no JSON at all.
    for (const char* broken : {"{\"dependencies\": {\"a\": \"^1.0.0\"", "[1, 2]", "not json"}) {
        write(broken);
        EXPECT_FALSE(PackageManifest::raiseSemVerLimitsIfNeeded({breaking("a", "2.0.0")}, folder_.string()))
            << broken;
        EXPECT_EQ(text(), broken);
    }
    fs::remove(folder_ / "package.json");
    EXPECT_FALSE(PackageManifest::raiseSemVerLimitsIfNeeded({breaking("a", "2.0.0")}, folder_.string()));
}

TEST(PackageManifestFactsTest, WhatAnInstalledPackageSaysOfItself) {
    struct Case {
        const char* text;
        std::optional<std::string> description, license, author;
    };
    // The first raw string needs the ~ in its delimiter because its text contains a bracket
    // followed by a quote, which would end a plain one. The later rows cover blank values, wrong
    // types and texts that are no object.
    const std::vector<Case> cases = {
        {R"~({"description": "Normalizes styles", "license": "MIT", "author": "Ann Lee <ann@example.org> (https://x.org)"})~",
         "Normalizes styles", "MIT", "Ann Lee"},
        {R"({"license": {"type": "BSD-3-Clause"}, "author": {"name": "Bo", "email": "b@x"}})", std::nullopt,
         "BSD-3-Clause", "Bo"},
        {R"({"licenses": [{"type": "MIT"}, {"type": "Apache-2.0"}]})", std::nullopt, "MIT OR Apache-2.0",
         std::nullopt},
        {R"({"description": "  ", "license": "", "author": "<only@mail>"})", std::nullopt, std::nullopt,
         "<only@mail>"},
        {R"({"description": 5, "license": ["MIT"], "author": 7})", std::nullopt, std::nullopt, std::nullopt},
        {"not json", std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PackageManifest::Facts facts = PackageManifest::facts(c.text);
        EXPECT_EQ(facts.description, c.description);
        EXPECT_EQ(facts.license, c.license);
        EXPECT_EQ(facts.author, c.author);
    }
}

TEST(PackageManifestRangeTest, WhatCountsAsASemverRange) {
    // ">=1.0.0 - 2.0.0" passes because the hyphen only needs a token on either side, and "1 ||2"
    // because the bars need no blanks around them.
    for (const char* yes : {"1.2.3", "^1.2.0", "~1", ">=1.2 <3", "1.x || 2", "1.0.0 - 2.0.0", "*", "x",
                            "v1.2.3", ">= 1.2.0", "1.0.0-beta.1", "^2.0.0+build.5", "<=3", "~>1.2", "=v1.X.*",
                            " ^1 ", "1.0.0-rc-1+a.b-c", ">=1.0.0 - 2.0.0", "1 ||2"})
        EXPECT_TRUE(PackageManifest::isSemVerRange(yes)) << yes;
    // Near misses matter most here: ">= - 1" joins the operator to the hyphen and gives ">=-", and
    // in "1.0.0-a_b" the underscore ends the identifier with text left over.
    for (const char* no : {"latest",
                           "next",
                           "",
                           "github:a/b",
                           "a/b",
                           "file:../x",
                           "npm:x@1",
                           "https://x/y.tgz",
                           "git+ssh://git@h/x.git",
                           "workspace:*",
                           "1.2.3.4.5",
                           "^^1",
                           "1.",
                           "1.2.",
                           "1.0.0-",
                           "1.0.0+",
                           "1.0.0-a+",
                           "- 1",
                           "1 -",
                           ">=",
                           "1 ||",
                           "|| 1",
                           "1.0.0-a_b",
                           ">= - 1",
                           "1x"})
        EXPECT_FALSE(PackageManifest::isSemVerRange(no)) << no;
}

// A range as long as a package.json may hold is read in one pass, without
// a recursion as deep as the range is long.
TEST(PackageManifestRangeTest, LongRangesAreReadWithoutExhaustingTheStack) {
    const std::string identifiers(100000, 'a');
    // Ten characters are added 20,000 times, which makes 20,001 alternatives in 200,001
    // characters.
    const std::string many = [] {
        std::string text = "1";
        for (int i = 0; i < 20000; ++i) text += " || ^1.2.3";
        return text;
    }();
    // The "!" and "next" stand at the very end, so the refusal comes only after all that precedes
    // them has been read.
    const std::vector<std::pair<std::string, bool>> cases{
        {"1.0.0-" + identifiers, true},
        {"1.0.0-" + identifiers + "+" + identifiers, true},
        {"1.0.0-" + identifiers + "!", false},
        {std::string(100000, '1'), true},
        {many, true},
        {many + " || next", false},
        {"1.0.0 " + std::string(100000, ' ') + " 2", true},
    };
    // A failure prints just the first 40 characters, since the ranges are far too long for a
    // message.
    for (const auto& [range, expected] : cases)
        EXPECT_EQ(PackageManifest::isSemVerRange(range), expected) << range.substr(0, 40);
}

}  // namespace
}  // namespace pelorin
