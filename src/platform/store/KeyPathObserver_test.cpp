#include "platform/store/KeyPathObserver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/MainContextTest.h"

namespace pelorin {
namespace {

using testing::makeStoreTestModel;

class KeyPathObserverTest : public testing::MainContextTest {
protected:
    // Records every call of an observation of `keyPath` of `object`.
    Subscription record(ManagedObject* object, const char* keyPath, std::vector<KeyPathChange>& into) {
        return observeKeyPath(*main, object->objectID(), keyPath,
                              [&into](const KeyPathChange& change) { into.push_back(change); });
    }
};

TEST_F(KeyPathObserverTest, ReadsAndWritesThroughToOneRelationships) {
    ManagedObject* child = node("child");
    ManagedObject* parent = node("parent");
    child->setObjectForKey("parent", parent);
    ManagedObject* orphan = node("orphan");
    struct Case {
        ManagedObject* object;
        const char* keyPath;
        Value expected;
    };
    const std::vector<Case> reads = {
        {child, "name", Value("child")},
        {child, "parent.name", Value("parent")},
        {child, "parent", Value(parent->objectID())},
        {child, "parent.parent.name", Value()},  // empty relationship on the way
        {orphan, "parent.name", Value()},
        {child, "nosuchkey", Value()},
        {child, "children.name", Value()},  // to-many relationships are not followed
    };
    for (const Case& c : reads) EXPECT_EQ(valueForKeyPath(*c.object, c.keyPath), c.expected) << c.keyPath;

    EXPECT_TRUE(setValueForKeyPath(*child, "parent.name", Value("renamed")));
    EXPECT_EQ(parent->valueForKey("name"), Value("renamed"));
    EXPECT_FALSE(setValueForKeyPath(*orphan, "parent.name", Value("x")));
    EXPECT_FALSE(setValueForKeyPath(*child, "parent", Value(orphan->objectID())));
    EXPECT_EQ(child->objectForKey("parent"), parent);
}

// A change is told once the context has processed its pending changes, with
// the value before the turn and the one after it, however often it changed.
TEST_F(KeyPathObserverTest, ChangesAreToldAfterPendingChangesAreProcessed) {
    ManagedObject* a = node("a");
    main->processPendingChanges();
    std::vector<KeyPathChange> changes;
    Subscription s = record(a, "name", changes);
    a->setValueForKey("name", "b");
    a->setValueForKey("name", "c");
    EXPECT_TRUE(changes.empty()) << "nothing in the middle of a change";
    main->processPendingChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].oldValue, Value("a"));
    EXPECT_EQ(changes[0].newValue, Value("c"));
    EXPECT_FALSE(changes[0].objectDeleted);

    // Changes of other keys of the object, and back and forth, tell nothing.
    a->setValueForKey("count", Value(3));
    a->setValueForKey("name", "d");
    a->setValueForKey("name", "c");
    main->processPendingChanges();
    EXPECT_EQ(changes.size(), 1u);
}

// When a relationship on the path points elsewhere, the observation follows
// the new object and forgets the old one.
TEST_F(KeyPathObserverTest, FollowsARelationshipOnThePathToItsNewTarget) {
    ManagedObject* child = node("child");
    ManagedObject* first = node("first");
    ManagedObject* second = node("second");
    child->setObjectForKey("parent", first);
    main->processPendingChanges();
    std::vector<KeyPathChange> changes;
    Subscription s = record(child, "parent.name", changes);

    first->setValueForKey("name", "first renamed");
    main->processPendingChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back().newValue, Value("first renamed"));

    child->setObjectForKey("parent", second);
    main->processPendingChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.back().oldValue, Value("first renamed"));
    EXPECT_EQ(changes.back().newValue, Value("second"));

    first->setValueForKey("name", "no longer on the path");
    main->processPendingChanges();
    EXPECT_EQ(changes.size(), 2u);
    second->setValueForKey("name", "second renamed");
    main->processPendingChanges();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes.back().newValue, Value("second renamed"));

    // An object on the way deleted: the path ends there, the observed
    // object is still there.
    ManagedObject* link = main->insertNewObject("Link");
    link->setObjectForKey("to", second);
    main->processPendingChanges();
    std::vector<KeyPathChange> ofLink;
    Subscription l = record(link, "to.name", ofLink);
    main->deleteObject(second);
    main->processPendingChanges();
    ASSERT_EQ(ofLink.size(), 1u);
    EXPECT_FALSE(ofLink.back().objectDeleted);
    EXPECT_EQ(ofLink.back().newValue, Value());
}

