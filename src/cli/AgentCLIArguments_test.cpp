/*
 * Checks the command-line parser from raw argument lists through to the requests, help actions and
 * usage errors they become. Tests walk tables of cases or try single lines, and nearly all go
 * through one helper that calls AgentCLIArguments::action with a fixed working folder; the global
 * options are tested through AgentCLIArguments::parse instead. Built requests are compared as
 * JSON, and are also fed to the server's router to show that both sides agree. The help texts are
 * compared with the command words from the shared endpoint table, then tried option by option
 * against the parser. No state passes from one test to another, so they can run in any order.
 */
#include "cli/AgentCLIArguments.h"

#include "agent/AgentEndpoint.h"
#include "agent/AgentRequestRouter.h"
#include "cli/AgentCLICommandHelp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <set>
#include <sstream>

namespace pelorin {
namespace {

using Json = nlohmann::json;
using C = AgentCLIUsageError::Case;

// Expected paths in the tables are worked out from this folder, so changing it means changing them
// too. With it, ".." becomes /work/site, "../a.scss" becomes /work/site/a.scss and "b.js" becomes
// /work/site/src/b.js. A path that is already absolute is sent as typed: "/abs/./x.js" keeps its
// dot.
const std::string kWd = "/work/site/src";

// One command line and the whole request it must produce; a key the parser adds to or drops from a
// body makes its row fail.
struct GrammarCase {
    // The words after the program's name, already split as a shell would split them, so an element
    // may hold spaces or be empty.
    std::vector<std::string> args;
    const char* method;  // "GET" or "POST"
    const char* target;
    const char* body;    // expected JSON (compared as JSON), or "" for none
};

// Enters below AgentCLIArguments::parse, so a case gives just the command and its own arguments. A
// usage error passes through to the caller, which has to catch it where it wants to go on to the
// next case.
AgentCLIAction parse(const std::vector<std::string>& args) { return AgentCLIArguments::action(args, kWd); }

// Besides the shape of each request, the rows fix how numbers out of range are treated: they are
// moved to the nearest bound, not refused. A log limit of 0 becomes 1, a settle time of 70000
// becomes 60000, a position of -3 becomes 0, and the time-out of wait is held between 0 and 86400,
// so 1e6 is sent as 86400. The time-out of "files skip" and "files unskip" has no such ceiling:
// 100000 is sent unchanged. Assignments split at the first "=" and the last one for a key wins, so
// "a=1" followed by "a=x=y" gives a the value "x=y".
TEST(AgentCLIArguments, CommandsBuildTheirRequests) {
    // One case a row, as a request reads.
    // clang-format off
    const GrammarCase cases[] = {
        {{"status"}, "GET", "/v1/status", ""},
        {{"projects"}, "GET", "/v1/projects", ""},
        {{"schema"}, "GET", "/v1/schema", ""},
        {{"groups"}, "GET", "/v1/groups", ""},
        {{"defaults"}, "GET", "/v1/defaults", ""},
        {{"log"}, "POST", "/v1/log", R"({"since":0,"limit":500})"},
        {{"log", "--limit", "0"}, "POST", "/v1/log", R"({"since":0,"limit":1})"},
        {{"process", "../a.scss", "--exactly", "--no-wait", "--settle", "70000", "--timeout", "2.5"}, "POST", "/v1/process",
         R"({"paths":["/work/site/a.scss"],"mode":"exactly","wait":false,"settleMilliseconds":60000,"timeoutSeconds":2.5})"},
        {{"process", "/abs/./x.js", "b.js"}, "POST", "/v1/process",
         R"({"paths":["/abs/./x.js","/work/site/src/b.js"],"mode":"asIfSaved","wait":true,"settleMilliseconds":400,"timeoutSeconds":600.0})"},
        {{"wait", "--timeout", "1e6", "--project", "..", "--since", "5"}, "POST", "/v1/wait",
         R"({"projectPath":"/work/site","since":5,"settleMilliseconds":400,"timeoutSeconds":86400.0})"},
        {{"wait", "--timeout", "-3"}, "POST", "/v1/wait", R"({"settleMilliseconds":400,"timeoutSeconds":0.0})"},
        {{"build", "--clean"}, "POST", "/v1/build", R"({"path":"/work/site/src","clean":true,"wait":true,"timeoutSeconds":600.0})"},
        {{"build", "x"}, "POST", "/v1/build", R"({"path":"/work/site/src/x","wait":true,"timeoutSeconds":600.0})"},
        {{"refresh", "--all", "x"}, "POST", "/v1/refresh", R"({"wait":true,"settleMilliseconds":400,"timeoutSeconds":600.0})"},
        {{"refresh", "--no-wait"}, "POST", "/v1/refresh",
         R"({"path":"/work/site/src","wait":false,"settleMilliseconds":400,"timeoutSeconds":600.0})"},
        {{"add", "--framework", "/f"}, "POST", "/v1/projects/add", R"({"path":"/f","asFramework":true,"timeoutSeconds":600.0})"},
        {{"remove", "p"}, "POST", "/v1/projects/remove", R"({"path":"/work/site/src/p"})"},
        {{"enable"}, "POST", "/v1/projects/enabled", R"({"path":"/work/site/src","enabled":true})"},
        {{"disable", ".."}, "POST", "/v1/projects/enabled", R"({"path":"/work/site","enabled":false})"},
        {{"watch", "pause"}, "POST", "/v1/watching", R"({"paused":true})"},
        {{"watch", "resume"}, "POST", "/v1/watching", R"({"paused":false})"},
        {{"groups", "add", "Work"}, "POST", "/v1/groups/add", R"({"name":"Work"})"},
        {{"groups", "remove", "--name", "Old"}, "POST", "/v1/groups/remove", R"({"name":"Old"})"},
        {{"groups", "rename", "A", "B"}, "POST", "/v1/groups/rename", R"({"name":"A","newName":"B"})"},
        {{"move", "p", "--group", "Work"}, "POST", "/v1/projects/move", R"({"path":"/work/site/src/p","group":"Work"})"},
        {{"move"}, "POST", "/v1/projects/move", R"({"path":"/work/site/src"})"},
        {{"rename", "--name", "New"}, "POST", "/v1/projects/rename", R"({"path":"/work/site/src","name":"New"})"},
        {{"settings"}, "POST", "/v1/settings", R"({"path":"/work/site/src"})"},
        {{"settings", "--language", "sass"}, "POST", "/v1/settings", R"({"path":"/work/site/src","language":"sass"})"},
        {{"files", "--folders"}, "POST", "/v1/files",
         R"({"path":"/work/site/src","includeFolders":true,"includeShadowItems":false,"limit":500,"offset":0})"},
        {{"collections"}, "POST", "/v1/collections", R"({"path":"/work/site/src"})"},
        {{"settings", "schema", "../other"}, "POST", "/v1/settings/schema", R"({"path":"/work/site/other"})"},
        {{"settings", "set", "a=1", "b=", "a=x=y", "--language", "sass"}, "POST", "/v1/settings/set",
         R"({"path":"/work/site/src","language":"sass","values":{},"literals":{"a":"x=y","b":""}})"},
        {{"settings", "set", "--values", R"({"l":["x"],"n":null,"d":1.5})", "--path", "..", "--extension", "foo"}, "POST",
         "/v1/settings/set",
         R"({"path":"/work/site","fileExtension":"foo","values":{"d":1.5,"l":["x"],"n":null},"literals":{}})"},
        {{"settings", "schema", "--language", "less"}, "POST", "/v1/settings/schema", R"({"path":"/work/site/src","language":"less"})"},
        {{"settings", "apply-output-paths", "--language", "ts"}, "POST", "/v1/settings/apply-output-paths",
         R"({"path":"/work/site/src","language":"ts","timeoutSeconds":600.0})"},
        {{"defaults", "set", "x=1"}, "POST", "/v1/defaults/set", R"({"values":{},"literals":{"x":"1"}})"},
        {{"defaults", "schema", "--language", "sass"}, "POST", "/v1/defaults/schema", R"({"language":"sass"})"},
        {{"files", "--limit", "0", "--offset", "-2", "--folders", "--action", "copy"}, "POST", "/v1/files",
         R"({"path":"/work/site/src","outputAction":"copy","includeFolders":true,"includeShadowItems":false,"limit":1,"offset":0})"},
        {{"files", "settings", "a.scss"}, "POST", "/v1/files/settings", R"({"path":"/work/site/src/a.scss"})"},
        {{"files", "set", "a.scss", "minify=1", "--output-folder", "../out", "--output-name", "*.min.css"}, "POST",
         "/v1/files/set",
         R"({"path":"/work/site/src/a.scss","outputFolder":"/work/site/out","outputFilename":"*.min.css","values":{},"literals":{"minify":"1"}})"},
        {{"files", "set", "a.scss", "--action", "ignore"}, "POST", "/v1/files/set",
         R"({"path":"/work/site/src/a.scss","outputAction":"ignore","values":{},"literals":{}})"},
        {{"files", "skip", "vendor"}, "POST", "/v1/files/skip",
         R"({"paths":["/work/site/src/vendor"],"skipped":true,"wait":true,"timeoutSeconds":600.0})"},
        {{"files", "unskip", "vendor", "--timeout", "100000", "--no-wait"}, "POST", "/v1/files/skip",
         R"({"paths":["/work/site/src/vendor"],"skipped":false,"wait":false,"timeoutSeconds":100000.0})"},
        {{"files", "schema", "--language", "sass"}, "POST", "/v1/files/schema", R"({"language":"sass"})"},
        {{"collections", "--kind", "hooks"}, "POST", "/v1/collections", R"({"path":"/work/site/src","kind":"hooks"})"},
        {{"collections", "add", "--kind", "buildSteps", "--type", "runScript"}, "POST", "/v1/collections/add",
         R"({"path":"/work/site/src","kind":"buildSteps","buildStepType":"runScript","values":{},"literals":{}})"},
        {{"collections", "remove", "--kind", "webpPresets", "--id", "X"}, "POST", "/v1/collections/remove",
         R"({"path":"/work/site/src","kind":"webpPresets","id":"X"})"},
        {{"collections", "move", "--kind", "buildSteps", "--id", "X", "--position", "-3"}, "POST", "/v1/collections/reorder",
         R"({"path":"/work/site/src","kind":"buildSteps","id":"X","position":0})"},
        {{"collections", "set", "--kind", "hooks", "--id", "H", "name=Run"}, "POST", "/v1/collections/set",
         R"({"path":"/work/site/src","kind":"hooks","id":"H","values":{},"literals":{"name":"Run"}})"},
        {{"collections", "schema"}, "POST", "/v1/collections/schema", R"({})"},
        {{"optimize", "i.png"}, "POST", "/v1/optimize",
         R"({"paths":["/work/site/src/i.png"],"wait":true,"settleMilliseconds":400,"timeoutSeconds":600.0})"},
        {{"check", "a.js", "--no-wait"}, "POST", "/v1/check",
         R"({"paths":["/work/site/src/a.js"],"wait":false,"settleMilliseconds":400,"timeoutSeconds":600.0})"},
        {{"packages", "install", "left-pad", "--save-to", " development , optional", "--install", "", "--exact"}, "POST",
         "/v1/packages",
         R"({"path":"/work/site/src","action":"install","packages":["left-pad"],"install":[],"saveTo":["development","optional"],"exactVersions":true,"raiseVersionLimits":false,"wait":true,"timeoutSeconds":600.0})"},
        {{"packages", "update", "--no-package-lock", "--raise-limits", "--path", ".."}, "POST", "/v1/packages",
         R"({"path":"/work/site","action":"update","packages":[],"updatePackageLock":false,"raiseVersionLimits":true,"wait":true,"timeoutSeconds":600.0})"},
        {{"preview", "--address", "loopback", "--page", "a/b.html"}, "POST", "/v1/preview",
         R"({"address":"loopback","relativePath":"a/b.html","path":"/work/site/src"})"},
        {{"preview"}, "POST", "/v1/preview", R"({"address":"preferred","path":"/work/site/src"})"},
        {{"preview", "--project", "../other"}, "POST", "/v1/preview", R"({"address":"preferred","path":"/work/site/other"})"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The joined arguments label any failure below, since all the rows share the same
        // assertions and source lines.
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        AgentCLIAction action;
        // A usage error is recorded against its row and the loop goes on, so one broken command
        // doesn't hide the results of the rest.
        try {
            action = parse(c.args);
        } catch (const AgentCLIUsageError& e) {
            ADD_FAILURE() << e.message();
            continue;
        }
        // Any method text other than "GET" is taken as a POST, so a misspelt one in a row would
        // not be noticed here.
        EXPECT_EQ(action.kind, std::string(c.method) == "GET" ? AgentCLIAction::Kind::get : AgentCLIAction::Kind::post);
        EXPECT_EQ(action.path, c.target);
        // An empty text is not valid JSON and would make Json::parse throw, so requests without a
        // body are checked separately. Comparing parsed values makes key order and spacing
        // irrelevant, and 600 equals 600.0; the order within arrays still counts.
        if (std::string(c.body).empty()) EXPECT_TRUE(action.body.empty());
        else EXPECT_EQ(Json::parse(action.body), Json::parse(c.body)) << action.body;
    }
}

// A project named by a path relative to the working folder is sent as an
// absolute one, by the log as by wait: the application has no working
// folder to read it from.
TEST(AgentCLIArguments, TheLogsProjectIsSentAbsolute) {
    // The first row also covers the upper bound of the limit, 99999 being sent as 5000, and shows
    // "--errors-only" turned into a minimum severity. The other rows show that this key is left
    // out without the flag, and that since and limit are sent with their defaults of 0 and 500.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"log", "--limit", "99999", "--since", "12", "--project", "rel", "--errors-only"},
         R"({"since":12,"limit":5000,"projectPath":"/work/site/src/rel","minimumSeverity":"error"})"},
        {{"log", "--project", ".."}, R"({"since":0,"limit":500,"projectPath":"/work/site"})"},
        {{"log", "--project", "/abs/p"}, R"({"since":0,"limit":500,"projectPath":"/abs/p"})"},
    };
    // Usage errors are not caught here: a row that fails to parse ends the test.
    for (const auto& [args, body] : cases) {
        const AgentCLIAction action = parse(args);
        EXPECT_EQ(action.path, "/v1/log");
        EXPECT_EQ(Json::parse(action.body), Json::parse(body)) << action.body;
    }
}

// The client and the server are made from one endpoint table: every request
// the client builds is one the server's router takes, as the command of the
// endpoint it names, and every endpoint can be reached from the command line.
TEST(AgentCLIArguments, EveryRequestIsOneTheServerTakes) {
    // Each endpoint needs at least one line here, or the count at the end falls short; a new
    // endpoint therefore needs a new line. Some lines share an endpoint, such as enable with
    // disable and "files skip" with "files unskip", which differ only in a boolean in the body.
    // The arguments are the least each command accepts, so that parsing succeeds and the router
    // gets a complete body.
    const std::vector<std::vector<std::string>> commands = {
        {"status"}, {"projects"}, {"schema"}, {"log"}, {"process", "a.scss"}, {"wait"}, {"build"}, {"refresh"},
        {"add"}, {"remove", "p"}, {"enable"}, {"disable"}, {"watch", "pause"}, {"settings"}, {"settings", "set", "a=1"},
        {"settings", "schema"}, {"settings", "apply-output-paths", "--language", "sass"}, {"defaults"},
        {"defaults", "set", "x=1"}, {"defaults", "schema"}, {"files"}, {"files", "settings", "a.scss"},
        {"files", "set", "a.scss", "--action", "copy"}, {"files", "schema", "a.scss"}, {"files", "skip", "v"},
        {"files", "unskip", "v"}, {"groups"}, {"groups", "add", "A"}, {"groups", "remove", "A"},
        {"groups", "rename", "A", "B"}, {"move"}, {"rename", "--name", "N"}, {"collections"},
        {"collections", "add", "--kind", "hooks"}, {"collections", "remove", "--kind", "hooks", "--id", "X"},
        {"collections", "move", "--kind", "buildSteps", "--id", "X", "--position", "1"},
        {"collections", "set", "--kind", "hooks", "--id", "X", "name=N"}, {"collections", "schema"},
        {"optimize", "i.png"}, {"check", "a.js"}, {"packages", "install"}, {"preview"},
    };
    // A set, because several commands lead to the same endpoint and each must be counted once.
    std::set<AgentEndpoint> reached;
    for (const auto& args : commands) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        const AgentCLIAction action = parse(args);
        const auto endpoint = AgentRequestRouter::endpointFromRaw(action.path);
        // Has to be an ASSERT: the endpoint is dereferenced on the next line. It ends the test at
        // the first path that the router doesn't know.
        ASSERT_TRUE(endpoint);
        reached.insert(*endpoint);
        // The body goes to the router exactly as the client wrote it, so a key that the server
        // requires but the client names differently shows up here, even though the rows above
        // compare only with hand-written JSON.
        const auto outcome =
            AgentRequestRouter().route(action.kind == AgentCLIAction::Kind::get ? "GET" : "POST", action.path, action.body);
        // Guards the use of outcome.command below, and prints the router's own explanation when it
        // refuses the request.
        ASSERT_TRUE(outcome.isCommand()) << outcome.detail.value_or("");
        // Being accepted isn't enough: the body must also have been read as the kind of command
        // that belongs to this endpoint, not as another one's.
        EXPECT_EQ(outcome.command->kind, AgentRequestRouter::commandKind(*endpoint));
    }
    // The set holds distinct endpoints, so equal sizes mean that none is out of reach of the
    // command line.
    EXPECT_EQ(reached.size(), AgentRequestRouter::endpointCount);
}

