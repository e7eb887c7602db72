/*
 * Reads, writes and observes values along dotted key paths. A path is walked through to-one
 * relationships to the object that holds the last key, and the value is taken there. For
 * observing, a registry kept by the context stores each observer's last value and the chain of
 * objects its path passes, plus an index from object to observers. A change notification is mapped
 * through that index to the affected observers, whose paths are walked again; a callback runs when
 * the value differs or the observed object is gone.
 */
#include "platform/store/KeyPathObserver.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

// The result has at least one key, so callers may use back(): an empty path gives one empty key,
// and "a..b" gives "a", "" and "b".
std::vector<std::string> splitPath(std::string_view keyPath) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = keyPath.find('.', start);
        keys.emplace_back(keyPath.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return keys;
}

bool isToOne(const ManagedObject& object, std::string_view key) {
    const RelationshipDescription* r = object.entity().relationship(key);
    return r && !r->toMany;
}

// The last key's value on `object`.
Value terminalValue(const ManagedObject& object, std::string_view key) {
    // A to-one link is read as the target's identifier, so pointing it at another object counts as
    // a change. A deleted target reads as null.
    if (isToOne(object, key)) {
        const ManagedObject* target = object.objectForKey(key);
        return target && !target->isDeleted() ? Value(target->objectID()) : Value();
    }
    return object.valueForKey(key);
}

// Follows the to-one relationships named by all keys but the last; each
// object passed (the first included) is added to `chain` when given.
const ManagedObject* holderOfLastKey(const ManagedObject& object, const std::vector<std::string>& keys,
                                     std::vector<ObjectID>* chain) {
    // When a link is missing, the chain still holds the objects up to the break. An observer is
    // thus indexed under the object whose link may be set later.
    const ManagedObject* current = &object;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        if (chain) chain->push_back(current->objectID());
        if (!isToOne(*current, keys[i])) return nullptr;
        current = current->objectForKey(keys[i]);
        if (!current || current->isDeleted()) return nullptr;
    }
    if (chain) chain->push_back(current->objectID());
    return current;
}

}  // namespace

// A broken path and a null value both come back as null.
Value valueForKeyPath(const ManagedObject& object, std::string_view keyPath) {
    const std::vector<std::string> keys = splitPath(keyPath);
    const ManagedObject* holder = holderOfLastKey(object, keys, nullptr);
    return holder ? terminalValue(*holder, keys.back()) : Value();
}

bool setValueForKeyPath(ManagedObject& object, std::string_view keyPath, const Value& value) {
    const std::vector<std::string> keys = splitPath(keyPath);
    const ManagedObject* holder = holderOfLastKey(object, keys, nullptr);
    // The last key must name an attribute; a path that ends in a relationship is refused.
    if (!holder || !holder->entity().attribute(keys.back())) return false;
    return const_cast<ManagedObject*>(holder)->setValueForKey(keys.back(), value);
}

// The observers of one main context, indexed by the identifiers of the
// objects on their paths.
class KeyPathObservers : public std::enable_shared_from_this<KeyPathObservers> {
public:
    using Callback = std::function<void(const KeyPathChange&)>;

    explicit KeyPathObservers(ObjectContext& context) : context_(context) {}

    // Makes the registry on first use and stores it in the context. The registry owns the
    // subscription, so the handler holds it weakly; a strong handle would form a cycle that keeps
    // it alive.
    static std::shared_ptr<KeyPathObservers> of(ObjectContext& context) {
        if (!context.keyPathObservers()) {
            auto made = std::make_shared<KeyPathObservers>(context);
            std::weak_ptr<KeyPathObservers> weak = made;
            made->changes_ = context.notificationCenter().observe(
                kObjectsDidChangeNotification, &context, [weak](const Notification& n) {
                    if (auto self = weak.lock()) self->objectsDidChange(n);
                });
            context.setKeyPathObservers(made);
        }
        return context.keyPathObservers();
    }

    // Returns 0 when the object is not found; real tokens start at 1. The value found now becomes
    // the baseline, and the callback is not run for it.
    std::uint64_t add(ObjectID id, std::string_view keyPath, Callback callback) {
        const ManagedObject* object = context_.objectWithID(id);
        if (!object) return 0;
        Observer o;
        o.root = id;
        o.keys = splitPath(keyPath);
        o.callback = std::make_shared<Callback>(std::move(callback));
        const std::uint64_t token = ++lastToken_;
        resolve(o, *object);
        index(token, o.chain);
        observers_.emplace(token, std::move(o));
        return token;
    }

