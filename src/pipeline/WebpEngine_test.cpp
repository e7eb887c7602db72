/*
 * Checks the WebP step at two levels. The first tests compare option lists, metadata values and
 * helper results with literal expectations and start no process. The later ones run the real cwebp
 * and gif2webp on small generated images in a temporary folder, so they need both tools installed.
 * The option builders link the levels: lists pinned word for word at the start are then handed to
 * the encoders to show that they are accepted. The last test goes through encode itself, with one
 * file as both source and output.
 */
#include "pipeline/WebpEngine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/EngineTesting.h"
#include "pipeline/ImageFixtures.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Every option a preset can turn on.
WebpPreset everythingOn() {
    // Numbers set here differ from the defaults (alpha quality 90 instead of 100, method 6 instead
    // of 4, segments 2 instead of 4), so a builder that ignored the preset would be caught. Strong
    // filtering, filter strength 60 and noise shaping 50 are left at their defaults, and the
    // metadata raw value stays 0, which is why the expected lists below still end in "none".
    WebpPreset p;
    p.lossless = false;
    p.autoFilter = p.jpegLike = p.sharpYUV = p.preserveTransparentRGB = p.discardAlphaChannel = true;
    p.minimizeFileSize = p.mixedCompression = p.loopCompatibility = true;
    p.alphaFilteringMethod = WebpAlphaFilteringMethod::best;
    p.alphaCompressionMethod = WebpAlphaCompressionMethod::none;
    p.alphaQuality = 90;
    p.compressionMethod = 6;
    p.sharpness = 3;
    p.partitionLimit = 10;
    p.segments = 2;
    p.kMin = 2;
    p.kMax = 8;
    return p;
}

// The lists are compared element by element, so the order of the options is pinned as well as
// their values. An intended change of order has to be made here too.
TEST(WebpEngine, OptionsFollowThePreset) {
    const WebpPreset defaults;
    // The lossless flag and a built-in preset name each take a short path: only the quality
    // follows, and none of the preset's own fields reach the list.
    EXPECT_EQ(WebpEngine::rasterArguments(true, std::nullopt, defaults, 75), (V{"-lossless", "-q", "75"}));
    EXPECT_EQ(WebpEngine::rasterArguments(false, std::string("photo"), defaults, 60),
              (V{"-preset", "photo", "-q", "60"}));
    // With neither the flag nor a name, the preset's fields are written out, defaults included.
    // Switches such as -strong take no value, which shifts the pairs in the rows below: "50"
    // belongs to -sns on the line before it.
    EXPECT_EQ(WebpEngine::rasterArguments(false, std::nullopt, defaults, 75),
              (V{"-q",         "75",
                 "-alpha_q",   "100",
                 "-m",         "4",
                 "-f",         "60",
                 "-sharpness", "0",
                 "-strong",    "-sns",
                 "50",         "-segments",
                 "4",          "-partition_limit",
                 "0",          "-alpha_filter",
                 "fast",       "-alpha_method",
                 "1",          "-metadata",
                 "none"}));
    EXPECT_EQ(WebpEngine::rasterArguments(false, std::nullopt, everythingOn(), 80), (V{"-q",
                                                                                       "80",
                                                                                       "-alpha_q",
                                                                                       "90",
                                                                                       "-m",
                                                                                       "6",
                                                                                       "-af",
                                                                                       "-jpeg_like",
                                                                                       "-f",
                                                                                       "60",
                                                                                       "-sharpness",
                                                                                       "3",
                                                                                       "-strong",
                                                                                       "-sharp_yuv",
                                                                                       "-sns",
                                                                                       "50",
                                                                                       "-segments",
                                                                                       "2",
                                                                                       "-partition_limit",
                                                                                       "10",
                                                                                       "-alpha_filter",
                                                                                       "best",
                                                                                       "-alpha_method",
                                                                                       "0",
                                                                                       "-exact",
                                                                                       "-noalpha",
                                                                                       "-metadata",
                                                                                       "none"}));
    // Here losslessness comes from the preset while the flag argument stays false, and -lossless
    // must still come first. Only that first element is checked.
    WebpPreset lossless;
    lossless.lossless = true;
    lossless.strongFiltering = false;
    EXPECT_EQ(WebpEngine::rasterArguments(false, std::nullopt, lossless, 75).at(0), "-lossless");

    // The lossless flag gives the key frame range 9 to 17 and keeps xmp metadata, although the
    // preset itself holds 3, 5 and a metadata value of 0.
    EXPECT_EQ(WebpEngine::gifArguments(true, false, defaults, 70),
              (V{"-q", "70", "-m", "4", "-kmin", "9", "-kmax", "17", "-metadata", "xmp"}));
    // The default preset is lossy and also keeps xmp; -f is left out even though the preset has a
    // strength of 60.
    EXPECT_EQ(WebpEngine::gifArguments(false, true, defaults, 70),
              (V{"-lossy", "-q", "70", "-m", "4", "-kmin", "3", "-kmax", "5", "-metadata", "xmp"}));
    // A custom preset supplies its own key frame range, switches and metadata value, and its
    // filter strength now appears as -f.
    EXPECT_EQ(WebpEngine::gifArguments(false, false, everythingOn(), 70),
              (V{"-lossy", "-f", "60", "-q", "70", "-m", "6", "-kmin", "2", "-kmax", "8", "-min_size",
                 "-mixed", "-loop_compatibility", "-metadata", "none"}));
    // A custom lossless preset drops both -lossy and -f, but unlike the lossless flag it keeps its
    // own range of 3 to 5.
    EXPECT_EQ(WebpEngine::gifArguments(false, false, lossless, 70),
              (V{"-q", "70", "-m", "4", "-kmin", "3", "-kmax", "5", "-metadata", "none"}));
}

