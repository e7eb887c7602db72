#include "indexing/OutputRules.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <utility>

#include "indexing/IndexingLog.h"
#include "indexing/IndexingTestFixture.h"
#include "indexing/ProjectPaths.h"
#include "model/Entities.h"
#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "shared/LPConstants.h"
#include "shared/Languages.h"

namespace pelorin {
namespace {

using testing::IndexingTest;

class OutputRulesTest : public IndexingTest {
protected:
    void SetUp() override {
        IndexingTest::SetUp();
        root_ = path("site");
        std::filesystem::create_directories(root_);
        project_ = addProject(root_);
        settings_ = project_->settings();
        settings_->setBuildFolderName(std::string("build"));
        settings_->setSourceFolderName(std::string("src"));
    }
    template <class T>
    T* add(LPFileType type, const std::string& rel) {
        auto* f = context_->insert<T>();
        f->setFileType(type);
        f->setInputFullPath(root_ + rel);
        f->setInputAbbreviatedPath(rel);
        f->setInputFilename(lastPathComponent(rel));
        f->setParentProject(project_);
        if (ProjectPaths::containsNodeModules(rel)) f->setAttributeFlags(OutputRules::kInsideNodeModules);
        return f;
    }
    std::string autoPath(LPFilesystemItem* f) {
        OutputRules::applyAutoOutputPath(f, nullptr);
        return f->outputFullPath().value_or("(none)");
    }
    std::string root_;
    LPProject* project_ = nullptr;
    LPProjectSettings* settings_ = nullptr;
};

TEST_F(OutputRulesTest, AutomaticActionPartialsPackagesOverridesAndImportedFiles) {
    auto* partial = add<LPFileSCSS>(LPFileTypeSCSS, "/src/_grid.scss");
    auto* style = add<LPFileSCSS>(LPFileTypeSCSS, "/src/style.scss");
    auto* package = add<LPFileJS>(LPFileTypeJavaScript, "/node_modules/x/index.js");
    settings_->languageDefaultsSASS()->setAutoOutputAction(0);
    for (LPFile* f : {static_cast<LPFile*>(partial), static_cast<LPFile*>(style), static_cast<LPFile*>(package)})
        OutputRules::applyAutoOutputAction(f, nullptr, false);
    EXPECT_EQ(partial->outputAction(), 1);
    EXPECT_EQ(style->outputAction(), 0);
    EXPECT_EQ(package->outputAction(), 2);

    Value::Dictionary override{{"oA", Value(2)}, {"oF", Value(1)}};
    OutputRules::applyAutoOutputAction(partial, &override, false);
    EXPECT_EQ(partial->outputAction(), 2);
    EXPECT_EQ(partial->outputFlags(), 1);
    OutputRules::applyAutoOutputAction(partial, nullptr, false);
    EXPECT_EQ(partial->outputFlags(), 0);

    // An imported file that is ignored stays ignored when asked to.
    auto* importer = add<LPFileSCSS>(LPFileTypeSCSS, "/src/a.scss");
    auto* link = context_->insert<LPImportLink>();
    link->setBaseFile(importer);
    link->setLinkedFile(style);
    style->setOutputAction(1);
    OutputRules::applyAutoOutputAction(style, nullptr, true);
    EXPECT_EQ(style->outputAction(), 1);
    OutputRules::applyAutoOutputAction(style, nullptr, false);
    EXPECT_EQ(style->outputAction(), 0);
}

// The compiler writes nothing for a declaration file, so none is set to be
// compiled; other TypeScript files follow the language defaults.
TEST_F(OutputRulesTest, TypeScriptDeclarationFilesAreIgnored) {
    settings_->languageDefaultsTS()->setAutoOutputAction(0);
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"/src/types.d.ts", 1},   {"/src/GLOBALS.D.TS", 1}, {"/src/styles.d.css.ts", 1},
        {"/src/main.ts", 0},      {"/src/view.tsx", 0},     {"/src/d.ts", 0},
        {"/src/record.d.tsx", 0}, {"/src/build.dts.ts", 0}, {"/src/a.b.ts", 0},
    };
    for (const auto& [rel, action] : cases) {
        SCOPED_TRACE(rel);
        auto* file = add<LPFileTS>(LPFileTypeTypeScript, rel);
        OutputRules::applyAutoOutputAction(file, nullptr, false);
        EXPECT_EQ(file->outputAction(), action);
    }
}

