// The JSON step on real files in a private folder.
#include "pipeline/JsonEngine.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;

// Runs a task to its end from a test body: start hands over a callback that stores the result, and
// the main loop is turned until the result is there. After 30 seconds without one the expectation
// fails and a default-constructed T comes back, so T needs a default constructor and the test goes
// on instead of hanging.
template <class T>
T runTask(Task<T> task) {
    std::optional<T> value;
    task.start([&](T v) { value = std::move(v); });
    EXPECT_TRUE(runLoopUntil([&] { return value.has_value(); }, std::chrono::seconds(30)));
    return value.value_or(T{});
}

class JsonEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tempFolder_.path();
        fs::create_directories(root_);
    }
    void TearDown() override { tempFolder_.remove(); }

    std::string path(const std::string& name) { return (root_ / name).string(); }
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before a compilation can read it.
    void write(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
    // A file that cannot be opened reads as an empty string here, so a test that cares whether the
    // file exists has to ask fs::exists as well.
    std::string read(const std::string& name) {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Takes names relative to the private folder. The style is a raw number cast to the enum: in
    // the cases below 1 gives minified text and 0 gives pretty text.
    EngineOutcome compile(const std::string& in, const std::string& out, std::int64_t style, bool order,
                          JsonEngine::WillReplaceFile hook = {}) {
        return runTask(JsonEngine::compile(path(in), path(out), static_cast<JSONOutputStyle>(style), order,
                                           std::move(hook)));
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-json"};
    fs::path root_;
};

TEST_F(JsonEngineTest, WritesTheStyleAndOrderAsked) {
    struct Case {
        const char* name;
        std::string source;
        std::int64_t style;
        bool order;
        std::string output;
    };
    // Pretty output indents by two spaces, puts a space on both sides of the colon and keeps an
    // empty object as {}. A slash in a string comes out as \/. Numbers must come back digit for
    // digit: 1E+2 and 0.10 would change if they passed through a double, and 18446744073709551615
    // is 2^64 - 1, one more than which no longer fits 64 bits.
    const std::vector<Case> cases = {
        {"minified, source order", R"({"b": 1, "a": [true, null, "x/y"]})", 1, false,
         R"({"b":1,"a":[true,null,"x\/y"]})"},
        {"minified, sorted", R"({"b": 1, "a": {"d": 2, "c": 3}})", 1, true, R"({"a":{"c":3,"d":2},"b":1})"},
        {"pretty", R"({"b":[1,2],"a":{}})", 0, false, "{\n  \"b\" : [\n    1,\n    2\n  ],\n  \"a\" : {}\n}"},
        {"a lone number", "42", 1, false, "42"},
        {"a lone string", "\"a\\nb\"", 1, false, "\"a\\nb\""},
        {"numbers keep the digits they were written with", "[1.0, 2.5, -3, 1E+2, 0.10]", 1, false,
         "[1.0,2.5,-3,1E+2,0.10]"},
        {"integers beyond 64 bits", R"({"big": 12345678901234567890123, "low": -98765432109876543210})", 1, false,
         R"({"big":12345678901234567890123,"low":-98765432109876543210})"},
        {"the largest unsigned and smallest signed 64-bit integers", "[18446744073709551615,-9223372036854775808]", 1,
         false, "[18446744073709551615,-9223372036854775808]"},
        {"more digits than a double holds, pretty", "[0.1000000000000000055511151231257827, 2.50e-320]", 0, false,
         "[\n  0.1000000000000000055511151231257827,\n  2.50e-320\n]"},
        {"a key met twice keeps its first place and its last value", R"({"a":1,"b":2,"a":3})", 1, false,
         R"({"a":3,"b":2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("in.json", c.source);
        // Without this, a compilation that wrote nothing could be judged by the output of the case
        // before it.
        fs::remove(path("out.json"));
        EngineOutcome outcome = compile("in.json", "out.json", c.style, c.order);
        EXPECT_EQ(outcome.resultType, LPCompilerResultType::success);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{"Compiled successfully."});
        EXPECT_EQ(read("out.json"), c.output);
    }
}

// Nesting deeper than a thread's stack could follow by recursion (minified:
// pretty output of such a document would be gigabytes of indentation).
TEST_F(JsonEngineTest, DeeplyNestedDocumentsAreWrittenWhole) {
    constexpr std::size_t depth = 200000;
    // The text is already minified and its one object has a single key, so neither style nor key
    // order can change it and the result must equal the source.
    const std::string source = std::string(depth, '[') + "{\"k\":7}" + std::string(depth, ']');
    const std::optional<std::string> text = JsonEngine::reformat(source, true, true);
    ASSERT_TRUE(text.has_value());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 400007
    // characters each.
    EXPECT_TRUE(*text == source);
}

TEST_F(JsonEngineTest, FailuresLeaveTheLastGoodOutput) {
    struct Case {
        const char* name;
        std::string source;
        std::string messageStart;
    };
    const std::vector<Case> cases = {
        {"empty", "", "Compiling failed because this file contains no data."},
        {"invalid", "{\"a\":", "Compiling failed because the file contains invalid JSON. Details: parse error at line 1"},
    };
    // Each case starts with an output already in place; a failure must neither touch it nor call
    // the hook that announces a replacement.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("in.json", c.source);
        write("out.json", "previous");
        bool told = false;
        EngineOutcome outcome =
            compile("in.json", "out.json", 1, false, [&](const std::string&) { told = true; });
        EXPECT_EQ(outcome.resultType, LPCompilerResultType::error);
        // An assertion, because the next check indexes the first message.
        ASSERT_EQ(outcome.messages.size(), 1u);
        // rfind with position 0 can match at the very start alone, so this is a prefix test. The
        // parser's own details after the prefix are left open.
        EXPECT_EQ(outcome.messages[0].rfind(c.messageStart, 0), 0u) << outcome.messages[0];
        EXPECT_EQ(read("out.json"), "previous");
        EXPECT_FALSE(told);
    }
}

TEST_F(JsonEngineTest, ReplacingAnOutputTellsTheCompilerFirstAndKeepsItsMode) {
    write("in.json", "[1]");
    write("out.json", "old");
    // Set explicitly, so that the mode compared at the end does not depend on the umask of whoever
    // runs the test.
    fs::permissions(path("out.json"), fs::perms(0640));
    std::string toldAbout;
    EngineOutcome outcome = compile("in.json", "out.json", 1, false, [&](const std::string& p) {
        toldAbout = p;
        // The old output is still whole while the compiler is told.
        EXPECT_EQ(read("out.json"), "old");
    });
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::success);
    EXPECT_EQ(toldAbout, path("out.json"));
    EXPECT_EQ(read("out.json"), "[1]");
    EXPECT_EQ(fs::status(path("out.json")).permissions() & fs::perms::all, fs::perms(0640));
}

