#pragma once
// One object of the graph: an entity, a permanent identifier, attribute
// values by slot and relationship members by slot. Objects are made and
// owned by an ObjectContext; every change goes through the context, which
// keeps inverses, records what changed and applies delete rules.
//
// In a work context an object may be a fault: a placeholder that copies its
// values from the main context the first time it is read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"
#include "platform/store/AttributeSlot.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectList.h"

namespace pelorin {

class ObjectContext;

// Permanent from insertion, unique across all entities; 0 is never used.
using ObjectID = std::int64_t;

// A typed view of a to-many relationship's members.
template <class T>
class ObjectRange {
public:
    class iterator {
    public:
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        explicit iterator(ObjectList::const_iterator it) : it_(it) {}
        T* operator*() const { return static_cast<T*>(*it_); }
        iterator& operator++() { ++it_; return *this; }
        iterator operator++(int) { auto c = *this; ++it_; return c; }
        bool operator==(const iterator& o) const { return it_ == o.it_; }
        bool operator!=(const iterator& o) const { return it_ != o.it_; }
    private:
        ObjectList::const_iterator it_;
    };
    explicit ObjectRange(const ObjectList& list) : list_(&list) {}
    iterator begin() const { return iterator(list_->begin()); }
    iterator end() const { return iterator(list_->end()); }
    std::size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    T* operator[](std::size_t i) const { return static_cast<T*>((*list_)[i]); }
    bool contains(const ManagedObject* o) const { return list_->contains(o); }
    std::vector<T*> toVector() const { return {begin(), end()}; }
private:
    const ObjectList* list_;
};

class ManagedObject {
public:
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }
    ObjectID objectID() const { return id_; }
    ObjectContext* context() const { return context_; }
    bool isKindOf(std::string_view entityName) const;

    bool isInserted() const { return inserted_; }
    bool isDeleted() const { return deleted_; }
    bool isFault() const { return fault_; }
    // A work-context object whose original no longer exists in the main
    // context; any save that touches it fails.
    bool isMissing() const { return missing_; }
    // Changes whenever an attribute value of this object changes (and is
    // never the same for two objects): equal revisions mean equal values.
    std::uint64_t revision() const { return revision_; }

    // Key-value access to attributes. Unknown keys read as null.
    Value valueForKey(std::string_view key) const;
    // Sets an attribute by name, converting between number kinds and
    // Booleans as the attribute's type asks. Null clears the value. False
    // (and no change) for an unknown key or a value of an unusable kind.
    bool setValueForKey(std::string_view key, const Value& value);
    // Relationships by name.
    ManagedObject* objectForKey(std::string_view key) const;
    std::vector<ManagedObject*> objectsForKey(std::string_view key) const;
    bool setObjectForKey(std::string_view key, ManagedObject* object);

    // Slot access (slots are the indexes of the entity's descriptions).
    Value attributeValue(int slot) const;
    // The string at `slot` read in place, without a copy; nullopt when the
    // value is not a string. Valid until the value changes.
    std::optional<std::string_view> stringViewAt(int slot) const;
    // True when the strings at two slots are held once (see AttributeSlot.h).
    bool sharesStoredText(int slot, int other) const;
    bool setAttributeValue(int slot, const Value& value);
    ManagedObject* toOne(int slot) const;
    void setToOne(int slot, ManagedObject* target);
    const ObjectList& toMany(int slot) const;
    void addToMany(int slot, ManagedObject* member);
    void insertToMany(int slot, ManagedObject* member, std::size_t position);
    void removeFromMany(int slot, ManagedObject* member);
    // Moves a member of an ordered relationship.
    void moveInMany(int slot, ManagedObject* member, std::size_t position);

    // Converts `value` to what an attribute of `type` stores: nullopt when
    // it cannot be used, a null Value to clear.
    static std::optional<Value> coerce(AttributeType type, const Value& value);

protected:
    ManagedObject() = default;

    // Helpers for typed accessors.
    std::optional<bool> boolAt(int slot) const { return attributeValue(slot).toBool(); }
    std::optional<std::int64_t> integerAt(int slot) const;
    std::optional<double> doubleAt(int slot) const { return attributeValue(slot).toReal(); }
    std::optional<std::string> stringAt(int slot) const;
    std::optional<Date> dateAt(int slot) const;
    std::optional<Bytes> bytesAt(int slot) const;
    std::optional<std::vector<std::string>> stringListAt(int slot) const;
    void setStringList(int slot, const std::optional<std::vector<std::string>>& v);
    // Typed reads and writes for the generated accessors: T is bool,
    // std::int64_t, double, std::string, Date, Bytes or a string list.
    template <class T>
    std::optional<T> get(int slot) const;
    template <class T>
    void set(int slot, const std::optional<T>& v) {
        setAttributeValue(slot, v ? Value(*v) : Value());
    }

private:
    friend class ObjectContext;
    friend class PersistentStore;

