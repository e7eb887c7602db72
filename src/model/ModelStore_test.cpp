#include "model/ModelStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/Entities.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/TempFolder.h"
#include "BuildPaths.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ModelStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = folder.path();
    }
    void TearDown() override { folder.remove(); }

    std::unique_ptr<ModelStore> makeStore(const fs::path& where, const std::optional<std::string>& build = "777") {
        auto s = std::make_unique<ModelStore>(where, build);
        s->setLogger([this](const std::string& line) { logLines.push_back(line); });
        return s;
    }
    // Writes the version-1 fixture as a store file in `where`.
    void loadV1Fixture(const fs::path& where) {
        std::string sql = readBytes(fs::path(PELORIN_TESTDATA_DIR) / "store" / "Pelorin8-v1.sql");
        ASSERT_FALSE(sql.empty());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((where / ModelStore::dataFileName).c_str(), &db), SQLITE_OK);
        char* msg = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        sqlite3_close(db);
    }
    std::unique_ptr<ObjectContext> mainContext(ModelStore& s) {
        auto c = s.makeMainContext(s.openCoordinator());
        c->setNotificationCenter(&center);
        return c;
    }

    pelorin::testing::TempFolder folder{"pelorin-modelstore"};
    fs::path dir;
    NotificationCenter center;
    std::vector<std::string> logLines;
};

TEST_F(ModelStoreTest, NewStoreIsCreatedInAMissingFolderAndStampedOnFirstSave) {
    fs::path nested = dir / "a" / "b";
    auto s = makeStore(nested);
    EXPECT_EQ(s->storeURL(), nested / "Pelorin8.datastore");
    s->prepareContainingDirectory();
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(s->storeIsCompatibleWithCurrentModel());
    auto c = mainContext(*s);
    EXPECT_TRUE(fs::exists(s->storeURL()));
    auto* group = c->insert<LPGroup>();
    group->setDisplayValue("Projects");
    ASSERT_TRUE(c->save());
    c.reset();
    s->reset();
    EXPECT_EQ(s->persistentStoreCoordinator(), nullptr);
    auto again = makeStore(nested, std::nullopt);
    auto store = again->openCoordinator();
    EXPECT_EQ(store->metadata().at("DKLastCreatorBuild"), Value("777"));
    EXPECT_EQ(again->persistentStoreCoordinator(), store);
    EXPECT_NE(again->openCoordinator(), store);  // a second open replaces the cached one
}

TEST_F(ModelStoreTest, PlainFileWhereTheFolderShouldBe) {
    fs::path file = dir / "data";
    std::ofstream(file) << "x";
    auto s = makeStore(file);
    try {
        s->prepareContainingDirectory();
        FAIL() << "no error";
    } catch (const ModelStoreError& e) {
        EXPECT_EQ(e.code(), ModelStoreError::Code::containingPathIsNotAFolder);
        EXPECT_EQ(std::string(e.what()),
                  "Expected a folder to store application data; found a file instead (" +
                      file.string() + ").");
    }
    EXPECT_EQ(readBytes(file), "x");
    EXPECT_EQ(std::string(ModelStoreError::modelUnavailable("/opt/pelorin").what()),
              "Pelorin could not load its data model. The app bundle at /opt/pelorin is damaged; "
              "please install a fresh copy from the official website.");
}

TEST_F(ModelStoreTest, DiscardingSetsTheFileAsideAndNeverFails) {
    auto s = makeStore(dir);
    // The files beside the store's: where a discarded one was put.
    auto folderEntries = [&] {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path());
        return entries;
    };
    s->discardStoreFile();  // no file: nothing happens, nothing is said
    EXPECT_TRUE(folderEntries().empty());
    EXPECT_TRUE(logLines.empty());
    std::ofstream(s->storeURL()) << "not a database";
    EXPECT_THROW(s->openCoordinator(), PersistentStoreError);
    s->discardStoreFile();
    EXPECT_FALSE(fs::exists(s->storeURL()));
    const std::vector<fs::path> aside = folderEntries();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside[0]), "not a database");
    EXPECT_EQ(aside[0].filename().string().rfind("Pelorin8.datastore.unreadable-", 0), 0u);
    ASSERT_EQ(logLines.size(), 1u);
    s->reset();
    auto c = mainContext(*s);  // a fresh store opens
    EXPECT_TRUE(c->fetchAll("LPProject").empty());
}

