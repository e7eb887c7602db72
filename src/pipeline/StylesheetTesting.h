#pragma once
// For the tests of the stylesheet compiler steps: the node run a step makes
// for a compiler, a compiler run by hand, the staged files a compile may
// leave behind, what a failing compile must leave of the last output, and
// a fixture for the steps that run their compiler with node.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/BundledTools.h"
#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/SassEngine.h"
#include "pipeline/ToolRunner.h"
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {

// The Sass step's compile of `o`, as the step asks it, with a plain
// environment.
inline SassCompileRequest sassCompileRequest(const SassEngine& engine, const SassEngine::Options& o) {
    SassCompileRequest r;
    r.dartExecutablePath = engine.pathToDart();
    r.arguments = engine.arguments(o);
    r.workingDirectory = std::filesystem::path(o.inputPath).parent_path().string();
    r.outputPath = o.outputPath;
    r.environment = BundledTools::launchEnvironment({{"PATH", "/usr/bin:/bin"}});
    return r;
}

// node running `arguments` in the input's folder with a plain environment,
// the output's folder created first.
inline ToolRunner::Request nodeCompilerRun(std::vector<std::string> arguments, const std::string& inputPath,
                                           const std::string& outputPath) {
    ToolRunner::Request r;
    r.executablePath = BundledTools::nodeExecutablePath();
    r.arguments = std::move(arguments);
    r.workingDirectory = std::filesystem::path(inputPath).parent_path().string();
    r.environment = BundledTools::launchEnvironment({{"PATH", "/usr/bin:/bin"}});
    r.outputFolderToCreate = std::filesystem::path(outputPath).parent_path().string();
    return r;
}

// The names in `folder` that start with a dot.
inline std::vector<std::string> dotFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename());
    return names;
}

// The engines' node running `script` (a path below the engines'
// node_modules) with `arguments` in `folder`, as by hand; gives the file it
// wrote, `written`.
inline std::string nodeToolByHand(const std::string& script, std::vector<std::string> arguments,
                                  const std::filesystem::path& folder, const std::filesystem::path& written) {
    ToolRunner::Request r;
    r.executablePath = BundledTools::nodeExecutablePath();
    arguments.insert(arguments.begin(), BundledTools::resourcePath("engines/node_modules/" + script));
    r.arguments = std::move(arguments);
    r.workingDirectory = folder.string();
    const ToolRunner::Result result = ToolRunner::runBlocking(r);
    EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
    return readAll(written);
}

// A compile that fails after a good one: `compile` writes `css` and its map,
// `breakSource` spoils the source, and the next compile fails with one
// message (given back) and leaves the CSS and the map as they were, byte for
// byte, and no staged file beside them. With the output removed a failing
// compile writes none.
inline std::string failureAfterAGoodCompile(const std::function<EngineOutcome()>& compile,
                                            const std::function<void()>& breakSource,
                                            const std::filesystem::path& css) {
    const std::filesystem::path map = css.string() + ".map";
    EXPECT_EQ(compile().resultType, LPCompilerResultType::success);
    const std::string goodCSS = readAll(css);
    const std::string goodMap = readAll(map);

    breakSource();
    const EngineOutcome outcome = compile();
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::error);
    EXPECT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(readAll(css), goodCSS);
    EXPECT_EQ(readAll(map), goodMap);
    EXPECT_TRUE(dotFilesIn(css.parent_path()).empty());

    std::filesystem::remove(css);
    EXPECT_EQ(compile().resultType, LPCompilerResultType::error);
    EXPECT_FALSE(std::filesystem::exists(css));
    return outcome.messages.empty() ? std::string() : outcome.messages.front();
}

// For a stylesheet step that runs its compiler with node: a fresh folder
// (`root`, set by SetUp to the path of `folder`, removed afterwards), the step's `engine`, its
// compiler run as the step runs it (with `extraEnvironment` added), and the
// staged files a compile left in root/css.
template <class Engine>
class NodeStylesheetStepTest : public ::testing::Test {
  protected:
    void TearDown() override { folder.remove(); }

    ToolRunner::Request request(const typename Engine::Options& o) const {
        ToolRunner::Request r = nodeCompilerRun(engine.arguments(o), o.inputPath, o.outputPath);
        for (const auto& [key, value] : extraEnvironment) r.environment[key] = value;
        return r;
    }
    EngineOutcome compile(const typename Engine::Options& o) const {
        return awaitOutcome(Engine::compile(request(o)));
    }
    std::vector<std::string> leftovers() const { return dotFilesIn(root / "css"); }

    Engine engine;
    TempFolder folder{"pelorin-stylesheet"};
    std::filesystem::path root;
    std::map<std::string, std::string> extraEnvironment;
};

}  // namespace pelorin::testing
