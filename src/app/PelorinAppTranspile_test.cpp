// Black-box tests of the script steps: the real application with a temporary
// HOME builds a watched project's TypeScript, JavaScript (Babel, Rollup) and
// CoffeeScript with the engines' tools; each output is compared with what
// the same tool, run by hand with the same options on a copy of the project,
// writes. Broken files report their file and line and keep the last good
// output.
#include "app/testing/PelorinAppFixture.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "platform/ReadSandbox.h"
#include "platform/ToolNamespaces.h"

namespace pelorin {
namespace {

class PelorinAppTranspileTest : public PelorinAppProjectTest {
  protected:
    void setSettings(const std::vector<std::string>& pairs) {
        std::vector<std::string> arguments{"settings", "set"};
        arguments.insert(arguments.end(), pairs.begin(), pairs.end());
        CommandResult r = cli(arguments, project_);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    }
    // ts/main.ts (kTypeScriptMain, importing ts/util.ts) bundled by Rollup
    // with `mapStyle`: the output's path, and the bundle tsc then rollup
    // make of it by hand.
    std::pair<std::string, std::string> typeScriptBundle(const std::string& mapStyle);
    static std::string problemsText(const json& report) {
        std::string all;
        if (report.contains("problems"))
            for (const json& problem : report["problems"]) all += problem.value("message", "") + "\n";
        return all;
    }
    // A copy of the project to run tools on by hand.
    fs::path handCopy() {
        fs::path copy = root_ / "hand";
        fs::remove_all(copy);
        fs::create_directories(copy);
        for (const auto& entry : fs::directory_iterator(project_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("config.pelorin3") || name.starts_with(".config.pelorin3")) continue;
            fs::copy(entry.path(), copy / name, fs::copy_options::recursive);
        }
        return copy;
    }
    static ToolRunner::Result run(const std::string& executable, const std::vector<std::string>& arguments,
                                  const fs::path& folder) {
        ToolRunner::Request request;
        request.executablePath = executable;
        request.arguments = arguments;
        request.workingDirectory = folder.string();
        request.environment = BundledTools::launchEnvironment({{"PATH", "/usr/bin:/bin"}});
        ToolRunner::Result result = ToolRunner::runBlocking(request);
        EXPECT_EQ(result.terminationStatus, 0) << result.standardOutput << result.standardError;
        return result;
    }
    // node -e `script` with the engines' node_modules as process.argv[1] and
    // `arguments` after it.
    static ToolRunner::Result node(const std::string& script, const std::vector<std::string>& arguments,
                                   const fs::path& folder) {
        std::vector<std::string> all{"-e", script, "--", BundledTools::nodeModulesFolderPath()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return run(BundledTools::nodeExecutablePath(), all, folder);
    }
    // rollup by hand on `input` with the node-resolve and CommonJS plug-ins
    // (then `babel`, a Babel plug-in call, when given) and the step's
    // tree-shaking, written as `format` named `name`: the bundle.
    static std::string rollupByHand(const fs::path& input, const std::string& format, const std::string& name,
                                    const fs::path& hand, const std::string& babel = {}) {
        const std::string script =
            "const nm = process.argv[1];"
            "const { rollup } = require(nm + '/rollup');"
            "const resolve = require(nm + '/@rollup/plugin-node-resolve').default;"
            "const commonjs = require(nm + '/@rollup/plugin-commonjs').default;" +
            std::string(babel.empty() ? "" : "const babel = require(nm + '/@rollup/plugin-babel').default;") +
            "(async () => {"
            "  const b = await rollup({ input: process.argv[2],"
            "    plugins: [resolve({ browser: true }), commonjs()" +
            babel +
            "],"
            "    treeshake: { annotations: true, moduleSideEffects: true, propertyReadSideEffects: true,"
            "                 tryCatchDeoptimization: true, unknownGlobalSideEffects: true } });"
            "  const { output } = await b.generate({ format: process.argv[3], name: process.argv[4] });"
            "  process.stdout.write(output[0].code);"
            "})();";
        return node(script, {input.string(), format, name, hand.string()}, hand).standardOutput;
    }
    // @babel/core by hand with preset-env for IE 11 on `files` joined by
    // newlines, named after the last, in `hand`: the code.
    static std::string babelByHand(const std::vector<fs::path>& files, const fs::path& hand) {
        std::vector<std::string> arguments{hand.string()};
        for (const fs::path& file : files) arguments.push_back(file.string());
        const std::string script =
            "const nm = process.argv[1], fs = require('fs');"
            "const babel = require(nm + '/@babel/core');"
            "const cwd = process.argv[2], files = process.argv.slice(3);"
            "const code = files.map((f) => fs.readFileSync(f, 'utf8')).join('\\n');"
            "const r = babel.transformSync(code, { filename: files[files.length - 1], cwd,"
            "  babelrc: false, configFile: false, comments: true, retainLines: false, targets: 'ie 11',"
            "  presets: [[nm + '/@babel/preset-env', { useBuiltIns: false }]], plugins: [] });"
            "process.stdout.write(r.code);";
        return node(script, arguments, hand).standardOutput;
    }
    // `output` holds a good build of `file`. Spoiling `spoiled` with `text`
    // makes processing `file` fail with problems that mention each of
    // `mentions`, and leaves the output as it was.
    void expectASpoiledSourceKeepsTheOutput(const std::string& file, const std::string& spoiled,
                                            const std::string& text, const std::string& output,
                                            const std::vector<std::string>& mentions) {
        const std::string good = readFile(output);
        ASSERT_FALSE(good.empty());
        put(spoiled, text);
        const json report = process(file);
        EXPECT_GE(report["errorCount"].get<int>(), 1) << report.dump();
        const std::string problems = problemsText(report);
        for (const std::string& mention : mentions)
            EXPECT_NE(problems.find(mention), std::string::npos) << mention << "\n" << problems;
        EXPECT_EQ(readFile(output), good);
    }
    // The TypeScript compiler's options for a new project's settings, with
    // or without --useDefineForClassFields.
    static std::vector<std::string> defaultTypeScriptOptions(bool defineClassFields = true) {
        std::vector<std::string> options{"--allowJs", "--disableSizeLimit", "--ignoreConfig", "--noEmitOnError",
                                         "--allowUnreachableCode", "--allowUnusedLabels", "--skipLibCheck"};
        if (defineClassFields) options.emplace_back("--useDefineForClassFields");
        options.insert(options.end(), {"--noImplicitAny", "true", "--noImplicitThis", "true", "--strictBindCallApply", "true",
                "--strictFunctionTypes", "true", "--strictNullChecks", "true",
                "--strictPropertyInitialization", "true", "--useUnknownInCatchVariables", "true",
                "--noUncheckedSideEffectImports", "false"});
        return options;
    }
};

const char* kTypeScriptMain =
    "import { greet } from './util';\n"
    "enum Mood { Happy, Sad }\n"
    "export class Greeter {\n"
    "    private mood: Mood = Mood.Happy;\n"
    "    hello(name: string): string { return greet(name) + (this.mood === Mood.Happy ? '!' : '.'); }\n"
    "}\n"
    "console.log(new Greeter().hello('you'));\n";
const char* kTypeScriptUtil = "export function greet(name: string): string { return `Hello, ${name}`; }\n";

std::pair<std::string, std::string> PelorinAppTranspileTest::typeScriptBundle(const std::string& mapStyle) {
    put("ts/main.ts", kTypeScriptMain);
    put("ts/util.ts", kTypeScriptUtil);
    startWithProject();
    setOptions("ts/main.ts", {mapStyle, "minifierStyle=0", "bundleFormat=4"});
    const std::string output = outputOf("/ts/main.ts");
    const json report = process("ts/main.ts");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();

    const fs::path hand = handCopy();
    const fs::path emitted = root_ / "hand-out";
    std::vector<std::string> options = defaultTypeScriptOptions();
    options.insert(options.end(), {"--target", "es2022", "--module", "esnext", "--jsx", "react",
                                   "--moduleDetection", "auto", "--rootDir", hand.string(), "--outDir",
                                   emitted.string(), (hand / "ts/main.ts").string()});
    run(BundledTools::typeScriptCompilerPath(), options, hand);
    return {output, rollupByHand(emitted / "ts/main.js", "iife", "main", hand)};
}

// The project's own options: the same arguments as the compiler is given by
// hand, and the output lands beside the source.
TEST_F(PelorinAppTranspileTest, TypeScriptWithTheProjectsOwnOptionsMatchesTheCompilerByHand) {
    put("ts/main.ts", std::string("// A comment.\n") + kTypeScriptMain);
    put("ts/util.ts", kTypeScriptUtil);
    startWithProject();
    const std::string output = path("ts/main.js");
    struct Case {
        std::vector<std::string> fileOptions;
        std::string projectSetting;
        std::vector<std::string> byHand;  // after the project's switches
        bool defineClassFields;
    };
    const std::vector<Case> cases{
        {{"targetECMAVersion=0"}, "tsUseDefineForClassFields=1", {"--target", "es2015", "--module", "esnext"}, true},
        {{"targetECMAVersion=2020", "moduleType=0", "removeComments=1", "sourceMapStyle=1"},
         "tsUseDefineForClassFields=0",
         {"--removeComments", "--sourceMap", "--target", "es2020", "--module", "commonjs"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileOptions[0]);
        std::vector<std::string> fileOptions{"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0"};
        fs::remove(output + ".map");
        fileOptions.insert(fileOptions.end(), c.fileOptions.begin(), c.fileOptions.end());
        setOptions("ts/main.ts", fileOptions);
        setSettings({c.projectSetting});
        ASSERT_EQ(outputOf("/ts/main.ts"), output);

        const json report = process("ts/main.ts");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();

        const fs::path hand = handCopy();
        for (const char* written : {"ts/main.js", "ts/main.js.map", "ts/util.js", "ts/util.js.map"})
            fs::remove(hand / written);
        std::vector<std::string> options = defaultTypeScriptOptions(c.defineClassFields);
        options.insert(options.end(), c.byHand.begin(), c.byHand.end());
        options.insert(options.end(), {"--jsx", "react", "--moduleDetection", "auto", "--rootDir", hand.string(),
                                       "--outDir", hand.string(), (hand / "ts/main.ts").string()});
        run(BundledTools::typeScriptCompilerPath(), options, hand);
        const std::string expected = readFile(hand / "ts/main.js");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(readFile(output), expected);
        EXPECT_NE(expected.find("class Greeter"), std::string::npos) << expected;
        const fs::path map = hand / "ts/main.js.map";
        EXPECT_EQ(fs::exists(output + ".map") ? readFile(output + ".map") : "", fs::exists(map) ? readFile(map) : "");
    }
}

// A file compiled with declarations, then without: the declaration the
// earlier build wrote is no longer made and goes. One changed since it was
// written, or one there before the application wrote any, is kept.
TEST_F(PelorinAppTranspileTest, TurningDeclarationsOffRemovesOnlyTheDeclarationABuildWroteAsItWasWritten) {
    put("ts/main.ts", kTypeScriptMain);
    put("ts/util.ts", kTypeScriptUtil);
    put("ts/other.ts", "export const other = 1;\n");
    put("ts/other.d.ts", "export declare const other: number; // by hand\n");
    startWithProject();
    const fs::path declaration = path("ts/main.d.ts");
    struct Case {
        const char* name;
        const char* editedTo;  // the declaration's text before the build without declarations
    };
    for (const Case& c :
         {Case{"as written", nullptr}, Case{"changed since", "export declare const mine: 1;\n"}}) {
        SCOPED_TRACE(c.name);
        setOptions("ts/main.ts",
                   {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0", "createDeclarationFile=1"});
        ASSERT_EQ(process("ts/main.ts")["errorCount"], 0);
        ASSERT_NE(readFile(declaration).find("export declare class Greeter"), std::string::npos)
            << readFile(declaration);
        if (c.editedTo) {
            put("ts/main.d.ts", c.editedTo);
            cli({"wait", "--timeout", "60"}, project_);
        }

        setOptions("ts/main.ts", {"createDeclarationFile=0"});
        const json report = process("ts/main.ts");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        EXPECT_NE(readFile(path("ts/main.js")).find("class Greeter"), std::string::npos);
        EXPECT_EQ(fs::exists(declaration), c.editedTo != nullptr);
        if (c.editedTo) {
            EXPECT_EQ(readFile(declaration), c.editedTo);
        }
        fs::remove(declaration);
    }

    // A declaration this application never wrote stays.
    setOptions("ts/other.ts",
               {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0", "createDeclarationFile=0"});
    EXPECT_EQ(process("ts/other.ts")["errorCount"], 0);
    EXPECT_EQ(readFile(path("ts/other.d.ts")), "export declare const other: number; // by hand\n");
}

TEST_F(PelorinAppTranspileTest, TypeScriptWithTheProjectsTsconfigMatchesTheCompilerByHand) {
    put("ts/main.ts", kTypeScriptMain);
    put("ts/util.ts", kTypeScriptUtil);
    put("tsconfig.json",
        R"({"compilerOptions": {"target": "es2015", "module": "commonjs", "rootDir": ".", "outDir": ".",
            "strict": true, "removeComments": true}, "files": ["ts/main.ts"]})");
    startWithProject();
    setOptions("ts/main.ts", {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0"});
    setSettings({"tsConfigFileHandlingType=1"});
    const std::string output = outputOf("/ts/main.ts");
    ASSERT_EQ(output, path("ts/main.js"));

    const json report = process("ts/main.ts");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();

    const fs::path hand = handCopy();
    run(BundledTools::typeScriptCompilerPath(), {"-p", (hand / "tsconfig.json").string()}, hand);
    const std::string expected = readFile(hand / "ts/main.js");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readFile(output), expected);
    EXPECT_NE(expected.find("require(\"./util\")"), std::string::npos) << expected;

    // Without the file, the step fails and says why.
    fs::remove(project_ / "tsconfig.json");
    const json missing = process("ts/main.ts");
    EXPECT_NE(problemsText(missing).find("there is no tsconfig.json in the project's root folder"), std::string::npos)
        << missing.dump();
}

// The project's tsconfig.json decides where the compiler writes: a compile
// that ends well succeeds whether it writes into a folder of the tsconfig's
// own or writes nothing at all, and the file's own output place is left as
// it was.
TEST_F(PelorinAppTranspileTest, TypeScriptWithATsconfigThatWritesElsewhereSucceeds) {
    put("ts/main.ts", kTypeScriptMain);
    put("ts/util.ts", kTypeScriptUtil);
    put("tsconfig.json", "{}");
    startWithProject();
    setOptions("ts/main.ts", {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0"});
    setSettings({"tsConfigFileHandlingType=1"});
    const std::string output = outputOf("/ts/main.ts");
    ASSERT_EQ(output, path("ts/main.js"));

    struct Case {
        const char* tsconfig;
        const char* written;  // what the compiler writes, relative to the project; none when empty
    } cases[] = {
        {R"({"compilerOptions": {"rootDir": ".", "outDir": "dist"}, "files": ["ts/main.ts"]})",
         "dist/ts/main.js"},
        {R"({"compilerOptions": {"rootDir": "ts", "outDir": "build/js"}, "files": ["ts/main.ts"]})",
         "build/js/main.js"},
        {R"({"compilerOptions": {"noEmit": true}, "files": ["ts/main.ts"]})", ""},
    };
    for (const Case& c : cases) {
        put("tsconfig.json", c.tsconfig);
        const json report = process("ts/main.ts");
        EXPECT_EQ(report["errorCount"], 0) << c.tsconfig << "\n" << report.dump();
        EXPECT_TRUE(report["problems"].empty()) << c.tsconfig << "\n" << report.dump();
        if (*c.written) {
            EXPECT_NE(readFile(project_ / c.written).find("console.log(new Greeter().hello('you'))"),
                      std::string::npos)
                << c.written;
        }
        EXPECT_FALSE(fs::exists(output)) << c.tsconfig;
    }
}

// A project's tsconfig that sends the compiler's outputs or its build
// information into version control's folder writes nothing there: it stays
// as it was, and the project's files beside it are written as asked.
TEST_F(PelorinAppTranspileTest, TypeScriptWithATsconfigThatWritesIntoVersionControlLeavesItAsItWas) {
    if (!ReadSandbox::available() || !ToolNamespaces::available())
        GTEST_SKIP()
            << "the tools' folders are kept read-only by a mount namespace, which cannot be made here";
    put("ts/main.ts", kTypeScriptMain);
    put("ts/util.ts", kTypeScriptUtil);
    put("tsconfig.json", "{}");
    put(".git/config", "[core]\n");
    fs::create_directories(project_ / ".git/hooks");
    startWithProject();
    setOptions("ts/main.ts", {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0"});
    setSettings({"tsConfigFileHandlingType=1"});
    const char* const tsconfigs[] = {
        R"({"compilerOptions": {"rootDir": "ts", "outDir": ".git/hooks"}, "files": ["ts/main.ts"]})",
        R"({"compilerOptions": {"rootDir": "ts", "outDir": "dist", "incremental": true,)"
        R"( "tsBuildInfoFile": ".git/config"}, "files": ["ts/main.ts"]})",
    };
    for (const char* tsconfig : tsconfigs) {
        SCOPED_TRACE(tsconfig);
        put("tsconfig.json", tsconfig);
        process("ts/main.ts");
        EXPECT_EQ(fs::directory_iterator(project_ / ".git/hooks"), fs::directory_iterator());
        EXPECT_EQ(readFile(project_ / ".git/config"), "[core]\n");
    }
    // What the second one writes outside version control is there.
    EXPECT_TRUE(fs::exists(project_ / "dist/main.js"));
}

// A TypeScript entry bundled by Rollup: the compiler's output goes to a
// scratch folder and Rollup writes the bundle, as tsc then rollup by hand.
TEST_F(PelorinAppTranspileTest, TypeScriptBundledByRollupMatchesTheToolsByHand) {
    const auto [output, bundle] = typeScriptBundle("sourceMapStyle=0");
    ASSERT_FALSE(bundle.empty());
    EXPECT_EQ(readFile(output), bundle);
    EXPECT_NE(bundle.find("Hello, "), std::string::npos) << bundle;
}

// With a map, the bundle is the same, and its map leads back to the
// TypeScript files (not to the compiler's intermediate files, which are gone
// once the build has ended), line by line.
TEST_F(PelorinAppTranspileTest, ATypeScriptBundlesMapLeadsBackToTheTypeScriptFiles) {
    const auto [output, bundle] = typeScriptBundle("sourceMapStyle=1");
    ASSERT_FALSE(bundle.empty());
    EXPECT_EQ(readFile(output), bundle + "//# sourceMappingURL=main.js.map\n");

    const json map = json::parse(readFile(output + ".map"), nullptr, false);
    ASSERT_TRUE(map.is_object()) << readFile(output + ".map");
    EXPECT_EQ(map["sources"], json::array({"util.ts", "main.ts"}));
    // Where two places of the bundle came from.
    const std::string script =
        "const nm = process.argv[1], fs = require('fs');"
        "const { SourceMapConsumer } = require(nm + '/source-map-js');"
        "const file = process.argv[2], lines = fs.readFileSync(file, 'utf8').split('\\n');"
        "const map = new SourceMapConsumer(JSON.parse(fs.readFileSync(file + '.map', 'utf8')));"
        "process.stdout.write(process.argv.slice(3).map((needle) => {"
        "  const line = lines.findIndex((l) => l.includes(needle));"
        "  const p = map.originalPositionFor({ line: line + 1, column: lines[line].indexOf(needle) });"
        "  return p.source + ':' + p.line;"
        "}).join(' '));";
    EXPECT_EQ(node(script, {output, "`Hello, ", "console.log(new Greeter"}, root_).standardOutput,
              "util.ts:1 main.ts:7");
}

TEST_F(PelorinAppTranspileTest, ABrokenTypeScriptFileNamesFileAndLineAndKeepsTheLastGoodOutput) {
    put("ts/main.ts", kTypeScriptMain);
    put("ts/util.ts", kTypeScriptUtil);
    startWithProject();
    setOptions("ts/main.ts", {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0"});
    const std::string output = outputOf("/ts/main.ts");
    ASSERT_EQ(process("ts/main.ts")["errorCount"], 0);
    const std::string broken = std::string(kTypeScriptMain) + "const broken: number = 'text';\n";
    expectASpoiledSourceKeepsTheOutput("ts/main.ts", "ts/main.ts", broken, output,
                                       {"Compiling failed with this error: ", "main.ts(8,7)"});
}

const char* kBabelLib = "const twice = (x) => x * 2;\n";
const char* kBabelApp =
    "// @pelorin-prepend \"lib.js\"\n"
    "class Counter {\n"
    "    #count = 0;\n"
    "    add(...values) { for (const v of values) this.#count += twice(v); return `${this.#count}`; }\n"
    "}\n"
    "console.log(new Counter().add(1, 2));\n";

// Babel with preset-env and the project's browsers, over the file and the
// file it prepends: @babel/core by hand on the two joined.
TEST_F(PelorinAppTranspileTest, BabelWithAPresetOverAPrependChainMatchesBabelByHand) {
    put("js/lib.js", kBabelLib);
    put("js/app.js", kBabelApp);
    startWithProject();
    setSettings({"browserslistString=ie 11"});
    setOptions("js/app.js",
               {"transpilerStyle=1", "minifierStyle=0", "sourceMapStyle=0", "bundleFormat=0", "syntaxCheckerStyle=0"});
    const std::string output = outputOf("/js/app.js");
    ASSERT_FALSE(output.empty());
    const json report = process("js/app.js");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();

    const fs::path hand = handCopy();
    const std::string expected = babelByHand({hand / "js/lib.js", hand / "js/app.js"}, hand);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readFile(output), expected);
    EXPECT_EQ(expected.find("=>"), std::string::npos) << expected;
    EXPECT_NE(expected.find("twice"), std::string::npos) << expected;

    // An error in the prepended file is reported at its own file and line.
    expectASpoiledSourceKeepsTheOutput("js/app.js", "js/lib.js", std::string(kBabelLib) + "const = 1;\n",
                                       output, {"lib.js:2:"});
}

// Rollup bundles an entry and the module it imports, as rollup by hand.
TEST_F(PelorinAppTranspileTest, ARollupBundleOfTwoModulesMatchesRollupByHand) {
    put("js/util.js", "export const twice = (x) => x * 2;\nexport const unused = () => 'never';\n");
    put("js/main.js", "import { twice } from './util.js';\nconsole.log(twice(21));\n");
    startWithProject();
    setOptions("js/main.js",
               {"bundleFormat=6", "transpilerStyle=0", "minifierStyle=0", "sourceMapStyle=0", "syntaxCheckerStyle=0"});
    const std::string output = outputOf("/js/main.js");
    ASSERT_FALSE(output.empty());
    const json report = process("js/main.js");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();

    const fs::path hand = handCopy();
    const std::string expected =
        rollupByHand(hand / "js/main.js", "umd", fs::path(output).stem().string(), hand);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readFile(output), expected);
    EXPECT_NE(expected.find("x * 2"), std::string::npos) << expected;
    EXPECT_EQ(expected.find("never"), std::string::npos) << expected;

    expectASpoiledSourceKeepsTheOutput("js/main.js", "js/util.js",
                                       "export const twice = (x) => x * 2;\nexport const = 1;\n", output,
                                       {"Bundling failed with this error: ", "util.js:2:"});
}

// A bundle built for development with a source map, then for production
// without one: the production build takes away the map the development one
// wrote, which no longer matches the output, but keeps a file of that name
// that is no source map.
TEST_F(PelorinAppTranspileTest, AProductionBuildRemovesTheMapADevelopmentBuildWrote) {
    put("js/util.js", "export const twice = (x) => x * 2;\n");
    put("js/main.js", "import { twice } from './util.js';\nconsole.log(twice(21));\n");
    startWithProject();
    setOptions("js/main.js", {"bundleFormat=4", "transpilerStyle=0", "minifierStyle=1", "sourceMapStyle=3",
                              "syntaxCheckerStyle=0"});
    const fs::path output = outputOf("/js/main.js");
    const fs::path map = output.string() + ".map";
    struct Case {
        const char* environment;
        const char* mapText;  // written over the map after the development build; none when empty
        bool mapKept;
    } cases[] = {{"buildEnvironment=0", "", false}, {"buildEnvironment=0", "my own notes\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.mapText);
        setSettings({"buildEnvironment=1"});
        ASSERT_EQ(process("js/main.js")["errorCount"], 0);
        ASSERT_NE(readFile(map).find("\"version\":3"), std::string::npos) << readFile(map);
        // The output names the map by its name in place.
        const std::string developed = readFile(output);
        ASSERT_TRUE(developed.ends_with("\n//# sourceMappingURL=" + map.filename().string())) << developed;
        if (*c.mapText) {
            std::ofstream(map, std::ios::trunc) << c.mapText;
            cli({"wait", "--timeout", "60"}, project_);
        }

        setSettings({c.environment});
        const json report = process("js/main.js");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        EXPECT_EQ(readFile(output).find("sourceMappingURL="), std::string::npos) << readFile(output);
        EXPECT_NE(readFile(output).find("console.log("), std::string::npos) << readFile(output);
        EXPECT_EQ(fs::exists(map), c.mapKept);
        if (c.mapKept) {
            EXPECT_EQ(readFile(map), c.mapText);
        }
    }
}

// A JavaScript entry set to be transpiled is transpiled inside the bundling,
// as rollup with its Babel plug-in by hand.
TEST_F(PelorinAppTranspileTest, ARollupBundleThroughBabelMatchesRollupWithBabelByHand) {
    put("js/util.js", "export const twice = (x) => x * 2;\n");
    put("js/main.js", "import { twice } from './util.js';\nclass A { m() { return twice(2); } }\nconsole.log(new A().m());\n");
    startWithProject();
    setSettings({"browserslistString=ie 11"});
    setOptions("js/main.js",
               {"bundleFormat=4", "transpilerStyle=1", "minifierStyle=0", "sourceMapStyle=0", "syntaxCheckerStyle=0"});
    const std::string output = outputOf("/js/main.js");
    const json report = process("js/main.js");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();

    const fs::path hand = handCopy();
    const std::string expected =
        rollupByHand(hand / "js/main.js", "iife", fs::path(output).stem().string(), hand,
                     ", babel({ babelHelpers: 'bundled', cwd: process.argv[5], babelrc: false,"
                     "  configFile: false, comments: true, retainLines: false, targets: 'ie 11',"
                     "  moduleId: 'undefinedModule',"
                     "  presets: [[nm + '/@babel/preset-env', { useBuiltIns: false }]], plugins: [],"
                     "  extensions: ['.js', '.jsx', '.es6', '.es', '.mjs', '.ts', '.tsx'] })");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readFile(output), expected);
    EXPECT_EQ(expected.find("class A"), std::string::npos) << expected;
    EXPECT_EQ(expected.find("=>"), std::string::npos) << expected;
}

// A bundle's `import ... from "package"` is not taken from a node_modules
// above the project that other users may write to, nor through a link of
// the project's node_modules into one: the build fails naming the folder
// and the bundle holds nothing of it. The same package in the project's own
// node_modules is bundled as rollup by hand bundles it.
TEST_F(PelorinAppTranspileTest, ABundledPackageIsNotTakenFromAFolderOthersMayWrite) {
    put("js/main.js", "import { mark } from 'pel-shared';\nconsole.log(mark);\n");
    startWithProject();
    const fs::path shared = root_ / "node_modules";
    const auto plant = [](const fs::path& modules, const std::string& mark) {
        fs::create_directories(modules / "pel-shared");
        std::ofstream(modules / "pel-shared/package.json") << R"({"name": "pel-shared", "main": "index.js"})";
        std::ofstream(modules / "pel-shared/index.js") << "export const mark = '" << mark << "';\n";
    };
    plant(shared, "planted");
    fs::permissions(shared, fs::perms::all);
    setOptions("js/main.js", {"bundleFormat=4", "transpilerStyle=0", "minifierStyle=0", "sourceMapStyle=0",
                              "syntaxCheckerStyle=0"});
    const std::string output = outputOf("/js/main.js");
    ASSERT_FALSE(output.empty());

    struct Case {
        const char* name;
        bool linked;  // the project's node_modules links to the package above
    };
    for (const Case& c : {Case{"above the project only", false}, Case{"linked from the project", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(project_ / "node_modules");
        if (c.linked) {
            fs::create_directories(project_ / "node_modules");
            fs::create_directory_symlink(shared / "pel-shared", project_ / "node_modules/pel-shared");
        }
        const json refused = process("js/main.js");
        EXPECT_GE(refused["errorCount"].get<int>(), 1) << refused.dump();
        // Refused by the bundler's own check, or, through the link, by the
        // kernel's rules the tool runs under, whichever comes first.
        const std::string problems = problemsText(refused);
        EXPECT_TRUE(problems.find("pel-shared\" was not loaded from " + shared.string()) !=
                        std::string::npos ||
                    problems.find("EACCES: permission denied, open '" + (shared / "pel-shared").string()) !=
                        std::string::npos)
            << problems;
        EXPECT_FALSE(fs::exists(output) && readFile(output).find("planted") != std::string::npos)
            << readFile(output);
    }

    fs::remove_all(project_ / "node_modules");
    plant(project_ / "node_modules", "own");
    const json built = process("js/main.js");
    EXPECT_EQ(built["errorCount"], 0) << built.dump();
    const fs::path hand = handCopy();
    const std::string expected =
        rollupByHand(hand / "js/main.js", "iife", fs::path(output).stem().string(), hand);
    EXPECT_NE(expected.find("'own'"), std::string::npos) << expected;
    EXPECT_EQ(readFile(output), expected);
}

// With the project's .babelrc files allowed, in a project without a
// package.json, Babel looks for one no higher than the project's folder: a
// .babelrc.js above the project, which is code, never runs, alone or inside
// a bundle. The project's own .babelrc.js is used (its plug-in turns 2 into
// 3).
TEST_F(PelorinAppTranspileTest, ABabelrcAboveTheProjectIsNeverLoaded) {
    put("js/app.js", "const a = [1].map((x) => x * 2);\nconsole.log(a);\n");
    startWithProject();
    setSettings({"babelAllowRCFiles=1"});
    const auto rc = [](const fs::path& marker) {
        return "require('fs').writeFileSync(" + json(marker.string()).dump() +
               ", 'ran');\nmodule.exports = { plugins: [() => ({ visitor: { NumericLiteral(p) {\n"
               "    if (p.node.value === 2) p.node.value = 3;\n} } })] };\n";
    };
    const fs::path aboveRan = root_ / "above.ran";
    const fs::path ownRan = project_ / "js/own.ran";  // the tools write only where the outputs go
    std::ofstream(root_ / ".babelrc.js") << rc(aboveRan);
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases{
        {"Babel",
         {"transpilerStyle=1", "bundleFormat=0", "minifierStyle=0", "sourceMapStyle=0",
          "syntaxCheckerStyle=0"}},
        {"Rollup with Babel",
         {"transpilerStyle=1", "bundleFormat=4", "minifierStyle=0", "sourceMapStyle=0",
          "syntaxCheckerStyle=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOptions("js/app.js", c.options);
        const std::string output = outputOf("/js/app.js");
        ASSERT_FALSE(output.empty());
        const json above = process("js/app.js");
        EXPECT_EQ(above["errorCount"], 0) << above.dump();
        EXPECT_FALSE(fs::exists(aboveRan));
        EXPECT_NE(readFile(output).find("x * 2"), std::string::npos) << readFile(output);

        put(".babelrc.js", rc(ownRan));
        const json own = process("js/app.js", true);
        EXPECT_EQ(own["errorCount"], 0) << own.dump();
        EXPECT_TRUE(fs::exists(ownRan));
        EXPECT_FALSE(fs::exists(aboveRan));
        EXPECT_NE(readFile(output).find("x * 3"), std::string::npos) << readFile(output);
        fs::remove(project_ / ".babelrc.js");
        fs::remove(ownRan);
        cli({"wait", "--timeout", "60"}, project_);
    }
}

// CoffeeScript and literate CoffeeScript, alone and with a prepended
// JavaScript file, as the compiler by hand on the same sources.
TEST_F(PelorinAppTranspileTest, CoffeeScriptAndLiterateCoffeeScriptMatchTheCompilerByHand) {
    put("coffee/square.coffee", "square = (x) -> x * x\nconsole.log square 4\n");
    put("coffee/lib.js", "var helper = function () { return 1; };\n");
    put("coffee/main.coffee", "# @pelorin-prepend \"lib.js\"\nanswer = -> helper() + 41\nconsole.log answer()\n");
    put("coffee/notes.litcoffee", "Some words about the code.\n\n    cube = (x) -> x * x * x\n    console.log cube 3\n");
    startWithProject();
    struct Case {
        std::string file;
        std::string options;
        std::vector<std::string> byHand;  // what the compiler compiles, joined as the step joins it
        std::string extension;
    };
    const std::vector<Case> cases{
        {"coffee/square.coffee", "outputStyle=0", {"coffee/square.coffee"}, "coffee"},
        {"coffee/square.coffee", "outputStyle=1", {"coffee/square.coffee"}, "coffee"},
        {"coffee/main.coffee", "outputStyle=1", {"coffee/lib.js", "coffee/main.coffee"}, "coffee"},
        {"coffee/notes.litcoffee", "outputStyle=0", {"coffee/notes.litcoffee"}, "litcoffee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.options);
        setOptions(c.file, {c.options, "sourceMapStyle=0", "transpilerStyle=0", "minifierStyle=0"});
        const std::string output = outputOf("/" + c.file);
        ASSERT_FALSE(output.empty());
        fs::remove(output);
        const json report = process(c.file);
        EXPECT_EQ(report["errorCount"], 0) << report.dump();

        const fs::path hand = handCopy();
        fs::path source = hand / c.byHand.front();
        if (c.byHand.size() > 1) {
            // A JavaScript file goes in as embedded JavaScript, its final
            // semicolon left out.
            std::string js = readFile(hand / c.byHand[0]);
            js.erase(js.find_last_not_of(" \t\r\n") + 1);
            if (js.back() == ';') js.pop_back();
            source = hand / "combined.coffee";
            std::ofstream(source, std::ios::binary) << "```" + js + "```" + "\n\n" + readFile(hand / c.byHand[1]);
        }
        std::vector<std::string> arguments{BundledTools::resourcePath("engines/node_modules/coffeescript/bin/coffee"),
                                           "--no-header", "--output", (root_ / "hand-out/out.js").string()};
        if (c.options == "outputStyle=1") arguments.push_back("--bare");
        arguments.insert(arguments.end(), {"--compile", source.string()});
        run(BundledTools::nodeExecutablePath(), arguments, hand);
        const std::string expected = readFile(root_ / "hand-out/out.js");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(readFile(output), expected);
        // The combined source is gone once compiled without a source map.
        for (const auto& entry : fs::directory_iterator(fs::path(output).parent_path()))
            EXPECT_EQ(entry.path().filename().string().find("-pn-source-map-reference"), std::string::npos)
                << entry.path();
    }
}

// CoffeeScript set to be transpiled: Babel then rewrites the compiler's
// output in place, as the compiler and then Babel by hand.
TEST_F(PelorinAppTranspileTest, CoffeeScriptThenBabelMatchesTheToolsByHand) {
    put("coffee/app.coffee", "class Point\n  constructor: (@x, @y) ->\n  sum: => @x + @y\nconsole.log new Point(1, 2).sum()\n");
    startWithProject();
    setSettings({"browserslistString=ie 11"});
    setOptions("coffee/app.coffee", {"outputStyle=0", "sourceMapStyle=0", "transpilerStyle=1", "minifierStyle=0"});
    const std::string output = outputOf("/coffee/app.coffee");
    const json report = process("coffee/app.coffee");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();

    const fs::path hand = handCopy();
    const fs::path compiled = root_ / "hand-out/app.js";
    run(BundledTools::nodeExecutablePath(),
        {BundledTools::resourcePath("engines/node_modules/coffeescript/bin/coffee"), "--no-header", "--output",
         compiled.string(), "--compile", (hand / "coffee/app.coffee").string()},
        hand);
    const std::string expected = babelByHand({compiled}, hand);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readFile(output), expected);
    EXPECT_EQ(expected.find("class Point"), std::string::npos) << expected;
}

TEST_F(PelorinAppTranspileTest, ABrokenCoffeeScriptFileNamesFileAndLineAndKeepsTheLastGoodOutput) {
    put("coffee/app.coffee", "square = (x) -> x * x\nconsole.log square 4\n");
    startWithProject();
    setOptions("coffee/app.coffee", {"outputStyle=0", "sourceMapStyle=0", "transpilerStyle=0", "minifierStyle=0"});
    const std::string output = outputOf("/coffee/app.coffee");
    ASSERT_EQ(process("coffee/app.coffee")["errorCount"], 0);
    expectASpoiledSourceKeepsTheOutput("coffee/app.coffee", "coffee/app.coffee",
                                       "square = (x) -> x * x\nconsole.log square 4\nx = ->\n  y ==\n",
                                       output, {"Compiling failed with this error: ", "app.coffee:4:"});
}

// A library's entry file made only of re-exports imports its leaves: the
// whole library is set to ignore and built through the file that uses it.
// Declaration files are set to ignore and are never compiled.
TEST_F(PelorinAppTranspileTest, ReExportedModulesAndDeclarationFilesAreNotCompiledOnTheirOwn) {
    put("ts/main.ts", "import { a, b } from './lib';\nconsole.log(a + b);\n");
    put("ts/lib/index.ts", "export * from './a';\nexport {\n  b,\n} from \"./b\";\n");
    put("ts/lib/a.ts", "export const a: number = 1;\n");
    put("ts/lib/b.ts", "export const b: number = 2;\n");
    put("ts/types.d.ts", "declare const fromTypes: number;\n");
    startWithProject();
    auto actionOf = [&](const std::string& relative) {
        const json reply = cli({"files", "settings", path(relative)}, project_).reply();
        return reply["result"]["file"].value("outputAction", std::string("unlisted"));
    };
    const std::vector<std::pair<std::string, std::string>> actions{
        {"ts/main.ts", "compile"},    {"ts/lib/index.ts", "ignore"}, {"ts/lib/a.ts", "ignore"},
        {"ts/lib/b.ts", "ignore"},    {"ts/types.d.ts", "ignore"},
    };
    for (const auto& [file, action] : actions) EXPECT_EQ(actionOf(file), action) << file;

    setOptions("ts/main.ts", {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0"});
    const json built = process("ts/main.ts");
    EXPECT_EQ(built["errorCount"], 0) << built.dump();
    EXPECT_TRUE(fs::exists(project_ / "ts/main.js"));

    // Chosen all the same, a declaration file says why it is not compiled.
    setOptions("ts/types.d.ts", {});
    const json declaration = process("ts/types.d.ts");
    EXPECT_EQ(problemsText(declaration),
              "This file was not compiled because it is a declaration file: it only describes types, and the "
              "TypeScript compiler writes no output for it. Set it to be ignored; the files that use its types "
              "still see them.\n")
        << declaration.dump();
}

// With the project's own tsconfig.json a file set to be bundled fails and
// says that bundling is not used, naming no path of the build's own.
TEST_F(PelorinAppTranspileTest, BundlingWithTheProjectsTsconfigSaysItIsNotUsed) {
    put("ts/main.ts", kTypeScriptMain);
    put("ts/util.ts", kTypeScriptUtil);
    put("tsconfig.json", R"({"compilerOptions": {"rootDir": ".", "outDir": "."}, "files": ["ts/main.ts"]})");
    startWithProject();
    setOptions("ts/main.ts", {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=4"});
    setSettings({"tsConfigFileHandlingType=1"});
    const json report = process("ts/main.ts");
    EXPECT_GE(report["errorCount"].get<int>(), 1) << report.dump();
    EXPECT_EQ(problemsText(report),
              "Compiling failed because this file is set to be bundled, but bundling is not used when the project's "
              "TypeScript options are set to use the project's own tsconfig.json file: the compiler then writes "
              "what that file says, where it says. Set this file's bundle format to none, or change that setting "
              "back to letting Pelorin's options decide.\n")
        << report.dump();
}

// The client's help describes the TypeScript settings a new project has,
// and what an empty list of type packages does.
TEST_F(PelorinAppTranspileTest, TheHelpStatesTheTypeScriptDefaultsOfANewProject) {
    put("ts/main.ts", "export const y: number = fromTypes + 1;\n");
    put("node_modules/@types/glob1/index.d.ts", "declare const fromTypes: number;\n");
    put("node_modules/@types/glob1/package.json", R"({"name": "@types/glob1", "types": "index.d.ts"})");
    startWithProject();
    const json settings = cli({"settings"}, project_).reply()["result"];
    const json file = cli({"files", "settings", path("ts/main.ts")}, project_).reply()["result"];
    ASSERT_TRUE(settings.contains("project")) << settings.dump();
    const CommandResult help = runClient({"help"}, project_);
    ASSERT_EQ(help.exitCode, 0);
    // The help's words joined into one line, as a reader takes them.
    std::string words;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos) words += (words.empty() ? "" : " ") + line.substr(start);
    }
    for (const char* key : {"tsNoImplicitAny", "tsNoImplicitThis", "tsStrictNullChecks", "tsStrictFunctionTypes",
                            "tsStrictBindCallApply", "tsStrictPropertyInitialization",
                            "tsUseUnknownInCatchVariables"}) {
        EXPECT_EQ(settings["project"][key], true) << key;
        EXPECT_NE(words.find(key), std::string::npos) << key;
    }
    EXPECT_NE(words.find("and each value is passed to the compiler explicitly"), std::string::npos);
    ASSERT_EQ(settings["project"]["tsTypesString"], "");
    EXPECT_NE(words.find("A new project starts with it empty, and empty loads none"), std::string::npos) << words;
    EXPECT_EQ(words.find("starts as \"*\""), std::string::npos) << words;
    ASSERT_EQ(settings["languages"]["ts"]["bundleFormat"], 0);
    ASSERT_EQ(file["values"]["bundleFormat"], 0);
    EXPECT_NE(words.find("A new project does not bundle TypeScript: bundleFormat starts at 0"), std::string::npos)
        << words;
    EXPECT_EQ(words.find("TypeScript bundles by default"), std::string::npos) << words;
    // The longer notes of 'schema' say the same.
    const std::string schema = runClient({"schema"}, project_).out;
    EXPECT_NE(schema.find("A new project starts with it empty, and empty loads none"), std::string::npos);
    EXPECT_NE(schema.find("bundleFormat starts at 0 for a new project"), std::string::npos);
    EXPECT_EQ(schema.find("starts as \\\"*\\\""), std::string::npos);
    EXPECT_EQ(schema.find("bundleFormat starts at 4"), std::string::npos);

    // Empty, the list loads no type package; "*" loads them all.
    setOptions("ts/main.ts", {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0"});
    const json empty = process("ts/main.ts");
    EXPECT_NE(problemsText(empty).find("Cannot find name 'fromTypes'"), std::string::npos) << empty.dump();
    setSettings({"tsTypesString=*"});
    const json every = process("ts/main.ts");
    EXPECT_EQ(every["errorCount"], 0) << every.dump();
}

}  // namespace
}  // namespace pelorin
