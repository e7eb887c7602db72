/*
 * Runs the per-project indexing driver on real folders and checks what ends up in the model.
 * Configuration files are told apart by a marker string: config() puts it in, the driver reads the
 * file, and markerOf() turns the outcome into text. The sequence tests go through the fixture's
 * index(), or call ProjectIndexer::index directly where they need the failure value, and follow
 * the order of steps through callbacks placed in services_. One test indexes in a work context on
 * a second thread, saves, and then looks for the result in the main context.
 */
#include "indexing/ProjectIndexer.h"

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "indexing/IndexingLog.h"
#include "indexing/IndexingTestFixture.h"
#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "model/Entities.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::IndexingTest;

class ProjectIndexerTest : public IndexingTest {};

// The %s is not a printf format: config() finds it by text search and puts the marker in its
// place.
const char* kValidConfig = R"({"settingsFileVersion": "3", "creatorBuild": "999999", "files": {}, "marker": "%s"})";

// The marker goes into the JSON unescaped, so it must hold no quote or backslash. config("v")
// gives a file whose marker field is "v".
std::string config(const std::string& marker) {
    std::string text = kValidConfig;
    text.replace(text.find("%s"), 2, marker);
    return text;
}

// Gives nothing read, settings without a marker, and a marker that is no string a text of their
// own, so that a failed comparison shows which of them happened.
std::string markerOf(const std::optional<Value::Dictionary>& d) {
    if (!d) return "(none)";
    auto it = d->find("marker");
    return it == d->end() ? "(no marker)" : it->second.toString().value_or("?");
}

// A row puts up to three files into one folder and names the winner: the visible name comes first,
// then the hidden one, then the previous version's. A file that does not parse yields to the next,
// as in the second row, where "{ not json" lets "h" through.
TEST_F(ProjectIndexerTest, ConfigurationFileOfAFolderBeingAdded) {
    struct Row {
        const char* visible;
        const char* hidden;
        const char* old;
        const char* expected;
    };
    const Row rows[] = {
        {"v", "h", nullptr, "v"},
        {"{ not json", "h", nullptr, "h"},
        {nullptr, nullptr, "o", "converted o"},
        {"v", nullptr, "o", "v"},
        // The previous version's file passes the same checks as a current
        // one: JSON that does not identify itself is ignored.
        {nullptr, nullptr, R"({"marker": "o"})", "(none)"},
        {nullptr, nullptr, R"({"settingsFileVersion": "2", "creatorBuild": 18000, "marker": "o"})", "(none)"},
        {nullptr, nullptr, nullptr, "(none)"},
    };
    int n = 0;
    setIndexingLogSink([](const std::string&) {});
    for (const Row& row : rows) {
        SCOPED_TRACE(n);
        // Folders f0, f1 and so on keep a row from finding the files of the row before it.
        std::string folder = path("f" + std::to_string(n++));
        fs::create_directories(folder);
        // A null marker leaves the file out, a text starting with a brace is written as it stands,
        // and other text becomes the marker of a valid file.
        auto put = [&](const char* name, const char* marker) {
            if (!marker) return;
            write(folder + "/" + name, marker[0] == '{' ? std::string(marker) : config(marker));
        };
        put("config.pelorin3", row.visible);
        put(".config.pelorin3", row.hidden);
        put("config.pelorin", row.old);
        // The prefix shows whether conversion ran. The third row expects "converted o", but the
        // fourth expects plain "v" although an old file lies beside it: a current file is not
        // converted.
        auto convert = [](const Value::Dictionary& d) -> std::optional<Value::Dictionary> {
            Value::Dictionary out = d;
            out["marker"] = Value("converted " + d.at("marker").toString().value_or(""));
            return out;
        };
        EXPECT_EQ(markerOf(ProjectIndexer::settingsForFolder(folder, convert)), row.expected);
    }
    setIndexingLogSink({});
}

