/*
 * Checks the PostCSS step at three levels: the parsing and wording helpers on their own, planning
 * against a model project on disk, and real node runs of the postcssAPI script. The planning
 * fixture puts its own approval store in effect and reads the JSON parameters back from the last
 * argument of the planned request; it runs nothing. The run fixture writes such parameters by
 * hand, hands them to node, and compares the output folder and the messages. The two halves meet
 * only in the parameter names, so a name changed in planning has to change in both.
 */
#include "pipeline/PostCSSEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/StandardResult.h"
#include "model/ApprovalKeys.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/ProjectCodeApproval.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using R = LPCompilerResultType;

using testing::readAll;
using testing::writeAll;

TEST(PostCSSEngineValuesTest, BrowsersListsTailwindVersionsAndPurgeEntries) {
    using V = std::vector<std::string>;
    // Only an absent setting brings in the default list; its three commas give these four queries.
    EXPECT_EQ(PostCSSEngine::browsersList(std::nullopt),
              (V{">0.2%", "last 2 versions", "Firefox ESR", "not dead"}));
    // The line break before safari is trimmed like a blank, and the comma at the end leaves an
    // empty piece that is dropped.
    EXPECT_EQ(PostCSSEngine::browsersList("chrome 100,\n safari 15 ,"), (V{"chrome 100", "safari 15"}));
    // Text that is set but holds nothing gives an empty list and does not fall back to the
    // default.
    EXPECT_EQ(PostCSSEngine::browsersList(" , "), V{});
    // Quotes are part of a query here, unlike in a purge entry, where those at the ends are cut.
    EXPECT_EQ(PostCSSEngine::browsersList("it's 'odd'"), V{"it's 'odd'"});

    // Queries that load code of the project: a package it extends, or its
    // own configuration, which may extend one.
    for (const auto& [queries, loads] : std::vector<std::pair<V, bool>>{
             {{">0.2%", "not dead"}, false},
             {{"extends browserslist-config-x"}, true},
             {{"last 2 versions or EXTENDS x"}, true},
             {{"browserslist config"}, true},
             {{"Browserslist \t  Config and not dead"}, true},
             {{"defaults"}, false},
             {{}, false},
         }) {
        // The empty case needs its own label, since front() on an empty vector is undefined.
        SCOPED_TRACE(queries.empty() ? std::string("(none)") : queries.front());
        EXPECT_EQ(PostCSSEngine::browsersListLoadsCode(queries), loads);
    }

    EXPECT_EQ(PostCSSEngine::tailwindMajorVersion(R"({"version":"4.1.0"})"), 4);
    EXPECT_EQ(PostCSSEngine::tailwindMajorVersion(R"({"version":"3.4.1"})"), 3);
    EXPECT_EQ(PostCSSEngine::tailwindMajorVersion(R"({"version":"2.2.0"})"), 2);
    // Zero covers a major version below 2, a version that is a number instead of a string, and
    // text that does not parse.
    EXPECT_EQ(PostCSSEngine::tailwindMajorVersion(R"({"version":"1.9.0"})"), 0);
    EXPECT_EQ(PostCSSEngine::tailwindMajorVersion(R"({"version":4})"), 0);
    EXPECT_EQ(PostCSSEngine::tailwindMajorVersion("not json"), 0);

    EXPECT_EQ(PostCSSEngine::trimmedPurgeEntry("`btn`"), "btn");
    // Different kinds of quotes at the ends all go, first the single ones and then the double
    // ones, while the blank inside stays.
    EXPECT_EQ(PostCSSEngine::trimmedPurgeEntry("'\"a b\"'"), "a b");
}

