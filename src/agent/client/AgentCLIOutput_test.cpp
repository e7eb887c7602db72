/*
 * Pins what AgentCLIOutput::result makes of a reply: the printed text, the error flag and the exit
 * code. Both tests walk a table of JSON bodies, hand each one to that static function and compare
 * the outcome, so no socket is opened and nothing carries over from row to row. The first table
 * goes through the reply shapes in plain text and JSON with no target given; the second sets a
 * target in each row and checks that the wording follows the target or the language named in the
 * reply. Texts are compared whole, so one changed space or line break fails a row.
 */
#include "agent/client/AgentCLIOutput.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Exit = AgentCLIExit;

// One reply and what the client must make of it. Rows fill the fields by position, so reordering
// the fields would change the meaning of the table below.
struct RenderCase {
    const char* name;
    // The bytes after the HTTP head. Line breaks inside the raw strings are plain JSON whitespace.
    // Absent keys are part of what is tested: the timed-out row leaves out warningCount and still
    // expects "0 warnings", while a missing "ok", or one that is the string "true", counts as a
    // refusal.
    const char* body;
    // When true, a reply that is a JSON object is expected back exactly as it came, refusals
    // included, and the exit code is still worked out from its contents. "[1]" is valid JSON but
    // no object, so it gives the unreadable message even in this mode.
    bool wantsJSON;
    // The last line carries no newline in any row, so adding one is left to whoever prints the
    // text.
    const char* text;
    // True just for replies that are unreadable or refused. Work that ran and found errors was
    // still answered, so its flag stays false and only the exit code tells.
    bool isError;
    // An expired wait outranks errors: errorCount 3 with timedOut true gives timedOut (4), while
    // errorCount 2 alone gives completedWithErrors (1).
    Exit exit;
};