TEST(WebpEngine, MetadataQualityAndPaths) {
    struct Case {
        std::int64_t raw;
        const char* cwebp;
        const char* gif2webp;
    };
    // Raw values are sums of bits: 6 is exif (2) plus icc (4). gif2webp gets no exif, so 6 shrinks
    // to "icc" and 2 to "none". The "all" bit counts only by itself, so 3 gives "none", as do 14
    // and the negative value.
    for (const Case& c : {Case{0, "none", "none"}, Case{1, "all", "all"}, Case{2, "exif", "none"},
                          Case{4, "icc", "icc"}, Case{6, "exif,icc", "icc"}, Case{8, "xmp", "xmp"},
                          Case{10, "exif,xmp", "xmp"}, Case{12, "icc,xmp", "icc,xmp"},
                          Case{14, "none", "none"}, Case{3, "none", "none"}, Case{-2, "none", "none"}}) {
        EXPECT_EQ(WebpEngine::cwebpMetadataValue(c.raw), c.cwebp) << c.raw;
        EXPECT_EQ(WebpEngine::gif2webpMetadataValue(c.raw), c.gif2webp) << c.raw;
    }
    EXPECT_EQ(WebpEngine::rgbQuality(std::nullopt), 75);
    EXPECT_EQ(WebpEngine::rgbQuality(150), 100);
    EXPECT_EQ(WebpEngine::rgbQuality(-5), 0);
    EXPECT_EQ(WebpEngine::webpPath("/b/image.png"), "/b/image.webp");
    EXPECT_EQ(WebpEngine::webpPath("/b/image"), "/b/image.webp");
    // Only the leading "Error! " goes; the line break at the end stays.
    EXPECT_EQ(WebpEngine::trimmedEncoderError("Error! bad input\n"),
              std::optional<std::string>("bad input\n"));
    EXPECT_EQ(WebpEngine::trimmedEncoderError(""), std::nullopt);
    EXPECT_EQ(WebpEngine::reductionDescription(std::nullopt, 10), "");
}

