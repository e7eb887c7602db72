#pragma once
// Object contexts: the main context owns the whole graph on the main thread;
// a work context is a transaction over it for one other thread at a time.
//
// Main context: every object of the store is loaded when it is made. Changes
// are recorded twice: for the change notification that
// processPendingChanges() posts, and for the next save() to the store.
//
// Work context: reads copies of the main context's objects (on first use,
// through the main thread), tracks its own inserts, updates and deletes, and
// save() hands that change set to the main context, applied on the main
// thread (a large set over several turns of the main loop: its objects stay
// out of sight of lookups and fetches until the whole set is applied, and
// the save returns after that). A save that touches an object the main
// context deleted meanwhile fails, changes nothing in the main context and
// rolls the work context back. Never let the main thread wait for a thread that is inside a work
// context's call: the copy and the save wait for the main thread.
//
// processPendingChanges() applies delete rules, then posts one
// "NSManagedObjectContextObjectsDidChangeNotification" from the main context
// with the user-info keys "inserted", "updated" and "deleted", each a
// std::vector<ManagedObject*>. Deleted objects stay readable until the next
// save.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/LivenessToken.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/PersistentStore.h"

namespace pelorin {

class KeyPathObservers;
class NotificationCenter;
struct ChangeSet;
struct ObjectRecord;
struct ObjectSnapshot;

inline constexpr const char* kObjectsDidChangeNotification =
    "NSManagedObjectContextObjectsDidChangeNotification";
inline constexpr const char* kInsertedObjectsKey = "inserted";
inline constexpr const char* kUpdatedObjectsKey = "updated";
inline constexpr const char* kDeletedObjectsKey = "deleted";

class ObjectContext {
public:
    enum class Kind { Main, Work };

    // A main context over an open store: loads the whole graph. Null with
    // `error` filled when the store cannot be read.
    static std::unique_ptr<ObjectContext> makeMain(std::shared_ptr<PersistentStore> store,
                                                   std::string* error = nullptr);
    // A main context that persists nothing.
    static std::unique_ptr<ObjectContext> makeInMemory(std::shared_ptr<const ObjectModel> model);
    // A work context whose parent is this main context. Make it on the main
    // thread; the main context must outlive it.
    std::unique_ptr<ObjectContext> makeWorkContext();

    ~ObjectContext();
    ObjectContext(const ObjectContext&) = delete;
    ObjectContext& operator=(const ObjectContext&) = delete;

    Kind kind() const { return kind_; }
    const ObjectModel& model() const { return *model_; }
    std::shared_ptr<const ObjectModel> sharedModel() const { return model_; }
    ObjectContext* parent() const { return parent_; }
    const std::shared_ptr<PersistentStore>& store() const { return store_; }

    // Notifications go to this centre (the default centre unless set).
    void setNotificationCenter(NotificationCenter* center) { center_ = center; }
    NotificationCenter& notificationCenter() const;
    // Main context: the key-path observers over it (KeyPathObserver.h),
    // made on first use and gone with the context.
    const std::shared_ptr<KeyPathObservers>& keyPathObservers() { return keyPathObservers_; }
    void setKeyPathObservers(std::shared_ptr<KeyPathObservers> observers) { keyPathObservers_ = std::move(observers); }
    // Main context: when on, the first change of a turn of the main loop
    // posts a processPendingChanges() to the loop, so that everything changed
    // in that turn is announced once. Needs the application's main loop.
    void setProcessesPendingChangesAutomatically(bool on) { autoProcess_ = on; }

    // Inserting: a new object with a new permanent identifier, attribute
    // defaults set. Null for an unknown entity.
    ManagedObject* insertNewObject(std::string_view entityName);
    template <class T>
    T* insert() {
        return static_cast<T*>(insertNewObject(T::entityName()));
    }
    // Marks the object deleted; delete rules run at processPendingChanges().
    void deleteObject(ManagedObject* object);

    // The object with this identifier: registered here, or (work context)
    // copied from the main context. Null when there is none.
    ManagedObject* objectWithID(ObjectID id);
    template <class T>
    T* objectWithID(ObjectID id) {
        ManagedObject* o = objectWithID(id);
        return o && o->isKindOf(T::entityName()) ? static_cast<T*>(o) : nullptr;
    }