// Help asked for before any command takes no notice of what follows: "whatever" is neither refused
// nor looked up as a command.
TEST(AgentCLIArguments, HelpVersionAndTilde) {
    EXPECT_EQ(parse({"--help", "whatever"}), AgentCLIAction::help());
    EXPECT_EQ(parse({"-h"}), AgentCLIAction::help());
    EXPECT_EQ(parse({"version"}), AgentCLIAction::version());
    const char* home = std::getenv("HOME");
    // The expected path is built from HOME, and making a std::string from a null pointer is
    // undefined, so the test stops here when the variable isn't set.
    ASSERT_TRUE(home);
    // The tilde has to be expanded before the path is joined to the working folder; otherwise this
    // would be sent as /work/site/src/~/site.
    auto action = parse({"remove", "~/site"});
    EXPECT_EQ(Json::parse(action.body)["path"], std::string(home) + "/site");
}

// A help flag wins over the rest of the line wherever it stands after the command. "files set
// a.scss --help" gives help although the same line without the flag fails for want of a setting,
// and "groups rename -h" gives help without either name. Help belongs to the first word only, so
// "files set" leads to the help of "files". When the request for help comes first, as in "--help
// build", the word after it is not used and the whole help is shown.
TEST(AgentCLIArguments, HelpAfterACommandIsThatCommandsHelp) {
    const struct {
        std::vector<std::string> args;
        const char* command;  // whose help; "" for the whole help
    } cases[] = {
        {{"preview", "--help"}, "preview"},
        {{"build", "-h"}, "build"},
        {{"build", "./site", "--clean", "--help"}, "build"},
        {{"files", "set", "a.scss", "--help"}, "files"},
        {{"groups", "rename", "-h"}, "groups"},
        {{"--help", "build"}, ""},
        {{"help", "build"}, ""},
    };
    for (const auto& c : cases) {
        // The first and last arguments are enough to tell these rows apart.
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        EXPECT_EQ(parse(c.args), AgentCLIAction::help(c.command));
    }
    // A word that is no command stays an error, with or without --help.
    EXPECT_THROW(parse({"frob", "--help"}), AgentCLIUsageError);
}

