/*
 * Checks the lookup of the engines folder and its tools, the reading of versions, and the
 * environments handed to node and the build's tools. Some tests use the real engines folder and
 * need a machine on which it is set up; others build small folders, manifests and shell scripts in
 * a temporary folder and pass absolute paths, which resourcePath leaves as they are. Standard
 * output is captured where a printed line, or its absence, is part of the result. Tests that may
 * raise the missing-components alert keep an AlertRecorder alive, which has to exist before the
 * lookup that posts it.
 */
#include "pipeline/BundledTools.h"
#include "pipeline/AlertRecorder.h"
#include "pipeline/ToolRunner.h"
#include "platform/RecordingDesktopServices.h"
#include "shared/SharedConstants.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders as needed and replaces a file that is already there. The stream is a
// temporary, so it is closed at the end of its statement; Linux refuses to execute a file that is
// still open for writing.
void writeFile(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) ::chmod(path.c_str(), 0755);
}

using testing::AlertRecorder;

// The whole text must match, so a leftover word fails: "v20.1.0", "7.8" and "2.0.0-beta.1" pass,
// "Version 5.1.0" and "Unknown" do not.
bool looksLikeVersion(const std::string& text) {
    static const std::regex version(R"(v?[0-9]+\.[0-9]+(\.[0-9]+)?([-+][0-9A-Za-z.-]+)?)");
    return std::regex_match(text, version);
}

// --- the engines folder of a machine set up by scripts/setup ---

TEST(BundledToolsVersions, EveryComponentOfTheEnginesFolderGivesARealVersion) {
    // Created before the table of tools further down, whose entries call pathForTool while the
    // table is being built.
    AlertRecorder alerts;
    const std::pair<const char*, const char*> packages[] = {
        {"engines/node_modules/less", "Less"},
        {"engines/node_modules/stylus", "Stylus"},
        {"engines/node_modules/coffeescript", "CoffeeScript"},
        {"engines/node_modules/pug", "Pug"},
        {"engines/node_modules/eslint", "ESLint"},
        {"engines/node_modules/@babel/core", "Babel"},
        {"engines/node_modules/rollup", "Rollup"},
        {"engines/node_modules/terser", "Terser"},
        {"engines/node_modules/lightningcss", "LightningCSS"},
        {"engines/node_modules/html-minifier", "HTML-Minifier"},
        {"engines/node_modules/svgo", "SVGO"},
        {"engines/node_modules/npm", "npm"},
        {"engines/node_modules/susy", "Susy"},
        {"engines/node_modules/nib", "Nib"},
        {"engines/node_modules/postcss", "PostCSS"},
        {"engines/node_modules/postcss-import", "PostCSS Import"},
        {"engines/node_modules/autoprefixer", "Autoprefixer"},
        {"engines/node_modules/@fullhuman/postcss-purgecss", "PurgeCSS"},
        {"engines/node_modules/tailwindcss", "Tailwind"},
        {"engines/node_modules/browserslist", "Browserslist"},
    };
    for (const auto& [folder, description] : packages) {
        SCOPED_TRACE(description);
        ::testing::internal::CaptureStdout();
        std::string version = BundledTools::packageVersion(folder, description);
        // packageVersion prints a line only when it fails, so empty output shows that the manifest
        // itself gave the version.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(looksLikeVersion(version)) << version;
    }

    struct Reported {
        const char* description;
        std::string executable;
        std::vector<std::string> arguments;
        std::string prefix;
    };
    // The folder is chosen by the machine's hardware name; everything but "arm64", an unknown name
    // included, takes the x86 folder.
    const std::string dartSass =
        getMachineHardwareName().value_or("") == "arm64" ? "engines/dart-sass/arm" : "engines/dart-sass/x86";
    // Dart Sass is run as the dart program with the snapshot as its first argument, so both files
    // are looked up. A missing executable gives an empty path here, then "Unknown" below, and an
    // entry in the recorder as well.
    const Reported reported[] = {
        {"Dart Sass",
         BundledTools::pathForTool("dart", std::nullopt, dartSass, "Dart Sass"),
         {BundledTools::pathForTool("sass", "snapshot", dartSass, "Dart Sass"), "--version"},
         ""},
        {"TypeScript", BundledTools::typeScriptCompilerPath(), {"--version"}, "Version "},
        {"cwebp", BundledTools::pathForTool("cwebp", std::nullopt, "engines/imageoptimizers", "cwebp"), {"-version"}, ""},
        {"Slim", BundledTools::slimPath(), {"--version"}, "Slim "},
        {"Haml", BundledTools::hamlPath(), {"--version"}, "Haml "},
    };
    for (const Reported& r : reported) {
        SCOPED_TRACE(r.description);
        // The prefix is what the tool prints before its number: with "Version " removed, "Version
        // 5.1.0" becomes "5.1.0" and matches.
        std::string version = BundledTools::reportedVersionBlocking(r.executable, r.arguments, r.prefix, r.description);
        EXPECT_TRUE(looksLikeVersion(version)) << version;
    }

    const std::string node = BundledTools::reportedVersionBlocking(BundledTools::nodeExecutablePath(), {"--version"}, "", "Node");
    EXPECT_TRUE(looksLikeVersion(node)) << node;
    // front() needs a text that is not empty. That holds because blank output already gives
    // "Unknown" and no prefix is removed here.
    EXPECT_EQ(node.front(), 'v');

    // Compared with an empty list rather than by size, so a failure prints which components were
    // missing.
    EXPECT_EQ(alerts.missingComponents(), std::vector<std::string>{});
}

