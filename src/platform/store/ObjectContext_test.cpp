#include "platform/store/ObjectContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/store/MainContextTest.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using testing::makeStoreTestModel;

int rel(const ManagedObject* o, const char* name) { return o->entity().relationship(name)->index; }

using ObjectContextTest = testing::MainContextTest;

TEST_F(ObjectContextTest, SettingOneEndKeepsTheInverse) {
    ManagedObject* a = node("a");
    ManagedObject* b = node("b");
    ManagedObject* c = node("c");
    // One-to-many, set from the to-one end, then moved.
    c->setObjectForKey("parent", a);
    EXPECT_TRUE(a->toMany(rel(a, "children")).contains(c));
    c->setObjectForKey("parent", b);
    EXPECT_FALSE(a->toMany(rel(a, "children")).contains(c));
    EXPECT_TRUE(b->toMany(rel(b, "children")).contains(c));
    // From the to-many end: the member leaves its old owner.
    a->addToMany(rel(a, "children"), c);
    EXPECT_EQ(c->objectForKey("parent"), a);
    EXPECT_TRUE(b->toMany(rel(b, "children")).empty());
    a->removeFromMany(rel(a, "children"), c);
    EXPECT_EQ(c->objectForKey("parent"), nullptr);
    // Many-to-many.
    ManagedObject* o = main->insertNewObject("Owner");
    o->addToMany(rel(o, "watched"), a);
    EXPECT_TRUE(a->toMany(rel(a, "watchers")).contains(o));
    a->removeFromMany(rel(a, "watchers"), o);
    EXPECT_TRUE(o->toMany(rel(o, "watched")).empty());
    // Ordered: insert at a position, and setting the to-one end appends.
    ManagedObject* l1 = main->insertNewObject("Link");
    ManagedObject* l2 = main->insertNewObject("Link");
    ManagedObject* l3 = main->insertNewObject("Link");
    l1->setObjectForKey("from", a);
    l2->setObjectForKey("from", a);
    a->insertToMany(rel(a, "links"), l3, 1);
    EXPECT_EQ(a->toMany(rel(a, "links")).items(), (std::vector<ManagedObject*>{l1, l3, l2}));
    EXPECT_EQ(l3->objectForKey("from"), a);
    a->moveInMany(rel(a, "links"), l1, 2);
    EXPECT_EQ(a->toMany(rel(a, "links")).items(), (std::vector<ManagedObject*>{l3, l2, l1}));
}

TEST_F(ObjectContextTest, DeleteRulesRunAtProcessPendingChanges) {
    ManagedObject* root = node("root");
    ManagedObject* child = node("child");
    ManagedObject* grandchild = node("grandchild");
    ManagedObject* other = node("other");
    child->setObjectForKey("parent", root);
    grandchild->setObjectForKey("parent", child);
    ManagedObject* out = main->insertNewObject("Link");  // root -> other
    out->setObjectForKey("from", root);
    out->setObjectForKey("to", other);
    ManagedObject* in = main->insertNewObject("Link");  // other -> child
    in->setObjectForKey("from", other);
    in->setObjectForKey("to", child);
    ManagedObject* fan = main->insertNewObject("Owner");
    fan->setObjectForKey("favourite", child);
    main->processPendingChanges();

    main->deleteObject(root);
    main->processPendingChanges();
    // Cascade: children and their children, and the links the node owns.
    EXPECT_TRUE(child->isDeleted());
    EXPECT_TRUE(grandchild->isDeleted());
    EXPECT_TRUE(out->isDeleted());
    EXPECT_TRUE(other->toMany(rel(other, "linkedBy")).empty());
    // Nullify: a link into a deleted node stays, without its target.
    EXPECT_FALSE(in->isDeleted());
    EXPECT_EQ(in->objectForKey("to"), nullptr);
    // A relationship without inverse is cleared too.
    EXPECT_EQ(fan->objectForKey("favourite"), nullptr);
    EXPECT_EQ(main->objectWithID(root->objectID()), nullptr);
    EXPECT_EQ(main->fetchAll("Node").size(), 1u);
}

TEST_F(ObjectContextTest, DenyRuleRefusesTheDeletion) {
    ManagedObject* owner = main->insertNewObject("Owner");
    ManagedObject* n = node("n");
    n->setObjectForKey("owner", owner);
    main->processPendingChanges();
    main->deleteObject(owner);
    main->processPendingChanges();
    EXPECT_FALSE(owner->isDeleted());
    EXPECT_EQ(n->objectForKey("owner"), owner);
    n->setObjectForKey("owner", nullptr);
    main->deleteObject(owner);
    main->processPendingChanges();
    EXPECT_TRUE(owner->isDeleted());
}

