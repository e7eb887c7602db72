/*
 * Holds an object's attribute values and relationship members in one lazily made memory block, and
 * gives access to them by slot or by key. Key methods look the key up in the entity and hand its
 * index to the slot methods. Reads by slot call fire() first, so a fault is filled before its
 * values are looked at. Writes check the slot and the relationship's kind, then go to the context,
 * which makes the change; nothing is written to the slots directly on that path. The fill, clear
 * and share helpers do touch the slots directly and depend on the filled flag being right.
 */
#include "platform/store/ManagedObject.h"

#include <atomic>
#include <cmath>
#include <new>

#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {
// Lets toMany return a reference even for a slot out of range or a list not made yet.
const ObjectList kEmptyList;
}  // namespace

// The order matters: the to-many lists are reachable only through the block that freeSlots
// releases.
ManagedObject::~ManagedObject() {
    clearRelationships();
    freeSlots();
}

// Lays out the block as the attribute slots followed directly by the relationship slots: with 3
// attributes and 2 relationships, the first RelSlot starts 3 * sizeof(AttributeSlot) bytes in. The
// assertion keeps that start aligned. An object without an entity, or whose entity has neither
// kind, keeps a null block.
void ManagedObject::makeSlots() const {
    if (slots_ || !entity_) return;
    const std::size_t values = entity_->attributes().size();
    const std::size_t rels = entity_->relationships().size();
    if (values + rels == 0) return;
    static_assert(alignof(AttributeSlot) >= alignof(RelSlot));
    void* block = ::operator new(values * sizeof(AttributeSlot) + rels * sizeof(RelSlot));
    valueSlotCount_ = static_cast<std::uint16_t>(values);
    relSlotCount_ = static_cast<std::uint16_t>(rels);
    auto* v = static_cast<AttributeSlot*>(block);
    for (std::size_t i = 0; i < values; ++i) new (v + i) AttributeSlot();
    auto* r = reinterpret_cast<RelSlot*>(v + values);
    for (std::size_t i = 0; i < rels; ++i) new (r + i) RelSlot();
    slots_ = block;
}

// Destroys the attribute slots by the stored count, without asking the entity. Relationship slots
// hold plain pointers and need no destructor, but their lists must have been deleted by
// clearRelationships before this.
void ManagedObject::freeSlots() {
    if (!slots_) return;
    AttributeSlot* v = static_cast<AttributeSlot*>(slots_);
    for (std::size_t i = 0; i < valueSlotCount_; ++i) v[i].~AttributeSlot();
    ::operator delete(slots_);
    slots_ = nullptr;
    valuesFilled_ = false;
}

AttributeSlot* ManagedObject::valueSlots() const {
    makeSlots();
    return static_cast<AttributeSlot*>(slots_);
}

// makeSlots has to run before the address is worked out, since it sets valueSlotCount_, the offset
// of the first relationship slot.
ManagedObject::RelSlot* ManagedObject::relationshipSlots() const {
    makeSlots();
    return reinterpret_cast<RelSlot*>(static_cast<AttributeSlot*>(slots_) + valueSlotCount_);
}

// Writes no slot, so the values are null only because the slots are new or were emptied by
// clearValues.
void ManagedObject::fillValues() {
    makeSlots();
    valuesFilled_ = true;
}

void ManagedObject::fillValues(const std::vector<Value>& values) {
    AttributeSlot* v = valueSlots();
    for (std::size_t i = 0; i < valueSlotCount_; ++i) {
        if (i < values.size())
            v[i].assign(values[i]);
        else
            v[i].clear();
    }
    // Must be set before the texts are shared: while it is false valuesBegin and valuesEnd
    // describe an empty range, and shareText would find nothing to compare with.
    valuesFilled_ = true;
    for (std::size_t i = 0; i < valueSlotCount_; ++i) shareText(static_cast<int>(i));
}

// An `other` that is not filled counts 0 values, so every slot here ends up cleared yet marked as
// filled.
void ManagedObject::fillValues(const ManagedObject& other) {
    AttributeSlot* v = valueSlots();
    for (std::size_t i = 0; i < valueSlotCount_; ++i) {
        if (i < other.valueCount())
            v[i].copyFrom(other.valueAt(i));
        else
            v[i].clear();
    }
    valuesFilled_ = true;
}