    void processPendingChanges();
    bool hasChanges() const;
    // Main: writes the changes since the last save to the store in one
    // transaction (in memory: forgets them). Work: hands the change set to
    // the main context; from another thread, a set of many new objects lands
    // in parts, each whole and announced on its own, the new objects that
    // link to one another in the same part. False with `error` filled on
    // failure, and then nothing of the set stays in the main context (what
    // landed of it is deleted again).
    bool save(std::string* error = nullptr);
    // Main context over a store: hands the changes since the last save to
    // the store's writer thread and returns at once; from now on they count
    // as saved, and saves reach the file in the order they were made. `done`
    // runs on the main thread once the write ended (not at all when this
    // context is gone by then). When it failed, its changes count as unsaved
    // again and go with the next save. Elsewhere the same as save().
    void saveInBackground(std::function<void(bool ok, const std::string& error)> done = {});
    // Work context: forgets every change since the last save; objects read
    // afresh from the main context on next use.
    void rollback();
    // Work context: asked on the main thread right before the next save's
    // changes are applied there, in the same turn and after the main
    // context's own pending changes were announced, so that nothing can
    // come between the answer and the changes. A reason refuses the save:
    // it fails with that reason and the work context rolls back. Holds for
    // the next save only (a save with no changes does not ask).
    void setSaveGuard(std::function<std::optional<std::string>()> guard) { saveGuard_ = std::move(guard); }

    // Fetching over in-memory indexes. Deleted objects are left out; a work
    // context sees its own changes over the main context's state.
    std::vector<ManagedObject*> fetchAll(const EntityDescription& entity);
    std::vector<ManagedObject*> fetchAll(std::string_view entityName);
    // Objects of `entity` whose indexed string attribute equals `value`.
    std::vector<ManagedObject*> fetchByValue(const EntityDescription& entity,
                                             std::string_view attribute, std::string_view value);
    std::vector<ManagedObject*> fetchByValue(std::string_view entityName,
                                             std::string_view attribute, std::string_view value);

    // Work context: fills the faults among `objects` with one trip to the
    // main thread (a copy per object otherwise).
    void prefetch(const std::vector<ManagedObject*>& objects);

    std::size_t registeredObjectCount() const;

    // Main context: a number that changes whenever an object of `entity`'s
    // root entity (or of any of its subentities) is inserted, changed or
    // deleted, or becomes visible after a merge. Readable from any thread:
    // state derived from the graph at one generation is still the graph's
    // while the generation stays the same.
    std::uint64_t generation(const EntityDescription& entity) const;

    // How many objects or links one step of a large merge handles before
    // it looks at the clock again.
    static constexpr std::size_t kMergeStep = 32;
    // How many new objects a work context saving from another thread hands
    // over at most in one part (more when they link to one another).
    static constexpr std::size_t kMergePart = 4096;
    // Tests only: how long one turn of the main loop applies a large change
    // set for (a few milliseconds unless set; zero: one step per turn).
    static void setMergeTurnForTesting(std::chrono::microseconds turn);
    // Tests only: how many turns of the main loop large change sets and
    // large prefetches took so far.
    static std::uint64_t mergeTurnsForTesting();
    // Tests only: how often large change sets made the object table grow.
    static std::uint64_t objectTableGrowthsForTesting();

    // The store calls these while loading a main context.
    ManagedObject* loadObject(const EntityDescription& entity, ObjectID id);
    void noteLoaded(ManagedObject* object);

private:
    friend class ManagedObject;
    friend class PersistentStore;
    struct Delta;

    ObjectContext(Kind kind, std::shared_ptr<const ObjectModel> model);

    ManagedObject* create(const EntityDescription& entity, ObjectID id);
    ManagedObject* registeredObject(ObjectID id) const;
    ManagedObject* faultFor(ObjectID id, const EntityDescription& entity);
    void fire(ManagedObject* o);
    bool snapshotOf(ObjectID id, ObjectSnapshot& out) const;  // main only
    void fillFromSnapshot(ManagedObject* o, const ObjectSnapshot& s);

    // Mutation with inverse maintenance.
    bool setAttribute(ManagedObject* o, int slot, const Value& value);
    void setToOne(ManagedObject* o, const RelationshipDescription& r, ManagedObject* target);
    void addToMany(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m,
                   std::size_t position);
    void removeFromMany(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m);
    void moveInMany(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m,
                    std::size_t position);
    // One side only, recorded as a change of `o`.
    void rawSetToOne(ManagedObject* o, const RelationshipDescription& r, ManagedObject* target);
    void rawAdd(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m,
                std::size_t position);
    void rawRemove(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m);
    void noteUpdated(ManagedObject* o);
    void bumpGeneration(const EntityDescription& entity);
    void bumpAllGenerations();
    void scheduleProcessing();
    Delta& deltaFor(ManagedObject* o);
    bool tracksDelta(const ManagedObject* o) const;

