// Black-box tests of the image steps: the real application with a temporary
// HOME optimises a project's images in place with the engines' optimisers
// (`pelorin optimize`) and exports WebP copies; every result is checked with
// a real decoder, and a failed optimisation must leave the image untouched.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "app/testing/PelorinAppFixture.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImageFixtures.h"
#include "shared/LPConstants.h"

namespace pelorin {
namespace {

using testing::DecodedImage;
using testing::decodeImage;

// Shared by the tests below. A test writes images with put() or putFixtures(), starts the
// application with startWithProject(), picks settings with set(), runs optimize() and then reads
// the files, the report and the log. Files the application must find at its start, such as
// config.pelorin3, have to be put before startWithProject().
class PelorinAppImagesTest : public PelorinAppProjectTest {
  protected:
    // The base SetUp runs first because the paths here are built on root_ and project_. The
    // changes to env_ belong here because every test starts the application later, in its own
    // body.
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        // The scratch folder lies beside the project, not in it, so helper files made there are
        // never project files and never show up in leftovers().
        scratch_ = root_ / "scratch";
        fs::create_directories(project_ / "img");
        fs::create_directories(scratch_);
        // The savings are worded in the user's number format.
        env_["LANG"] = "en_US.UTF-8";
        // LC_ALL and LC_NUMERIC both take precedence over LANG, so one inherited from the
        // developer's shell would change the decimal sign and break the comparison with savings().
        env_.erase("LC_ALL");
        env_.erase("LC_NUMERIC");
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the bytes are written out when put() returns. The parent folder must exist already, since
    // an ofstream creates none.
    void put(const std::string& relative, const std::string& bytes) {
        std::ofstream(project_ / relative, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The six fixtures: PNG without and with transparency, baseline and
    // progressive JPEG, an animated GIF and an SVG with a script and
    // metadata.
    void putFixtures() {
        // Later checks repeat these numbers: 96 x 64 for the PNGs, 120 x 80 for the JPEGs, 64 x 48
        // with 3 frames for the GIF. Change them together.
        ASSERT_TRUE(testing::writePNG(project_ / "img/opaque.png", 96, 64, false));
        ASSERT_TRUE(testing::writePNG(project_ / "img/alpha.png", 96, 64, true));
        ASSERT_TRUE(testing::writeJPEG(project_ / "img/baseline.jpg", 120, 80, false));
        ASSERT_TRUE(testing::writeJPEG(project_ / "img/progressive.jpg", 120, 80, true));
        put("img/anim.gif", testing::gifBytes(64, 48, 3));
        put("img/drawing.svg", testing::svgText());
    }
    // Runs "files set" on one file. The assignments are appended as they stand, so options such as
    // "--action", "compile" can be passed among the "name=value" strings. It returns void because
    // the ASSERT macros need that; a failed one leaves this helper, not the calling test.
    void set(const std::string& relative, const std::vector<std::string>& assignments) {
        std::vector<std::string> arguments{"files", "set", path(relative)};
        arguments.insert(arguments.end(), assignments.begin(), assignments.end());
        CommandResult r = cli(arguments, project_);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    // Runs one "optimize" command over all the given files and returns the "result" part of its
    // reply. The exit code is handed back rather than checked, because the tests of failing images
    // expect 1. A reply without a result fails the test and yields an empty object.
    json optimize(const std::vector<std::string>& relatives, int* exitCode = nullptr) {
        std::vector<std::string> arguments{"optimize"};
        for (const std::string& r : relatives) arguments.push_back(path(r));
        arguments.insert(arguments.end(), {"--timeout", "120"});
        CommandResult r = cli(arguments, project_);
        if (exitCode) *exitCode = r.exitCode;
        json reply = r.reply();
        EXPECT_TRUE(reply.is_object() && reply.contains("result")) << r.out << r.err;
        return reply.is_object() && reply.contains("result") ? reply["result"] : json::object();
    }
    // The newest log message about a file.
    std::string logMessage(const std::string& relative) {
        json log = cli({"log", "--json"}, project_).reply();
        // Each matching entry overwrites the one before, so the last match in the log's order
        // wins. The result stays empty when no entry names the file, and entries without an
        // "inputPath" are passed over thanks to the default value.
        std::string message;
        for (const json& e : log["result"]["entries"])
            if (e.value("inputPath", std::string()) == path(relative))
                message = e.value("message", std::string());
        return message;
    }
    std::optional<DecodedImage> decoded(const std::string& relative) {
        return decodeImage(project_ / relative, scratch_);
    }
    // Our temporary files left in the image folder.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        // Looks only at the img folder itself, not below it, and matches ".tmp-" anywhere in a
        // name.
        for (const auto& entry : fs::directory_iterator(project_ / "img"))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
    // Rebuilds the log line expected for an image that shrank. From 2000 to 1500 bytes the
    // quotient is 0.75, so the text starts "25.0% Reduction (". The sizes are worded for en_US to
    // match the LANG given to the application. The size before must not be zero.
    static std::string savings(const std::string& tool, std::uintmax_t before, std::uintmax_t after) {
        char percent[32];
        // Both sizes become doubles before the division; dividing the integers would give 0 for
        // every image that shrank.
        std::snprintf(percent, sizeof percent, "%.1f",
                      100.0 - static_cast<double>(after) / static_cast<double>(before) * 100.0);
        return tool + ": " + percent + "% Reduction (" +
               fileSizeStringFromRawSizeInBytes(static_cast<double>(before), "en_US") + " -> " +
               fileSizeStringFromRawSizeInBytes(static_cast<double>(after), "en_US") + ")";
    }
    fs::path scratch_;
};

// Sizes and decoded images are recorded first, then all six files go through a single run, and
// each file is compared with its own record.
TEST_F(PelorinAppImagesTest, EveryKindIsOptimisedInPlaceKeepsItsSizeDecodesAndReportsItsSavings) {
    putFixtures();
    startWithProject();
    // The transparent PNG goes through PNGQuant, the other through OptiPNG.
    set("img/alpha.png", {"optimizerType=0"});
    set("img/opaque.png", {"optimizerType=2"});

    // The tool is the name that opens the log message. It also tells the loops which entry is the
    // SVG, which is checked by its text instead of being decoded.
    struct Image {
        std::string relative;
        std::string tool;
    };
    const std::vector<Image> images{
        {"img/opaque.png", "PNG Optimizer"},    {"img/alpha.png", "PNG Optimizer"},
        {"img/baseline.jpg", "JPEG Optimizer"}, {"img/progressive.jpg", "JPEG Optimizer"},
        {"img/anim.gif", "GIF Optimizer"},      {"img/drawing.svg", "SVGO"}};
    // These records must be filled before optimize() runs, because the optimisers overwrite the
    // only copy of each image.
    std::map<std::string, std::uintmax_t> before;
    std::map<std::string, DecodedImage> pixels;
    std::vector<std::string> relatives;
    for (const Image& image : images) {
        before[image.relative] = fs::file_size(project_ / image.relative);
        relatives.push_back(image.relative);
        if (image.tool == "SVGO") continue;
        std::optional<DecodedImage> d = decoded(image.relative);
        ASSERT_TRUE(d) << image.relative;
        pixels[image.relative] = *d;
    }

    // Starts at -1 so that an exit code that was never filled in cannot pass for success.
    int exitCode = -1;
    const json report = optimize(relatives, &exitCode);
    EXPECT_EQ(exitCode, 0) << report.dump();
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    EXPECT_EQ(report["compiledFileCount"], 6) << report.dump();

    for (const Image& image : images) {
        SCOPED_TRACE(image.relative);
        const std::uintmax_t after = fs::file_size(project_ / image.relative);
        EXPECT_LE(after, before[image.relative]);
        if (image.tool != "SVGO") {
            std::optional<DecodedImage> d = decoded(image.relative);
            ASSERT_TRUE(d) << "no longer decodes";
            EXPECT_EQ(d->width, pixels[image.relative].width);
            EXPECT_EQ(d->height, pixels[image.relative].height);
            // A GIF reduced to its first frame would keep its width and height, so the frame count
            // is compared as well.
            EXPECT_EQ(d->frames, pixels[image.relative].frames);
        }
        // The message has two wordings: one with the percentage when bytes were saved, and a fixed
        // sentence when the size stayed the same. A percentage of 0.0 is therefore never expected
        // for an unchanged size.
        const std::string expected =
            after < before[image.relative]
                ? savings(image.tool, before[image.relative], after)
                : image.tool + ": the optimized image was the same size as the original.";
        EXPECT_EQ(logMessage(image.relative), expected);
    }
    // The fixtures all have something to lose: a comment, a text chunk,
    // stored image data, editor metadata.
    EXPECT_LT(fs::file_size(project_ / "img/opaque.png"), before["img/opaque.png"]);
    EXPECT_LT(fs::file_size(project_ / "img/baseline.jpg"), before["img/baseline.jpg"]);
    EXPECT_LT(fs::file_size(project_ / "img/anim.gif"), before["img/anim.gif"]);
    // The optional can be dereferenced directly because the loop above has already asserted that
    // the GIF decodes.
    EXPECT_EQ(decoded("img/anim.gif")->frames, 3);
    // Each JPEG keeps its encoding.
    EXPECT_EQ(testing::isProgressiveJPEG(project_ / "img/progressive.jpg"), std::optional<bool>(true));
    // Comparing with a filled optional makes an empty answer fail too, as it equals neither true
    // nor false.
    EXPECT_EQ(testing::isProgressiveJPEG(project_ / "img/baseline.jpg"), std::optional<bool>(false));
    // The SVG lost its metadata and comments and is still an SVG drawing.
    const std::string svg = readFile(project_ / "img/drawing.svg");
    EXPECT_EQ(svg.find("<metadata"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("<!--"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg;
    // Looking for the closing tag as well catches a drawing that was cut off after a good start.
    EXPECT_NE(svg.find("</svg>"), std::string::npos) << svg;
    EXPECT_TRUE(leftovers().empty());

    // Optimised again, nothing more to lose: the images stay as they are.
    std::map<std::string, std::string> once;
    for (const Image& image : images) once[image.relative] = readFile(project_ / image.relative);
    const json again = optimize(relatives);
    EXPECT_EQ(again["errorCount"], 0) << again.dump();
    for (const Image& image : images) {
        const std::string now = readFile(project_ / image.relative);
        // The bound is on the size alone: a second pass may change bytes or save a few more, but
        // no image may grow.
        EXPECT_LE(now.size(), once[image.relative].size()) << image.relative;
    }
}

// The same file is optimised twice, first with the default plug-ins and then with one more, so the
// difference between the runs comes from that plug-in.
TEST_F(PelorinAppImagesTest, AnSVGLosesItsScriptWhenThatPlugInIsChosen) {
    put("img/drawing.svg", testing::svgText());
    startWithProject();
    // The default plug-ins keep scripts; the script plug-in removes them.
    const std::int64_t defaults = 124252866928607;
    const json kept = optimize({"img/drawing.svg"});
    EXPECT_EQ(kept["errorCount"], 0) << kept.dump();
    // The second half depends on this: only if the script survives the first run does its absence
    // after the second one show anything.
    EXPECT_NE(readFile(project_ / "img/drawing.svg").find("<script"), std::string::npos);

    set("img/drawing.svg", {"pluginMask=" + std::to_string(defaults | (std::int64_t{1} << 39))});
    // The mask just set adds bit 39 to the defaults. 124252866928607 divided by 2^39 is 226 and a
    // remainder; 226 is even, so the bit was off in the first run. The new mask is
    // 124802622742495, with every default plug-in still on. The shift needs a 64-bit one, since
    // bit 39 does not fit a 32-bit int.
    const json removed = optimize({"img/drawing.svg"});
    EXPECT_EQ(removed["errorCount"], 0) << removed.dump();
    const std::string svg = readFile(project_ / "img/drawing.svg");
    EXPECT_EQ(svg.find("<script"), std::string::npos) << svg;
    // The shape must outlast the script, so an emptied drawing does not pass.
    EXPECT_NE(svg.find("<circle"), std::string::npos) << svg;
}

// Seven presets on two still images make 14 separate runs, followed by two presets on the GIF and
// last the preset that writes nothing.
TEST_F(PelorinAppImagesTest, EveryShippedPresetWritesAWebPThatDecodesAndAnAnimatedGIFStaysAnimated) {
    putFixtures();
    startWithProject();
    // The list is kept by hand, so a new shipped preset is covered only once it is added here.
    // "lppnwebp-none" is left out because it writes no file; the end of the test covers it.
    const std::vector<std::string> presets{"lppnwebp-default", "lppnwebp-lossless", "lppnwebp-photo",
                                           "lppnwebp-picture", "lppnwebp-drawing",  "lppnwebp-icon",
                                           "lppnwebp-text"};
    struct Source {
        std::string relative;
        std::string webp;
        int width, height;
    };
    const std::vector<Source> sources{{"img/alpha.png", "img/alpha.webp", 96, 64},
                                      {"img/baseline.jpg", "img/baseline.webp", 120, 80}};
    for (const std::string& preset : presets) {
        for (const Source& source : sources) {
            SCOPED_TRACE(preset + " " + source.relative);
            // Without this, the WebP written for the preceding preset would satisfy the checks
            // even if the current one wrote nothing. Removing a file that does not exist is no
            // error, so the first round works too.
            fs::remove(project_ / source.webp);
            set(source.relative, {"webpOptimizationPresetUUID=" + preset});
            const json report = optimize({source.relative});
            EXPECT_EQ(report["errorCount"], 0) << report.dump();
            std::optional<DecodedImage> webp = decoded(source.webp);
            ASSERT_TRUE(webp) << "no WebP that decodes";
            EXPECT_EQ(webp->width, source.width);
            EXPECT_EQ(webp->height, source.height);
        }
    }
    // The GIF converter: an animation stays an animation.
    for (const std::string& preset : {std::string("lppnwebp-default"), std::string("lppnwebp-lossless")}) {
        SCOPED_TRACE(preset);
        fs::remove(project_ / "img/anim.webp");
        set("img/anim.gif", {"webpOptimizationPresetUUID=" + preset});
        const json report = optimize({"img/anim.gif"});
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        std::optional<DecodedImage> webp = decoded("img/anim.webp");
        ASSERT_TRUE(webp);
        EXPECT_EQ(webp->frames, 3);
        EXPECT_EQ(webp->width, 64);
        EXPECT_EQ(webp->height, 48);
    }
    // "None" makes no WebP.
    fs::remove(project_ / "img/alpha.webp");
    set("img/alpha.png", {"webpOptimizationPresetUUID=lppnwebp-none"});
    // The report is not needed: what counts is that the copy, removed just before, does not come
    // back.
    optimize({"img/alpha.png"});
    EXPECT_FALSE(fs::exists(project_ / "img/alpha.webp"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PelorinAppImagesTest, ACustomPresetOfTheProjectIsUsedAndAMissingOneFallsBackWithAWarning) {
    ASSERT_TRUE(testing::writePNG(project_ / "img/alpha.png", 96, 64, true));
    ASSERT_TRUE(testing::writeJPEG(project_ / "img/baseline.jpg", 120, 80, false));
    put("img/anim.gif", testing::gifBytes(64, 48, 3));
    // A preset that turns on every option, exif and ICC metadata among them.
    put("config.pelorin3", R"({"settingsFileVersion": "3", "creatorBuild": "30000", "projectSettings": {
        "webpPresets": {"custom-1": {"name": "Everything", "lossless": 0, "compressionMethod": 6,
          "metadataPreservationStyle": 6, "segments": 2, "autoFilter": 1, "jpegLike": 1, "sharpYUV": 1,
          "preserveTransparentRGB": 1, "alphaFilteringMethod": 2, "alphaCompressionMethod": 0,
          "minimizeFileSize": 1, "mixedCompression": 1, "loopCompatibility": 1, "kMin": 2, "kMax": 6}}}})");
    // The application starts only after the settings file is in place, so "custom-1" is known when
    // the files are set to use it.
    startWithProject();
    for (const std::string& relative :
         {std::string("img/alpha.png"), std::string("img/baseline.jpg"), std::string("img/anim.gif")}) {
        SCOPED_TRACE(relative);
        set(relative, {"webpOptimizationPresetUUID=custom-1"});
        const json report = optimize({relative});
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        // No warning means the custom preset was really found; an unknown ID still gives no error
        // but does raise a warning, as the last part of this test shows.
        EXPECT_EQ(report["warningCount"], 0) << report.dump();
        // The copy takes the image's name with the extension swapped: "img/alpha.png" gives
        // "img/alpha.webp".
        const std::string webp = fs::path(relative).replace_extension(".webp").string();
        std::optional<DecodedImage> decodedWebP = decoded(webp);
        ASSERT_TRUE(decodedWebP);
        EXPECT_EQ(decodedWebP->frames, relative == "img/anim.gif" ? 3 : 1);
    }
    set("img/alpha.png", {"webpOptimizationPresetUUID=no-such-preset"});
    const json report = optimize({"img/alpha.png"});
    EXPECT_EQ(report["warningCount"], 1) << report.dump();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and the message may go on after the quoted sentences.
    EXPECT_EQ(logMessage("img/alpha.png")
                  .rfind("Warning: There is no custom WebP preset with ID \"no-such-preset\". The "
                         "optimizer is using the default WebP preset instead.",
                         0),
              0u)
        << logMessage("img/alpha.png");
    EXPECT_TRUE(decoded("img/alpha.webp"));
}

// A WebP file is re-encoded with a preset its menu offers: a new one starts
// with the default preset, and one whose entry an earlier version wrote with
// "lppnwebp-none" (which only PNG, JPEG and GIF files offer) reads as it.
TEST_F(PelorinAppImagesTest, AWebPFileStartsWithTheDefaultPresetAndAnOldNoneReadsAsIt) {
    // The PNG is made in the scratch folder so that the project holds nothing but the two WebP
    // files.
    ASSERT_TRUE(testing::writePNG(scratch_ / "source.png", 96, 64, false));
    for (const char* name : {"img/new.webp", "img/old.webp"})
        ASSERT_EQ(testing::runTool("/usr/bin/cwebp", {"-quiet", (scratch_ / "source.png").string(), "-o",
                                                      (project_ / name).string()})
                      .terminationStatus,
                  0);
    // Keys under "files" are paths from the project folder with a leading slash. Only old.webp
    // gets an entry; new.webp has none and so shows what a file starts with.
    put("config.pelorin3", R"({"settingsFileVersion": "3", "creatorBuild": "30000",
        "files": {"/img/old.webp": {"ft": 8388608, "ou": "lppnwebp-none", "rq": 75}}})");
    startWithProject();
    for (const std::string relative : {"img/new.webp", "img/old.webp"}) {
        SCOPED_TRACE(relative);
        CommandResult shown = cli({"files", "settings", path(relative)}, project_);
        ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
        EXPECT_NE(shown.out.find("lppnwebp-default"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find("lppnwebp-none"), std::string::npos) << shown.out;
        const json report = optimize({relative});
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        // The old entry must be read as the default preset silently, unlike an unknown preset ID,
        // which costs a warning.
        EXPECT_EQ(report["warningCount"], 0) << report.dump() << logMessage(relative);
        EXPECT_TRUE(decoded(relative));
    }
}

// Five damaged files and two read-only ones go through one run; each must be reported as an error
// and keep its exact bytes.
TEST_F(PelorinAppImagesTest, ACorruptImageOrAReadOnlyFileIsLeftByteIdenticalWithAnError) {
    putFixtures();
    // Damaged in the middle of its image data: the header still reads.
    std::string png = readFile(project_ / "img/opaque.png");
    std::string truncatedPNG = png.substr(0, png.size() / 2);
    put("img/cut.png", truncatedPNG);
    // The same damaged bytes under a second name let each of the two PNG optimisers meet them.
    put("img/cut-optipng.png", truncatedPNG);
    std::string jpeg = readFile(project_ / "img/baseline.jpg");
    put("img/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    std::string gif = readFile(project_ / "img/anim.gif");
    put("img/cut.gif", gif.substr(0, gif.size() / 2));
    // The text ends inside a tag, so it is not well-formed XML.
    put("img/broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><rect width=\"1\"");
    // Only the files are made read-only; the folder stays writable. Renaming a temporary file over
    // the image would still be allowed by the system, so the application has to respect the mode
    // of the file itself. This must come after the fixtures are written and copied.
    ASSERT_EQ(::chmod((project_ / "img/baseline.jpg").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((project_ / "img/opaque.png").c_str(), 0444), 0);
    startWithProject();
    set("img/cut.png", {"optimizerType=0"});
    set("img/cut-optipng.png", {"optimizerType=2"});

    const std::vector<std::string> cases{"img/cut.png",   "img/cut-optipng.png", "img/cut.jpg",
                                         "img/cut.gif",   "img/broken.svg",      "img/baseline.jpg",
                                         "img/opaque.png"};
    std::map<std::string, std::string> before;
    for (const std::string& relative : cases) before[relative] = readFile(project_ / relative);
    int exitCode = -1;
    const json report = optimize(cases, &exitCode);
    EXPECT_EQ(exitCode, 1) << report.dump();
    // The count is exact, one error for each of the seven files, so a file that reported two would
    // fail here.
    EXPECT_EQ(report["errorCount"], static_cast<int>(cases.size())) << report.dump();
    std::set<std::string> failed;
    for (const json& problem : report["problems"])
        if (problem["severity"] == "error") failed.insert(problem["inputPath"].get<std::string>());
    for (const std::string& relative : cases) {
        SCOPED_TRACE(relative);
        EXPECT_TRUE(failed.count(path(relative))) << report.dump();
        // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps a failure from printing
        // whole binary files.
        EXPECT_TRUE(readFile(project_ / relative) == before[relative]) << "the original changed";
    }
    EXPECT_NE(logMessage("img/opaque.png").find("Check permissions and try again."), std::string::npos)
        << logMessage("img/opaque.png");
    EXPECT_TRUE(leftovers().empty());
}

// A tool that writes part of its output and is then killed.
class PelorinAppImagesKilledToolTest : public PelorinAppImagesTest {
  protected:
    // Builds a second engines folder in which everything but the image optimisers links to the
    // real one, fills its imageoptimizers folder with scripts that die halfway, and points the
    // application at it through PELORIN_ENGINES.
    void SetUp() override {
        PelorinAppImagesTest::SetUp();
        const fs::path engines = root_ / "engines";
        fs::create_directories(engines / "imageoptimizers");
        // The imageoptimizers folder must be a real one here: through a link, script() would write
        // over the real tools.
        for (const auto& entry : fs::directory_iterator(BundledTools::enginesFolder()))
            if (entry.path().filename() != "imageoptimizers")
                fs::create_directory_symlink(entry.path(), engines / entry.path().filename());
        const fs::path tools = BundledTools::enginesFolder() / "imageoptimizers";
        // Each script runs the real tool with the same arguments, lets only the first 100 bytes of
        // its standard output through and then kills its own shell. The application thus sees both
        // a partial result and a death by signal.
        for (const char* tool : {"gifsicle", "jpegoptim", "pngquant", "cwebp", "gif2webp"})
            script(engines / "imageoptimizers" / tool,
                   "\"" + fs::canonical(tools / tool).string() + "\" \"$@\" | head -c 100\nkill -KILL $$\n");
        // OptiPNG writes the file after -out itself: cut that short.
        script(engines / "imageoptimizers/optipng",
               "out=; prev=\nfor a in \"$@\"; do [ \"$prev\" = -out ] && out=$a; prev=$a; done\n\"" +
                   fs::canonical(tools / "optipng").string() +
                   "\" \"$@\"\n[ -n \"$out\" ] && truncate -s 100 \"$out\"\nkill -KILL $$\n");
        env_["PELORIN_ENGINES"] = engines.string();
    }
    // The stream closes before the mode is set, so the script is complete when it is run. A new
    // file is not executable by default; the mode set here is 0744.
    static void script(const fs::path& path, const std::string& body) {
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
};

TEST_F(PelorinAppImagesKilledToolTest, LeavesTheOriginalByteIdenticalWithAnError) {
    putFixtures();
    // The same picture as alpha.png under another name, so that it can be optimised under its own
    // settings.
    put("img/quant.png", readFile(project_ / "img/alpha.png"));
    startWithProject();
    set("img/quant.png", {"optimizerType=0"});
    set("img/opaque.png", {"optimizerType=2"});
    // The WebP encoder is killed too: no WebP copy appears.
    set("img/alpha.png", {"optimizerType=0", "webpOptimizationPresetUUID=lppnwebp-default"});

    // The SVG is left out because its optimiser is not among the tools replaced by scripts.
    const std::vector<std::string> cases{"img/opaque.png", "img/quant.png", "img/alpha.png",
                                         "img/baseline.jpg", "img/anim.gif"};
    std::map<std::string, std::string> before;
    for (const std::string& relative : cases) before[relative] = readFile(project_ / relative);
    int exitCode = -1;
    const json report = optimize(cases, &exitCode);
    EXPECT_EQ(exitCode, 1) << report.dump();
    // A set keeps each path once, however many errors a file reports; alpha.png has two tools that
    // are killed.
    std::set<std::string> failed;
    for (const json& problem : report["problems"])
        if (problem["severity"] == "error") failed.insert(problem["inputPath"].get<std::string>());
    for (const std::string& relative : cases) {
        SCOPED_TRACE(relative);
        EXPECT_TRUE(failed.count(path(relative))) << report.dump();
        EXPECT_TRUE(readFile(project_ / relative) == before[relative]) << "the original changed";
    }
    // The 100 bytes the killed encoder let through must not be kept as a WebP copy.
    EXPECT_FALSE(fs::exists(project_ / "img/alpha.webp"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PelorinAppImagesTest, OptimizeOnThreeImagesAnswersWithAWorkReport) {
    putFixtures();
    startWithProject();
    const std::vector<std::string> three{"img/opaque.png", "img/baseline.jpg", "img/drawing.svg"};
    CommandResult r = cli({"optimize", path(three[0]), path(three[1]), path(three[2])}, project_);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const json report = r.reply()["result"];
    ASSERT_TRUE(report.is_object()) << r.out << r.err;
    std::vector<std::string> requested, compiled;
    for (const json& p : report["requestedPaths"]) requested.push_back(p.get<std::string>());
    for (const json& p : report["compiledPaths"]) compiled.push_back(p.get<std::string>());
    // The requested paths are expected in the order given, but the compiled ones may come in any
    // order, so they are sorted before the comparison.
    std::sort(compiled.begin(), compiled.end());
    std::vector<std::string> expected{path(three[0]), path(three[1]), path(three[2])};
    EXPECT_EQ(requested, expected);
    // Sorting has to wait until the requested paths are compared, since it destroys the order of
    // the command line.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(compiled, expected);
    EXPECT_EQ(report["compiledFileCount"], 3);
    EXPECT_EQ(report["errorCount"], 0);
    EXPECT_EQ(report["timedOut"], false);
}

// The optimiser rewrites the image itself: that rewrite is the build's own
// and must not be taken for a save, which would optimise the image again
// (and again). A save after it is one.
TEST_F(PelorinAppImagesTest, AnImageOptimisedInPlaceIsOptimisedOnceAndASaveAfterIsBuilt) {
    // The JSON file serves as a marker: its build shows that the application has got past the
    // changes made before it.
    ASSERT_TRUE(testing::writePNG(project_ / "img/alpha.png", 96, 64, true));
    fs::create_directories(project_ / "data");
    put("data/items.json", "{\"v\": 1}");
    startWithProject();
    // Optimised whenever it is saved.
    set("img/alpha.png", {"--action", "compile", "optimizerType=0"});
    set("data/items.json", {"--action", "compile"});
    // Waits for the work set off by the start and the settings, so that none of it is logged after
    // the cursor taken next.
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    const std::uint64_t cursor =
        cli({"log"}, project_).reply()["result"]["newestCursor"].get<std::uint64_t>();
    // Asks the application afresh at each call, so a polling loop sees new entries. Entries up to
    // the cursor are left out.
    auto entries = [&] {
        return cli({"log", "--since", std::to_string(cursor)}, project_).reply()["result"]["entries"];
    };
    // Counts the finished builds of one file since the cursor. The total is never reset, so each
    // later expectation includes the builds before it.
    auto builds = [&](const std::string& relative) {
        int count = 0;
        for (const json& e : entries())
            count += e["kind"] == "fileProcessed" && e["inputPath"] == path(relative);
        return count;
    };

    const json report = optimize({"img/alpha.png"});
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    const std::string optimised = readFile(project_ / "img/alpha.png");
    // A save made after the optimiser's rewrite is built after it: once it
    // is, the rewrite has been acted on.
    put("data/items.json", "{\"v\": 2}");
    ASSERT_TRUE(testing::eventually([&] { return builds("data/items.json") == 1; }, testing::eventuallyDeadline,
                                    std::chrono::milliseconds(100)))
        << entries().dump();
    // Lets any build still queued finish; a second run of the image that was only waiting would
    // otherwise escape the count below.
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    // The one build is the optimize command itself. Taking the rewrite for a save would make it
    // two.
    EXPECT_EQ(builds("img/alpha.png"), 1) << entries().dump();
    EXPECT_EQ(readFile(project_ / "img/alpha.png"), optimised);

    // The user saves the image: it is optimised again.
    ASSERT_TRUE(testing::writePNG(project_ / "img/alpha.png", 80, 60, true));
    // The count goes from 1 to 2: the command's build plus the one for this save. The new picture
    // is 80 x 60 instead of 96 x 64, so its content really differs from the optimised file.
    ASSERT_TRUE(testing::eventually([&] { return builds("img/alpha.png") == 2; }, testing::eventuallyDeadline,
                                    std::chrono::milliseconds(100)))
        << entries().dump();
}

}  // namespace
}  // namespace pelorin
