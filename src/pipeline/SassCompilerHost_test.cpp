/*
 * Checks the warm compilers at three levels: the bytes of the wire, the reading of the command
 * line's arguments, and real compilations held against Dart Sass run by hand. The wire tests build
 * messages with small encoders and feed them to takeMessage. For the compile tests a fixture turns
 * options into a request and can run it warm or by hand, so that files, messages and exit status
 * can be compared. Its own host serves the direct tests, while step tests go through the
 * process-wide one. Failures are provoked with signals, endless loops and stops.
 */
#include "pipeline/SassCompilerHost.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/BundledTools.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/SassCommandLineOutput.h"
#include "pipeline/SassEmbeddedWire.h"
#include "pipeline/SassEngine.h"
#include "pipeline/StagedOutput.h"
#include "pipeline/StylesheetTesting.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/ProcessTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readAll;
using testing::writeAll;

// --- the wire ---

std::string field(int number, const std::string& bytes) {
    std::string out;
    // The tag is the field number shifted left by 3, with wire type 2 for a counted run of bytes:
    // field 2 gives 18. The content's length follows, so field(1, "css") is 10, 3 and the three
    // letters.
    SassEmbeddedWire::appendVarint(out, static_cast<std::uint64_t>(number) << 3 | 2);
    SassEmbeddedWire::appendVarint(out, bytes.size());
    return out + bytes;
}

// Wire type 0, a bare number, leaves the low three bits of the tag clear: varintField(2, 1) is the
// two bytes 16 and 1.
std::string varintField(int number, std::uint64_t value) {
    std::string out;
    SassEmbeddedWire::appendVarint(out, static_cast<std::uint64_t>(number) << 3);
    SassEmbeddedWire::appendVarint(out, value);
    return out;
}

// The length counts the id as well as the message. An id of 300 takes two varint bytes, so
// framed(300, m) announces m.size() + 2.
std::string framed(std::uint32_t id, const std::string& message) {
    std::string body;
    SassEmbeddedWire::appendVarint(body, id);
    body += message;
    std::string out;
    SassEmbeddedWire::appendVarint(out, body.size());
    return out + body;
}

// The stream goes in one byte at a time, so takeMessage is asked at each point where a length, an
// id or a field is cut short. It must then give nothing and leave `malformed` false, and the three
// messages must still come out in order.
TEST(SassEmbeddedWireTest, MessagesAreTakenWholeFromAStreamThatArrivesInPieces) {
    // A long CSS text gives a length of more than one varint byte.
    const std::string css(300, 'a');
    // The outer field 2 marks a compile response. Inside it, field 2 holds a success with the CSS
    // and the map, while field 3, used in `failure`, holds an error with its span and its
    // formatted text.
    const std::string success = field(2, field(2, field(1, css) + field(2, "{map}")) + field(4, "file:///a.scss"));
    // Field 3 is a log event, with its type as a number in field 2 and the printed text in field
    // 6. Type 1 is not the type 2 for which the host leaves out the empty line.
    const std::string warning = field(3, varintField(2, 1) + field(6, "DEPRECATION WARNING: x\n") + field(7, "import"));
    const std::string failure = field(2, field(3, field(1, "m") + field(2, field(1, "text")) + field(4, "Error: m")));
    // The ids 300 and 7 take two bytes and one. Two messages share an id, as a compilation's
    // warning and its answer do.
    const std::string stream = framed(300, warning) + framed(300, success) + framed(7, failure);

    std::vector<SassEmbeddedWire::Outbound> taken;
    std::string buffer;
    for (char byte : stream) {
        buffer.push_back(byte);
        bool malformed = false;
        while (auto message = SassEmbeddedWire::takeMessage(buffer, malformed)) taken.push_back(*message);
        ASSERT_FALSE(malformed);
    }
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(taken.size(), 3u);
    using Kind = SassEmbeddedWire::Outbound::Kind;
    EXPECT_EQ(taken[0].kind, Kind::logEvent);
    EXPECT_EQ(taken[0].compilationId, 300u);
    EXPECT_EQ(taken[0].logType, 1);
    EXPECT_EQ(taken[0].formatted, "DEPRECATION WARNING: x\n");
    EXPECT_EQ(taken[1].kind, Kind::compileResponse);
    EXPECT_TRUE(taken[1].succeeded);
    EXPECT_EQ(taken[1].css, css);
    EXPECT_EQ(taken[1].sourceMap, "{map}");
    EXPECT_EQ(taken[2].compilationId, 7u);
    EXPECT_FALSE(taken[2].succeeded);
    EXPECT_TRUE(taken[2].failureHasSpan);
    EXPECT_EQ(taken[2].formatted, "Error: m");
}