std::vector<Value> ManagedObject::values() const {
    std::vector<Value> out;
    out.reserve(valueCount());
    for (const AttributeSlot* v = valuesBegin(); v != valuesEnd(); ++v) out.push_back(v->value());
    return out;
}

// Keeps the block, because the relationship slots in it stay in use. Without a block only the flag
// changes, and none is made just to be emptied.
void ManagedObject::clearValues() {
    if (slots_)
        for (std::size_t i = 0; i < valueSlotCount_; ++i) valueSlots()[i].clear();
    valuesFilled_ = false;
}

// Deletes the lists but not their members, which the context owns. It does not go through the
// context, so inverses in other objects are left as they are.
void ManagedObject::clearRelationships() {
    if (!slots_) return;
    RelSlot* rels = relationshipSlots();
    for (std::size_t i = 0; i < relSlotCount_; ++i) {
        // Only a linked object (whose entity is alive) has a non-null slot.
        if (!rels[i].one) continue;
        if (entity_->relationships()[i]->toMany) delete rels[i].many.list_;
        rels[i].one = nullptr;
    }
}

// Walks from the object's own entity up through its parents, so an entity counts as a kind of
// itself.
bool ManagedObject::isKindOf(std::string_view entityName) const {
    for (const EntityDescription* e = entity_; e; e = e->parent())
        if (e->name() == entityName) return true;
    return false;
}

// fetch_add returns the previous number, so the first revision is 1 and a new object differs from
// the ones before it. The counter is atomic because contexts may live on different threads;
// relaxed order is enough, as only uniqueness matters and no other data is published with it.
std::uint64_t ManagedObject::nextRevision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ManagedObject::touch() { revision_ = nextRevision(); }

// Works in two directions and needs the values to be filled. First this string tries to use the
// text of another slot, stopping at the first that fits: "clip.mov" can sit at the end of
// "/in/clip.mov". Only if none fits do shorter strings get to use this one's text.
void ManagedObject::shareText(int slot) {
    AttributeSlot& value = valueAt(static_cast<std::size_t>(slot));
    if (!value.isText()) return;
    bool shared = false;
    for (AttributeSlot* other = valuesBegin(); other != valuesEnd() && !shared; ++other)
        if (other != &value) shared = value.shareTextOf(*other);
    // Strings that end this one, each in a block of its own (or another
    // one's), view this one's instead when it is the longer. Not those of
    // indexed attributes: the context's index may hold a view of their
    // bytes.
    if (shared) return;
    const auto& attributes = entity_->attributes();
    for (std::size_t i = 0; i < valueCount(); ++i) {
        AttributeSlot& other = valueAt(i);
        if (&other == &value || attributes[i]->indexed || other.sharesBlockWith(value)) continue;
        const std::optional<std::string_view> mine = value.text(), theirs = other.text();
        // Strictly shorter is enough here: a string equal to this one was already tried in the
        // loop above.
        if (theirs && mine && theirs->size() < mine->size()) other.shareTextOf(value);
    }
}

bool ManagedObject::sharesStoredText(int slot, int other) const {
    fire();
    if (slot < 0 || other < 0 || static_cast<std::size_t>(slot) >= valueCount() ||
        static_cast<std::size_t>(other) >= valueCount())
        return false;
    return valueAt(static_cast<std::size_t>(slot)).sharesBlockWith(valueAt(static_cast<std::size_t>(other)));
}

// Readers call this before checking a slot against valueCount(), which is 0 for unfilled values
// and would make each slot look out of range. A fault without a context stays unfilled and reads
// as absent.
void ManagedObject::fire() const {
    if (fault_ && context_) context_->fire(const_cast<ManagedObject*>(this));
}

// Does no range check; callers compare the slot with the entity's relationships first.
ManagedObject::RelSlot& ManagedObject::slotFor(int slot) {
    return relationshipSlots()[static_cast<std::size_t>(slot)];
}

const ManagedObject::RelSlot& ManagedObject::slotFor(int slot) const {
    return const_cast<ManagedObject*>(this)->slotFor(slot);
}

