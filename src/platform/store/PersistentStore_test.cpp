/*
 * Exercises the SQLite-backed object store through real files in a temporary folder. A typical
 * test opens a main context, changes objects, saves, lets the context go and opens the file again,
 * so that what it checks last has come back from disk and not from memory. Work contexts on a
 * second thread feed changes into the main context while the main loop runs, and background saves
 * report back through that same loop. Other tests hand the store damaged, foreign, older or newer
 * files, or kill a writing process and look at what it left.
 */
#include "platform/store/PersistentStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/StoreTestModel.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/TempFolder.h"

// POSIX has the program declare this itself; the crash test copies it to build the environment of
// the process it spawns.
extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::makeStoreTestModel;

// The index is looked up in the object's own entity, so a Leaf is asked through Leaf's
// description. The result is dereferenced unchecked: the name must be a relationship that entity
// has.
int rel(const ManagedObject* o, const char* name) { return o->entity().relationship(name)->index; }

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so a caller comparing two reads should first make sure that the earlier one was not
// empty.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PersistentStoreTest : public ::testing::Test {
protected:
    // Sets the path but creates no file; the first open in a test does that. The model made
    // without an argument has version 2, which the migration tests count on when they use versions
    // 1 and 3 beside it.
    void SetUp() override {
        dir = folder.path();
        file = dir / "test.datastore";
        model = makeStoreTestModel();
    }
    // `store` is a member and may still have the file open here; POSIX lets an open file be
    // unlinked, and the connection goes when the fixture is destroyed.
    void TearDown() override { folder.remove(); }

    // Opens the test's file, creating it if needed, and puts a main context on it. A null `m`
    // means the fixture's model. The check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value; on failure the caller gets a null context.
    std::unique_ptr<ObjectContext> openMain(const std::shared_ptr<const ObjectModel>& m = nullptr,
                                            const std::vector<MigrationStep>& steps = {}) {
        // The right side runs before the assignment, so a store left from an earlier call is still
        // open while the new one opens the same file. A test that needs it closed first resets
        // `store` itself.
        store = PersistentStore::open(file, m ? m : model, PersistentStore::Mode::Migrate, steps);
        std::string error;
        auto c = ObjectContext::makeMain(store, &error);
        EXPECT_TRUE(c) << error;
        // The context gets a pointer to a fixture member, which outlives the contexts the test
        // bodies hold as locals.
        if (c) c->setNotificationCenter(&center);
        return c;
    }
    // Runs `fill` on a work context of `c` on a thread of its own and saves
    // it there (the main loop runs meanwhile, as the merge needs it); true
    // when the save succeeded.
    ::testing::AssertionResult saveOnAWorker(ObjectContext& c, const std::function<void(ObjectContext&)>& fill) {
        // The work context is made on the calling thread and then filled and saved on the worker.
        auto work = c.makeWorkContext();
        std::atomic<bool> done{false};
        bool ok = false;
        std::string error;
        std::thread worker([&] {
            fill(*work);
            ok = work->save(&error);
            // Set last, so that the loop below does not stop before `ok` and `error` have their
            // final values.
            done = true;
        });
        const bool finished = pelorin::testing::runLoopUntil([&] { return done.load(); }, std::chrono::seconds(60));
        // Joined before either result is looked at, on a timeout too: the lambda refers to locals
        // of this function, and destroying a thread that is still joinable would end the process.
        worker.join();
        if (!finished) return ::testing::AssertionFailure() << "the work context's save did not end";
        if (!ok) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    // Gives null both when nothing has the name and when several nodes do. A non-null result
    // therefore also proves that there is no duplicate, while a null one does not tell the two
    // cases apart.
    ManagedObject* only(ObjectContext& c, const char* name) {
        auto v = c.fetchByValue("Node", "name", name);
        return v.size() == 1 ? v[0] : nullptr;
    }

    // Members are destroyed in reverse order: `store` goes first, then the model and the
    // notification center, and the folder last.
    pelorin::testing::TempFolder folder{"pelorin-store"};
    fs::path dir, file;
    NotificationCenter center;
    std::shared_ptr<ObjectModel> model;
    std::shared_ptr<PersistentStore> store;
};

