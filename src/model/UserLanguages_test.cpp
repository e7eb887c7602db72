/*
 * Checks which user-defined languages a project accepts, what a new one is filled with and how
 * languages are removed. Each test builds its projects with the SyncerTest fixture, changes them
 * through UserLanguages and reads the result back from the project's settings. The last test also
 * writes a project's configuration out and reads it in again, so the rules for adding and for
 * reading must agree.
 */
#include "model/UserLanguages.h"

#include "model/ConfigFileRepresentation.h"
#include "model/SettingsSyncer.h"
#include "model/SyncerTestFixture.h"

namespace pelorin::testing {
namespace {

class UserLanguagesTest : public SyncerTest {
protected:
    // Sorted, so that comparisons do not depend on the order in which the settings hold the
    // languages; duplicates stay visible. A language without an extension shows as "-".
    std::vector<std::string> extensions(LPProject* project) {
        std::vector<std::string> result;
        for (LPLanguageDefaultsUSER* l : project->settings()->languageDefaultsUserDefined()) {
            result.push_back(l->fileExtension().value_or("-"));
        }
        std::sort(result.begin(), result.end());
        return result;
    }
};

TEST_F(UserLanguagesTest, ANewLanguageTakesItsPatternFromTheBuildFolderSetting) {
    for (bool buildFolder : {true, false}) {
        // A fresh project for each round, so the language at index 0 is the one just made.
        LPProject* project = makeProject(true);
        project->settings()->setBuildFolderActive(buildFolder);
        ASSERT_TRUE(UserLanguages::makeUserLanguage("php", *project));
        LPLanguageDefaultsUSER* php = project->settings()->languageDefaultsUserDefined()[0];
        EXPECT_EQ(php->autoOutputPathFilenamePattern(),
                  std::optional<std::string>(buildFolder ? "*.php" : "*-output.php"));
        EXPECT_EQ(php->autoOutputAction(), std::optional<std::int64_t>(0));
        EXPECT_EQ(php->autoOutputPathStyle(), std::optional<std::int64_t>(0));
        EXPECT_EQ(php->autoOutputPathReplace1(), std::optional<std::string>(""));
        EXPECT_EQ(php->shouldRunCacheBuster(), std::optional<bool>(false));
        EXPECT_EQ(php->htmlMinifierStyle(), std::optional<std::int64_t>(0));
    }
}

TEST_F(UserLanguagesTest, AddingAndRemovingByExtension) {
    LPProject* project = makeProject(true);
    ASSERT_TRUE(UserLanguages::makeUserLanguage("php", *project));
    ASSERT_TRUE(UserLanguages::makeUserLanguage("php", *project));  // not checked: a second one
    ASSERT_TRUE(UserLanguages::makeUserLanguage("twig", *project));
    EXPECT_EQ(extensions(project), (std::vector<std::string>{"php", "php", "twig"}));

    EXPECT_TRUE(UserLanguages::deleteUserLanguage("PHP", *project));  // one per call, any letter case
    EXPECT_EQ(extensions(project), (std::vector<std::string>{"php", "twig"}));
    EXPECT_FALSE(UserLanguages::deleteUserLanguage("ejs", *project));
    // An empty extension matches no language, so nothing is removed by it.
    EXPECT_FALSE(UserLanguages::deleteUserLanguage("", *project));
    EXPECT_EQ(extensions(project), (std::vector<std::string>{"php", "twig"}));

    // Adding and removing both report false for such a project instead of failing.
    LPProject* unindexed = makeProject(false);
    EXPECT_FALSE(UserLanguages::makeUserLanguage("php", *unindexed));
    EXPECT_FALSE(UserLanguages::deleteUserLanguage("php", *unindexed));
}

TEST_F(UserLanguagesTest, OnlyLanguagesTheConfigurationFileKeepsAreMade) {
    LPProject* project = makeProject(true);
    struct Row {
        const char* extension;
        bool kept;
    };
    // "PHP" and "SCSS" in capitals show that letter case does not get a stylesheet past the
    // refusal, and that an accepted extension keeps the case it was given in.
    const Row rows[] = {
        {"twig", true}, {"PHP", true},  {"scss", false}, {"SCSS", false},     {"js", false},
        {"md", false},  {"png", false}, {"json", false}, {"pelorin3", false}, {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        std::optional<std::string> refusal = UserLanguages::refusal(row.extension);
        // A refusal must be present exactly when the row is not kept; its text is printed on a
        // mismatch. The next line holds makeUserLanguage() to the same answer.
        EXPECT_EQ(!refusal, row.kept) << refusal.value_or("");
        EXPECT_EQ(UserLanguages::makeUserLanguage(row.extension, *project), row.kept);
    }
    // Made in the order twig, PHP, but capitals sort before small letters, so "PHP" comes first
    // here.
    const std::vector<std::string> made = {"PHP", "twig"};
    EXPECT_EQ(extensions(project), made);
    // What was made is what the configuration file gives back.
    const Dict configuration = projectConfigFileRepresentation(*project);
    // Reads the configuration back into the same project: the two languages must come out neither
    // lost nor doubled.
    SettingsSyncer::populateSettingsEntity(*project, &configuration, userDefaults_, canonical());
    EXPECT_EQ(extensions(project), made);
}

}  // namespace
}  // namespace pelorin::testing