Value ManagedObject::attributeValue(int slot) const {
    fire();
    if (slot < 0 || static_cast<std::size_t>(slot) >= valueCount()) return Value();
    return valueAt(static_cast<std::size_t>(slot)).value();
}

std::optional<std::string_view> ManagedObject::stringViewAt(int slot) const {
    fire();
    if (slot < 0 || static_cast<std::size_t>(slot) >= valueCount()) return std::nullopt;
    return valueAt(static_cast<std::size_t>(slot)).text();
}

// Checks against the entity instead of valueCount(), so that a fault, whose count is still 0, is
// not refused. The object must belong to a context.
bool ManagedObject::setAttributeValue(int slot, const Value& value) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= entity_->attributes().size()) return false;
    return context_->setAttribute(this, slot, value);
}

// The slot must be that of a to-one relationship. Its kind is not checked here, and a to-many slot
// holds a list pointer in the same bytes.
ManagedObject* ManagedObject::toOne(int slot) const {
    fire();
    if (slot < 0 || static_cast<std::size_t>(slot) >= entity_->relationships().size()) return nullptr;
    return slotFor(slot).one;
}

// The reference leads to the object's own list, not a copy, so later changes to the relationship
// show through it.
const ObjectList& ManagedObject::toMany(int slot) const {
    fire();
    if (slot < 0 || static_cast<std::size_t>(slot) >= entity_->relationships().size())
        return kEmptyList;
    const RelSlot& s = slotFor(slot);
    return s.many ? *s.many : kEmptyList;
}

// Unlike the readers, which answer null or an empty list, the relationship setters use at(), which
// throws for a slot out of range. A relationship of the wrong kind is ignored. A null target is
// passed on to the context.
void ManagedObject::setToOne(int slot, ManagedObject* target) {
    const RelationshipDescription* r = entity_->relationships().at(static_cast<std::size_t>(slot));
    if (r->toMany) return;
    context_->setToOne(this, *r, target);
}

// Passes the largest size_t as the position, beyond any real index, so that adding and inserting
// share one path.
void ManagedObject::addToMany(int slot, ManagedObject* member) {
    insertToMany(slot, member, static_cast<std::size_t>(-1));
}

void ManagedObject::insertToMany(int slot, ManagedObject* member, std::size_t position) {
    const RelationshipDescription* r = entity_->relationships().at(static_cast<std::size_t>(slot));
    if (!r->toMany || !member) return;
    context_->addToMany(this, *r, member, position);
}

void ManagedObject::removeFromMany(int slot, ManagedObject* member) {
    const RelationshipDescription* r = entity_->relationships().at(static_cast<std::size_t>(slot));
    if (!r->toMany || !member) return;
    context_->removeFromMany(this, *r, member);
}

void ManagedObject::moveInMany(int slot, ManagedObject* member, std::size_t position) {
    const RelationshipDescription* r = entity_->relationships().at(static_cast<std::size_t>(slot));
    if (!r->toMany || !r->ordered || !member) return;
    context_->moveInMany(this, *r, member, position);
}

// Null can mean an unknown key as well as an attribute without a value; the result does not tell
// them apart.
Value ManagedObject::valueForKey(std::string_view key) const {
    const AttributeDescription* a = entity_->attribute(key);
    return a ? attributeValue(a->index) : Value();
}

bool ManagedObject::setValueForKey(std::string_view key, const Value& value) {
    const AttributeDescription* a = entity_->attribute(key);
    return a ? setAttributeValue(a->index, value) : false;
}

ManagedObject* ManagedObject::objectForKey(std::string_view key) const {
    const RelationshipDescription* r = entity_->relationship(key);
    return r && !r->toMany ? toOne(r->index) : nullptr;
}

// Returns a copy of the member pointers, so the caller can change the relationship while going
// through the result. A to-one relationship gives one element, or none when empty.
std::vector<ManagedObject*> ManagedObject::objectsForKey(std::string_view key) const {
    const RelationshipDescription* r = entity_->relationship(key);
    if (!r) return {};
    if (!r->toMany) {
        ManagedObject* o = toOne(r->index);
        return o ? std::vector<ManagedObject*>{o} : std::vector<ManagedObject*>{};
    }
    return toMany(r->index).items();
}