// An object holds a text that two of its attributes share once (an output
// path that is the input path); a change of either, here or in a work
// context, leaves the other as it was.
TEST_F(PersistentStoreTest, EqualStringsOfAnObjectAreHeldOnceAndStayApartWhenOneChanges) {
    const std::string path = "/projects/site/css/a-path-long-enough-to-be-held-apart.scss";
    auto shares = [](const ManagedObject* o) {
        const int name = o->entity().attribute("name")->index;
        const int note = o->entity().attribute("note")->index;
        return o->sharesStoredText(note, name);
    };
    ObjectID id = 0;
    {
        auto c = openMain();
        ManagedObject* o = c->insertNewObject("Node");
        o->setValueForKey("name", path);
        o->setValueForKey("note", path);
        // Sharing is expected straight after the setters, before any save; the check after
        // reopening covers the other way in, where loading has to find the equal texts again.
        EXPECT_TRUE(shares(o));
        id = o->objectID();
        std::string error;
        ASSERT_TRUE(c->save(&error)) << error;
    }
    auto c = openMain();
    ManagedObject* o = c->objectWithID(id);
    ASSERT_TRUE(o);
    EXPECT_TRUE(shares(o)) << "as loaded";

    // The worker edits its own copy, found by identifier. The merge then has to change `note` in
    // the main context's object `o`, the same pointer as before, without touching the `name` that
    // shared its text.
    ASSERT_TRUE(saveOnAWorker(*c, [&](ObjectContext& work) {
        ManagedObject* copy = work.objectWithID(id);
        copy->setValueForKey("note", "edited in a work context");
        EXPECT_EQ(copy->valueForKey("name"), Value(path));
    }));
    EXPECT_EQ(o->valueForKey("name"), Value(path));
    EXPECT_EQ(o->valueForKey("note"), Value("edited in a work context"));
    EXPECT_EQ(only(*c, path.c_str()), o);

    // Making the texts equal again must restore the sharing. This time `name` is the one that
    // changes, so both directions are covered, and the lookups that follow check that a fetch by
    // value finds the new name and no longer the old one.
    o->setValueForKey("note", path);
    EXPECT_TRUE(shares(o));
    o->setValueForKey("name", "renamed");
    EXPECT_EQ(o->valueForKey("note"), Value(path));
    EXPECT_EQ(only(*c, "renamed"), o);
    EXPECT_TRUE(c->fetchByValue("Node", "name", path).empty());
    std::string error;
    ASSERT_TRUE(c->save(&error)) << error;
    // Released before the next open; in a plain assignment the old context would live on until the
    // new one had been made.
    c.reset();

    c = openMain();
    o = c->objectWithID(id);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->valueForKey("name"), Value("renamed"));
    EXPECT_EQ(o->valueForKey("note"), Value(path));
    // The two texts differ in the file now, so loading has nothing to share.
    EXPECT_FALSE(shares(o));
}

// A string that ends another of the object (a path within the project that
// ends the full path) is held as a view of it, whichever was set first; the
// full path renamed, here or in a work context, leaves the other as it was.
TEST_F(PersistentStoreTest, AStringThatEndsAnotherIsHeldInItAndStaysWhenTheOtherChanges) {
    // `within` is `full` without its first 14 characters, "/projects/site", so it is a true suffix
    // and not an equal string.
    const std::string full = "/projects/site/css/a-path-long-enough-to-be-held-apart.scss";
    const std::string within = "/css/a-path-long-enough-to-be-held-apart.scss";
    auto shares = [](const ManagedObject* o) {
        return o->sharesStoredText(o->entity().attribute("note")->index, o->entity().attribute("name")->index);
    };
    ObjectID first = 0, second = 0;
    {
        auto c = openMain();
        ManagedObject* a = c->insertNewObject("Node");
        a->setValueForKey("name", full);
        a->setValueForKey("note", within);
        ManagedObject* b = c->insertNewObject("Node");
        // The reverse order of `a`: the shorter text is there first. The name then becomes `full`
        // + "x", which does not end with `within`, and after that `full`, which does. Setting the
        // longer string must therefore find the shared ending, even when it replaces another
        // value.
        b->setValueForKey("note", within);
        b->setValueForKey("name", full + "x");
        b->setValueForKey("name", full);
        EXPECT_TRUE(shares(a));
        EXPECT_TRUE(shares(b)) << "the shorter one set first";
        first = a->objectID();
        second = b->objectID();
        std::string error;
        ASSERT_TRUE(c->save(&error)) << error;
    }
    auto c = openMain();
    ManagedObject* a = c->objectWithID(first);
    ManagedObject* b = c->objectWithID(second);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(shares(a)) << "as loaded";
    EXPECT_EQ(a->valueForKey("note"), Value(within));

    ASSERT_TRUE(saveOnAWorker(*c, [&](ObjectContext& work) {
        ManagedObject* copy = work.objectWithID(first);
        copy->setValueForKey("name", "/projects/renamed/x.scss");
        EXPECT_EQ(copy->valueForKey("note"), Value(within));
    }));
    // `a` was renamed through a work context and `b` is renamed directly, so the loop below checks
    // both ways of replacing the text that the note was a view of.
    b->setValueForKey("name", "/projects/renamed/y.scss");
    for (ManagedObject* o : {a, b}) {
        EXPECT_EQ(o->valueForKey("note"), Value(within));
        EXPECT_FALSE(shares(o));
    }
    EXPECT_EQ(c->fetchByValue("Node", "name", "/projects/renamed/x.scss"), std::vector<ManagedObject*>{a});
    // Both nodes had this name, so an empty result shows that each rename, merged or direct, left
    // the lookup by value up to date.
    EXPECT_TRUE(c->fetchByValue("Node", "name", full).empty());
    std::string error;
    ASSERT_TRUE(c->save(&error)) << error;
    c.reset();

    c = openMain();
    EXPECT_EQ(c->objectWithID(first)->valueForKey("note"), Value(within));
    EXPECT_EQ(c->objectWithID(second)->valueForKey("name"), Value("/projects/renamed/y.scss"));
}

