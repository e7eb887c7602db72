// Black-box tests of the application program: each test starts the real
// `pelorin-app --headless` with its own home, data and config folders, and
// drives it with the real `pelorin` client and with curl on the socket.
#include "app/testing/PelorinAppFixture.h"
#include "platform/testing/FakeNotificationBus.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

TEST_F(PelorinAppTest, StatusOfAnEmptyApplication) {
    start();
    CommandResult r = cli({"status"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json status = r.reply()["result"];
    EXPECT_EQ(status["projectCount"], 0);
    EXPECT_EQ(status["frameworkCount"], 0);
    EXPECT_EQ(status["isIndexing"], false);
    EXPECT_EQ(status["isFileWatchingPaused"], false);
    // An idle application leaves the field out of the reply altogether, so a client has to test
    // for its presence and not for a null.
    EXPECT_FALSE(status.contains("activeBuild"));
    // The mask keeps the nine permission bits and drops set-id and sticky bits. What remains has
    // to be exactly 0600: connecting to a Unix socket on Linux needs write permission on it, so
    // other users stay out.
    EXPECT_EQ(fs::status(socketPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A body the socket cannot take is refused saying what is wrong with it as
// a whole, not naming a field of no name.
TEST_F(PelorinAppTest, ABodyThatIsNoObjectOrNestsTooDeeplyIsRefusedSayingSo) {
    start();
    const struct {
        std::string body;
        const char* says;
    } cases[] = {
        {std::string(2000, '[') + std::string(2000, ']'),
         "The body nests arrays or objects more than 512 levels deep."},
        {"{\"values\":" + std::string(800, '[') + std::string(800, ']') + "}",
         "The body nests arrays or objects more than 512 levels deep."},
        {"[]", "The body is not a JSON object, which every request's body is."},
    };
    // The first body is both too deep and no object, and the depth is what gets reported, so that
    // complaint comes before the one about the type. The second is an object 801 levels deep (800
    // arrays inside it), which shows that the limit of 512 also holds below a proper top level.
    // The last one parses well and fails on its type alone.
    for (const auto& c : cases) {
        int status = 0;
        const json reply = curl("POST", "/v1/settings/set", c.body, &status);
        EXPECT_EQ(status, 400) << reply.dump();
        EXPECT_EQ(reply["error"].value("message", std::string()), c.says) << reply.dump();
    }
}

TEST_F(PelorinAppTest, ProjectFolderOnTheCommandLineIsAddedAndListed) {
    startWithSite();
    json projects = cli({"projects"}).reply()["result"];
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["path"], site_.string());
    EXPECT_EQ(projects[0]["name"], "site");
    EXPECT_EQ(projects[0]["isFramework"], false);
    EXPECT_EQ(projects[0]["group"], "Projects");
    EXPECT_EQ(cli({"status"}).reply()["result"]["projectCount"], 1);
    // No setting has been changed up to here, so adding the project is enough to have its
    // configuration file written.
    EXPECT_TRUE(fs::exists(configFile()));
}

TEST_F(PelorinAppTest, AddingThroughTheClientAndItsRefusals) {
    start();
    CommandResult added = cli({"add", site_.string()});
    ASSERT_EQ(added.exitCode, 0) << added.err << added.out;
    EXPECT_EQ(added.reply()["result"]["path"], site_.string());
    EXPECT_EQ(cli({"projects"}).reply()["result"].size(), 1u);

    // The site is already a project when these run. Its index.html lies inside that project too,
    // yet the answer is notAFolder, so the kind of path is judged before its place. The scss
    // folder shows that a folder below a project is refused just like the project's own folder.
    struct Case {
        fs::path path;
        const char* code;
    } cases[] = {
        {site_ / "index.html", "notAFolder"},
        {site_, "alreadyInAProject"},
        {site_ / "scss", "alreadyInAProject"},
    };
    for (const Case& c : cases) {
        int status = 0;
        json reply = curl("POST", "/v1/projects/add", json{{"path", c.path.string()}}.dump(), &status);
        // The three refusals share one status, so a caller can tell them apart only by the code in
        // the body.
        EXPECT_EQ(status, 404) << c.path;
        EXPECT_EQ(reply["error"]["code"], c.code) << c.path;
    }
}

TEST_F(PelorinAppTest, FilesArePagedAndFiltered) {
    startWithSite();
    // The files are found some time after the start, so the list is polled until the site's seven
    // are there. The pages below are compared with this full list and would be meaningless against
    // a half-filled one.
    json all = waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; })["result"];
    std::vector<std::string> paths;
    for (const json& f : all["files"]) paths.push_back(f["path"]);
    // Offsets only mean something if the order is the same in each reply; sorting by path gives
    // that order.
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));

    // Of seven files, offset 2 and limit 3 give those at indexes 2, 3 and 4. Two more follow, so
    // the reply calls itself truncated, while total still counts the whole list and not the page.
    json page = cli({"files", "--limit", "3", "--offset", "2"}).reply()["result"];
    EXPECT_EQ(page["total"], 7);
    EXPECT_EQ(page["offset"], 2);
    EXPECT_EQ(page["truncated"], true);
    ASSERT_EQ(page["files"].size(), 3u);
    EXPECT_EQ(page["files"][0]["path"], paths[2]);

    // An offset past the end is no error: the page is empty, the offset comes back as asked and is
    // not clamped to 7, and truncated is false because nothing follows.
    json beyond = cli({"files", "--offset", "50"}).reply()["result"];
    EXPECT_EQ(beyond["files"].size(), 0u);
    EXPECT_EQ(beyond["offset"], 50);
    EXPECT_EQ(beyond["truncated"], false);

    json sass = cli({"files", "--language", "sass"}).reply()["result"];
    ASSERT_EQ(sass["total"], 2);
    for (const json& f : sass["files"]) EXPECT_EQ(f["language"], "sass");

    // Folders are left out unless asked for; with them the total has to rise above the seven
    // files.
    json withFolders = cli({"files", "--folders"}).reply()["result"];
    EXPECT_GT(withFolders["total"].get<int>(), 7);

    // A language the application does not know is refused. An empty list would look the same as a
    // project that has no such files.
    int status = 0;
    json refused = curl("POST", "/v1/files", json{{"path", site_.string()}, {"language", "html"}}.dump(), &status);
    EXPECT_EQ(status, 422);
    EXPECT_EQ(refused["error"]["code"], "unknownLanguage");
}

