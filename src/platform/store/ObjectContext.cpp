/*
 * Keeps a graph of managed objects, registered by identifier, and carries edits from work contexts
 * into a main context and from there to a store. A work context holds faults, filled on demand
 * with copies taken from its parent on the main thread. The setters keep both ends of a link, the
 * value index and the per-object deltas in step. Saving a work context builds a change set, which
 * the parent stages, links and finishes, in one go or over several turns of the main loop. The
 * main context gathers changes into notifications and passes unsaved objects to the store.
 * Deletion marks first, applies rules later and unregisters at save.
 */
#include "platform/store/ObjectContext.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "platform/FreeMemory.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/WorkerPool.h"
#include "platform/store/ChangeSet.h"
#include "platform/store/PersistentStore.h"

namespace pelorin {

// What a work context changed on an object it did not insert, keyed by slot number. A save sends
// just these parts, and fillFromSnapshot() replays the relationship part over the parent's copy
// when a fault is filled after it was edited.
struct ObjectContext::Delta {
    std::set<int> attrs;
    std::set<int> toOne;
    struct Many {
        // May still name members that have left `added`, because rawRemove() erases from the set
        // alone. Adding A and B and then removing A leaves [A, B] here and {B} in `added`, so
        // readers filter this list through the set.
        std::vector<ManagedObject*> addedOrder;
        std::unordered_set<ManagedObject*> added;
        std::unordered_set<ManagedObject*> removed;
        // Also set by a move, which leaves `added` and `removed` empty but still has to send the
        // new order of an ordered relationship.
        bool touched = false;
    };
    std::map<int, Many> many;
};

namespace {
constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
// Work contexts of at least this many objects give their memory back.
constexpr std::size_t kReleaseMemoryAfter = 1000;
}

// Open addressing: growing the table moves pointers within one array instead
// of relinking a node per object, and no object costs an allocation of its own.
struct ObjectContext::ObjectTable : boost::unordered_flat_map<ObjectID, std::unique_ptr<ManagedObject>> {};

// One attribute's objects by value. The first object of each value sits in
// an open-addressing table of (hash, object) entries, the value read from
// the object's slot when compared, so that the index holds no text of its
// own and growing it moves entries within one array without reading a
// string again (a node table of a hundred thousand paths took tens of
// milliseconds to grow); further objects of a value already held wait
// beside it.
struct ObjectContext::ValueIndex {
    struct Entry {
        std::size_t hash;
        ManagedObject* object;
    };
    // Lets a lookup start from a piece of text, without an object that carries it.
    struct Probe {
        std::size_t hash;
        std::string_view text;
    };
    // Both forms hand back a hash computed beforehand, so the table can rehash without reading an
    // object. is_transparent lets find() take a Probe, and is_avalanching tells Boost to use the
    // hash without mixing it further.
    struct Hash {
        using is_transparent = void;
        using is_avalanching = std::true_type;
        std::size_t operator()(const Entry& e) const { return e.hash; }
        std::size_t operator()(const Probe& p) const { return p.hash; }
    };
    struct Equal {
        using is_transparent = void;
        // Position of the attribute among an object's values. Equality reads the live text through
        // it, so an object has to keep the text it was indexed under for as long as its entry
        // stands.
        std::size_t slot;
        std::string_view textOf(const ManagedObject* o) const { return o->valueAt(slot).text().value_or(""); }
        // Cheapest test first: differing hashes settle most pairs, the same object needs no text,
        // and the strings are compared last.
        bool operator()(const Entry& a, const Entry& b) const {
            return a.hash == b.hash && (a.object == b.object || textOf(a.object) == textOf(b.object));
        }
        bool operator()(const Probe& p, const Entry& e) const { return p.hash == e.hash && p.text == textOf(e.object); }
        bool operator()(const Entry& e, const Probe& p) const { return (*this)(p, e); }
    };

    explicit ValueIndex(int slot) : first(0, Hash{}, Equal{static_cast<std::size_t>(slot)}) {}

    boost::unordered_flat_set<Entry, Hash, Equal> first;
    // The keys are views into the objects' own strings, so an entry has to be taken out before
    // that string changes or is freed.
    std::unordered_multimap<std::string_view, ManagedObject*> more;

    static Probe probeOf(std::string_view text) { return {std::hash<std::string_view>{}(text), text}; }

    // `text` is the object's own string.
    void insert(std::string_view text, ManagedObject* o) {
        // Inserting x, y and z with the same text puts x into `first` and y and z into `more`.
        const Probe probe = probeOf(text);
        if (first.find(probe) != first.end())
            more.emplace(text, o);
        else
            first.insert(Entry{probe.hash, o});
    }
    // To be called while the object still holds `text`, since the lookup in `first` compares by
    // reading the object's slot. With x in `first` and y in `more`, removing x moves y up, while
    // removing y touches `more` alone.
    void remove(std::string_view text, ManagedObject* o) {
        const Probe probe = probeOf(text);
        if (auto it = first.find(probe); it != first.end() && it->object == o) {
            // The old entry goes before its successor comes in: the two compare equal by text, so
            // the insert would otherwise be dropped as a duplicate.
            first.erase(it);
            // Another object of the value takes its place.
            if (auto next = more.find(text); next != more.end()) {
                first.insert(Entry{probe.hash, next->second});
                more.erase(next);
            }
            return;
        }
        // The object is not the first holder, so it can just be one of those waiting. One that was
        // not indexed is not found here either, and the index stays as it was.
        auto range = more.equal_range(text);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == o) {
                more.erase(it);
                return;
            }
    }
    template <class F>
    void forEach(std::string_view text, F fn) const {
        // No entry in `first` means no holder at all, because remove() moves a waiting object up
        // as soon as the first one leaves. `fn` must not change the index, since iterators into it
        // are held during the calls.
        auto it = first.find(probeOf(text));
        if (it == first.end()) return;
        fn(it->object);
        auto range = more.equal_range(text);
        for (auto m = range.first; m != range.second; ++m) fn(m->second);
    }
};

// Gathers the relationships without inverse, which applyDeleteRules() has to search for by hand,
// and sets up one change counter per root entity.
ObjectContext::ObjectContext(Kind kind, std::shared_ptr<const ObjectModel> model)
    : kind_(kind), model_(std::move(model)), objects_(std::make_unique<ObjectTable>()) {
    for (const EntityDescription* e : model_->entities())
        for (const auto& r : e->ownRelationships())
            if (!r->inverse) noInverse_.push_back(r.get());
    std::unordered_map<const EntityDescription*, std::size_t> roots;
    // The size is read before the insert, and a root already known adds nothing, so the numbers
    // stay dense. For A, its subentity B and a separate C, A gets 0 and C gets 1; B then shares 0
    // with A in rootIndex_.
    for (const EntityDescription* e : model_->entities()) roots.emplace(e->root(), roots.size());
    for (const EntityDescription* e : model_->entities()) rootIndex_[e] = roots.at(e->root());
    generations_ = std::make_unique<std::atomic<std::uint64_t>[]>(std::max<std::size_t>(roots.size(), 1));
}

// Number that grows with recorded changes to objects of the entity's inheritance tree, so a caller
// can tell whether a result it kept is stale. It stays 0 in a work context, where the bumps do
// nothing, and is 0 for an entity the model does not hold.
std::uint64_t ObjectContext::generation(const EntityDescription& entity) const {
    auto it = rootIndex_.find(&entity);
    return it == rootIndex_.end() ? 0 : generations_[it->second].load(std::memory_order_acquire);
}

// The counter belongs to the root: a fetch of a parent entity also returns objects of its
// subentities, so a change to one of those has to show there too.
void ObjectContext::bumpGeneration(const EntityDescription& entity) {
    if (kind_ != Kind::Main) return;
    auto it = rootIndex_.find(&entity);
    if (it != rootIndex_.end()) generations_[it->second].fetch_add(1, std::memory_order_acq_rel);
}

// Staged objects already sit in the table but are not part of the graph yet. With 130 entries of
// which 30 are staged, this gives 100.
std::size_t ObjectContext::registeredObjectCount() const { return objects_->size() - stagedCount_; }

// Used when a change set lands or is dropped, in place of one increment per object. The number of
// counters is not stored, so it is derived as the largest index plus one; with no entities the
// loop does not run.
void ObjectContext::bumpAllGenerations() {
    if (kind_ != Kind::Main) return;
    std::size_t n = 0;
    for (const auto& [e, i] : rootIndex_) n = std::max(n, i + 1);
    for (std::size_t i = 0; i < n; ++i) generations_[i].fetch_add(1, std::memory_order_acq_rel);
}

NotificationCenter& ObjectContext::notificationCenter() const {
    return center_ ? *center_ : NotificationCenter::defaultCenter();
}

ObjectContext::~ObjectContext() {
    // Ended before anything is torn down, so that callbacks still waiting in the main loop find
    // the token dead and leave `this` alone.
    alive_.end();
    // A work context over a large project leaves a great many freed blocks
    // spread through the allocator's pools, which would stay resident as the
    // peak of every sweep. Its objects go first, then the free pages go back
    // to the system once such releases stop coming (see FreeMemory.h); off
    // the main thread only, as freeing them takes a while.
    if (kind_ == Kind::Work && objects_->size() >= kReleaseMemoryAfter && !MainLoop::isMain()) {
        // What points at the objects goes before the objects: the deltas and entity lists hold raw
        // pointers, and the index holds views of their text.
        deltas_.clear();
        valueIndex_.clear();
        byEntity_.clear();
        objects_->clear();
        graveyard_.clear();
        releaseFreeMemorySoon();
    }
}

// The flag stands from the post until processPendingChanges() runs, so further edits in between do
// not post again and end up in the same notification. A work context posts nothing; its delete
// rules run when it is saved.
void ObjectContext::scheduleProcessing() {
    if (!autoProcess_ || processingScheduled_ || kind_ != Kind::Main) return;
    processingScheduled_ = true;
    // `this` is captured as a plain pointer, so the token has to be tested before it is used.
    MainLoop::post([token = alive_.watch(), this] {
        if (token) processPendingChanges();
    });
}

// Without a store, save() has nothing to write and just marks the objects saved. Identifiers start
// at 1, which leaves 0 free to stand for "no object" in a change record.
std::unique_ptr<ObjectContext> ObjectContext::makeInMemory(std::shared_ptr<const ObjectModel> model) {
    std::unique_ptr<ObjectContext> c(new ObjectContext(Kind::Main, std::move(model)));
    c->nextID_ = std::make_shared<std::atomic<ObjectID>>(1);
    return c;
}