TEST_F(ObjectContextTest, OneProcessPendingChangesPostsOneNotification) {
    ManagedObject* a = node("a");
    ManagedObject* b = node("b");
    ManagedObject* gone = node("gone");
    main->processPendingChanges();

    std::vector<Notification> seen;
    auto sub = center.observe(kObjectsDidChangeNotification, main.get(),
                              [&](const Notification& n) { seen.push_back(n); });
    a->setValueForKey("count", 1);
    a->setValueForKey("count", 2);
    b->setValueForKey("weight", 1.5);
    ManagedObject* fresh = node("fresh");
    ManagedObject* fleeting = node("fleeting");
    main->deleteObject(fleeting);
    main->deleteObject(gone);
    EXPECT_TRUE(seen.empty());  // nothing before processing
    main->processPendingChanges();
    ASSERT_EQ(seen.size(), 1u);
    auto set = [&](const char* key) {
        auto* v = seen[0].get<std::vector<ManagedObject*>>(key);
        return v ? std::set<ManagedObject*>(v->begin(), v->end()) : std::set<ManagedObject*>{};
    };
    EXPECT_EQ(set(kUpdatedObjectsKey), (std::set<ManagedObject*>{a, b}));
    EXPECT_EQ(set(kInsertedObjectsKey), (std::set<ManagedObject*>{fresh}));
    EXPECT_EQ(set(kDeletedObjectsKey), (std::set<ManagedObject*>{gone}));
    // Nothing pending: nothing posted.
    main->processPendingChanges();
    EXPECT_EQ(seen.size(), 1u);
    // Setting a value to what it is changes nothing.
    a->setValueForKey("count", 2);
    main->processPendingChanges();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ObjectContextTest, KeyValueAccessConvertsByAttributeType) {
    ManagedObject* n = node("n");
    struct Case {
        const char* key;
        Value in;
        bool accepted;
        Value stored;
    };
    const Case cases[] = {
        {"flag", Value(1), true, Value(true)},
        {"flag", Value(0.0), true, Value(false)},
        {"flag", Value("yes"), false, Value(false)},  // unchanged
        {"count", Value(true), true, Value(std::int64_t{1})},
        {"count", Value(2.7), true, Value(std::int64_t{2})},
        {"count", Value("3"), false, Value(std::int64_t{2})},
        {"weight", Value(3), true, Value(3.0)},
        {"name", Value(5), false, Value("n")},
        {"tags", Value(Value::Array{Value("a"), Value(1)}), false, Value()},
        {"tags", Value(Value::Array{Value("a"), Value("b")}), true,
         Value(Value::Array{Value("a"), Value("b")})},
        {"blob", Value("text"), false, Value()},
        {"name", Value(), true, Value()},
        {"nosuchkey", Value(1), false, Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(n->setValueForKey(c.key, c.in), c.accepted);
        EXPECT_EQ(n->valueForKey(c.key), c.stored);
    }
}

TEST_F(ObjectContextTest, FetchByIndexedValueFollowsChanges) {
    ManagedObject* a = node("same");
    ManagedObject* b = main->insertNewObject("Leaf");
    b->setValueForKey("name", "same");
    EXPECT_EQ(main->fetchByValue("Node", "name", "same").size(), 2u);
    EXPECT_EQ(main->fetchByValue("Leaf", "name", "same"), std::vector<ManagedObject*>{b});
    a->setValueForKey("name", "renamed");
    EXPECT_EQ(main->fetchByValue("Node", "name", "same"), std::vector<ManagedObject*>{b});
    EXPECT_EQ(main->fetchByValue("Node", "name", "renamed"), std::vector<ManagedObject*>{a});
    main->deleteObject(b);
    EXPECT_TRUE(main->fetchByValue("Node", "name", "same").empty());
}

// An indexed string that ends a longer one set later on the same object
// keeps the bytes the index found it by: the objects of its value are
// still found once the memory of such bytes could have been used again.
TEST_F(ObjectContextTest, AnIndexedStringEndingAnotherOfItsObjectIsStillFound) {
    const std::string name = "/css/a-name-long-enough-to-be-held-apart.scss";
    ManagedObject* a = node(name.c_str());
    ManagedObject* b = node(name.c_str());
    b->setValueForKey("note", "/projects/site" + name);
    // Strings of the same size take the memory that was let go, if any.
    std::vector<ManagedObject*> others;
    others.reserve(8);
    for (int i = 0; i < 8; ++i) others.push_back(node(std::string(name.size(), static_cast<char>('a' + i)).c_str()));
    std::vector<ManagedObject*> found = main->fetchByValue("Node", "name", name);
    std::sort(found.begin(), found.end());
    std::vector<ManagedObject*> both{a, b};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(found, both);
    b->setValueForKey("name", "renamed");
    EXPECT_EQ(main->fetchByValue("Node", "name", name), std::vector<ManagedObject*>{a});
    EXPECT_EQ(b->valueForKey("note"), Value("/projects/site" + name));
}

// Many objects share each value: whichever of them is renamed or deleted,
// in whatever order, a fetch by value finds exactly the objects that hold
// it, as a look at every object finds them.
TEST_F(ObjectContextTest, FetchByIndexedValueFindsEveryHolderOfASharedValue) {
    constexpr int kObjects = 3000;
    constexpr int kValues = 40;
    auto valueName = [](unsigned v) { return "/site/css/value" + std::to_string(v % kValues) + ".scss"; };
    std::vector<ManagedObject*> objects;
    objects.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) objects.push_back(node(valueName(static_cast<unsigned>(i * 7)).c_str()));
    auto expectAsScanned = [&](const char* when) {
        SCOPED_TRACE(when);
        for (unsigned v = 0; v < kValues + 2; ++v) {
            const std::string value = valueName(v) + (v >= kValues ? "-renamed" : "");
            std::set<ManagedObject*> scanned;
            for (ManagedObject* o : objects)
                if (!o->isDeleted() && o->valueForKey("name") == Value(value)) scanned.insert(o);
            const std::vector<ManagedObject*> fetched = main->fetchByValue("Node", "name", value);
            EXPECT_EQ(std::set<ManagedObject*>(fetched.begin(), fetched.end()), scanned) << value;
            EXPECT_EQ(fetched.size(), scanned.size()) << value << " found twice";
        }
    };
    expectAsScanned("as made");
    // Holders leave their values (the first holders among them), deleted or
    // renamed away, then others move from one value to another.
    for (int i = 0; i < kObjects; i += 3) {
        ManagedObject* o = objects[static_cast<std::size_t>(i)];
        if (i % 2)
            main->deleteObject(o);
        else
            o->setValueForKey("name", valueName(static_cast<unsigned>(i)) + "-renamed");
    }
    expectAsScanned("after holders left");
    for (int i = 1; i < kObjects; i += 3)
        objects[static_cast<std::size_t>(i)]->setValueForKey("name", valueName(static_cast<unsigned>(i + 11)));
    expectAsScanned("after holders moved");
    for (ManagedObject* o : objects)
        if (!o->isDeleted()) o->setValueForKey("name", valueName(3));
    expectAsScanned("all holding one value");
}

