#pragma once
// The members of one to-many relationship of one object: a list without
// duplicates. Unordered relationships remove by swapping with the last
// member, so removal stays O(1) in sets of 100,000 members; ordered ones keep
// their order. Membership tests use a hash index once the list grows: an
// open-addressing table of positions (4 bytes a slot, at most 70% full), so
// that the index costs a few bytes a member in lists of 100,000 members.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelorin {

class ManagedObject;

class ObjectList {
public:
    using const_iterator = std::vector<ManagedObject*>::const_iterator;

    explicit ObjectList(bool ordered = false) : ordered_(ordered) {}

    bool ordered() const { return ordered_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    ManagedObject* operator[](std::size_t i) const { return items_[i]; }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const std::vector<ManagedObject*>& items() const { return items_; }

    bool contains(const ManagedObject* o) const;
    // Position of `o`, or -1.
    long indexOf(const ManagedObject* o) const;
    // Appends; false when already a member.
    bool add(ManagedObject* o);
    // Inserts at `index` (clamped to the end); false when already a member.
    bool insert(ManagedObject* o, std::size_t index);
    // False when not a member.
    bool remove(ManagedObject* o);
    // Moves an existing member to `index` (clamped).
    void move(ManagedObject* o, std::size_t index);
    void clear();

private:
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    void ensureIndex() const;
    std::size_t home(const ManagedObject* o) const;
    // The table slot that holds `o`, or kNoSlot.
    std::size_t slotOf(const ManagedObject* o) const;
    void placeInIndex(std::size_t position) const;
    void eraseSlot(std::size_t slot) const;

    bool ordered_;
    mutable bool indexValid_ = false;
    std::vector<ManagedObject*> items_;
    // Position + 1 of a member, 0 for a free slot; the size is a power of two.
    mutable std::vector<std::uint32_t> slots_;
};

}  // namespace pelorin
