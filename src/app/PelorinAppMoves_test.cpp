// Black-box tests of the application program watching its project folders:
// folders and files moved across folders, a folder deleted while it is being
// indexed, and a saved stylesheet's imports, each seen through the real
// client while the real program runs on real inotify.
#include <atomic>
#include <set>
#include <thread>

#include "app/testing/PelorinAppFixture.h"
#include "platform/testing/Eventually.h"

namespace pelorin {
namespace {

// The full paths a file listing holds.
std::vector<std::string> listedPaths(const json& reply) {
    std::vector<std::string> out;
    for (const json& f : reply["result"]["files"]) out.push_back(f["path"]);
    return out;
}

bool lists(const json& reply, const std::string& path) {
    std::vector<std::string> paths = listedPaths(reply);
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Whether the configuration file names the file (its writer escapes "/").
bool configurationNames(const std::string& config, const std::string& relative) {
    std::string escaped;
    for (char c : relative) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    return config.find("\"" + escaped + "\"") != std::string::npos;
}

using testing::eventually;

class PelorinAppMovesTest : public PelorinAppTest {
protected:
    // The project's files as the application lists them; asked over the
    // socket, as the folder may be gone.
    json files(const fs::path& project, bool folders = false) {
        return curl("POST", "/v1/files",
                    json{{"path", project.string()}, {"limit", 5000}, {"includeFolders", folders}}.dump());
    }
    std::string copySite(const std::string& name) {
        fs::path to = root_ / name;
        fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "app/site", to, fs::copy_options::recursive);
        return to.string();
    }
    // Starts the application on a project of `count` stylesheets in css/,
    // asks for all of them to be built, renames css/ to styles/ once the first
    // results are in, and waits until the application is quiet.
    fs::path renameWhileBuilding(int count) {
        fs::path project = root_ / "many";
        fs::create_directories(project / "css");
        std::vector<std::string> process = {"process", "--no-wait"};
        for (int file = 0; file < count; ++file) {
            const fs::path path = project / "css" / ("f" + std::to_string(file) + ".scss");
            std::ofstream(path) << ".a" << file << " { color: red; }\n";
            process.push_back(path.string());
        }
        start({project.string()});
        waitForReply(
            {"status"},
            [](const json& j) {
                return j["result"]["projectCount"] == 1 && j["result"]["isIndexing"] == false;
            },
            root_);
        EXPECT_EQ(cli({"wait", "--timeout", "120"}, project).exitCode, 0);
        EXPECT_EQ(cli(process, project).exitCode, 0);
        waitForReply(
            {"status"}, [](const json& j) { return j["result"]["logCursor"] > 0; }, root_);
        fs::rename(project / "css", project / "styles");
        const CommandResult quiet = cli({"wait", "--settle", "1000", "--timeout", "300"}, project);
        const json quietReply = json::parse(quiet.out, nullptr, false);
        EXPECT_TRUE(quietReply.is_object() && quietReply.value("ok", false))
            << quiet.out.substr(0, 500) << quiet.err;
        return project;
    }
};

// The project folder moved to another parent while watched: the project is
// listed at its new path with its files, and nothing stays at the old one.
TEST_F(PelorinAppMovesTest, ProjectFolderMovedToAnotherParentIsFollowed) {
    startWithSite();
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; });
    const fs::path old = site_;
    fs::create_directories(root_ / "elsewhere/deeper");
    fs::rename(old, root_ / "elsewhere/deeper/moved");
    site_ = root_ / "elsewhere/deeper/moved";

    json projects = waitForReply({"projects"}, [&](const json& j) {
        return j["result"].size() == 1 && j["result"][0]["path"] == site_.string();
    });
    EXPECT_EQ(projects["result"][0]["name"], "moved");
    json listed =
        waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; }, site_);
    for (const std::string& path : listedPaths(listed))
        EXPECT_EQ(path.rfind(site_.string() + "/", 0), 0u) << path;
    EXPECT_TRUE(fs::exists(site_ / "config.pelorin3"));
    EXPECT_FALSE(fs::exists(old));

    // Still watched at the new place.
    std::ofstream(site_ / "js" / "late.js") << "1;\n";
    waitForReply({"files"}, [&](const json& j) { return lists(j, (site_ / "js/late.js").string()); }, site_);
}

