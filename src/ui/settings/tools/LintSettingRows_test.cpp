// The Terser and ESLint tables' rows and their edits, in both settings
// modes, over the shipped master lists and a real project's settings.
#include <gtest/gtest.h>

#include <QString>

#include "model/ControllerTestFixture.h"
#include "model/SettingsSyncer.h"
#include "platform/UserDefaults.h"
#include "ui/settings/tools/LintSettingRows.h"

namespace pelorin {
namespace {

// Each test starts from a project "site" whose settings were populated from the canonical defaults
// registered in defaults_. Both modes therefore begin with the same shipped values, and a test can
// run one body over modes 0 and 1.
class LintSettingRowsTest : public testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        // Registered before the project is populated, since populateSettingsEntity is handed
        // defaults_ as its source.
        defaults_.registerDefaults(SettingsSyncer::canonicalDefaults());
        project_ = addProject("site");
        SettingsSyncer::populateSettingsEntity(*project_, nullptr, defaults_);
        main().processPendingChanges();
    }
    // Both stores are filled in whatever the mode, so an edit that went to the wrong one would
    // still run and show up as a failed expectation.
    LintSettingsTarget target(int mode) { return {mode, project_->settings(), &defaults_}; }
    // Hands back a copy, so the result outlives the temporary vector that callers pass in. Group
    // rows are skipped and the name must match exactly, including case.
    static std::optional<LintSettingRow> row(const std::vector<LintSettingRow>& rows, const std::string& name) {
        for (const LintSettingRow& r : rows)
            if (!r.isGroup && r.name == name) return r;
        return std::nullopt;
    }

    UserDefaults defaults_;
    LPProject* project_ = nullptr;
};

TEST_F(LintSettingRowsTest, TerserGroupsAndGeneralOptionsAlikeInBothModes) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::map<std::string, bool> general;
        std::vector<LintSettingRow> rows = terserRows(target(mode), "", &general);
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(rows.front().isGroup);
        EXPECT_EQ(rows.front().groupTitle, "Compression Options");
        // General options are check boxes of their own, never rows.
        for (const auto& [name, on] : general) {
            EXPECT_FALSE(row(rows, name)) << name;
        }
        EXPECT_FALSE(general.empty());
        // Each group sorted by name.
        for (std::size_t i = 1; i < rows.size(); ++i)
            if (!rows[i].isGroup && !rows[i - 1].isGroup) {
                // Strictly less, so a name listed twice in a group fails too. Pairs that touch a
                // group row are skipped, which restarts the order at each group.
                EXPECT_LT(rows[i - 1].name, rows[i].name);
            }
        // Both modes read the same shipped values.
        if (mode == 1) {
            std::vector<LintSettingRow> projectRows = terserRows(target(0), "");
            ASSERT_EQ(projectRows.size(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(projectRows[i].name, rows[i].name);
                EXPECT_EQ(projectRows[i].flagValue, rows[i].flagValue) << rows[i].name;
            }
        }
    }
}

TEST_F(LintSettingRowsTest, TerserSearchKeepsMatchingNamesAndDropsEmptyGroups) {
    std::vector<LintSettingRow> rows = terserRows(target(0), "DEAD_CODE");
    // Two rows are the group heading and its one match; the other group has no match and leaves no
    // heading behind.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].groupKey, "compressorOptions");
    EXPECT_EQ(rows[1].name, "dead_code");
    EXPECT_TRUE(terserRows(target(1), "no option has this name").empty());
}