TEST(SassEmbeddedWireTest, BytesThatCannotBeAMessageBreakTheStream) {
    // In the first case the outer field announces 5 bytes, but the cut leaves 3 of them. The case
    // with a zero byte passes its length to std::string, which would otherwise stop at that byte.
    // The last one is a length with nothing after it: it must be refused at once, not waited for
    // as an unfinished message.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"a field running past the message", framed(1, field(2, field(1, "css")).substr(0, 4) + "\x7f")},
        {"a field numbered zero", framed(1, std::string("\x02\x00", 2))},
        {"an unknown wire type", framed(1, "\x17")},
        {"a response with no result", framed(1, field(2, ""))},
        {"a length longer than any message", std::string("\xff\xff\xff\xff\x7f", 5)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string buffer = bytes;
        bool malformed = false;
        // An empty answer alone would also fit a message still on its way; `malformed` is what
        // tells the two apart.
        EXPECT_FALSE(SassEmbeddedWire::takeMessage(buffer, malformed).has_value());
        EXPECT_TRUE(malformed);
    }
}

// --- the command line's files ---

TEST(SassCommandLineOutputTest, OnlyArgumentsTheWarmCompilerDoesExactlyAreTakenOver) {
    // The snapshot comes first, then the options, then the input and the output path. The cases
    // further down each change one thing in this accepted list, so that a refusal has a single
    // cause.
    const std::vector<std::string> base{"/e/sass.snapshot", "--load-path=/p/lib", "--style=compressed",
                                        "--no-error-css", "--no-charset", "--source-map",
                                        "--source-map-urls=relative", "--no-embed-sources", "--no-embed-source-map",
                                        "--quiet", "--no-color", "--no-trace", "/p/a.scss", "/p/out/a.css"};
    const auto invocation = SassCommandLineOutput::invocationFor(base, "/e/sass.snapshot");
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->request.path, "/p/a.scss");
    EXPECT_EQ(invocation->outputPath, "/p/out/a.css");
    EXPECT_EQ(invocation->request.loadPaths, std::vector<std::string>{"/p/lib"});
    EXPECT_TRUE(invocation->request.compressed);
    EXPECT_FALSE(invocation->request.charset);
    EXPECT_TRUE(invocation->request.sourceMap);
    EXPECT_TRUE(invocation->request.silent);

    const auto without = [&](const std::string& argument) {
        std::vector<std::string> a = base;
        std::erase(a, argument);
        return a;
    };
    const auto with = [&](const std::string& argument) {
        std::vector<std::string> a = base;
        // Put in right behind the snapshot, so that the input and the output stay the last two.
        a.insert(a.begin() + 1, argument);
        return a;
    };
    const std::vector<std::pair<const char*, std::vector<std::string>>> refused{
        {"another snapshot", [&] { auto a = base; a[0] = "/x/sass.snapshot"; return a; }()},
        {"error CSS written on failure", without("--no-error-css")},
        {"colours in the messages", without("--no-color")},
        {"the default source map", without("--source-map")},
        {"embedded sources", without("--no-embed-sources")},
        {"an option it does not know", with("--embed-sources")},
        {"a relative input", [&] { auto a = base; a[a.size() - 2] = "a.scss"; return a; }()},
    };
    for (const auto& [name, arguments] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SassCommandLineOutput::invocationFor(arguments, "/e/sass.snapshot"));
    }
}

// --- the warm compiler against the command line ---

// The step's warm compile and Dart Sass run by hand with the same arguments,
// writing to twin folders (out/ and hand/) of a small project.
class SassWarmCompileTest : public ::testing::Test {
  protected:
    // An engine with no Dart fails the test here, before its body runs.
    void SetUp() override {
        root = tempFolder_.path();
        ASSERT_FALSE(engine.pathToDart().empty());
    }

    // The step's options for a file of the project (paths relative to it).
    SassEngine::Options options(const fs::path& input, const fs::path& output) const {
        SassEngine::Options o;
        o.inputPath = (root / input).string();
        o.outputPath = (root / output).string();
        o.projectRoot = root.string();
        return o;
    }

