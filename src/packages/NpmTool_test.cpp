#include "packages/NpmTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "log/PackageActionResult.h"

namespace pelorin {
namespace {

using T = PackageActionType;
using L = PackageDependencyList;
using R = LPCompilerResultType;
using Args = std::vector<std::string>;

PackageAction action(T type, std::optional<Args> endpoints, std::int64_t lists, std::int64_t install, bool exact,
                     bool lock) {
    PackageAction a(type, std::move(endpoints), "/p");
    a.dependencyListsToUpdate = L{lists};
    a.dependenciesToInstall = L{install};
    a.saveExactVersionsInLists = exact;
    a.npmUpdatePackageLockFile = lock;
    return a;
}

TEST(NpmToolTest, ArgumentsFollowTheActionsLists) {
    struct Case {
        const char* name;
        PackageAction action;
        Args arguments;
    };
    PackageAction update(T::update, Args{"ignored"}, "/p");
    update.updateInfoEndpoints = std::vector<PackageUpdateInfo>{{"a", "", PackageUpdateType::safe, "", "", ""},
                                                                {"b", "", PackageUpdateType::breaking, "", "", ""}};
    update.npmUpdatePackageLockFile = false;
    const std::vector<Case> cases = {
        {"save as development, exact", action(T::install, Args{"left-pad"}, L::development, 7, true, true),
         {"install", "left-pad", "--save-dev", "--save-exact", "--json"}},
        {"from package.json, production, no lock", action(T::install, std::nullopt, 1, 1, false, false),
         {"install", "--only=prod", "--no-optional", "--no-package-lock", "--json"}},
        {"from package.json, both lists", action(T::install, Args{}, 1, 7, false, true),
         {"install", "--production=false", "--json"}},
        {"from package.json, development only", action(T::install, std::nullopt, 1, 2, false, true),
         {"install", "--only=dev", "--production=false", "--no-optional", "--json"}},
        {"no list to save into", action(T::install, Args{"a", "b"}, 0, 1, true, true),
         {"install", "a", "b", "--no-save", "--no-optional", "--json"}},
        {"bundle only", action(T::forceInstall, Args{"a"}, L::bundle, 5, false, true),
         {"install", "a", "--force", "--save-bundle", "--json"}},
        {"production and optional", action(T::install, Args{"a"}, 5, 1, false, true),
         {"install", "a", "--save-prod", "--no-optional", "--json"}},
        {"optional", action(T::install, Args{"a"}, 4, 5, false, true), {"install", "a", "--save-optional", "--json"}},
        {"uninstall without saving", action(T::uninstall, Args{"a"}, 0, 1, false, false),
         {"uninstall", "a", "--no-save", "--no-package-lock", "--json"}},
        {"uninstall of nothing", action(T::uninstall, std::nullopt, 0, 1, false, true),
         {"uninstall", "--no-save", "--json"}},
        {"update", update, {"update", "a", "b", "--json"}},
        {"update of nothing", action(T::update, std::nullopt, 1, 1, false, false), {"update", "--json"}},
        {"prune development", action(T::prune, std::nullopt, 1, 3, false, true),
         {"prune", "--no-production", "--json"}},
        {"prune production", action(T::prune, std::nullopt, 1, 1, false, true), {"prune", "--production", "--json"}},
    };
    // No package's scripts run unless running the project's was approved.
    for (const Case& c : cases) {
        Args unapproved = c.arguments;
        unapproved.insert(unapproved.end() - 1, "--ignore-scripts");
        EXPECT_EQ(NpmTool::arguments(c.action), unapproved) << c.name;
        PackageAction approved = c.action;
        approved.runScripts = true;
        EXPECT_EQ(NpmTool::arguments(approved), c.arguments) << c.name;
    }
}

TEST(NpmToolTest, SpecificationsThatNpmWouldReadAsOptionsAreRefused) {
    for (const char* fine : {"left-pad", "left-pad@^1.2", "@scope/pkg", "@scope/pkg@2.0.0", "JSONStream",
                             "user/repo", "user/repo#v1", "github:user/repo", "https://x.test/a.tgz", "./local",
                             "../tarball.tgz", "file:../x", "pkg@>=1 <2", "a.b_c"})
        EXPECT_FALSE(NpmTool::refusedEndpoint(fine)) << fine;
    for (const char* refused : {"", "-g", "--global", "--prefix=/", "-", "_under", "a b", "@scope",
                                "@/x", "node_modules", "bad\nname", "na?me", "@scope/-x@"})
        EXPECT_TRUE(NpmTool::refusedEndpoint(refused)) << refused;
    EXPECT_TRUE(NpmTool::isValidPackageName("@a/b"));
    EXPECT_FALSE(NpmTool::isValidPackageName("-x"));
    EXPECT_FALSE(NpmTool::isValidPackageName(std::string(215, 'a')));
}

TEST(NpmToolTest, AJSONObjectIsFoundAfterWhatNpmPrintsBeforeIt) {
    EXPECT_EQ(NpmTool::findJSONObject(R"({"a":1})"), R"({"a":1})");
    EXPECT_EQ(NpmTool::findJSONObject("progress {\n{\"a\":1}"), "{\"a\":1}");
    EXPECT_EQ(NpmTool::findJSONObject("{broken {\"a\":{\"b\":2}}"), "{\"a\":{\"b\":2}}");
    EXPECT_FALSE(NpmTool::findJSONObject("no object here"));
    EXPECT_FALSE(NpmTool::findJSONObject("[1,2]"));
    std::string many;
    for (int i = 0; i < 30; ++i) many += "{x ";
    EXPECT_FALSE(NpmTool::findJSONObject(many + "{\"a\":1}"));
}

struct Applied {
    R type;
    std::vector<std::string> messages;
    std::optional<std::string> title;
    std::optional<std::string> text;
};

Applied applied(const NPMActionOutcome& outcome, T type) {
    auto result = PackageActionResult::create("/p", "Site");
    NpmTool::apply(outcome, *result, type, "en_US");
    return {result->resultType(), result->resultMessages(), result->uiNotificationTitle(),
            result->uiNotificationMessage()};
}

NPMActionOutcome ran(std::string out, std::string err = "") {
    NPMActionOutcome o;
    o.standardOutput = std::move(out);
    o.standardError = std::move(err);
    return o;
}

TEST(NpmToolTest, NpmsReportBecomesASeverityAMessageAndTheNotification) {
    const std::string troubleshoot =
        "\n(To troubleshoot this, first make sure this computer is online. Verify that the package endpoints you're "
        "targeting are valid. Make sure a 'package.json' file exists in the same folder that contains your "
        "'node_modules' folder.)";
    const std::string nothing = "npm did not add, move, uninstall, or update any packages.";
    struct Case {
        const char* name;
        T type;
        NPMActionOutcome outcome;
        R severity;
        std::string message;  // the last message, or its start when `prefix`
        bool prefix;
        std::string title;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"one added", T::install, ran(R"({"added":1,"removed":0,"changed":0,"audited":2,"funding":0})"),
         R::success, "Installed 1 Package", false, "npm Action Succeeded",
         "1 package added, 0 removed, 0 updated"},
        {"many of each", T::install, ran(R"({"added":1500,"removed":2,"changed":1})"), R::success,
         "Installed 1,500 Packages\nUpdated 1 Package\nUninstalled 2 Packages", false, "npm Action Succeeded",
         "1500 packages added, 2 removed, 1 updated"},
        {"nothing at all", T::prune, ran(R"({"added":0,"removed":0,"changed":0})"), R::warning,
         nothing +
             "\n\nThis happens when:\n - All installed packages are already up to date\n - There are no "
             "extraneous packages to remove\n - This computer is not connected to the Internet",
         false, "npm Action Succeeded (With Warnings)", "See log for details"},
        {"progress first", T::install, ran("npm progress\n{\"added\":3}"), R::success, "Installed 3 Packages",
         false, "npm Action Succeeded", "3 packages added, 0 removed, 0 updated"},
        {"an error with a summary", T::install, ran(R"({"error":{"code":"E404","summary":"Not found"}})"),
         R::error, "npm returned an error with the code E404:\n\nNot found", false, "npm Action Failed",
         "See log for details"},
        {"an error whose detail is blank", T::update,
         ran(R"({"error":{"summary":"must provide string spec","detail":""}})"), R::error,
         "npm returned an error with the code [Unknown Code]:\n\nmust provide string spec", false,
         "npm Action Failed", "See log for details"},
        {"an error without text", T::install, ran(R"({"error":{}})"), R::error,
         "npm returned an error with the code [Unknown Code]:\n\nAn unknown error occurred. Verify that you "
         "have "
         "Internet access and that your package.json file (if one exists) is not malformed.",
         false, "npm Action Failed", "See log for details"},
        {"the author nag is dropped", T::install,
         ran(R"({"error":{"code":"E404","detail":"Not here.\nYou should bug the author to publish it (or use the name yourself!)\nDone."}})"),
         R::error, "npm returned an error with the code E404:\n\nNot here.\nDone.", false,
         "npm Action Failed", "See log for details"},
        {"two failed uninstalls", T::uninstall, ran(R"({"failed":[{"name":"a"},{"name":"b"},{}]})"), R::error,
         "npm failed to uninstall:\n - a\n - b\n" + troubleshoot, false, "npm Action Failed",
         "See log for details"},
        {"one failed forced install", T::forceInstall, ran(R"({"failed":[{"name":"a"}]})"), R::error,
         "npm failed to process a\n" + troubleshoot, false, "npm Action Failed", "See log for details"},
        {"one warning alone", T::update, ran(R"({"warnings":["careful"]})"), R::warning,
         "npm did not add, move, uninstall, or update any packages, but issued this warning: \"careful\"",
         false, "npm Action Succeeded (With Warnings)", "See log for details"},
        {"warnings before failures", T::install, ran(R"({"warnings":["w1","w2"],"failed":[{"name":"a"}]})"),
         R::error,
         "npm ran successfully, but issued these warnings:\n\n - w1\n\n - w2\n\nnpm failed to install a",
         true, "npm Action Failed", "See log for details"},
        {"not JSON", T::update, ran("plain words"), R::error,
         "npm may have updated packages correctly, but the output it produced was not valid JSON so Pelorin "
         "can't "
         "display details.",
         false, "npm Action Failed", "See log for details"},
        {"not UTF-8", T::prune, ran("\xff\xfe{\"added\":1}"), R::error,
         "npm may have pruned extraneous packages", true, "npm Action Failed", "See log for details"},
        {"error output with detail", T::install,
         ran("", "npm warn x\n{\"error\":{\"detail\":\"No such package\"}}"), R::error,
         "npm failed to install packages with this error: No such package", false, "npm Action Failed",
         "See log for details"},
        {"nothing on either output", T::uninstall, ran("", ""), R::error,
         "npm failed to uninstall packages and the error message it produced was malformed JSON, so Pelorin "
         "can't "
         "display details. The raw output from npm was: \n\n ",
         false, "npm Action Failed", "See log for details"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Applied a = applied(c.outcome, c.type);
        EXPECT_EQ(a.type, c.severity);
        ASSERT_FALSE(a.messages.empty());
        if (c.prefix)
            EXPECT_EQ(a.messages.back().rfind(c.message, 0), 0u) << a.messages.back();
        else
            EXPECT_EQ(a.messages.back(), c.message);
        EXPECT_EQ(a.title, c.title);
        EXPECT_EQ(a.text, c.text);
    }
}

TEST(NpmToolTest, WhatTheRunSaidBeforeNpmStaysAndOnlyRises) {
    // A failed raise of version limits survives a successful report.
    NPMActionOutcome warned = ran(R"({"changed":1})");
    warned.resultType = R::warning;
    warned.messages = {"could not raise"};
    Applied a = applied(warned, T::update);
    EXPECT_EQ(a.type, R::warning);
    EXPECT_EQ(a.messages, (std::vector<std::string>{"could not raise", "Updated 1 Package"}));

    // A run that never started npm keeps exactly its own words.
    Applied failed = applied(NPMActionOutcome::failure("no folder", "npm Install Failed"), T::install);
    EXPECT_EQ(failed.type, R::error);
    EXPECT_EQ(failed.messages, std::vector<std::string>{"no folder"});
    EXPECT_EQ(failed.title, "npm Install Failed");
    EXPECT_EQ(failed.text, "See log for details");
    EXPECT_FALSE(NPMActionOutcome().npmProducedOutput());
    NPMActionOutcome empty;
    empty.standardError = "";
    EXPECT_TRUE(empty.npmProducedOutput());
}

TEST(NpmToolTest, WhatAProjectsNpmrcMayNotChooseIsTheUsersOwn) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / "npmrc-pins";
    fs::create_directories(folder);
    std::ofstream(folder / ".npmrc") << "registry=http://r.test/\n"
                                        "# git=/commented/out\n"
                                        " Git = /p/tools/git.sh\n"
                                        "logs_dir=/elsewhere/logs\n"
                                        "cache=/elsewhere/cache\n"
                                        "script-shell=/p/sh\n"
                                        "git=/p/again\n";
    std::map<std::string, std::string> env{{"HOME", "/home/u"}, {"NPM_CONFIG_SCRIPT_SHELL", "/bin/bash"}};
    const std::vector<std::string> pinned = NpmTool::pinProjectConfiguration(folder.string(), env);
    EXPECT_EQ(pinned, (std::vector<std::string>{"git", "logs-dir", "cache", "script-shell"}));
    EXPECT_EQ(env, (std::map<std::string, std::string>{{"HOME", "/home/u"},
                                                       {"npm_config_cache", "/home/u/.npm"},
                                                       {"npm_config_git", "git"},
                                                       {"npm_config_logs_dir", "/home/u/.npm/_logs"},
                                                       {"npm_config_script_shell", "/bin/bash"}}));
    EXPECT_EQ(NpmTool::pinnedConfigurationMessage(pinned).rfind(
                  "The project's .npmrc sets 'git', 'logs-dir', 'cache' and 'script-shell', ", 0),
              0u);

    // Without such settings (or without the file) nothing changes.
    std::ofstream(folder / ".npmrc", std::ios::trunc) << "registry=http://r.test/\nsave-exact=true\n";
    std::map<std::string, std::string> plain{{"HOME", "/home/u"}};
    EXPECT_TRUE(NpmTool::pinProjectConfiguration(folder.string(), plain).empty());
    fs::remove(folder / ".npmrc");
    EXPECT_TRUE(NpmTool::pinProjectConfiguration(folder.string(), plain).empty());
    EXPECT_EQ(plain.size(), 1u);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pelorin
