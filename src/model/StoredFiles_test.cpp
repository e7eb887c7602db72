// A data file and a configuration file written by an earlier build
// (testdata/model/written-before-renames) must read and write back
// unchanged: the names a file stores (entity names, attribute and table
// names, configuration keys) do not follow the C++ names of the classes.
//
// The fixtures are made by the disabled case WrittenBeforeRenames.
// DISABLED_RegenerateTheFixtures; run it on purpose only, when a change of
// the stored forms is meant (the filter on one line):
//   build/src/model/model_tests --gtest_also_run_disabled_tests
//       --gtest_filter='WrittenBeforeRenames.DISABLED_RegenerateTheFixtures'
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "model/BuildSteps.h"
#include "model/ConfigFileKeyTables.h"
#include "model/ConfigFileRepresentation.h"
#include "model/ConfigFileWriter.h"
#include "model/Entities.h"
#include "model/HookSync.h"
#include "model/ModelStore.h"
#include "model/ProjectConfigFile.h"
#include "model/SettingsSyncer.h"
#include "model/UserLanguages.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// The folder belongs to the test data, and the regenerating case writes into it. The reading tests
// work on copies.
fs::path fixtureFolder() { return fs::path(PELORIN_TESTDATA_DIR) / "model" / "written-before-renames"; }
// The name in the fixture folder; SetUp copies the file under the name "config.pelorin3".
constexpr const char* kConfigFileName = "site.config.pelorin3";
// These roots are plain text in the model. Nothing here creates such folders, so the tests do not
// depend on the machine's file system.
constexpr const char* kSiteRoot = "/srv/pelorin-fixture/site";
constexpr const char* kHandbookRoot = "/srv/pelorin-fixture/handbook";
// Fixed ids, by which the tests find the two projects again after the store is opened.
constexpr const char* kSiteUUID = "3F1C2A9E-6B0D-4E57-9C1A-52D8E0B7A411";
constexpr const char* kHandbookUUID = "A70E5C3B-1D92-4F6A-8E24-C9B1D0F3E562";

// Binary mode keeps line ends as they are, which a comparison byte for byte needs. A file that
// cannot be opened gives an empty string, so callers check for that.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- Making the fixtures ------------------------------------------------------

struct ProjectBuilder {
    // Builds one project in a context, together with its root folder, settings, items and links.
    // Items are named by their path below the root, with a leading "/". The constructor must have
    // run in full before items are added, because it registers the root under "/", and a folder
    // must be added before anything inside it. The objects belong to the context; the builder
    // keeps plain pointers.
    ObjectContext& context;
    LPProject* project = nullptr;
    std::string root;
    // Items by path relative to the root, the root folder itself included. It serves to find
    // parents and to count the items.
    std::map<std::string, LPFilesystemItem*> items;

    ProjectBuilder(ObjectContext& c, const std::string& uuid, const std::string& name,
                   const std::string& rootPath)
        : context(c), root(rootPath) {
        project = c.insert<LPProject>();
        project->setUuid(uuid);
        project->setEnabled(true);
        project->setDisplayValue(name);
        // A fixed date instead of the current time, so that making the fixtures again gives the
        // same value.
        project->setCreationDate(Date{788918400.0});
        auto* folder = c.insert<LPProjectRootFolder>();
        folder->setInputFullPath(rootPath);
        folder->setInputFilename(fs::path(rootPath).filename().string());
        folder->setInputAbbreviatedPath(std::string("/"));
        folder->setFileType(LPFileTypeFolder);
        folder->setShouldIndex(true);
        folder->setIsExpanded(true);
        folder->setValid(true);
        folder->setParentProject(project);
        project->setRootFolder(folder);
        // Lets parentOf find the root for items at the top level.
        items["/"] = folder;
        // No configuration and empty user defaults: the settings come from the shipped defaults
        // alone, whatever the user of the machine has chosen.
        SettingsSyncer::populateSettingsEntity(*project, nullptr, Value::Dictionary(),
                                               SettingsSyncer::canonicalDefaults());
    }

