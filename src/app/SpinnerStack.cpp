#include "app/SpinnerStack.h"

#include <algorithm>

#include "platform/MainLoop.h"
#include "shared/SpinnerItem.h"

namespace pelorin {

SpinnerStack::SpinnerStack() : alive_(std::make_shared<SpinnerStack*>(this)) {}

SpinnerStack::~SpinnerStack() { *alive_ = nullptr; }

void SpinnerStack::push(const std::shared_ptr<SpinnerItem>& item) {
    if (!item) return;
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
    std::weak_ptr<SpinnerStack*> alive = alive_;
    MainLoop::after(delayedPopInterval, [alive] {
        auto stack = alive.lock();
        if (stack && *stack) (*stack)->removeScheduled();
    });
}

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