TEST_F(PersistentStoreTest, EveryColumnFormAndRelationshipSurvivesReopening) {
    ObjectID rootID, leafID, ownerID;
    {
        auto c = openMain();
        ManagedObject* root = c->insertNewObject("Node");
        root->setValueForKey("name", "root");
        // A quote, an empty element and a non-ASCII letter are the elements most easily lost or
        // changed when an array is turned into a column and back.
        root->setValueForKey("tags", Value(Value::Array{Value("a \"quoted\""), Value(""), Value("ü")}));
        root->setValueForKey("blob", Value(Bytes{0, 1, 255}));
        root->setValueForKey("when", Value(Date{123.5}));
        root->setValueForKey("weight", 0.25);
        root->setValueForKey("flag", false);
        // 2^60 needs more than 32 bits, so a narrower integer anywhere on the way to the file and
        // back would show.
        root->setValueForKey("count", std::int64_t{1} << 60);
        root->setValueForKey("archive", Value(Bytes{'b', 'p', 'l', 'i', 's', 't'}));
        ManagedObject* leaf = c->insertNewObject("Leaf");
        leaf->setValueForKey("name", "leaf");
        leaf->setValueForKey("extra", "x");
        leaf->setObjectForKey("parent", root);
        // An empty array must come back as an empty array. The leaf never gets tags and must come
        // back null, so the two cases have to stay distinct in the file.
        ManagedObject* emptyTags = c->insertNewObject("Node");
        emptyTags->setValueForKey("name", "empty");
        emptyTags->setValueForKey("tags", Value(Value::Array{}));
        for (const char* label : {"first", "second", "third"}) {
            ManagedObject* l = c->insertNewObject("Link");
            l->setValueForKey("label", label);
            l->setObjectForKey("from", root);
            l->setObjectForKey("to", leaf);
        }
        // Reorder after the fact: the stored order is the final one.
        const ObjectList& links = root->toMany(rel(root, "links"));
        // The links were made as first, second, third; moving index 2 to the front gives third,
        // first, second, the order expected after reopening. Creation order would not pass.
        root->moveInMany(rel(root, "links"), links[2], 0);
        ManagedObject* owner = c->insertNewObject("Owner");
        // Just the `watched` side is set here. After reopening, the test finds the owner in root's
        // `watchers`, the inverse side.
        owner->addToMany(rel(owner, "watched"), root);
        owner->addToMany(rel(owner, "watched"), leaf);
        owner->setObjectForKey("favourite", leaf);
        // The identifiers are read before the save and used after reopening, so the one an object
        // gets on insertion must be the one in the file.
        rootID = root->objectID();
        leafID = leaf->objectID();
        ownerID = owner->objectID();
        // Set before the save, so it goes to the file with this write.
        store->setMetadataValue("DKLastCreatorBuild", "1234");
        std::string error;
        ASSERT_TRUE(c->save(&error)) << error;
    }
    auto c = openMain();
    ManagedObject* root = c->objectWithID(rootID);
    ManagedObject* leaf = c->objectWithID(leafID);
    ManagedObject* owner = c->objectWithID(ownerID);
    ASSERT_TRUE(root && leaf && owner);
    EXPECT_EQ(root->valueForKey("tags"),
              Value(Value::Array{Value("a \"quoted\""), Value(""), Value("ü")}));
    EXPECT_EQ(only(*c, "empty")->valueForKey("tags"), Value(Value::Array{}));
    EXPECT_EQ(root->valueForKey("blob"), Value(Bytes{0, 1, 255}));
    EXPECT_EQ(root->valueForKey("when"), Value(Date{123.5}));
    EXPECT_EQ(root->valueForKey("weight"), Value(0.25));
    EXPECT_EQ(root->valueForKey("flag"), Value(false));
    EXPECT_EQ(root->valueForKey("count"), Value(std::int64_t{1} << 60));
    EXPECT_EQ(root->valueForKey("archive"), Value(Bytes{'b', 'p', 'l', 'i', 's', 't'}));
    EXPECT_TRUE(leaf->valueForKey("tags").isNull());
    EXPECT_EQ(leaf->entity().name(), "Leaf");
    EXPECT_EQ(leaf->valueForKey("extra"), Value("x"));
    EXPECT_EQ(leaf->objectForKey("parent"), root);
    EXPECT_TRUE(root->toMany(rel(root, "children")).contains(leaf));
    std::vector<std::string> labels;
    for (ManagedObject* l : root->toMany(rel(root, "links")))
        labels.push_back(*l->valueForKey("label").stringPtr());
    EXPECT_EQ(labels, (std::vector<std::string>{"third", "first", "second"}));
    // Three links point to the same leaf, and the inverse must hold all of them, not one per pair
    // of nodes.
    EXPECT_EQ(leaf->toMany(rel(leaf, "linkedBy")).size(), 3u);
    EXPECT_TRUE(root->toMany(rel(root, "watchers")).contains(owner));
    EXPECT_EQ(owner->toMany(rel(owner, "watched")).size(), 2u);
    EXPECT_EQ(owner->objectForKey("favourite"), leaf);
    EXPECT_EQ(store->metadata().at("DKLastCreatorBuild"), Value("1234"));
}