bool ManagedObject::setObjectForKey(std::string_view key, ManagedObject* object) {
    const RelationshipDescription* r = entity_->relationship(key);
    if (!r || r->toMany) return false;
    // The kind is checked here because setToOne does not do it before calling the context. Objects
    // of entities derived from the destination are accepted.
    if (object && !object->entity().isKindOf(*r->destination)) return false;
    setToOne(r->index, object);
    return true;
}

// The two empty results differ: nullopt refuses the value, while a null Value is a valid request
// to clear.
std::optional<Value> ManagedObject::coerce(AttributeType type, const Value& v) {
    if (v.isNull()) return Value();
    switch (type) {
        case AttributeType::Boolean:
            if (auto b = v.toBool()) return Value(*b);
            return std::nullopt;
        case AttributeType::Integer:
            if (v.isBool()) return Value(static_cast<std::int64_t>(*v.boolPtr() ? 1 : 0));
            // Infinity and NaN have no integer counterpart, so they are refused before the
            // conversion is tried.
            if (v.isReal() && !std::isfinite(*v.realPtr())) return std::nullopt;
            if (auto i = v.toInteger()) return Value(*i);
            return std::nullopt;
        case AttributeType::Double:
            if (v.isBool()) return Value(*v.boolPtr() ? 1.0 : 0.0);
            if (auto d = v.toReal()) return Value(*d);
            return std::nullopt;
        case AttributeType::String:
            if (v.isString()) return v;
            return std::nullopt;
        case AttributeType::Date:
            if (v.isDate()) return v;
            return std::nullopt;
        case AttributeType::Binary:
        case AttributeType::Transformable:
            if (v.isData()) return v;
            return std::nullopt;
        case AttributeType::StringList:
            if (!v.isArray()) return std::nullopt;
            // One element that is not a string refuses the whole array; an empty array passes.
            for (const Value& e : *v.arrayPtr())
                if (!e.isString()) return std::nullopt;
            return v;
    }
    return std::nullopt;
}

// Reads a stored Boolean as 1 or 0, the same numbers coerce gives for an integer attribute.
std::optional<std::int64_t> ManagedObject::integerAt(int slot) const {
    const Value v = attributeValue(slot);
    if (v.isBool()) return *v.boolPtr() ? 1 : 0;
    return v.toInteger();
}

std::optional<Date> ManagedObject::dateAt(int slot) const {
    const Value v = attributeValue(slot);
    if (const Date* d = v.datePtr()) return *d;
    return std::nullopt;
}

std::optional<std::string> ManagedObject::stringAt(int slot) const {
    if (auto text = stringViewAt(slot)) return std::string(*text);
    return std::nullopt;
}

// Reads the slot in place instead of through attributeValue, so the bytes are copied once, into
// the result.
std::optional<Bytes> ManagedObject::bytesAt(int slot) const {
    fire();
    if (slot < 0 || static_cast<std::size_t>(slot) >= valueCount()) return std::nullopt;
    if (auto d = valueAt(static_cast<std::size_t>(slot)).dataBytes()) return Bytes(d->begin(), d->end());
    return std::nullopt;
}

// Elements that are not strings are left out, so the result can be shorter than the stored array.
// An empty array gives an empty list, not nullopt.
std::optional<std::vector<std::string>> ManagedObject::stringListAt(int slot) const {
    const Value v = attributeValue(slot);
    const Value::Array* a = v.arrayPtr();
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (const Value& e : *a)
        if (const std::string* s = e.stringPtr()) out.push_back(*s);
    return out;
}

// nullopt clears the attribute, whereas an empty list is passed on as an empty array, which keeps
// the two apart for stringListAt.
void ManagedObject::setStringList(int slot, const std::optional<std::vector<std::string>>& v) {
    if (!v) {
        setAttributeValue(slot, Value());
        return;
    }
    Value::Array a;
    a.reserve(v->size());
    for (const std::string& s : *v) a.emplace_back(s);
    setAttributeValue(slot, Value(std::move(a)));
}

}  // namespace pelorin