    void applyDeleteRules(ManagedObject* o);
    void indexInsert(ManagedObject* o, const AttributeDescription& a);
    void indexRemove(ManagedObject* o, const AttributeDescription& a);
    void unregister(ManagedObject* o);
    void releaseDeleted();

    void buildChangeSet(ChangeSet& cs);
    // Main only; see ObjectContext.cpp for the steps of a merge.
    bool applyChangeSet(ChangeSet& cs, std::string* error);
    bool stageObjects(ChangeSet& cs, std::size_t begin, std::size_t end, std::string* error);
    bool linkStaged(ChangeSet& cs, std::size_t units);
    bool finishMerge(ChangeSet& cs, std::string* error);
    void discardStaged(ChangeSet& cs);
    void applyRelationships(const ObjectRecord& rec, ManagedObject* o);
    void applyOrder(ManagedObject* o, const RelationshipDescription& r, const std::vector<ObjectID>& order);
    // Work context: hands `cs` to the main context, in several turns of the
    // main loop when it is large.
    bool mergeIntoParent(ChangeSet& cs, std::string* error);
    // Work context: hands `cs` over in parts when it is large (see save()),
    // with the store rows of its new objects.
    bool mergeInParts(ChangeSet& cs, std::string* error);
    // Main, from another thread: deletes what the first parts of a set
    // whose later part failed brought, in turns of the main loop.
    void withdrawLanded(const std::vector<ObjectID>& ids);
    // The changes since the last save, for the store. `markingSaved`: the
    // new objects count as saved from now on (markSaved(true) does the rest).
    std::shared_ptr<PersistentStore::Snapshot> storeSnapshot(bool markingSaved = false);
    void markSaved(bool newObjectsMarked = false);
    void noteUnwritten(const PersistentStore::Unwritten& lost);
    // Main: what background saves that failed held (filled on the store's
    // writer thread), counted as unsaved again by the next save or by the
    // failure's report on the main loop, whichever comes first.
    struct FailedWrites;
    void takeBackFailedWrites();

    Kind kind_;
    std::shared_ptr<const ObjectModel> model_;
    ObjectContext* parent_ = nullptr;
    std::shared_ptr<PersistentStore> store_;
    std::shared_ptr<std::atomic<ObjectID>> nextID_;
    NotificationCenter* center_ = nullptr;
    bool autoProcess_ = false;
    bool processingScheduled_ = false;
    LivenessToken alive_;
    std::shared_ptr<FailedWrites> failedWrites_;
    std::shared_ptr<KeyPathObservers> keyPathObservers_;

    // The registered objects by identifier (defined with the code).
    struct ObjectTable;
    std::unique_ptr<ObjectTable> objects_;
    std::unordered_map<const EntityDescription*, ObjectList> byEntity_;
    // The objects by the string each holds for an indexed attribute (defined
    // with the code). Keys view the string each object holds: an entry is
    // removed before that value changes or the object goes.
    struct ValueIndex;
    std::unordered_map<const AttributeDescription*, std::unique_ptr<ValueIndex>> valueIndex_;
    std::vector<std::unique_ptr<ManagedObject>> graveyard_;

    // Since the last processPendingChanges().
    std::unordered_set<ManagedObject*> pendingInserted_, pendingUpdated_, pendingDeleted_;
    std::vector<ManagedObject*> deleteQueue_;
    // Since the last save.
    std::unordered_set<ManagedObject*> unsavedInserted_, unsavedUpdated_, unsavedDeleted_;
    // Work context: what changed on each object since the last save.
    std::unordered_map<ManagedObject*, std::unique_ptr<Delta>> deltas_;
    std::function<std::optional<std::string>()> saveGuard_;
    // Relationships without inverse, by destination root: found and cleared
    // when their target is deleted.
    std::vector<const RelationshipDescription*> noInverse_;
    std::size_t stagedCount_ = 0;
    // Per root entity (index in rootIndex_), see generation().
    std::unordered_map<const EntityDescription*, std::size_t> rootIndex_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> generations_;
    // Main: rows encoded by work contexts for objects they inserted.
    std::vector<std::shared_ptr<const PersistentStore::Snapshot>> readyRows_;
    // Main: removals of a background save that failed, for the next save.
    std::vector<std::pair<ObjectID, const EntityDescription*>> retryRemovals_;
};

}  // namespace pelorin