TEST_F(ObjectContextTest, WorkInsertIsVisibleOnMainAfterSaveAndAbsentAfterRollback) {
    ManagedObject* parent = node("parent");
    main->processPendingChanges();
    auto work = main->makeWorkContext();

    ManagedObject* kept = work->insertNewObject("Node");
    kept->setValueForKey("name", "kept");
    kept->setObjectForKey("parent", work->objectWithID(parent->objectID()));
    std::vector<Notification> seen;
    auto sub = center.observe(kObjectsDidChangeNotification, main.get(),
                              [&](const Notification& n) { seen.push_back(n); });
    std::string error;
    ASSERT_TRUE(work->save(&error)) << error;
    ManagedObject* onMain = main->objectWithID(kept->objectID());
    ASSERT_NE(onMain, nullptr);
    EXPECT_EQ(onMain->valueForKey("name"), Value("kept"));
    EXPECT_EQ(onMain->valueForKey("flag"), Value(true));
    EXPECT_EQ(onMain->objectForKey("parent"), parent);
    EXPECT_TRUE(parent->toMany(rel(parent, "children")).contains(onMain));
    EXPECT_EQ(seen.size(), 1u);

    ManagedObject* dropped = work->insertNewObject("Node");
    ObjectID droppedID = dropped->objectID();
    dropped->setObjectForKey("parent", work->objectWithID(parent->objectID()));
    work->objectWithID(kept->objectID())->setValueForKey("name", "changed");
    work->rollback();
    EXPECT_EQ(work->objectWithID(droppedID), nullptr);
    EXPECT_EQ(work->objectWithID(kept->objectID())->valueForKey("name"), Value("kept"));
    ASSERT_TRUE(work->save(&error)) << error;
    EXPECT_EQ(main->objectWithID(droppedID), nullptr);
    EXPECT_EQ(parent->toMany(rel(parent, "children")).size(), 1u);
    EXPECT_EQ(onMain->valueForKey("name"), Value("kept"));
}

TEST_F(ObjectContextTest, WorkSaveTouchingAnObjectDeletedMeanwhileFails) {
    ManagedObject* a = node("a");
    ManagedObject* b = node("b");
    main->processPendingChanges();
    auto work = main->makeWorkContext();
    ManagedObject* wa = work->objectWithID(a->objectID());
    ManagedObject* wb = work->objectWithID(b->objectID());
    wb->setValueForKey("count", 7);
    wa->setValueForKey("name", "edited");
    ManagedObject* fresh = work->insertNewObject("Node");
    fresh->setObjectForKey("parent", wb);

    main->deleteObject(a);
    main->processPendingChanges();
    std::string error;
    EXPECT_FALSE(work->save(&error));
    EXPECT_NE(error.find("deleted"), std::string::npos);
    // Nothing of the change set reached the main context.
    EXPECT_FALSE(b->valueForKey("count").isInteger());
    EXPECT_TRUE(b->toMany(rel(b, "children")).empty());
    EXPECT_EQ(main->objectWithID(fresh->objectID()), nullptr);
    EXPECT_EQ(main->fetchAll("Node").size(), 1u);
    // The work context was rolled back and reads the main state again.
    EXPECT_FALSE(work->hasChanges());
    EXPECT_EQ(work->objectWithID(a->objectID()), nullptr);
    EXPECT_FALSE(work->objectWithID(b->objectID())->valueForKey("count").isInteger());
}