// A project folder moved into another project: the moved project goes, and
// its files are listed once, by the project that now holds them.
TEST_F(PelorinAppMovesTest, ProjectMovedIntoAnotherProjectIsRemovedNotDoubled) {
    const fs::path other = copySite("other");
    start({site_.string(), other.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; }, other);

    fs::create_directories(site_ / "sub");
    fs::rename(other, site_ / "sub/other");
    const fs::path inside = site_ / "sub/other";

    waitForReply({"projects"}, [&](const json& j) {
        return j["result"].size() == 1 && j["result"][0]["path"] == site_.string();
    });
    json listed = waitForReply(
        {"files"},
        [&](const json& j) {
            return lists(j, (inside / "js/app.js").string()) && lists(j, (inside / "scss/main.scss").string());
        },
        site_);
    std::vector<std::string> paths = listedPaths(listed);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end()) << listed.dump();
    for (const std::string& path : paths)
        EXPECT_EQ(path.rfind(other.string() + "/", 0), std::string::npos) << path;
    // Once the watcher has settled, nothing brings the old project back.
    cli({"wait", "--settle", "500", "--timeout", "30"});
    EXPECT_EQ(cli({"projects"}).reply()["result"].size(), 1u);
}

// Files and folders moved out of the project, or into a folder the project
// skips, leave the model and the configuration file without a refresh.
TEST_F(PelorinAppMovesTest, ItemsMovedOutOrIntoASkippedFolderLeaveModelAndConfigurationFile) {
    fs::create_directories(site_ / "node_modules/pkg");
    std::ofstream(site_ / "node_modules/pkg/index.js") << "1;\n";
    fs::create_directories(site_ / "lib/deep");
    std::ofstream(site_ / "lib/deep/tool.js") << "1;\n";
    // The settings below reach the configuration file soon, not after the
    // application's own delay.
    env_["PELORIN_CONFIG_REWRITE_DELAY_MS"] = "300";
    startWithSite();
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 8; });
    fs::create_directories(root_ / "outside");

    struct Move {
        const char* from;     // relative to the project
        fs::path to;          // absolute
        const char* listed;   // a file the move takes away, relative to the project
        const char* setting;  // the file's name as the configuration file lists it
    } moves[] = {
        {"js/extra.js", root_ / "outside/extra.js", "js/extra.js", "/js/extra.js"},
        {"vendor", root_ / "outside/vendor", "vendor/lib.js", "/vendor/lib.js"},
        {"js/app.js", site_ / "node_modules/app.js", "js/app.js", "/js/app.js"},
        {"lib", site_ / "node_modules/lib", "lib/deep/tool.js", "/lib/deep/tool.js"},
    };
    // Each file carries a setting of its own, so the configuration file
    // names it.
    for (const Move& m : moves) {
        CommandResult set = cli({"files", "set", (site_ / m.listed).string(), "--action", "copy"});
        ASSERT_EQ(set.exitCode, 0) << m.listed << set.err << set.out;
    }
    ASSERT_TRUE(eventually([&] {
        std::string config = readFile(configFile());
        for (const Move& m : moves)
            if (!configurationNames(config, m.setting)) return false;
        return true;
    })) << readFile(configFile());
    // Past what follows the write (a refresh would take the moves in too).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cli({"wait", "--settle", "500", "--timeout", "30"});

    for (const Move& m : moves) fs::rename(site_ / m.from, m.to);

    json listed = waitForReply({"files", "--folders"}, [&](const json& j) {
        for (const Move& m : moves)
            if (lists(j, (site_ / m.listed).string()) || lists(j, (site_ / m.from).string())) return false;
        return true;
    });
    for (const std::string& path : listedPaths(listed))
        EXPECT_EQ(path.find("/node_modules/"), std::string::npos) << path;
    EXPECT_TRUE(eventually([&] {
        std::string config = readFile(configFile());
        for (const Move& m : moves)
            if (configurationNames(config, m.setting)) return false;
        return true;
    })) << readFile(configFile());
    EXPECT_TRUE(lists(cli({"files"}).reply(), (site_ / "index.html").string()));
}

