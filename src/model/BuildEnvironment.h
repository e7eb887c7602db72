#pragma once
// Keeping a project's build environment (0 production, 1 development) and
// its NODE_ENV environment entries ("NODE_ENV:::production") in step.

namespace pelorin {

class LPProjectSettings;

enum class ProjectSettingsEnvironmentSyncPriority : int {
    buildEnvironmentValue = 0,  // the build environment wins
    nodeEnvValue = 1,           // the first NODE_ENV entry wins
};

class BuildEnvironment {
public:
    // Changes at most one of buildEnvironment and environmentVariableEntries.
    static void syncBuildEnvironmentWithNodeEnv(LPProjectSettings& settings,
                                                ProjectSettingsEnvironmentSyncPriority priority);
};

}  // namespace pelorin