    // An unknown token is ignored, so a subscription may end after its observer was already
    // removed for a deleted object.
    void remove(std::uint64_t token) {
        auto it = observers_.find(token);
        if (it == observers_.end()) return;
        unindex(token, it->second.chain);
        observers_.erase(it);
    }

private:
    struct Observer {
        ObjectID root = 0;
        std::vector<std::string> keys;
        std::shared_ptr<Callback> callback;
        Value last;
        // The objects on the path, the observed one first.
        std::vector<ObjectID> chain;
    };

    // Rewrites the chain, so an indexed observer must be unindexed with the old chain first.
    void resolve(Observer& o, const ManagedObject& object) {
        o.chain.clear();
        const ManagedObject* holder = holderOfLastKey(object, o.keys, &o.chain);
        o.last = holder ? terminalValue(*holder, o.keys.back()) : Value();
    }

    void index(std::uint64_t token, const std::vector<ObjectID>& chain) {
        for (ObjectID id : chain) byObject_[id].insert(token);
    }

    void unindex(std::uint64_t token, const std::vector<ObjectID>& chain) {
        for (ObjectID id : chain) {
            auto it = byObject_.find(id);
            // A path that loops back, such as 5, 7, 5, indexes object 5 once, so the second visit
            // can find its entry gone.
            if (it == byObject_.end()) continue;
            it->second.erase(token);
            // Dropping empty entries lets objectsDidChange() return early when nothing is
            // observed.
            if (it->second.empty()) byObject_.erase(it);
        }
    }

    void collect(const Notification& n, const char* key, std::set<std::uint64_t>& affected) const {
        const auto* objects = n.get<std::vector<ManagedObject*>>(key);
        if (!objects) return;
        for (const ManagedObject* object : *objects) {
            auto it = byObject_.find(object->objectID());
            if (it != byObject_.end()) affected.insert(it->second.begin(), it->second.end());
        }
    }

    void objectsDidChange(const Notification& n) {
        if (byObject_.empty()) return;
        // In the order the observers were added.
        std::set<std::uint64_t> affected;
        collect(n, kUpdatedObjectsKey, affected);
        collect(n, kDeletedObjectsKey, affected);
        collect(n, kInsertedObjectsKey, affected);
        if (affected.empty()) return;
        // Held for the delivery: an observer may end the last handle.
        std::shared_ptr<KeyPathObservers> keep = shared_from_this();
        // Walks a fixed set of tokens, so callbacks may add or remove observers; ones added now
        // wait for the next notification.
        for (std::uint64_t token : affected) {
            auto it = observers_.find(token);
            if (it == observers_.end()) continue;  // ended by an earlier callback
            Observer& o = it->second;
            KeyPathChange change;
            change.oldValue = o.last;
            // A callback may end its own subscription, which erases the Observer. This handle
            // keeps the function alive while it runs, and `o` is not used after the call.
            std::shared_ptr<Callback> callback = o.callback;
            const ManagedObject* object = context_.objectWithID(o.root);
            if (!object || object->isDeleted()) {
                change.objectDeleted = true;
                // Removed before the call, so this is the observer's last one; its new value stays
                // null.
                remove(token);
                (*callback)(change);
                continue;
            }
            // The path may now pass other objects, so the order matters: leave the index under the
            // old chain, walk again, then enter under the new one.
            unindex(token, o.chain);
            resolve(o, *object);
            index(token, o.chain);
            // A change to some other key of an object on the path lands here and is not reported.
            if (o.last == change.oldValue) continue;
            change.newValue = o.last;
            (*callback)(change);
        }
    }

    ObjectContext& context_;
    Subscription changes_;
    std::uint64_t lastToken_ = 0;
    std::unordered_map<std::uint64_t, Observer> observers_;
    // For each object on a path, the tokens of the observers to check when it changes.
    std::unordered_map<ObjectID, std::unordered_set<std::uint64_t>> byObject_;
};

Subscription observeKeyPath(ObjectContext& mainContext, ObjectID id, std::string_view keyPath,
                            std::function<void(const KeyPathChange&)> callback) {
    std::shared_ptr<KeyPathObservers> observers = KeyPathObservers::of(mainContext);
    const std::uint64_t token = observers->add(id, keyPath, std::move(callback));
    // Unknown object: the caller gets an empty subscription.
    if (!token) return {};
    // The subscription may outlive the registry; ending it then does nothing.
    std::weak_ptr<KeyPathObservers> weak = observers;
    return Subscription([weak, token] {
        if (auto o = weak.lock()) o->remove(token);
    });
}

// Wraps the plain callback and drops the change details, so it also runs when the object is
// deleted.
Subscription observeKeyPath(ObjectContext& mainContext, ObjectID id, std::string_view keyPath,
                            std::function<void()> callback) {
    return observeKeyPath(mainContext, id, keyPath,
                          [callback = std::move(callback)](const KeyPathChange&) { callback(); });
}

}  // namespace pelorin
