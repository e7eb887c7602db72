#pragma once
// Raises the model controller's busy flag for a scope and always lowers it
// again, also when the scope is left by an exception.
#include "model/LPModelController.h"

namespace pelorin {

class ModelBusyGuard {
public:
    explicit ModelBusyGuard(LPModelController& controller) : controller_(controller) { controller_.setBusy(true); }
    ~ModelBusyGuard() { controller_.setBusy(false); }
    ModelBusyGuard(const ModelBusyGuard&) = delete;
    ModelBusyGuard& operator=(const ModelBusyGuard&) = delete;

private:
    LPModelController& controller_;
};

}  // namespace pelorin
