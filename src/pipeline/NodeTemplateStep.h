#pragma once
// The run of a node script template for one file: node with the template and
// its JSON parameters, started in the input file's folder, with the output
// file's folder created first.
#include <string>

#include "pipeline/EngineStepPlan.h"

namespace pelorin {

class BuildTaskGroup;
class ScriptTemplate;

// A failure naming the missing component when the template could not be
// loaded.
EngineStepPlan nodeTemplateStep(const ScriptTemplate& script, const std::string& parametersJson,
                                const std::string& inputPath, const std::string& outputPath,
                                const BuildTaskGroup& group);

}  // namespace pelorin