TEST_F(KeyPathObserverTest, TheObservedObjectDeletedIsToldOnceThenNothing) {
    ManagedObject* owner = main->insertNewObject("Owner");
    ManagedObject* favourite = node("favourite");
    owner->setObjectForKey("favourite", favourite);
    main->processPendingChanges();
    std::vector<KeyPathChange> ofFavourite, ofOwner;
    Subscription a = record(favourite, "name", ofFavourite);
    Subscription b = record(owner, "favourite.name", ofOwner);
    main->deleteObject(favourite);
    main->processPendingChanges();
    ASSERT_EQ(ofFavourite.size(), 1u);
    EXPECT_TRUE(ofFavourite[0].objectDeleted);
    EXPECT_EQ(ofFavourite[0].oldValue, Value("favourite"));
    // A relationship without inverse loses its deleted target too.
    ASSERT_EQ(ofOwner.size(), 1u);
    EXPECT_EQ(ofOwner[0].newValue, Value());

    main->processPendingChanges();
    main->save();
    EXPECT_EQ(ofFavourite.size(), 1u);
    // Observing an object that is gone observes nothing.
    EXPECT_FALSE(observeKeyPath(*main, favourite->objectID() + 1000, "name", [] {}).active());
}

// An observer may end its own observation and others' while changes are
// told; an ended one is not called again, even later in the same delivery.
TEST_F(KeyPathObserverTest, EndingObservationsDuringDeliveryIsSafe) {
    ManagedObject* a = node("a");
    main->processPendingChanges();
    int firstCalls = 0, secondCalls = 0;
    Subscription second;
    Subscription first = observeKeyPath(*main, a->objectID(), "name", [&] {
        ++firstCalls;
        second.cancel();
        first.cancel();
    });
    second = observeKeyPath(*main, a->objectID(), "name", [&] { ++secondCalls; });
    a->setValueForKey("name", "b");
    main->processPendingChanges();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    a->setValueForKey("name", "c");
    main->processPendingChanges();
    EXPECT_EQ(firstCalls, 1);

    // A handle that outlives the context ends nothing harmful.
    Subscription late = observeKeyPath(*main, a->objectID(), "name", [] {});
    main.reset();
    late.cancel();
}

// With thousands of observers, a change reaches exactly the ones on whose
// path the changed object lies.
TEST_F(KeyPathObserverTest, ManyObserversEachHearOnlyTheirObject) {
    constexpr int count = 5000;
    ManagedObject* shared = node("shared");
    std::vector<ManagedObject*> nodes;
    for (int i = 0; i < count; ++i) {
        nodes.push_back(node(("n" + std::to_string(i)).c_str()));
        nodes.back()->setObjectForKey("parent", shared);
    }
    main->processPendingChanges();
    std::vector<int> calls(count, 0), viaParent(count, 0);
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < count; ++i) {
        subscriptions.push_back(observeKeyPath(*main, nodes[i]->objectID(), "name", [&calls, i] { ++calls[i]; }));
        subscriptions.push_back(
            observeKeyPath(*main, nodes[i]->objectID(), "parent.name", [&viaParent, i] { ++viaParent[i]; }));
    }
    nodes[1234]->setValueForKey("name", "changed");
    main->processPendingChanges();
    for (int i = 0; i < count; ++i) EXPECT_EQ(calls[i], i == 1234 ? 1 : 0) << i;
    shared->setValueForKey("name", "shared renamed");
    main->processPendingChanges();
    EXPECT_EQ(std::count(viaParent.begin(), viaParent.end(), 1), count);
}

}  // namespace
}  // namespace pelorin