// Every command word has its own help, and every option that help lists is
// one the command reads in one of its forms.
TEST(AgentCLIArguments, EachCommandsHelpListsOptionsItReads) {
    std::vector<std::string> words;
// The table is included inside this function, so its rows expand to statements here. Both macros
// must be defined before the include; this one expands to nothing, so endpoint rows add no code.
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary)
// Each verb row becomes one push_back, which gives the command words in the order of the table
// without a second list to keep in step.
#define PELORIN_CLIENT_VERB(Word, Parser) words.push_back(Word);
#include "agent/AgentEndpointTable.inc"
    for (const auto& word : words) EXPECT_NE(AgentCLICommandHelp::find(word), nullptr) << word;
    // The lookup above finds commands without help; the count finds the reverse, a help entry
    // whose word is no longer a command.
    EXPECT_EQ(AgentCLICommandHelp::all().size(), words.size());

    for (const auto& command : AgentCLICommandHelp::all()) {
        // Each form's leading words: "files set <file> ..." is {"files", "set"}.
        std::vector<std::vector<std::string>> forms;
        for (const auto& form : command.forms) {
            std::istringstream synopsis(form.synopsis);
            std::vector<std::string> leading;
            std::string word;
            // Words are kept up to the first placeholder, optional part, option or alternative,
            // each known by its first character. Reading with >> never yields an empty word, so
            // word[0] is there to look at.
            while (synopsis >> word && std::string("<[-|").find(word[0]) == std::string::npos)
                leading.push_back(word);
            forms.push_back(leading);
        }
        for (const auto& option : command.options) {
            // Splits a spelling into the option and what follows it. For "--limit <n>" name is
            // "--limit" and rest is "<n>", so a value is expected; for a bare flag rest stays
            // empty and none is.
            std::istringstream spelling(option.spelling);
            std::string name, rest;
            spelling >> name >> rest;
            const bool takesValue = rest.rfind('<', 0) == 0;
            bool read = false;
            // Each form is copied, because the option is appended to it and the original is needed
            // again for the next option.
            for (auto args : forms) {
                args.push_back(name);
                // "1" reads as a number as well as a text. Options with a fixed list of values
                // refuse it, but with notOneOf, which the test below still counts as read.
                if (takesValue) args.push_back("1");
                try {
                    parse(args);
                    read = true;
                } catch (const AgentCLIUsageError& e) {
                    // The forms are tried without their required arguments, so many lines fail for
                    // reasons unrelated to the option. Only an unknownOption error that names this
                    // very option counts against the form; a missing path, for instance, does not.
                    // The earlier value of read is kept, so that a later form that doesn't take
                    // the option can't undo the success of an earlier one.
                    read = read || !(e.which() == C::unknownOption && e.payload() == name);
                }
            }
            // One form that takes the option is enough: "files --folders" is valid even if "files
            // set" has no use for the flag.
            EXPECT_TRUE(read) << command.word << " " << name;
        }
    }
}