// With no target passed, a shape can be told only by the keys and types inside "result":
// "compiledFileCount" leads to a work report, "files" to a listing, "groups" to groups. A result
// that fits no known shape, such as {"something":[]}, prints "Done." and succeeds, so a new kind
// of reply does not turn into an error.
TEST(AgentCLIOutput, RendersEachShape) {
    // Some rows hold numbers worth tracing. The file listing has offset 2 and two files out of 5,
    // so it prints "2 of 5." and continues at 2 + 2 = 4. The log cursor 18446744073709551615 is
    // the largest unsigned 64-bit value; passing it through a signed integer or a double would
    // change its digits. The work report asks for 1 path and compiles 3 files, which brings in the
    // "You asked for 1" note. Counts of 1 take the singular: "1 error", but "0 errors".
    const RenderCase cases[] = {
        {"not json", "<html>", false, "Pelorin's reply could not be read.", true, Exit::refused},
        {"array at top", "[1]", true, "Pelorin's reply could not be read.", true, Exit::refused},
        {"done", R"({"ok":true})", false, "Done.", false, Exit::success},
        {"ok missing", R"({"result":{}})", false, "Pelorin refused the request.", true, Exit::refused},
        {"ok not boolean", R"({"ok":"true","result":{}})", false, "Pelorin refused the request.", true,
         Exit::refused},
        {"refused", R"({"ok":false,"error":{"code":"x","message":"No such project."}})", false,
         "No such project.", true, Exit::refused},
        {"refused json", R"({"ok":false,"error":{"code":"x","message":"m"}})", true,
         R"({"ok":false,"error":{"code":"x","message":"m"}})", true, Exit::refused},
        {"ok json", R"({"ok":true,"result":{"errorCount":2}})", true,
         R"({"ok":true,"result":{"errorCount":2}})", false, Exit::completedWithErrors},
        {"work report", R"({"ok":true,"result":{"compiledFileCount":1,"errorCount":0,"warningCount":2}})",
         false, "Compiled 1 file. 0 errors, 2 warnings.", false, Exit::success},
        {"work report with error",
         R"({"ok":true,"result":{"compiledFileCount":3,"errorCount":1,"warningCount":1,"requestedPaths":["/a"],
            "problems":[{"severity":"error","title":"a.scss","message":"Broken.",
                         "syntaxReports":[{"path":"/a.scss","issues":[{"reason":"Expected ;","line":3,"column":7}]}]}]}})",
         false,
         "Compiled 3 files. 1 error, 1 warning.\n(You asked for 1; Pelorin rebuilt everything that depended "
         "on them.)\n\n"
         "ERROR  a.scss\nBroken.\n  /a.scss:3:7  Expected ;",
         false, Exit::completedWithErrors},
        {"timed out wins over errors",
         R"({"ok":true,"result":{"compiledFileCount":0,"errorCount":3,"timedOut":true,"logTruncated":true}})",
         false,
         "Compiled 0 files. 3 errors, 0 warnings.\n\nThe wait expired. The work may still be going; ask "
         "again with a later --since.\n\n"
         "Some log entries were discarded before they could be read, so these counts are lower bounds.",
         false, Exit::timedOut},
        {"status",
         R"({"ok":true,"result":{"isIndexing":true,"isCompiling":false,"isFileWatchingPaused":true,"projectCount":2,"frameworkCount":1,"logCursor":18446744073709551615,
            "activeBuild":{"projectName":"site","itemsCompleted":3,"itemsTotal":9}}})",
         false,
         "Projects: 2    Frameworks: 1\nIndexing: yes    Compiling: no    Watching: PAUSED\nLog cursor: "
         "18446744073709551615\n"
         "Building \"site\": 3 of 9\n\nFile watching is paused, so saving a file will not compile it. Resume "
         "with \"pelorin watch resume\".",
         false, Exit::success},
        {"status, tools not kept from all",
         R"({"ok":true,"result":{"isIndexing":false,"isCompiling":false,"isFileWatchingPaused":false,"projectCount":0,"frameworkCount":0,"logCursor":4,
            "toolsNotKeptFrom":["path sockets","network"]}})",
         false,
         "Projects: 0    Frameworks: 0\nIndexing: no    Compiling: no    Watching: on\nLog cursor: 4\n\n"
         "This system's kernel does not keep the build's tools from: path sockets, network.",
         false, Exit::success},
        {"projects",
         R"({"ok":true,"result":[{"name":"Fw","path":"/f","isFramework":true,"isEnabled":false},{"name":"Site","path":"/s","isEnabled":true}]})",
         false, "Fw  [framework, OFF]\n  /f\nSite\n  /s", false, Exit::success},
        {"no projects", R"({"ok":true,"result":[]})", false, "No projects.", false, Exit::success},
        {"descriptors",
         R"({"ok":true,"result":[{"name":"minify","valueType":"boolean","propagation":"projectOnly","language":"sass","group":"g"}]})",
         false, "minify  [boolean, projectOnly, sass, group g]", false, Exit::success},
        {"log", R"({"ok":true,"result":{"entries":[{"cursor":4,"severity":"warning","title":"a.js"}]}})",
         false, "4  WARNING  a.js", false, Exit::success},
        {"empty log", R"({"ok":true,"result":{"entries":[]}})", false, "Nothing logged.", false,
         Exit::success},
        {"schema",
         R"({"ok":true,"result":{"endpoints":[{"method":"GET","path":"/v1/x","summary":"S."},{"method":"DELETE","path":"/d","summary":"D."}],"notes":["N."]}})",
         false,
         "Endpoints:\n  GET   /v1/x\n        S.\n  DELET /d\n        D.\n\nThings worth knowing:\n\n  \u2022 "
         "N.",
         false, Exit::success},
        {"files",
         R"({"ok":true,"result":{"files":[{"relativePath":"a.scss","outputAction":"ignore","outputPathIsChosen":true,"exists":false},
            {"path":"/p/b.js","outputAction":"compile","outputPath":"/p/out/b.js","exists":true}],"total":5,"offset":2,"truncated":true}})",
         false,
         "a.scss  [IGNORE, path chosen, MISSING]\n/p/b.js\n    \u2192 /p/out/b.js\n\n2 of 5.\nMore to come: "
         "ask again with --offset 4.",
         false, Exit::success},
        {"no files", R"({"ok":true,"result":{"files":[],"total":0}})", false,
         "Nothing matched. If you expected a file here, refresh the project \u2014 this is Pelorin's index, "
         "not the disk.",
         false, Exit::success},
        {"file settings",
         R"({"ok":true,"result":{"file":{"relativePath":"a.js","outputAction":"compile","exists":true},"values":{"b":[],"a":null,"c":1.5,"d":true}}})",
         false, "a.js\n\n  a = (unset)\n  b = \n  c = 1.5\n  d = true", false, Exit::success},
        {"file settings with a warning",
         R"({"ok":true,"result":{"file":{"relativePath":"a.js","outputAction":"compile","exists":true},"values":{"c":1},"warnings":["shared"]}})",
         false, "a.js\n\n  c = 1\n\nWarning: shared", false, Exit::success},
        {"settings",
         R"({"ok":true,"result":{"projectPath":"/p","project":{"x":"y"},"languages":{"sass":{"n":2},"less":{}}}})",
         false, "Project-wide:\n  x = y\n\nsass:\n  n = 2", false, Exit::success},
        {"applied", R"({"ok":true,"result":{"applied":{"l":["a","b"]}}})", false, "Project-wide:\n  l = a, b",
         false, Exit::success},
        {"nothing applied", R"({"ok":true,"result":{"applied":{}}})", false, "No settings.", false,
         Exit::success},
        {"one language's settings",
         R"({"ok":true,"result":{"projectPath":"/p","project":{},"languages":{"sass":{"n":2}}}})", false,
         "sass:\n  n = 2", false, Exit::success},
        {"unknown shape", R"({"ok":true,"result":{"something":[]}})", false, "Done.", false, Exit::success},
        {"empty result", R"({"ok":true,"result":{}})", false, "Done.", false, Exit::success},
        // What the listing and editing commands answer is shown, not just "Done.".
        {"groups",
         R"({"ok":true,"result":{"groups":[{"name":"Projects","kind":"projects","isEditable":false,"projectPaths":["/a","/b"]},
            {"name":"Clients","kind":"custom","isEditable":true,"projectPaths":[]}]}})",
         false, "Projects  [permanent]\n  /a\n  /b\n\nClients\n  (no projects)", false, Exit::success},
        {"no groups", R"({"ok":true,"result":{"groups":[]}})", false, "No groups.", false, Exit::success},
        {"one group",
         R"({"ok":true,"result":{"name":"Clients","kind":"custom","isEditable":true,"projectPaths":["/s"]}})",
         false, "Clients\n  /s", false, Exit::success},
        {"one project",
         R"({"ok":true,"result":{"path":"/s","name":"Site","isFramework":false,"isEnabled":true,"usesBuildFolder":false}})",
         false, "Site\n  /s", false, Exit::success},
        {"collections",
         R"({"ok":true,"result":{"projectPath":"/s","collections":{"hooks":[{"id":"H1","name":"Notify","matches":"x","values":{"script":"echo"}}],
            "buildSteps":[{"id":"B1","name":"","position":0,"buildStepType":"runScript","values":{}}],"webpPresets":[]}}})",
         false,
         "buildSteps:\n  (unnamed)  [runScript, position 0]\n    id: B1\n\nhooks:\n  Notify\n    id: H1\n    "
         "matches: x\n"
         "    script = echo\n\nwebpPresets:\n  (none)",
         false, Exit::success},
        {"no collections", R"({"ok":true,"result":{"projectPath":"/s","collections":{}}})", false,
         "No collections.", false, Exit::success},
        {"one row", R"({"ok":true,"result":{"id":"W1","name":"Small","values":{"quality":75}}})", false,
         "Small\n  id: W1\n  quality = 75", false, Exit::success},
        {"reordered rows",
         R"({"ok":true,"result":[{"id":"B2","name":"Two","position":0,"values":{}},{"id":"B1","name":"One","position":1,"values":{}}]})",
         false, "Two  [position 0]\n  id: B2\n\nOne  [position 1]\n  id: B1", false, Exit::success},
        {"skipped folders",
         R"({"ok":true,"result":{"projectPath":"/s","skippedFolders":["vendor","tmp/cache"],"refreshed":true}})",
         false, "Skipped folders:\n  vendor\n  tmp/cache", false, Exit::success},
        {"nothing skipped",
         R"({"ok":true,"result":{"projectPath":"/s","skippedFolders":[],"refreshed":true}})", false,
         "No folders are skipped.", false, Exit::success},
        {"applied with effects",
         R"({"ok":true,"result":{"projectPath":"/s","applied":{"minify":true},"propagatedSettings":["minify"],"outputPathsStale":["sass"]}})",
         false,
         "Project-wide:\n  minify = true\n\nAlso set on the project's existing files: minify.\n\n"
         "Existing sass files keep their output paths; to recalculate them, run "
         "\"pelorin settings apply-output-paths --language sass\".",
         false, Exit::success},
        {"preview", R"({"ok":true,"result":{"url":"http://localhost:5000/"}})", false,
         "http://localhost:5000/", false, Exit::success},
    };
    // Order is part of the expected text. Setting names come out sorted, so {"b":[],"a":null}
    // prints a before b, with null as "(unset)" and an empty array as nothing after the equals
    // sign. Collections are sorted too, buildSteps ahead of hooks. Rows in an array keep the order
    // they arrived in, as the reordered rows B2 and B1 show. An empty settings section loses its
    // heading, but an empty collection keeps it and says "(none)".
    for (const auto& c : cases) {
        // Puts the row's name into any failure message; without it a failed check would show only
        // this shared loop.
        SCOPED_TRACE(c.name);
        // The HTTP status plays no part.
        auto r = AgentCLIOutput::result(AgentSocketResponse{500, c.body}, c.wantsJSON);
        // EXPECT rather than ASSERT, so one bad row reports each of its mismatches and the rows
        // after it still run.
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.isError, c.isError);
        EXPECT_EQ(r.exit, c.exit);
    }
}