// Each row holds exit status, standard error, expected type and expected message, then standard
// output where there is any. The last row prints bytes that are not UTF-8: they count as no chain
// at all, so the plain success message is expected and the bytes never reach it.
TEST(PostCSSEngineValuesTest, OutcomeFollowsExitStatusChainAndStandardError) {
    // This notice does not count as a warning. Its row below repeats it on two lines with nothing
    // else on standard error and still expects plain success.
    const std::string preview =
        "warn - Preview features are not covered by semver, may introduce breaking changes, and can change at any "
        "time.";
    // Standard output names the chain of plugins that ran.
    testing::expectOutcomes(
        PostCSSEngine::outcomeFor,
        {
            {1, "bad", R::error,
             "PostCSS tried to run this chain of plugins:\n\nautoprefixer\n\nBut there were errors:\n\nbad",
             "autoprefixer"},
            {1, "", R::error,
             "PostCSS tried to run this chain of plugins:\n\nautoprefixer\n\nBut an unknown error occurred.",
             "autoprefixer"},
            {1, "bad", R::error, "PostCSS failed. bad"},
            {1, "", R::error, "PostCSS failed because an unknown error occurred."},
            {0, "w", R::warning,
             "PostCSS ran this chain of plugins successfully:\n\nautoprefixer\n\nBut there were "
             "warnings:\n\nw",
             "autoprefixer"},
            {0, "", R::success, "PostCSS ran this chain of plugins successfully:\n\nautoprefixer",
             "autoprefixer"},
            {0, "w", R::warning, "PostCSS ran successfully, but there were warnings:\n\nw"},
            {0, preview + "\n" + preview + "\n", R::success, "PostCSS ran successfully."},
            {0, "", R::success, "PostCSS ran successfully.", "\xff\xfe"},
        });
}

// What planning reads from the model: which jobs run, and the values the
// script gets, in a project folder on disk (configuration files and the
// project's Tailwind are looked for there).
class PostCSSEnginePlanTest : public ::testing::Test {
protected:
    // The store in effect is a pointer to this fixture's member, so TearDown has to withdraw it
    // before the fixture goes away.
    void SetUp() override {
        makeModel(tempFolder_.path());
        ApprovalKeys::setInEffect(&approvals);
    }
    // A project in `folder`, with its own identifier.
    void makeModel(const fs::path& folder) {
        // May be called again within a test: it replaces the model and the file pointer together,
        // so nothing kept from the earlier model may be used afterwards. The identifier is the
        // folder's name, and since approvals are keyed by identifier, one given for an earlier
        // folder does not count for the next.
        root = folder;
        fs::create_directories(root);
        model = std::make_unique<testing::TaskGroupTestModel>(root.string());
        file = model->file<LPFileSCSS>("css/a.scss", LPFileTypeSCSS, std::string("out/a.css"), 0, "LPFileSCSS");
        // Switched off so that a fresh file has no job at all; each test then turns on just what
        // it is about.
        file->setShouldRunAutoprefixer(false);
        model->project->setUuid(root.filename().string());
    }
    void TearDown() override {
        ApprovalKeys::resignInEffect(&approvals);
        tempFolder_.remove();
    }