// A named pipe under any of the three names is passed over without waiting
// for a writer.
TEST_F(ProjectIndexerTest, NamedPipesAreNotReadAsConfigurationFiles) {
    setIndexingLogSink([](const std::string&) {});
    for (const char* name : {"config.pelorin3", ".config.pelorin3", "config.pelorin"}) {
        SCOPED_TRACE(name);
        std::string folder = path(std::string("pipe") + name);
        fs::create_directories(folder);
        // Opening a pipe for reading normally blocks until something opens it for writing, and
        // nothing here does. A plain open would therefore hang the test rather than fail the
        // comparison.
        ASSERT_EQ(::mkfifo((folder + "/" + name).c_str(), 0600), 0);
        // This converter accepts whatever it is given, so "(none)" for config.pelorin cannot be
        // the converter's doing.
        auto convert = [](const Value::Dictionary& d) { return std::optional<Value::Dictionary>(d); };
        EXPECT_EQ(markerOf(ProjectIndexer::settingsForFolder(folder, convert)), "(none)");
    }
    setIndexingLogSink({});
}

// Both files are valid and stay in place, so the answer depends on hideConfigFile alone. Changing
// it must affect the next read without indexing in between.
TEST_F(ProjectIndexerTest, RefreshReadsOnlyTheNameTheSettingsChoose) {
    std::string root = path("p");
    write(root + "/config.pelorin3", config("visible"));
    write(root + "/.config.pelorin3", config("hidden"));
    LPProject* project = addProject(root);
    EXPECT_EQ(markerOf(ProjectIndexer::settingsForProject(project)), "visible");
    project->settings()->setHideConfigFile(true);
    EXPECT_EQ(markerOf(ProjectIndexer::settingsForProject(project)), "hidden");
}

TEST_F(ProjectIndexerTest, ConfigurationEntriesSetActionsPathsAndSkippedFolders) {
    std::string root = copyFixture("configured");
    // The settings are read before the project exists, as when a folder is added; the same
    // dictionary then serves both creating the project and indexing it.
    std::optional<Value::Dictionary> settings = ProjectIndexer::settingsForFolder(root);
    ASSERT_TRUE(settings.has_value());
    LPProject* project = addProject(root, false, &*settings);
    ASSERT_TRUE(index(project, &*settings, IndexFlow::project));

    LPFile* main = file(root + "/src/scss/main.scss");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->outputAction(), 0);
    // The abbreviated path starts at the project's root: "/css/site.css" stands for the root
    // followed by "/css/site.css", which is the full path.
    EXPECT_EQ(main->outputAbbreviatedPath(), "/css/site.css");
    EXPECT_EQ(main->outputFullPath(), root + "/css/site.css");
    LPFile* compiled = file(root + "/css/site.css");
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->createdByFile(), main);  // the stylesheet main.scss writes

    LPFile* app = file(root + "/src/js/app.js");
    EXPECT_EQ(app->outputAction(), 1);
    // Missing flags count as 0 and fail the check instead of throwing; the mask ignores the other
    // bits.
    EXPECT_EQ(app->outputFlags().value_or(0) & 1, 1);

    // The skipped folder keeps an item that carries its own settings, while the file two levels
    // below it must have none.
    auto* vendor = dynamic_cast<LPFolder*>(item(root + "/vendor"));
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(vendor->shouldIndex(), false);
    EXPECT_EQ(vendor->outputAction(), 2);
    EXPECT_EQ(item(root + "/vendor/lib/lib.js"), nullptr);

    // Someone else's file points an output outside the project: kept in the
    // model, but a build writes to the automatic path until confirmed.
    LPFile* print = file(root + "/src/scss/print.scss");
    EXPECT_EQ(print->outputAbbreviatedPath(), "/tmp/escaped/print.css");
    // 6 is 2 + 4, so both bits must be set; flags of 2 or 4 alone would fail.
    EXPECT_EQ(print->outputFlags().value_or(0) & 6, 6);
    std::optional<OutputRules::BuildDestination> d = OutputRules::destinationForBuild(print);
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(d->usesAutomaticPath);
    EXPECT_TRUE(ProjectPaths::isInsideOrEqual(d->path, root));
}