    // Finds the parent by cutting off the last part: "/src/styles" gives "/src", and "/src" gives
    // "/". at() throws when the parent was not added before, so a wrong order fails at once.
    LPFilesystemItem* parentOf(const std::string& path) {
        const std::string parent = fs::path(path).parent_path().string();
        return items.at(parent.empty() ? "/" : parent);
    }
    // Sets what folders and files have in common. For "/src" in the first project the full path
    // becomes "/srv/pelorin-fixture/site/src", while the abbreviated path stays "/src".
    void place(LPFilesystemItem* item, const std::string& path) {
        item->setInputFullPath(root + path);
        item->setInputFilename(fs::path(path).filename().string());
        item->setInputAbbreviatedPath(path);
        item->setValid(true);
        item->setParentItem(parentOf(path));
        item->setParentProject(project);
        // Registered last, so the item can now be the parent of others. A second item with the
        // same path would take the place of the first in the map.
        items[path] = item;
    }
    LPFolder* folder(const std::string& path, bool expanded = false) {
        auto* f = context.insert<LPFolder>();
        place(f, path);
        f->setFileType(LPFileTypeFolder);
        f->setShouldIndex(true);
        f->setIsExpanded(expanded);
        return f;
    }
    // A file of the entity's kind, its options seeded from the project's
    // language defaults as indexing seeds them.
    template <class T>
    T* file(const std::string& path, OutputAction action, const std::string& output = {}) {
        T* f = context.insert<T>();
        place(f, path);
        // The file type is looked up by entity name, so it agrees with the class given as T; a
        // kind without a specification counts as other.
        const FileKindSpec* kind = fileKindSpec(T::entityName());
        f->setFileType(kind ? kind->fileType : LPFileTypeOther);
        f->setIsLeaf(true);
        f->setOutputAction(action);
        // Without an output path both output attributes stay unset, as for the partials that are
        // ignored.
        if (!output.empty()) {
            f->setOutputAbbreviatedPath(output);
            f->setOutputFullPath(root + output);
        }
        context.processPendingChanges();
        // No entry of a configuration file is passed here. The reading test calls the same
        // function with an entry.
        applyTypeSpecificSettings(*f, nullptr);
        return f;
    }
    // Makes the link by which one file imports another. The raw import text is set for links that
    // stand in the source and left unset for a link made in the app.
    LPImportLink* link(LPFile* base, LPFile* linked, bool createdInApp, const std::string& raw = {}) {
        auto* l = context.insert<LPImportLink>();
        l->setBaseFile(base);
        l->setLinkedFile(linked);
        l->setParentProject(project);
        l->setCreatedInApp(createdInApp);
        l->setType(std::int64_t{0});
        if (!raw.empty()) l->setRawImportPathInBaseFile(raw);
        return l;
    }
};

// The sort index is given by the caller and not counted, so each group needs its own.
LPGroup* makeGroup(ObjectContext& c, const std::string& name, GroupType type, std::int64_t index,
                   bool expanded) {
    auto* g = c.insert<LPGroup>();
    g->setDisplayValue(name);
    g->setGroupType(type);
    g->setSortIndex(index);
    g->setIsExpanded(expanded);
    return g;
}

