// What the client was told succeeded outlives the application: each edit
// is made with the real client, the application is killed (SIGKILL) as soon
// as the reply is in, and the next start on the same home must show it. An
// edit of what the project's configuration file holds is in that file when
// the reply comes: the start reads the file back over the data file.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppDurabilityTest : public PelorinAppTest {
protected:
    // The site's entry in the project list (null when it is not listed).
    // Each reply is held in a variable of its own: a loop over a member of
    // the temporary reply would read it after it is gone.
    json siteProject() {
        json reply = cli({"projects"}).reply();
        for (const json& p : reply["result"])
            if (p.value("path", std::string()) == site_.string()) return p;
        return nullptr;
    }
    json groupNames() {
        json names = json::array();
        json reply = cli({"groups"}).reply();
        for (const json& g : reply["result"]["groups"]) names.push_back(g["name"]);
        return names;
    }
    static bool contains(const json& list, const json& member) {
        return std::find(list.begin(), list.end(), member) != list.end();
    }
    // The file's entry in the listing ("relativePath" starts at the
    // project's folder: "/js/app.js").
    json fileEntry(const std::string& relative) {
        json reply = cli({"files"}).reply();
        for (const json& f : reply["result"]["files"])
            if (f.value("relativePath", std::string()) == "/" + relative) return f;
        return nullptr;
    }
    json rows(const std::string& kind) {
        return cli({"collections", "--kind", kind}).reply()["result"]["collections"][kind];
    }
    std::string file(const std::string& relative) const { return (site_ / relative).string(); }
    std::string configText() const { return fs::exists(configFile()) ? readFile(configFile()) : std::string(); }
    // Checks on the configuration file's text, made right after the kill.
    static std::function<bool(const std::string&)> holds(const std::string& text) {
        return [text](const std::string& config) { return config.find(text) != std::string::npos; };
    }
    static std::function<bool(const std::string&)> lacks(const std::string& text) {
        return [text](const std::string& config) { return config.find(text) == std::string::npos; };
    }
};

