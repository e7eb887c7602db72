#pragma once
// The wording shared by steps whose tool writes the output file itself and
// reports problems on standard error: `failing` names the work as it fails
// ("Transpiling"), `succeeded` as it succeeds ("Transpiled").
#include <exception>
#include <optional>
#include <string>

#include "pipeline/EngineOutcome.h"

namespace pelorin {

// A non-zero exit is a failure with the error text, a zero exit with error
// text a success with warnings.
EngineOutcome toolRunOutcome(int terminationStatus, const std::optional<std::string>& error,
                             const std::string& failing, const std::string& succeeded);

// A run that did not start: the output folder's name when it could not be
// created, else notLaunched followed by the error text.
EngineOutcome toolLaunchFailure(const std::exception& error, const std::string& outputFolder,
                                const std::string& failing, const std::string& notLaunched);

}  // namespace pelorin