// Two projects with files of many kinds, options changed from their
// defaults, hooks, build steps, a user language and a group of the user's.
void buildFixtureModel(ObjectContext& c) {
    // The three groups have different types, and each project goes into a different one, so a
    // mixed-up group or type shows when the store is read.
    LPGroup* projects = makeGroup(c, "Projects", GroupType::projects, 0, true);
    makeGroup(c, "Frameworks", GroupType::frameworks, 1, false);
    LPGroup* clients = makeGroup(c, "Client Work", GroupType::custom, 2, false);

    ProjectBuilder site(c, kSiteUUID, "Harbour Site", kSiteRoot);
    LPProject* p = site.project;
    p->setParentGroup(clients);
    p->setDisplayValueWasSetByUser(true);
    p->setIconImageName(std::string("brackets_blue"));
    p->setIconImageWasSetByUser(true);
    // The value has a fraction, so a store that kept whole numbers would be noticed.
    p->setLastBuiltDate(Date{789004800.5});
    p->setSortIndex(std::int64_t{0});
    LPProjectSettings* settings = p->settings();
    settings->setBuildFolderActive(true);
    settings->setBuildFolderName(std::string("dist"));
    settings->setSourceFolderName(std::string("src"));
    // Another real number with a fraction, this time in the settings entity.
    settings->setBrowserRefreshDelay(0.25);
    settings->setSkippedFoldersString(std::string("node_modules,.git,vendor"));
    settings->setEnvironmentVariableEntries(std::vector<std::string>{"SITE_ENV=staging", "API_BASE=/api"});
    UserLanguages::makeUserLanguage("njk", *p);

    // Parents before children, as parentOf demands.
    site.folder("/src", true);
    site.folder("/src/styles", true);
    site.folder("/src/styles/partials");
    site.folder("/src/scripts");
    site.folder("/src/pages");
    site.folder("/images");
    site.folder("/data");

    // From here on, options are set by hand after file() has seeded the defaults. Each assignment
    // puts a chosen value into the row, which the reading tests can then tell from a default.
    auto* scss = site.file<LPFileSCSS>("/src/styles/main.scss", OutputAction::process, "/dist/css/main.css");
    scss->setOutputStyle(SassOutputStyle::compressed);
    scss->setSourceMapStyle(EnvironmentalBool::developmentOnly);
    scss->setShouldRunAutoprefixer(true);
    // An ignored partial without an output. It is kept in a variable because a link refers to it
    // below.
    auto* vars = site.file<LPFileSCSS>("/src/styles/partials/_vars.scss", OutputAction::ignore);
    auto* sass =
        site.file<LPFileSASS>("/src/styles/legacy.sass", OutputAction::process, "/dist/css/legacy.css");
    sass->setOutputStyle(SassOutputStyle::expanded);
    auto* less =
        site.file<LPFileLESS>("/src/styles/theme.less", OutputAction::process, "/dist/css/theme.css");
    less->setOutputStyle(LessOutputStyle::minified);
    less->setStrictUnits(true);
    auto* styl =
        site.file<LPFileSTYLUS>("/src/styles/print.styl", OutputAction::process, "/dist/css/print.css");
    styl->setOutputStyle(StylusOutputStyle::compressed);
    styl->setImportCSS(true);
    auto* kit = site.file<LPFileKIT>("/src/pages/index.kit", OutputAction::process, "/dist/index.html");
    kit->setShouldRunCacheBuster(true);
    auto* header = site.file<LPFileKIT>("/src/pages/_header.kit", OutputAction::ignore);
    auto* pug = site.file<LPFilePUG>("/src/pages/contact.pug", OutputAction::process, "/dist/contact.html");
    pug->setOutputStyle(PugOutputStyle::compact);
    auto* ts = site.file<LPFileTS>("/src/scripts/app.ts", OutputAction::process, "/dist/js/app.js");
    ts->setBundleFormat(BundleFormat::esm);
    ts->setSourceMapStyle(EnvironmentalBool::always);
    ts->setRemoveComments(true);
    auto* js = site.file<LPFileJS>("/src/scripts/vendor.js", OutputAction::process, "/dist/js/vendor.min.js");
    js->setMinifierStyle(EnvironmentalBool::productionOnly);
    js->setTranspilerStyle(JSTranspilerStyle::babel);
    auto* json = site.file<LPFileJSON>("/data/site.json", OutputAction::process, "/dist/data/site.json");
    json->setOutputStyle(JSONOutputStyle::minified);
    json->setOrderOutput(true);
    auto* png = site.file<LPFilePNG>("/images/logo.png", OutputAction::copy, "/dist/images/logo.png");
    png->setOptimizerType(std::int64_t{1});
    png->setQuality(std::int64_t{80});
    auto* jpg = site.file<LPFileJPG>("/images/harbour.jpg", OutputAction::copy, "/dist/images/harbour.jpg");
    jpg->setQuality(std::int64_t{72});
    site.file<LPFileSVG>("/images/mark.svg", OutputAction::copy, "/dist/images/mark.svg");
    auto* preset = c.insert<LPWebpPreset>();
    const Value::Dictionary& canonical = SettingsSyncer::canonicalDefaults();
    // The preset is first filled from the shipped template, if there is one, so that attributes
    // not named here have values too. The assignments below have to follow, because they replace
    // what the template set.
    if (auto it = canonical.find("webpPresetCanonicalTemplate");
        it != canonical.end() && it->second.dictionaryPtr())
        populateWebpPreset(*preset, nullptr, nullptr, *it->second.dictionaryPtr());
    preset->setName(std::string("Photos"));
    preset->setUuidString(std::string("B3C4D5E6-F708-4192-A3B4-C5D6E7F80912"));
    preset->setLossless(false);
    preset->setParentProjectSettings(settings);
    auto* webp = site.file<LPFileWEBP>("/images/hero.webp", OutputAction::copy, "/dist/images/hero.webp");
    // The same id as the preset above: the file refers to its preset by uuid and not through a
    // relation.
    webp->setOptimizationPresetUUID(std::string("B3C4D5E6-F708-4192-A3B4-C5D6E7F80912"));
    // The extension matches the user language made above, but the file is stored as the entity for
    // other files.
    site.file<LPFileOTHER>("/src/pages/footer.njk", OutputAction::ignore);

    // Two links with the text of the import in the source, then one made in the app without such
    // text. Both forms are thus in the store.
    site.link(scss, vars, false, "partials/vars");
    site.link(kit, header, false, "_header.kit");
    site.link(ts, js, true);

    LPHook* hook = HookSync::makeHook(*p);
    hook->setName(std::string("Deploy to staging"));
    hook->setScriptSourceString(std::string("rsync -a dist/ staging:/var/www/site/"));
    hook->setUuidString(std::string("0C4E8D21-77A3-4B6F-9E0D-3A5B6C7D8E9F"));
    // The default step is installed first, and the script step then gets index 1 behind it. The
    // reading test relies on this when it looks for the script in the second step.
    BuildSteps::installDefaultBuildStep(*p);
    LPBuildStep* script = BuildSteps::makeBuildStep(BuildSteps::runScript, *p, 1);
    script->setName(std::string("Copy fonts"));
    script->setUuidString(std::string("6D2B9F10-4A7E-4C38-B5D1-E8F0A2C4B6D8"));
    script->userScript()->setScriptSourceString(std::string("cp -R src/fonts dist/fonts"));
    script->userScript()->setUuidString(std::string("91A3C5E7-0B2D-4F68-8A1C-3E5F7B9D1F2A"));
    // The default step is found as the one that is not the script step. It gets a fixed uuid, so
    // the fixture does not change each time it is made.
    for (LPBuildStep* step : p->buildSteps()) {
        if (step != script) step->setUuidString(std::string("E4F60818-2A3C-4D5E-9F60-718293A4B5C6"));
    }
    // The map holds the root folder, 7 folders and 16 files, so the count is 24. The counts below
    // are written in by hand.
    p->setCountAllItems(static_cast<std::int64_t>(site.items.size()));
    p->setCountStylesheets(std::int64_t{5});
    p->setCountScripts(std::int64_t{2});
    p->setCountPages(std::int64_t{4});
    p->setCountImages(std::int64_t{3});

    // A second, smaller project in another group. It shows that the items and steps of two
    // projects in one store are kept apart.
    ProjectBuilder book(c, kHandbookUUID, "Handbook", kHandbookRoot);
    book.project->setParentGroup(projects);
    book.project->setIconImageName(std::string("brackets_gray"));
    book.project->setSortIndex(std::int64_t{0});
    book.folder("/chapters", true);
    // Two folder levels, so the file inside has a chain of parents that the reading test can
    // follow up to the root.
    book.folder("/chapters/part-one");
    auto* md = book.file<LPFileMARKDOWN>("/chapters/part-one/intro.md", OutputAction::process,
                                         "/chapters/part-one/intro.html");
    md->setEnableFootnotes(true);
    md->setOutputStyle(MarkdownOutputStyle::fragment);
    book.file<LPFileMARKDOWN>("/README.md", OutputAction::ignore);
    book.file<LPFileCSS>("/chapters/book.css", OutputAction::process, "/chapters/book.min.css");
    BuildSteps::installDefaultBuildStep(*book.project);
    for (LPBuildStep* step : book.project->buildSteps()) {
        step->setUuidString(std::string("5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D"));
    }
    // Settles the changes of both projects before the caller saves.
    c.processPendingChanges();
}

