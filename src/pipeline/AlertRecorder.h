#pragma once
// For tests: takes the application's alerts for the length of a test and
// keeps the informative texts of the missing-components alerts.
#include <string>
#include <vector>

#include "platform/testing/RecordingAlertPresenter.h"

namespace pelorin::testing {

class AlertRecorder : public RecordingAlertPresenter {
public:
    // The informative texts of the missing-components alerts, in order.
    std::vector<std::string> missingComponents() const {
        std::vector<std::string> texts;
        for (const AlertRequest& r : requests())
            if (r.messageText == "Critical Components Are Missing") texts.push_back(r.informativeText);
        return texts;
    }
};

}  // namespace pelorin::testing