TEST_F(OutputRulesTest, OutputNamesFromPatterns) {
    struct Row {
        std::optional<std::string> pattern;
        const char* input;
        std::int64_t action;
        const char* expectedName;
    };
    const Row rows[] = {
        {"*.min.js", "/app.js", 0, "app.min.js"},
        {"*.*", "/logo.svg", 2, "logo.svg"},
        {"*.css", "/logo.svg", 2, "logo.svg"},  // copies keep their extension
        {"nodot", "/x.svg", 0, "invalid-output-filename-pattern.error"},
        {std::nullopt, "/y.svg", 0, "invalid-output-filename-pattern.error"},
        {"*-out.*", "/z.svg", 0, "z-out.svg"},
        {"*.min.json", "/data.json", 0, "data.min.json"},
        // npm finds a package's manifests by their names alone.
        {"*.min.json", "/package.json", 2, "package.json"},
        {"*.min.json", "/package.json", 0, "package.json"},
        {"*.min.json", "/package-lock.json", 2, "package-lock.json"},
        {"*.min.json", "/npm-shrinkwrap.json", 2, "npm-shrinkwrap.json"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        const std::string input = row.input;
        const std::string lower = asciiLowercased(input);
        LPLanguageDefaults* d = settings_->languageDefaultsSVG();
        if (lower.ends_with(".js")) d = settings_->languageDefaultsJS();
        if (lower.ends_with(".json")) d = settings_->languageDefaultsJSON();
        d->setAutoOutputPathStyle(0);
        d->setAutoOutputPathFilenamePattern(row.pattern);
        LPFile* f = nullptr;
        if (lower.ends_with(".js"))
            f = add<LPFileJS>(LPFileTypeJavaScript, input);
        else if (lower.ends_with(".json")) f = add<LPFileJSON>(LPFileTypeJSON, input);
        else
            f = add<LPFileSVG>(LPFileTypeSVG, input);
        f->setOutputAction(row.action);
        EXPECT_EQ(autoPath(f), root_ + "/" + row.expectedName);
    }
}

TEST_F(OutputRulesTest, OutputFoldersByStyleAndBuildFolder) {
    LPLanguageDefaults* js = settings_->languageDefaultsJS();
    js->setAutoOutputPathFilenamePattern(std::string("*.js"));
    auto* f = add<LPFileJS>(LPFileTypeJavaScript, "/src/js/app.js");

    js->setAutoOutputPathStyle(1);
    js->setAutoOutputPathRelativePath(std::string("../../out"));
    EXPECT_EQ(autoPath(f), root_ + "/out/app.js");  // never above the root

    js->setAutoOutputPathStyle(2);
    js->setAutoOutputPathRelativePath(std::string("../min"));
    EXPECT_EQ(autoPath(f), root_ + "/src/min/app.js");

    js->setAutoOutputPathStyle(3);
    js->setAutoOutputPathReplace1(std::string("js"));
    js->setAutoOutputPathReplace2(std::string("dist"));
    settings_->setSourceFolderName(std::string(""));
    EXPECT_EQ(autoPath(f), root_ + "/src/dist/app.js");
    EXPECT_EQ(OutputRules::pathByReplacingComponent(std::string("src"), std::string("dist"), "/src/js", root_),
              root_ + "/dist/js/");

    js->setAutoOutputPathStyle(0);
    settings_->setSourceFolderName(std::string("src"));
    settings_->setBuildFolderActive(true);
    EXPECT_EQ(autoPath(f), root_ + "/build/js/app.js");  // mirrored below the source folder
    EXPECT_EQ(f->outputAbbreviatedPath(), "/build/js/app.js");

    // TypeScript without bundling: base name and "js", beside its source.
    auto* ts = add<LPFileTS>(LPFileTypeTypeScript, "/src/ts/main.ts");
    settings_->languageDefaultsTS()->setAutoOutputPathStyle(1);
    EXPECT_EQ(autoPath(ts), root_ + "/build/ts/main.js");
    settings_->setBuildFolderActive(false);
    EXPECT_EQ(autoPath(ts), root_ + "/src/ts/main.js");

    auto* pkg = add<LPFileJS>(LPFileTypeJavaScript, "/node_modules/p/i.js");
    EXPECT_EQ(autoPath(pkg), root_ + "/node_modules/p/i.js");
    settings_->setBuildFolderActive(true);
    EXPECT_EQ(autoPath(pkg), root_ + "/build/node_modules/p/i.js");
}

// A file outside the project (one a stylesheet imports from elsewhere) has
// its automatic output beside it, which the log does not call a move.
TEST_F(OutputRulesTest, AnOutsideFilesOutputBesideItIsNoMoveToLog) {
    std::vector<std::string> lines;
    setIndexingLogSink([&](const std::string& line) { lines.push_back(line); });
    auto* imported = add<LPFileSCSS>(LPFileTypeSCSS, "/../elsewhere/theme.scss");
    imported->setInputFullPath(path("elsewhere/theme.scss"));
    EXPECT_EQ(autoPath(imported), path("elsewhere/theme.css"));
    setIndexingLogSink(nullptr);
    for (const std::string& line : lines) EXPECT_EQ(line.find("instead"), std::string::npos) << line;
}

TEST_F(OutputRulesTest, BuildFolderSwitchMovesHandChosenOutputs) {
    auto* inside = add<LPFileSCSS>(LPFileTypeSCSS, "/src/a.scss");
    auto* elsewhere = add<LPFileSCSS>(LPFileTypeSCSS, "/src/b.scss");
    auto* created = add<LPFileCSS>(LPFileTypeCSS, "/src/a.css");
    created->setCreatedByFile(inside);
    inside->setValid(true);
    OutputRules::setOutputFolder(root_ + "/src/css", {inside}, std::string("*.css"));
    EXPECT_EQ(inside->outputFlags(), 2);
    std::set<LPProject*> touched = OutputRules::setOutputFolder("/tmp/elsewhere", {elsewhere}, std::nullopt);
    EXPECT_TRUE(touched.empty());  // not valid yet
    elsewhere->setValid(true);
    OutputRules::setOutputFolder("/tmp/elsewhere", {elsewhere}, std::string("*.css"));
    EXPECT_EQ(elsewhere->outputFlags(), 6);
    EXPECT_EQ(elsewhere->outputAbbreviatedPath(), "/tmp/elsewhere/b.css");

    std::vector<std::string> outside = OutputRules::setBuildFolder(true, project_);
    EXPECT_EQ(outside, std::vector<std::string>{"/src/b.scss"});
    EXPECT_EQ(inside->outputFullPath(), root_ + "/build/css/a.css");
    EXPECT_EQ(created->outputAction(), 1);
    OutputRules::setBuildFolder(false, project_);
    EXPECT_EQ(inside->outputFullPath(), root_ + "/css/a.css");
    EXPECT_EQ(elsewhere->outputFullPath(), "/tmp/elsewhere/b.css");

    // A file another file creates keeps its action.
    created->setOutputAction(1);
    OutputRules::setOutputAction(OutputAction::process, {created}, true);
    EXPECT_EQ(created->outputAction(), 1);
    std::set<LPProject*> projects = OutputRules::setOutputAction(OutputAction::copy, {inside}, true);
    EXPECT_EQ(projects.size(), 1u);
    EXPECT_EQ(inside->outputFlags().value_or(0) & 1, 1);
}

TEST_F(OutputRulesTest, OutsidePathsFromAConfigurationFileWaitForConfirmation) {
    auto* f = add<LPFileSCSS>(LPFileTypeSCSS, "/src/print.scss");
    settings_->languageDefaultsSASS()->setAutoOutputPathStyle(0);
    settings_->languageDefaultsSASS()->setAutoOutputPathFilenamePattern(std::string("*.css"));
    settings_->setBuildFolderActive(false);
    const std::string automatic = root_ + "/src/print.css";
    struct Row {
        std::string stored;
        std::int64_t flags;
        std::string full;         // the output path the item ends with
        std::string abbreviated;  // what the configuration file gets back
        bool leaves;
    };
    const Row rows[] = {
        {"/css/print.css", 2, root_ + "/css/print.css", "/css/print.css", false},
        {"css/./x/../print.css", 0, root_ + "/css/print.css", "/css/print.css", false},
        // The outside bit follows the path, whatever the file says.
        {"/css/print.css", 4, root_ + "/css/print.css", "/css/print.css", false},
        {root_ + "/css/print.css", 6, root_ + "/css/print.css", "/css/print.css", false},
        // A path the user chose outside the project: kept, and a build
        // writes there only once confirmed.
        {"/tmp/escaped/print.css", 6, "/tmp/escaped/print.css", "/tmp/escaped/print.css", true},
        {"/tmp/a/../escaped/./print.css", 6, "/tmp/escaped/print.css", "/tmp/escaped/print.css", true},
        // A relative path that climbs out is not used: the automatic path is.
        {"/../../../tmp/x.css", 2, automatic, "/src/print.css", false},
        {"/../../escape.css", 0, automatic, "/src/print.css", false},
        {"/css/../../escape.css", 2, automatic, "/src/print.css", false},
        {"/", 2, automatic, "/src/print.css", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored + " " + std::to_string(row.flags));
        f->setOutputFlags(0);
        Value::Dictionary entry{{"oAP", Value(row.stored)}, {"oF", Value(row.flags)}};
        OutputRules::applyAutoOutputPath(f, &entry);
        EXPECT_EQ(f->outputFullPath(), row.full);
        EXPECT_EQ(f->outputAbbreviatedPath(), row.abbreviated);
        EXPECT_EQ(OutputRules::outputPathLeavesProject(f), row.leaves);
        EXPECT_EQ((f->outputFlags().value_or(0) & OutputRules::kPathOutsideProject) != 0, row.leaves);
        std::optional<OutputRules::BuildDestination> d = OutputRules::destinationForBuild(f);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->usesAutomaticPath, row.leaves);
        EXPECT_EQ(d->path, row.leaves ? automatic : *f->outputFullPath());
        if (row.leaves) {
            EXPECT_NE(d->reason.find("has not been confirmed"), std::string::npos);
            std::optional<OutputRules::BuildDestination> confirmed =
                OutputRules::destinationForBuild(f, [](const LPFilesystemItem&) { return true; });
            EXPECT_EQ(confirmed->path, *f->outputFullPath());
        }
    }
}