TEST_F(PelorinAppTest, SettingsAreReadChangedOnDiskAndRefusedWholly) {
    startWithSite();
    json snapshot = cli({"settings"}).reply()["result"];
    EXPECT_EQ(snapshot["projectPath"], site_.string());
    EXPECT_TRUE(snapshot["project"].contains("buildFolderName"));
    EXPECT_TRUE(snapshot["languages"].contains("sass"));

    CommandResult set = cli({"settings", "set", "buildFolderName=public"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.reply()["result"]["applied"]["buildFolderName"], "public");
    // Parsing throws on malformed text, so this also checks that the file written is whole JSON.
    // The parsed value itself only serves the failure message.
    json onDisk = json::parse(readFile(configFile()));
    EXPECT_NE(readFile(configFile()).find("\"public\""), std::string::npos) << onDisk.dump();

    // Taken after the one good change and compared again once the refusals are through, so a
    // single byte written by one of them fails the test.
    const std::string before = readFile(configFile());
    // The second case pairs an unknown name with a valid buildFolderName: the valid half must not
    // be applied either. The values nan and inf read as floating-point numbers in many parsers but
    // have no form in JSON, so they must be turned down before they reach the configuration file.
    struct Case {
        std::vector<std::string> arguments;
        const char* code;
    } refusals[] = {
        {{"settings", "set", "buildFolderActive=maybe"}, "patchRefused"},
        {{"settings", "set", "noSuchSetting=1", "buildFolderName=x"}, "patchRefused"},
        {{"settings", "set", "browserRefreshDelay=nan"}, "patchRefused"},
        {{"settings", "set", "browserRefreshDelay=inf"}, "patchRefused"},
        // A literal for an unknown language names no setting.
        {{"settings", "set", "outputStyle=1", "--language", "nolanguage"}, "patchRefused"},
    };
    // The client ends with 5 when the application refuses a request. The code is looked for in
    // both streams together, so the test does not depend on which of them carries the reply.
    for (const Case& c : refusals) {
        CommandResult r = cli(c.arguments);
        EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.code), std::string::npos) << r.out << r.err;
    }
    // Sent with curl to see the HTTP status, which the client's exit code does not show. An
    // unknown language beside typed values is named as unknownLanguage here, while the same
    // language beside a literal on the command line above ends in patchRefused. The home folder
    // belongs to no project, which makes it a 404 and not a 422.
    struct BodyCase {
        json body;
        int status;
        const char* code;
    } bodies[] = {
        {{{"path", site_.string()}, {"language", "nolanguage"}, {"values", {{"outputStyle", 1}}}}, 422, "unknownLanguage"},
        {{{"path", site_.string()}, {"language", "userDefined"}, {"values", {{"outputStyle", 1}}}}, 422,
         "fileExtensionRequired"},
        {{{"path", site_.string()}, {"values", json::object()}}, 422, "nothingToChange"},
        {{{"path", (root_ / "home").string()}, {"values", {{"buildFolderName", "x"}}}}, 404, "noProjectAtPath"},
        {{{"path", site_.string()}, {"group", "esLintRules"}, {"values", {{"ruleName", "x"}}}}, 422, "patchRefused"},
    };
    for (const BodyCase& c : bodies) {
        int status = 0;
        json reply = curl("POST", "/v1/settings/set", c.body.dump(), &status);
        EXPECT_EQ(status, c.status) << c.body.dump() << reply.dump();
        EXPECT_EQ(reply["error"]["code"], c.code) << c.body.dump();
    }
    // 1e999 is valid JSON grammar but overflows a double. The body is put together as text because
    // a json object could not hold that number and write it out again. The answer is 400, a body
    // that cannot be read, and not the 422 of a readable body with a bad setting.
    int overflowStatus = 0;
    curl("POST", "/v1/settings/set",
         R"({"path":")" + site_.string() + R"(","values":{"browserRefreshDelay":1e999}})", &overflowStatus);
    EXPECT_EQ(overflowStatus, 400);
    EXPECT_EQ(readFile(configFile()), before);

    int status = 0;
    json schema = curl("POST", "/v1/settings/schema", json{{"path", site_.string()}, {"language", "sass"}}.dump(), &status);
    EXPECT_EQ(status, 200);
    ASSERT_TRUE(schema["result"].is_array());
    // Without this the loop below would pass on an empty list without checking anything.
    ASSERT_FALSE(schema["result"].empty());
    for (const json& d : schema["result"]) EXPECT_EQ(d["language"], "sass");
    // Asking for the schema of an unknown language is not an error: it answers 200 with an empty
    // list, unlike settings/set, which refuses such a language with 422.
    json unknown = curl("POST", "/v1/settings/schema", json{{"path", site_.string()}, {"language", "xyz"}}.dump(), &status);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(unknown["result"].empty());
}