TEST_F(PersistentStoreTest, DeletionsReachTheFileAndIdentifiersAreNotReused) {
    ObjectID lastID;
    {
        auto c = openMain();
        ManagedObject* a = c->insertNewObject("Node");
        a->setValueForKey("name", "a");
        ManagedObject* b = c->insertNewObject("Node");
        b->setValueForKey("name", "b");
        ManagedObject* o = c->insertNewObject("Owner");
        o->addToMany(rel(o, "watched"), b);
        // `b` has to be in the file, together with the owner's reference to it, before it is
        // deleted; otherwise the second save would have nothing to remove.
        ASSERT_TRUE(c->save());
        lastID = b->objectID();
        c->deleteObject(b);
        ASSERT_TRUE(c->save());
    }
    auto c = openMain();
    EXPECT_EQ(c->fetchAll("Node").size(), 1u);
    EXPECT_EQ(c->objectWithID(lastID), nullptr);
    ManagedObject* o = c->fetchAll("Owner").at(0);
    // The test never edits the owner after the first save. Deleting `b` alone must take it out of
    // this list, in the file as well.
    EXPECT_TRUE(o->toMany(rel(o, "watched")).empty());
    EXPECT_GT(c->insertNewObject("Node")->objectID(), lastID);
}

TEST_F(PersistentStoreTest, NewerFileIsRefusedAndLeftByteIdentical) {
    {
        auto c = openMain();
        c->insertNewObject("Node")->setValueForKey("name", "kept");
        ASSERT_TRUE(c->save());
    }
    // Lets go of the version 2 store, so that its connection is closed before the file is
    // migrated.
    store.reset();
    auto newer = makeStoreTestModel(3);
    {
        // No steps are passed: going from 2 to 3 needs nothing but the completion of the schema.
        // The store is local to this block and closed before the bytes are read.
        auto s = PersistentStore::open(file, newer);  // migrates 2 -> 3
        ASSERT_TRUE(s->wasMigrated());
    }
    const std::string before = readBytes(file);
    // A file that could not be read gives an empty string, and two empty strings would make the
    // final comparison pass without proving anything.
    ASSERT_FALSE(before.empty());
    try {
        PersistentStore::open(file, model);
        FAIL() << "a newer file was opened";
    } catch (const PersistentStoreError& e) {
        EXPECT_EQ(e.kind(), PersistentStoreError::Kind::NewerVersion);
    }
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(PersistentStoreTest, OlderFileIsMigratedStepByStep) {
    auto v1 = makeStoreTestModel(1);  // without Node.note
    {
        auto s = PersistentStore::open(file, v1);
        std::string error;
        auto c = ObjectContext::makeMain(s, &error);
        c->setNotificationCenter(&center);
        c->insertNewObject("Node")->setValueForKey("name", "old");
        ASSERT_TRUE(c->save(&error)) << error;
    }
    // The step starts from version 1, the version of the file. It sets a column that version 1
    // already has, as steps run before new columns such as `note` are added. Nothing else in the
    // test writes 41, so finding it proves that the statement ran.
    std::vector<MigrationStep> steps = {{1, {"UPDATE \"Node\" SET \"count\" = 41"}}};
    auto c = openMain(nullptr, steps);
    EXPECT_TRUE(store->wasMigrated());
    EXPECT_EQ(store->migratedFromVersion(), 1);
    ManagedObject* old = only(*c, "old");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->valueForKey("count"), Value(std::int64_t{41}));
    EXPECT_TRUE(old->setValueForKey("note", "new column"));
    ASSERT_TRUE(c->save());
    c.reset();
    // Opened again without steps: the file is at version 2 now, so no migration is reported.
    c = openMain();
    EXPECT_FALSE(store->wasMigrated());
    EXPECT_EQ(only(*c, "old")->valueForKey("note"), Value("new column"));
    EXPECT_EQ(PersistentStore::inspect(file).version, 2);
}