// The guard is asked on the main thread in the turn the changes land, after
// the main context announced its own pending changes, and holds for one save.
TEST_F(ObjectContextTest, ASaveGuardRefusesTheWholeSetWithItsReasonOrLetsItLand) {
    ManagedObject* a = node("a");
    main->processPendingChanges();
    int announcedBeforeTheGuard = 0;
    Subscription announced = center.observe(kObjectsDidChangeNotification, main.get(),
                                            [&](const Notification&) { ++announcedBeforeTheGuard; });
    auto work = main->makeWorkContext();
    work->objectWithID(a->objectID())->setValueForKey("count", 7);
    ManagedObject* fresh = work->insertNewObject("Node");

    // An edit made on the main context meanwhile, not yet announced.
    a->setValueForKey("name", "edited here");
    int asked = 0;
    work->setSaveGuard([&]() -> std::optional<std::string> {
        ++asked;
        EXPECT_EQ(announcedBeforeTheGuard, 1) << "the main context's own change was not announced first";
        return std::string("edited meanwhile");
    });
    std::string error;
    EXPECT_FALSE(work->save(&error));
    EXPECT_EQ(error, "edited meanwhile");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(a->valueForKey("count").isInteger());
    EXPECT_EQ(a->valueForKey("name"), Value("edited here"));
    EXPECT_EQ(main->objectWithID(fresh->objectID()), nullptr);
    EXPECT_FALSE(work->hasChanges());

    // The guard went with that save: the next one lands unasked.
    work->objectWithID(a->objectID())->setValueForKey("count", 8);
    EXPECT_TRUE(work->save(&error)) << error;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(a->valueForKey("count"), Value(8));
    // A guard with no reason lets its save land.
    work->objectWithID(a->objectID())->setValueForKey("count", 9);
    work->setSaveGuard([&]() -> std::optional<std::string> { return ++asked, std::nullopt; });
    EXPECT_TRUE(work->save(&error)) << error;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(a->valueForKey("count"), Value(9));
}

TEST_F(ObjectContextTest, WorkContextSeesItsOwnChangesOverTheMainState) {
    ManagedObject* a = node("alpha");
    ManagedObject* b = node("beta");
    ManagedObject* l = main->insertNewObject("Link");
    l->setObjectForKey("from", a);
    main->processPendingChanges();
    auto work = main->makeWorkContext();
    ASSERT_EQ(work->fetchByValue("Node", "name", "alpha").size(), 1u);
    work->objectWithID(a->objectID())->setValueForKey("name", "gamma");
    EXPECT_TRUE(work->fetchByValue("Node", "name", "alpha").empty());
    EXPECT_EQ(work->fetchByValue("Node", "name", "gamma").size(), 1u);
    work->deleteObject(work->objectWithID(b->objectID()));
    work->processPendingChanges();
    EXPECT_EQ(work->fetchAll("Node").size(), 1u);
    // A relationship change on an object that was never read (a fault).
    ManagedObject* wl = work->objectWithID(l->objectID());
    ManagedObject* fresh = work->insertNewObject("Node");
    wl->setObjectForKey("from", fresh);
    std::string error;
    ASSERT_TRUE(work->save(&error)) << error;
    EXPECT_EQ(a->valueForKey("name"), Value("gamma"));
    EXPECT_TRUE(a->toMany(rel(a, "links")).empty());
    EXPECT_EQ(l->objectForKey("from"), main->objectWithID(fresh->objectID()));
    EXPECT_TRUE(b->isDeleted());
}

// An object's revision changes with every change of its attribute values,
// made here or merged from a work context, and with nothing else; no two
// objects share one.
TEST_F(ObjectContextTest, RevisionFollowsAttributeChangesOnly) {
    ManagedObject* a = node("alpha");
    ManagedObject* b = node("beta");
    main->processPendingChanges();
    EXPECT_NE(a->revision(), b->revision());

    std::uint64_t last = a->revision();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool changesRevision;
    } steps[] = {
        {"a new value", [&] { a->setValueForKey("name", "gamma"); }, true},
        {"the same value again", [&] { a->setValueForKey("name", "gamma"); }, false},
        {"a relationship", [&] { b->setObjectForKey("parent", a); }, false},
        {"a value merged from a work context", [&] {
             auto work = main->makeWorkContext();
             work->objectWithID(a->objectID())->setValueForKey("name", "delta");
             std::string error;
             ASSERT_TRUE(work->save(&error)) << error;
         }, true},
        {"a work context that changed another object", [&] {
             auto work = main->makeWorkContext();
             work->objectWithID(b->objectID())->setValueForKey("name", "other");
             std::string error;
             ASSERT_TRUE(work->save(&error)) << error;
         }, false},
    };
    for (const Step& step : steps) {
        step.change();
        main->processPendingChanges();
        EXPECT_EQ(a->revision() != last, step.changesRevision) << step.what;
        last = a->revision();
    }
}