TEST_F(OutputRulesTest, BuildAndSourceFoldersThatLeaveTheProjectOrWouldHarmItAreNotUsed) {
    auto* style = add<LPFileSCSS>(LPFileTypeSCSS, "/src/scss/site.scss");
    auto* pkg = add<LPFileJS>(LPFileTypeJavaScript, "/node_modules/p/i.js");
    settings_->languageDefaultsSASS()->setAutoOutputPathStyle(0);
    settings_->languageDefaultsSASS()->setAutoOutputPathFilenamePattern(std::string("*.css"));
    struct Row {
        const char* build;
        const char* source;
        const char* style;    // the stylesheet's output, below the project
        const char* package;  // the package file's
    };
    const Row rows[] = {
        {"build", "src", "/build/scss/site.css", "/build/node_modules/p/i.js"},
        {"./out/../build/", "./src/", "/build/scss/site.css", "/build/node_modules/p/i.js"},
        {"../../outside", "src", "/src/scss/site.css", "/node_modules/p/i.js"},
        {"/../outside", "src", "/src/scss/site.css", "/node_modules/p/i.js"},
        {"build", "../..", "/build/src/scss/site.css", "/build/node_modules/p/i.js"},
        // Names stored before a build folder could no longer take them: no
        // build folder at all.
        {".git", "src", "/src/scss/site.css", "/node_modules/p/i.js"},
        {"node_modules/out", "src", "/src/scss/site.css", "/node_modules/p/i.js"},
        {".", "src", "/src/scss/site.css", "/node_modules/p/i.js"},
        {"src/out", "src", "/src/scss/site.css", "/node_modules/p/i.js"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.build) + " " + row.source);
        settings_->setBuildFolderName(std::string(row.build));
        settings_->setSourceFolderName(std::string(row.source));
        settings_->setBuildFolderActive(true);
        EXPECT_EQ(autoPath(style), root_ + row.style);
        EXPECT_EQ(autoPath(pkg), root_ + row.package);
        EXPECT_EQ(style->outputFlags().value_or(0) & OutputRules::kPathOutsideProject, 0);
    }

    // Language defaults whose folder replacement climbs out of the project:
    // the output goes beside its source.
    settings_->setBuildFolderActive(false);
    settings_->setSourceFolderName(std::string("src"));
    settings_->languageDefaultsSASS()->setAutoOutputPathStyle(3);
    settings_->languageDefaultsSASS()->setAutoOutputPathReplace1(std::string("scss"));
    settings_->languageDefaultsSASS()->setAutoOutputPathReplace2(std::string("../../../../css"));
    EXPECT_EQ(autoPath(style), root_ + "/src/scss/site.css");

    // A folder chosen by hand is normalised before its outside bit is set.
    style->setValid(true);
    OutputRules::setOutputFolder(root_ + "/css/../../elsewhere", {style}, std::string("*.css"));
    EXPECT_EQ(style->outputFullPath(), standardizePath(root_ + "/../elsewhere/site.css"));
    EXPECT_EQ(style->outputFlags().value_or(0) & 6, 6);
    OutputRules::setOutputFolder(root_ + "/x/../css/.", {style}, std::string("*.css"));
    EXPECT_EQ(style->outputFullPath(), root_ + "/css/site.css");
    EXPECT_EQ(style->outputFlags().value_or(0) & 6, 2);
}