    SassCompileRequest request(const SassEngine::Options& o) const {
        return testing::sassCompileRequest(engine, o);
    }

    // Takes the request as the step made it and changes the output path alone, which has to be the
    // last argument. The working folder and environment stay the same, so that paths in the
    // messages can match.
    ToolRunner::Result byHand(const SassCompileRequest& r, const std::string& output) const {
        ToolRunner::Request tool;
        tool.executablePath = r.dartExecutablePath;
        tool.arguments = r.arguments;
        tool.arguments.back() = output;
        tool.workingDirectory = r.workingDirectory;
        tool.environment = r.environment;
        return ToolRunner::runBlocking(tool);
    }

    SassEngine engine;
    // Declared after `engine`, whose paths it takes. With a maximum of 2, a third pair of folder
    // and environment makes the host end an idle compiler.
    SassCompilerHost host{engine.pathToDart(), engine.pathToSass(), 2};
    pelorin::testing::TempFolder tempFolder_{"pelorin-sass-warm"};
    fs::path root;
};

// Each case compiles one request twice, warm into out/ and by hand into hand/. The two folders lie
// side by side, so a relative source in a map, such as ../src/main.scss, is the same in both and
// the files can be compared byte for byte.
TEST_F(SassWarmCompileTest, FilesAndMessagesMatchTheCommandLineForEveryOptionSet) {
    // Seven imports of one file raise the same deprecation again and again, to compare how repeats
    // are reported.
    const std::string many = [] {
        std::string text;
        for (int i = 0; i < 7; ++i) text += "@import \"old\";\n";
        return text;
    }();
    writeAll(root / "src/_part.scss", ".p { margin: 0 auto; }\n");
    writeAll(root / "src/_old.scss", ".o { color: blue; }\n");
    // One source brings together nesting, a deprecated @import, text outside ASCII, a @debug line
    // and a warning. The order of the last two kinds of message on standard error has to match
    // too.
    writeAll(root / "src/main.scss",
             "@use \"part\";\n@import \"old\";\n$w: 10px;\n.a { width: $w * 2; .b { color: #ff0000; } }\n"
             ".c::after { content: \"\xc3\xa9\xe2\x86\x92\"; }\n@debug \"w is #{$w}\";\n@warn \"careful\";\n");
    writeAll(root / "src/many.scss", many);
    writeAll(root / "src/empty.scss", "");
    writeAll(root / "src/indented.sass", "$c: red\n.i\n  color: $c\n");
    // $nope is defined nowhere, so this compile fails at a place in the file.
    writeAll(root / "src/broken.scss", "@use \"part\";\n.x {\n  y: $nope;\n}\n");
    writeAll(root / "src/nested.scss", "@use \"sub/deep\";\n");
    writeAll(root / "src/sub/_deep.scss", ".d { e: f; }\n");
    // The warning sits in a library, which is what the quiet and the every-warning load path cases
    // differ on.
    writeAll(root / "lib/_tokens.scss", "$brand: #123456;\n@warn \"from a library\";\n.t { u: 1 }\n");
    writeAll(root / "node_modules/widgets/_index.scss", ".widget { display: flex; }\n");
    writeAll(root / "src/uses.scss", "@use \"tokens\";\n@use \"widgets\";\n.a { color: tokens.$brand; }\n");
    writeAll(root / "caf\xc3\xa9 folder/main.scss", "@use \"sub/x\";\n.n { content: \"\xc3\xa9\"; }\n");
    writeAll(root / "caf\xc3\xa9 folder/sub/_x.scss", ".x { y: z; }\n");

    struct Case {
        const char* name;
        std::string input;
        std::string output;
        bool compressed = false;
        bool sourceMap = false;
        bool charset = true;
        std::optional<std::int64_t> warnings;  // absent: quiet dependencies
        std::vector<std::string> frameworks;
        std::map<std::string, std::string> environment;  // added to the step's
    };
    // Values go in by position: compressed, sourceMap, charset, warnings, frameworks, environment.
    // Those left out at the end keep their defaults, so "false, true" after the output means
    // expanded CSS with a map and a charset.
    const std::vector<Case> cases{
        {"expanded, warnings, @debug, non-ASCII", "src/main.scss", "main.css"},
        {"expanded with a map", "src/main.scss", "main.css", false, true},
        {"compressed with a map", "src/main.scss", "main.css", true, true},
        {"compressed without a charset", "src/main.scss", "main.css", true, false, false},
        {"expanded with a map, no charset", "src/main.scss", "main.css", false, true, false},
        {"quiet", "src/main.scss", "main.css", false, false, true, 2},
        {"repeated deprecations", "src/many.scss", "many.css"},
        {"an empty file", "src/empty.scss", "empty.css"},
        {"an empty file with a map", "src/empty.scss", "empty.css", false, true},
        {"the indented syntax", "src/indented.sass", "indented.css", false, true},
        {"an error in the file", "src/broken.scss", "broken.css", false, true},
        {"a partial in a subfolder", "src/nested.scss", "deep.css", true, true},
        {"load paths, library warnings quiet", "src/uses.scss", "uses.css", false, true, true, std::nullopt,
         {(root / "lib").string()}},
        {"load paths, every warning", "src/uses.scss", "uses.css", false, false, true, 0,
         {(root / "lib").string()}},
        {"folders and outputs whose names need escaping", "caf\xc3\xa9 folder/main.scss", "my main.css", false,
         true},
        {"load paths from the environment", "src/uses.scss", "uses.css", false, false, true, std::nullopt, {},
         {{"SASS_PATH", (root / "lib").string() + ":" + (root / "node_modules").string()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share output names: a main.css.map left by a case with a map would still be there
        // for the next one without.
        fs::remove_all(root / "out");
        fs::remove_all(root / "hand");
        SassEngine::Options o = options(c.input, fs::path("out") / c.output);
        o.compressed = c.compressed;
        o.sourceMap = c.sourceMap;
        o.emitCharset = c.charset;
        o.sassWarningStyle = c.warnings;
        o.frameworkPaths = c.frameworks;
        SassCompileRequest r = request(o);
        // insert leaves a name the step has already set as it is. The environment is part of what
        // compilerFor matches on, so a case that changes it does not run in the compiler of the
        // cases before.
        r.environment.insert(c.environment.begin(), c.environment.end());

        const std::optional<ToolRunner::Result> warm = SassEngine::compileWarm(host, r, o.outputPath);
        // An empty result means the warm compiler gave up. The step would then turn to the command
        // line, but here it counts as a failure, as the comparison would show nothing about the
        // warm compiler.
        ASSERT_TRUE(warm.has_value());
        const ToolRunner::Result hand = byHand(r, (root / "hand" / c.output).string());
        EXPECT_EQ(warm->terminationStatus, hand.terminationStatus);
        EXPECT_EQ(warm->standardError, hand.standardError);
        // The map is looked for even when none was asked for: both folders must then lack it.
        for (const std::string& name : {c.output, c.output + ".map"}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(fs::exists(root / "out" / name), fs::exists(root / "hand" / name));
            if (fs::exists(root / "hand" / name)) {
                EXPECT_EQ(readAll(root / "out" / name), readAll(root / "hand" / name));
            }
        }
        // The comparison above would pass if neither side wrote a map, so this pins down when one
        // has to exist: it was asked for and the compile succeeded. The broken file asks for one
        // and must not get it.
        EXPECT_EQ(fs::exists(root / "hand" / (c.output + ".map")), c.sourceMap && hand.terminationStatus == 0);
    }
}

// The twelve inputs all lie in src/ and are compiled with the same options. The first thread to
// get the host's mutex starts the compiler, and the others find it in compilerFor, though the
// limit of 2 would allow a second.
TEST_F(SassWarmCompileTest, OneCompilerRunsManyCompilationsAtOnce) {
    std::vector<SassCompileRequest> requests;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i);
        writeAll(root / "src" / (name + ".scss"), ".c" + std::to_string(i) + " { w: " + std::to_string(i) + "px; }\n");
        SassEngine::Options o =
            options(fs::path("src") / (name + ".scss"), fs::path("out") / (name + ".css"));
        requests.push_back(request(o));
    }
    // Sized before the threads start, so that each writes an element of its own and no lock is
    // needed.
    std::vector<std::optional<ToolRunner::Result>> results(requests.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < requests.size(); ++i)
        threads.emplace_back(
            [&, i] { results[i] = SassEngine::compileWarm(host, requests[i], requests[i].outputPath); });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        ASSERT_TRUE(results[i].has_value()) << i;
        EXPECT_EQ(readAll(requests[i].outputPath),
                  ".c" + std::to_string(i) + " {\n  w: " + std::to_string(i) + "px;\n}\n");
    }
    EXPECT_EQ(host.compilerPids().size(), 1u);
}