TEST_F(PersistentStoreTest, FailedMigrationLeavesTheFileAtItsVersion) {
    auto v1 = makeStoreTestModel(1);
    { PersistentStore::open(file, v1); }
    // The table does not exist, so SQLite rejects the statement in the middle of the migration.
    // The version must still be 1 afterwards, which leaves the file open to another attempt.
    std::vector<MigrationStep> steps = {{1, {"UPDATE \"NoSuchTable\" SET x = 1"}}};
    EXPECT_THROW(PersistentStore::open(file, model, PersistentStore::Mode::Migrate, steps),
                 PersistentStoreError);
    EXPECT_EQ(PersistentStore::inspect(file).version, 1);
}

TEST_F(PersistentStoreTest, UnreadableFilesAreReportedNotOverwritten) {
    struct Case {
        const char* name;
        std::string content;
    };
    // An SQLite header takes 100 bytes. The second case has the right 16-byte signature but ends
    // after 16 + 50 = 66 bytes. The explicit length 16 keeps the signature's final zero byte,
    // which a plain C string would drop.
    const Case cases[] = {
        {"garbage", std::string(4096, 'x')},
        {"truncated header", std::string("SQLite format 3\0", 16) + std::string(50, '\0')},
    };
    // Both cases use the same path: opening the stream empties the file first, and the temporary
    // closes it before the store looks at it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(file, std::ios::binary) << c.content; }
        try {
            PersistentStore::open(file, model);
            ADD_FAILURE() << "opened";
        } catch (const PersistentStoreError& e) {
            EXPECT_EQ(e.kind(), PersistentStoreError::Kind::Unreadable);
        }
        EXPECT_EQ(readBytes(file), c.content);
    }
}

TEST_F(PersistentStoreTest, ForeignDatabaseIsUnreadable) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // A valid SQLite file whose `user_version` is still 0, the same as for an empty file. It must
    // be told apart by the table in it, not by the version.
    sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(PersistentStore::inspect(file).readable);
    EXPECT_THROW(PersistentStore::open(file, model), PersistentStoreError);
}

// Objects a work context on another thread inserted reach the file with the
// main context's next save, as the main context holds them then: also when
// they were changed, relinked or deleted on the main thread in between.
TEST_F(PersistentStoreTest, MergedObjectsAreSavedAsTheMainContextHoldsThem) {
    ObjectID ownerID = 0;
    {
        auto c = openMain();
        ManagedObject* owner = c->insertNewObject("Owner");
        owner->setValueForKey("title", "owner");
        ASSERT_TRUE(c->save());
        ownerID = owner->objectID();
        ASSERT_TRUE(saveOnAWorker(*c, [&](ObjectContext& work) {
            ManagedObject* o = work.objectWithID(ownerID);
            ManagedObject* root = work.insertNewObject("Node");
            root->setValueForKey("name", "root");
            root->setObjectForKey("owner", o);
            for (int i = 0; i < 3000; ++i) {  // more than one turn of the loop takes
                ManagedObject* n = work.insertNewObject("Node");
                n->setValueForKey("name", "n" + std::to_string(i));
                n->setValueForKey("count", i);
                n->setObjectForKey("parent", root);
            }
            for (const char* label : {"b", "a"}) {
                ManagedObject* l = work.insertNewObject("Link");
                l->setValueForKey("label", label);
                l->setObjectForKey("from", root);
            }
        }));
        // These nodes were inserted by the worker and are not in the file yet. Each edit must win
        // over what the worker gave them: `n1` goes from 1 to 1001, `n2` must not be written, `n3`
        // loses its parent, and the links change from b, a to a, b. `n0` and `n2999` stay
        // untouched for comparison.
        only(*c, "n1")->setValueForKey("count", 1001);
        c->deleteObject(only(*c, "n2"));
        only(*c, "n3")->setObjectForKey("parent", nullptr);
        ManagedObject* root = only(*c, "root");
        const ObjectList& links = root->toMany(rel(root, "links"));
        root->moveInMany(rel(root, "links"), links[1], 0);
        std::string saveError;
        ASSERT_TRUE(c->save(&saveError)) << saveError;
    }
    auto c = openMain();
    ManagedObject* root = only(*c, "root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->objectForKey("owner"), c->objectWithID(ownerID));
    EXPECT_EQ(c->fetchAll("Node").size(), 3000u);  // root and 2,999 nodes
    // 3,000 children were made; the deleted `n2` and the unlinked `n3` are gone from the list,
    // which leaves 2,998.
    EXPECT_EQ(root->toMany(rel(root, "children")).size(), 2998u);
    EXPECT_EQ(only(*c, "n0")->valueForKey("count"), Value(std::int64_t{0}));
    EXPECT_EQ(only(*c, "n1")->valueForKey("count"), Value(std::int64_t{1001}));
    EXPECT_EQ(only(*c, "n2"), nullptr);
    EXPECT_EQ(only(*c, "n3")->objectForKey("parent"), nullptr);
    EXPECT_EQ(only(*c, "n2999")->objectForKey("parent"), root);
    std::vector<std::string> labels;
    for (ManagedObject* l : root->objectsForKey("links")) labels.push_back(*l->valueForKey("label").toString());
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "b"}));
}