    // Approves the project's code as it is now.
    void approveCode() {
        // Gives nothing when the project has no code of its own. Otherwise the pair is the key and
        // the hash of the code at this moment, so a later change to a file makes the stored hash
        // stale.
        if (auto entry = ProjectCodeApproval::currentApproval(*model->project))
            approvals.approve(entry->first, entry->second);
        for (const std::string& own :
             ProjectCodeApproval::ownCodeFiles(root.string(), root.string() + "/css/a.scss"))
            approveOwn(own);
    }
    // Builds the key and the hash with the function that the check itself uses, for a path
    // relative to the project's folder.
    void approveOwn(const std::string& relative) {
        const auto entry =
            ProjectCodeApproval::ownFileApproval(*model->project->uuid(), root.string(), relative);
        approvals.approve(entry.first, entry.second);
    }
    // Plans once without approving anything, so tests about held code call this directly. The
    // input path is made up, and tests find it again as inputFullPath in the parameters.
    EngineStepPlan stepPlan(int buildEnvironment = 0) {
        model->settings->setBuildEnvironment(buildEnvironment);
        result = StandardResult::create(root.string() + "/css/a.scss", root.string(), "Site", buildEnvironment);
        auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                                    LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
        return PostCSSEngine::makePlan(*file, "/step/in.css", *group, *result);
    }
    // The parameters, or null when the step is skipped; the project's code
    // approved.
    json plan(int buildEnvironment = 0) {
        // Approval comes first because unapproved code would turn the plan into a failure. Null is
        // returned for a skip, and also after a recorded failure, so a test that indexes the
        // result should first be sure that it is an object.
        approveCode();
        const EngineStepPlan p = stepPlan(buildEnvironment);
        if (p.isSkip()) return nullptr;
        EXPECT_TRUE(p.isRun());
        if (!p.isRun()) return nullptr;
        const ToolRunner::Request& request = std::get<EngineStepPlan::Run>(p.value).request;
        EXPECT_EQ(request.arguments.at(0), "--input-type=commonjs");
        EXPECT_EQ(request.arguments.at(1), "-e");
        EXPECT_EQ(request.workingDirectory, root.string());
        EXPECT_EQ(request.outputFolderToCreate, root.string() + "/out");
        // The parameters travel as one JSON text in the last argument, after the two node flags
        // checked above and the script.
        return json::parse(request.arguments.back());
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-postcss-plan"};
    fs::path root;
    std::unique_ptr<testing::TaskGroupTestModel> model;
    LPFileSCSS* file = nullptr;
    std::shared_ptr<StandardResult> result;
    HookApprovals approvals;
};

// The project's code that the step would load runs only once approved as it
// is: until then (and again once it changed) the file fails naming it.
TEST_F(PostCSSEnginePlanTest, TheProjectsCodeIsHeldUntilApprovedAsItIs) {
    struct Case {
        const char* name;
        // Runs only after makeModel has set up the case's folder. The lambdas reach root, file and
        // model through the fixture, so they see the new ones.
        std::function<void()> arrange;
        const char* held;      // named in the failure
        const char* changing;  // a file rewritten after the approval
    };
    const std::vector<Case> cases{
        {"a PostCSS configuration", [&] { writeAll(root / "postcss.config.mjs", "export default {};\n"); },
         "This project's postcss.config.mjs runs code; it runs once you approve", "postcss.config.mjs"},
        {"a Tailwind 3 configuration",
         [&] {
             // With version 3 both the configuration and the package's manifest are loaded, so the
             // message has to name the two and use the plural.
             file->setAttributeFlags(std::int64_t{0x20});
             writeAll(root / "node_modules/tailwindcss/package.json", R"({"version":"3.4.0"})");
             writeAll(root / "tailwind.config.js", "module.exports = {};\n");
         },
         "This project's tailwind.config.js and node_modules/tailwindcss/package.json run code",
         "tailwind.config.js"},
        // The packages of its node_modules it loads, by any file of theirs.
        {"the Tailwind package",
         [&] {
             // The message names the manifest, yet the file changed afterwards is index.js: the
             // approval covers the package's whole folder.
             file->setAttributeFlags(std::int64_t{0x20});
             writeAll(root / "node_modules/tailwindcss/package.json", R"({"version":"4.1.2"})");
             writeAll(root / "node_modules/tailwindcss/index.js", "module.exports = {};\n");
         },
         "This project's node_modules/tailwindcss/package.json runs code",
         "node_modules/tailwindcss/index.js"},
        {"a plug-in the PostCSS configuration names",
         [&] {
             // Nothing but the quoted name in the configuration leads to this package. The file
             // changed later lies in a subfolder of it, so the digest has to reach below the top
             // level.
             writeAll(root / "postcss.config.js", "module.exports = { plugins: { 'postcss-mark': {} } };\n");
             writeAll(root / "node_modules/postcss-mark/package.json", R"({"main":"lib/index.js"})");
             writeAll(root / "node_modules/postcss-mark/lib/index.js", "module.exports = () => ({});\n");
         },
         "This project's postcss.config.js and node_modules/postcss-mark/package.json run code",
         "node_modules/postcss-mark/lib/index.js"},
        {"a browsers list package Autoprefixer loads",
         [&] {
             file->setShouldRunAutoprefixer(true);
             model->settings->setBrowserslistString(std::string("defaults, extends browserslist-config-x"));
             writeAll(root / "node_modules/browserslist-config-x/package.json", R"({"version":"1.0.0"})");
         },
         "This project's browsers list package browserslist-config-x runs code",
         "node_modules/browserslist-config-x/package.json"},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own gives each case its own identifier, so no case passes on the
        // approval of the one before.
        makeModel(tempFolder_.path() / ("site-" + std::to_string(++folder)));
        c.arrange();
        EngineStepPlan held = stepPlan();
        ASSERT_TRUE(held.isFailure());
        EXPECT_THAT(std::get<EngineStepPlan::Failure>(held.value).message.value_or(""),
                    ::testing::HasSubstr(c.held));
        approveCode();
        EXPECT_TRUE(stepPlan().isRun());
        // One more line break changes nothing the code does, but the hash is taken over the
        // contents, so the approval lapses. The temporary stream closes at the end of the
        // statement, which puts the byte on disk before the next plan.
        std::ofstream(root / c.changing, std::ios::app) << "\n";
        EXPECT_TRUE(stepPlan().isFailure());
    }
}

// Code a step does not load needs no approval: a browsers list that
// extends a package without Autoprefixer, a configuration file of a
// Tailwind that does not read it.
TEST_F(PostCSSEnginePlanTest, CodeTheStepDoesNotLoadIsNotHeld) {
    model->settings->setBrowserslistString(std::string("extends browserslist-config-x"));
    writeAll(root / "node_modules/browserslist-config-x/package.json", R"({"version":"1.0.0"})");
    writeAll(root / "tailwind.config.js", "module.exports = {};\n");
    file->setAttributeFlags(std::int64_t{0x20});
    writeAll(root / "node_modules/tailwindcss/package.json", R"({"version":"4.1.2"})");
    // Its own package it does load.
    approveOwn("node_modules/tailwindcss/package.json");
    // The project-wide approval is not given here, so this runs only if neither the browsers list
    // package nor tailwind.config.js is asked for.
    EXPECT_TRUE(stepPlan().isRun());
}

TEST_F(PostCSSEnginePlanTest, AFileWithNoJobChosenIsSkippedAndEachJobMakesItRun) {
    EXPECT_TRUE(plan().is_null());

    file->setShouldRunAutoprefixer(true);
    file->setOutputStyle(std::int64_t{0});
    json p = plan();
    ASSERT_TRUE(p.is_object());
    EXPECT_EQ(p["shouldAutoprefix"], true);
    EXPECT_EQ(p["inputFullPath"], "/step/in.css");
    EXPECT_EQ(p["outputFullPath"], root.string() + "/out/a.css");
    EXPECT_EQ(p["apBrowserslistValue"], json::array({">0.2%", "last 2 versions", "Firefox ESR", "not dead"}));
    EXPECT_EQ(p["apCascadeBool"], true);
    EXPECT_EQ(p["postCSSConfigFilePath"], nullptr);
    EXPECT_EQ(p["writeSourceMap"], false);
    model->settings->setBrowserslistString(std::string("chrome 100,"));
    // Each plan reads the settings anew, so the change shows without building another model.
    EXPECT_EQ(plan()["apBrowserslistValue"], json::array({"chrome 100"}));
    file->setShouldRunAutoprefixer(false);

    // Purging in production builds only.
    file->setPurgeCSSStyle(std::int64_t{2});
    // Build environment 0 purges and 1 does not. Purging is the only job left by now, so the
    // second plan is a skip and comes back as null.
    EXPECT_EQ(plan(0)["shouldPurgeCSS"], true);
    EXPECT_TRUE(plan(1).is_null());
    file->setPurgeCSSStyle(std::nullopt);

    // A configuration file of the project: the .js one wins over the .mjs.
    writeAll(root / "postcss.config.mjs", "export default {};\n");
    // plan() approves the configuration file just written; without that this would be a failure
    // and not a run.
    EXPECT_EQ(plan()["postCSSConfigFilePath"], root.string() + "/postcss.config.mjs");
    writeAll(root / "postcss.config.js", "module.exports = {};\n");
    EXPECT_EQ(plan()["postCSSConfigFilePath"], root.string() + "/postcss.config.js");
}

TEST_F(PostCSSEnginePlanTest, TailwindFlagsReadTheProjectsTailwindVersion) {
    file->setAttributeFlags(std::int64_t{0x20});  // imports the tailwindcss package
    json p = plan();
    // With no Tailwind in node_modules the version is 0, and the imports are then left to the
    // script's own import step.
    EXPECT_EQ(p["tailwindMajorVersion"], 0);
    EXPECT_EQ(p["shouldCSSImport"], true);
    writeAll(root / "node_modules/tailwindcss/package.json", R"({"version":"4.1.2"})");
    p = plan();
    EXPECT_EQ(p["tailwindMajorVersion"], 4);
    EXPECT_EQ(p["shouldCSSImport"], false) << "Tailwind 4 inlines imports itself";
    EXPECT_EQ(p["tailwindExcludedSources"],
              (json{root.string() + "/config.pelorin3", root.string() + "/.config.pelorin3"}));
    // Tailwind before 4.1 knows no exclusions.
    writeAll(root / "node_modules/tailwindcss/package.json", R"({"version":"4.0.17"})");
    p = plan();
    EXPECT_EQ(p["tailwindMajorVersion"], 4);
    // Looks the key up with contains because operator[] on this object would insert a null under
    // it.
    EXPECT_FALSE(p.contains("tailwindExcludedSources"));
    writeAll(root / "node_modules/tailwindcss/package.json", R"({"version":"3.4.0"})");
    writeAll(root / "tailwind.config.js", "module.exports = {};\n");
    p = plan();
    EXPECT_EQ(p["tailwindMajorVersion"], 3);
    EXPECT_EQ(p["twConfigFileFullPath"], root.string() + "/tailwind.config.js");
}

TEST_F(PostCSSEnginePlanTest, AProjectWithoutSettingsFailsOnceWithTheMissingMessage) {
    model->project->setSettings(nullptr);
    result = StandardResult::create(root.string() + "/css/a.scss", root.string(), "Site", 0);
    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                                LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
    const EngineStepPlan p = PostCSSEngine::makePlan(*file, "/step/in.css", *group, *result);
    ASSERT_TRUE(p.isFailure());
    // The message already sits in the result, so the failure carries none; with both, the user
    // would read it twice.
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(p.value).message, std::nullopt);
    EXPECT_EQ(result->resultMessages(), std::vector<std::string>{PostCSSEngine::missingOnDiskMessage});
    EXPECT_EQ(result->resultType(), R::error);
}