TEST(BundledToolsVersions, TheEnginesFolderIsTheCheckoutsAndNodeIsTheMachinesNode) {
    // The variable takes precedence over the other places, so the paths expected below would not
    // hold. The folder is also kept for the whole process, so unsetting the variable here could
    // come too late.
    if (std::getenv("PELORIN_ENGINES")) GTEST_SKIP() << "PELORIN_ENGINES points elsewhere";
    // Holds as long as no lib/pelorin/engines lies beside the test program, since an installed
    // folder is preferred to the source tree's.
    EXPECT_EQ(BundledTools::enginesFolder(), fs::path(PELORIN_SOURCE_DIR) / "engines");
    EXPECT_EQ(BundledTools::nodeExecutablePath(), (fs::path(PELORIN_SOURCE_DIR) / "engines/node/node").string());
    EXPECT_EQ(::access(BundledTools::nodeExecutablePath().c_str(), X_OK), 0);
    const std::string modules = BundledTools::nodeModulesFolderPath();
    EXPECT_EQ(modules, (fs::path(PELORIN_SOURCE_DIR) / "engines/node_modules").string());
    EXPECT_EQ(BundledTools::nodeModulesFolderPath(), modules);
}

// --- package manifests ---

TEST(BundledToolsPackageVersion, AManifestThatCannotBeReadGivesUnknownAndOneLine) {
    pelorin::testing::TempFolder temp("pelorin-bundledtools");
    struct Case {
        const char* name;
        std::optional<std::string> manifest;
    };
    // Each case stops at a different check: "invalid" does not parse, "array" and "fragment" parse
    // but are not objects, "absent" has no version, and "numeric" and "null" have one that is not
    // a string.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"invalid", "{\"version\": "},
        {"array", "[\"1.0.0\"]"},
        {"fragment", "\"1.0.0\""},
        {"numeric", "{\"version\": 1.5}"},
        {"absent", "{\"name\": \"tool\"}"},
        {"null", "{\"version\": null}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp.path() / c.name;
        // Made for the "missing" case too, so that there only the manifest is absent and not its
        // folder.
        fs::create_directories(folder);
        if (c.manifest) writeFile(folder / "package.json", *c.manifest);
        ::testing::internal::CaptureStdout();
        // The folder is absolute, so the engines folder plays no part in the lookup.
        EXPECT_EQ(BundledTools::packageVersion(folder.string(), "Broken Tool"), "Unknown");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Error locating, reading, or parsing the Broken Tool package.json file\n");
    }

    // The counterpart to the failures above: the text is returned whole, with its "-beta.1".
    writeFile(temp.path() / "good" / "package.json", "{\"name\": \"tool\", \"version\": \"2.0.0-beta.1\"}");
    EXPECT_EQ(BundledTools::packageVersion((temp.path() / "good").string(), "Good"), "2.0.0-beta.1");
}

