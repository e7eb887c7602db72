/*
 * Locks the weak listener first, so it stays alive while asked.
 */
#include "shared/SpinnerItem.h"

namespace pelorin {

void SpinnerItem::cancel() {
    if (auto d = listener()) d->cancelRequestedForSpinnerItem(*this);
}

}  // namespace pelorin