// Runs the real script of the engines folder with node, and Autoprefixer by
// hand with the same options, on a folder whose name would break a script
// that had its values pasted in.
class PostCSSEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two properties in the first rule need prefixes in old browsers, while color in the
        // second needs none.
        root = tempFolder_.path();
        writeAll(root / "css/in.css", ".a { display: flex; user-select: none; }\n.b { color: red }\n");
    }
    void TearDown() override { tempFolder_.remove(); }

    // A full set of parameters with Autoprefixer as the only job. Tests change a copy, so each one
    // shows only what differs from this.
    json parameters() const {
        json p;
        p["postCSSConfigFilePath"] = nullptr;
        p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
        p["projectNodeModulesFolderFullPath"] = (root / "node_modules").string();
        p["inputFullPath"] = (root / "css/in.css").string();
        p["outputFullPath"] = (root / "out/in.css").string();
        p["shouldCSSImport"] = false;
        p["cssImportPaths"] = json::array();
        p["tailwindMajorVersion"] = 0;
        p["twConfigFileFullPath"] = nullptr;
        p["shouldAutoprefix"] = true;
        p["apGridValue"] = false;
        p["apBrowserslistValue"] = PostCSSEngine::browsersList("safari 8, ie 10");
        p["apCascadeBool"] = true;
        p["shouldPurgeCSS"] = false;
        for (const char* key : {"purgeCSSContent", "purgeCSSSafelistContent", "purgeCSSBlocklistContent",
                                "purgeCSSSkippedEntriesContent"})
            p[key] = json::array();
        p["purgeCSSKeyframes"] = false;
        p["purgeCSSFonts"] = false;
        p["purgeCSSVariables"] = false;
        p["writeSourceMap"] = false;
        return p;
    }

    // By default the run gets a node of its own. With warm set, a waiting worker may answer, which
    // lets a test compare the two ways on the same parameters.
    EngineOutcome process(const json& p, bool warm = false) {
        ToolRunner::Request request =
            testing::nodeTemplateRequest(root, "postcssAPI", "js", "PostCSS", "commonjs", p);
        request.mayRunWarm = warm;
        request.warmWorkerOwner = root.string();
        return testing::awaitOutcome(PostCSSEngine::process(std::move(request)));
    }

    // postcss with autoprefixer, run by hand with node on the same input.
    std::string autoprefixedByHand(const std::string& browsers) const {
        // The list is split at a comma followed by one blank, so browsers has to be spelled that
        // way; PostCSSEngine::browsersList is not as strict.
        return testing::nodeByHand(
            "const nm = process.argv[1], fs = require('fs');"
            "const postcss = require(nm + '/postcss'), ap = require(nm + '/autoprefixer');"
            "postcss([ap({overrideBrowserslist: process.argv[3].split(', '), cascade: true})])"
            ".process(fs.readFileSync(process.argv[2], 'utf8'), {from: process.argv[2], map: false})"
            ".then(r => process.stdout.write(r.css));",
            {(root / "css/in.css").string(), browsers});
    }

    pelorin::testing::TempFolder tempFolder_{testing::scriptBreakingName("pelorin-postcss-")};
    fs::path root;
};