// Objects a work context inserted and linked to objects already saved reach
// the file with those links as they are when nothing on the main thread
// touches them before the save: a new node under a saved one, new links at
// the front of a saved node's ordered list, a saved node moved under a new
// one.
TEST_F(PersistentStoreTest, NewObjectsLinkedToSavedOnesAreSavedWithTheirLinks) {
    {
        auto c = openMain();
        ManagedObject* root = c->insertNewObject("Node");
        root->setValueForKey("name", "root");
        ManagedObject* listed = c->insertNewObject("Node");
        listed->setValueForKey("name", "listed");
        ManagedObject* old = c->insertNewObject("Link");
        old->setValueForKey("label", "old");
        old->setObjectForKey("from", listed);
        ManagedObject* moved = c->insertNewObject("Node");
        moved->setValueForKey("name", "moved");
        moved->setObjectForKey("parent", root);
        ASSERT_TRUE(c->save());
        // Plain identifiers are taken because the worker may not use the main context's objects;
        // it finds its own copies by them.
        const ObjectID rootID = root->objectID(), listedID = listed->objectID(), movedID = moved->objectID();

        ASSERT_TRUE(saveOnAWorker(*c, [&](ObjectContext& work) {
            ManagedObject* r = work.objectWithID(rootID);
            ManagedObject* l = work.objectWithID(listedID);
            for (int i = 0; i < 2000; ++i) {
                ManagedObject* n = work.insertNewObject("Node");
                n->setValueForKey("name", "n" + std::to_string(i));
                n->setObjectForKey("parent", r);
            }
            for (const char* label : {"first", "second"}) {
                ManagedObject* link = work.insertNewObject("Link");
                link->setValueForKey("label", label);
                link->setObjectForKey("from", l);
            }
            // The new links go before the one that was there.
            const ObjectList& links = l->toMany(rel(l, "links"));
            // The list is old, first, second. Moving the last to the front gives second, old,
            // first, and doing it again gives first, second, old, the order expected after
            // reopening.
            l->moveInMany(rel(l, "links"), links[links.size() - 1], 0);
            l->moveInMany(rel(l, "links"), links[links.size() - 1], 0);
            ManagedObject* holder = work.insertNewObject("Node");
            holder->setValueForKey("name", "holder");
            // A node that is already in the file now refers to one that is not. The save must
            // write both the changed parent of the old node and the new holder.
            work.objectWithID(movedID)->setObjectForKey("parent", holder);
        }));
        std::string saveError;
        ASSERT_TRUE(c->save(&saveError)) << saveError;
    }
    auto c = openMain();
    ManagedObject* root = only(*c, "root");
    ASSERT_NE(root, nullptr);
    // 2,000 and not 2,001: `moved` was a child of root in the first save and must have left.
    EXPECT_EQ(root->toMany(rel(root, "children")).size(), 2000u);
    for (const char* name : {"n0", "n1234", "n1999"}) {
        ManagedObject* n = only(*c, name);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->objectForKey("parent"), root) << name;
    }
    std::vector<std::string> labels;
    for (ManagedObject* l : only(*c, "listed")->objectsForKey("links")) labels.push_back(*l->valueForKey("label").toString());
    EXPECT_EQ(labels, (std::vector<std::string>{"first", "second", "old"}));
    ManagedObject* holder = only(*c, "holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(only(*c, "moved")->objectForKey("parent"), holder);
    EXPECT_EQ(holder->objectsForKey("children"), std::vector<ManagedObject*>{only(*c, "moved")});
    EXPECT_EQ(root->toMany(rel(root, "children")).size(), 2000u) << "the moved node left the root";
}