// SIGSTOP leaves the process and its socket in place, so the reader sees no closed connection and
// it is the time limit that ends the compile. SIGKILL also works on a stopped process, so the host
// can still get rid of it.
TEST_F(SassWarmCompileTest, ACompilerThatStopsAnsweringIsEndedAtTheTimeLimitAndReplaced) {
    writeAll(root / "src/a.scss", ".a { b: c; }\n");
    SassEngine::Options o = options("src/a.scss", "out/a.css");
    SassCompileRequest r = request(o);
    ASSERT_TRUE(SassEngine::compileWarm(host, r, o.outputPath));
    const std::vector<int> before = host.compilerPids();
    ASSERT_EQ(before.size(), 1u);

    ::kill(before[0], SIGSTOP);
    r.timeLimit = 1s;
    EXPECT_FALSE(SassEngine::compileWarm(host, r, o.outputPath));
    // endLocked takes the compiler off the list before compile() returns, whether or not the
    // process is gone by then.
    EXPECT_TRUE(host.compilerPids().empty());

    r.timeLimit = ToolRunner::defaultTimeLimit;
    // The file from the first compile would satisfy the check below by itself.
    fs::remove(o.outputPath);
    ASSERT_TRUE(SassEngine::compileWarm(host, r, o.outputPath));
    EXPECT_EQ(readAll(o.outputPath), ".a {\n  b: c;\n}\n");
    ASSERT_EQ(host.compilerPids().size(), 1u);
    EXPECT_NE(host.compilerPids()[0], before[0]);
}

