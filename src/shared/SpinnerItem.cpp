#include "shared/SpinnerItem.h"

namespace pelorin {

void SpinnerItem::cancel() {
    if (auto d = delegate()) d->cancelRequestedForSpinnerItem(*this);
}

std::string SpinnerItem::description() const {
    return "Message: " + message() + " | Finished: " + (isFinished() ? "true" : "false") +
           " | canCancel: " + (canCancel() ? "true" : "false");
}

}  // namespace pelorin