TEST_F(PelorinAppTest, DefaultsSurviveARestartAndResetToTheShippedValue) {
    start();
    // Read before anything is changed, so the reset further down is compared with what the
    // application really ships and not with a value copied into the test.
    json shipped = cli({"defaults"}).reply()["result"]["project"]["buildFolderName"];
    CommandResult set = cli({"defaults", "set", "buildFolderName=dist"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    CommandResult language = cli({"defaults", "set", "outputStyle=3", "--language", "sass"});
    ASSERT_EQ(language.exitCode, 0) << language.err;
    // The command line gave the text "3"; the reply holds the number, so the literal was converted
    // to the setting's own type.
    EXPECT_EQ(language.reply()["result"]["applied"]["outputStyle"], 3);
    stop(SIGTERM);

    // A second process with the same folders: what it reports can only come from what the first
    // one stored before it quit.
    start();
    json defaults = cli({"defaults"}).reply()["result"];
    EXPECT_EQ(defaults["project"]["buildFolderName"], "dist");
    EXPECT_EQ(defaults["languages"]["sass"]["outputStyle"], 3);
    // A fixed count: adding or removing a language in the defaults has to be matched here.
    EXPECT_EQ(defaults["languages"].size(), 20u);

    // A JSON null in the patch means "back to the shipped value". The reply then shows the value
    // now in force and not the null that was sent.
    CommandResult reset = cli({"defaults", "set", "--values", R"({"buildFolderName":null})"});
    ASSERT_EQ(reset.exitCode, 0) << reset.err << reset.out;
    EXPECT_EQ(reset.reply()["result"]["applied"]["buildFolderName"], shipped);

    int status = 0;
    // The defaults refuse this language with the general patchRefused, whereas settings/set
    // answers the same language and value with fileExtensionRequired.
    json refused = curl("POST", "/v1/defaults/set",
                        json{{"language", "userDefined"}, {"values", {{"outputStyle", 1}}}}.dump(), &status);
    EXPECT_EQ(status, 422);
    EXPECT_EQ(refused["error"]["code"], "patchRefused");
}

TEST_F(PelorinAppTest, DefaultFoldersLeadingOutsideANewProjectAreRefused) {
    start();
    const json before = cli({"defaults"}).reply()["result"]["project"];
    // Each value is judged by where it ends up, not by how it begins: src/../../elsewhere goes
    // into src, back out, and then one level above the project. The leading slash of /../etc does
    // not help it either. The last case adds a setting that is fine on its own, which must be
    // dropped along with the bad folder.
    const std::vector<std::vector<std::string>> refusedArguments = {
        {"defaults", "set", "buildFolderName=../out"},
        {"defaults", "set", "sourceFolderName=src/../../elsewhere"},
        {"defaults", "set", "websiteRelativeRoot=/../etc"},
        {"defaults", "set", "npmAbbreviatedPath=../../node_modules"},
        {"defaults", "set", "--values", R"({"buildFolderName":"..","hideConfigFile":true})"},
    };
    for (const auto& arguments : refusedArguments) {
        const CommandResult refused = cli(arguments);
        EXPECT_EQ(refused.exitCode, 5) << arguments[2];
        // The quotes are part of the search, so only the complete JSON string matches and not a
        // longer code or a message that contains the word.
        EXPECT_NE((refused.out + refused.err).find("\"folderOutsideProject\""), std::string::npos)
            << refused.out << refused.err;
    }
    EXPECT_EQ(cli({"defaults"}).reply()["result"]["project"], before) << "nothing of a refused patch was kept";

    // Folders inside are taken, and a new project starts from them.
    const CommandResult inside = cli({"defaults", "set", "buildFolderName=out/site", "sourceFolderName=./src"});
    ASSERT_EQ(inside.exitCode, 0) << inside.out << inside.err;
    const fs::path fresh = root_ / "fresh";
    fs::create_directories(fresh);
    ASSERT_EQ(cli({"add", fresh.string()}).exitCode, 0);
    // A project that was just added may not be ready to answer, so the request is repeated until
    // the reply says ok. Reading that field with a default of false lets an error reply count as
    // "not yet" instead of throwing. Passing the new folder makes the request concern this
    // project.
    const json settings = waitForReply({"settings"}, [](const json& j) { return j.value("ok", false); }, fresh);
    EXPECT_EQ(settings["result"]["project"]["buildFolderName"], "out/site") << settings.dump();
}

TEST_F(PelorinAppTest, GroupsAreAddedRenamedMovedIntoAndRemoved) {
    startWithSite();
    CommandResult add = cli({"groups", "add", "  Clients  "});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    // Blanks around the name are cut off before it is stored; the calls below rely on the trimmed
    // form.
    EXPECT_EQ(add.reply()["result"]["name"], "Clients");

    json groups = cli({"groups"}).reply()["result"]["groups"];
    // A new group is placed between the two built-in ones: Projects stays first and Frameworks
    // stays last.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]["name"], "Projects");
    EXPECT_EQ(groups[1]["name"], "Clients");
    EXPECT_EQ(groups[2]["name"], "Frameworks");

    // Group names are compared without regard to case, so "clients" collides with "Clients". The
    // move and the removal below find their group by a differently cased name for the same reason.
    EXPECT_EQ(cli({"groups", "add", "clients"}).exitCode, 5);
    EXPECT_EQ(cli({"groups", "remove", "Projects"}).exitCode, 5);

    CommandResult move = cli({"move", site_.string(), "--group", "clients"});
    ASSERT_EQ(move.exitCode, 0) << move.err;
    EXPECT_EQ(move.reply()["result"]["projectPaths"], json::array({site_.string()}));

    CommandResult rename = cli({"groups", "rename", "Clients", "Customers"});
    ASSERT_EQ(rename.exitCode, 0) << rename.err << rename.out;
    // The project was moved before the rename and must follow the group to its new name.
    EXPECT_EQ(cli({"projects"}).reply()["result"][0]["group"], "Customers");

    ASSERT_EQ(cli({"groups", "remove", "customers"}).exitCode, 0);
    // Removing a group does not remove its projects: the site falls back into the first group,
    // Projects.
    json after = cli({"groups"}).reply()["result"]["groups"];
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["projectPaths"], json::array({site_.string()}));

    // Both results have to outlive a restart: the removed group stays gone, and the project that
    // was in it is still known.
    stop(SIGTERM);
    start();
    EXPECT_EQ(cli({"groups"}).reply()["result"]["groups"].size(), 2u);
    EXPECT_EQ(cli({"projects"}).reply()["result"].size(), 1u);
}

TEST_F(PelorinAppTest, HooksAndBuildStepsAreAddedReorderedSetAndRemoved) {
    startWithSite();
    json steps = cli({"collections", "--kind", "buildSteps"}).reply()["result"]["collections"]["buildSteps"];
    // A project may come with build steps of its own, so the checks below count from this number
    // and not from zero.
    const std::size_t initialSteps = steps.size();

    CommandResult script = cli({"collections", "add", "--kind", "buildSteps", "--type", "runScript"});
    ASSERT_EQ(script.exitCode, 0) << script.err;
    const std::string stepId = script.reply()["result"]["id"];
    EXPECT_EQ(script.reply()["result"]["buildStepType"], "runScript");

    // Position 99 is far past the end and is not refused: the step lands in the last place. The
    // reply is the whole new order, with one step more than at the beginning.
    CommandResult moved =
        cli({"collections", "move", "--kind", "buildSteps", "--id", stepId, "--position", "99"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    json order = moved.reply()["result"];
    ASSERT_EQ(order.size(), initialSteps + 1);
    EXPECT_EQ(order.back()["id"], stepId);

    CommandResult set = cli({"collections", "set", "--kind", "buildSteps", "--id", stepId, "scriptSourceString=echo hi"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.reply()["result"]["values"]["scriptSourceString"], "echo hi");
    EXPECT_NE(readFile(configFile()).find("echo hi"), std::string::npos);

    // A refused add leaves no row behind.
    const std::string before = readFile(configFile());
    // The name is only blanks and the other key is unknown. The row must not appear first and then
    // fail to take its values, which is why both the list and the file are checked afterwards.
    CommandResult refused = cli({"collections", "add", "--kind", "hooks", "--values", R"({"name":"  ","noSuch":1})"});
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_EQ(cli({"collections", "--kind", "hooks"}).reply()["result"]["collections"]["hooks"].size(), 0u);
    EXPECT_EQ(readFile(configFile()), before);

    CommandResult hook =
        cli({"collections", "add", "--kind", "hooks", "--values", R"({"name":"Lint","matchExtensions":["js",".ts"]})"});
    ASSERT_EQ(hook.exitCode, 0) << hook.err << hook.out;
    const std::string hookId = hook.reply()["result"]["id"];
    // The extensions come back as text holding a match expression, not as a list. One was given as
    // "js" and one as ".ts", and both must appear in it with a dot.
    const std::string matches = hook.reply()["result"]["matches"];
    EXPECT_NE(matches.find("\".js\""), std::string::npos) << matches;
    EXPECT_NE(matches.find("\".ts\""), std::string::npos) << matches;

    // The second case gives an expression whose string is never closed, together with a valid
    // name. The hook's expression is read again after the loop to show that the broken one did not
    // replace it.
    struct Case {
        std::vector<std::string> arguments;
    } refusals[] = {
        {{"collections", "set", "--kind", "hooks", "--id", hookId, "runOrder=3"}},
        {{"collections", "set", "--kind", "hooks", "--id", hookId, "matchesFormat=inputFullPath ==[c] 'x", "name=x"}},
        {{"collections", "move", "--kind", "hooks", "--id", hookId, "--position", "0"}},
        {{"collections", "remove", "--kind", "userLanguages", "--id", "anything"}},
    };
    for (const Case& c : refusals) EXPECT_EQ(cli(c.arguments).exitCode, 5) << c.arguments[1];
    EXPECT_EQ(cli({"collections", "--kind", "hooks"}).reply()["result"]["collections"]["hooks"][0]["matches"], matches);

    ASSERT_EQ(cli({"collections", "remove", "--kind", "hooks", "--id", hookId}).exitCode, 0);
    ASSERT_EQ(cli({"collections", "remove", "--kind", "buildSteps", "--id", stepId}).exitCode, 0);
    EXPECT_EQ(cli({"collections", "--kind", "hooks"}).reply()["result"]["collections"]["hooks"].size(), 0u);
    EXPECT_EQ(cli({"collections", "--kind", "buildSteps"}).reply()["result"]["collections"]["buildSteps"].size(),
              initialSteps);
    // The script's text was found in this file earlier, so its absence now shows that the removal
    // was written to disk as well.
    EXPECT_EQ(readFile(configFile()).find("echo hi"), std::string::npos);
}

TEST_F(PelorinAppTest, OneFileIsChangedWhollyOrNotAtAll) {
    startWithSite();
    const std::string script = (site_ / "js/app.js").string();
    json snapshot = cli({"files", "settings", script}).reply()["result"];
    EXPECT_EQ(snapshot["file"]["language"], "js");
    ASSERT_TRUE(snapshot["values"].contains("minifierStyle")) << snapshot.dump();

    CommandResult set = cli({"files", "set", script, "minifierStyle=1", "--action", "compile"});
    ASSERT_EQ(set.exitCode, 0) << set.err << set.out;
    EXPECT_EQ(set.reply()["result"]["values"]["minifierStyle"], 1);
    EXPECT_EQ(set.reply()["result"]["file"]["outputAction"], "compile");
    EXPECT_EQ(set.reply()["result"]["file"]["outputActionIsChosen"], true);

    // The first two cases differ only in outputAction. A lone outputFilename counts as no change
    // at all; with an action beside it, the request is a change and the missing folder is what
    // gets named. The third has two faults, and one reply must list both, the unknown name before
    // the wrong type.
    struct Case {
        json body;
        int status;
        const char* message;
    } refusals[] = {
        {{{"path", script}, {"outputFilename", "x.js"}}, 422, "No settings were given to change."},
        {{{"path", script}, {"outputFilename", "x.js"}, {"outputAction", "copy"}}, 422,
         "outputFilename needs outputFolder alongside it"},
        {{{"path", script}, {"literals", {{"minifierStyle", "fast"}, {"noSuch", "1"}}}}, 422,
         "No such setting: noSuch. Wrong type: minifierStyle=fast (expected integer)."},
        {{{"path", (site_ / "missing.js").string()}, {"values", {{"minifierStyle", 0}}}}, 404, "has no record of a file"},
    };
    for (const Case& c : refusals) {
        int status = 0;
        json reply = curl("POST", "/v1/files/set", c.body.dump(), &status);
        EXPECT_EQ(status, c.status) << c.body.dump();
        EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.message), std::string::npos) << reply.dump();
    }
    // The refused requests tried to set this value to "fast" among other things; it must still be
    // the 1 set at the start.
    EXPECT_EQ(cli({"files", "settings", script}).reply()["result"]["values"]["minifierStyle"], 1);
}

TEST_F(PelorinAppTest, ProjectsAreRefreshedDisabledEnabledAndRemoved) {
    startWithSite();
    CommandResult refresh = cli({"refresh"});
    ASSERT_EQ(refresh.exitCode, 0) << refresh.err;
    EXPECT_EQ(refresh.reply()["result"]["requestedPaths"], json::array({site_.string()}));

    ASSERT_EQ(cli({"disable", site_.string()}).exitCode, 0);
    EXPECT_EQ(cli({"projects"}).reply()["result"][0]["isEnabled"], false);
    ASSERT_EQ(cli({"enable", site_.string()}).exitCode, 0);
    EXPECT_EQ(cli({"projects"}).reply()["result"][0]["isEnabled"], true);

    // The path given is a folder inside the project, and the project that contains it is the one
    // removed.
    ASSERT_EQ(cli({"remove", (site_ / "scss").string()}).exitCode, 0);
    EXPECT_EQ(cli({"projects"}).reply()["result"].size(), 0u);
    // Removal only makes the application forget the project; the user's files stay on disk.
    EXPECT_TRUE(fs::exists(site_ / "scss/main.scss"));
    int status = 0;
    json reply = curl("POST", "/v1/projects/remove", json{{"path", site_.string()}}.dump(), &status);
    EXPECT_EQ(status, 404);
    EXPECT_EQ(reply["error"]["code"], "noProjectAtPath");
}

TEST_F(PelorinAppTest, SkippingAFolderWritesTheListAndDropsItsFiles) {
    startWithSite();
    // The full count has to be reached first. Otherwise a total of 6 seen later could come from an
    // unfinished scan and not from the skipped folder.
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; });
    CommandResult skip = cli({"files", "skip", (site_ / "vendor").string()});
    ASSERT_EQ(skip.exitCode, 0) << skip.err << skip.out;
    json skipped = skip.reply()["result"]["skippedFolders"];
    // The folder was given as an absolute path and is stored relative to the project, with a
    // leading slash.
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), "/vendor"), skipped.end()) << skipped.dump();
    EXPECT_NE(readFile(configFile()).find("/vendor"), std::string::npos);
    // The list of skipped folders is in the reply at once, but the file list may follow later, so
    // it is polled. The vendor folder holds one file, hence 7 becomes 6.
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 6; });

    CommandResult unskip = cli({"files", "unskip", (site_ / "vendor").string()});
    ASSERT_EQ(unskip.exitCode, 0) << unskip.err;
    json after = unskip.reply()["result"]["skippedFolders"];
    EXPECT_EQ(std::find(after.begin(), after.end(), "/vendor"), after.end());
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; });

    CommandResult notFolder = cli({"files", "skip", (site_ / "index.html").string()});
    EXPECT_EQ(notFolder.exitCode, 5);
    EXPECT_NE((notFolder.out + notFolder.err).find("notAFolder"), std::string::npos);
}

