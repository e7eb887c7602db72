/*
 * Tests how an optimiser's product is judged and put in place, and how the size reduction is
 * worded. The fixture writes three real PNGs into a temporary folder and holds the bytes of two,
 * so a case can reset the source and compare files byte for byte. Tests then pass a product either
 * as bytes or as a written file and check the outcome, the file now at the output and any
 * temporary files left over. Other tests cover path arguments, the private folder for intermediate
 * files and the refusal to make a folder through a link.
 */
#include "pipeline/ImageOptimizer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "pipeline/EngineTesting.h"
#include "pipeline/ImageFixtures.h"
#include "pipeline/PipelineRuns.h"
#include "pipeline/ToolRunner.h"
#include "platform/BeneathFolder.h"
#include "platform/testing/TempFolder.h"
#include "shared/LPConstants.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::writeAll;

TEST(ImageOptimizer, ReductionHasExactlyOneFractionDigitRoundedHalfToEven) {
    struct Case {
        std::int64_t original, now;
        const char* locale;
        std::string percent;
    };
    const std::vector<Case> cases{
        {20000, 15000, "en_US", "25.0"}, {1000, 1032, "en_US", "-3.2"},   {0, 10, "en_US", "0.0"},
        {1000, 1000, "en_US", "0.0"},    {1000, 999, "en_US", "0.1"},     {16, 15, "en_US", "6.2"},
        {16, 13, "en_US", "18.8"},       {20000, 15000, "de_DE", "25,0"}, {3, 2, "de_DE", "33,3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageOptimizer::reductionPercent(c.original, c.now, c.locale), c.percent)
            << c.original << " -> " << c.now << " " << c.locale;
    // The sizes go through the same function the file list uses, so this checks the sentence
    // around them and not how a size is formatted.
    EXPECT_EQ(ImageOptimizer::reductionText(20000, 15000, "en_US"),
              "25.0% Reduction (" + fileSizeStringFromRawSizeInBytes(20000) + " -> " +
                  fileSizeStringFromRawSizeInBytes(15000) + ")");
}

TEST(ImageOptimizer, AFileNamedLikeAnOptionBecomesAnAbsolutePath) {
    EXPECT_EQ(ImageOptimizer::toolPathArgument("/p/-x.png"), "/p/-x.png");
    // The absolute form depends on the working directory, so only the leading slash and the
    // unchanged file name are checked.
    const std::string relative = ImageOptimizer::toolPathArgument("-x.png");
    EXPECT_EQ(relative.front(), '/');
    EXPECT_EQ(fs::path(relative).filename(), "-x.png");
}

class ImageOptimizerApplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = tempFolder_.path();
        fs::create_directories(folder_);
        // source.png and packed.png share the pixel size 40 x 30 and differ in the last argument;
        // small.png is 20 wide, so it is a valid PNG of the wrong size.
        ASSERT_TRUE(testing::writePNG(folder_ / "source.png", 40, 30, false));
        ASSERT_TRUE(testing::writePNG(folder_ / "packed.png", 40, 30, false, 9));
        ASSERT_TRUE(testing::writePNG(folder_ / "small.png", 20, 30, false, 9));
        source_ = readAll(folder_ / "source.png");
        packed_ = readAll(folder_ / "packed.png");
        // The replacement tests mean something only if the packed image really is smaller, so the
        // set-up stops here when the encoder does not deliver that.
        ASSERT_LT(packed_.size(), source_.size());
    }
    // The read-only case is the last in its table and leaves source.png at 0444, so the write
    // permission is put back before the folder is removed.
    void TearDown() override {
        ::chmod((folder_ / "source.png").c_str(), 0644);
        tempFolder_.remove();
    }
    std::string in() const { return (folder_ / "source.png").string(); }
    // Looks only at the top level of the folder and only for names containing ".tmp-"; a temporary
    // file in a subfolder would go unnoticed.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                names.push_back(e.path().string());
        return names;
    }
    pelorin::testing::TempFolder tempFolder_{"pelorin-image-optimizer"};
    fs::path folder_;
    std::string source_, packed_;
};