TEST_F(ProjectIndexerTest, SequenceStepsCancellationAndExport) {
    std::string root = copyFixture("plain");
    LPProject* project = addProject(root);
    std::vector<std::string> steps;
    // The callbacks record their names as they run, so the vector shows order as well as presence.
    // It is shared by the runs and has to be cleared between them.
    services_.syncManualImportLinks = [&](LPProject&, const Value::Dictionary*) { steps.push_back("manual"); };
    services_.syncBuildSteps = [&](LPProject&, const Value::Dictionary*) { steps.push_back("steps"); };
    services_.exportSettingsFile = [&](LPProject&) {
        steps.push_back("export");
        return true;
    };
    ASSERT_TRUE(index(project));
    EXPECT_EQ(steps, (std::vector<std::string>{"manual", "steps", "export"}));

    steps.clear();
    LPProject* framework = addProject(copyFixture("partials"), true);
    ASSERT_TRUE(index(framework, nullptr, IndexFlow::framework));
    // The export callback is still set here; it is the framework flow that leaves the step out.
    EXPECT_EQ(steps, (std::vector<std::string>{"manual", "steps"}));

    bool cancel = false;
    // Reads the variable at the time of the call, so the controller starts to report cancellation
    // once cancel is set, and keeps doing so in both runs below.
    services_.controllerCancelled = [&] { return cancel; };
    cancel = true;
    std::optional<ProjectIndexer::IndexFailure> failure =
        ProjectIndexer::index(project, IndexFlow::withoutFrameworkLinks, nullptr, services_, [&] { return cancel; });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, ProjectIndexer::IndexError::cancelled);
    EXPECT_EQ(failure->description(), "The operation was cancelled.");

    // Cancelled by the controller during the walk, not by the caller: the
    // walk's own failure.
    failure = ProjectIndexer::index(project, IndexFlow::withoutFrameworkLinks, nullptr, services_, [] { return false; });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, ProjectIndexer::IndexError::filesystemSyncFailed);
}

TEST_F(ProjectIndexerTest, FrameworkLinks) {
    LPProject* a = addProject(copyFixture("plain", "a"));
    LPProject* b = addProject(copyFixture("plain", "b"));
    LPProject* f1 = addProject(copyFixture("partials", "f1"), true);
    LPProject* f2 = addProject(copyFixture("partials", "f2"), true);
    ProjectIndexer::linkToEverything(f2, *context_);
    // One link each for a, b, f1 and f2 makes 4. Frameworks own links to frameworks, but f2 gets
    // none to the projects, or its own count would be above 1.
    EXPECT_EQ(context_->fetchAll("LPProjectFrameworkLink").size(), 4u);
    EXPECT_EQ(a->frameworkLinks().size(), 1u);
    EXPECT_EQ(b->frameworkLinks()[0]->framework(), f2);
    EXPECT_EQ(f1->frameworkLinks().size(), 1u);
    EXPECT_EQ(f2->frameworkLinks().size(), 1u);

    LPProject* c = addProject(copyFixture("plain", "c"));
    ProjectIndexer::linkToAllFrameworks(c, *context_);
    // Two frameworks exist, so c ends with 2 links; the projects a and b add none.
    EXPECT_EQ(c->frameworkLinks().size(), 2u);
}