TEST_F(LintSettingRowsTest, TerserEditsLandInTheModesStore) {
    std::optional<LintSettingRow> before = row(terserRows(target(0), ""), "dead_code");
    ASSERT_TRUE(before);
    // The upper-case name must reach the existing "dead_code" entry. The state is inverted rather
    // than set to true, so the check cannot pass on the shipped value.
    storeTerserFlag(target(0), "DEAD_CODE", !before->active, 7);
    std::optional<LintSettingRow> after = row(terserRows(target(0), ""), "dead_code");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->active, !before->active);
    EXPECT_EQ(after->flagValue, 7);

    // New projects: one entry replaced, the other entries as they were.
    const Value::Dictionary was = *defaults_.dictionaryForKey("uglifyFlags");
    storeTerserFlag(target(1), "module", true, -1);
    Value::Dictionary now = *defaults_.dictionaryForKey("uglifyFlags");
    // Compares the whole entry, so an additional or absent key fails as well as a wrong value.
    EXPECT_EQ(now["module"], Value(Value::Dictionary{{"flagValue", Value(std::int64_t{-1})}, {"active", Value(true)}}));
    now.erase("module");
    Value::Dictionary rest = was;
    rest.erase("module");
    EXPECT_EQ(now, rest);
    std::map<std::string, bool> general;
    terserRows(target(1), "", &general);
    // The subscript would insert false for an absent name, so true also proves that "module" was
    // reported.
    EXPECT_TRUE(general["module"]);
}

TEST_F(LintSettingRowsTest, EsLintRowsCarryDocumentationAndNoResultsRow) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::vector<LintSettingRow> rows = esLintRows(target(mode), "");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().groupKey, "possibleErrors");
        std::optional<LintSettingRow> camel = row(rows, "camelcase");
        ASSERT_TRUE(camel);
        EXPECT_EQ(camel->description, "Enforce camelcase naming convention.");
        EXPECT_TRUE(QString::fromStdString(camel->documentationURL).startsWith("http"));

        std::vector<LintSettingRow> none = esLintRows(target(mode), "zzz");
        ASSERT_EQ(none.size(), 1u);
        EXPECT_TRUE(none[0].isGroup);
        EXPECT_EQ(none[0].groupTitle, "No Results");
        EXPECT_EQ(none[0].groupDescription, "No options match your search for \"zzz\"");
        EXPECT_EQ(none[0].groupKey, "");
    }
    // Project mode without a project: only the "No Results" row.
    LintSettingsTarget nothing{0, nullptr, &defaults_};
    // The defaults are present here but mode 0 must not fall back to them.
    ASSERT_EQ(esLintRows(nothing, "").size(), 1u);
}

TEST_F(LintSettingRowsTest, EsLintRuleAndEnvironmentEditsInBothModes) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Stored under a differently cased name and read back as "camelcase".
        storeEsLintRule(target(mode), "Camelcase", true, "{\"properties\": \"never\"}");
        std::optional<LintSettingRow> camel = row(esLintRows(target(mode), ""), "camelcase");
        ASSERT_TRUE(camel);
        EXPECT_TRUE(camel->active);
        EXPECT_EQ(camel->optionString, "{\"properties\": \"never\"}");

        const std::int64_t mask = esLintEnvironmentsMask(target(mode));
        storeEsLintEnvironment(target(mode), 9, true);  // jest
        // Bit 9 is 1 << 9 = 512 = 0x200. The mask taken beforehand shows that the other bits stay
        // as they were, whether or not bit 9 was set at the start.
        EXPECT_EQ(esLintEnvironmentsMask(target(mode)), mask | 0x200);
        storeEsLintEnvironment(target(mode), 9, false);
        EXPECT_EQ(esLintEnvironmentsMask(target(mode)), mask & ~0x200);
    }
    EXPECT_EQ(esLintEnvironments().size(), 25u);
    // With 25 environments the bits run from 0 to 24, so index 24 is the last one.
    EXPECT_STREQ(esLintEnvironments()[24].outlet, "envCheckboxGreaseMonkey");
}

TEST(LintSettingRowsText, DescriptionsBreakAtBackslashN) {
    // In the source, "\\n" is two characters, a backslash and an n. A backslash at the very end
    // has no n after it and stays.
    EXPECT_EQ(shownDescription("first\\nsecond"), "first\nsecond");
    EXPECT_EQ(shownDescription("ends with \\"), "ends with \\");
    EXPECT_EQ(shownDescription("no breaks"), "no breaks");
}

}  // namespace
}  // namespace pelorin