// Takes the model from the store before the store pointer is moved into the context. If loading
// fails, the partly filled context is destroyed and null is returned.
std::unique_ptr<ObjectContext> ObjectContext::makeMain(std::shared_ptr<PersistentStore> store,
                                                       std::string* error) {
    std::unique_ptr<ObjectContext> c(new ObjectContext(Kind::Main, store->sharedModel()));
    c->store_ = std::move(store);
    c->nextID_ = std::make_shared<std::atomic<ObjectID>>(1);
    if (!c->store_->load(*c, error)) return nullptr;
    // Set after the load, from the number the store gives, in place of the provisional 1 that
    // stood during loading.
    c->nextID_->store(c->store_->nextObjectID());
    return c;
}

// The child shares the parent's identifier counter, so objects made in several work contexts at
// once get distinct identifiers and keep them when merged. The parent is held as a plain pointer
// and has to outlive the child. A work context cannot itself be a parent and returns null.
std::unique_ptr<ObjectContext> ObjectContext::makeWorkContext() {
    if (kind_ != Kind::Main) return nullptr;
    std::unique_ptr<ObjectContext> c(new ObjectContext(Kind::Work, model_));
    c->parent_ = this;
    c->nextID_ = nextID_;
    return c;
}

// ---------------------------------------------------------------- registry

ManagedObject* ObjectContext::create(const EntityDescription& entity, ObjectID id) {
    // Builds an object with slots but no values and registers it by identifier and by entity; the
    // caller then fills it or marks it as a fault. The identifier has to be free: the assignment
    // into the table would destroy an object already held under it, which is why callers look it
    // up first or draw a new number.
    std::unique_ptr<ManagedObject> o = entity.factory()();
    o->entity_ = &entity;
    o->id_ = id;
    o->context_ = this;
    o->makeSlots();
    ManagedObject* raw = o.get();
    (*objects_)[id] = std::move(o);
    byEntity_[&entity].add(raw);
    return raw;
}

// Null means the identifier is already taken. The object is not indexed yet; noteLoaded() does
// that once its real values are in place.
ManagedObject* ObjectContext::loadObject(const EntityDescription& entity, ObjectID id) {
    if (objects_->count(id)) return nullptr;
    ManagedObject* o = create(entity, id);
    o->fillValues();
    return o;
}

// To be called after the loaded values are stored, because the index takes its text from the
// object's slots.
void ObjectContext::noteLoaded(ManagedObject* o) {
    for (const AttributeDescription* a : o->entity_->attributes())
        if (a->indexed) indexInsert(o, *a);
}

// Returns faults, deleted and staged objects too. Callers that must not see these check the flags
// themselves.
ManagedObject* ObjectContext::registeredObject(ObjectID id) const {
    auto it = objects_->find(id);
    return it == objects_->end() ? nullptr : it->second.get();
}

// Takes the object out of the index while its text is still there, then out of the entity list and
// the table. It moves to the graveyard instead of being destroyed, so pointers to it hold until
// releaseDeleted().
void ObjectContext::unregister(ManagedObject* o) {
    bumpGeneration(*o->entity_);
    for (const AttributeDescription* a : o->entity_->attributes())
        if (a->indexed) indexRemove(o, *a);
    auto be = byEntity_.find(o->entity_);
    if (be != byEntity_.end()) be->second.remove(o);
    auto it = objects_->find(o->id_);
    // The comparison makes sure that the entry removed is this very object and not another one
    // registered under the same identifier.
    if (it != objects_->end() && it->second.get() == o) {
        graveyard_.push_back(std::move(it->second));
        objects_->erase(it);
    }
}

// Destroys the unregistered objects, after which pointers to them dangle. markSaved() therefore
// calls it last.
void ObjectContext::releaseDeleted() { graveyard_.clear(); }

// Does nothing for a fault, whose values are not there yet. A null text is not indexed either, so
// an index lookup cannot find objects by a missing value.
void ObjectContext::indexInsert(ManagedObject* o, const AttributeDescription& a) {
    if (o->fault_ || static_cast<std::size_t>(a.index) >= o->valueCount()) return;
    if (const std::optional<std::string_view> s = o->valueAt(static_cast<std::size_t>(a.index)).text()) {
        std::unique_ptr<ValueIndex>& index = valueIndex_[&a];
        if (!index) index = std::make_unique<ValueIndex>(a.index);
        index->insert(*s, o);
    }
}

// Has to run before the slot changes: both the key and the comparison come from the text the slot
// holds now. Calling it for an object that is no longer indexed changes nothing.
void ObjectContext::indexRemove(ManagedObject* o, const AttributeDescription& a) {
    if (o->fault_ || static_cast<std::size_t>(a.index) >= o->valueCount()) return;
    const std::optional<std::string_view> s = o->valueAt(static_cast<std::size_t>(a.index)).text();
    if (!s) return;
    auto idx = valueIndex_.find(&a);
    if (idx == valueIndex_.end()) return;
    idx->second->remove(*s, o);
}

// ---------------------------------------------------------------- faults

ManagedObject* ObjectContext::faultFor(ObjectID id, const EntityDescription& entity) {
    // An object already registered is returned as it is, filled or not. Otherwise the new one
    // carries just its identifier and entity. Filling an object makes faults for its neighbours in
    // this way, so reading one object does not pull the graph behind it across.
    if (ManagedObject* o = registeredObject(id)) return o;
    ManagedObject* o = create(entity, id);
    o->fault_ = true;
    return o;
}

// Copies one object for a work context and has to run where this context may be read, which is why
// callers post it to the main loop. Links become pairs of identifier and entity, since a pointer
// into this graph is of no use in another context. Returns false, with `s` untouched, for unknown,
// deleted and staged objects.
bool ObjectContext::snapshotOf(ObjectID id, ObjectSnapshot& s) const {
    ManagedObject* o = registeredObject(id);
    if (!o || o->deleted_ || o->staged_) return false;
    s.entity = o->entity_;
    s.attributes = o->values();
    const auto& rels = o->entity_->relationships();
    // One list per relationship, in the entity's own order; fillFromSnapshot() reads them by the
    // same index. A to-one link gives a list of no or one pair.
    s.relationships.assign(rels.size(), {});
    for (std::size_t i = 0; i < rels.size(); ++i) {
        const ManagedObject::RelSlot& slot = o->slotFor(static_cast<int>(i));
        if (!rels[i]->toMany) {
            if (slot.one && !slot.one->deleted_)
                s.relationships[i].emplace_back(slot.one->id_, slot.one->entity_);
        } else if (slot.many) {
            s.relationships[i].reserve(slot.many->size());
            for (ManagedObject* m : *slot.many)
                if (!m->deleted_) s.relationships[i].emplace_back(m->id_, m->entity_);
        }
    }
    return true;
}

// Turns a fault into a filled object: values and links come from the parent's copy, then
// relationship edits recorded while it was a fault are laid on top. A snapshot without an entity
// means the parent no longer has the object, which is then marked missing and gets empty values.
void ObjectContext::fillFromSnapshot(ManagedObject* o, const ObjectSnapshot& s) {
    // Cleared first, because indexInsert() at the end passes over faults.
    o->fault_ = false;
    const auto& rels = o->entity_->relationships();
    if (!s.entity) {
        o->missing_ = true;
        o->fillValues(std::vector<Value>{});
    } else {
        o->fillValues(s.attributes);
    }
    o->touch();
    Delta* d = nullptr;
    if (auto it = deltas_.find(o); it != deltas_.end()) d = it->second.get();
    for (std::size_t i = 0; i < rels.size(); ++i) {
        const RelationshipDescription& r = *rels[i];
        int si = static_cast<int>(i);
        ManagedObject::RelSlot& slot = o->slotFor(si);
        if (!r.toMany) {
            // A to-one link set here already stands in the slot and wins over the parent's.
            if (d && d->toOne.count(si)) continue;
            slot.one = nullptr;
            if (s.entity && !s.relationships[i].empty())
                slot.one = faultFor(s.relationships[i][0].first, *s.relationships[i][0].second);
            continue;
        }
        slot.many = std::make_unique<ObjectList>(r.ordered);
        if (s.entity)
            for (const auto& [id, ent] : s.relationships[i]) slot.many->add(faultFor(id, *ent));
        if (d) {
            auto m = d->many.find(si);
            if (m != d->many.end()) {
                // Local removals, then local additions, on top of the parent's members: 1, 2, 3
                // with 2 removed and 9 added here gives 1, 3, 9. The test against `added` skips
                // stale entries of addedOrder.
                for (ManagedObject* x : m->second.removed) slot.many->remove(x);
                for (ManagedObject* x : m->second.addedOrder)
                    if (m->second.added.count(x)) slot.many->add(x);
            }
        }
    }
    for (const AttributeDescription* a : o->entity_->attributes())
        if (a->indexed) indexInsert(o, *a);
}

// Fills a fault from the parent and blocks the calling thread until the main loop has made the
// copy. For an object already filled, or in the main context, it returns at once, so setters can
// call it without asking first.
void ObjectContext::fire(ManagedObject* o) {
    if (!o->fault_ || kind_ != Kind::Work) return;
    ObjectSnapshot s;
    ObjectContext* parent = parent_;
    ObjectID id = o->id_;
    bool exists = MainLoop::postAndWait([&] { return parent->snapshotOf(id, s); });
    // The null entity of an empty snapshot is what makes fillFromSnapshot() mark the object
    // missing.
    if (!exists) s = ObjectSnapshot{};
    fillFromSnapshot(o, s);
}

// The main context answers from its own table; a work context asks its parent when it does not
// know the identifier. An object found missing stays registered with that mark, so a later lookup
// returns null without another trip to the main thread.
ManagedObject* ObjectContext::objectWithID(ObjectID id) {
    if (ManagedObject* o = registeredObject(id)) {
        if (o->deleted_ || o->staged_) return nullptr;
        fire(o);
        return o->missing_ ? nullptr : o;
    }
    if (kind_ == Kind::Main) return nullptr;
    ObjectSnapshot s;
    ObjectContext* parent = parent_;
    bool exists = MainLoop::postAndWait([&] { return parent->snapshotOf(id, s); });
    if (!exists) return nullptr;
    ManagedObject* o = faultFor(id, *s.entity);
    if (o->fault_) fillFromSnapshot(o, s);
    return o;
}

