#include "shared/SpinnerItem.h"

namespace pelorin {

void SpinnerItem::cancel() {
    if (auto d = delegate()) d->cancelRequestedForSpinnerItem(*this);
}

}  // namespace pelorin
