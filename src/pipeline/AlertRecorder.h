#pragma once
// For tests: catches the missing-components alert for the length of a test.
#include <string>
#include <vector>

#include "pipeline/BundledTools.h"

namespace pelorin::testing {

class AlertRecorder {
public:
    AlertRecorder() {
        BundledTools::setMissingComponentsAlertHandler([this](const std::string& text) { alerts.push_back(text); });
    }
    ~AlertRecorder() { BundledTools::setMissingComponentsAlertHandler({}); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    std::vector<std::string> alerts;
};

}  // namespace pelorin::testing
