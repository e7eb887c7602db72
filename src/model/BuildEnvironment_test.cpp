/*
 * Drives syncBuildEnvironmentWithNodeEnv through a table of starting states. A row gives the
 * entries and the build environment to begin with, which side wins, and what both should hold
 * afterwards. The loop puts a row's values into newly inserted settings, makes one call and
 * compares both properties, so a row does not depend on the ones before it although they share one
 * in-memory context.
 */
#include "model/BuildEnvironment.h"

#include "model/SyncerTestFixture.h"

namespace pelorin::testing {
namespace {

using Entries = std::vector<std::string>;
using Priority = ProjectSettingsEnvironmentSyncPriority;

TEST(BuildEnvironment, KeepsNodeEnvAndTheBuildEnvironmentInStep) {
    struct Case {
        const char* label;
        // No value means that the settings have no entry list at all, as in the last row; the
        // other rows give a list.
        std::optional<Entries> entries;
        std::optional<std::int64_t> environment;
        Priority priority;
        std::optional<Entries> expectedEntries;
        std::optional<std::int64_t> expectedEnvironment;
    };
    // In the first row "Production" is matched without regard to case and turns 1 into 0, while
    // the entry keeps its own spelling.
    const Case cases[] = {
        {"NODE_ENV decides, any letter case", Entries{"NODE_ENV:::Production", "PATH:::/opt/bin"}, 1,
         Priority::nodeEnvValue, Entries{"NODE_ENV:::Production", "PATH:::/opt/bin"}, 0},
        {"an unknown NODE_ENV value", Entries{"NODE_ENV:::staging"}, 1, Priority::nodeEnvValue,
         Entries{"NODE_ENV:::staging"}, 1},
        {"every NODE_ENV entry rewritten", Entries{"NODE_ENV:::production", "FOO:::1", "NODE_ENV:::x"}, 1,
         Priority::buildEnvironmentValue, Entries{"NODE_ENV:::development", "FOO:::1", "NODE_ENV:::development"}, 1},
        {"no NODE_ENV entry, build environment wins", Entries{"FOO:::1"}, 0, Priority::buildEnvironmentValue,
         Entries{"FOO:::1"}, 0},
        {"no NODE_ENV entry, NODE_ENV wins", Entries{"FOO:::1"}, 0, Priority::nodeEnvValue, Entries{"FOO:::1"}, 0},
        {"a longer name counts when reading", Entries{"MY_NODE_ENV:::development"}, 0, Priority::nodeEnvValue,
         Entries{"MY_NODE_ENV:::development"}, 1},
        {"but not when rewriting", Entries{"MY_NODE_ENV:::development"}, 0, Priority::buildEnvironmentValue,
         Entries{"MY_NODE_ENV:::development"}, 0},
        {"no build environment", Entries{"NODE_ENV:::production"}, std::nullopt, Priority::buildEnvironmentValue,
         Entries{"NODE_ENV:::production"}, std::nullopt},
        {"an unknown build environment would empty the list", Entries{"NODE_ENV:::production"}, 2,
         Priority::buildEnvironmentValue, Entries{"NODE_ENV:::production"}, 2},
        {"no entries", std::nullopt, 0, Priority::nodeEnvValue, std::nullopt, 0},
    };
    auto context = ObjectContext::makeInMemory(projectObjectModel());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* settings = context->insert<LPProjectSettings>();
        settings->setEnvironmentVariableEntries(c.entries);
        settings->setBuildEnvironment(c.environment);
        BuildEnvironment::syncBuildEnvironmentWithNodeEnv(*settings, c.priority);
        // Both sides are compared even in rows where neither should move, so a sync that wrote to
        // the wrong one would show.
        EXPECT_EQ(settings->environmentVariableEntries(), c.expectedEntries);
        EXPECT_EQ(settings->buildEnvironment(), c.expectedEnvironment);
    }
}

}  // namespace
}  // namespace pelorin::testing
