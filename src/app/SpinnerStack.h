#pragma once
// The application controller's stack of activity entries: long tasks push
// their item when they start and pop it when they end; the active item (the
// top, normally) is what the activity area shows. A pop that is not
// immediate keeps the item on top for a moment so that its final message
// can be read; pushing it again meanwhile rescues it. The stack only refers
// to items; their tasks own them. Main thread only.
#include <chrono>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/LivenessToken.h"
#include "platform/Observable.h"

namespace pelorin {

class SpinnerItem;

class SpinnerStack {
  public:
    static constexpr std::chrono::milliseconds delayedPopInterval{1000};

    SpinnerStack();
    ~SpinnerStack();
    SpinnerStack(const SpinnerStack&) = delete;
    SpinnerStack& operator=(const SpinnerStack&) = delete;

    void push(const std::shared_ptr<SpinnerItem>& item);
    void pop(const std::shared_ptr<SpinnerItem>& item, bool removeImmediately);
    // The cancel button: asks the active item's listener, when there is one.
    void cancelActive();

    // Bottom first; the last element is the top.
    const std::vector<std::shared_ptr<SpinnerItem>>& items() const { return items_; }
    Observable<std::shared_ptr<SpinnerItem>>& activeSpinnerItem() { return active_; }

private:
    void removeScheduled();
    void activateTop();

    std::vector<std::shared_ptr<SpinnerItem>> items_;
    std::unordered_set<SpinnerItem*> scheduledToPop_;
    Observable<std::shared_ptr<SpinnerItem>> active_;
    LivenessToken alive_;
};

}  // namespace pelorin
