// Files and folders that appear in a watched project are taken into the
// model on their own: through real inotify and a real store, the model they
// give is the one a refresh of the whole project gives, and what is built
// is what a refresh builds.
#include "pipeline/Compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "indexing/FolderWatcher.h"
#include "indexing/ProjectBatchRunner.h"
#include "model/ConfigFileSync.h"
#include "model/ControllerTestFixture.h"
#include "model/HeadlessAppBridge.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelLookups.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/store/EntityDescription.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The application's side of the controller as the application wires it to
// its compiler; the items handed to the build are recorded by their
// project-relative paths.
class CompilerBridge : public HeadlessAppBridge {
public:
    explicit CompilerBridge(std::vector<std::string>& built) : HeadlessAppBridge([](const std::string&) {}), built_(built) {}
    Compiler* compiler = nullptr;
    bool build = false;

    void skipNextChange(const std::string& path) override {
        if (compiler) compiler->skipNextChange(std::optional<std::string>(path));
    }
    void watchFolder(const std::string& path) override {
        if (compiler) compiler->watchFolder(path);
    }
    void stopWatchingFolders(const std::vector<std::string>& paths) override {
        if (compiler) compiler->stopWatchingFolders(paths);
    }
    void holdChangesDuringRefresh(const std::string& path) override {
        if (compiler) compiler->holdChangesDuringRefresh(path);
    }
    void endRefreshHolds() override {
        if (compiler) compiler->endRefreshHolds();
    }
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) override {
        for (LPFilesystemItem* item : items) built_.push_back(item->inputAbbreviatedPath().value_or("?"));
        if (compiler && build) compiler->autoBuildItemsAffectedDuringProjectRefresh(items);
    }
    void buildImportersOf(const std::vector<LPFilesystemItem*>& items) override {
        if (compiler && build) compiler->buildImportersOf(items);
    }

private:
    std::vector<std::string>& built_;
};

class NewItems : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ModelController& c = start();
        ProjectBatchRunner::install(c);
        bridge_ = std::make_shared<CompilerBridge>(built_);
        c.setAppBridge(bridge_);
        compiler_ = std::make_unique<Compiler>(c, Compiler::Options{0.05, [](const std::string&) {}});
        bridge_->compiler = compiler_.get();
        refreshes_ =
            NotificationCenter::defaultCenter().observe(ModelController::StartedRefreshingNotification,
                                                        nullptr, [this](const Notification&) { ++started_; });
        fs::create_directories(root_ / "outside");
    }
    void TearDown() override {
        bridge_->compiler = nullptr;
        compiler_.reset();
        ControllerTest::TearDown();
    }

    void settle() {
        ASSERT_TRUE(
            runLoopUntil([&] { return controller_->queue().isIdle() && !compiler_->hasQueuedWork(); }, 30s));
    }

    // A copy of the small site as a project whose new items are built (a
    // build folder, new items built), watched for real.
    void addSite(const std::string& name) {
        site_ = (root_ / name).string();
        fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "projects" / "site", site_, fs::copy_options::recursive);
        fs::create_directories(site_ + "/node_modules/pkg");
        controller_->queue().addNewProjects({site_});
        settle();
        project_ = controller_->entityForProjectOrFramework(site_);
        ASSERT_NE(project_, nullptr);
        project_->settings()->setBuildFolderActive(true);
        project_->settings()->setAutoBuildNewItems(true);
        main().processPendingChanges();
        ASSERT_TRUE(controller_->configFiles().exportSettingsFile(project_));
        refresh();
        ASSERT_TRUE(project_->settings()->buildFolderActive().value_or(false));
        ASSERT_TRUE(runLoopUntil(
            [&] {
                const std::vector<std::string> watched = compiler_->pathWatcher().watchedPaths();
                return std::find(watched.begin(), watched.end(), site_) != watched.end();
            },
            10s));
    }
    void refresh() {
        controller_->queue().refreshProjectsOrFrameworks({project_});
        settle();
    }
    void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    LPFilesystemItem* item(const std::string& relative) {
        return ModelLookups::projectContaining(site_ + relative, true, &main()).item;
    }
    // Waits until a file written after the changes is in the model: the
    // watcher reports in order, so everything before it was acted on.
    void waitForChangesBefore(const std::string& marker) {
        write(site_ + marker, "marker");
        ASSERT_TRUE(runLoopUntil(
            [&] { return item(marker) && controller_->queue().isIdle() && !compiler_->hasQueuedWork(); },
            30s));
    }

    static std::string text(const Value& value) { return writeJson(value); }
    static std::string pathOf(const LPFilesystemItem* item) {
        return item ? item->inputFullPath().value_or("?") : std::string("none");
    }
    // Every item of the project with every attribute, its place, its
    // creator and its import links, and the project's own attributes.
    std::map<std::string, std::string> modelOfProject() {
        std::map<std::string, std::string> model;
        std::ostringstream projectLine;
        for (const AttributeDescription* a : project_->entity().attributes())
            if (a->name != "lastRefreshDate") projectLine << a->name << "=" << text(project_->valueForKey(a->name)) << " ";
        model["(project)"] = projectLine.str();
        std::vector<LPFilesystemItem*> items = project_->memberItems().toVector();
        for (LPFilesystemItem* shadow : project_->shadowMemberItems()) items.push_back(shadow);
        for (LPFilesystemItem* it : items) {
            if (it->isDeleted()) continue;
            std::ostringstream line;
            line << it->entity().name() << " ";
            for (const AttributeDescription* a : it->entity().attributes()) line << a->name << "=" << text(it->valueForKey(a->name)) << " ";
            line << "parent=" << pathOf(it->parentItem());
            if (auto* file = dynamic_cast<LPFile*>(it)) {
                line << " createdBy=" << pathOf(file->createdByFile()) << " imports=[";
                for (LPImportLink* link : file->imports())
                    line << pathOf(link->linkedFile()) << "/" << text(link->valueForKey("type")) << "/"
                         << text(link->valueForKey("followForSyntaxChecking")) << "/"
                         << link->rawImportPathInBaseFile().value_or("") << " ";
                line << "]";
            }
            model[pathOf(it)] = line.str();
        }
        return model;
    }
    static std::string difference(const std::map<std::string, std::string>& a,
                                  const std::map<std::string, std::string>& b) {
        std::ostringstream out;
        for (const auto& [key, value] : a) {
            auto other = b.find(key);
            if (other == b.end()) out << "only taken in: " << key << "\n";
            else if (other->second != value) out << key << "\n  taken in: " << value << "\n  refreshed: " << other->second << "\n";
        }
        for (const auto& [key, value] : b)
            if (!a.count(key)) out << "only refreshed: " << key << "\n";
        return out.str();
    }

    std::shared_ptr<CompilerBridge> bridge_;
    std::unique_ptr<Compiler> compiler_;
    std::vector<std::string> built_;
    Subscription refreshes_;
    int started_ = 0;
    std::string site_;
    LPProject* project_ = nullptr;
};