TEST_F(PostCSSEngineTest, AutoprefixerOutputMatchesByHandAndFollowsTheBrowsersList) {
    EngineOutcome outcome = process(parameters());
    EXPECT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
    EXPECT_EQ(outcome.messages.at(0), "PostCSS ran this chain of plugins successfully:\n\nautoprefixer");
    const std::string old = readAll(root / "out/in.css");
    EXPECT_EQ(old, autoprefixedByHand("safari 8, ie 10"));
    // Two outputs without prefixes would also be equal, so this makes sure that Autoprefixer did
    // something.
    EXPECT_NE(old.find("-webkit-"), std::string::npos) << old;

    json modern = parameters();
    modern["apBrowserslistValue"] = PostCSSEngine::browsersList("chrome 120");
    ASSERT_EQ(process(modern).resultType, R::success);
    const std::string now = readAll(root / "out/in.css");
    EXPECT_EQ(now, autoprefixedByHand("chrome 120"));
    EXPECT_NE(now, old);

    // Back to the first list, which a warm node has met before.
    ASSERT_EQ(process(parameters()).resultType, R::success);
    EXPECT_EQ(readAll(root / "out/in.css"), old);
}

TEST_F(PostCSSEngineTest, SourceMapIsWrittenBesideTheOutputWhenAsked) {
    json p = parameters();
    p["writeSourceMap"] = true;
    ASSERT_EQ(process(p).resultType, R::success);
    EXPECT_NE(readAll(root / "out/in.css").find("sourceMappingURL=in.css.map"), std::string::npos);
    // Parsing without exceptions gives a discarded value for broken text, which the next check
    // turns into a test failure.
    const json map = json::parse(readAll(root / "out/in.css.map"), nullptr, false);
    ASSERT_TRUE(map.is_object());
    // Sources are relative to the map's own folder: from out/ the input is ../css/in.css.
    EXPECT_EQ(map["sources"], json::array({"../css/in.css"}));
}