// Through the step and the process-wide compilers.
class SassWarmStepTest : public SassWarmCompileTest {};

TEST_F(SassWarmStepTest, AFileWhoseCompilerIsKilledIsBuiltAgainWithTheCommandLine) {
    SassCompilerHost* shared = SassCompilerHost::shared();
    if (!shared) GTEST_SKIP() << "warm tools are off";
    writeAll(root / "src/_part.scss", ".p { margin: 0 auto; }\n");
    writeAll(root / "src/main.scss", "@use \"part\";\n.a { b: c; }\n");
    SassEngine::Options o = options("src/main.scss", "out/main.css");
    o.sourceMap = true;
    const SassCompileRequest r = request(o);
    // This build supplies the expected files and leaves a warm compiler behind for the signals
    // below.
    ASSERT_EQ(SassEngine::runDartSassBlocking(r).resultType, LPCompilerResultType::success);
    const std::string expected = readAll(o.outputPath);
    const std::string expectedMap = readAll(o.outputPath + ".map");
    // The list does not say which compiler serves this folder, so all of them are stopped and
    // killed.
    const std::vector<int> compilers = shared->compilerPids();
    ASSERT_FALSE(compilers.empty());

    // Stopped, then killed while the build is under way: whichever way the
    // kill falls, the file is built and its output is right.
    for (int pid : compilers) ::kill(pid, SIGSTOP);
    fs::remove(o.outputPath);
    fs::remove(o.outputPath + ".map");
    // The delay gives the build time to hand its request to a stopped compiler, which cannot
    // answer it before the kill.
    std::thread killer([&] {
        std::this_thread::sleep_for(200ms);
        for (int pid : compilers) ::kill(pid, SIGKILL);
    });
    const EngineOutcome outcome = SassEngine::runDartSassBlocking(r);
    killer.join();
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::success);
    EXPECT_EQ(readAll(o.outputPath), expected);
    EXPECT_EQ(readAll(o.outputPath + ".map"), expectedMap);
    // A name that begins with a dot would be a staged file left behind by the warm attempt or by
    // the command line after it.
    EXPECT_TRUE(testing::dotFilesIn(root / "out").empty());
}