// Each case changes the disk under a watched project. What the watcher
// reports is taken in without a refresh (unless the case moves an item the
// model holds, which a refresh follows); a refresh afterwards then finds
// nothing to change. `built`: the project-relative paths handed to the
// build, in order.
TEST_F(NewItems, TakenInAsARefreshWouldTakeThem) {
    struct Case {
        const char* name;
        std::function<void(const std::string& site, const fs::path& outside)> prepare;
        std::function<void(const std::string& site, const fs::path& outside)> act;
        std::vector<std::string> present, absent, built;
        bool refreshes = false;
    };
    auto nothing = [](const std::string&, const fs::path&) {};
    std::vector<std::string> burst;
    burst.reserve(40);
    for (int i = 0; i < 40; ++i) burst.push_back("/burst" + std::to_string(i + 10) + ".js");
    std::sort(burst.begin(), burst.end());
    std::vector<Case> cases = {
        {"a file at the top level", nothing,
         [&](const std::string& site, const fs::path&) { write(site + "/new.scss", "a { b: c; }"); },
         {"/new.scss"}, {}, {"/new.scss"}},
        {"files in new nested folders", nothing,
         [&](const std::string& site, const fs::path&) {
             write(site + "/deep/er/_part.scss", "$x: 1;");
             write(site + "/deep/er/page.kit", "<!-- @import \"_part.kit\" -->");
             write(site + "/deep/er/_part.kit", "<p>x</p>");
             write(site + "/deep/main.scss", "@import \"er/part\";");
         },
         {"/deep", "/deep/er", "/deep/er/_part.scss", "/deep/er/page.kit", "/deep/er/_part.kit", "/deep/main.scss"},
         {},
         {"/deep/er/_part.kit", "/deep/er/_part.scss", "/deep/er/page.kit", "/deep/main.scss"}},
        {"a file moved in from outside", nothing,
         [&](const std::string& site, const fs::path& outside) {
             write((outside / "moved.js").string(), "import './app.js';");
             fs::rename(outside / "moved.js", site + "/js/moved.js");
         },
         {"/js/moved.js"}, {}, {"/js/moved.js"}},
        {"a folder moved in from outside", nothing,
         [&](const std::string& site, const fs::path& outside) {
             write((outside / "pack/a.scss").string(), "@import \"b/c\";");
             write((outside / "pack/b/_c.scss").string(), "$c: 1;");
             write((outside / "pack/node_modules/x/index.js").string(), "1;");
             fs::rename(outside / "pack", site + "/pack");
         },
         {"/pack", "/pack/a.scss", "/pack/b/_c.scss", "/pack/node_modules"}, {"/pack/node_modules/x/index.js"},
         {"/pack/a.scss", "/pack/b/_c.scss", "/pack/node_modules"}},
        {"a file renamed within the project", nothing,
         [&](const std::string& site, const fs::path&) { fs::rename(site + "/js/app.js", site + "/js/main.js"); },
         {"/js/main.js"}, {"/js/app.js"}, {}, true},
        {"a new partial an existing file imports",
         [&](const std::string& site, const fs::path&) {
             write(site + "/css/style.scss", "@import \"partial\";\n@import \"extra\";\nbody { color: $ink; }");
         },
         [&](const std::string& site, const fs::path&) { write(site + "/css/_extra.scss", "$more: 1;"); },
         {"/css/_extra.scss"}, {}, {"/css/_extra.scss"}},
        {"a file in a skipped folder", nothing,
         [&](const std::string& site, const fs::path&) {
             write(site + "/node_modules/pkg/x.js", "1;");
             write(site + "/build/x.css", "a{}");
         },
         {"/build"}, {"/node_modules/pkg/x.js", "/build/x.css"}, {"/build"}},
        {"a burst of new files: some taken in, the rest left to one refresh", nothing,
         [&](const std::string& site, const fs::path&) {
             for (int i = 0; i < 40; ++i) write(site + "/burst" + std::to_string(i + 10) + ".js", "1;");
         },
         burst, {}, burst, true},
        {"a file created and deleted at once", nothing,
         [&](const std::string& site, const fs::path&) {
             write(site + "/gone.scss", "a{}");
             fs::remove(site + "/gone.scss");
         },
         {}, {"/gone.scss"}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addSite("site" + std::to_string(n++));
        c.prepare(site_, root_ / "outside");
        refresh();
        const int refreshesBefore = started_;
        built_.clear();

        c.act(site_, root_ / "outside");
        waitForChangesBefore("/zz-marker.txt");
        for (const std::string& relative : c.present) EXPECT_NE(item(relative), nullptr) << relative;
        for (const std::string& relative : c.absent) EXPECT_EQ(item(relative), nullptr) << relative;
        if (!c.refreshes) {
            EXPECT_EQ(started_, refreshesBefore) << "taken in without a refresh";
        }
        std::vector<std::string> built = built_;
        std::erase(built, "/zz-marker.txt");
        std::sort(built.begin(), built.end());
        EXPECT_EQ(built, c.built);

        const std::map<std::string, std::string> takenIn = modelOfProject();
        refresh();
        EXPECT_EQ(difference(takenIn, modelOfProject()), "");
        compiler_->stopWatchingFolders({site_});
    }
}

// A large project's configuration file is read ahead, off the main thread,
// for the items taken in next: a new file still gets its entry in the file as the file is
// when the file is taken in, whether the file was read ahead, edited after
// it was, or not read ahead at all.
TEST_F(NewItems, ANewFileGetsItsEntryInTheConfigurationFileAsItIsWhenTakenIn) {
    auto readConfig = [&] {
        std::ifstream in(site_ + "/config.pelorin3");
        std::stringstream text;
        text << in.rdbuf();
        std::optional<Value> config = parseJson(text.str());
        EXPECT_TRUE(config && config->isDictionary() && config->find("files"));
        return config && config->isDictionary() && config->find("files") ? *config : Value(Value::Dictionary{});
    };
    // The file gives the new stylesheet `name` the output style `style`.
    auto giveEntry = [&](const std::string& name, std::int64_t style) {
        Value config = readConfig();
        Value::Dictionary& files = *(*config.dictionaryPtr())["files"].dictionaryPtr();
        Value::Dictionary entry = *files.at("/css/style.scss").dictionaryPtr();
        entry["oS"] = Value(style);
        entry["oAP"] = Value("/css/" + name + ".css");
        files["/css/" + name + ".scss"] = Value(entry);
        // As big as a large project's file: read ahead.
        for (int i = 0; files.size() < 2000; ++i) files["/gone/" + std::to_string(i) + ".scss"] = Value(entry);
        std::ofstream(site_ + "/config.tmp", std::ios::trunc) << writeJson(config);
        fs::rename(site_ + "/config.tmp", site_ + "/config.pelorin3");
    };
    auto readAhead = [&] {
        bool read = false;
        if (!controller_->readSettingsAhead(project_, [&] { read = true; })) return false;
        EXPECT_TRUE(runLoopUntil([&] { return read; }, 30s));
        return true;
    };

    struct Case {
        const char* name;
        bool readAheadFirst;
        bool editedAfterward;
    } cases[] = {
        {"ahead", true, false},
        {"edited", true, true},
        {"unread", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addSite(std::string("site-") + c.name);
        compiler_->stopWatchingFolders({site_});
        settle();
        const Value config = readConfig();
        ASSERT_TRUE(config.find("files") && config.find("files")->find("/css/style.scss"));
        const std::int64_t usual =
            config.find("files")->find("/css/style.scss")->find("oS")->toInteger().value_or(0);
        const std::int64_t first = (usual + 1) % 4, second = (usual + 2) % 4;

        giveEntry(c.name, first);
        if (c.readAheadFirst) {
            EXPECT_TRUE(readAhead());
            EXPECT_FALSE(readAhead()) << "read again while the file stays as it was";
        }
        if (c.editedAfterward) giveEntry(c.name, second);
        write(site_ + "/css/" + c.name + ".scss", "a { b: c; }");
        ASSERT_TRUE(controller_->insertNewItems(project_, site_ + "/css/" + c.name + ".scss").has_value());
        auto* file = dynamic_cast<LPFile*>(item(std::string("/css/") + c.name + ".scss"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->valueForKey("outputStyle").toInteger(),
                  std::optional<std::int64_t>(c.editedAfterward ? second : first));
        settle();
        controller_->forgetSettingsReadAhead();
    }
}

// A new partial that an existing stylesheet imports: the importer is linked
// to it and built again, its output now holding the partial.
TEST_F(NewItems, AnImporterOfANewPartialIsBuiltAgain) {
    addSite("site");
    bridge_->build = true;
    write(site_ + "/css/style.scss", "@import \"partial\";\n@import \"extra\";\nbody { color: $ink; }");
    write(site_ + "/css/_extra.scss", "");
    refresh();
    fs::remove(site_ + "/css/_extra.scss");
    refresh();
    ASSERT_EQ(item("/css/_extra.scss"), nullptr);
    auto* style = dynamic_cast<LPFile*>(item("/css/style.scss"));
    ASSERT_NE(style, nullptr);
    const std::string output = style->outputFullPath().value_or("");
    ASSERT_FALSE(output.empty());
    fs::remove(output);

    write(site_ + "/css/_extra.scss", ".extra { margin: 0; }");
    // The importer may be built before the turns that link the files naming
    // the new partial have run: the wait is for both.
    auto linked = [&] {
        std::vector<std::string> imported;
        for (LPImportLink* link : style->imports()) imported.push_back(pathOf(link->linkedFile()));
        return std::find(imported.begin(), imported.end(), site_ + "/css/_extra.scss") != imported.end();
    };
    ASSERT_TRUE(runLoopUntil(
        [&] {
            std::ifstream in(output);
            std::stringstream css;
            css << in.rdbuf();
            return css.str().find(".extra") != std::string::npos && linked();
        },
        60s));
    EXPECT_TRUE(linked());
}

// A new partial that hundreds of stylesheets import (linked again over
// several turns of the main loop): each of them is linked to it once the
// insertion is over, and the model is busy until then.
TEST_F(NewItems, ANewPartialThatManyFilesImportIsLinkedToEachOfThem) {
    addSite("site");
    const int importers = 300;
    for (int i = 0; i < importers; ++i)
        write(site_ + "/many/s" + std::to_string(i) + ".scss", "@import \"common\";\n.a { b: c; }\n");
    refresh();
    ASSERT_NE(item("/many/s0.scss"), nullptr);

    write(site_ + "/many/_common.scss", "$c: 1;");
    ASSERT_TRUE(
        runLoopUntil([&] { return item("/many/_common.scss") && controller_->queue().isIdle(); }, 60s));
    int linked = 0;
    for (int i = 0; i < importers; ++i) {
        auto* file = dynamic_cast<LPFile*>(item("/many/s" + std::to_string(i) + ".scss"));
        ASSERT_NE(file, nullptr);
        for (LPImportLink* link : file->imports())
            if (pathOf(link->linkedFile()) == site_ + "/many/_common.scss") {
                ++linked;
                break;
            }
    }
    EXPECT_EQ(linked, importers);
}

}  // namespace
}  // namespace pelorin::testing