// A warm node answers Autoprefixer's run as soon as the script says it is
// done: what the run wrote and reported by then is what a node of its own
// gives, the source map too.
TEST_F(PostCSSEngineTest, AWarmNodeWritesAndReportsWhatANodeOfItsOwnDoes) {
    writeAll(root / "css/in.css",
             ".a { display: flex; user-select: none; }\n/*# sourceMappingURL=in.css.map */\n");
    // The input names a map of its own, as the output of an earlier tool does, so the run has an
    // older map to deal with.
    writeAll(root / "css/in.css.map",
             R"({"version":3,"sources":["in.scss"],"names":[],"mappings":"AAAA","file":"in.css"})");
    for (const bool map : {false, true}) {
        SCOPED_TRACE(map ? "with a source map" : "without one");
        json p = parameters();
        p["writeSourceMap"] = map;
        const EngineOutcome cold = process(p);
        ASSERT_EQ(cold.resultType, R::success);
        const std::string css = readAll(root / "out/in.css");
        const std::string mapText = map ? readAll(root / "out/in.css.map") : "";
        // Twice: the second run finds the worker warm.
        for (int round = 0; round < 2; ++round) {
            // Clearing the folder keeps the files of the cold run from standing in for ones the
            // warm run failed to write.
            fs::remove_all(root / "out");
            const EngineOutcome warm = process(p, true);
            EXPECT_EQ(warm.resultType, cold.resultType);
            EXPECT_EQ(warm.messages, cold.messages);
            EXPECT_EQ(readAll(root / "out/in.css"), css);
            EXPECT_EQ(map ? readAll(root / "out/in.css.map") : "", mapText);
        }
    }
}

