/*
 * Checks two things about the PNG, JPEG and GIF engines: the exact command lines they build from
 * stored settings, and what happens to real image files when those command lines run. The first
 * test only compares argument vectors and starts no process. The fixture tests write a small image
 * into a temporary folder, pair a tool request with a matching step, and pass both to an engine's
 * optimize. The task it returns is started and awaited on the event loop, after which the outcome
 * and the files on disk are compared.
 */
#include "pipeline/PngEngine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/EngineTesting.h"
#include "pipeline/GifEngine.h"
#include "pipeline/ImageFixtures.h"
#include "pipeline/JpegEngine.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::writeAll;

// The task delivers its outcome through a callback, so the loop is run until that callback has
// filled the optional. After 60 seconds the expectation fails and a default outcome is returned,
// which lets the calling test go on to its own checks instead of throwing on an empty optional.
ImageOptimizationOutcome awaitImage(Task<ImageOptimizationOutcome> task) {
    std::optional<ImageOptimizationOutcome> outcome;
    task.start([&](ImageOptimizationOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(testing::runLoopUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    return outcome.value_or(ImageOptimizationOutcome{});
}

// Equal in and out paths describe a step that works in place; different ones describe a step with
// a separate output.
ResolvedStep step(const EngineID& engine, const std::string& in, const std::string& out) {
    return ResolvedStep{PipelineStep{engine}, engine.descriptor(), in, out, {}};
}

TEST(EngineRasterArguments, FollowTheFileSettings) {
    using V = std::vector<std::string>;
    struct PNGCase {
        std::optional<std::int64_t> type, quality;
        V expected;
    };
    // Type 2 selects OptiPNG, whose arguments carry the output path and ignore the quality: 50
    // appears nowhere. The other types, and an unset one, give the pngquant form, which writes to
    // standard output, so /o/a.png is absent. There the quality becomes the upper bound, held
    // between 1 and 100: 0 and -4 give 0-1, 180 gives 0-100, and an unset quality gives 0-100.
    for (const PNGCase& c : std::vector<PNGCase>{
             {2,
              50,
              {"-out", "/o/a.png", "-strip", "all", "-o3", "-force", "-clobber", "-silent", "-fix", "--",
               "/i/a.png"}},
             {std::nullopt,
              std::nullopt,
              {"--output", "-", "--quality=0-100", "--strip", "--speed=1", "--", "/i/a.png"}},
             {0, 0, {"--output", "-", "--quality=0-1", "--strip", "--speed=1", "--", "/i/a.png"}},
             {3, -4, {"--output", "-", "--quality=0-1", "--strip", "--speed=1", "--", "/i/a.png"}},
             {1, 80, {"--output", "-", "--quality=0-80", "--strip", "--speed=1", "--", "/i/a.png"}},
             {1, 180, {"--output", "-", "--quality=0-100", "--strip", "--speed=1", "--", "/i/a.png"}}})
        EXPECT_EQ(PngEngine::arguments(c.type, c.quality, "/i/a.png", "/o/a.png"), c.expected);

    const V strips{"--strip-com", "--strip-exif", "--strip-iptc", "--strip-xmp"};
    // Builds an expected jpegoptim command line around the two places that vary. Vectors are
    // compared element by element, so the size limit must come before the strip options and the
    // format after them.
    auto jpeg = [&](V middle, V format) {
        V a{"-q", "-f", "--threshold=0"};
        a.insert(a.end(), middle.begin(), middle.end());
        a.insert(a.end(), strips.begin(), strips.end());
        a.insert(a.end(), format.begin(), format.end());
        a.insert(a.end(), {"--stdout", "--", "/i/a.jpg"});
        return a;
    };
    struct JPEGCase {
        std::optional<std::int64_t> quality, format;
        V expected;
    };
    // A quality of 100 or more, or none, adds no --max and so keeps the compression lossless; 0 is
    // raised to 1. Only formats 1 and 2 add an option, and 0, 3 and unset leave the file's own
    // format alone.
    for (const JPEGCase& c : std::vector<JPEGCase>{{std::nullopt, std::nullopt, jpeg({}, {})},
                                                   {100, 0, jpeg({}, {})},
                                                   {120, 3, jpeg({}, {})},
                                                   {99, 2, jpeg({"--max=99"}, {"--all-progressive"})},
                                                   {80, 1, jpeg({"--max=80"}, {"--all-normal"})},
                                                   {0, std::nullopt, jpeg({"--max=1"}, {})}})
        EXPECT_EQ(JpegEngine::arguments(c.quality, c.format, "/i/a.jpg"), c.expected);

    EXPECT_EQ(GifEngine::arguments("/i/a.gif"),
              (V{"-o", "-", "-O3", "--careful", "--no-comments", "--no-names", "--same-delay",
                 "--same-loopcount", "--no-warnings", "--", "/i/a.gif"}));
}

class EngineRasterRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = tempFolder_.path();
        fs::create_directories(folder_);
    }
    void TearDown() override { tempFolder_.remove(); }
    // The working directory is the image folder, which is what lets a relative name such as
    // "-a.png" be found.
    ToolRunner::Request request(const std::string& executable, std::vector<std::string> arguments) const {
        ToolRunner::Request r;
        r.executablePath = executable;
        r.arguments = std::move(arguments);
        r.workingDirectory = folder_.string();
        r.environment = {{"PATH", "/usr/bin:/bin"}};
        r.outputFolderToCreate = folder_.string();
        return r;
    }
    pelorin::testing::TempFolder tempFolder_{"pelorin-engine-raster"};
    fs::path folder_;
};

TEST_F(EngineRasterRunTest, EachToolOptimisesAFileNamedLikeAnOptionInPlace) {
    // The tools start in the image's folder with a relative name that
    // begins with "-": it must reach each tool as a file.
    struct Restore {
        // The old directory is captured before the test changes it. The destructor runs at the end
        // of the test body, also when an ASSERT returns early, and therefore before TearDown
        // removes the folder the process would otherwise still be standing in.
        fs::path cwd = fs::current_path();
        ~Restore() { fs::current_path(cwd); }
    } restore;
    fs::current_path(folder_);
    ASSERT_TRUE(testing::writePNG("-a.png", 48, 32, true));
    ASSERT_TRUE(testing::writeJPEG("-a.jpg", 48, 32, false));
    writeAll(folder_ / "-a.gif", testing::gifBytes(48, 32, 2));
    struct Case {
        const char* file;
        std::function<Task<ImageOptimizationOutcome>(const std::string&)> run;
    };
    // The cases run in order and the two PNG ones share a file, so pngquant gets what OptiPNG has
    // already made smaller.
    const std::vector<Case> cases{
        {"-a.png",
         [&](const std::string& f) {
             return PngEngine::optimize(
                 request(PngEngine::pathToOptiPNG(), PngEngine::arguments(2, 100, f, f)),
                 step(EngineID::optiPNG, f, f));
         }},
        {"-a.png",
         [&](const std::string& f) {
             // The step keeps the optiPNG engine ID here too; only the executable and the type
             // value 0 differ from the case above.
             return PngEngine::optimize(
                 request(PngEngine::pathToPNGQuant(), PngEngine::arguments(0, 100, f, f)),
                 step(EngineID::optiPNG, f, f));
         }},
        {"-a.jpg",
         [&](const std::string& f) {
             return JpegEngine::optimize(
                 request(JpegEngine::pathToJPEGOptim(), JpegEngine::arguments(std::nullopt, 2, f)),
                 step(EngineID::jpegOptim, f, f));
         }},
        {"-a.gif",
         [&](const std::string& f) {
             return GifEngine::optimize(request(GifEngine::pathToGifsicle(), GifEngine::arguments(f)),
                                        step(EngineID::gifsicle, f, f));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Measured inside the loop, so each tool has to improve on the file as the previous case
        // left it.
        const auto before = fs::file_size(folder_ / c.file);
        ImageOptimizationOutcome result = awaitImage(c.run(c.file));
        EXPECT_EQ(result.outcome.resultType, LPCompilerResultType::success) << result.outcome.messages.at(0);
        EXPECT_LT(fs::file_size(folder_ / c.file), before);
        EXPECT_EQ(result.newSize, static_cast<std::int64_t>(fs::file_size(folder_ / c.file)));
        EXPECT_TRUE(testing::decodeImage(folder_ / c.file, folder_));
    }
    // jpegoptim was asked for a progressive JPEG.
    EXPECT_EQ(testing::isProgressiveJPEG(folder_ / "-a.jpg"), std::optional<bool>(true));
}

TEST_F(EngineRasterRunTest, AToolKilledHalfWayLeavesTheImageAsItWas) {
    ASSERT_TRUE(testing::writePNG(folder_ / "a.png", 48, 32, false));
    const std::string original = readAll(folder_ / "a.png");
    const std::string in = (folder_ / "a.png").string();
    const fs::path tool = folder_ / "optipng";
    // This script looks for the word after -out, runs the real optipng with the same arguments,
    // cuts the written file to 50 bytes and then kills itself. The engine thus meets a damaged
    // output and a death by signal together. The temporary stream is closed at the end of the
    // statement, so the script is complete before it is launched.
    std::ofstream(tool)
        << "#!/bin/sh\nout=; prev=\nfor a in \"$@\"; do [ \"$prev\" = -out ] && out=$a; prev=$a; done\n"
           "/usr/bin/optipng \"$@\"\n[ -n \"$out\" ] && truncate -s 50 \"$out\"\nkill -KILL $$\n";
    fs::permissions(tool, fs::perms::owner_all);
    ImageOptimizationOutcome result = awaitImage(PngEngine::optimize(
        request(tool.string(), PngEngine::arguments(2, 100, in, in)), step(EngineID::optiPNG, in, in)));
    EXPECT_EQ(result.outcome.resultType, LPCompilerResultType::error);
    EXPECT_EQ(
        result.outcome.messages,
        std::vector<std::string>{"PNG Optimizer: OptiPNG was stopped before it finished (signal 9), so the "
                                 "original image was kept."});
    // EXPECT_TRUE on the comparison keeps the raw image bytes out of a failure message.
    EXPECT_TRUE(readAll(folder_ / "a.png") == original);
    // A run that fails must also clear away its partial output, recognised here by ".tmp-" in the
    // name.
    for (const auto& e : fs::directory_iterator(folder_))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(EngineRasterRunTest, OptiPNGFailingOnAnotherOutputCopiesTheOriginalThereWithAWarning) {
    // The PNG signature is genuine but no valid chunk follows it, so the file looks like a PNG and
    // still cannot be optimised.
    writeAll(folder_ / "bad.png", "\x89PNG\r\n\x1a\nnot really");
    const std::string in = (folder_ / "bad.png").string();
    const std::string out = (folder_ / "out/bad.png").string();
    ImageOptimizationOutcome result = awaitImage(
        PngEngine::optimize(request(PngEngine::pathToOptiPNG(), PngEngine::arguments(2, 100, in, out)),
                            step(EngineID::optiPNG, in, out)));
    EXPECT_EQ(result.outcome.resultType, LPCompilerResultType::warning) << result.outcome.messages.at(0);
    EXPECT_TRUE(readAll(out) == readAll(in));
    // In place the damaged image is an error, and stays as it is.
    ImageOptimizationOutcome inPlace = awaitImage(
        PngEngine::optimize(request(PngEngine::pathToOptiPNG(), PngEngine::arguments(2, 100, in, in)),
                            step(EngineID::optiPNG, in, in)));
    EXPECT_EQ(inPlace.outcome.resultType, LPCompilerResultType::error);
    // Input and output are the same path now, so the bytes are compared with the literal written
    // at the start.
    EXPECT_EQ(readAll(in), std::string("\x89PNG\r\n\x1a\nnot really"));
}

}  // namespace
}  // namespace pelorin