// Searches through all projects and gives null when none has the uuid; callers assert that the
// result is not null.
LPProject* projectWithUUID(ObjectContext& c, const std::string& uuid) {
    for (ManagedObject* o : c.fetchAll("LPProject")) {
        auto* p = static_cast<LPProject*>(o);
        if (p->uuid() == uuid) return p;
    }
    return nullptr;
}

// The text the project would have as its configuration file. Making, comparing and writing all go
// through this function, so they use the same form.
std::string configFileText(const LPProject& project) {
    return ConfigFileWriter::text(Value(projectConfigFileRepresentation(project)));
}

TEST(WrittenBeforeRenames, DISABLED_RegenerateTheFixtures) {
    // The store is built in a temporary folder and copied at the end, so the fixture folder
    // receives just the finished data file.
    pelorin::testing::TempFolder folder{"pelorin-written-before-renames"};
    // Declared outside the block, so it outlives the context that is given its address.
    NotificationCenter center;
    {
        ModelStore store(folder.path());
        auto context = store.makeMainContext(store.openCoordinator());
        context->setNotificationCenter(&center);
        buildFixtureModel(*context);
        ASSERT_TRUE(context->save());
        LPProject* site = projectWithUUID(*context, kSiteUUID);
        ASSERT_NE(site, nullptr);
        // Creates the folder when it is missing and does nothing when it already exists.
        fs::create_directories(fixtureFolder());
        std::ofstream(fixtureFolder() / kConfigFileName, std::ios::binary) << configFileText(*site);
        // The context goes before the store, and both before the copy. While a connection is open,
        // part of the data may still be in the journal and the copied file would lack it.
        context.reset();
        store.reset();
    }
    // The last connection closed folds the journal into the file.
    fs::copy_file(folder.path() / ModelStore::dataFileName, fixtureFolder() / ModelStore::dataFileName,
                  fs::copy_options::overwrite_existing);
}