namespace {
// A large change set is applied a few milliseconds at a time, each its own
// turn of the main loop, however costly its objects are; the clock is read
// every few objects.
constexpr auto kMergeTurn = std::chrono::milliseconds(4);

// Budget of a turn. It is atomic because the test setter may change it from a different thread
// than the main one, which reads it at the start of a turn.
std::atomic<std::int64_t> mergeTurnMicroseconds{
    std::chrono::duration_cast<std::chrono::microseconds>(kMergeTurn).count()};

std::atomic<std::uint64_t> mergeTurns{0};

std::chrono::steady_clock::time_point endOfTurn() {
    mergeTurns.fetch_add(1, std::memory_order_relaxed);
    return std::chrono::steady_clock::now() +
           std::chrono::microseconds(mergeTurnMicroseconds.load(std::memory_order_relaxed));
}

// Runs step(begin, end) over [0, n) on the main thread in turns of about
// kMergeTurn, from a thread other than the main one; false when a step was.
template <class Step>
bool inTurnsOfTheMainLoop(std::size_t n, Step step) {
    // Works through [0, n) in steps, as many per turn as fit before the deadline. If kMergeStep
    // were 100, n = 250 would give [0, 100), [100, 200) and [200, 250). The clock is read after a
    // step, so a turn makes progress even with a budget of zero and runs over by at most one step.
    // The references captured stay valid because this thread waits for the turn to end.
    std::size_t begin = 0;
    while (begin < n) {
        const bool ok = MainLoop::postAndWait([&] {
            const auto deadline = endOfTurn();
            do {
                const std::size_t end = std::min(n, begin + ObjectContext::kMergeStep);
                if (!step(begin, end)) return false;
                begin = end;
            } while (begin < n && std::chrono::steady_clock::now() < deadline);
            return true;
        });
        if (!ok) return false;
    }
    return true;
}

// Runs step() on the main thread in turns of about kMergeTurn until it
// says that nothing is left, from a thread other than the main one. Each
// step does a bounded amount of work.
template <class Step>
void untilDoneInTurnsOfTheMainLoop(Step step) {
    // Here step() returns true while work is left, unlike the range version, where true means
    // success. It is called at least once, even if there is nothing to do.
    bool more = true;
    while (more)
        more = MainLoop::postAndWait([&] {
            const auto deadline = endOfTurn();
            bool left = true;
            do left = step();
            while (left && std::chrono::steady_clock::now() < deadline);
            return left;
        });
}

std::atomic<std::uint64_t> objectTableGrowths{0};

// Makes room for `extra` more entries unless there is room already: a
// reserve() of a table whose buckets outgrew its size shrinks it, which
// costs a pass over the whole table. A table that must grow at least
// doubles, so that a run of change sets (one a burst of new files) pays
// for a pass over it now and then rather than each time.
template <class Table>
void makeRoom(Table& table, std::size_t extra) {
    // A table of 1000 entries that is full and needs 10 more gets room for 2000, not 1010; one
    // that needs 5000 more gets room for 6000. If the entries fit under the load factor, the table
    // is left alone.
    const std::size_t wanted = table.size() + extra;
    if (static_cast<double>(wanted) > static_cast<double>(table.bucket_count()) * table.max_load_factor()) {
        objectTableGrowths.fetch_add(1, std::memory_order_relaxed);
        table.reserve(std::max(wanted, 2 * table.size()));
    }
}

// Adds the members of `from` to `into`, leaving `from` empty; the larger
// table is kept as it is.
void absorb(std::unordered_set<ManagedObject*>& into, std::unordered_set<ManagedObject*>& from) {
    // The result is the union either way, so the smaller set is the one inserted member by member:
    // taking 50,000 pointers into a set of 10 swaps the two and inserts 10.
    if (into.size() < from.size()) into.swap(from);
    into.insert(from.begin(), from.end());
    from.clear();
}
}  // namespace

void ObjectContext::setMergeTurnForTesting(std::chrono::microseconds turn) {
    mergeTurnMicroseconds.store(turn.count(), std::memory_order_relaxed);
}

std::uint64_t ObjectContext::mergeTurnsForTesting() { return mergeTurns.load(std::memory_order_relaxed); }

std::uint64_t ObjectContext::objectTableGrowthsForTesting() {
    return objectTableGrowths.load(std::memory_order_relaxed);
}

// Fills many faults with a few trips to the main thread instead of one per object. Null pointers,
// objects of other contexts and objects already filled are passed over. Snapshots are taken on the
// main thread and applied on this one.
void ObjectContext::prefetch(const std::vector<ManagedObject*>& objects) {
    if (kind_ != Kind::Work) return;
    std::vector<ManagedObject*> faults;
    for (ManagedObject* o : objects)
        if (o && o->context_ == this && o->fault_) faults.push_back(o);
    if (faults.empty()) return;
    // Sized in advance, so the main thread can write results by index while this thread waits.
    std::vector<ObjectSnapshot> snaps(faults.size());
    std::vector<char> exists(faults.size(), 0);
    ObjectContext* parent = parent_;
    // Many objects are copied over several turns of the main loop, each
    // object as it is then (as a fault fired on its own would be).
    inTurnsOfTheMainLoop(faults.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) exists[i] = parent->snapshotOf(faults[i]->id_, snaps[i]) ? 1 : 0;
        return true;
    });
    // The flag is tested again because an object listed twice is collected twice; the first fill
    // clears it and the second is skipped.
    for (std::size_t i = 0; i < faults.size(); ++i)
        if (faults[i]->fault_) fillFromSnapshot(faults[i], exists[i] ? snaps[i] : ObjectSnapshot{});
}

// ---------------------------------------------------------------- changes

// Objects inserted here send all their values when saved: no delta needed.
bool ObjectContext::tracksDelta(const ManagedObject* o) const {
    // The main context needs no deltas because storeSnapshot() works from the unsaved sets.
    return kind_ == Kind::Work && !o->inserted_;
}

// Creates the delta on first use, so it is to be called just where tracksDelta() holds. The delta
// lives in its own allocation, so the reference stays valid when the map grows.
ObjectContext::Delta& ObjectContext::deltaFor(ManagedObject* o) {
    auto& d = deltas_[o];
    if (!d) d = std::make_unique<Delta>();
    return *d;
}

// Final step of a recorded change. An object new since the last save stays in the inserted set
// alone, and the pending sets of the main context follow the same rule. Staged objects are passed
// over, which lets linkStaged() use the ordinary setters without leaving traces in a save or a
// notification.
void ObjectContext::noteUpdated(ManagedObject* o) {
    if (o->deleted_ || o->staged_) return;
    bumpGeneration(*o->entity_);
    // A row encoded in advance no longer matches the object once it changes, so storeSnapshot()
    // has to put the object among those to be written anew.
    o->rowReady_ = false;
    if (!unsavedInserted_.count(o)) unsavedUpdated_.insert(o);
    if (kind_ == Kind::Main && !pendingInserted_.count(o)) {
        pendingUpdated_.insert(o);
        scheduleProcessing();
    }
}

// Returns null for an entity name the model does not know. The identifier is drawn from the
// counter shared with the other contexts, so it stays valid when the object is merged into the
// parent.
ManagedObject* ObjectContext::insertNewObject(std::string_view entityName) {
    const EntityDescription* e = model_->entity(entityName);
    if (!e) return nullptr;
    ObjectID id = nextID_->fetch_add(1);
    ManagedObject* o = create(*e, id);
    o->fillValues();
    // Defaults go straight into the slots: the object is about to be recorded as inserted, so they
    // need no update notes. One that cannot be coerced to the attribute's type leaves the slot as
    // it was.
    for (const AttributeDescription* a : e->attributes())
        if (!a->defaultValue.isNull())
            if (auto v = ManagedObject::coerce(a->type, a->defaultValue))
                o->valueAt(static_cast<std::size_t>(a->index)).assign(*v);
    o->inserted_ = true;
    unsavedInserted_.insert(o);
    bumpGeneration(*e);
    if (kind_ == Kind::Main) {
        pendingInserted_.insert(o);
        scheduleProcessing();
    }
    // Runs after the defaults are stored, so that the index holds the text the object really has.
    for (const AttributeDescription* a : e->attributes())
        if (a->indexed) indexInsert(o, *a);
    return o;
}

// Returns false for a deleted object or a value that cannot be coerced to the attribute's type. An
// equal value counts as success but is not recorded, so setting the same value again does not make
// the context dirty.
bool ObjectContext::setAttribute(ManagedObject* o, int slot, const Value& value) {
    fire(o);
    if (o->deleted_) return false;
    const AttributeDescription& a = *o->entity_->attributes()[static_cast<std::size_t>(slot)];
    std::optional<Value> v = ManagedObject::coerce(a.type, value);
    if (!v) return false;
    AttributeSlot& cur = o->valueAt(static_cast<std::size_t>(slot));
    if (cur.equals(*v)) return true;
    // The object leaves the index while the slot still has the old text and returns after the new
    // text is stored and shareText() has run, since the index keeps a view of the slot's own
    // string.
    if (a.indexed) indexRemove(o, a);
    cur.assign(*v);
    o->shareText(slot);
    o->touch();
    if (a.indexed) indexInsert(o, a);
    if (tracksDelta(o)) deltaFor(o).attrs.insert(slot);
    noteUpdated(o);
    return true;
}

// Sets one end of a link and leaves the inverse to the caller. The early return keeps an unchanged
// link from being recorded as an update.
void ObjectContext::rawSetToOne(ManagedObject* o, const RelationshipDescription& r,
                                ManagedObject* target) {
    ManagedObject::RelSlot& slot = o->slotFor(r.index);
    if (slot.one == target) return;
    slot.one = target;
    if (tracksDelta(o)) deltaFor(o).toOne.insert(r.index);
    noteUpdated(o);
}

// Adds to one end of a link; the caller looks after the inverse. Works on a fault without filling
// it.
void ObjectContext::rawAdd(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m,
                           std::size_t position) {
    ManagedObject::RelSlot& slot = o->slotFor(r.index);
    // The members of a fault are not known yet, so the delta alone takes the addition and
    // fillFromSnapshot() replays it. On a filled object, a member already in the list ends the
    // call before anything is recorded.
    if (!o->fault_) {
        if (!slot.many) slot.many = std::make_unique<ObjectList>(r.ordered);
        if (!slot.many->insert(m, position)) return;
    }
    if (tracksDelta(o)) {
        Delta::Many& dm = deltaFor(o).many[r.index];
        dm.touched = true;
        // Adding back a member removed earlier cancels that removal instead of recording an
        // addition, so removing 5 and adding it again leaves 5 in neither set.
        if (!dm.removed.erase(m) && dm.added.insert(m).second) dm.addedOrder.push_back(m);
    }
    noteUpdated(o);
}