TEST_F(OutputRulesTest, LanguageDefaultsForOtherFilesPreferUserLanguages) {
    auto* user = context_->insert<LPLanguageDefaultsUSER>();
    user->setFileExtension(std::string("Tpl"));
    settings_->addLanguageDefaultsUserDefinedObject(user);
    EXPECT_EQ(OutputRules::languageDefaults(settings_, LPFileTypeOther, "tpl"), user);
    EXPECT_EQ(OutputRules::languageDefaults(settings_, LPFileTypeOther, "txt"),
              settings_->languageDefaultsOTHER());
    EXPECT_EQ(OutputRules::languageDefaults(settings_, LPFileTypeOther, ""),
              settings_->languageDefaultsOTHER());
    EXPECT_EQ(OutputRules::languageDefaults(settings_, LPFileTypeHTML, "html"), nullptr);
}

TEST_F(OutputRulesTest, EveryKindWithALanguageUsesThatLanguagesDefaults) {
    const std::pair<LPFileType, LPLanguageDefaults*> cases[] = {
        {LPFileTypeLess, settings_->languageDefaultsLESS()},
        {LPFileTypeSass, settings_->languageDefaultsSASS()},
        {LPFileTypeSCSS, settings_->languageDefaultsSASS()},
        {LPFileTypeStylus, settings_->languageDefaultsSTYLUS()},
        {LPFileTypeCSS, settings_->languageDefaultsCSS()},
        {LPFileTypeCoffeeScript, settings_->languageDefaultsCOFFEE()},
        {LPFileTypeLiterateCoffeeScript, settings_->languageDefaultsCOFFEE()},
        {LPFileTypeJavaScript, settings_->languageDefaultsJS()},
        {LPFileTypeTypeScript, settings_->languageDefaultsTS()},
        {LPFileTypeHaml, settings_->languageDefaultsHAML()},
        {LPFileTypePug, settings_->languageDefaultsPUG()},
        {LPFileTypeSlim, settings_->languageDefaultsSLIM()},
        {LPFileTypeKit, settings_->languageDefaultsKIT()},
        {LPFileTypeMarkdown, settings_->languageDefaultsMARKDOWN()},
        {LPFileTypeOther, settings_->languageDefaultsOTHER()},
        {LPFileTypeJPEG, settings_->languageDefaultsJPG()},
        {LPFileTypePNG, settings_->languageDefaultsPNG()},
        {LPFileTypeJSON, settings_->languageDefaultsJSON()},
        {LPFileTypeSVG, settings_->languageDefaultsSVG()},
        {LPFileTypeGIF, settings_->languageDefaultsGIF()},
        {LPFileTypeWebP, settings_->languageDefaultsWEBP()},
    };
    for (const auto& [type, defaults] : cases) {
        SCOPED_TRACE(fileTypeBits(type));
        ASSERT_NE(defaults, nullptr);
        EXPECT_EQ(OutputRules::languageDefaults(settings_, type, ""), defaults);
    }
    // Every kind of the table that has a language is one of the cases; the
    // others have no defaults.
    for (const FileTypeRow& row : fileTypeRows()) {
        SCOPED_TRACE(fileTypeBits(row.type));
        const bool listed = std::any_of(std::begin(cases), std::end(cases),
                                        [&](const auto& c) { return c.first == row.type; });
        EXPECT_EQ(listed, row.language.has_value());
        if (!row.language) {
            EXPECT_EQ(OutputRules::languageDefaults(settings_, row.type, "x"), nullptr);
        }
    }
}

}  // namespace
}  // namespace pelorin
