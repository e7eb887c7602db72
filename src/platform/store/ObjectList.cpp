#include "platform/store/ObjectList.h"

#include <algorithm>

namespace pelorin {

namespace {
constexpr std::size_t kLinearLimit = 16;
}

void ObjectList::ensureIndex() const {
    if (indexValid_) return;
    pos_.clear();
    pos_.reserve(items_.size() * 2);
    for (std::size_t i = 0; i < items_.size(); ++i) pos_[items_[i]] = i;
    indexValid_ = true;
}

long ObjectList::indexOf(const ManagedObject* o) const {
    if (items_.size() <= kLinearLimit) {
        auto it = std::find(items_.begin(), items_.end(), o);
        return it == items_.end() ? -1 : static_cast<long>(it - items_.begin());
    }
    ensureIndex();
    auto it = pos_.find(o);
    return it == pos_.end() ? -1 : static_cast<long>(it->second);
}

bool ObjectList::contains(const ManagedObject* o) const { return indexOf(o) >= 0; }

bool ObjectList::add(ManagedObject* o) {
    if (contains(o)) return false;
    items_.push_back(o);
    if (indexValid_) pos_[o] = items_.size() - 1;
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
    if (ordered_) {
        items_.erase(items_.begin() + i);
        if (idx == items_.size()) {
            if (indexValid_) pos_.erase(o);
        } else {
            indexValid_ = false;
        }
    } else {
        ManagedObject* last = items_.back();
        items_[idx] = last;
        items_.pop_back();
        if (indexValid_) {
            pos_.erase(o);
            if (last != o) pos_[last] = idx;
        }
    }
    return true;
}

void ObjectList::move(ManagedObject* o, std::size_t index) {
    long i = indexOf(o);
    if (i < 0) return;
    items_.erase(items_.begin() + i);
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<long>(index), o);
    indexValid_ = false;
}

void ObjectList::clear() {
    items_.clear();
    pos_.clear();
    indexValid_ = false;
}

}  // namespace pelorin
