/*
 * Keeps a list of shared items whose last element becomes the active item, at once on push and
 * immediate pop, or from a main-loop timer after a delayed pop.
 */
#include "app/SpinnerStack.h"

#include <algorithm>

#include "platform/MainLoop.h"
#include "shared/SpinnerItem.h"

namespace pelorin {

SpinnerStack::SpinnerStack() = default;

SpinnerStack::~SpinnerStack() { alive_.end(); }

void SpinnerStack::push(const std::shared_ptr<SpinnerItem>& item) {
    if (!item) return;
    // Done before the early return, so pushing the still active item again also calls off its
    // removal.
    scheduledToPop_.erase(item.get());
    if (active_.get() == item) return;
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
    items_.push_back(item);
    active_.set(item);
}

void SpinnerStack::pop(const std::shared_ptr<SpinnerItem>& item, bool removeImmediately) {
    if (!item) return;
    if (removeImmediately) {
        items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
        activateTop();
        return;
    }
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
    items_.push_back(item);
    scheduledToPop_.insert(item.get());
    // The timer may fire after the stack is gone, so it checks the watch before using this.
    MainLoop::after(delayedPopInterval, [alive = alive_.watch(), this] {
        if (alive) removeScheduled();
    });
}

// The first timer to fire takes all scheduled items: with delayed pops at 0 and 600 ms, both go at
// about 1000 ms.
void SpinnerStack::removeScheduled() {
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [this](const auto& item) { return scheduledToPop_.count(item.get()) > 0; }),
                 items_.end());
    scheduledToPop_.clear();
    activateTop();
}

void SpinnerStack::activateTop() {
    std::shared_ptr<SpinnerItem> top = items_.empty() ? nullptr : items_.back();
    if (active_.get() != top) active_.set(top);
}

void SpinnerStack::cancelActive() {
    if (auto item = active_.get()) item->cancel();
}

}  // namespace pelorin