// --- Reading them back --------------------------------------------------------

// What a store file holds, independent of how SQLite laid it out: every
// schema entry, then every table's rows in key order, each value with its
// storage class. The header's counters (file change counter, the version
// number written with it) change with every write and are left out.
std::string storeContent(const fs::path& path) {
    // Opened read-only, so taking the content cannot change the file under test.
    sqlite3* db = nullptr;
    std::ostringstream out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, so it has to be closed
        // here as well; closing a null pointer does nothing.
        sqlite3_close(db);
        return "unreadable";
    }
    // Runs a statement and calls row for each result row. A statement that cannot be prepared puts
    // its message into the text, and the rest is still read.
    auto each = [&](const std::string& sql, auto&& row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            out << "cannot read: " << sql << ": " << sqlite3_errmsg(db) << "\n";
            return;
        }
        while (sqlite3_step(s) == SQLITE_ROW) row(s);
        // Each statement is released here, because sqlite3_close refuses to close a connection
        // that still has open statements.
        sqlite3_finalize(s);
    };
    auto text = [](sqlite3_stmt* s, int column) {
        const unsigned char* t = sqlite3_column_text(s, column);
        // SQLite gives a null pointer for NULL, as for the sql column of an index it made by
        // itself. A std::string must not be built from that.
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("NULL");
    };
    // The user version lies in the file's header and not in a table, so it is asked for
    // separately.
    each("PRAGMA user_version",
         [&](sqlite3_stmt* s) { out << "user_version " << sqlite3_column_int(s, 0) << "\n"; });
    std::vector<std::string> tables;
    // Sorting by type and name makes the text independent of the order in which the entries were
    // created. Table names are collected here and their rows read afterwards.
    each("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", [&](sqlite3_stmt* s) {
        out << text(s, 0) << " " << text(s, 1) << " on " << text(s, 2) << ": " << text(s, 3) << "\n";
        if (text(s, 0) == "table") tables.push_back(text(s, 1));
    });
    for (const std::string& table : tables) {
        out << "rows of " << table << "\n";
        // Quoted, so a table name that is also an SQL keyword still works.
        std::string quoted = "\"" + table + "\"";
        each("SELECT * FROM " + quoted + " ORDER BY 1, 2, 3", [&](sqlite3_stmt* s) {
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                out << (i ? " | " : "  ") << sqlite3_column_name(s, i) << "=";
                // The type is asked for before the value is fetched, because fetching a column as
                // another type can convert it and make the answer meaningless.
                switch (sqlite3_column_type(s, i)) {
                    case SQLITE_NULL:
                        out << "NULL";
                        break;
                    case SQLITE_INTEGER:
                        // The letter in front marks the storage class: the integer 1 gives i1, the
                        // real 1.0 gives r1 and the text 1 gives t'1'. A column that changed its
                        // class shows even when its value looks the same.
                        out << "i" << sqlite3_column_int64(s, i);
                        break;
                    case SQLITE_FLOAT: {
                        std::ostringstream real;
                        // 17 significant digits are enough to tell any two doubles apart. A
                        // refresh delay of 0.25 gives r0.25. The separate stream keeps this
                        // precision away from the rest of the text.
                        real.precision(17);
                        real << sqlite3_column_double(s, i);
                        out << "r" << real.str();
                        break;
                    }
                    case SQLITE_TEXT:
                        out << "t'" << text(s, i) << "'";
                        break;
                    default: {
                        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
                        // The length followed by each byte as a number: the bytes 1, 2 and 255
                        // give b3:1,2,255, with a comma at the end. For an empty blob SQLite
                        // returns a null pointer, but the length is 0 and the loop does not touch
                        // it.
                        out << "b" << sqlite3_column_bytes(s, i) << ":";
                        for (int b = 0; b < sqlite3_column_bytes(s, i); ++b) out << int(bytes[b]) << ",";
                    }
                }
            }
            out << "\n";
        });
    }
    sqlite3_close(db);
    return out.str();
}