TEST_F(ImageOptimizerApplyTest, ASmallerImageReplacesTheSourceAndAnythingElseLeavesItAlone) {
    struct Case {
        const char* name;
        std::string product;
        bool readOnly;
        LPCompilerResultType type;
        bool replaced;
        std::string message;
    };
    const std::string smallerPicture = readAll(folder_ / "small.png");
    // Only the first product may reach the file. "Not smaller" is one byte longer than the source
    // and still counts as a success, because keeping the original is a normal result, while the
    // remaining products are errors.
    const std::vector<Case> cases{
        {"smaller", packed_, false, LPCompilerResultType::success, true,
         "PNG Optimizer: " + ImageOptimizer::reductionText(static_cast<std::int64_t>(source_.size()),
                                                           static_cast<std::int64_t>(packed_.size()))},
        {"not smaller", source_ + "x", false, LPCompilerResultType::success, false,
         "PNG Optimizer: the optimized image was the same size as the original."},
        {"empty", "", false, LPCompilerResultType::error, false,
         "PNG Optimizer: unable to parse this file. It may be corrupt or damaged. Try re-exporting it from "
         "your "
         "image editor."},
        {"cut short", packed_.substr(0, packed_.size() / 2), false, LPCompilerResultType::error, false,
         "PNG Optimizer: the optimized image could not be read back as a whole image of the same size, so "
         "the "
         "original was kept."},
        {"another pixel size", smallerPicture, false, LPCompilerResultType::error, false,
         "PNG Optimizer: the optimized image could not be read back as a whole image of the same size, so "
         "the "
         "original was kept."},
        {"read-only source", packed_, true, LPCompilerResultType::error, false,
         "PNG Optimizer: could not write the optimized file to \"" + in() +
             "\". Check permissions and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have replaced the source, so each starts from the original bytes.
        // The read-only case must stay last: any case after it would have to write to a file of
        // mode 0444.
        writeAll(folder_ / "source.png", source_);
        ::chmod(in().c_str(), c.readOnly ? 0444 : 0640);
        // Input and output are the same path, so this is optimisation in place, where a wrong
        // decision would destroy the only copy.
        ImageOptimizationOutcome result =
            ImageOptimizer::applyBytes(c.product, "PNG Optimizer", ImageDecoding::Kind::png, in(), in());
        EXPECT_EQ(result.outcome.resultType, c.type);
        EXPECT_EQ(result.outcome.messages, std::vector<std::string>{c.message});
        // Compared inside EXPECT_TRUE so that a failure does not print two binary images.
        EXPECT_TRUE(readAll(in()) == (c.replaced ? c.product : source_));
        if (c.replaced) {
            EXPECT_EQ(result.newSize, static_cast<std::int64_t>(c.product.size()));
            struct stat info {};
            ASSERT_EQ(::stat(in().c_str(), &info), 0);
            // 0640 differs from the 0644 a new file gets under the common umask of 022, so a
            // replacement that forgot to carry the mode over would show up here.
            EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file's mode is kept";
        }
        EXPECT_TRUE(strayFiles().empty());
    }
}

// The file an optimiser writes by its path before the image is moved into
// place lies in this user's private folder, never beside the output, where
// a folder of the project swapped for a link would carry it out; and no
// output folder is made through a link.
TEST_F(ImageOptimizerApplyTest, TheOptimisersFileIsReservedOutsideTheProjectAndNoFolderIsMadeThroughALink) {
    const fs::path project = folder_ / "project";
    const fs::path outside = folder_ / "outside";
    fs::create_directories(project);
    fs::create_directories(outside);
    // "images" looks like a folder of the project but leads to its sibling "outside"; whatever is
    // made through it would appear there.
    fs::create_directory_symlink(outside, project / "images");
    BeneathFolder::addWriteRoot(project.string());

    const std::optional<std::string> reserved =
        ImageOptimizer::reserveTemporaryFile((project / "images/photo.png").string());
    ASSERT_TRUE(reserved);
    // In a private folder of its own, which goes with it.
    const fs::path own = fs::path(*reserved).parent_path();
    EXPECT_EQ(own.parent_path(), PipelineRuns::scratchFolderRoot());
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_regular_file(*reserved));
    const std::optional<std::string> another =
        ImageOptimizer::reserveTemporaryFile((project / "images/photo.png").string());
    ASSERT_TRUE(another);
    // Two reservations for the same output get separate folders, so removing one cannot take the
    // other's file with it.
    EXPECT_NE(fs::path(*another).parent_path(), own);
    ImageOptimizer::removeTemporaryFile(*reserved);
    ImageOptimizer::removeTemporaryFile(*another);
    EXPECT_FALSE(fs::exists(own));

    // Caught by hand because the kind of failure matters: a folder that merely could not be
    // created would be another kind.
    try {
        ImageOptimizer::createOutputFolder((project / "images/new").string());
        ADD_FAILURE() << "expected a failure";
    } catch (const ToolRunner::Failure& failure) {
        EXPECT_EQ(failure.kind(), ToolRunner::Failure::Kind::outputFolderBehindLink);
    }
    // Covers the reservations as well as the refused folder, since all of them named a path
    // through the link.
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ImageOptimizerApplyTest, ADamagedOriginalIsNeverReplaced) {
    // The product is a whole image with the right pixel size, so the error can only come from the
    // original, cut to two thirds of its bytes.
    const std::string damaged = source_.substr(0, source_.size() * 2 / 3);
    writeAll(folder_ / "source.png", damaged);
    ImageOptimizationOutcome result =
        ImageOptimizer::applyBytes(packed_, "PNG Optimizer", ImageDecoding::Kind::png, in(), in());
    EXPECT_EQ(result.outcome.resultType, LPCompilerResultType::error);
    EXPECT_TRUE(readAll(in()) == damaged);
}