// A big project's folder deleted while it is being indexed (added at launch,
// then refreshed): the project ends missing with no items, and no
// configuration file is written into the folder while it goes or after it
// went.
TEST_F(PelorinAppMovesTest, FolderDeletedWhileIndexingEndsMissingWithNoItems) {
    auto makeBig = [](const fs::path& big) {
        for (int folder = 0; folder < 200; ++folder) {
            fs::path dir = big / ("d" + std::to_string(folder));
            fs::create_directories(dir);
            for (int file = 0; file < 100; ++file)
                std::ofstream(dir / ("f" + std::to_string(file) + ".js")) << "var x = " << file << ";\n";
        }
    };
    auto indexing = [&] {
        return runClient({"status"}, root_).out.find("\"isIndexing\":true") != std::string::npos;
    };
    auto deleteWhileIndexing = [&](const fs::path& big) {
        // On a busy machine the indexing may be over before it is seen; the
        // folder is deleted then all the same, and must end the same way.
        eventually(indexing, std::chrono::seconds(15));
        std::error_code ec;
        fs::remove_all(big, ec);
        std::string left;  // what was written into it meanwhile
        std::error_code listing;
        if (ec)
            for (const auto& entry : fs::recursive_directory_iterator(big, fs::directory_options::none, listing))
                left += entry.path().string() + "\n";
        EXPECT_FALSE(ec) << ec.message() << "\n" << left;  // nothing was written into it meanwhile
    };
    auto endsMissingAndEmpty = [&](const fs::path& big) {
        cli({"wait", "--settle", "1000", "--timeout", "120"}, root_);
        // Past the configuration-file rewrite delay, too.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        EXPECT_FALSE(fs::exists(big));
        bool listed = false;
        const json projects = cli({"projects"}, root_).reply();
        for (const json& p : projects["result"]) listed = listed || p["path"] == big.string();
        if (listed) {
            json left = files(big, true);
            EXPECT_EQ(left["result"]["total"], 0) << left.dump().substr(0, 2000);
        }
        return listed;
    };

    // Deleted while it is being added: not added, or added empty and missing.
    const fs::path added = root_ / "added";
    makeBig(added);
    start({added.string()});
    deleteWhileIndexing(added);
    endsMissingAndEmpty(added);

    // Deleted while it is being refreshed: listed, empty and missing.
    const fs::path refreshed = root_ / "refreshed";
    makeBig(refreshed);
    ASSERT_EQ(cli({"add", refreshed.string()}, root_).exitCode, 0);
    waitForReply({"files", "--limit", "1"}, [](const json& j) { return j["result"]["total"] == 20000; }, refreshed);
    std::thread refresh([&] { runClient({"refresh", refreshed.string()}, root_); });
    deleteWhileIndexing(refreshed);
    refresh.join();
    EXPECT_TRUE(endsMissingAndEmpty(refreshed));

    // A refresh changes nothing of it.
    ASSERT_EQ(cli({"refresh", refreshed.string()}, root_).exitCode, 0);
    EXPECT_TRUE(endsMissingAndEmpty(refreshed));
}

