/*
 * Exercises the Tailwind mode scanner and the rules that act on a file's name, using real files
 * written under the fixture's paths. Scanner rows call isModeJIT directly. The other tests go
 * through applyToolConfigRules and then read back what it changed: the project's special-tools
 * mask for a Tailwind configuration, or the file's output action for other tool configurations and
 * package manifests.
 */
#include "indexing/ToolConfigRules.h"

#include <sys/stat.h>

#include <filesystem>

#include "indexing/IndexingTestFixture.h"
#include "model/Entities.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::IndexingTest;

class ToolConfigRulesTest : public IndexingTest {};

// Each row overwrites the same file, so a result depends on that row's text alone.
TEST_F(ToolConfigRulesTest, ModeJITScanner) {
    struct Row {
        const char* text;
        bool jit;
    };
    // Only the first mode counts: 'aot' followed by a nested 'jit' gives false. The value is the
    // first quoted text after the colon, compared without regard to case, so the conditional
    // expression gives true. A quote that is never closed, or no quote at all, gives false.
    const Row rows[] = {
        {"module.exports = { mode: 'jit', purge: [] }", true},
        {"module.exports = { mode:'jit' }", false},  // the character after the colon is skipped
        {"// mode: 'jit'\nmodule.exports = {}", false},
        {"/* mode: 'jit' */ module.exports = {}", false},
        {"module.exports = { mode: \"JIT\" }", true},
        {"module.exports = { mode: process.env.X ? 'jit' : '' }", true},
        {"module.exports = { mode: 'aot', x: { mode: 'jit' } }", false},
        {"module.exports = { mode: 'jit", false},
        {"mode:", false},
        {"mode: x", false},
        {"// an unterminated line comment", false},
        {"/* unterminated", false},
        {"", false},
        {"x = \"mode: 'jit'\"", true},  // strings are not recognised
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string file = path("tailwind.config.js");
        write(file, row.text);
        EXPECT_EQ(FilesystemIndexer::isModeJIT(file), row.jit);
    }
    // A file that can't be read gives false, as one without the setting does.
    EXPECT_FALSE(FilesystemIndexer::isModeJIT(path("missing.js")));
}

TEST_F(ToolConfigRulesTest, TailwindVersionDecidesJustInTimeMode) {
    std::string root = path("p");
    std::string config = root + "/tailwind.config.js";
    write(config, "module.exports = { mode: 'jit' }");
    LPProject* project = addProject(root);
    auto* file = context_->insert<LPFileJS>();
    // The capital T shows that the name is matched whatever its case, while the configuration is
    // read through the full path set next.
    file->setInputFilename(std::string("Tailwind.config.js"));
    file->setInputFullPath(config);
    // Bit 0x2 stands for a tool set earlier. It must survive each call, so the expected masks are
    // 0x202 with just-in-time mode and 0x2 without.
    project->setUsesSpecialToolsMask(0x2);

    struct Row {
        const char* manifest;  // null: none
        bool jit;
    };
    // The configuration says 'jit' for all of these rows, so only the manifest varies. Version
    // 1.9.6 turns the mode off; a manifest that is absent, is not JSON or has a number as its
    // version leaves the decision to the configuration.
    const Row rows[] = {
        {R"({"version": "2.2.19"})", true},  {R"({"version": "1.9.6"})", false},
        {R"({"version": "3.4.1"})", true},   {nullptr, true},
        {"not json", true},                  {R"({"version": 2})", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.manifest ? row.manifest : "(none)");
        // Clears the previous row's manifest; otherwise the null row would still find one. The
        // mask is deliberately not reset: going from 2.2.19 to 1.9.6 shows that bit 0x200 is
        // cleared as well as set.
        fs::remove_all(root + "/node_modules");
        if (row.manifest) write(root + "/node_modules/tailwindcss/package.json", row.manifest);
        FilesystemIndexer::applyToolConfigRules(file, project);
        EXPECT_EQ(project->usesSpecialToolsMask(), row.jit ? 0x202 : 0x2);
    }
    // With version 2 the configuration decides, so removing its mode takes the mask from the last
    // row's 0x202 back to 0x2.
    write(root + "/node_modules/tailwindcss/package.json", R"({"version": "2.0.0"})");
    write(config, "module.exports = {}");
    FilesystemIndexer::applyToolConfigRules(file, project);
    EXPECT_EQ(project->usesSpecialToolsMask(), 0x2);
}

// A named pipe where a manifest or a configuration belongs is not opened for
// reading (which would wait for a writer): it counts as missing.
TEST_F(ToolConfigRulesTest, NamedPipesAreTakenAsMissing) {
    std::string root = path("pipes");
    std::string config = root + "/tailwind.config.js";
    write(config, "module.exports = { mode: 'jit' }");
    fs::create_directories(root + "/node_modules/tailwindcss");
    // Asserted because a failed mkfifo would leave the path missing, and the test would then pass
    // without having met a pipe.
    ASSERT_EQ(::mkfifo((root + "/node_modules/tailwindcss/package.json").c_str(), 0600), 0);
    LPProject* project = addProject(root);
    auto* file = context_->insert<LPFileJS>();
    file->setInputFilename(std::string("tailwind.config.js"));
    file->setInputFullPath(config);
    FilesystemIndexer::applyToolConfigRules(file, project);
    // With the manifest taken as missing, the configuration's 'jit' decides.
    EXPECT_EQ(project->usesSpecialToolsMask(), 0x200);

    std::string pipe = root + "/other.config.js";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(FilesystemIndexer::isModeJIT(pipe));
}

TEST_F(ToolConfigRulesTest, ConfigurationsAreIgnoredAndManifestsCopiedUnlessTheUserChose) {
    struct Row {
        const char* name;
        std::int64_t flags;
        std::int64_t expected;
    };
    // Action 1 ignores the file and 2 copies it. The last row has flag 1 set, which marks the
    // user's own choice, so a manifest keeps its action of 0.
    const Row rows[] = {
        {"Package.json", 0, 2}, {".ESLintrc", 0, 1}, {"postcss.config.mjs", 0, 1},
        {"npm-shrinkwrap.json", 0, 2}, {"app.js", 0, 0}, {"package.json", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* file = context_->insert<LPFileOTHER>();
        file->setInputFilename(std::string(row.name));
        file->setOutputAction(0);
        file->setOutputFlags(row.flags);
        // These names need no project, so null is accepted here.
        FilesystemIndexer::applyToolConfigRules(file, nullptr);
        EXPECT_EQ(file->outputAction(), row.expected);
    }
}

}  // namespace
}  // namespace pelorin