// Writes every attribute that holds a value anew (cleared and set again), so
// that a save rewrites each object's whole row from what the model read.
std::size_t touchEveryObject(ObjectContext& c) {
    std::size_t touched = 0;
    for (const EntityDescription* entity : c.model().entities()) {
        // Derived entities are skipped, since fetching a base entity also brings the objects of
        // the entities derived from it. Otherwise such objects would be handled twice.
        if (entity->parent()) continue;
        for (ManagedObject* o : c.fetchAll(*entity)) {
            // The attributes come from the object's own entity and not from the one fetched, so
            // those a derived entity adds are included.
            for (const AttributeDescription* a : o->entity().attributes()) {
                // A copy that has to be taken before the attribute is cleared, since it is what
                // gets written back.
                const Value value = o->valueForKey(a->name);
                // An attribute without a value is left alone, so a NULL in the store remains a
                // NULL.
                if (value.isNull()) continue;
                EXPECT_TRUE(o->setValueForKey(a->name, Value())) << o->entity().name() << "." << a->name;
                EXPECT_TRUE(o->setValueForKey(a->name, value)) << o->entity().name() << "." << a->name;
            }
            // Counts objects and not attributes, including an object that has no value set at all.
            ++touched;
        }
    }
    c.processPendingChanges();
    return touched;
}

// Gives each test its own copy of both fixture files in a temporary folder, so tests may save and
// overwrite without touching the originals.
class WrittenBeforeRenamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = folder.path();
        fs::copy_file(fixtureFolder() / ModelStore::dataFileName, dir / ModelStore::dataFileName);
        fs::copy_file(fixtureFolder() / kConfigFileName, dir / "config.pelorin3");
    }
    pelorin::testing::TempFolder folder{"pelorin-written-before-renames"};
    fs::path dir;
    // A member of the fixture, so it outlives the contexts the tests create locally and connect to
    // it.
    NotificationCenter center;
};

