// The image panes' optimise button: which images are optimised again after
// a lossy optimisation over themselves, and the question's three answers.
#include <gtest/gtest.h>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "ui/inspectors/options/ImageReoptimization.h"

namespace pelorin {
namespace {

// Each test gets its own in-memory context, and the files are inserted into it. a_, b_ and c_
// point at the files of the latest threePngs() call.
class ImageReoptimizationTest : public ::testing::Test {
protected:
    void SetUp() override { context_ = ObjectContext::makeInMemory(projectObjectModel()); }
    // A PNG written over itself (or into `output`), optimised before with
    // the lossy optimiser (type 1) or the lossless one (2).
    LPFilePNG* png(const std::string& name, std::int64_t optimizer, bool lossy, const std::string& output = {}) {
        auto* f = context_->insert<LPFilePNG>();
        f->setInputFilename(name);
        f->setInputFullPath("/site/" + name);
        // Without an `output` both paths are equal, which is the condition for an image to be
        // considered a repeat at all.
        f->setOutputFullPath(output.empty() ? "/site/" + name : output);
        f->setFileType(LPFileTypePNG);
        f->setOptimizerType(optimizer);
        f->setOptimizedInPlaceLossy(lossy);
        return f;
    }
    // Gives two repeats and one plain file: a and b are flagged lossy with optimizer 1, while c
    // has optimizer 2 and a false flag.
    std::vector<LPFilesystemItem*> threePngs() {
        a_ = png("a.png", 1, true);
        b_ = png("b.png", 1, true);
        c_ = png("c.png", 2, false);
        return {a_, b_, c_};
    }
    // The comparison ignores order because repeats are appended after the other files: taking all
    // of a, b, c returns c, a, b.
    static std::set<LPFilesystemItem*> asSet(const std::vector<LPFilesystemItem*>& v) { return {v.begin(), v.end()}; }

    std::unique_ptr<ObjectContext> context_;
    LPFilePNG* a_ = nullptr;
    LPFilePNG* b_ = nullptr;
    LPFilePNG* c_ = nullptr;
};

// Runs the same kind of selection through each button. Skipping leaves just c, optimising all
// returns the three files and clears the flags of a and b, and cancelling returns nothing and
// keeps the flags.
TEST_F(ImageReoptimizationTest, TheThreeAnswers) {
    struct Case {
        const char* name;
        int answer;
        std::vector<int> optimised;  // indexes of a, b, c
        bool flagsCleared;
    } cases[] = {
        {"skip", kAlertFirstButtonReturn, {2}, false},
        {"optimize all", kAlertSecondButtonReturn, {0, 1, 2}, true},
        {"cancel", kAlertThirdButtonReturn, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case so that the request count below starts at zero. The answer has
        // to be queued before the call, as the alert runs inside it.
        testing::RecordingAlertPresenter alerts;
        alerts.answerNext(c.answer);
        // Fresh files are needed per case, since "optimize all" clears the flags that make a and b
        // repeats.
        const std::vector<LPFilesystemItem*> selection = threePngs();
        const std::vector<LPFilesystemItem*> files = imagesToOptimizeAfterAsking(*context_, selection, false);
        std::set<LPFilesystemItem*> expected;
        for (int i : c.optimised) expected.insert(selection[static_cast<std::size_t>(i)]);
        EXPECT_EQ(asSet(files), expected);
        EXPECT_EQ(a_->optimizedInPlaceLossy(), !c.flagsCleared);
        EXPECT_EQ(b_->optimizedInPlaceLossy(), !c.flagsCleared);
        ASSERT_EQ(alerts.requests().size(), 1u);
        const AlertRequest asked = alerts.requests().front();
        EXPECT_EQ(asked.messageText, "Image Quality Warning");
        EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Skip These Images", "Optimize All Images", "Cancel"}));
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix. The count is 2 because c is not a repeat.
        EXPECT_EQ(asked.informativeText.rfind("2 of your selected images are about to be replaced", 0), 0u);
    }
}

// No answer is queued, since the alert must not appear; the repeats are still taken and lose their
// flag as if the second button had been pressed.
TEST_F(ImageReoptimizationTest, SuppressedWarningOptimisesAllAndClearsTheFlags) {
    testing::RecordingAlertPresenter alerts;
    const std::vector<LPFilesystemItem*> selection = threePngs();
    EXPECT_EQ(asSet(imagesToOptimizeAfterAsking(*context_, selection, true)), asSet(selection));
    EXPECT_TRUE(alerts.requests().empty());
    EXPECT_EQ(a_->optimizedInPlaceLossy(), false);
}

TEST_F(ImageReoptimizationTest, OneRepeatFileIsNamedAndSkippingItLeavesNothing) {
    testing::RecordingAlertPresenter alerts;
    alerts.answerNext(kAlertFirstButtonReturn);
    LPFilePNG* only = png("logo.png", 1, true);
    // The only selected file is a repeat, so toOptimize is empty and skipping leaves no files.
    EXPECT_TRUE(imagesToOptimizeAfterAsking(*context_, {only}, false).empty());
    ASSERT_EQ(alerts.requests().size(), 1u);
    EXPECT_EQ(alerts.requests().front().informativeText.rfind("The image \"logo.png is about to be replaced", 0), 0u);
    EXPECT_EQ(alerts.requests().front().buttons.front(), "Skip This Image");
}

// Covers both sides of the quality limit, a separate output path, an unknown optimizer and a file
// that is no image. All the images carry the lossy flag, so the flag alone does not decide.
TEST_F(ImageReoptimizationTest, WhichImagesAreRepeats) {
    auto jpg = [&](std::int64_t quality) {
        auto* f = context_->insert<LPFileJPG>();
        f->setInputFullPath("/site/p.jpg");
        f->setOutputFullPath("/site/p.jpg");
        f->setFileType(LPFileTypeJPEG);
        f->setQuality(quality);
        f->setOptimizedInPlaceLossy(true);
        return f;
    };
    LPFileJPG* lossless = jpg(100);
    LPFileJPG* lossy = jpg(99);
    // Flagged and using optimizer 1, yet no repeat, because its output goes to another path.
    LPFilePNG* elsewhere = png("out.png", 1, true, "/site/build/out.png");
    LPFilePNG* unknown = png("u.png", 1, true);
    // An in-place PNG without an optimizer can't be classified, so it must appear in neither set.
    unknown->setOptimizerType(std::nullopt);
    auto* css = context_->insert<LPFileCSS>();
    css->setInputFullPath("/site/a.css");
    css->setOutputFullPath("/site/build/a.css");
    css->setFileType(LPFileTypeCSS);
    const ImageOptimizationSets sets = classifyImagesForOptimization({lossless, lossy, elsewhere, unknown, css});
    // These are compared as vectors, so the test also fixes that each set keeps the order of the
    // selection.
    EXPECT_EQ(sets.toOptimize, (std::vector<ObjectID>{lossless->objectID(), elsewhere->objectID()}));
    EXPECT_EQ(sets.repeats, (std::vector<ObjectID>{lossy->objectID()}));
}

}  // namespace
}  // namespace pelorin