TEST_F(ProjectIndexerTest, MakeProjectPlacesItLastInItsGroup) {
    std::string root = copyFixture("plain");
    ProjectIndexer::MadeProject first = ProjectIndexer::makeProject(root, false, *context_, {"one"});
    // Adding the same folder again succeeds, since makeProject does not look for duplicates; that
    // check belongs to the caller. The second project is placed after the first, at index 1.
    ProjectIndexer::MadeProject second = ProjectIndexer::makeProject(root, false, *context_);
    ASSERT_FALSE(first.failure || second.failure);
    EXPECT_EQ(first.project->sortIndex(), 0);
    EXPECT_EQ(second.project->sortIndex(), 1);
    EXPECT_EQ(first.project->displayValue(), "plain");
    EXPECT_EQ(first.project->iconImageName(), "one");
    EXPECT_EQ(second.project->iconImageName(), "brackets_gray");
    LPProjectRootFolder* r = first.project->rootFolder();
    EXPECT_EQ(r->inputAbbreviatedPath(), "/");
    EXPECT_EQ(r->valid(), true);
    EXPECT_EQ(r->parentProject(), first.project);

    setIndexingLogSink([](const std::string&) {});
    ProjectIndexer::MadeProject missing = ProjectIndexer::makeProject(path("nowhere"), false, *context_);
    ASSERT_TRUE(missing.failure.has_value());
    EXPECT_EQ(missing.failure->error, ProjectIndexer::IndexError::bookmarkUnavailable);
    // Without a group there is no place in the sidebar. This case comes last because the calls
    // above need a group, and it uses the existing folder again so that the bookmark is not what
    // fails.
    for (ManagedObject* g : context_->fetchAll("LPGroup")) context_->deleteObject(g);
    context_->processPendingChanges();
    ProjectIndexer::MadeProject orphan = ProjectIndexer::makeProject(root, true, *context_);
    setIndexingLogSink({});
    ASSERT_TRUE(orphan.failure.has_value());
    EXPECT_EQ(orphan.failure->error, ProjectIndexer::IndexError::groupMissing);
}

TEST_F(ProjectIndexerTest, RefreshInAWorkContextOnAnotherThread) {
    std::string root = copyFixture("partials");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    // Indexing twice before counting makes the baseline that of a project already settled, so the
    // later count shows the new file's effect alone.
    ASSERT_TRUE(index(project));
    std::size_t links = project->memberImportLinks().size();
    // The worker gets the identifier, not the pointer, and looks up its own copy: an entity
    // belongs to the context it came from.
    ObjectID id = project->objectID();
    write(root + "/js/extra.js", "import './helper.js';\n");

    std::unique_ptr<ObjectContext> work = context_->makeWorkContext();
    std::optional<ProjectIndexer::IndexFailure> failure;
    bool saved = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        LPProject* copy = work->objectWithID<LPProject>(id);
        failure = ProjectIndexer::index(copy, IndexFlow::withoutFrameworkLinks, nullptr, services_, [] { return false; });
        saved = work->save();
        // Set last, after the two plain variables. The main thread reads those after join(), which
        // makes the worker's writes visible to it.
        done = true;
    });
    // Keeps this thread's loop running while the worker indexes. A timeout is an EXPECT, not an
    // ASSERT, so that join() is still reached; destroying a joinable thread would end the process.
    EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    worker.join();
    EXPECT_FALSE(failure.has_value());
    EXPECT_TRUE(saved);
    LPFile* extra = file(root + "/js/extra.js");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(importPaths(extra), std::vector<std::string>{root + "/js/helper.js"});
    // The new file has one import, so exactly one link is added: the refresh neither repeats nor
    // drops the earlier ones.
    EXPECT_EQ(project->memberImportLinks().size(), links + 1);
}

TEST(ProjectIndexerIcons, RandomIconNameStaysWithinTheLimit) {
    EXPECT_EQ(ProjectIndexer::randomIconName({}, 25), "brackets_gray");
    std::vector<std::string> names;
    names.reserve(40);
    for (int i = 0; i < 40; ++i) names.push_back("icon" + std::to_string(i));
    // With 40 names and a limit of 25, a single draw that ignored the limit could pass by luck;
    // 200 draws in a row practically cannot. substr(4) cuts off "icon" and leaves the number.
    for (int i = 0; i < 200; ++i) {
        std::string name = ProjectIndexer::randomIconName(names, 25);
        EXPECT_LT(std::stoi(name.substr(4)), 25);
    }
    std::vector<std::string> three{"a", "b", "c"};
    // A limit above the length of the list must not lead past its end.
    std::string pick = ProjectIndexer::randomIconName(three, 25);
    EXPECT_TRUE(pick == "a" || pick == "b" || pick == "c");
}

}  // namespace
}  // namespace pelorin