// Counterpart of rawAdd() for one end of a link, with the same treatment of faults.
void ObjectContext::rawRemove(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m) {
    ManagedObject::RelSlot& slot = o->slotFor(r.index);
    if (!o->fault_) {
        if (!slot.many || !slot.many->remove(m)) return;
    }
    if (tracksDelta(o)) {
        Delta::Many& dm = deltaFor(o).many[r.index];
        dm.touched = true;
        // Removing a member that was added here cancels the addition; just a member that came from
        // the parent is recorded as removed.
        if (!dm.added.erase(m)) dm.removed.insert(m);
    }
    noteUpdated(o);
}

// Links `o` to `target`, or to nothing if it is null, and keeps the inverse right on each object
// involved: the old target lets go of `o`, the new target lets go of its previous partner if it
// can have just one, then both new ends are set. Deleted objects are left as they are, and a
// target of another context or the wrong entity is refused with a message.
void ObjectContext::setToOne(ManagedObject* o, const RelationshipDescription& r,
                             ManagedObject* target) {
    fire(o);
    if (o->deleted_) return;
    if (target && (target->context_ != this || !target->entity_->isKindOf(*r.destination))) {
        std::cerr << "ObjectContext: refused to set " << o->entity_->name() << "." << r.name
                  << " to an object of another context or entity\n";
        return;
    }
    ManagedObject* old = o->slotFor(r.index).one;
    if (old == target) return;
    if (const RelationshipDescription* inv = r.inverse) {
        if (old) {
            if (inv->toMany) rawRemove(old, *inv, o);
            else rawSetToOne(old, *inv, nullptr);
        }
        if (target) {
            if (inv->toMany) {
                // No fire() on the target: rawAdd() can record the addition on a fault, so linking
                // a child to an owner does not copy the owner and its member list over.
                rawAdd(target, *inv, o, kEnd);
            } else {
                // The target has to be filled to learn its current partner. With a linked to x and
                // b to y, linking a to y clears x's end, clears b's link, points y at a and lastly
                // a at y.
                fire(target);
                ManagedObject* prev = target->slotFor(inv->index).one;
                if (prev && prev != o) rawSetToOne(prev, r, nullptr);
                rawSetToOne(target, *inv, o);
            }
        }
    }
    rawSetToOne(o, r, target);
}

// Adds `m` at `position` and updates its inverse. A member already in the list keeps its place, so
// changing a position is the job of moveInMany().
void ObjectContext::addToMany(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m,
                              std::size_t position) {
    fire(o);
    if (o->deleted_ || m->deleted_) return;
    if (m->context_ != this || !m->entity_->isKindOf(*r.destination)) {
        std::cerr << "ObjectContext: refused to add to " << o->entity_->name() << "." << r.name
                  << " an object of another context or entity\n";
        return;
    }
    const ManagedObject::RelSlot& slot = o->slotFor(r.index);
    if (slot.many && slot.many->contains(m)) return;
    if (const RelationshipDescription* inv = r.inverse) {
        if (!inv->toMany) {
            // Filled to find the owner it has now. With a to-one inverse, a member belongs to one
            // list at a time, so adding m to o while it is in p's list takes it out of p's first.
            fire(m);
            ManagedObject* prev = m->slotFor(inv->index).one;
            if (prev && prev != o) rawRemove(prev, r, m);
            rawSetToOne(m, *inv, o);
        } else {
            rawAdd(m, *inv, o, kEnd);
        }
    }
    rawAdd(o, r, m, position);
}

// Unlinks both ends but deletes neither object. A call for something that is not a member does
// nothing.
void ObjectContext::removeFromMany(ManagedObject* o, const RelationshipDescription& r,
                                   ManagedObject* m) {
    fire(o);
    const ManagedObject::RelSlot& slot = o->slotFor(r.index);
    if (!slot.many || !slot.many->contains(m)) return;
    rawRemove(o, r, m);
    if (const RelationshipDescription* inv = r.inverse) {
        if (!inv->toMany) {
            // A filled member whose inverse already leads to another object keeps that link.
            if (m->fault_ || m->slotFor(inv->index).one == o) rawSetToOne(m, *inv, nullptr);
        } else {
            rawRemove(m, *inv, o);
        }
    }
}

// Changes the place of an existing member. The inverse side knows no positions, so it is not
// touched; the delta just notes that the order has to be sent with the next save.
void ObjectContext::moveInMany(ManagedObject* o, const RelationshipDescription& r, ManagedObject* m,
                               std::size_t position) {
    fire(o);
    ManagedObject::RelSlot& slot = o->slotFor(r.index);
    if (!slot.many || !slot.many->contains(m)) return;
    slot.many->move(m, position);
    if (tracksDelta(o)) deltaFor(o).many[r.index].touched = true;
    noteUpdated(o);
}

// Marks and queues the object; links are taken apart later by applyDeleteRules(). The mark is set
// at once, so fetches skip the object from now on, and a second call returns early. That is also
// what ends a cascade running in a circle: A deletes B, and B's call for A finds it marked.
void ObjectContext::deleteObject(ManagedObject* o) {
    if (!o || o->context_ != this || o->deleted_) return;
    o->deleted_ = true;
    bumpGeneration(*o->entity_);
    deleteQueue_.push_back(o);
    pendingDeleted_.insert(o);
    unsavedDeleted_.insert(o);
    pendingUpdated_.erase(o);
    scheduleProcessing();
}

// Takes a deleted object out of the graph: checks for refusal, unlinks both ends while passing the
// deletion on where the rule is Cascade, clears links that have no inverse, and drops the index
// entries. The object itself stays registered until the save.
void ObjectContext::applyDeleteRules(ManagedObject* o) {
    if (o->deleteProcessed_) return;
    // Fill a fault with deleted_ cleared for the moment, so that its
    // relationships come from the main context.
    if (o->fault_) {
        o->deleted_ = false;
        fire(o);
        o->deleted_ = true;
    }
    const auto& rels = o->entity_->relationships();
    // The Deny rules get a pass of their own before a link is touched, so a refusal just has to
    // take back the deletion marks and leaves the relationships whole.
    for (const RelationshipDescription* r : rels) {
        if (r->deleteRule != DeleteRule::Deny) continue;
        const ManagedObject::RelSlot& slot = o->slotFor(r->index);
        bool nonEmpty = r->toMany ? (slot.many && !slot.many->empty()) : slot.one != nullptr;
        if (nonEmpty) {
            std::cerr << "ObjectContext: deleting " << o->entity_->name() << " refused: "
                      << r->name << " is not empty\n";
            o->deleted_ = false;
            pendingDeleted_.erase(o);
            unsavedDeleted_.erase(o);
            return;
        }
    }
    // Set after the Deny pass, so an object whose deletion was refused can be queued and examined
    // again, while one already taken apart is not processed twice.
    o->deleteProcessed_ = true;
    for (const RelationshipDescription* r : rels) {
        ManagedObject::RelSlot& slot = o->slotFor(r->index);
        // Works on a copy of the members, because unlinking an inverse can change the very list
        // being walked, for instance when an object links to itself.
        std::vector<ManagedObject*> members;
        if (r->toMany) {
            if (slot.many) members = slot.many->items();
        } else if (slot.one) {
            members.push_back(slot.one);
        }
        for (ManagedObject* m : members) {
            if (r->deleteRule != DeleteRule::NoAction && r->inverse) {
                const RelationshipDescription& inv = *r->inverse;
                if (inv.toMany) rawRemove(m, inv, o);
                else if (m->fault_ || m->slotFor(inv.index).one == o) rawSetToOne(m, inv, nullptr);
            }
            // Puts the member at the end of the queue that processPendingChanges() is working
            // through, so a long chain of cascades does not deepen the call stack.
            if (r->deleteRule == DeleteRule::Cascade) deleteObject(m);
        }
        if (r->toMany) {
            if (slot.many) slot.many->clear();
        } else {
            slot.one = nullptr;
        }
    }
    // Relationships without inverse that point here.
    for (const RelationshipDescription* r : noInverse_) {
        if (!o->entity_->isKindOf(*r->destination)) continue;
        // The declaring entity's subentities inherit the relationship, so objects of the whole
        // subtree can point at the deleted one. Nothing records who does, hence the search through
        // their lists.
        std::vector<const EntityDescription*> stack{r->entity};
        while (!stack.empty()) {
            const EntityDescription* e = stack.back();
            stack.pop_back();
            for (const EntityDescription* sub : e->subentities()) stack.push_back(sub);
            auto it = byEntity_.find(e);
            if (it == byEntity_.end()) continue;
            for (ManagedObject* src : it->second.items()) {
                // The links of a fault are not in this context to be searched. When the deletion
                // reaches the parent, the same rules run there on its own objects.
                if (src->fault_ || src->deleted_ || src->staged_) continue;
                ManagedObject::RelSlot& s = src->slotFor(r->index);
                if (!r->toMany && s.one == o) rawSetToOne(src, *r, nullptr);
                else if (r->toMany && s.many && s.many->contains(o)) rawRemove(src, *r, o);
            }
        }
    }
    // Done now, not at the save, so value lookups stop meeting the object. The later removal in
    // unregister() finds nothing left to do.
    for (const AttributeDescription* a : o->entity_->attributes())
        if (a->indexed) indexRemove(o, *a);
}

// Runs the delete rules for queued objects, then announces the net change since the last run in
// one notification. A work context stops after the rules and announces nothing. An object both
// inserted and deleted since the last run appears in none of the three lists.
void ObjectContext::processPendingChanges() {
    processingScheduled_ = false;
    // Walked by index with the size read each time, because cascades append to the queue during
    // the walk, which could invalidate iterators.
    for (std::size_t i = 0; i < deleteQueue_.size(); ++i) applyDeleteRules(deleteQueue_[i]);
    deleteQueue_.clear();
    if (kind_ != Kind::Main) {
        pendingInserted_.clear();
        pendingUpdated_.clear();
        pendingDeleted_.clear();
        return;
    }
    std::vector<ManagedObject*> inserted, updated, deleted;
    for (ManagedObject* o : pendingInserted_)
        if (!o->deleted_) inserted.push_back(o);
    for (ManagedObject* o : pendingUpdated_)
        if (!o->deleted_ && !pendingInserted_.count(o)) updated.push_back(o);
    for (ManagedObject* o : pendingDeleted_)
        if (o->deleted_ && !pendingInserted_.count(o)) deleted.push_back(o);
    // Emptied before the notification goes out, so that edits made by observers are collected for
    // the next one instead of being wiped here.
    pendingInserted_.clear();
    pendingUpdated_.clear();
    pendingDeleted_.clear();
    if (inserted.empty() && updated.empty() && deleted.empty()) return;
    UserInfo info;
    info[kInsertedObjectsKey] = std::move(inserted);
    info[kUpdatedObjectsKey] = std::move(updated);
    info[kDeletedObjectsKey] = std::move(deleted);
    notificationCenter().post(kObjectsDidChangeNotification, this, std::move(info));
}