// A command line that must fail, with both the category of the error and its complete text.
// Changing any wording shown to the user means changing the rows that quote it.
struct UsageCase {
    std::vector<std::string> args;
    // Checked apart from the text because one category can have several wordings: missingValue has
    // its own explanation for "settings apply-output-paths".
    C which;
    const char* message;
};

// Several rows depend on the order in which arguments are consumed. In "files set k=v" the
// assignment is taken first, which leaves no path, so the error is missingPath. In "log --since"
// the option is last, so value() leaves it in place and the check for leftovers reports it as an
// unknown option, not as a missing value. A negative "--since" is refused as not a number, unlike
// a limit or an offset, which is moved into range.
TEST(AgentCLIArguments, UsageErrors) {
    // Choices are matched with their case, so "Compile" is refused where "compile" is accepted.
    // Items of a comma-separated list are trimmed before they are judged, which is why
    // "production,dev " complains about "dev" without the space, while a number with a leading
    // space, " 5", is refused as typed. A stray word such as the "x" in "files x" gets the plain
    // message; the rows with a slash in the word get the advice to change folder, quoted for the
    // shell when it contains a space.
    const UsageCase cases[] = {
        {{}, C::noCommand, "No command given. Run \"pelorin --help\" to see what there is."},
        {{"frob"}, C::unknownCommand, "There is no \"frob\" command. Run \"pelorin --help\" to see what there is."},
        {{"process"}, C::missingPath, "\"process\" needs a path."},
        {{"process", "a.scss", "--bogus"}, C::unknownOption, "\"--bogus\" is not an option here. Run \"pelorin --help\" to see what there is."},
        {{"status", "extra"}, C::unexpectedArgument, "\"extra\" was not expected here."},
        {{"status", "-x"}, C::unknownOption, "\"-x\" is not an option here. Run \"pelorin --help\" to see what there is."},
        {{"wait", "--timeout", "soon"}, C::notANumber, "\"--timeout\" needs a number, and \"soon\" is not one."},
        {{"wait", "--timeout", " 5"}, C::notANumber, "\"--timeout\" needs a number, and \" 5\" is not one."},
        {{"log", "--limit", "ten"}, C::notANumber, "\"--limit\" needs a number, and \"ten\" is not one."},
        {{"log", "--since", "-5"}, C::notANumber, "\"--since\" needs a number, and \"-5\" is not one."},
        {{"wait", "--since", "-1"}, C::notANumber, "\"--since\" needs a number, and \"-1\" is not one."},
        {{"log", "--since"}, C::unknownOption, "\"--since\" is not an option here. Run \"pelorin --help\" to see what there is."},
        {{"settings", "set"}, C::missingValue, "\"settings set\" needs a value after it."},
        {{"settings", "set", "=x"}, C::unexpectedArgument, "\"=x\" was not expected here."},
        {{"settings", "set", "novalue"}, C::unexpectedArgument, "\"novalue\" was not expected here."},
        {{"settings", "apply-output-paths"}, C::missingValue,
         "\"settings apply-output-paths\" needs \"--language\": output paths are recalculated for one language at a "
         "time, named as 'pelorin settings' names them (--language sass, --language ts ...)."},
        {{"settings", "set", "--values", "[1]"}, C::notOneOf,
         "\"--values\" takes a JSON object of settings, and \"[1]\" is not one."},
        {{"files", "x"}, C::unknownCommand, "There is no \"files x\" command. Run \"pelorin --help\" to see what there is."},
        {{"files", "set", "a", "b"}, C::unexpectedArgument, "\"b\" was not expected here."},
        {{"files", "set", "a"}, C::missingValue, "\"files set\" needs a value after it."},
        {{"files", "set", "k=v"}, C::missingPath, "\"files set\" needs a path."},
        {{"files", "schema"}, C::missingValue, "\"files schema\" needs a value after it."},
        {{"files", "--action", "Compile"}, C::notOneOf,
         "\"--action\" takes compile, ignore or copy, and \"Compile\" is not one."},
        {{"files", "set", "a", "--action", "compil"}, C::notOneOf,
         "\"--action\" takes compile, ignore or copy, and \"compil\" is not one."},
        {{"files", "set", "x", "--output-name", "b.css"}, C::needsOption,
         "\"--output-name\" needs \"--output-folder\" as well."},
        {{"files", "set", "x", "k=v", "--output-name", "b.css"}, C::needsOption,
         "\"--output-name\" needs \"--output-folder\" as well."},
        {{"files", "skip"}, C::missingPath, "\"files skip\" needs a path."},
        {{"collections", "add"}, C::missingValue, "\"--kind\" needs a value after it."},
        {{"collections", "add", "--kind", "hook"}, C::notOneOf,
         "\"--kind\" takes hooks, buildSteps, webpPresets or userLanguages, and \"hook\" is not one."},
        {{"collections", "remove", "--kind", "hooks"}, C::missingValue, "\"--id\" needs a value after it."},
        {{"collections", "move", "--kind", "buildSteps", "--id", "X"}, C::missingValue, "\"--position\" needs a value after it."},
        {{"collections", "add", "--kind", "buildSteps", "--type", "run"}, C::notOneOf,
         "\"--type\" takes processItems, processRemainingItems or runScript, and \"run\" is not one."},
        {{"packages"}, C::missingValue, "\"packages\" needs a value after it."},
        {{"packages", "yank"}, C::unknownCommand, "There is no \"packages yank\" command. Run \"pelorin --help\" to see what there is."},
        {{"packages", "install", "--install", "production,dev "}, C::notOneOf,
         "\"--install\" takes production, development, optional or bundle, separated by commas, and \"dev\" is not "
         "one."},
        {{"groups", "rename", "Old"}, C::missingValue, "\"a new name for \"Old\"\" needs a value after it."},
        {{"groups", "add"}, C::missingValue, "\"a group name for \"groups add\"\" needs a value after it."},
        {{"groups", "sort"}, C::unknownCommand, "There is no \"groups sort\" command. Run \"pelorin --help\" to see what there is."},
        {{"watch"}, C::missingValue, "\"watch\" needs a value after it."},
        {{"watch", "stop"}, C::unknownCommand, "There is no \"watch stop\" command. Run \"pelorin --help\" to see what there is."},
        {{"rename", "p"}, C::missingValue, "\"--name\" needs a value after it."},
        {{"preview", "--address", "wifi"}, C::notOneOf,
         "\"--address\" takes preferred, bonjour, lan, loopback or localhost, and \"wifi\" is not one."},
        // The listings act on the folder they run in: a word after the
        // command is a subcommand, and a folder there is pointed to the form
        // that lists it.
        {{"settings", "/some/path"}, C::unknownCommand,
         "There is no \"settings /some/path\" command. \"settings\" takes no folder: it lists the project of the "
         "folder it runs in. For the one in /some/path, run: cd /some/path && pelorin settings"},
        {{"files", "./lib", "--folders"}, C::unknownCommand,
         "There is no \"files ./lib\" command. \"files\" takes no folder: it lists the project of the folder it "
         "runs in. For the one in ./lib, run: cd ./lib && pelorin files"},
        {{"collections", "my site/"}, C::unknownCommand,
         "There is no \"collections my site/\" command. \"collections\" takes no folder: it lists the project of "
         "the folder it runs in. For the one in my site/, run: cd 'my site/' && pelorin collections"},
        {{"settings", "--language", "sass", "--extension", "x"}, C::unknownOption,
         "\"--extension\" is not an option here. Run \"pelorin --help\" to see what there is."},
        {{"remove"}, C::missingPath, "\"remove\" needs a path."},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // Blank for the row without arguments.
        SCOPED_TRACE(line);
        try {
            parse(c.args);
            // Reached only when the line was accepted, which for these rows is the failure.
            ADD_FAILURE() << "parsed";
        } catch (const AgentCLIUsageError& e) {
            EXPECT_EQ(e.which(), c.which);
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// Arguments a command has no place for are refused, never dropped: each
// line fails on the first argument it cannot use, as typed.
TEST(AgentCLIArguments, ArgumentsWithoutAPlaceAreRefused) {
    // The second member is the argument that must be named in the error. An option takes exactly
    // one argument after it, so in "--name Two Words" the word "Words" is left over, whereas
    // "--framework" is a flag and leaves both "a" and "b" as paths. When a group's name comes from
    // "--name", no positional name is accepted as well, so even the first extra word is refused.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"add", "a", "b"}, "b"},
        {{"add", "--framework", "a", "b"}, "b"},
        {{"rename", "./p", "--name", "Two", "Words"}, "Words"},
        {{"build", "A", "B"}, "B"},
        {{"refresh", "a", "b"}, "b"},
        {{"refresh", "--all", "a", "b"}, "b"},
        {{"enable", "a", "b"}, "b"},
        {{"disable", "a", "b"}, "b"},
        {{"remove", "a", "b"}, "b"},
        {{"move", "a", "b", "--group", "G"}, "b"},
        {{"groups", "add", "Two", "Words"}, "Words"},
        {{"groups", "add", "--name", "N", "extra"}, "extra"},
        {{"groups", "remove", "--name", "Old", "ignored"}, "ignored"},
        {{"groups", "rename", "Old", "New", "Name"}, "Name"},
        {{"settings", "schema", "a", "b"}, "b"},
        {{"settings", "apply-output-paths", "--language", "sass", "a", "b"}, "b"},
        {{"files", "settings", "a.scss", "b.scss"}, "b.scss"},
        {{"files", "schema", "a.scss", "b.scss"}, "b.scss"},
        {{"collections", "add", "--kind", "hooks", "a", "b"}, "b"},
        {{"collections", "remove", "--kind", "hooks", "--id", "X", "a", "b"}, "b"},
    };
    for (const auto& [args, extra] : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        try {
            parse(args);
            ADD_FAILURE() << "parsed";
        } catch (const AgentCLIUsageError& e) {
            EXPECT_EQ(e.which(), C::unexpectedArgument);
            // The payload is the argument as typed, "b" and not /work/site/src/b, although
            // accepted paths are made absolute.
            EXPECT_EQ(e.payload(), extra);
        }
    }
    // One path is still one path, and "--all" still reads the path typed
    // and refreshes everything.
    EXPECT_EQ(Json::parse(parse({"refresh", "--all", "x"}).body).count("path"), 0u);
    // The counterpart of the row above with "Two" and "Words" as separate arguments: a name with a
    // space is accepted when it arrives as one argument.
    EXPECT_EQ(Json::parse(parse({"rename", "./p", "--name", "Two Words"}).body)["name"], "Two Words");
}

// The global options are taken out of the line before the command is read, so their position
// doesn't matter and a command's own parser never sees them.
TEST(AgentCLIArguments, GlobalOptionsAnywhere) {
    const std::vector<std::vector<std::string>> lines = {
        {"--json", "--no-launch", "--socket", "s.sock", "status"},
        {"status", "--socket", "s.sock", "--json", "--no-launch"},
        {"--no-launch", "status", "--json", "--socket", "s.sock"},
    };
    for (const auto& args : lines) {
        // The output is said to be a terminal, so wantsJSON can come only from the "--json" flag.
        auto invocation = AgentCLIArguments::parse(args, kWd, true);
        EXPECT_EQ(invocation.action, AgentCLIAction::get("/v1/status"));
        EXPECT_TRUE(invocation.wantsJSON);
        EXPECT_FALSE(invocation.launchIfNeeded);
        // The socket path is kept as typed and not joined to the working folder, unlike the paths
        // a command sends.
        EXPECT_EQ(invocation.socketPath, "s.sock");
    }
    auto plain = AgentCLIArguments::parse({"status"}, kWd, true);
    EXPECT_FALSE(plain.wantsJSON);
    EXPECT_TRUE(plain.launchIfNeeded);
    // Output that isn't a terminal selects JSON without the flag.
    EXPECT_TRUE(AgentCLIArguments::parse({"status"}, kWd, false).wantsJSON);
    // "--socket" where another option expects its value is still the global
    // option, and that option is left without a value.
    try {
        // "--socket" and "x.sock" are removed first, which leaves "rename --name". The option is
        // now last and has no value, so the error is about "--name" and not about the socket.
        AgentCLIArguments::parse({"rename", "--name", "--socket", "x.sock"}, kWd, true);
        ADD_FAILURE();
    } catch (const AgentCLIUsageError& e) {
        EXPECT_EQ(e.message(), "\"--name\" needs a value after it.");
    }
    try {
        // As the last argument "--socket" is reported as lacking its value. This differs from a
        // command's optional options, which in the same position end up as unknown ones.
        AgentCLIArguments::parse({"status", "--socket"}, kWd, true);
        ADD_FAILURE();
    } catch (const AgentCLIUsageError& e) {
        EXPECT_EQ(e.message(), "\"--socket\" needs a value after it.");
    }
    try {
        // A line made up only of global options is empty once they are taken out, and gives the
        // same error as no arguments at all.
        AgentCLIArguments::parse({"--json", "--no-launch", "--socket", "s"}, kWd, true);
        ADD_FAILURE();
    } catch (const AgentCLIUsageError& e) {
        EXPECT_EQ(e.which(), C::noCommand);
    }
}

// "inf" is accepted as a floating-point number, so the notANumber error doesn't stop it. This
// command sends its time-out without a ceiling, and JSON has no way to write infinity, so the line
// fails when the body is encoded. The user still gets a usage error and no request is built.
TEST(AgentCLIArguments, NonFiniteSkipTimeoutIsAUsageError) {
    try {
        parse({"files", "skip", "v", "--timeout", "inf"});
        ADD_FAILURE();
    } catch (const AgentCLIUsageError& e) {
        EXPECT_EQ(e.which(), C::encodingFailed);
    }
    // Elsewhere a non-finite time-out is clamped before it is written.
    EXPECT_EQ(Json::parse(parse({"wait", "--timeout", "nan"}).body)["timeoutSeconds"], 0.0);
    // Infinity ends at the same ceiling as any large number. NaN compares false with both bounds,
    // so an ordinary clamp could let it through; the line above fixes its result at 0.
    EXPECT_EQ(Json::parse(parse({"wait", "--timeout", "inf"}).body)["timeoutSeconds"], 86400.0);
}

} // namespace
} // namespace pelorin