TEST_F(PelorinAppDurabilityTest, AnAcknowledgedEditSurvivesAKillRightAfterTheReply) {
    start();
    // Filled in by the cases as they go, for the ones after them.
    std::string hookId, stepId;

    struct Case {
        const char* what;
        // The command line; made when the case comes, from what the cases
        // before it found.
        std::function<std::vector<std::string>()> command;
        // After the restart: whether the edit is there, with what was seen.
        std::function<bool(std::string& seen)> holds;
        // Reads what later cases need from the reply.
        std::function<void(const json& result)> note = {};
        // The configuration file's text as the kill left it, for the edits
        // it holds.
        std::function<bool(const std::string& config)> inConfigFile = {};
    };
    const Case cases[] = {
        {"add a project", [&] { return std::vector<std::string>{"add", site_.string()}; },
         [&](std::string& seen) {
             json p = siteProject();
             seen = p.dump();
             return p.is_object();
         }},
        {"make a group", [&] { return std::vector<std::string>{"groups", "add", "Kept"}; },
         [&](std::string& seen) {
             json names = groupNames();
             seen = names.dump();
             return contains(names, "Kept");
         }},
        {"move a project into a group", [&] { return std::vector<std::string>{"move", site_.string(), "--group", "Kept"}; },
         [&](std::string& seen) {
             json p = siteProject();
             seen = p.dump();
             return p.is_object() && p.value("group", std::string()) == "Kept";
         }},
        {"rename a group", [&] { return std::vector<std::string>{"groups", "rename", "Kept", "Renamed"}; },
         [&](std::string& seen) {
             json names = groupNames();
             json p = siteProject();
             seen = names.dump() + " " + p.dump();
             return contains(names, "Renamed") && !contains(names, "Kept") && p.is_object() &&
                    p.value("group", std::string()) == "Renamed";
         }},
        {"rename a project", [&] { return std::vector<std::string>{"rename", site_.string(), "--name", "Our Site"}; },
         [&](std::string& seen) {
             json p = siteProject();
             seen = p.dump();
             return p.is_object() && p.value("name", std::string()) == "Our Site";
         }},
        {"delete a group", [&] { return std::vector<std::string>{"groups", "remove", "Renamed"}; },
         [&](std::string& seen) {
             json names = groupNames();
             json p = siteProject();
             seen = names.dump() + " " + p.dump();
             return !contains(names, "Renamed") && p.is_object() && p.value("group", std::string()) == "Projects";
         }},
        {"switch a project off", [&] { return std::vector<std::string>{"disable", site_.string()}; },
         [&](std::string& seen) {
             json p = siteProject();
             seen = p.dump();
             return p.is_object() && p["isEnabled"] == false;
         }},
        {"switch a project on", [&] { return std::vector<std::string>{"enable", site_.string()}; },
         [&](std::string& seen) {
             json p = siteProject();
             seen = p.dump();
             return p.is_object() && p["isEnabled"] == true;
         }},
        {"change a setting", [&] { return std::vector<std::string>{"settings", "set", "alwaysUseExternalServer=true"}; },
         [&](std::string& seen) {
             json project = cli({"settings"}).reply()["result"]["project"];
             seen = project.dump();
             return project["alwaysUseExternalServer"] == true;
         },
         {},
         [](const std::string& config) {
             const json j = json::parse(config, nullptr, false);
             const json on = j.is_object() ? j["projectSettings"]["alwaysUseExternalServer"] : json();
             return on == 1 || on == true;
         }},
        {"choose a file's output folder",
         [&] {
             return std::vector<std::string>{"files", "set", file("js/extra.js"), "--action", "compile",
                                             "--output-folder", file("elsewhere")};
         },
         [&](std::string& seen) {
             json f = fileEntry("js/extra.js");
             seen = f.dump();
             return f.is_object() && f["outputPathIsChosen"] == true &&
                    f.value("outputPath", std::string()).find("/elsewhere/") != std::string::npos;
         },
         {},
         holds("elsewhere")},
        {"apply a language's output paths",
         [&] { return std::vector<std::string>{"settings", "apply-output-paths", "--language", "js"}; },
         [&](std::string& seen) {
             json f = fileEntry("js/extra.js");
             seen = f.dump();
             return f.is_object() && f.value("outputPath", std::string()).find("/elsewhere/") == std::string::npos;
         },
         {},
         lacks("elsewhere")},
        {"ignore a file", [&] { return std::vector<std::string>{"files", "set", file("js/app.js"), "--action", "ignore"}; },
         [&](std::string& seen) {
             json f = fileEntry("js/app.js");
             seen = f.dump();
             return f.is_object() && f["outputAction"] == "ignore";
         }},
        {"skip a folder", [&] { return std::vector<std::string>{"files", "skip", file("vendor")}; },
         [&](std::string& seen) {
             json f = fileEntry("vendor/lib.js");
             seen = f.dump();
             return f.is_null();
         },
         {},
         [](const std::string& config) {
             const json j = json::parse(config, nullptr, false);
             return j.is_object() &&
                    j["projectSettings"].value("skippedFoldersString", std::string()).find("vendor") != std::string::npos;
         }},
        {"add a hook",
         [&] { return std::vector<std::string>{"collections", "add", "--kind", "hooks"}; },
         [&](std::string& seen) {
             json hooks = rows("hooks");
             seen = hooks.dump();
             return hooks.size() == 1 && hooks[0]["id"] == hookId;
         },
         [&](const json& result) { hookId = result.value("id", std::string()); }},
        {"change a hook",
         [&] {
             return std::vector<std::string>{"collections", "set", "--kind", "hooks", "--id", hookId, "name=Renamed hook"};
         },
         [&](std::string& seen) {
             json hooks = rows("hooks");
             seen = hooks.dump();
             return hooks.size() == 1 && hooks[0]["name"] == "Renamed hook";
         },
         {},
         holds("Renamed hook")},
        {"delete a hook", [&] { return std::vector<std::string>{"collections", "remove", "--kind", "hooks", "--id", hookId}; },
         [&](std::string& seen) {
             json hooks = rows("hooks");
             seen = hooks.dump();
             return hooks.empty();
         },
         {},
         lacks("Renamed hook")},
        {"add a build step",
         [&] { return std::vector<std::string>{"collections", "add", "--kind", "buildSteps", "--type", "runScript"}; },
         [&](std::string& seen) {
             json steps = rows("buildSteps");
             seen = steps.dump();
             for (const json& s : steps)
                 if (s["id"] == stepId) return true;
             return false;
         },
         [&](const json& result) { stepId = result.value("id", std::string()); }},
        {"move a build step",
         [&] {
             return std::vector<std::string>{"collections", "move", "--kind", "buildSteps", "--id", stepId,
                                             "--position", "0"};
         },
         [&](std::string& seen) {
             json steps = rows("buildSteps");
             seen = steps.dump();
             return !steps.empty() && steps[0]["id"] == stepId;
         }},
        {"change the defaults of new projects",
         [&] { return std::vector<std::string>{"defaults", "set", "buildFolderName=dist"}; },
         [&](std::string& seen) {
             json project = cli({"defaults"}).reply()["result"]["project"];
             seen = project.dump();
             return project["buildFolderName"] == "dist";
         }},
        {"remove a project", [&] { return std::vector<std::string>{"remove", site_.string()}; },
         [&](std::string& seen) {
             json projects = cli({"projects"}).reply()["result"];
             seen = projects.dump();
             return projects.is_array() && projects.empty();
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandResult done = cli(c.command());
        ASSERT_EQ(done.exitCode, 0) << done.out << done.err;
        if (c.note) c.note(done.reply()["result"]);
        // Killed the moment the reply is in: nothing of the application's
        // own ending runs.
        stop(SIGKILL);
        if (c.inConfigFile) {
            EXPECT_TRUE(c.inConfigFile(configText())) << configText();
        }
        start();
        ASSERT_EQ(cli({"wait", "--timeout", "60"}).exitCode, 0);
        std::string seen;
        EXPECT_TRUE(c.holds(seen)) << "after the restart: " << seen;
    }
}

}  // namespace
}  // namespace pelorin