// Removals that could not be written count as well. Their objects are gone from the graph, so none
// of the unsaved sets would show them.
bool ObjectContext::hasChanges() const {
    return !unsavedInserted_.empty() || !unsavedUpdated_.empty() || !unsavedDeleted_.empty() ||
           !deleteQueue_.empty() || !retryRemovals_.empty();
}

// ---------------------------------------------------------------- saving

bool ObjectContext::save(std::string* error) {
    // The delete rules run first, so that cascaded deletions and cleared links are part of this
    // save. A main context then writes to its store, if it has one; a work context merges into its
    // parent.
    processPendingChanges();
    if (kind_ == Kind::Main) {
        if (store_) {
            // Saves handed over before are on disk first; what those that
            // failed held goes with this one, reported back yet or not.
            store_->waitForWrites();
            takeBackFailedWrites();
        }
        if (store_ && (hasChanges() || store_->hasUnsavedMetadata())) {
            std::shared_ptr<PersistentStore::Snapshot> snap = storeSnapshot();
            if (!store_->write(snap, error)) {
                // The unsaved sets are left as they are, so the next save() takes up the same
                // objects again.
                store_->noteUnwritten(PersistentStore::unwritten(*snap));
                return false;
            }
        }
        markSaved();
        return true;
    }
    ChangeSet cs;
    buildChangeSet(cs);
    // Taken out of the context, so the guard applies to this save and the next one starts without
    // it.
    cs.guard = std::exchange(saveGuard_, nullptr);
    if (!cs.empty()) {
        std::string err;
        bool ok = false;
        try {
            ok = mergeInParts(cs, &err);
        } catch (const std::exception& e) {
            err = e.what();
        }
        if (!ok) {
            // A failed merge costs the work context its edits: new objects are dropped and the
            // rest become faults that are read from the parent again.
            rollback();
            if (error) *error = err;
            return false;
        }
    }
    // Now that the parent has them, these objects count as existing ones, so later edits to them
    // are tracked as deltas.
    for (ManagedObject* o : unsavedInserted_) o->inserted_ = false;
    for (ManagedObject* o : unsavedDeleted_)
        if (o->deleted_) unregister(o);
    unsavedInserted_.clear();
    unsavedUpdated_.clear();
    unsavedDeleted_.clear();
    deltas_.clear();
    return true;
}


namespace {
// The inserted records of `records` in groups of about `size` (more for a
// group of records linked among themselves), such that no record links to
// a record of another group; in the order of the records' first members.
std::vector<std::vector<std::size_t>> unlinkedGroups(const std::vector<ObjectRecord>& records, std::size_t size) {
    // Finds the connected records with a union-find over their indices, then packs whole clusters
    // into groups in the order of their first members. Links to objects outside the set do not tie
    // records together.
    const std::size_t n = records.size();
    std::unordered_map<ObjectID, std::size_t> recordOf;
    recordOf.reserve(n);
    for (std::size_t i = 0; i < n; ++i) recordOf.emplace(records[i].id, i);
    // Records linked to one another share a root: the first of them.
    std::vector<std::size_t> up(n);
    for (std::size_t i = 0; i < n; ++i) up[i] = i;
    auto root = [&](std::size_t i) {
        while (up[i] != i) i = up[i] = up[up[i]];
        return i;
    };
    auto join = [&](std::size_t i, ObjectID id) {
        auto other = recordOf.find(id);
        if (other == recordOf.end()) return;
        const std::size_t a = root(i), b = root(other->second);
        // The smaller index becomes the root, so a cluster's root is its first record. The packing
        // loop relies on this: it meets the root before the other members.
        if (a != b) up[std::max(a, b)] = std::min(a, b);
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& [slot, id] : records[i].toOne)
            if (id) join(i, id);
        for (const ObjectRecord::ManyChange& mc : records[i].toMany)
            for (ObjectID id : mc.added) join(i, id);
    }
    std::vector<std::size_t> members(n, 0);
    for (std::size_t i = 0; i < n; ++i) ++members[root(i)];
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> groupOf(n, none);
    std::vector<std::vector<std::size_t>> groups;
    std::size_t planned = 0;  // records of the last group, counting those still to come
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = root(i);
        if (groupOf[r] == none) {
            // A cluster is counted in full when its first record appears. Five records with links
            // 0-3 and 1-2 and a size of 3 give {0, 3} and then {1, 2, 4}: the second cluster would
            // bring the first group to 4, while record 4 just fills the second. A cluster above
            // the size stays whole.
            if (groups.empty() || (planned > 0 && planned + members[r] > size)) {
                groups.emplace_back();
                planned = 0;
            }
            groupOf[r] = groups.size() - 1;
            planned += members[r];
        }
        groups[groupOf[r]].push_back(i);
    }
    return groups;
}
}  // namespace

// Sends the change set to the parent, whole if it is small or this is the main thread, otherwise
// part by part. Rows for the store are encoded here, on the calling thread, before the parent is
// involved.
bool ObjectContext::mergeInParts(ChangeSet& cs, std::string* error) {
    // The inserted objects, in the order of their records.
    std::vector<ManagedObject*> fresh;
    if (parent_->store_ && !cs.inserted.empty()) {
        fresh.reserve(cs.inserted.size());
        // Walks the same set with the same filter as buildChangeSet(), with no change in between,
        // so fresh[i] belongs to cs.inserted[i]. The split below uses one index for both.
        for (ManagedObject* o : unsavedInserted_)
            if (!o->deleted_) fresh.push_back(o);
    }
    if (MainLoop::isMain() || cs.inserted.size() <= kMergePart) {
        if (!fresh.empty()) cs.rows = parent_->store_->encodeNewRows(std::move(fresh));
        return mergeIntoParent(cs, error);
    }
    // A large set lands in parts that do not link to one another, each
    // whole (and announced on its own), so that the last step of each,
    // which takes the main thread at once, stays short. The updates and
    // deletions go with the last part, once every new object is there.
    std::vector<std::vector<std::size_t>> groups = unlinkedGroups(cs.inserted, kMergePart);
    std::vector<ObjectID> landed;
    bool ok = true;
    for (std::size_t g = 0; g < groups.size() && ok; ++g) {
        ChangeSet part;
        part.inserted.reserve(groups[g].size());
        part.prepared.reserve(groups[g].size());
        std::vector<ManagedObject*> objects;
        for (std::size_t i : groups[g]) {
            part.inserted.push_back(std::move(cs.inserted[i]));
            part.prepared.push_back(std::move(cs.prepared[i]));
            if (!fresh.empty()) objects.push_back(fresh[i]);
        }
        if (g + 1 == groups.size()) {
            part.updated = std::move(cs.updated);
            part.deleted = std::move(cs.deleted);
        }
        if (!objects.empty()) part.rows = parent_->store_->encodeNewRows(std::move(objects));
        ok = mergeIntoParent(part, error);
        if (ok)
            for (const ObjectRecord& rec : part.inserted) landed.push_back(rec.id);
    }
    // A part that could not land takes those that did with it: the set
    // fails whole, as a small one does.
    if (!ok && !landed.empty()) parent_->withdrawLanded(landed);
    return ok;
}

// Takes back parts that had landed before a later one failed, through the parent's ordinary
// deletion, a step at a time. `next` lives outside the lambda, so each call carries on where the
// last one stopped. The final call applies the delete rules and announces the deletions.
void ObjectContext::withdrawLanded(const std::vector<ObjectID>& ids) {
    std::size_t next = 0;
    untilDoneInTurnsOfTheMainLoop([&] {
        const std::size_t end = std::min(ids.size(), next + kMergeStep);
        for (; next < end; ++next)
            if (ManagedObject* o = registeredObject(ids[next]); o && !o->deleted_) deleteObject(o);
        return next < ids.size();
    });
    MainLoop::postAndWait([&] { processPendingChanges(); });
}

// Runs the parent's merge steps on the main thread: a small set within one turn, a large one
// spread over several, with the staged objects hidden in between.
bool ObjectContext::mergeIntoParent(ChangeSet& cs, std::string* error) {
    ObjectContext* parent = parent_;
    if (MainLoop::isMain() || cs.inserted.size() <= kMergeStep)
        return MainLoop::postAndWait([&] { return parent->applyChangeSet(cs, error); });
    // Timers, input and other posted work run between the turns.
    const std::size_t n = cs.inserted.size();
    try {
        // No clean-up is needed here, as stageObjects() discards what was staged before it reports
        // failure.
        if (!inTurnsOfTheMainLoop(n, [&](std::size_t b, std::size_t e) { return parent->stageObjects(cs, b, e, error); }))
            return false;
        // The result is turned round because linkStaged() returns true when it is done, while the
        // loop goes on as long as it is told that something is left.
        untilDoneInTurnsOfTheMainLoop([&] { return !parent->linkStaged(cs, kMergeStep); });
        return MainLoop::postAndWait([&] { return parent->finishMerge(cs, error); });
    } catch (...) {
        // Staged objects left behind by an exception would stay in the parent's table unseen and
        // keep their identifiers occupied, so they are removed before the exception goes on.
        try {
            MainLoop::postAndWait([&] { parent->discardStaged(cs); });
        } catch (...) {
            // The main loop is gone, and with it the main context's use.
        }
        throw;
    }
}

// Mailbox for what background writes could not store. The write callback fills it and the context
// empties it, hence the mutex; it is shared, so a callback that runs after the context is gone
// still has a place to write to.
struct ObjectContext::FailedWrites {
    std::mutex mutex;
    std::vector<PersistentStore::Unwritten> writes;
};