// The CSS and source map of the step before, given in the parameters
// instead of as files, give exactly what the files give; nothing is read at
// the input's path.
TEST_F(PostCSSEngineTest, CSSAndMapGivenInMemoryGiveWhatTheirFilesGive) {
    const std::string css =
        ".a { display: flex; user-select: none; }\n.w { color-adjust: exact; }\n"
        "/*# sourceMappingURL=in.css.map */\n";
    const std::string map = R"({"version":3,"sourceRoot":"","sources":["in.scss"],"names":[],)"
                            R"("mappings":"AAAA;AACA","file":"in.css"})";
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "with a source map" : "without one");
        // Without a map the reference is cut off as well, so the input does not name a file that
        // is not there.
        writeAll(root / "css/in.css", mapped ? css : css.substr(0, css.find("/*#")));
        if (mapped) writeAll(root / "css/in.css.map", map);
        json p = parameters();
        p["writeSourceMap"] = mapped;
        fs::remove_all(root / "out");
        const EngineOutcome fromFiles = process(p);
        // A warning is expected because Autoprefixer objects to color-adjust. That way the
        // comparison of messages below covers reported text and not only success.
        ASSERT_EQ(fromFiles.resultType, R::warning);
        const std::string output = readAll(root / "out/in.css");
        const std::string outputMap = mapped ? readAll(root / "out/in.css.map") : "";

        p["inputCSS"] = readAll(root / "css/in.css");
        if (mapped) p["inputMap"] = map;
        // The parameters still name a file in this folder. With it gone, a run that read the path
        // would fail.
        fs::remove_all(root / "css");
        for (const bool warm : {false, true}) {
            SCOPED_TRACE(warm ? "warm" : "in a node of its own");
            fs::remove_all(root / "out");
            const EngineOutcome fromMemory = process(p, warm);
            EXPECT_EQ(fromMemory.resultType, fromFiles.resultType);
            EXPECT_EQ(fromMemory.messages, fromFiles.messages);
            EXPECT_EQ(readAll(root / "out/in.css"), output);
            EXPECT_EQ(mapped ? readAll(root / "out/in.css.map") : "", outputMap);
        }
    }
}