// --- versions that tools print ---

// A node started with a build's environment looks packages up by name in
// the project's node_modules and in those above it that only this user may
// write to; a package found only in one others may write to is not loaded,
// and the error names it and the folder, whether it is asked for by a file
// of the project or through require.resolve's paths, directly or through a
// link. The engines folder's path has a space, quotes and a backslash, which
// NODE_OPTIONS must keep.
TEST(BundledToolsPackageLookups, NodeLoadsPackagesByNameOnlyFromFoldersOnlyTheUserMayWrite) {
    pelorin::testing::TempFolder temp("pelorin-lookups");
    // The quotes and the backslash are the characters requireFirst must escape, and the space is
    // why the value stands in quotes at all. With any of these wrong, node would not find the
    // script and the run would fail.
    const fs::path engines = temp.path() / "the \"engines\" \\ folder";
    fs::create_directories(engines / "templates");
    // The script under test is the real one, copied, since keepPackageLookupsToTrustedFolders
    // changes nothing when it is missing from the folder it is given.
    fs::copy_file(BundledTools::enginesFolder() / "templates/packageFolders.js",
                  engines / "templates/packageFolders.js");
    const fs::path outer = temp.path() / "outer";
    // Lies one level above the project, so node's own lookup from the project reaches it after the
    // project's node_modules.
    const fs::path shared = outer / "node_modules";
    const fs::path project = outer / "project";
    const auto package = [](const fs::path& folder) {
        writeFile(folder / "package.json", "{\"main\": \"index.js\"}");
        writeFile(folder / "index.js", "module.exports = 1;\n");
    };
    for (const char* name : {"plain", "@scope/pkg", "target"}) package(shared / name);
    package(project / "node_modules/own");
    // The link is in the project's own node_modules but leads to the shared folder, so where the
    // package really lies decides the answer.
    fs::create_directory_symlink(shared / "target", project / "node_modules/linked");
    // Each request from a file of the project and by paths from "/": where
    // it was found, or the error.
    writeFile(project / "probe.js",
              "const out = {};\n"
              "for (const name of JSON.parse(process.argv[2])) {\n"
              "  for (const [how, find] of [['file', () => require.resolve(name)],\n"
              "      ['paths', () => require.resolve(name, { paths: [__dirname] })]]) {\n"
              "    try { out[name + ' ' + how] = find(); } catch (e) { out[name + ' ' + how] = 'error: ' + "
              "e.message.split('\\n')[0]; }\n"
              "  }\n"
              "}\n"
              "process.stdout.write(JSON.stringify(out));\n");

    // The part of the error after the package's name. It includes the folder, so an error about
    // some other folder does not pass.
    const std::string refusedFrom = " was not loaded from " + shared.string() + ":";
    struct Case {
        const char* name;
        fs::perms sharedMode;
        std::vector<std::pair<std::string, std::string>> expected;  // request, a part of the answer
    };
    // "own" must load even while the shared folder is open to others. "missing" must still get
    // node's ordinary error and "fs" must still give the built-in module, so the script may not
    // disturb either. The second case asks for the same shared packages with mode 0755 and expects
    // their files.
    const std::vector<Case> cases{
        {"others may write to the folder above",
         fs::perms::all,
         {{"own", (project / "node_modules/own/index.js").string()},
          {"plain", "\"plain\"" + refusedFrom},
          {"@scope/pkg/index.js", "\"@scope/pkg\"" + refusedFrom},
          {"linked", "\"linked\"" + refusedFrom},
          {"missing", "error: Cannot find module 'missing'"},
          {"fs", "fs"}}},
        {"only the user may write to it",
         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
             fs::perms::others_exec,
         {{"plain", (shared / "plain/index.js").string()},
          {"@scope/pkg/index.js", (shared / "@scope/pkg/index.js").string()},
          {"linked", (shared / "target/index.js").string()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the exact mode, whatever the umask was, and does so before the environment is
        // prepared, so that the preparation and node's run both see it.
        fs::permissions(shared, c.sharedMode);
        // Starts afresh for each case, because a second call on the same map would add another
        // --require.
        std::map<std::string, std::string> environment{{"PATH", "/usr/bin:/bin"}};
        BundledTools::keepPackageLookupsToTrustedFolders(environment, engines, project.string());
        nlohmann::json requests = nlohmann::json::array();
        for (const auto& [request, part] : c.expected) requests.push_back(request);
        ToolRunner::Request run;
        run.executablePath = BundledTools::nodeExecutablePath();
        // The JSON text arrives as process.argv[2], after node and the script.
        run.arguments = {(project / "probe.js").string(), requests.dump()};
        // Away from the project, so that nothing is found merely because node was started there.
        run.workingDirectory = "/";
        run.environment = environment;
        const ToolRunner::Result result = ToolRunner::runBlocking(run);
        ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
        // Does not throw on bad output; the assertion after it then shows what was printed.
        const nlohmann::json answers = nlohmann::json::parse(result.standardOutput, nullptr, false);
        ASSERT_TRUE(answers.is_object()) << result.standardOutput;
        for (const auto& [request, part] : c.expected) {
            // The space belongs to the key: the probe stores "plain file" and "plain paths".
            for (const char* how : {" file", " paths"}) {
                // A request without an answer gives empty text, in which no expected part is
                // found, so it fails with its name shown.
                const std::string answer = answers.value(request + how, std::string());
                EXPECT_NE(answer.find(part), std::string::npos) << request << how << ": " << answer;
            }
        }
    }
}

TEST(BundledToolsReportedVersion, ReadsTrimmedStandardOutputOfASuccessfulRun) {
    pelorin::testing::TempFolder temp("pelorin-bundledtools");
    struct Case {
        const char* name;
        std::string script;
        std::string prefix;
        std::string expected;
    };
    // The last three cases separate the reasons for "Unknown": output on the wrong stream, a
    // number followed by exit status 1, and output that is empty once trimmed. "prefix absent"
    // shows that text without the prefix is kept as it is.
    const Case cases[] = {
        {"plain", "echo '  1.2.3  '", "", "1.2.3"},
        {"prefix", "echo 'Tool 4.5.6'", "Tool ", "4.5.6"},
        {"prefix twice", "echo 'Tool Tool 7.8'", "Tool ", "7.8"},
        {"prefix absent", "echo '9.0'", "Tool ", "9.0"},
        {"only on standard error", "echo 1.0 >&2", "", "Unknown"},
        {"fails", "echo 1.0; exit 1", "", "Unknown"},
        {"prints blanks", "printf ' \\n'", "", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is written anew for each case, so a script must have ended before the next
        // one replaces it; the blocking run sees to that.
        const fs::path tool = temp.path() / "tool";
        writeFile(tool, "#!/bin/sh\n" + c.script + "\n", true);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(BundledTools::reportedVersionBlocking(tool.string(), {"--version"}, c.prefix, "Tool"), c.expected);
        // A tool that ran prints nothing here, even when it failed; the line is kept for a tool
        // that could not be run.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

TEST(BundledToolsReportedVersion, AToolThatCannotStartGivesUnknownAndSaysWhy) {
    pelorin::testing::TempFolder temp("pelorin-bundledtools");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(BundledTools::reportedVersionBlocking((temp.path() / "missing").string(), {"--version"}, "", "Gone"),
              "Unknown");
    const std::string line = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the beginning, so the rest of the message, which may
    // depend on the system, is left open.
    EXPECT_EQ(line.rfind("Error getting the version of Gone: Pelorin could not launch the tool", 0), 0u) << line;

    ::testing::internal::CaptureStdout();
    // An empty path returns before anything is started, so unlike the missing file above it leaves
    // no line.
    EXPECT_EQ(BundledTools::reportedVersionBlocking("", {"--version"}, "", "Nothing"), "Unknown");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// --- locating the engines folder and its tools ---

TEST(BundledToolsLocation, TheEnginesFolderIsTheOverrideThenTheInstalledOneThenTheCheckouts) {
    pelorin::testing::TempFolder temp("pelorin-bundledtools");
    const fs::path prefix = temp.path() / "prefix";
    // Never created: findEnginesFolder only takes the path apart and does not look at the program
    // itself.
    const fs::path program = prefix / "bin" / "pelorin-app";
    const fs::path installed = prefix / "lib" / "pelorin" / "engines";
    const fs::path checkout = temp.path() / "checkout";
    fs::create_directories(checkout / "engines");

    // The override does not exist on disk and still wins.
    EXPECT_EQ(BundledTools::findEnginesFolder("/elsewhere/engines", program, checkout), "/elsewhere/engines");
    // The installed folder has not been made yet, so the search goes on to the checkout. Once it
    // exists, two lines down, it comes first.
    EXPECT_EQ(BundledTools::findEnginesFolder("", program, checkout), checkout / "engines");
    fs::create_directories(installed);
    EXPECT_EQ(BundledTools::findEnginesFolder("", program, checkout), installed);
    fs::remove_all(installed);
    fs::remove_all(checkout);
    // With both folders gone the installed path is still the answer, although nothing is there.
    EXPECT_EQ(BundledTools::findEnginesFolder("", program, checkout), installed);
    EXPECT_EQ(BundledTools::findEnginesFolder("", program, ""), installed);
}

TEST(BundledToolsLocation, AMissingToolIsAnEmptyPathAndTheAlert) {
    pelorin::testing::TempFolder temp("pelorin-bundledtools");
    writeFile(temp.path() / "bin" / "tool", "#!/bin/sh\n", true);
    writeFile(temp.path() / "bin" / "sass.snapshot", "");
    AlertRecorder alerts;
    EXPECT_EQ(BundledTools::pathForTool("tool", std::nullopt, (temp.path() / "bin").string(), "the tool"),
              (temp.path() / "bin" / "tool").string());
    EXPECT_EQ(BundledTools::pathForTool("sass", "snapshot", (temp.path() / "bin").string(), "Sass"),
              (temp.path() / "bin" / "sass.snapshot").string());
    EXPECT_TRUE(alerts.missingComponents().empty());

    // Only "sass.snapshot" is in the folder, so the bare name "sass" counts as missing: the
    // extension is part of what is looked for.
    EXPECT_EQ(BundledTools::pathForTool("sass", std::nullopt, (temp.path() / "bin").string(), "the Sass compiler"), "");
    // An assertion rather than an expectation, since the next check reads the first element.
    ASSERT_EQ(alerts.missingComponents().size(), 1u);
    EXPECT_EQ(alerts.missingComponents()[0],
              "Pelorin is damaged because the Sass compiler is missing. This will likely cause crashes. Please "
              "delete the app and download a fresh copy from the website.");
}

TEST(BundledToolsLocation, WithoutAWindowTheAlertIsWrittenToStandardError) {
    ::testing::internal::CaptureStderr();
    // No recorder is created in this test, so the request reaches the alert service that is there
    // by default.
    BundledTools::showMissingComponentsError("Pelorin is damaged because X is missing.");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Alert: Critical Components Are Missing — Pelorin is damaged because X is missing. "
              "[answered \"OK\" without a window]\n");
}

// The alert's buttons are "OK" then "Open Website"; only the second opens
// anything, and then the product's website.
TEST(BundledToolsLocation, TheMissingComponentsAlertOpensTheWebsiteOnItsSecondButtonOnly) {
    auto desktop = std::make_shared<pelorin::RecordingDesktopServices>();
    // install hands back the services it replaces, which are kept to be put back at the end.
    auto previous = pelorin::DesktopServices::install(desktop);
    AlertRecorder alerts;
    // The answer is set before the alert is asked, because the recorder gives it when the request
    // arrives.
    alerts.answerNext(pelorin::kAlertFirstButtonReturn);
    BundledTools::showMissingComponentsError("first");
    EXPECT_TRUE(desktop->calls().empty());
    alerts.answerNext(pelorin::kAlertSecondButtonReturn);
    BundledTools::showMissingComponentsError("second");
    ASSERT_EQ(alerts.requests().size(), 2u);
    EXPECT_EQ(alerts.requests()[0].messageText, "Critical Components Are Missing");
    EXPECT_EQ(alerts.requests()[0].buttons, (std::vector<std::string>{"OK", "Open Website"}));
    // One call after two alerts: the first answer opened nothing, not even belatedly.
    ASSERT_EQ(desktop->calls().size(), 1u);
    EXPECT_EQ(desktop->calls()[0].action, "openURL");
    // Only the scheme is checked, so the test does not depend on the address itself.
    EXPECT_EQ(desktop->calls()[0].arguments.at(0).rfind("https://", 0), 0u);
    // Puts the earlier services back, so that later tests in this process do not open addresses
    // through this recorder.
    pelorin::DesktopServices::install(previous);
}

TEST(BundledToolsLocation, ResourcePathsBelowEnginesAreInTheEnginesFolder) {
    const fs::path engines = BundledTools::enginesFolder();
    // "engines" alone has no further components, so the result is the folder itself without a
    // slash at the end.
    EXPECT_EQ(BundledTools::resourcePath("engines"), engines.string());
    EXPECT_EQ(BundledTools::resourcePath("engines/node_modules/@babel/core"),
              (engines / "node_modules" / "@babel" / "core").string());
    EXPECT_EQ(BundledTools::resourcePath("/abs/folder"), "/abs/folder");
}

// --- the launch environment ---

TEST(BundledToolsLaunchEnvironment, PutsTheEnginesFirstAndDropsEmptyEntries) {
    // The expected texts are built from this machine's engines folder. They hold when it has node
    // and node_modules but no git folders, which would otherwise stand before node in PATH.
    const std::string node = BundledTools::resourcePath("engines/node");
    const std::string modules = BundledTools::nodeModulesFolderPath();
    struct Case {
        const char* name;
        std::map<std::string, std::string> base;
        std::vector<std::pair<std::string, std::string>> project;
        std::string path;
        std::string nodePath;
        std::map<std::string, std::string> others;
    };
    // In "empty entries", ":/usr/bin::/bin:" keeps two entries and "::/opt/node:" one, with the
    // engines' modules after it. In "project variables", "/project/bin:" loses its empty entry and
    // goes before node, while LANG is replaced and not joined.
    const Case cases[] = {
        {"plain", {{"PATH", "/usr/bin:/bin"}, {"HOME", "/home/u"}}, {}, node + ":/usr/bin:/bin", modules,
         {{"HOME", "/home/u"}}},
        {"no PATH at all", {}, {}, node, modules, {}},
        {"empty entries", {{"PATH", ":/usr/bin::/bin:"}, {"NODE_PATH", "::/opt/node:"}}, {},
         node + ":/usr/bin:/bin", "/opt/node:" + modules, {}},
        {"project variables",
         {{"PATH", "/usr/bin"}, {"LANG", "C"}},
         {{"PATH", "/project/bin:"}, {"LANG", "en_GB.UTF-8"}, {"NODE_ENV", "production"}},
         "/project/bin:" + node + ":/usr/bin",
         modules,
         {{"LANG", "en_GB.UTF-8"}, {"NODE_ENV", "production"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The overload without an engines argument, which takes the folder found for this process.
        auto env = BundledTools::launchEnvironment(c.base, c.project);
        EXPECT_EQ(env["PATH"], c.path);
        EXPECT_EQ(env["NODE_PATH"], c.nodePath);
        EXPECT_EQ(env["BROWSERSLIST_IGNORE_OLD_DATA"], "TRUE");
        for (const auto& [name, value] : c.others) EXPECT_EQ(env[name], value) << name;
        // Three variables are set in every case: PATH, NODE_PATH and BROWSERSLIST_IGNORE_OLD_DATA.
        // "plain" adds HOME and must have 4, "project variables" must have 5; one more would mean
        // a variable nobody asked for.
        EXPECT_EQ(env.size(), 3 + c.others.size());
    }
}

}  // namespace
}  // namespace pelorin