// A chain's staged output is written by the compile itself, as the command
// line writes that name, whether the warm compiler answers or is killed on
// the way (the command line then builds it); a file with an error leaves
// nothing there. No other staged file stays behind.
TEST_F(SassWarmStepTest, AChainsStagedOutputIsWrittenAsTheCommandLineWritesThatName) {
    SassCompilerHost* shared = SassCompilerHost::shared();
    if (!shared) GTEST_SKIP() << "warm tools are off";
    writeAll(root / "src/_part.scss", ".p { margin: 0 auto; }\n");
    fs::create_directories(root / "out");
    const StagedOutput chain((root / "out/main.css").string(), ".pelorin-tmp.css");
    SassEngine::Options o = options("src/main.scss", "out/main.css");
    o.outputPath = chain.stagedPath();
    o.sourceMap = true;
    SassCompileRequest r = request(o);
    r.outputIsStaged = true;
    const std::string& css = chain.stagedPath();
    const std::string map = chain.stagedMapPath();

    struct Case {
        const char* name;
        const char* text;
        bool killCompilers;
    };
    // The order matters: the first case leaves a compiler running for the second to stop and kill.
    const std::vector<Case> cases = {
        {"answered warm", "@use \"part\";\n.a { b: c; }\n", false},
        {"compilers killed", "@use \"part\";\n.k { b: c; }\n", true},
        {"an error", "@use \"part\";\n.a { b: ; }\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(root / "src/main.scss", c.text);
        // Written under the staged name itself, since the file's name also goes into the map and
        // into the comment that points to it; another name would make the results differ. Both
        // files are removed before the step runs, so what is found afterwards is the step's own.
        const ToolRunner::Result hand = byHand(r, css);
        const bool built = hand.terminationStatus == 0;
        const std::string expected = built ? readAll(css) : "";
        const std::string expectedMap = built ? readAll(map) : "";
        fs::remove(css);
        fs::remove(map);

        // Declared outside the branch so that it can be joined after the build. In the cases that
        // kill nothing it stays without a thread, which is why joinable() is asked first.
        std::thread killer;
        const std::vector<int> compilers = shared->compilerPids();
        if (c.killCompilers) {
            ASSERT_FALSE(compilers.empty());
            for (int pid : compilers) ::kill(pid, SIGSTOP);
            killer = std::thread([&] {
                std::this_thread::sleep_for(200ms);
                for (int pid : compilers) ::kill(pid, SIGKILL);
            });
        }
        const EngineOutcome outcome = testing::awaitOutcome(SassEngine::runDartSass(r));
        if (killer.joinable()) killer.join();
        // The run by hand decides what is expected: if it failed, the step must report an error
        // and leave neither file; if it succeeded, both must exist.
        EXPECT_EQ(outcome.resultType == LPCompilerResultType::error, !built);
        EXPECT_EQ(fs::exists(css), built);
        EXPECT_EQ(fs::exists(map), built);
        if (built) {
            EXPECT_EQ(readAll(css), expected);
            EXPECT_EQ(readAll(map), expectedMap);
        }
        std::vector<std::string> others = testing::dotFilesIn(root / "out");
        // The chain's own two names are taken out, so a dot file that remains was left behind by
        // the compile.
        std::erase(others, fs::path(css).filename().string());
        std::erase(others, fs::path(map).filename().string());
        EXPECT_TRUE(others.empty()) << others.front();
        fs::remove(css);
        fs::remove(map);
    }
}

// A file the compiler cannot open (gone since it was saved, or named with
// bytes that are not UTF-8) fails with what the command line says of it.
TEST_F(SassWarmStepTest, AFileThatCannotBeOpenedFailsAsOnTheCommandLine) {
    if (!SassCompilerHost::shared()) GTEST_SKIP() << "warm tools are off";
    writeAll(root / "src/a.scss", ".a { b: c; }\n");
    // The compiler is warm before the failing compiles.
    ASSERT_EQ(SassEngine::runDartSassBlocking(request(options("src/a.scss", "out/a.css"))).resultType,
              LPCompilerResultType::success);
    // The bytes 0xff and 0xfe occur nowhere in UTF-8, so this file exists on disk under a name
    // that cannot be passed on as valid text.
    writeAll(root / "src/\xff\xfe.scss", ".n { b: c; }\n");
    const std::vector<std::pair<const char*, fs::path>> cases{
        {"a file that is gone", "src/gone.scss"},
        {"a name that is not UTF-8", "src/\xff\xfe.scss"},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        const SassCompileRequest r = request(options(input, "out/n.css"));
        // Passing the run by hand through outcomeFor puts both sides in the form the step reports,
        // so that their messages can be compared directly.
        const EngineOutcome hand =
            SassEngine::outcomeFor(byHand(r, (root / "hand/n.css").string()), root.string());
        const EngineOutcome outcome = SassEngine::runDartSassBlocking(r);
        EXPECT_EQ(outcome.resultType, LPCompilerResultType::error);
        EXPECT_EQ(outcome.messages, hand.messages);
        ASSERT_FALSE(outcome.messages.empty());
        // Equal messages would also be found if both sides held the general text for an unknown
        // error, so that text is ruled out on its own.
        EXPECT_NE(outcome.messages[0], "Dart Sass failed because an unknown error occurred.");
    }
}

// Once, whether warm or on the command line: a compile that ran out of its
// time limit warm is not run again on the command line.
TEST_F(SassWarmStepTest, AFileThatNeverFinishesEndsOnItsTimeLimitAsOnTheCommandLine) {
    writeAll(root / "src/loop.scss", "$i: 0;\n@while true { $i: $i + 1; }\n");
    SassEngine::Options o = options("src/loop.scss", "out/loop.css");
    SassCompileRequest r = request(o);
    r.timeLimit = 2s;
    const auto began = std::chrono::steady_clock::now();
    const EngineOutcome outcome = SassEngine::runDartSassBlocking(r);
    // With a limit of 2 seconds, a second run on the command line would bring the total to at
    // least 4, so staying below that shows the file was tried once.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2 * r.timeLimit);
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::error);
    EXPECT_EQ(outcome.messages.at(0), ToolRunner::Failure::timedOut("sass", r.timeLimit, {}).errorDescription());
    EXPECT_FALSE(fs::exists(o.outputPath));
}