// A reply says what was done: the settings of a language under its name,
// npm's run and a check in their own words, not as compiling.
TEST(AgentCLIOutput, RepliesSayWhatWasDone) {
    // There is no column for JSON mode or the error flag: the loop passes false for the first and
    // expects false for the second in every row.
    struct Case {
        const char* name;
        // Work reports share the same keys, so the target alone picks the verb: /v1/check gives
        // "Checked 1 file.", /v1/process gives "Compiled 2 files." and /v1/packages gives "npm has
        // finished." with no file count.
        const char* target;
        const char* body;
        // The heading comes from "language" in the body, "sass:" in place of "Project-wide:". When
        // "fileExtension" is there as well it is added, as in "userDefined (.foo):". Empty
        // propagatedSettings and outputPathsStale lists add no paragraph.
        const char* text;
        Exit exit;
    };
    // The npm row also names one requested path, yet expects no "You asked for" note: nothing was
    // compiled, and the entry is a package rather than a file.
    const Case cases[] = {
        {"a language's settings", "/v1/settings/set",
         R"({"ok":true,"result":{"projectPath":"/s","applied":{"outputStyle":1},"propagatedSettings":["outputStyle"],
            "outputPathsStale":[],"language":"sass"}})",
         "sass:\n  outputStyle = 1\n\nAlso set on the project's existing files: outputStyle.", Exit::success},
        {"a user language's settings", "/v1/settings/set",
         R"({"ok":true,"result":{"projectPath":"/s","applied":{"x":true},"propagatedSettings":[],"outputPathsStale":[],
            "language":"userDefined","fileExtension":"foo"}})",
         "userDefined (.foo):\n  x = true", Exit::success},
        {"a language's defaults", "/v1/defaults/set", R"({"ok":true,"result":{"applied":{"minify":false},"language":"less"}})",
         "less:\n  minify = false", Exit::success},
        {"npm", "/v1/packages",
         R"({"ok":true,"result":{"compiledFileCount":0,"errorCount":0,"warningCount":1,"requestedPaths":["left-pad"],
            "problems":[{"severity":"warning","title":"npm","message":"Nothing changed."}]}})",
         "npm has finished. 0 errors, 1 warning.\n\nWARNING  npm\nNothing changed.", Exit::success},
        {"a failed npm run", "/v1/packages", R"({"ok":true,"result":{"compiledFileCount":0,"errorCount":1,"warningCount":0}})",
         "npm has finished. 1 error, 0 warnings.", Exit::completedWithErrors},
        {"a check", "/v1/check", R"({"ok":true,"result":{"compiledFileCount":1,"errorCount":0,"warningCount":1}})",
         "Checked 1 file. 0 errors, 1 warning.", Exit::success},
        {"a process", "/v1/process", R"({"ok":true,"result":{"compiledFileCount":2,"errorCount":0,"warningCount":0}})",
         "Compiled 2 files. 0 errors, 0 warnings.", Exit::success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = AgentCLIOutput::result(AgentSocketResponse{200, c.body}, false, c.target);
        EXPECT_EQ(r.text, c.text);
        // Holds for the failed npm run too: its one error shows up in the exit code, not here.
        EXPECT_FALSE(r.isError);
        EXPECT_EQ(r.exit, c.exit);
    }
}

} // namespace
} // namespace pelorin