// Opens the old store, checks that each object has its entity, values and relations, then rewrites
// the rows and compares the whole content. The first part finds names that no longer match when
// reading, the second finds those that changed when writing.
TEST_F(WrittenBeforeRenamesTest, TheStoreReadsAndSavesWithItsContentUnchanged) {
    // Taken before the store is opened, so anything that opening alone changes would show in the
    // comparison at the end.
    const std::string before = storeContent(dir / ModelStore::dataFileName);
    ASSERT_NE(before, "unreadable");
    {
        ModelStore store(dir);  // stamps no creator build
        // Asked before a context is made, so an incompatible model ends the test here and not with
        // confusing failures further on.
        ASSERT_TRUE(store.storeIsCompatibleWithCurrentModel());
        auto context = store.makeMainContext(store.openCoordinator());
        context->setNotificationCenter(&center);

        // Every object comes back as the entity it was written as.
        std::map<std::string, std::size_t> counts;
        for (const EntityDescription* entity : context->model().entities()) {
            if (entity->parent()) continue;
            // Counts by the object's own entity. A file that came back as its base entity would be
            // missing from its own count.
            for (ManagedObject* o : context->fetchAll(*entity)) ++counts[o->entity().name()];
        }
        // The numbers follow from buildFixtureModel. The folders are 7 in the first project and 2
        // in the second, which gives 9; the build steps are 2 and 1, which gives 3.
        const std::map<std::string, std::size_t> expected = {
            {"LPBuildStep", 3},       {"LPFileCSS", 1},
            {"LPFileJPG", 1},         {"LPFileJS", 1},
            {"LPFileJSON", 1},        {"LPFileKIT", 2},
            {"LPFileLESS", 1},        {"LPFileMARKDOWN", 2},
            {"LPFileOTHER", 1},       {"LPFilePNG", 1},
            {"LPFilePUG", 1},         {"LPFileSASS", 1},
            {"LPFileSCSS", 2},        {"LPFileSTYLUS", 1},
            {"LPFileSVG", 1},         {"LPFileTS", 1},
            {"LPFileWEBP", 1},        {"LPFolder", 9},
            {"LPGroup", 3},           {"LPHook", 1},
            {"LPImportLink", 3},      {"LPLanguageDefaultsUSER", 1},
            {"LPProject", 2},         {"LPProjectRootFolder", 2},
            {"LPProjectSettings", 2}, {"LPPurgeCSSSettings", 2},
            {"LPUserScript", 1},
        };
        // For a name that did not occur, the lookup yields 0, so the check fails with that name
        // and does not throw.
        for (const auto& [name, count] : expected) EXPECT_EQ(counts[name], count) << name;
        // The language defaults are created while the settings are filled, so no exact number is
        // fixed here.
        EXPECT_GT(counts["LPLanguageDefaultsSASS"], 0u);
        EXPECT_EQ(counts["LPWebpPreset"], 1u);

        LPProject* site = projectWithUUID(*context, kSiteUUID);
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(site->displayValue(), "Harbour Site");
        EXPECT_EQ(site->iconImageName(), "brackets_blue");
        ASSERT_NE(site->parentGroup(), nullptr);
        EXPECT_EQ(site->parentGroup()->displayValue(), "Client Work");
        // The fallback differs from the expected value, so an attribute that was not read cannot
        // pass the check. The other checks with a fallback below work the same way.
        EXPECT_EQ(site->parentGroup()->groupTypeOr(GroupType::projects), GroupType::custom);
        EXPECT_EQ(site->rootFolder()->inputFullPath(), kSiteRoot);
        EXPECT_EQ(site->settings()->buildFolderName(), "dist");
        ASSERT_EQ(site->settings()->languageDefaultsUserDefined().size(), 1u);
        EXPECT_EQ(site->settings()->languageDefaultsUserDefined()[0]->fileExtension(), "njk");
        // The size is asserted first, because the next line indexes the second element.
        ASSERT_EQ(site->buildSteps().size(), 2u);
        EXPECT_EQ(site->buildSteps()[1]->userScript()->scriptSourceString(), "cp -R src/fonts dist/fonts");
        ASSERT_EQ(site->hooks().size(), 1u);
        EXPECT_TRUE(site->hooks()[0]->predicate().has_value());

        // Looking up a path that is missing gives a null pointer. The dynamic_cast keeps it null,
        // and the assertions then report it.
        std::map<std::string, LPFilesystemItem*> byPath;
        for (LPFilesystemItem* item : site->memberItems())
            byPath[item->inputAbbreviatedPath().value_or("")] = item;
        auto* scss = dynamic_cast<LPFileSCSS*>(byPath["/src/styles/main.scss"]);
        ASSERT_NE(scss, nullptr);
        EXPECT_EQ(scss->fileType(), LPFileTypeSCSS);
        EXPECT_EQ(scss->outputStyleOr(SassOutputStyle::nested), SassOutputStyle::compressed);
        // The expected value is developmentOnly and both fallbacks are never, so an unread
        // attribute would be noticed.
        EXPECT_EQ(scss->sourceMapStyleOr(EnvironmentalBool::never, EnvironmentalBool::never),
                  EnvironmentalBool::developmentOnly);
        EXPECT_EQ(scss->outputFullPath(), std::string(kSiteRoot) + "/dist/css/main.css");
        ASSERT_EQ(scss->imports().size(), 1u);
        // Compares the objects themselves: the link must lead to the very item found under that
        // path, not to an equal one.
        EXPECT_EQ(scss->imports()[0]->linkedFile(), byPath["/src/styles/partials/_vars.scss"]);
        auto* ts = dynamic_cast<LPFileTS*>(byPath["/src/scripts/app.ts"]);
        ASSERT_NE(ts, nullptr);
        EXPECT_EQ(ts->bundleFormatOr(BundleFormat::none), BundleFormat::esm);
        // The link made in the app from app.ts to vendor.js; its mark must have survived beside
        // the links taken from source text.
        ASSERT_EQ(ts->imports().size(), 1u);
        EXPECT_EQ(ts->imports()[0]->createdInApp(), true);
        EXPECT_NE(dynamic_cast<LPFilePNG*>(byPath["/images/logo.png"]), nullptr);
        EXPECT_EQ(byPath["/images/harbour.jpg"]->outputActionOr(OutputAction::process), OutputAction::copy);

        LPProject* book = projectWithUUID(*context, kHandbookUUID);
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(book->parentGroup()->groupTypeOr(GroupType::custom), GroupType::projects);
        // Three steps up from the file: part-one, chapters and then the root folder. It stays
        // false if the file itself is not found, so the check below covers that as well.
        bool nested = false;
        for (LPFilesystemItem* item : book->memberItems()) {
            if (item->inputAbbreviatedPath() == "/chapters/part-one/intro.md") {
                nested = item->parentItem() && item->parentItem()->parentItem() &&
                         item->parentItem()->parentItem()->parentItem() == book->rootFolder();
            }
        }
        EXPECT_TRUE(nested);

        // Without this the save would have little to write, and the comparison below would prove
        // nothing about writing.
        EXPECT_GT(touchEveryObject(*context), 0u);
        ASSERT_TRUE(context->save());
        // Context first, then store, so that the journal is folded into the data file before it is
        // read again below.
        context.reset();
        store.reset();
    }
    EXPECT_EQ(storeContent(dir / ModelStore::dataFileName), before);
}