// Each switch reaches the desktop as a notification, whoever made it.
TEST_F(PelorinAppTest, WatchingIsPausedAndResumed) {
    testing::FakeNotificationBus bus;
    // The address has to be in the environment before the start, because the application is a
    // separate process that receives it at launch. Where no bus is available, the switches are
    // still tested through the replies and the test is marked as skipped further down.
    if (bus.ok()) env_["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    start();
    EXPECT_EQ(cli({"watch", "pause"}).reply()["result"]["isFileWatchingPaused"], true);
    EXPECT_EQ(cli({"status"}).reply()["result"]["isFileWatchingPaused"], true);
    if (bus.ok()) {
        // The fake bus lives in this process, so this process's loop has to run for the message to
        // arrive; merely sleeping would not do.
        ASSERT_TRUE(testing::runLoopUntil([&] { return !bus.posted().empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(bus.posted()[0].title, "File-Watching Paused");
        EXPECT_EQ(bus.posted()[0].body, "Changes to files will be ignored");
    }
    EXPECT_EQ(cli({"watch", "resume"}).reply()["result"]["isFileWatchingPaused"], false);
    // Resuming what is not paused says nothing more.
    EXPECT_EQ(cli({"watch", "resume"}).reply()["result"]["isFileWatchingPaused"], false);
    if (!bus.ok()) GTEST_SKIP() << "no D-Bus daemon to post notifications on";
    ASSERT_TRUE(testing::runLoopUntil([&] { return bus.posted().size() >= 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(bus.posted()[1].title, "File-Watching Resumed");
    EXPECT_EQ(bus.posted()[1].body, "Changes to files will be processed");
    // A wrong third notification from the second resume could arrive late. This pause gives it
    // time to show up before the exact count is checked.
    testing::runLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(bus.posted().size(), 2u);
}

// The project folder is watched: a new file, a deleted one and an edit of
// the configuration file by hand reach the model without a refresh.
TEST_F(PelorinAppTest, ChangesOnDiskReachTheModel) {
    startWithSite();
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; });
    auto hasFile = [](const json& j, const std::string& relative) {
        for (const json& f : j["result"]["files"])
            if (f["relativePath"] == relative) return true;
        return false;
    };
    // The file is written right after its folder is made, so it must be found even if it was
    // already there before the application took notice of the folder.
    fs::create_directories(site_ / "pages");
    std::ofstream(site_ / "pages" / "about.pug") << "p hi\n";
    waitForReply({"files"}, [&](const json& j) { return hasFile(j, "/pages/about.pug"); });
    fs::remove(site_ / "pages" / "about.pug");
    waitForReply({"files"}, [&](const json& j) { return !hasFile(j, "/pages/about.pug"); });

    const CommandResult set = cli({"settings", "set", "buildFolderName=public"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    std::string text = readFile(configFile());
    const std::size_t at = text.find("\"public\"");
    ASSERT_NE(at, std::string::npos);
    // The 8 is the length of "public" with its two quotes, so the whole JSON string is replaced
    // and the file remains valid.
    text.replace(at, 8, "\"static\"");
    // The stream is a temporary that closes at the end of the statement, so the text is completely
    // written before the polling begins.
    std::ofstream(configFile()) << text;
    waitForReply({"settings"}, [](const json& j) { return j["result"]["project"]["buildFolderName"] == "static"; });
}

TEST_F(PelorinAppTest, WaitReturnsWhenQuietAndReportsATimeOut) {
    startWithSite();
    CommandResult quiet = cli({"wait", "--settle", "10"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.reply()["result"]["timedOut"], false);
    // A time-out of 0 expires even though the application was quiet a moment ago. The client marks
    // it with exit code 4, and the reply is still a full result and not an error.
    CommandResult expired = cli({"wait", "--timeout", "0"});
    EXPECT_EQ(expired.exitCode, 4);
    EXPECT_EQ(expired.reply()["result"]["timedOut"], true);
}

TEST_F(PelorinAppTest, WorkThatCannotRunIsRefusedClearly) {
    startWithSite();
    const std::string script = (site_ / "js/app.js").string();
    struct Case {
        const char* path;
        json body;
        int status;
        const char* code;
    };
    // A build that the project's present state does not allow is a conflict, 409. A file of a kind
    // the work does not apply to is 422, whatever state the project is in.
    const std::vector<Case> cases = {
        {"/v1/build", {{"path", site_.string()}}, 409, "buildFolderInactive"},
        {"/v1/optimize", {{"paths", {script}}}, 422, "wrongKindOfFile"},
        {"/v1/check", {{"paths", {(site_ / "plain.css").string()}}}, 422, "wrongKindOfFile"},
    };
    for (const Case& c : cases) {
        int status = 0;
        json reply = curl("POST", c.path, c.body.dump(), &status);
        EXPECT_EQ(status, c.status) << c.path << reply.dump();
        EXPECT_EQ(reply["error"]["code"], c.code) << c.path << reply.dump();
    }
}

TEST_F(PelorinAppTest, SafeStartBeginsFromAnEmptyStoreAndSetsTheOldOneAside) {
    startWithSite();
    stop(SIGTERM);
    // Started without the site on the command line, so a project could only come from the store
    // that the first run left.
    start({"--safe-start"});
    EXPECT_EQ(cli({"status"}).reply()["result"]["projectCount"], 0);
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(root_ / "data/com.mirrowdale.Pelorin3"))
        setAside = setAside || entry.path().filename().string().rfind("Pelorin8.datastore.unreadable-", 0) == 0;
    EXPECT_TRUE(setAside);
    // Only the application's own store is set aside; the configuration file in the project's
    // folder is untouched.
    EXPECT_TRUE(fs::exists(configFile()));
}

TEST_F(PelorinAppTest, ASocketThatCannotBeBoundIsReportedAndTheApplicationRunsOn) {
    // Something that is not a socket sits where the socket belongs.
    fs::create_directories(socketPath());
    // With a folder in the socket's place no request can be answered, so the launch is followed
    // through the quit marker instead of the client.
    ProcessOptions o;
    o.executable = kAppProgram.string();
    o.arguments = {"--headless"};
    o.environment = env_;
    // The callback shares ownership of the promise, which keeps it alive until the process ends,
    // even if that is after this function has returned.
    auto done = std::make_shared<std::promise<ProcessResult>>();
    finished_ = done->get_future();
    app_ = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });
    // The quit marker turns false once launching has finished.
    testing::eventually([&] { return quitMarker() == std::optional<bool>(false); },
                        testing::eventuallyDeadline, std::chrono::milliseconds(50));
    ProcessResult r = stop(SIGTERM);
    EXPECT_EQ(r.terminationStatus, 0) << r.standardError;
    EXPECT_NE(r.standardError.find("Agent Access Unavailable"), std::string::npos) << r.standardError;
    // The folder must still be there after quitting: the clean-up of the socket must not remove
    // something else that bears its name.
    EXPECT_TRUE(fs::is_directory(socketPath()));
}

TEST_F(PelorinAppTest, SigtermRunsTheQuitSequence) {
    start();
    ProcessResult r = stop(SIGTERM);
    EXPECT_EQ(r.terminationStatus, 0);
    EXPECT_FALSE(fs::exists(socketPath()));
    // The marker reads false while the application runs and becomes true only through an orderly
    // quit. The next start can tell from it how the last run ended.
    EXPECT_EQ(quitMarker(), std::optional<bool>(true));
}

TEST_F(PelorinAppTest, TheNextStartNoticesAKilledRun) {
    start();
    // SIGKILL cannot be caught, so no quit sequence runs and the marker keeps the false of a
    // running application.
    stop(SIGKILL);
    EXPECT_EQ(quitMarker(), std::optional<bool>(false));

    start();
    json log = cli({"log"}).reply()["result"]["entries"];
    bool noticed = false;
    for (const json& e : log) noticed = noticed || e["title"] == "Pelorin Did Not Quit Correctly";
    EXPECT_TRUE(noticed) << log.dump();

    // This run ends in order, so the start after it must not repeat the notice: it belongs to the
    // run that follows a killed one and is not carried along in the log.
    stop(SIGTERM);
    start();
    json later = cli({"log"}).reply()["result"]["entries"];
    for (const json& e : later) EXPECT_NE(e["title"], "Pelorin Did Not Quit Correctly");
}

}  // namespace
}  // namespace pelorin