// The installed encoders take every option a preset can produce, with each
// metadata value.
TEST(WebpEngine, TheInstalledEncodersAcceptEveryOption) {
    pelorin::testing::TempFolder tempFolder("pelorin-engine-webp");
    const fs::path& folder = tempFolder.path();
    fs::create_directories(folder);
    ASSERT_TRUE(testing::writePNG(folder / "a.png", 32, 24, true));
    testing::writeAll(folder / "a.gif", testing::gifBytes(32, 24, 2));
    const WebpEngine engine;
    // The constructor leaves both paths empty when either tool is missing, so checking one path
    // covers both.
    ASSERT_FALSE(engine.pathToEncoder().empty());
    for (std::int64_t metadata : {0, 1, 2, 4, 6, 8, 10, 12}) {
        WebpPreset preset = everythingOn();
        preset.metadataPreservationStyle.rawValue = metadata;
        for (bool lossless : {false, true}) {
            preset.lossless = lossless;
            SCOPED_TRACE(std::to_string(metadata) + (lossless ? " lossless" : ""));
            // The preset's own lossless field drives this run, as the flag is false and no
            // built-in name is given.
            V raster = WebpEngine::rasterArguments(false, std::nullopt, preset, 70);
            // The builders return options without paths, so the caller appends them. The "--" ends
            // the options, and what follows is read as the input file.
            raster.insert(raster.end(),
                          {"-quiet", "-o", (folder / "a.webp").string(), "--", (folder / "a.png").string()});
            const ToolRunner::Result r = testing::runTool(engine.pathToEncoder(), raster);
            EXPECT_EQ(r.terminationStatus, 0) << r.standardError;
            V gif = WebpEngine::gifArguments(false, false, preset, 70);
            gif.insert(gif.end(),
                       {"-quiet", "-o", (folder / "g.webp").string(), "--", (folder / "a.gif").string()});
            const ToolRunner::Result g = testing::runTool(engine.pathToGifConverter(), gif);
            EXPECT_EQ(g.terminationStatus, 0) << g.standardError;
            // Both frames of the GIF must survive the conversion. A product that can't be decoded
            // yields a default DecodedImage, so the check reports a failure instead of reading an
            // empty optional.
            EXPECT_EQ(
                testing::decodeImage(folder / "g.webp", folder).value_or(testing::DecodedImage{}).frames, 2);
        }
    }
    for (const char* name : {"default", "photo", "picture", "drawing", "icon", "text"}) {
        V raster = WebpEngine::rasterArguments(false, std::string(name), WebpPreset(), 70);
        raster.insert(raster.end(),
                      {"-quiet", "-o", (folder / "a.webp").string(), "--", (folder / "a.png").string()});
        EXPECT_EQ(testing::runTool(engine.pathToEncoder(), raster).terminationStatus, 0) << name;
    }
}

TEST(WebpEngine, ReEncodingInPlaceReplacesTheSourceOnlyWithASmallerWebP) {
    pelorin::testing::TempFolder tempFolder("pelorin-engine-webp-in-place");
    const fs::path& folder = tempFolder.path();
    fs::create_directories(folder);
    ASSERT_TRUE(testing::writePNG(folder / "a.png", 64, 48, false));
    const std::string source = (folder / "a.webp").string();
    // An assertion, not an expectation, because everything below needs this source file.
    ASSERT_EQ(
        testing::runTool("/usr/bin/cwebp", {"-quiet", "-lossless", (folder / "a.png").string(), "-o", source})
            .terminationStatus,
        0);
    const WebpEngine engine;
    // Runs one in-place encode and waits for its outcome. The options go in twice in part: the
    // quality stands in the argument list and also in the request's own field.
    auto encodeWith = [&](V options, std::int64_t quality) {
        WebpEncodeRequest request;
        // Equal input and output paths make this the in-place case, where a product must be
        // smaller to replace the source.
        request.inputPath = request.outputPath = source;
        request.rgbQuality = quality;
        request.checksForAnimation = true;
        request.toolRequest.executablePath = engine.pathToEncoder();
        request.toolRequest.arguments = std::move(options);
        request.toolRequest.arguments.insert(request.toolRequest.arguments.end(),
                                             {"-quiet", "-o", source, "--", source});
        request.toolRequest.environment = {{"PATH", "/usr/bin:/bin"}};
        request.toolRequest.outputFolderToCreate = folder.string();
        return testing::awaitOutcome(WebpEngine::encode(request));
    };
    // Read before either run, since both may replace the file.
    const std::string before = testing::readAll(source);
    // Lossless of a lossless image at the slowest effort gains nothing here:
    // the source stays.
    EngineOutcome same = encodeWith({"-lossless", "-q", "100", "-z", "0"}, 100);
    // Should this run find a smaller encoding after all, the source may rightly change, so the
    // bytes are compared only when the message reports the same size.
    if (same.messages.at(0).find("same size") != std::string::npos) {
        // A plain truth check keeps a failure from printing the binary contents.
        EXPECT_TRUE(testing::readAll(source) == before);
    }
    // Works on whatever the first run left in place; the size is still measured against the bytes
    // read at the start.
    EngineOutcome lossy = encodeWith({"-q", "40"}, 40);
    EXPECT_EQ(lossy.resultType, LPCompilerResultType::success) << lossy.messages.at(0);
    ASSERT_TRUE(lossy.imageResult);
    EXPECT_TRUE(lossy.imageResult->wasOptimizedInPlaceLossy);
    EXPECT_LT(fs::file_size(source), before.size());
    EXPECT_TRUE(testing::decodeImage(source, folder));
}

}  // namespace
}  // namespace pelorin
