/*
 * Turns a script template and its parameters into a launch request for node, without starting
 * anything; the caller gets a plan that either holds the request or a failure.
 */
#include "pipeline/NodeTemplateStep.h"

#include <filesystem>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ScriptTemplate.h"

namespace pelorin {

namespace fs = std::filesystem;

EngineStepPlan nodeTemplateStep(const ScriptTemplate& script, const std::string& parametersJson,
                                const std::string& inputPath, const std::string& outputPath,
                                const BuildTaskGroup& group) {
    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    // nodeArguments throws Missing when the template lacks a component. It is caught here so that
    // the build sees a failed step with that message rather than an exception.
    try {
        request.arguments = script.nodeArguments(parametersJson);
    } catch (const ScriptTemplate::Missing& missing) {
        return EngineStepPlan::failure(missing.what());
    }
    request.workingDirectory = fs::path(inputPath).parent_path().string();
    request.environment = group.launchEnvironment();
    request.outputFolderToCreate = fs::path(outputPath).parent_path().string();
    // It writes by path: what it writes in the output's folder goes through
    // the folder opened for it.
    request.outputFolderPath = *request.outputFolderToCreate;
    return EngineStepPlan::run(std::move(request));
}

}  // namespace pelorin