// A stop ends the compile and the compiler it ran in; nothing is written.
TEST_F(SassWarmCompileTest, AStopEndsTheCompileAndItsCompiler) {
    writeAll(root / "src/loop.scss", "$i: 0;\n@while true { $i: $i + 1; }\n");
    SassEngine::Options o = options("src/loop.scss", "out/loop.css");
    SassCompileRequest r = request(o);
    std::stop_source stop;
    r.stop = stop.get_token();
    auto compiling = std::async(std::launch::async, [&] {
        // Starts as true, so that the false expected below has to be written by the compile: a
        // stop must not be reported as a time limit.
        bool timedOut = true;
        std::optional<ToolRunner::Result> result = SassEngine::compileWarm(host, r, o.outputPath, &timedOut);
        return std::make_pair(result.has_value(), timedOut);
    });
    // compile() holds the host's mutex from starting the compiler until its own entry is
    // registered, so a compiler seen here already has this compilation pending when the stop
    // comes.
    ASSERT_TRUE(pelorin::testing::eventually([&] { return !host.compilerPids().empty(); }));
    const std::vector<int> compilers = host.compilerPids();
    stop.request_stop();
    ASSERT_EQ(compiling.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(compiling.get(), std::make_pair(false, false));
    EXPECT_TRUE(host.compilerPids().empty());
    // compile() can return as soon as the kill is sent, so the processes are given a little time
    // to go.
    for (int compiler : compilers) EXPECT_TRUE(pelorin::testing::endsSoon(compiler));
    EXPECT_FALSE(fs::exists(o.outputPath));
}

// A project's folder is left by the compilers that worked in it.
TEST_F(SassWarmCompileTest, CompilersBelowAFolderEndWhenAskedAndOthersStay) {
    writeAll(root / "one/a.scss", ".a { b: c; }\n");
    writeAll(root / "two/a.scss", ".a { b: c; }\n");
    // Two working folders need two compilers, which just fits the host's limit; with a lower one
    // the second compile would end the first compiler to make room.
    for (const char* folder : {"one", "two"}) {
        SassEngine::Options o = options(fs::path(folder) / "a.scss", fs::path(folder) / "a.css");
        ASSERT_TRUE(SassEngine::compileWarm(host, request(o), o.outputPath));
    }
    ASSERT_EQ(host.compilerPids().size(), 2u);
    host.endCompilersBelow((root / "one").string());
    ASSERT_EQ(host.compilerPids().size(), 1u);
    // The working folder of the remaining process shows which compiler stayed. The link in /proc
    // holds a resolved path, so the expected folder is made canonical. If the link cannot be read,
    // read_symlink gives an empty path and the check fails instead of throwing.
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(host.compilerPids()[0]) + "/cwd", ec),
              fs::canonical(root / "two"));
}

}  // namespace
}  // namespace pelorin
