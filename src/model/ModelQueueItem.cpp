#include "model/ModelQueueItem.h"

namespace pelorin {

bool isModelQueueAction(int raw) { return raw >= 1 && raw <= 5; }

}  // namespace pelorin