TEST_F(JsonEngineTest, AnOutputWithoutExtensionIsAFileInItsFolder) {
    write("in.json", "{}");
    // Neither made nor made/later exists yet, so the step has to create both, and must take the
    // last component for a file name although it has no extension.
    EngineOutcome outcome = compile("in.json", "made/later/output", 1, false);
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::success);
    EXPECT_TRUE(fs::is_regular_file(path("made/later/output")));
    EXPECT_EQ(read("made/later/output"), "{}");
}

TEST_F(JsonEngineTest, AFolderAtTheOutputPathIsNeverReplaced) {
    write("in.json", "{}");
    // The inner folder makes out.json a folder with content, whose survival is checked below.
    fs::create_directories(path("out.json/keep"));
    EngineOutcome outcome = compile("in.json", "out.json", 1, false);
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::error);
    EXPECT_TRUE(fs::is_directory(path("out.json/keep")));
}

TEST_F(JsonEngineTest, ANamedPipeIsNotReadAsInput) {
    // Opening a pipe for reading normally blocks until a writer opens it, and here none does; a
    // step that opened it that way would run into the time limit of runTask.
    ASSERT_EQ(::mkfifo(path("in.json").c_str(), 0600), 0);
    EngineOutcome outcome = compile("in.json", "out.json", 1, false);
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::error);
    EXPECT_FALSE(fs::exists(path("out.json")));
}

}  // namespace
}  // namespace pelorin::testing