// The generation of an entity's family changes with every change that state
// derived from those objects could see, and with nothing else.
TEST_F(ObjectContextTest, GenerationsFollowChangesOfTheirEntityFamily) {
    ManagedObject* a = node("alpha");
    ManagedObject* owner = main->insertNewObject("Owner");
    main->processPendingChanges();
    const EntityDescription& nodes = *model->entity("Node");
    const EntityDescription& leaves = *model->entity("Leaf");
    const EntityDescription& owners = *model->entity("Owner");
    EXPECT_EQ(main->generation(nodes), main->generation(leaves)) << "a subentity shares its root's generation";

    struct Step {
        const char* what;
        std::function<void()> change;
        bool nodesChange;
        bool ownersChange;
    } steps[] = {
        {"an inserted node", [&] { node("beta"); }, true, false},
        {"an inserted leaf", [&] { main->insertNewObject("Leaf"); }, true, false},
        {"a node's value", [&] { a->setValueForKey("count", 3); }, true, false},
        {"the same value again", [&] { a->setValueForKey("count", 3); }, false, false},
        {"an owner's value", [&] { owner->setValueForKey("title", "t"); }, false, true},
        {"a relationship between both", [&] { a->setObjectForKey("owner", owner); }, true, true},
        {"a merge from a work context", [&] {
             auto work = main->makeWorkContext();
             work->insertNewObject("Node");
             std::string error;
             ASSERT_TRUE(work->save(&error)) << error;
         }, true, true},
        {"a deleted node", [&] {
             main->deleteObject(main->fetchByValue("Node", "name", "beta").front());
             main->processPendingChanges();
         }, true, false},
        {"a read", [&] { (void)a->valueForKey("count"); (void)main->fetchAll("Node"); }, false, false},
    };
    for (const Step& step : steps) {
        const std::uint64_t n = main->generation(nodes), o = main->generation(owners);
        step.change();
        EXPECT_EQ(main->generation(nodes) != n, step.nodesChange) << step.what;
        EXPECT_EQ(main->generation(owners) != o, step.ownersChange) << step.what;
    }
}

TEST_F(ObjectContextTest, WorkContextCopiesRelatedObjectsOnDemandOrInOneBatch) {
    ManagedObject* parent = node("parent");
    for (int i = 0; i < 5; ++i) {
        ManagedObject* c = node("child");
        c->setValueForKey("count", i);
        c->setObjectForKey("parent", parent);
    }
    main->processPendingChanges();
    auto work = main->makeWorkContext();
    ManagedObject* wp = work->objectWithID(parent->objectID());
    std::vector<ManagedObject*> children = wp->toMany(rel(wp, "children")).items();
    ASSERT_EQ(children.size(), 5u);
    for (ManagedObject* c : children) EXPECT_TRUE(c->isFault());
    work->prefetch(children);
    std::set<std::int64_t> counts;
    for (ManagedObject* c : children) {
        EXPECT_FALSE(c->isFault());
        EXPECT_EQ(c->objectForKey("parent"), wp);
        counts.insert(*c->valueForKey("count").integerPtr());
    }
    EXPECT_EQ(counts, (std::set<std::int64_t>{0, 1, 2, 3, 4}));
    for (ManagedObject* n : work->fetchAll("Node")) EXPECT_FALSE(n->isFault());
}

TEST_F(ObjectContextTest, WorkContextOnAnotherThreadSavesThroughTheMainLoop) {
    ManagedObject* parent = node("parent");
    main->processPendingChanges();
    auto work = main->makeWorkContext();
    std::atomic<bool> done{false};
    bool ok = false;
    std::string error;
    ObjectID parentID = parent->objectID();
    std::thread worker([&] {
        ManagedObject* p = work->objectWithID(parentID);
        for (int i = 0; i < 50; ++i) {
            ManagedObject* c = work->insertNewObject("Node");
            c->setValueForKey("count", i);
            c->setObjectForKey("parent", p);
        }
        ok = work->save(&error);
        done = true;
    });
    EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(parent->toMany(rel(parent, "children")).size(), 50u);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST(ObjectContextLoopTest, ChangesOfOneLoopTurnAreAnnouncedOnce) {
    auto model = testing::makeStoreTestModel();
    NotificationCenter center;
    auto main = ObjectContext::makeInMemory(model);
    main->setNotificationCenter(&center);
    main->setProcessesPendingChangesAutomatically(true);
    int posts = 0;
    std::size_t inserted = 0;
    auto sub = center.observe(kObjectsDidChangeNotification, main.get(), [&](const Notification& n) {
        ++posts;
        inserted = n.get<std::vector<ManagedObject*>>(kInsertedObjectsKey)->size();
    });
    for (int i = 0; i < 3; ++i) main->insertNewObject("Node");
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return posts > 0; }));
    pelorin::testing::runLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(inserted, 3u);
    // A context destroyed before the loop turns is not touched.
    main->insertNewObject("Node");
    main.reset();
    pelorin::testing::runLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(posts, 1);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// A work context on another thread hands over more objects than one turn of