// Takes a snapshot, marks everything saved at once and leaves the writing to the store, so edits
// made from now on belong to the next save. If the write fails, its contents are handed back and
// count as unsaved again. A work context, or one without a store, saves directly and calls `done`
// before returning.
void ObjectContext::saveInBackground(std::function<void(bool ok, const std::string& error)> done) {
    if (kind_ != Kind::Main || !store_) {
        std::string error;
        bool ok = save(&error);
        if (done) done(ok, error);
        return;
    }
    processPendingChanges();
    LivenessToken::Watch token = alive_.watch();
    // With nothing to write, `done` is still posted and not called on the spot, so its caller sees
    // the same order of events as after a real write.
    if (!hasChanges() && !store_->hasUnsavedMetadata()) {
        markSaved();
        if (done)
            MainLoop::post([token, done = std::move(done)] {
                if (token) done(true, std::string());
            });
        return;
    }
    std::shared_ptr<PersistentStore::Snapshot> snap = storeSnapshot(true);
    markSaved(true);
    if (!failedWrites_) failedWrites_ = std::make_shared<FailedWrites>();
    // The snapshot is released on the writer thread; only what failed comes back.
    store_->writeAsync(snap, [token, self = this, snap, failed = failedWrites_, done = std::move(done)](
                                 bool ok, const std::string& error) mutable {
        // The failure is recorded before anything is posted, so a save() that waits for earlier
        // writes can pick it up even if the main loop has not run the posted part yet. The
        // snapshot has to be read before it is let go below.
        if (!ok) {
            std::lock_guard lock(failed->mutex);
            failed->writes.push_back(PersistentStore::unwritten(*snap));
        }
        snap.reset();
        // If the context no longer exists when this runs, neither the failure nor `done` is
        // delivered.
        MainLoop::post([token, self, ok, error, done = std::move(done)] {
            if (!token) return;
            self->takeBackFailedWrites();
            if (done) done(ok, error);
        });
    });
}

// Empties the mailbox by a swap, so the lock is held briefly and not while the failures are worked
// through. Both save() and the posted callback come here; whichever is second finds nothing left.
void ObjectContext::takeBackFailedWrites() {
    if (!failedWrites_) return;
    std::vector<PersistentStore::Unwritten> writes;
    {
        std::lock_guard lock(failedWrites_->mutex);
        writes.swap(failedWrites_->writes);
    }
    for (const PersistentStore::Unwritten& lost : writes) noteUnwritten(lost);
}

// Makes what a failed write contained unsaved again. Objects still registered join the updated
// set, unless they are deleted or already waiting as inserted, and the store is told as well.
void ObjectContext::noteUnwritten(const PersistentStore::Unwritten& lost) {
    for (ObjectID id : lost.rows) {
        ManagedObject* o = registeredObject(id);
        if (o && !o->deleted_ && !unsavedInserted_.count(o)) unsavedUpdated_.insert(o);
    }
    // Kept as identifier and entity, because the objects themselves were unregistered and released
    // when the save was marked done.
    for (const PersistentStore::Removal& r : lost.removals) retryRemovals_.emplace_back(r.id, r.entity);
    store_->noteUnwritten(lost);
}

namespace {
// Empties `set`; a large one gives back its memory on a background worker
// (a free per member), off the thread that saves.
void emptyOut(std::unordered_set<ManagedObject*>& set) {
    if (set.size() < 4096) {
        set.clear();
        return;
    }
    // The job has no work of its own: the members are freed when the set it captured is destroyed
    // with it.
    WorkerPool::background().async([old = std::make_shared<std::unordered_set<ManagedObject*>>(std::move(set))] {});
    set = {};
}
}  // namespace

// Ends a save of the main context: flags are reset, deleted objects leave the registry and the
// unsaved sets are emptied. `newObjectsMarked` says that storeSnapshot() already reset the flags
// during its own walk, which spares a second pass over the new objects.
void ObjectContext::markSaved(bool newObjectsMarked) {
    if (!newObjectsMarked)
        for (ManagedObject* o : unsavedInserted_) {
            o->inserted_ = false;
            o->rowReady_ = false;
        }
    readyRows_.clear();
    for (ManagedObject* o : unsavedDeleted_)
        if (o->deleted_) unregister(o);
    emptyOut(unsavedInserted_);
    emptyOut(unsavedUpdated_);
    unsavedDeleted_.clear();
    retryRemovals_.clear();
    // Comes last, since it destroys the objects that unregister() moved to the graveyard and the
    // sets above still pointed at them.
    releaseDeleted();
}

// Sorts the unsaved objects into rows to encode, rows already encoded and removals. An object
// inserted and deleted between two saves appears in none of them, because the store has not been
// given it.
std::shared_ptr<PersistentStore::Snapshot> ObjectContext::storeSnapshot(bool markingSaved) {
    std::vector<ManagedObject*> writes;
    writes.reserve(unsavedInserted_.size() + unsavedUpdated_.size());
    std::vector<ObjectID> ready;
    for (ManagedObject* o : unsavedInserted_) {
        // Both flags are read before they are reset, since the sorting below still depends on
        // them.
        const bool deleted = o->deleted_, rowReady = o->rowReady_;
        if (markingSaved) {
            o->inserted_ = false;
            o->rowReady_ = false;
        }
        if (deleted) continue;
        // A row encoded by the work context and not outdated since goes in by identifier; its
        // contents are in readyRows_.
        if (rowReady) ready.push_back(o->id_);
        else writes.push_back(o);
    }
    for (ManagedObject* o : unsavedUpdated_)
        if (!o->deleted_ && !unsavedInserted_.count(o)) writes.push_back(o);
    std::vector<PersistentStore::Removal> removals;
    for (ManagedObject* o : unsavedDeleted_)
        if (o->deleted_ && !unsavedInserted_.count(o)) removals.push_back({o->id_, o->entity_});
    for (const auto& [id, entity] : retryRemovals_) removals.push_back({id, entity});
    // In identifier order, so that rows go into the tables' B-trees in key order.
    std::sort(writes.begin(), writes.end(),
              [](const ManagedObject* a, const ManagedObject* b) { return a->id_ < b->id_; });
    std::sort(removals.begin(), removals.end(),
              [](const PersistentStore::Removal& a, const PersistentStore::Removal& b) { return a.id < b.id; });
    return store_->snapshot(writes, removals, nextID_->load(), readyRows_, std::move(ready));
}

// Describes the unsaved work as identifiers and values, free of pointers into this context's
// graph: full records for new objects, deltas for updated ones and bare identifiers for deleted
// ones. Objects created and deleted here without a save in between are left out.
void ObjectContext::buildChangeSet(ChangeSet& cs) {
    auto ids = [](const std::vector<ManagedObject*>& v) {
        std::vector<ObjectID> out;
        out.reserve(v.size());
        for (ManagedObject* m : v) out.push_back(m->id_);
        return out;
    };
    cs.inserted.reserve(unsavedInserted_.size());
    cs.prepared.reserve(unsavedInserted_.size());
    for (ManagedObject* o : unsavedInserted_) {
        if (o->deleted_) continue;
        ObjectRecord rec;
        rec.id = o->id_;
        rec.entity = o->entity_;
        // The object the parent will own is built here, on the work context's thread, with its
        // values copied, so the main thread just has to register it. It has no links yet; those
        // travel in the record, and linkStaged() and finishMerge() make them.
        std::unique_ptr<ManagedObject> copy = o->entity_->factory()();
        copy->entity_ = o->entity_;
        copy->id_ = o->id_;
        copy->fillValues(*o);
        cs.prepared.push_back(std::move(copy));
        const auto& rels = o->entity_->relationships();
        for (std::size_t i = 0; i < rels.size(); ++i) {
            const ManagedObject::RelSlot& slot = o->slotFor(static_cast<int>(i));
            if (!rels[i]->toMany) {
                if (slot.one) rec.toOne.emplace_back(static_cast<int>(i), slot.one->id_);
            } else if (slot.many && !slot.many->empty()) {
                ObjectRecord::ManyChange mc;
                mc.slot = static_cast<int>(i);
                mc.added = ids(slot.many->items());
                if (rels[i]->ordered) {
                    mc.hasOrder = true;
                    mc.order = mc.added;
                }
                rec.toMany.push_back(std::move(mc));
            }
        }
        cs.inserted.push_back(std::move(rec));
    }
    for (ManagedObject* o : unsavedUpdated_) {
        if (o->deleted_ || unsavedInserted_.count(o)) continue;
        ObjectRecord rec;
        rec.id = o->id_;
        rec.entity = o->entity_;
        auto dit = deltas_.find(o);
        if (dit != deltas_.end()) {
            const Delta& d = *dit->second;
            // Takes the value the slot has now, so several edits to one attribute send the last
            // one.
            for (int s : d.attrs) rec.attributes.emplace_back(s, o->valueAt(static_cast<std::size_t>(s)).value());
            for (int s : d.toOne) {
                ManagedObject* t = o->slotFor(s).one;
                // 0 stands for a cleared link; applyRelationships() turns it back into null.
                rec.toOne.emplace_back(s, t ? t->id_ : 0);
            }
            for (const auto& [s, dm] : d.many) {
                ObjectRecord::ManyChange mc;
                mc.slot = s;
                const RelationshipDescription& r = *o->entity_->relationships()[static_cast<std::size_t>(s)];
                // A new member whose own record links it here (the to-one
                // side of this relationship) is added by that link; naming
                // it again would only be checked and skipped.
                const RelationshipDescription* inverse = r.inverse && !r.inverse->toMany ? r.inverse : nullptr;
                for (ManagedObject* m : dm.addedOrder) {
                    if (!dm.added.count(m)) continue;
                    if (inverse && m->inserted_ && !m->deleted_ && m->slotFor(inverse->index).one == o) continue;
                    mc.added.push_back(m->id_);
                }
                for (ManagedObject* m : dm.removed) mc.removed.push_back(m->id_);
                // The complete order is sent, not the moves. For a fault the full list is not
                // known here, so the additions and removals go alone.
                if (r.ordered && !o->fault_ && dm.touched) {
                    mc.hasOrder = true;
                    const ManagedObject::RelSlot& slot = o->slotFor(s);
                    if (slot.many) mc.order = ids(slot.many->items());
                }
                rec.toMany.push_back(std::move(mc));
            }
        }
        cs.updated.push_back(std::move(rec));
    }
    for (ManagedObject* o : unsavedDeleted_)
        if (o->deleted_ && !unsavedInserted_.count(o)) cs.deleted.push_back(o->id_);
}

// Applying a change set happens in steps, so that a large set can be spread
// over several turns of the main loop: stageObjects() registers the
// inserted objects as staged, linkStaged() sets the relationships among
// them (a record with many members over several turns too), finishMerge()
// checks and applies everything that touches objects already in the graph,
// makes the staged objects ordinary members of the graph and announces the
// whole set once; what it does grows with the links to the graph and the
// updates, not with the number of inserted objects. Staged objects are invisible in
// between: lookups by identifier, fetches and copies for work contexts skip
// them, no relationship of a visible object leads to them, and changes to
// them are not recorded, so neither a save nor a change notification in
// between can carry part of the set.
bool ObjectContext::applyChangeSet(ChangeSet& cs, std::string* error) {
    if (!stageObjects(cs, 0, cs.inserted.size(), error)) return false;
    while (!linkStaged(cs, static_cast<std::size_t>(-1))) {
    }
    return finishMerge(cs, error);
}