    // The members of a to-many slot, owned and freed by the object: a plain
    // pointer, so that a slot of either kind takes 8 bytes.
    class OwnedList {
    public:
        explicit operator bool() const { return list_ != nullptr; }
        ObjectList* operator->() const { return list_; }
        ObjectList& operator*() const { return *list_; }
        OwnedList& operator=(std::unique_ptr<ObjectList> list) {
            delete list_;
            list_ = list.release();
            return *this;
        }

    private:
        friend class ManagedObject;
        ObjectList* list_;
    };
    // One relationship slot: `one` for a to-one relationship, `many` for a
    // to-many one, as the entity's description says. A new slot is null in
    // either reading.
    union RelSlot {
        ManagedObject* one = nullptr;
        OwnedList many;
    };
    static_assert(sizeof(RelSlot) == sizeof(void*));
    void fire() const;  // fills a fault
    // A new revision, after a change of the attribute values.
    void touch();
    // Has the string at `slot` share the text of another slot that it equals
    // or ends (an output path that is the input path, a file name), and
    // other slots whose strings end it share its text.
    void shareText(int slot);
    static std::uint64_t nextRevision();
    RelSlot& slotFor(int slot);
    const RelSlot& slotFor(int slot) const;
    // Frees the members of the to-many slots and empties every slot.
    void clearRelationships();

    // The attribute values and the relationship slots sit in one block, as
    // many of each as the entity has, made on first use. The values count
    // only once filled: a fault's read as absent.
    AttributeSlot* valueSlots() const;
    RelSlot* relationshipSlots() const;
    void makeSlots() const;
    void freeSlots();
    std::size_t valueCount() const { return valuesFilled_ ? valueSlotCount_ : 0; }
    // Every value, while filled (none otherwise).
    AttributeSlot* valuesBegin() const { return valuesFilled_ ? valueSlots() : nullptr; }
    AttributeSlot* valuesEnd() const { return valuesBegin() + valueCount(); }
    AttributeSlot& valueAt(std::size_t slot) const { return valueSlots()[slot]; }
    // Every filled value, as Values.
    std::vector<Value> values() const;
    // Filled: with null values, with `values` (those beyond the entity's
    // attributes left out, missing ones null), or with those of `other`
    // (of the same entity), sharing their texts.
    void fillValues();
    void fillValues(const std::vector<Value>& values);
    void fillValues(const ManagedObject& other);
    // Back to absent values, as a fault's.
    void clearValues();

    const EntityDescription* entity_ = nullptr;
    ObjectID id_ = 0;
    ObjectContext* context_ = nullptr;
    mutable void* slots_ = nullptr;
    std::uint64_t revision_ = nextRevision();
    // How many of each the block holds (read without the entity, which may
    // be gone when the object is freed).
    mutable std::uint16_t valueSlotCount_ = 0;
    mutable std::uint16_t relSlotCount_ = 0;
    // Flags in one byte: an object with its slots' address and counts then
    // fits in 56 bytes. Only the thread of the object's context writes them.
    bool valuesFilled_ : 1 = false;
    bool inserted_ : 1 = false;
    bool deleted_ : 1 = false;
    bool fault_ : 1 = false;
    bool missing_ : 1 = false;
    bool deleteProcessed_ : 1 = false;
    bool staged_ : 1 = false;  // main context: part of a change set not fully applied yet
    bool rowReady_ : 1 = false;  // main context: its store row was encoded when it arrived
};

template <> inline std::optional<bool> ManagedObject::get<bool>(int slot) const { return boolAt(slot); }
template <> inline std::optional<std::int64_t> ManagedObject::get<std::int64_t>(int slot) const {
    return integerAt(slot);
}
template <> inline std::optional<double> ManagedObject::get<double>(int slot) const { return doubleAt(slot); }
template <> inline std::optional<std::string> ManagedObject::get<std::string>(int slot) const {
    return stringAt(slot);
}
template <> inline std::optional<Date> ManagedObject::get<Date>(int slot) const { return dateAt(slot); }
template <> inline std::optional<Bytes> ManagedObject::get<Bytes>(int slot) const { return bytesAt(slot); }
template <>
inline std::optional<std::vector<std::string>> ManagedObject::get<std::vector<std::string>>(int slot) const {
    return stringListAt(slot);
}
template <>
inline void ManagedObject::set<std::vector<std::string>>(int slot,
                                                         const std::optional<std::vector<std::string>>& v) {
    setStringList(slot, v);
}

}  // namespace pelorin