// Files written into a big project's folder while it is being added are
// all listed once the application is quiet: none falls between the reading
// of its folder and the start of its watch.
TEST_F(PelorinAppMovesTest, FilesWrittenWhileAProjectIsAddedAreAllListed) {
    const fs::path project = root_ / "busy";
    constexpr int kFolders = 200;
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path dir = project / ("d" + std::to_string(folder));
        fs::create_directories(dir / "sub");
        for (int file = 0; file < 50; ++file) {
            std::ofstream(dir / ("f" + std::to_string(file) + ".scss"))
                << "@import \"sub/p" << file << "\";\n.a { color: red; }\n";
            std::ofstream(dir / "sub" / ("_p" + std::to_string(file) + ".scss")) << ".b { color: blue; }\n";
        }
    }
    // New files and folders across the project, one a millisecond, from
    // the launch until the project is read and listed (scripts, which are
    // not built, so that the application is soon quiet).
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int n = 0; writing; ++n) {
            const fs::path dir = project / ("d" + std::to_string(n % kFolders));
            if (n % 2) {
                std::ofstream(dir / ("new" + std::to_string(n) + ".js")) << "var n = " << n << ";\n";
            } else {
                fs::create_directories(dir / ("nd" + std::to_string(n)));
                std::ofstream(dir / ("nd" + std::to_string(n)) / "x.js") << "var x = " << n << ";\n";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    start({project.string()});
    waitForReply(
        {"status"},
        [](const json& j) { return j["result"]["projectCount"] == 1 && j["result"]["isIndexing"] == false; },
        root_);
    writing = false;
    writer.join();
    cli({"wait", "--timeout", "120"}, project);

    auto isSource = [](const fs::path& path) {
        return path.extension() == ".scss" || path.extension() == ".js";
    };
    std::set<std::string> onDisk;
    for (const auto& entry : fs::recursive_directory_iterator(project))
        if (entry.is_regular_file() && isSource(entry.path())) onDisk.insert(entry.path().string());
    auto listed = [&] {
        std::set<std::string> paths;
        for (std::size_t offset = 0;;) {
            const json page =
                curl("POST", "/v1/files",
                     json{{"path", project.string()}, {"limit", 5000}, {"offset", offset}}.dump());
            const std::vector<std::string> some = listedPaths(page);
            for (const std::string& path : some)
                if (isSource(path)) paths.insert(path);
            offset += some.size();
            if (some.empty() || offset >= page["result"].value("total", std::size_t{0})) return paths;
        }
    };
    std::set<std::string> last;
    const bool all = eventually([&] { return (last = listed()) == onDisk; });
    std::vector<std::string> missing;
    std::set_difference(onDisk.begin(), onDisk.end(), last.begin(), last.end(), std::back_inserter(missing));
    EXPECT_TRUE(all) << missing.size() << " of " << onDisk.size() << " files not listed, such as "
                     << (missing.empty() ? std::string() : missing.front());
}

// The folder of a thousand stylesheets being built renamed while
// most of them wait their turn: the application goes on, ends quiet and
// lists them at their new place.
TEST_F(PelorinAppMovesTest, AFolderRenamedWhileItsManyFilesWaitToBeBuiltLeavesTheApplicationRunning) {
    const fs::path project = renameWhileBuilding(1000);
    ASSERT_EQ(cli({"status"}, root_).exitCode, 0);
    EXPECT_TRUE(eventually(
        [&] {
            const json page = curl("POST", "/v1/files",
                                   json{{"path", project.string()}, {"limit", 1}, {"offset", 0}}.dump());
            const std::vector<std::string> some = listedPaths(page);
            return page["result"].value("total", 0) >= 1000 && !some.empty() &&
                   some.front().rfind((project / "styles").string() + "/", 0) == 0;
        },
        std::chrono::seconds(240), std::chrono::milliseconds(200)));
}

// The folder of stylesheets being built renamed while most of them wait
// their turn: none is started, or logged as failing, at the old place; each
// is built at its new place once the rename is followed, and the build
// ends.
TEST_F(PelorinAppMovesTest, FilesOfAFolderRenamedWhileTheyWaitToBeBuiltAreBuiltAtTheirNewPlace) {
    constexpr int count = 300;
    const fs::path project = renameWhileBuilding(count);
    std::vector<std::string> failures;
    for (const json& entry : cli({"log", "--limit", "5000"}, project).reply()["result"]["entries"])
        if (entry.value("severity", "") == "error") failures.push_back(entry.dump());
    EXPECT_TRUE(failures.empty()) << failures.size() << " errors, such as " << failures.front();
    // Every file has its output at the new place.
    std::vector<std::string> unbuilt;
    for (int file = 0; file < count; ++file)
        if (!fs::exists(project / "styles" / ("f" + std::to_string(file) + ".css")))
            unbuilt.push_back("f" + std::to_string(file) + ".css");
    EXPECT_TRUE(unbuilt.empty()) << unbuilt.size() << " outputs missing, such as " << unbuilt.front();
}

// Saving a built stylesheet that now imports another file relinks its
// imports at once: the imported file takes the action of an imported file
// without a refresh.
TEST_F(PelorinAppMovesTest, SavingAStylesheetRelinksItsImportsAtOnce) {
    std::ofstream(site_ / "scss/theme.scss") << "$accent: red;\n";
    startWithSite();
    const std::string theme = (site_ / "scss/theme.scss").string();
    auto actionOf = [&](const std::string& path) {
        const json reply = cli({"files"}).reply();
        for (const json& f : reply["result"]["files"])
            if (f["path"] == path) return f["outputAction"].get<std::string>();
        return std::string("unlisted");
    };
    ASSERT_TRUE(eventually([&] { return actionOf(theme) == "compile"; })) << actionOf(theme);
    ASSERT_EQ(actionOf((site_ / "scss/main.scss").string()), "compile");
    // Past the work that follows a start (a refresh would relink anyway).
    cli({"wait", "--settle", "500", "--timeout", "30"});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(actionOf(theme), "compile");

    std::ofstream(site_ / "scss/main.scss")
        << "@import \"partials/colors\";\n@import \"theme\";\nbody { color: $main; }\n";
    EXPECT_TRUE(eventually([&] { return actionOf(theme) == "ignore"; }, std::chrono::seconds(5))) << actionOf(theme);
}

}  // namespace
}  // namespace pelorin