// Registers the records from `begin` to `end` as hidden objects. On failure, what earlier calls
// staged for this set is withdrawn too, so the set is dropped as a whole.
bool ObjectContext::stageObjects(ChangeSet& cs, std::size_t begin, std::size_t end, std::string* error) {
    if (cs.prepared.size() != cs.inserted.size()) {
        discardStaged(cs);
        if (error) *error = "The changes to save are incomplete.";
        return false;
    }
    end = std::min(end, cs.inserted.size());
    // Room is made once for the whole set, in the first step, so that later steps do not grow the
    // tables one by one.
    if (begin == 0) {
        makeRoom(*objects_, cs.inserted.size());
        cs.staged.reserve(cs.inserted.size());
        cs.unsavedInserted.reserve(cs.inserted.size());
        cs.pendingInserted.reserve(cs.inserted.size());
    }
    for (std::size_t i = begin; i < end; ++i) {
        std::unique_ptr<ManagedObject>& made = cs.prepared[i];
        // A prepared object that is not there, or an identifier already registered, refuses the
        // set. Without the check the new object would clash with the one in the table.
        if (!made || registeredObject(cs.inserted[i].id)) {
            discardStaged(cs);
            if (error) *error = "The object " + std::to_string(cs.inserted[i].id) + " already exists.";
            return false;
        }
        ManagedObject* o = made.get();
        o->context_ = this;
        o->inserted_ = true;
        o->staged_ = true;
        o->rowReady_ = cs.rows != nullptr;
        if (!o->valuesFilled_) o->fillValues();
        o->makeSlots();
        objects_->emplace(o->id_, std::move(made));
        byEntity_[o->entity_].add(o);
        // Indexed while still hidden, so that finishMerge() has no work per value; fetchByValue()
        // skips staged objects it meets in the index.
        for (const AttributeDescription* a : o->entity_->attributes())
            if (a->indexed) indexInsert(o, *a);
        cs.staged.push_back(o);
        // Collected in the change set and not in the context's own sets, so that a save between
        // two turns does not pick them up. finishMerge() joins the sets in one go.
        cs.unsavedInserted.insert(o);
        cs.pendingInserted.insert(o);
        ++stagedCount_;
    }
    return true;
}

// Takes the hidden objects of a set out of the index, the entity list and the table, in that
// order, since the first two steps still read the object. A second call finds the list empty and
// removes nothing.
void ObjectContext::discardStaged(ChangeSet& cs) {
    bumpAllGenerations();
    for (ManagedObject* o : cs.staged) {
        if (!o->staged_) continue;
        for (const AttributeDescription* a : o->entity_->attributes())
            if (a->indexed) indexRemove(o, *a);
        if (auto be = byEntity_.find(o->entity_); be != byEntity_.end()) be->second.remove(o);
        --stagedCount_;
        o->staged_ = false;
        // Destroyed at once instead of going to the graveyard, as no object of the visible graph
        // points to them.
        objects_->erase(o->id_);  // staged objects only link to one another
    }
    cs.staged.clear();
    cs.unsavedInserted.clear();
    cs.pendingInserted.clear();
    cs.graphLinks.clear();
    cs.linked = {};
}

namespace {
// Whether `record`, the last one linked so far, has a link to the graph in
// `slot` (its links are the last ones noted).
bool linksToGraph(const ChangeSet& cs, std::size_t record, int slot) {
    for (auto it = cs.graphLinks.rbegin(); it != cs.graphLinks.rend() && it->record >= record; ++it)
        if (it->record == record && it->slot == slot) return true;
    return false;
}
}  // namespace

// Links the staged objects among one another, record after record, about
// `units` links at a time (a record's to-one links count as one, each
// member of a to-many change as one), so that a record with many members
// is spread over several calls too. Links to objects outside the set are
// noted for finishMerge(); a to-one one whose target sees it only through a
// to-many inverse is set on the staged side here already, and finishMerge()
// adds the staged object to the target. True once every record is linked.
bool ObjectContext::linkStaged(ChangeSet& cs, std::size_t units) {
    auto staged = [&](ObjectID id) -> ManagedObject* {
        ManagedObject* m = registeredObject(id);
        return m && m->staged_ ? m : nullptr;
    };
    // The position is kept in the change set, so the next call resumes in the middle of a record.
    // With 100 units, a record with to-one links and 250 members takes 1 + 99 units in the first
    // call, 100 in the second and its last 51 members in the third.
    ChangeSet::LinkCursor& at = cs.linked;
    std::size_t done = 0;
    while (at.record < cs.inserted.size()) {
        const std::size_t i = at.record;
        const ObjectRecord& rec = cs.inserted[i];
        ManagedObject* o = i < cs.staged.size() ? cs.staged[i] : nullptr;
        if (o && o->staged_) {
            const auto& rels = o->entity_->relationships();
            if (!at.toOneDone) {
                if (done >= units) return false;
                for (const auto& [slot, id] : rec.toOne) {
                    if (!id) continue;
                    const RelationshipDescription& r = *rels[static_cast<std::size_t>(slot)];
                    ManagedObject* t = registeredObject(id);
                    if (t && t->staged_) {
                        // Sets both ends. If the other record names the same link, its turn finds
                        // the link in place and does nothing.
                        setToOne(o, r, t);
                    } else if (t && !t->deleted_ && (!r.inverse || r.inverse->toMany) &&
                               t->entity_->isKindOf(*r.destination)) {
                        o->slotFor(r.index).one = t;
                        cs.graphLinks.push_back({i, slot, id, true});
                    } else {
                        // Targets that are gone or deleted are noted too, so that finishMerge()
                        // comes across them and refuses the set.
                        cs.graphLinks.push_back({i, slot, id});
                    }
                }
                at.toOneDone = true;
                ++done;
            }
            for (; at.many < rec.toMany.size(); ++at.many, at.member = 0) {
                const auto& mc = rec.toMany[at.many];
                const RelationshipDescription& r = *rels[static_cast<std::size_t>(mc.slot)];
                while (at.member < mc.added.size()) {
                    if (done >= units) return false;
                    const ObjectID id = mc.added[at.member++];
                    ++done;
                    if (ManagedObject* m = staged(id)) {
                        addToMany(o, r, m, kEnd);
                    } else {
                        cs.graphLinks.push_back({i, mc.slot, id});
                    }
                }
            }
            // Orders whose members are all in the set; the others once the
            // links to the graph are made.
            for (const auto& mc : rec.toMany)
                if (mc.hasOrder && !linksToGraph(cs, i, mc.slot))
                    applyOrder(o, *rels[static_cast<std::size_t>(mc.slot)], mc.order);
        }
        at = ChangeSet::LinkCursor{};
        at.record = i + 1;
        ++done;
    }
    return true;
}

// Brings the members into the given order. Identifiers that are unknown, not members or repeated
// are passed over, and members not named follow in their present order: 1, 2, 3, 4 with the order
// 3, 1, 9 becomes 3, 1, 2, 4. The list is rebuilt, and the update noted, just when the order
// really differs.
void ObjectContext::applyOrder(ManagedObject* o, const RelationshipDescription& r,
                               const std::vector<ObjectID>& order) {
    ManagedObject::RelSlot& s = o->slotFor(r.index);
    if (!s.many) return;
    std::vector<ManagedObject*> ordered;
    ordered.reserve(s.many->size());
    std::unordered_set<ManagedObject*> placed;
    for (ObjectID id : order) {
        ManagedObject* m = registeredObject(id);
        if (m && s.many->contains(m) && placed.insert(m).second) ordered.push_back(m);
    }
    for (ManagedObject* m : s.many->items())
        if (!placed.count(m)) ordered.push_back(m);
    if (ordered != s.many->items()) {
        s.many->clear();
        for (ManagedObject* m : ordered) s.many->add(m);
        noteUpdated(o);
    }
}

// Applies one record's link changes through the setters, so inverses follow. Removals come before
// additions, and the order is set when the membership is final.
void ObjectContext::applyRelationships(const ObjectRecord& rec, ManagedObject* o) {
    const auto& rels = o->entity_->relationships();
    for (const auto& [slot, id] : rec.toOne)
        setToOne(o, *rels[static_cast<std::size_t>(slot)], id ? registeredObject(id) : nullptr);
    for (const auto& mc : rec.toMany) {
        const RelationshipDescription& r = *rels[static_cast<std::size_t>(mc.slot)];
        for (ObjectID id : mc.removed)
            if (ManagedObject* m = registeredObject(id)) removeFromMany(o, r, m);
        for (ObjectID id : mc.added)
            if (ManagedObject* m = registeredObject(id)) addToMany(o, r, m, kEnd);
        if (mc.hasOrder) applyOrder(o, r, mc.order);
    }
}

