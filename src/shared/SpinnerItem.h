#pragma once
// One entry of the activity area: a long task (a build, a task group, an npm
// action, model work) owns an item, pushes it on the application
// controller's stack when it starts and pops it when it ends; the activity
// area shows the active item. Every property is observable so that a view
// can follow it. Main thread only.
#include <memory>
#include <string>

#include "platform/Observable.h"

namespace pelorin {

class SpinnerItem;

// Who is asked when the user presses an item's cancel button.
class SpinnerItemListener {
public:
    virtual ~SpinnerItemListener() = default;
    virtual void cancelRequestedForSpinnerItem(SpinnerItem& item) = 0;
};

class SpinnerItem {
  public:
    static std::shared_ptr<SpinnerItem> make() { return std::make_shared<SpinnerItem>(); }

    std::shared_ptr<SpinnerItemListener> listener() const { return listener_.lock(); }
    void setListener(std::weak_ptr<SpinnerItemListener> listener) { listener_ = std::move(listener); }

    // True when the task can tell how far it has come.
    bool isDeterminate() const { return isDeterminate_; }
    void setIsDeterminate(bool value) { isDeterminate_ = value; }
    // Set by the owner when the task is over, just before the item is popped.
    bool isFinished() const { return isFinished_; }
    void setIsFinished(bool value) { isFinished_ = value; }
    const std::string& message() const { return message_; }
    void setMessage(std::string value) { message_ = std::move(value); }
    double progressPercentage() const { return progressPercentage_; }
    void setProgressPercentage(double value) { progressPercentage_ = value; }
    bool canCancel() const { return canCancel_; }
    void setCanCancel(bool value) { canCancel_ = value; }

    Observable<bool>& isDeterminateProperty() { return isDeterminate_; }
    Observable<bool>& isFinishedProperty() { return isFinished_; }
    Observable<std::string>& messageProperty() { return message_; }
    Observable<double>& progressPercentageProperty() { return progressPercentage_; }
    Observable<bool>& canCancelProperty() { return canCancel_; }

    // Asks the listener to cancel the task; nothing without a listener.
    void cancel();

  private:
      std::weak_ptr<SpinnerItemListener> listener_;
      Observable<bool> isDeterminate_{false};
      Observable<bool> isFinished_{false};
      Observable<std::string> message_{std::string()};
      Observable<double> progressPercentage_{0.0};
      Observable<bool> canCancel_{false};
};

}  // namespace pelorin