// the main loop applies; a block that re-posts itself samples the main
// context between the turns.
class LargeMergeTest : public ::testing::Test {
protected:
    static constexpr int kNodes = 5000;

    void SetUp() override {
        model = testing::makeStoreTestModel();
        main = ObjectContext::makeInMemory(model);
        main->setNotificationCenter(&center);
        main->setProcessesPendingChangesAutomatically(true);
        anchor = insertInMain("Node", "name", "anchor");
        anchorID = anchor->objectID();
        work = main->makeWorkContext();
    }

    // An object of the main context with one string set, announced.
    ManagedObject* insertInMain(const char* entity, const char* key, const char* value) {
        ManagedObject* o = main->insertNewObject(entity);
        o->setValueForKey(key, value);
        main->processPendingChanges();
        return o;
    }

    void TearDown() override { ObjectContext::setMergeTurnForTesting(std::chrono::milliseconds(4)); }

    // Saves kNodes nodes under a new root whose parent is the anchor (or
    // what `build` makes in the work context, on its thread), while
    // `between` runs on the main thread between turns of the loop.
    void saveLargeSet(const std::function<void()>& between,
                      const std::function<void(ObjectContext&, ManagedObject* anchor)>& build = {}) {
        std::thread worker([&] {
            ManagedObject* a = work->objectWithID(anchorID);
            if (build) {
                build(*work, a);
            } else {
                ManagedObject* root = work->insertNewObject("Node");
                root->setValueForKey("name", "root");
                root->setObjectForKey("parent", a);
                for (int i = 0; i < kNodes; ++i) {
                    ManagedObject* n = work->insertNewObject("Node");
                    n->setValueForKey("name", "n" + std::to_string(i));
                    n->setObjectForKey("parent", root);
                }
            }
            saving = true;
            ok = work->save(&error);
            saving = false;
            done = true;
        });
        // The sampler stops re-posting itself once the save is done, and is
        // waited for: a sample left in the queue would run in the next test.
        bool sampling = true;
        std::function<void()> sample = [&] {
            if (done) {
                sampling = false;
                return;
            }
            if (saving) {
                ++samplesWhileSaving;
                between();
            }
            MainLoop::post(sample);
        };
        MainLoop::post(sample);
        EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return done.load() && !sampling; },
                                                   std::chrono::seconds(60)));
        worker.join();
    }

    NotificationCenter center;
    std::shared_ptr<ObjectModel> model;
    std::unique_ptr<ObjectContext> main;
    std::unique_ptr<ObjectContext> work;
    ManagedObject* anchor = nullptr;
    ObjectID anchorID = 0;
    std::atomic<bool> saving{false}, done{false};
    bool ok = false;
    std::string error;
    int samplesWhileSaving = 0;
};

TEST_F(LargeMergeTest, IsHiddenUntilCompleteAndAnnouncedOnce) {
    std::vector<Notification> notes;
    auto sub = center.observe(kObjectsDidChangeNotification, main.get(),
                              [&](const Notification& n) { notes.push_back(n); });
    std::set<std::size_t> fetched, byName, counted;
    saveLargeSet([&] {
        fetched.insert(main->fetchAll("Node").size());
        byName.insert(main->fetchByValue("Node", "name", "n0").size());
        counted.insert(main->registeredObjectCount());
    });
    ASSERT_TRUE(ok) << error;
    pelorin::testing::runLoopFor(std::chrono::milliseconds(20));

    EXPECT_GT(samplesWhileSaving, 0);
    // Between turns the main context showed either none or all of the set.
    const std::size_t before = 1, after = 1 + 1 + kNodes;
    for (std::size_t n : fetched) EXPECT_TRUE(n == before || n == after) << n;
    for (std::size_t n : byName) EXPECT_LE(n, 1u);
    for (std::size_t n : counted) EXPECT_TRUE(n == before || n == after) << n;

    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].get<std::vector<ManagedObject*>>(kInsertedObjectsKey)->size(), after - before);
    EXPECT_EQ(*notes[0].get<std::vector<ManagedObject*>>(kUpdatedObjectsKey),
              std::vector<ManagedObject*>{anchor});
    ASSERT_EQ(anchor->toMany(rel(anchor, "children")).size(), 1u);
    ManagedObject* root = anchor->toMany(rel(anchor, "children"))[0];
    EXPECT_EQ(root->toMany(rel(root, "children")).size(), static_cast<std::size_t>(kNodes));
    EXPECT_EQ(main->fetchByValue("Node", "name", "n4999").size(), 1u);
}

// A run of large change sets (a burst of new files each) grows the table of
// objects now and then, not with each set: each growth is a pass over every
// object the context holds, in one turn of the main loop.
TEST_F(LargeMergeTest, ARunOfLargeSetsGrowsTheObjectTableNowAndThen) {
    constexpr int sets = 8;
    const std::uint64_t before = ObjectContext::objectTableGrowthsForTesting();
    for (int set = 0; set < sets; ++set) {
        done = false;
        saveLargeSet([] {});
        ASSERT_TRUE(ok) << error;
    }
    EXPECT_EQ(main->registeredObjectCount(), 1u + sets * (1u + kNodes));
    EXPECT_LE(ObjectContext::objectTableGrowthsForTesting() - before, 4u);
}