// Checks the whole set, then applies it. The checks come before the first change to the visible
// graph, so a refusal just has to discard the staged objects. Once the flags are cleared there is
// no way back, and the rest goes through the ordinary setters and ends in one notification.
bool ObjectContext::finishMerge(ChangeSet& cs, std::string* error) {
    // The main context's own changes are announced before, on their own.
    processPendingChanges();
    // Staged objects count as alive, since records of the set may refer to one another. The
    // identifiers to remove from a relationship are not checked: a member that is gone already
    // needs no removal.
    auto alive = [&](ObjectID id) {
        ManagedObject* o = registeredObject(id);
        return o && !o->deleted_;
    };
    auto fail = [&](const std::string& what) {
        discardStaged(cs);
        if (error) *error = what;
        return false;
    };
    auto refsOK = [&](const ObjectRecord& rec, std::string& bad) {
        for (const auto& [slot, id] : rec.toOne)
            if (id && !alive(id)) return bad = std::to_string(id), false;
        for (const auto& mc : rec.toMany)
            for (ObjectID id : mc.added)
                if (!alive(id)) return bad = std::to_string(id), false;
        return true;
    };
    std::string bad;
    if (cs.staged.size() != cs.inserted.size() || cs.linked.record < cs.inserted.size())
        return fail("The changes to save are incomplete.");
    // Asked after the links are staged but before anything becomes visible; a text returned here
    // refuses the set and becomes the error.
    if (cs.guard)
        if (std::optional<std::string> refusal = cs.guard()) return fail(*refusal);
    for (const ChangeSet::GraphLink& link : cs.graphLinks)
        if (!alive(link.target))
            return fail("The object " + std::to_string(link.target) + " was deleted before the changes were saved.");
    for (const ObjectRecord& rec : cs.updated) {
        ManagedObject* o = registeredObject(rec.id);
        if (!o || o->deleted_ || o->staged_)
            return fail("The object " + std::to_string(rec.id) +
                        " was deleted before the changes were saved.");
        if (!refsOK(rec, bad))
            return fail("The object " + bad + " was deleted before the changes were saved.");
    }
    for (ObjectID id : cs.deleted) {
        ManagedObject* o = registeredObject(id);
        if (!o || o->deleted_ || o->staged_)
            return fail("The object " + std::to_string(id) +
                        " was deleted before the changes were saved.");
    }

    // From here on the set is part of the graph. What grows with the size
    // of the set was done while it was staged; left are a flag per object
    // and the links to objects that were in the graph before.
    // The rows of the new objects were encoded where the set was made, from
    // the state that linking them below and applying the rest of the set
    // brings about again here: linking them must not make the rows stale.
    std::vector<ManagedObject*> encoded;
    // Remembered now, because the links made below go through noteUpdated(), which clears the
    // flag.
    for (ManagedObject* o : cs.staged)
        if (o->rowReady_) encoded.push_back(o);
    for (ManagedObject* o : cs.staged) o->staged_ = false;
    // Joined before the links are made: noteUpdated() then finds the new objects among the
    // inserted ones and does not list them as updated as well.
    absorb(unsavedInserted_, cs.unsavedInserted);
    absorb(pendingInserted_, cs.pendingInserted);
    bumpAllGenerations();
    stagedCount_ -= cs.staged.size();
    if (cs.rows) readyRows_.push_back(std::move(cs.rows));
    if (!cs.staged.empty()) scheduleProcessing();
    for (const ChangeSet::GraphLink& link : cs.graphLinks) {
        ManagedObject* o = cs.staged[link.record];
        const RelationshipDescription& r = *o->entity_->relationships()[static_cast<std::size_t>(link.slot)];
        ManagedObject* target = registeredObject(link.target);
        // If the end set during staging still stands, just the target's list lacks the new object.
        // Otherwise the full setter makes the link from scratch.
        if (link.stagedSideSet && o->slotFor(r.index).one == target) {
            if (r.inverse) rawAdd(target, *r.inverse, o, kEnd);
        } else if (r.toMany) {
            addToMany(o, r, target, kEnd);
        } else {
            setToOne(o, r, target);
        }
    }
    // The links of one record are next to one another.
    for (std::size_t first = 0, last = 0; first < cs.graphLinks.size(); first = last) {
        const std::size_t i = cs.graphLinks[first].record;
        while (last < cs.graphLinks.size() && cs.graphLinks[last].record == i) ++last;
        ManagedObject* o = cs.staged[i];
        for (const auto& mc : cs.inserted[i].toMany) {
            if (!mc.hasOrder) continue;
            // Lists without a link to the graph were put in order by linkStaged() already; just
            // those that gained members here are sorted again.
            const bool linked = std::any_of(cs.graphLinks.begin() + static_cast<long>(first),
                                            cs.graphLinks.begin() + static_cast<long>(last),
                                            [&](const ChangeSet::GraphLink& l) { return l.slot == mc.slot; });
            if (linked) applyOrder(o, *o->entity_->relationships()[static_cast<std::size_t>(mc.slot)], mc.order);
        }
    }
    cs.staged.clear();
    cs.graphLinks.clear();
    for (const ObjectRecord& rec : cs.updated) {
        ManagedObject* o = registeredObject(rec.id);
        for (const auto& [slot, v] : rec.attributes) setAttribute(o, slot, v);
    }
    for (const ObjectRecord& rec : cs.updated) applyRelationships(rec, registeredObject(rec.id));
    // Queued after the updates, so cascades follow the links as the set leaves them: a member
    // moved to another owner in the same set is not deleted along with its former one.
    for (ObjectID id : cs.deleted) deleteObject(registeredObject(id));
    for (ManagedObject* o : encoded)
        if (!o->deleted_) o->rowReady_ = true;
    processPendingChanges();
    return true;
}

// Throws away the unsaved work of a work context. Objects created since the last save are
// unregistered; the others stay registered as empty faults, so pointers to them hold and the next
// access reads the parent's state. In the main context it does nothing.
void ObjectContext::rollback() {
    if (kind_ != Kind::Work) return;
    saveGuard_ = nullptr;
    // Pointers are gathered first, because unregister() erases from the table that would otherwise
    // be walked.
    std::vector<ManagedObject*> all;
    all.reserve(objects_->size());
    for (auto& [id, o] : *objects_) all.push_back(o.get());
    // Dropped whole before the values are cleared, since its keys are views of the text that goes
    // with them. Filling the faults again builds it anew.
    valueIndex_.clear();
    for (ManagedObject* o : all) {
        if (unsavedInserted_.count(o)) {
            o->deleted_ = true;
            unregister(o);
            continue;
        }
        o->clearValues();
        o->touch();
        o->clearRelationships();
        o->fault_ = true;
        o->deleted_ = false;
        o->missing_ = false;
        o->deleteProcessed_ = false;
    }
    // Had the deltas stayed, the next fill would replay the discarded relationship edits over the
    // parent's copy.
    deltas_.clear();
    deleteQueue_.clear();
    pendingInserted_.clear();
    pendingUpdated_.clear();
    pendingDeleted_.clear();
    unsavedInserted_.clear();
    unsavedUpdated_.clear();
    unsavedDeleted_.clear();
}

// ---------------------------------------------------------------- fetching

namespace {
void collectEntities(const EntityDescription* e, std::vector<const EntityDescription*>& out) {
    out.push_back(e);
    for (const EntityDescription* s : e->subentities()) collectEntities(s, out);
}
}  // namespace

std::vector<ManagedObject*> ObjectContext::fetchAll(std::string_view entityName) {
    const EntityDescription* e = model_->entity(entityName);
    return e ? fetchAll(*e) : std::vector<ManagedObject*>{};
}

// Returns the objects of an entity and its subentities. The main context reads its entity lists. A
// work context takes the parent's result, puts its own view of it in place and adds its unsaved
// new objects, so the answer includes local edits.
std::vector<ManagedObject*> ObjectContext::fetchAll(const EntityDescription& entity) {
    std::vector<ManagedObject*> out;
    if (kind_ == Kind::Main) {
        std::vector<const EntityDescription*> ents;
        collectEntities(&entity, ents);
        for (const EntityDescription* e : ents) {
            auto it = byEntity_.find(e);
            if (it == byEntity_.end()) continue;
            for (ManagedObject* o : it->second)
                if (!o->deleted_ && !o->staged_) out.push_back(o);
        }
        return out;
    }
    std::vector<std::pair<ObjectID, ObjectSnapshot>> found;
    ObjectContext* parent = parent_;
    MainLoop::postAndWait([&] {
        for (ManagedObject* o : parent->fetchAll(entity)) {
            found.emplace_back(o->id_, ObjectSnapshot{});
            // Objects known here are not copied: the local version, with its edits, takes
            // precedence. Reading this context's table from the main thread works because the
            // owning thread is waiting in postAndWait().
            if (!registeredObject(o->id_)) parent->snapshotOf(o->id_, found.back().second);
        }
    });
    std::unordered_set<ManagedObject*> seen;
    for (const auto& [id, snap] : found) {
        ManagedObject* o = registeredObject(id);
        if (!o) {
            o = faultFor(id, *snap.entity);
            fillFromSnapshot(o, snap);
        }
        if (!o->deleted_ && seen.insert(o).second) out.push_back(o);
    }
    // The parent does not know these objects yet; `seen` keeps the result free of duplicates.
    for (ManagedObject* o : unsavedInserted_)
        if (!o->deleted_ && o->entity_->isKindOf(entity) && seen.insert(o).second) out.push_back(o);
    return out;
}

std::vector<ManagedObject*> ObjectContext::fetchByValue(std::string_view entityName,
                                                        std::string_view attribute,
                                                        std::string_view value) {
    const EntityDescription* e = model_->entity(entityName);
    return e ? fetchByValue(*e, attribute, value) : std::vector<ManagedObject*>{};
}

// Finds objects whose text attribute equals `value`, through the index if the attribute has one
// and otherwise by testing each fetched object. An unknown attribute gives an empty result, and a
// null text matches nothing.
std::vector<ManagedObject*> ObjectContext::fetchByValue(const EntityDescription& entity,
                                                        std::string_view attribute,
                                                        std::string_view value) {
    std::vector<ManagedObject*> out;
    const AttributeDescription* a = entity.attribute(attribute);
    if (!a) return out;
    auto matches = [&](ManagedObject* o) {
        const std::optional<std::string_view> s = o->stringViewAt(a->index);
        return s && *s == value;
    };
    if (!a->indexed) {
        // A scan in a work context fills the faults it meets, one trip to the main thread for
        // each, which makes an attribute without index costly to search there.
        for (ManagedObject* o : fetchAll(entity)) {
            fire(o);
            if (!o->missing_ && matches(o)) out.push_back(o);
        }
        return out;
    }
    std::unordered_set<ManagedObject*> seen;
    // The index belongs to the attribute and may hold objects outside the entity asked for, as
    // well as staged or deleted ones, so each hit is filtered.
    auto addLocalHits = [&] {
        auto idx = valueIndex_.find(a);
        if (idx == valueIndex_.end()) return;
        idx->second->forEach(value, [&](ManagedObject* o) {
            if (!o->deleted_ && !o->staged_ && o->entity_->isKindOf(entity) && seen.insert(o).second)
                out.push_back(o);
        });
    };
    if (kind_ == Kind::Main) {
        addLocalHits();
        return out;
    }
    std::vector<std::pair<ObjectID, ObjectSnapshot>> found;
    ObjectContext* parent = parent_;
    std::string key(attribute), val(value);
    MainLoop::postAndWait([&] {
        for (ManagedObject* o : parent->fetchByValue(entity, key, val)) {
            found.emplace_back(o->id_, ObjectSnapshot{});
            if (!registeredObject(o->id_)) parent->snapshotOf(o->id_, found.back().second);
        }
    });
    for (const auto& [id, snap] : found) {
        ManagedObject* o = registeredObject(id);
        if (!o) {
            o = faultFor(id, *snap.entity);
            fillFromSnapshot(o, snap);
        }
        if (o->deleted_) continue;
        // If the parent has "a" and the object was changed to "b" here, a search for "a" drops it
        // at this point and a search for "b" finds it through the local index below. A fault is
        // kept: setAttribute() fills an object before changing it, so the parent's value still
        // holds.
        if (!o->fault_ && !matches(o)) continue;  // changed here since
        if (seen.insert(o).second) out.push_back(o);
    }
    addLocalHits();
    return out;
}

}  // namespace pelorin