// Background saves return at once, reach the file in order, and report
// their outcome on the main thread; a later synchronous save waits for them.
TEST_F(PersistentStoreTest, BackgroundSavesAreWrittenInOrderAndReportBack) {
    {
        auto c = openMain();
        std::vector<std::pair<int, bool>> results;
        ManagedObject* n = c->insertNewObject("Node");
        n->setValueForKey("name", "n");
        // Each round changes the same node, and "second" is inserted in round 2 and deleted in
        // round 3. If those two writes reached the file the other way round, "second" would still
        // be there after reopening, and `count` could be 2.
        for (int i = 1; i <= 3; ++i) {
            n->setValueForKey("count", i);
            if (i == 2) c->insertNewObject("Node")->setValueForKey("name", "second");
            if (i == 3) c->deleteObject(only(*c, "second"));
            c->saveInBackground([&results, i](bool ok, const std::string&) { results.emplace_back(i, ok); });
            // Handing the changes over already clears them, whether or not the writer has
            // finished.
            EXPECT_FALSE(c->hasChanges());
        }
        store->setMetadataValue("key", "value");
        EXPECT_TRUE(c->save());
        // The reports run on the main loop, so they may still be waiting when the synchronous save
        // returns. `results` is captured by reference and has to live until the third has arrived.
        EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return results.size() == 3; }));
        EXPECT_EQ(results, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));
    }
    auto c = openMain();
    ASSERT_NE(only(*c, "n"), nullptr);
    EXPECT_EQ(only(*c, "n")->valueForKey("count"), Value(std::int64_t{3}));
    EXPECT_EQ(only(*c, "second"), nullptr);
    EXPECT_EQ(store->metadata().at("key"), Value("value"));
}

// A background save that failed counts as unsaved again. A save made before
// that failure was reported on the main loop (the last one before quitting,
// say) writes its changes as well.
TEST_F(PersistentStoreTest, ASaveWritesWhatAFailedBackgroundSaveHeldBeforeItIsReported) {
    {
        auto c = openMain();
        ManagedObject* kept = c->insertNewObject("Node");
        kept->setValueForKey("name", "kept");
        c->insertNewObject("Node")->setValueForKey("name", "gone");
        ASSERT_TRUE(c->save());

        // Another connection makes every write to the nodes' table fail.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        // The saved change covers both kinds of write, rows put in and rows removed, so there is a
        // trigger for each.
        const char* refuse =
            "CREATE TRIGGER refuseInsert BEFORE INSERT ON \"Node\" BEGIN SELECT RAISE(ABORT, 'refused'); END;"
            "CREATE TRIGGER refuseDelete BEFORE DELETE ON \"Node\" BEGIN SELECT RAISE(ABORT, 'refused'); END;";
        ASSERT_EQ(sqlite3_exec(other, refuse, nullptr, nullptr, nullptr), SQLITE_OK);

        kept->setValueForKey("count", 2);
        c->insertNewObject("Node")->setValueForKey("name", "fresh");
        c->deleteObject(only(*c, "gone"));
        // Empty means that no report has come yet, which a plain bool could not tell from a
        // reported failure.
        std::optional<bool> reported;
        c->saveInBackground([&reported](bool ok, const std::string&) { reported = ok; });
        // Waits for the writer without running the main loop, so the write has failed by now but
        // its report is still queued. The triggers may be dropped only after this; earlier, the
        // background save could succeed.
        store->waitForWrites();
        ASSERT_EQ(sqlite3_exec(other, "DROP TRIGGER refuseInsert; DROP TRIGGER refuseDelete;", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(other);

        std::string error;
        // The context has no new edits since the background save, so what this save writes is what
        // the failed one held: the new count, "fresh" and the removal of "gone".
        EXPECT_TRUE(c->save(&error)) << error;
        EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return reported.has_value(); }));
        EXPECT_EQ(reported, std::optional<bool>(false));
        EXPECT_FALSE(c->hasChanges());  // the report does not count them again
    }
    auto c = openMain();
    ASSERT_NE(only(*c, "kept"), nullptr);
    EXPECT_EQ(only(*c, "kept")->valueForKey("count"), Value(std::int64_t{2}));
    EXPECT_NE(only(*c, "fresh"), nullptr);
    EXPECT_EQ(only(*c, "gone"), nullptr);
}