TEST_F(LargeMergeTest, FailsWholeWhenAnObjectItLinksToIsDeletedMeanwhile) {
    bool deleted = false;
    saveLargeSet([&] {
        if (deleted) return;
        main->deleteObject(anchor);
        main->processPendingChanges();
        deleted = true;
    });
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("was deleted before the changes were saved"), std::string::npos) << error;
    pelorin::testing::runLoopFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(main->fetchAll("Node").empty());
    EXPECT_TRUE(main->fetchByValue("Node", "name", "n0").empty());
    EXPECT_EQ(main->registeredObjectCount(), 1u);  // the deleted anchor, until the next save
    // The work context was rolled back and can carry on.
    EXPECT_FALSE(work->hasChanges());
}

// With one step per turn: records with many members (owners watching every
// node, and nodes watched by every owner) are linked over many turns too,
// not each in the one turn that reaches it; reads in between still see none
// or all of the set.
TEST_F(LargeMergeTest, LinksRecordsWithManyMembersOverSeveralTurns) {
    ObjectContext::setMergeTurnForTesting(std::chrono::microseconds(0));
    constexpr std::size_t kOwners = 4, kWatched = 1000;
    std::vector<Notification> notes;
    auto sub = center.observe(kObjectsDidChangeNotification, main.get(),
                              [&](const Notification& n) { notes.push_back(n); });
    std::set<std::size_t> owners, nodes;
    const std::uint64_t turnsBefore = ObjectContext::mergeTurnsForTesting();
    saveLargeSet(
        [&] {
            owners.insert(main->fetchAll("Owner").size());
            nodes.insert(main->fetchAll("Node").size());
        },
        [&](ObjectContext& w, ManagedObject*) {
            std::vector<ManagedObject*> watched;
            for (std::size_t i = 0; i < kWatched; ++i) watched.push_back(w.insertNewObject("Node"));
            for (std::size_t i = 0; i < kOwners; ++i) {
                ManagedObject* owner = w.insertNewObject("Owner");
                for (ManagedObject* n : watched) owner->addToMany(rel(owner, "watched"), n);
            }
        });
    ASSERT_TRUE(ok) << error;
    pelorin::testing::runLoopFor(std::chrono::milliseconds(20));

    const std::size_t step = ObjectContext::kMergeStep;
    const std::size_t records = kOwners + kWatched;
    // Staging and linking the records, plus a turn per step of members.
    EXPECT_GE(ObjectContext::mergeTurnsForTesting() - turnsBefore,
              2 * (records / step) + kOwners * kWatched / step);
    for (std::size_t n : owners) EXPECT_TRUE(n == 0 || n == kOwners) << n;
    for (std::size_t n : nodes) EXPECT_TRUE(n == 1 || n == 1 + kWatched) << n;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].get<std::vector<ManagedObject*>>(kInsertedObjectsKey)->size(), records);
    for (ManagedObject* owner : main->fetchAll("Owner"))
        EXPECT_EQ(owner->toMany(rel(owner, "watched")).size(), kWatched);
    for (ManagedObject* n : main->fetchAll("Node"))
        EXPECT_TRUE(n == anchor || n->toMany(rel(n, "watchers")).size() == kOwners);
}

// New objects that do not link to one another (new files in folders the
// model knew) land in parts of about kMergePart, each whole: an object and
// its links to the graph appear together, and objects linked among
// themselves (a new folder and its files) come in the same part.
TEST_F(LargeMergeTest, LandsUnlinkedObjectsInWholeParts) {
    ObjectContext::setMergeTurnForTesting(std::chrono::microseconds(0));
    constexpr std::size_t loose = 2 * ObjectContext::kMergePart + 100, treeSize = 50;
    std::vector<Notification> notes;
    auto sub = center.observe(kObjectsDidChangeNotification, main.get(),
                              [&](const Notification& n) { notes.push_back(n); });
    std::set<std::size_t> seen;
    std::vector<std::string> broken;
    saveLargeSet(
        [&] {
            const ObjectList& children = anchor->toMany(rel(anchor, "children"));
            seen.insert(children.size());
            for (ManagedObject* n : children)
                if (n->objectForKey("parent") != anchor || !n->valueForKey("name").toString())
                    broken.push_back("a child without its name or parent");
            for (ManagedObject* tree : main->fetchByValue("Node", "name", "tree"))
                if (tree->toMany(rel(tree, "children")).size() != treeSize) broken.push_back("a part of the tree");
        },
        [&](ObjectContext& w, ManagedObject* a) {
            for (std::size_t i = 0; i < loose; ++i) {
                ManagedObject* n = w.insertNewObject("Node");
                n->setValueForKey("name", "n" + std::to_string(i));
                n->setObjectForKey("parent", a);
            }
            ManagedObject* tree = w.insertNewObject("Node");
            tree->setValueForKey("name", "tree");
            tree->setObjectForKey("parent", a);
            for (std::size_t i = 0; i < treeSize; ++i) {
                ManagedObject* n = w.insertNewObject("Node");
                n->setValueForKey("name", "leaf");
                n->setObjectForKey("parent", tree);
            }
        });
    ASSERT_TRUE(ok) << error;
    pelorin::testing::runLoopFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(broken.empty()) << broken.front();
    // Parts landed one by one, each announced on its own.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](std::size_t n) { return n > 0 && n < loose + 1; }));
    ASSERT_GE(notes.size(), 3u);
    std::size_t announced = 0;
    for (const Notification& note : notes) {
        const std::size_t n = note.get<std::vector<ManagedObject*>>(kInsertedObjectsKey)->size();
        EXPECT_LE(n, ObjectContext::kMergePart + treeSize + 1);
        announced += n;
    }
    EXPECT_EQ(announced, loose + 1 + treeSize);
    ASSERT_EQ(anchor->toMany(rel(anchor, "children")).size(), loose + 1);
    for (ManagedObject* n : main->fetchAll("Node"))
        EXPECT_TRUE(n == anchor || n->objectForKey("parent") != nullptr);
}