TEST_F(ModelStoreTest, NewerStoreIsRefusedAndLeftByteIdentical) {
    auto s = makeStore(dir);
    { auto c = mainContext(*s); c->insert<LPGroup>(); ASSERT_TRUE(c->save()); }
    s->reset();
    {
        sqlite3* db = nullptr;
        sqlite3_open(s->storeURL().c_str(), &db);
        sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string before = readBytes(s->storeURL());
    EXPECT_FALSE(s->storeIsCompatibleWithCurrentModel());
    EXPECT_FALSE(s->pruneFilesystemItems());
    try {
        s->openCoordinator();
        FAIL() << "opened";
    } catch (const PersistentStoreError& e) {
        EXPECT_EQ(e.kind(), PersistentStoreError::Kind::NewerVersion);
    }
    EXPECT_EQ(readBytes(s->storeURL()), before);
    EXPECT_EQ(s->persistentStoreCoordinator(), nullptr);
}

TEST_F(ModelStoreTest, OlderStoreIsPrunedToRootFoldersAndMigrated) {
    loadV1Fixture(dir);
    auto s = makeStore(dir);
    EXPECT_FALSE(s->storeIsCompatibleWithCurrentModel());
    ASSERT_TRUE(s->pruneFilesystemItems()) << (logLines.empty() ? "" : logLines[0]);
    auto c = mainContext(*s);
    EXPECT_EQ(s->persistentStoreCoordinator()->migratedFromVersion(), 1);
    std::vector<ManagedObject*> projects = c->fetchAll("LPProject");
    ASSERT_EQ(projects.size(), 2u);
    for (ManagedObject* o : projects) {
        auto* p = static_cast<LPProject*>(o);
        SCOPED_TRACE(*p->displayValue());
        ASSERT_NE(p->rootFolder(), nullptr);
        EXPECT_EQ(p->memberItems().toVector(), std::vector<LPFilesystemItem*>{p->rootFolder()});
        EXPECT_TRUE(p->rootFolder()->childItems().empty());
        EXPECT_EQ(p->rootFolder()->inputAbbreviatedPath(), "/");
        EXPECT_NE(p->settings(), nullptr);
        EXPECT_TRUE(p->memberImportLinks().empty());
    }
    EXPECT_EQ(c->fetchAll("LPFilesystemItem").size(), 2u);
    EXPECT_TRUE(c->fetchAll("LPImportLink").empty());
    EXPECT_EQ(c->fetchAll("LPHook").size(), 1u);
    EXPECT_EQ(c->fetchAll("LPBuildStep").size(), 2u);
    for (ManagedObject* step : c->fetchAll("LPBuildStep"))
        EXPECT_TRUE(static_cast<LPBuildStep*>(step)->itemsToProcess().empty());
    EXPECT_EQ(c->fetchAll("LPProjectFrameworkLink").size(), 1u);
    // What the new version added is usable.
    auto* settings = static_cast<LPProject*>(projects[0])->settings();
    auto* preset = c->insert<LPWebpPreset>();
    preset->setUuidString("P");
    settings->addWebpPresetsObject(preset);
    ASSERT_TRUE(c->save());
    EXPECT_TRUE(s->storeIsCompatibleWithCurrentModel());
}

TEST_F(ModelStoreTest, OlderStoreMigratesWholeWhenPruningCannotIdentifyIt) {
    loadV1Fixture(dir);
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir / ModelStore::dataFileName).c_str(), &db);
        sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    auto s = makeStore(dir);
    EXPECT_FALSE(s->pruneFilesystemItems());
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0],
              "Could not identify the data file's own model version, so it was not pruned before "
              "migrating. Proceeding with a full migration.");
}

TEST_F(ModelStoreTest, PruningAStoreWithoutProjectsSucceeds) {
    auto v1 = projectObjectModel(1);
    { PersistentStore::open(dir / ModelStore::dataFileName, v1); }
    auto s = makeStore(dir);
    EXPECT_TRUE(s->pruneFilesystemItems());
    EXPECT_TRUE(logLines.empty());
    auto c = mainContext(*s);
    EXPECT_TRUE(c->fetchAll("LPProject").empty());
}

}  // namespace
}  // namespace pelorin