// A warm node repeats the step in memory while it waits; that touches no
// file, not even the earlier tool's source map the input names.
TEST_F(PostCSSEngineTest, WhatAWarmNodeRehearsesBetweenRunsWritesNothing) {
    writeAll(root / "css/in.css", ".a { display: flex; }\n/*# sourceMappingURL=in.css.map */\n");
    writeAll(root / "css/in.css.map",
             R"({"version":3,"sources":["in.scss"],"names":[],"mappings":"AAAA","file":"in.css"})");
    json p = parameters();
    p["writeSourceMap"] = true;
    ASSERT_EQ(process(p, true).resultType, R::success);
    // Write times are listed beside the paths, so a file rewritten with the same contents shows up
    // too. Sorting is needed since the order of a folder walk is not specified.
    const auto listing = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            entries.push_back(entry.path().string() + " " +
                              std::to_string(entry.last_write_time().time_since_epoch().count()));
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> before = listing();
    const std::string output = readAll(root / "out/in.css");
    // Leaves the worker idle long enough to rehearse before the folder is listed again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(listing(), before);
    ASSERT_EQ(process(p, true).resultType, R::success);
    EXPECT_EQ(readAll(root / "out/in.css"), output);
}

TEST_F(PostCSSEngineTest, ASyntaxErrorFailsWithFileAndLineAndKeepsTheLastOutput) {
    ASSERT_EQ(process(parameters()).resultType, R::success);
    const std::string good = readAll(root / "out/in.css");
    writeAll(root / "css/in.css", ".a {\n  color: red;\n");
    const EngineOutcome outcome = process(parameters());
    EXPECT_EQ(outcome.resultType, R::error);
    const std::string& message = outcome.messages.at(0);
    EXPECT_TRUE(message.starts_with("PostCSS failed. ")) << message;
    EXPECT_NE(message.find("in.css:1:1"), std::string::npos) << message;
    EXPECT_EQ(readAll(root / "out/in.css"), good);
}

TEST_F(PostCSSEngineTest, PurgeCSSKeepsOnlyUsedAndSafelistedSelectors) {
    writeAll(root / "index.html", "<div class=\"a\"></div>\n");
    // One selector for each way through: .a is used in the page, .btn-x matches the pattern, .c is
    // safelisted by name, and .b has nothing to keep it.
    writeAll(root / "css/in.css", ".a { color: red }\n.b { color: blue }\n.btn-x { color: green }\n.c { x: 1 }\n");
    json p = parameters();
    p["shouldAutoprefix"] = false;
    p["shouldPurgeCSS"] = true;
    p["purgeCSSContent"] = json::array({"*.html"});  // relative to the project
    // An object with a pattern is a regular expression, a plain string a name to match as it
    // stands.
    p["purgeCSSSafelistContent"] = json::array({json{{"pattern", "^btn-"}}, "c"});
    const EngineOutcome outcome = process(p);
    ASSERT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
    const std::string css = readAll(root / "out/in.css");
    EXPECT_NE(css.find(".a"), std::string::npos) << css;
    EXPECT_NE(css.find(".btn-x"), std::string::npos) << css;
    EXPECT_NE(css.find(".c"), std::string::npos) << css;
    // The blank matters: .btn-x also begins with .b and is meant to stay.
    EXPECT_EQ(css.find(".b "), std::string::npos) << css;
}

}  // namespace
}  // namespace pelorin
