/*
 * Checks file selection and the copying of one setting against a small project with one Sass, one
 * SCSS, one JavaScript and two other files. Selection is tested through a table of masks and
 * extensions. Copying is tested as a sequence on one defaults object, comparing return values,
 * file values and the exact log text, with the log cleared before each step so that it holds only
 * that step's lines.
 */
#include "model/LanguageSettingsCopy.h"

#include "model/SyncerTestFixture.h"

namespace pelorin::testing {
namespace {

class LanguageSettingsCopyTest : public SyncerTest {
protected:
    // The base fixture is set up first, before the project and its files are made. The upper-case
    // extension of page.TWIG lets the "twig" case prove that matching ignores case.
    void SetUp() override {
        SyncerTest::SetUp();
        project = makeProject(true);
        sass = addFile(project, "LPFileSASS", "/css/a.sass", LPFileTypeSass);
        scss = addFile(project, "LPFileSCSS", "/css/b.scss", LPFileTypeSCSS);
        twig = addFile(project, "LPFileOTHER", "/views/page.TWIG", LPFileTypeOther);
        text = addFile(project, "LPFileOTHER", "/notes.txt", LPFileTypeOther);
        script = addFile(project, "LPFileJS", "/js/app.js", LPFileTypeJavaScript);
    }
    LPProject* project = nullptr;
    LPFile *sass = nullptr, *scss = nullptr, *twig = nullptr, *text = nullptr, *script = nullptr;
};

TEST_F(LanguageSettingsCopyTest, SelectsFilesByKindMaskAndExtension) {
    struct Case {
        const char* label;
        std::int64_t mask;
        std::optional<std::string> extension;
        std::vector<LPFile*> expected;
    };
    const std::vector<Case> cases = {
        {"Sass and SCSS together", 0x2 | 0x4, std::nullopt, {sass, scss}},
        {"other files with an extension", 0x2000, "twig", {twig}},
        {"other files without an extension", 0x2000, std::nullopt, {twig, text}},
        {"a kind the project lacks", 0x200, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<LPFile*> found =
            LanguageSettingsCopy::files(fileTypeFromBits(c.mask), *project, c.extension);
        // Both lists are sorted by pointer, so the test fixes which files are found but not their
        // order.
        std::sort(found.begin(), found.end());
        std::vector<LPFile*> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}

TEST_F(LanguageSettingsCopyTest, CopiesOneSettingAndReportsWhatItCannot) {
    LPLanguageDefaultsSASS* defaults = project->settings()->languageDefaultsSASS();
    // This value stays set for the last step, which copies the same key again.
    defaults->setOutputStyle(std::int64_t{3});

    // Sass files get the value; the script file (selected by the mask) has
    // no such property and is named once.
    logs_.clear();
    EXPECT_TRUE(LanguageSettingsCopy::applyLanguageSetting(
        "outputStyle", *defaults, LPFileTypeSass | LPFileTypeSCSS | LPFileTypeJavaScript, *project));
    EXPECT_EQ(static_cast<LPFileSASS*>(sass)->outputStyle(), std::optional<std::int64_t>(3));
    EXPECT_EQ(static_cast<LPFileSCSS*>(scss)->outputStyle(), std::optional<std::int64_t>(3));
    EXPECT_EQ(logs_, std::vector<std::string>{
                         "Skipped the language setting \"outputStyle\" on LPFileJS: no such property on those entities."});

    logs_.clear();
    EXPECT_FALSE(
        LanguageSettingsCopy::applyLanguageSetting("noSuchSetting", *defaults, LPFileTypeSass, *project));
    EXPECT_EQ(logs_, std::vector<std::string>{
                         "Cannot apply the language setting \"noSuchSetting\": LPLanguageDefaultsSASS has no such property."});

    logs_.clear();
    // The defaults lose their value while the file holds true, so the check after the call shows
    // that an empty default does not overwrite a file's own setting.
    defaults->setEmitCharset(std::nullopt);
    static_cast<LPFileSASS*>(sass)->setEmitCharset(true);
    EXPECT_FALSE(
        LanguageSettingsCopy::applyLanguageSetting("emitCharset", *defaults, LPFileTypeSass, *project));
    EXPECT_EQ(logs_, std::vector<std::string>{
                         "Cannot apply the language setting \"emitCharset\": the language defaults hold no value for it."});
    EXPECT_EQ(static_cast<LPFileSASS*>(sass)->emitCharset(), std::optional<bool>(true));

    // The fixture has no Pug file, so nothing is selected: that counts as success and logs
    // nothing.
    logs_.clear();
    EXPECT_TRUE(
        LanguageSettingsCopy::applyLanguageSetting("outputStyle", *defaults, LPFileTypePug, *project));
    EXPECT_TRUE(logs_.empty());
}

}  // namespace
}  // namespace pelorin::testing