// The child of the crash test: saves transactions in a loop until killed.
// Each transaction sets every node's count to i and replaces the node named
// "n<i-1>" by one named "n<i>".
TEST(StoreCrashChild, SaveLoop) {
    const char* path = std::getenv("PELORIN_STORE_CRASH_FILE");
    // In an ordinary run of all tests the variable is not set and this one is skipped; otherwise
    // it would loop forever.
    if (!path) GTEST_SKIP() << "run by StoreCrash only";
    auto m = makeStoreTestModel();
    auto s = PersistentStore::open(path, m);
    std::string error;
    auto c = ObjectContext::makeMain(s, &error);
    NotificationCenter quiet;
    c->setNotificationCenter(&quiet);
    std::int64_t i = 0;
    std::vector<ManagedObject*> nodes = c->fetchAll("Node");
    // The first run fills the file with 20 fixed nodes and "n0", 21 in all. Later runs find nodes
    // and go on from the count that the last whole transaction left.
    if (nodes.empty()) {
        for (int k = 0; k < 20; ++k) c->insertNewObject("Node")->setValueForKey("name", "fixed");
        c->insertNewObject("Node")->setValueForKey("name", "n0");
        if (!c->save(&error)) std::abort();
    } else {
        i = *nodes[0]->valueForKey("count").integerPtr();
    }
    // Written after the first fill is saved, so the parent does not kill the child before the 21
    // nodes exist.
    std::ofstream(std::string(path) + ".ready") << "ready";
    for (;;) {
        ++i;
        // One pass is one save. The count is set before "n<i-1>" is deleted and "n<i>" inserted,
        // which is why the new node gets its count separately. One node goes and one comes, so the
        // total stays 21.
        for (ManagedObject* n : c->fetchAll("Node")) n->setValueForKey("count", i);
        for (ManagedObject* n : c->fetchByValue("Node", "name", "n" + std::to_string(i - 1)))
            c->deleteObject(n);
        ManagedObject* fresh = c->insertNewObject("Node");
        fresh->setValueForKey("name", "n" + std::to_string(i));
        fresh->setValueForKey("count", i);
        // 2,000 bytes, each the low byte of i: for i = 300 that is 44. The parent rebuilds the
        // same blob from the count to check the row's content.
        fresh->setValueForKey("blob", Value(Bytes(2000, static_cast<std::uint8_t>(i))));
        if (!c->save(&error)) std::abort();
    }
}

TEST_F(PersistentStoreTest, KilledInTheMiddleOfSavesKeepsWholeTransactions) {
    // The environment and argument vectors hold pointers into these strings, so the strings must
    // stay alive and unchanged through all the rounds.
    std::string env = "PELORIN_STORE_CRASH_FILE=" + file.string();
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(nullptr);
    // The link names the running test binary, so the child is this same program, limited by the
    // filter to the save loop.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=StoreCrashChild.SaveLoop";
    char* argv[] = {exe.data(), filter.data(), nullptr};

    std::int64_t lastSeen = -1;
    for (int round = 0; round < 4; ++round) {
        fs::path ready = file;
        ready += ".ready";
        // A marker left by the round before would end the wait before the new child is ready.
        fs::remove(ready);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        pelorin::testing::eventually([&] { return fs::exists(ready); }, std::chrono::seconds(60),
                                     std::chrono::milliseconds(10));
        // Waits of 100, 270, 440 and 610 ms make the kills fall at different points of the save
        // loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 170 * round));
        // SIGKILL cannot be caught, so the child gets no chance to finish a transaction or close
        // the file.
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";

        // SQLite recovers from the interrupted transaction when the file is opened and read again.
        // Store and context are local to the round and are gone before the next child starts.
        auto s = PersistentStore::open(file, model);
        std::string error;
        auto c = ObjectContext::makeMain(s, &error);
        ASSERT_TRUE(c) << error;
        c->setNotificationCenter(&center);
        std::vector<ManagedObject*> nodes = c->fetchAll("Node");
        // A transaction cut between its delete and its insert would leave 20 or 22 nodes.
        ASSERT_EQ(nodes.size(), 21u);
        const Value count = nodes[0]->valueForKey("count");
        ASSERT_TRUE(count.isInteger());
        std::int64_t i = *count.integerPtr();
        for (ManagedObject* n : nodes) EXPECT_EQ(n->valueForKey("count"), count);
        // The shared count gives i, and the node named after that i must exist: the counts and the
        // replaced node belong to the same transaction.
        ManagedObject* newest = only(*c, ("n" + std::to_string(i)).c_str());
        ASSERT_NE(newest, nullptr) << "transaction " << i << " is incomplete";
        EXPECT_EQ(newest->valueForKey("blob"), Value(Bytes(2000, static_cast<std::uint8_t>(i))));
        // Committed work must not be lost from round to round. Equal is allowed, as a child killed
        // before its first pass is saved leaves the count where it was.
        EXPECT_GE(i, lastSeen);
        lastSeen = i;
    }
    // Without this the test could pass on files in which the save loop had never completed a pass.
    EXPECT_GT(lastSeen, 0);
}

}  // namespace
}  // namespace pelorin