// A part that cannot land (a saved object it links to was deleted
// meanwhile) takes the parts that landed before it along: nothing of the
// set stays, as with a set that lands at once.
TEST_F(LargeMergeTest, APartThatCannotLandWithdrawsThoseBeforeIt) {
    ObjectContext::setMergeTurnForTesting(std::chrono::microseconds(0));
    ManagedObject* other = insertInMain("Node", "name", "other");
    const ObjectID otherID = other->objectID();
    constexpr std::size_t perParent = 2 * ObjectContext::kMergePart;
    bool deleted = false;
    saveLargeSet(
        [&] {
            if (deleted || (anchor->toMany(rel(anchor, "children")).empty() &&
                            other->toMany(rel(other, "children")).empty()))
                return;
            // A first part is there; those with children of `other` left
            // cannot land any more.
            main->deleteObject(other);
            main->processPendingChanges();
            deleted = true;
        },
        [&](ObjectContext& w, ManagedObject* a) {
            ManagedObject* o = w.objectWithID(otherID);
            for (std::size_t i = 0; i < perParent; ++i) {
                w.insertNewObject("Node")->setObjectForKey("parent", a);
                w.insertNewObject("Node")->setObjectForKey("parent", o);
            }
        });
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("was deleted before the changes were saved"), std::string::npos) << error;
    pelorin::testing::runLoopFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(anchor->toMany(rel(anchor, "children")).empty());
    EXPECT_EQ(main->fetchAll("Node"), std::vector<ManagedObject*>{anchor});
    EXPECT_FALSE(work->hasChanges());
}

// Ordered members keep the saved order, whether all of them came with the
// set or one was in the graph before.
TEST_F(LargeMergeTest, KeepsTheOrderOfOrderedMembers) {
    ObjectContext::setMergeTurnForTesting(std::chrono::microseconds(0));
    ManagedObject* earlier = insertInMain("Link", "label", "earlier");
    const ObjectID earlierID = earlier->objectID();
    std::vector<std::string> mixedOrder, newOrder;
    auto labels = [](ManagedObject* node) {
        std::vector<std::string> out;
        for (ManagedObject* l : node->toMany(rel(node, "links"))) out.push_back(*l->valueForKey("label").toString());
        return out;
    };
    saveLargeSet([] {},
                 [&](ObjectContext& w, ManagedObject* a) {
                     ManagedObject* mixed = w.insertNewObject("Node");
                     mixed->setValueForKey("name", "mixed");
                     mixed->setObjectForKey("parent", a);
                     ManagedObject* fresh = w.insertNewObject("Node");
                     fresh->setValueForKey("name", "fresh");
                     for (int i = 0; i < 200; ++i) {
                         for (ManagedObject* owner : {mixed, fresh}) {
                             ManagedObject* l = w.insertNewObject("Link");
                             l->setValueForKey("label", "l" + std::to_string(i));
                             owner->insertToMany(rel(owner, "links"), l, 0);  // newest first
                         }
                     }
                     mixed->insertToMany(rel(mixed, "links"), w.objectWithID(earlierID), 100);
                     mixedOrder = labels(mixed);
                     newOrder = labels(fresh);
                 });
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(mixedOrder.size(), 201u);
    EXPECT_EQ(mixedOrder[100], "earlier");
    std::vector<ManagedObject*> mixed = main->fetchByValue("Node", "name", "mixed");
    std::vector<ManagedObject*> fresh = main->fetchByValue("Node", "name", "fresh");
    ASSERT_EQ(mixed.size(), 1u);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(labels(mixed[0]), mixedOrder);
    EXPECT_EQ(labels(fresh[0]), newOrder);
    EXPECT_EQ(earlier->objectForKey("from"), mixed[0]);
}

}  // namespace
}  // namespace pelorin