// Checks both directions: the stored project must produce the old file, and the old file applied
// to that project must produce itself again, apart from one preset value that is read differently.
TEST_F(WrittenBeforeRenamesTest, TheConfigurationFileReadsAndWritesBackByteForByte) {
    // Read at the start, because the test later overwrites this copy.
    const std::string fixture = readBytes(dir / "config.pelorin3");
    ASSERT_FALSE(fixture.empty());
    ModelStore store(dir);
    auto context = store.makeMainContext(store.openCoordinator());
    context->setNotificationCenter(&center);
    LPProject* site = projectWithUUID(*context, kSiteUUID);
    ASSERT_NE(site, nullptr);

    // What the store's project writes is the file as it was written.
    EXPECT_EQ(configFileText(*site), fixture);

    // The file read into the project and written again is the same file.
    ProjectConfigFileResult read = ProjectConfigFile::verifiedSettings(dir / "config.pelorin3");
    // On failure the error's description goes into the message. The test ends here, since the
    // settings are dereferenced below.
    ASSERT_TRUE(read) << (read.error ? read.error->errorDescription() : "");
    SettingsSyncer::applyProjectAttributes(&*read.settings, *site);
    // Empty user defaults, the same as when the fixture was built. The user's own defaults could
    // otherwise end up in the file and make it differ.
    SettingsSyncer::populateSettingsEntity(*site, &*read.settings, Value::Dictionary(),
                                           SettingsSyncer::canonicalDefaults());
    // Stays null when the file has no "files" key, which the assertion below catches before it is
    // used.
    const Value* files = nullptr;
    if (auto it = read.settings->find("files"); it != read.settings->end()) files = &it->second;
    ASSERT_TRUE(files && files->isDictionary());
    std::size_t applied = 0;
    for (LPFilesystemItem* item : site->memberItems()) {
        const Value* entry = files->find(item->inputAbbreviatedPath().value_or(""));
        // Items without an entry of their own in the file are passed over and not counted.
        if (!entry || !entry->isDictionary()) continue;
        applyTypeSpecificSettings(*item, entry->dictionaryPtr());
        ++applied;
    }
    // The project has 16 files. The lower bound makes sure that the loop really matched entries,
    // since the comparison would also succeed if nothing had been applied.
    EXPECT_GE(applied, 15u);
    context->processPendingChanges();
    // Written to the file and read back below, so the comparison covers the writing to disk and
    // not just the text in memory.
    ProjectConfigFileWriteOutcome outcome =
        ProjectConfigFile::writeText(dir / "config.pelorin3", configFileText(*site));
    ASSERT_EQ(outcome.status, ProjectConfigFileWriteOutcome::Status::written) << outcome.message;
    // But for the WebP files' preset, which reads "lppnwebp-none" as the
    // default preset (only PNG, JPEG and GIF files offer "none").
    std::string expected = fixture;
    const std::string retired = "\"optimizationPresetUUID\" : \"lppnwebp-none\"";
    const std::size_t at = expected.find(retired);
    // If the old value were not in the fixture, the replacement below would have no position to
    // work on.
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, retired.size(), "\"optimizationPresetUUID\" : \"lppnwebp-default\"");
    // The replacement changes the first occurrence. This makes sure that there was no second one,
    // which would leave the expected text wrong.
    EXPECT_EQ(expected.find(retired), std::string::npos);
    EXPECT_EQ(readBytes(dir / "config.pelorin3"), expected);
}

}  // namespace
}  // namespace pelorin
