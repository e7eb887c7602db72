/*
 * Keeps a duplicate-free vector of pointers and, beside it, a hash table that maps each pointer to
 * its position. Lookups scan short lists and use the table for longer ones, building it when first
 * needed. Edits that shift positions only mark the table stale, and the next long lookup rebuilds
 * it; appends and swap removals update a valid table in place, even after the list has become
 * short again.
 */
#include "platform/store/ObjectList.h"

#include <algorithm>

namespace pelorin {

namespace {
constexpr std::size_t kLinearLimit = 16;

// The table size for `count` members: a power of two, at most 70% full.
std::size_t tableSizeFor(std::size_t count) {
    // 22 members fit in 32 slots (220 <= 224); 23 need 64. The spare slots also end every probe
    // loop, which stops only at a free one.
    std::size_t size = 32;
    while (count * 10 > size * 7) size *= 2;
    return size;
}
}  // namespace

std::size_t ObjectList::home(const ManagedObject* o) const {
    auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(o));
    h *= 0x9E3779B97F4A7C15ull;
    // The mask keeps only low bits, so this folds the better mixed high bits into them.
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
}

// Const lookups reach this and write the mutable table, so concurrent readers need outside
// locking.
void ObjectList::ensureIndex() const {
    if (indexValid_) return;
    slots_.assign(tableSizeFor(items_.size()), 0);
    for (std::size_t i = 0; i < items_.size(); ++i) placeInIndex(i);
    indexValid_ = true;
}

void ObjectList::placeInIndex(std::size_t position) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t j = home(items_[position]);
    while (slots_[j] != 0) j = (j + 1) & mask;
    slots_[j] = static_cast<std::uint32_t>(position + 1);
}

std::size_t ObjectList::slotOf(const ManagedObject* o) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = home(o); slots_[j] != 0; j = (j + 1) & mask)
        if (items_[slots_[j] - 1] == o) return j;
    return kNoSlot;
}

// Frees a slot and moves later members of its probe run back, so that
// lookups never need markers of removed members.
void ObjectList::eraseSlot(std::size_t slot) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t gap = slot;
    for (std::size_t k = (slot + 1) & mask; slots_[k] != 0; k = (k + 1) & mask) {
        // With 32 slots, gap 30 and k 1, a member with home 30 moves back, but one with home 31
        // stays: its lookup starts at 31 and would never see slot 30.
        const std::size_t h = home(items_[slots_[k] - 1]);
        // The member at k may fill the gap unless its home lies in (gap, k].
        const bool stays = gap <= k ? (gap < h && h <= k) : (gap < h || h <= k);
        if (!stays) {
            slots_[gap] = slots_[k];
            gap = k;
        }
    }
    slots_[gap] = 0;
}

long ObjectList::indexOf(const ManagedObject* o) const {
    if (items_.size() <= kLinearLimit) {
        auto it = std::find(items_.begin(), items_.end(), o);
        return it == items_.end() ? -1 : static_cast<long>(it - items_.begin());
    }
    ensureIndex();
    const std::size_t j = slotOf(o);
    return j == kNoSlot ? -1 : static_cast<long>(slots_[j] - 1);
}

bool ObjectList::contains(const ManagedObject* o) const { return indexOf(o) >= 0; }

bool ObjectList::add(ManagedObject* o) {
    if (contains(o)) return false;
    items_.push_back(o);
    if (indexValid_) {
        if (items_.size() * 10 > slots_.size() * 7) {
            indexValid_ = false;
            ensureIndex();
        } else {
            placeInIndex(items_.size() - 1);
        }
    }
    return true;
}

bool ObjectList::insert(ManagedObject* o, std::size_t index) {
    if (contains(o)) return false;
    index = std::min(index, items_.size());
    if (index == items_.size()) return add(o);
    items_.insert(items_.begin() + static_cast<long>(index), o);
    indexValid_ = false;
    return true;
}

bool ObjectList::remove(ManagedObject* o) {
    long i = indexOf(o);
    if (i < 0) return false;
    auto idx = static_cast<std::size_t>(i);
    const bool last = idx + 1 == items_.size();
    if (ordered_ && !last) {
        items_.erase(items_.begin() + i);
        indexValid_ = false;
        return true;
    }
    // Only lists within the linear limit get here, since indexOf builds the table for longer ones.
    if (!indexValid_) {
        items_[idx] = items_.back();
        items_.pop_back();
        return true;
    }
    // Slots are found by comparing through items_, so both lookups must come before items_
    // changes.
    const std::size_t slot = slotOf(o);
    if (!last) {
        // The last member takes the freed position.
        ManagedObject* moved = items_.back();
        slots_[slotOf(moved)] = static_cast<std::uint32_t>(idx + 1);
        items_[idx] = moved;
    }
    items_.pop_back();
    eraseSlot(slot);
    return true;
}

void ObjectList::move(ManagedObject* o, std::size_t index) {
    long i = indexOf(o);
    if (i < 0) return;
    items_.erase(items_.begin() + i);
    // The index counts positions without the member: moving A to 1 in A, B, C gives B, A, C.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<long>(index), o);
    indexValid_ = false;
}

void ObjectList::clear() {
    items_.clear();
    slots_ = {};
    indexValid_ = false;
}

}  // namespace pelorin