TEST_F(ImageOptimizerApplyTest, TheOriginalIsCopiedToAnotherOutputWhenNothingWasSaved) {
    // The folder "out" does not exist yet, so the copy succeeds only if it is created on the way.
    // The product equals the source in size, which already counts as not smaller.
    const std::string out = (folder_ / "out/copy.png").string();
    ImageOptimizationOutcome result =
        ImageOptimizer::applyBytes(source_, "PNG Optimizer", ImageDecoding::Kind::png, in(), out);
    EXPECT_EQ(result.outcome.resultType, LPCompilerResultType::success);
    EXPECT_EQ(result.newSize, static_cast<std::int64_t>(source_.size()));
    EXPECT_TRUE(readAll(out) == source_);
}

TEST_F(ImageOptimizerApplyTest, AWrittenFileReplacesAnotherOutputEvenWhenLargerButTheSourceOnlyWhenSmaller) {
    const std::string out = (folder_ / "out.png").string();
    // Larger than the source: fine at another path (the tool's own choice),
    // never over the source itself.
    writeAll(folder_ / ".written-1.tmp-aaaaaaaaaa", source_);
    // Source and product swap roles: the source now holds the packed bytes, so the written file
    // with the original bytes is the larger one.
    writeAll(folder_ / "source.png", packed_);
    ImageOptimizationOutcome other =
        ImageOptimizer::applyWrittenFile((folder_ / ".written-1.tmp-aaaaaaaaaa").string(), "PNG Optimizer",
                                         ImageDecoding::Kind::png, in(), out);
    EXPECT_EQ(other.outcome.resultType, LPCompilerResultType::success);
    EXPECT_TRUE(readAll(out) == source_);

    writeAll(folder_ / ".written-2.tmp-aaaaaaaaaa", source_);
    ImageOptimizationOutcome same =
        ImageOptimizer::applyWrittenFile((folder_ / ".written-2.tmp-aaaaaaaaaa").string(), "PNG Optimizer",
                                         ImageDecoding::Kind::png, in(), in());
    // The message speaks of the same size although the product was larger; both cases share one
    // wording.
    EXPECT_EQ(
        same.outcome.messages,
        std::vector<std::string>{"PNG Optimizer: the optimized image was the same size as the original."});
    EXPECT_TRUE(readAll(in()) == packed_);
    // Both written files carry ".tmp-" in their names so that this check sees them: one was used,
    // the other rejected, and neither may remain.
    EXPECT_TRUE(strayFiles().empty());
}

}  // namespace
}  // namespace pelorin
