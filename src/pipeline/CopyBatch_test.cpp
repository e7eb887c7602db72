/*
 * Checks the copier on real files in a temporary folder, and the bookkeeping around it on a test
 * model. The copier tests hand self-made requests straight to the blocking copyAll, so they need
 * neither a main loop nor a task group. The batch test goes the other way: it prepares requests
 * from a group and then applies verdicts written by hand, so no copy runs in between. What ties
 * the two halves together is the order of requests and verdicts, and the index each request
 * carries to its result.
 */
#include "pipeline/CopyBatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::TaskGroupTestModel;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CopyBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = tempFolder_.path();
        fs::create_directories(root / "src");
    }
    void TearDown() override { tempFolder_.remove(); }
    // The parent folders come first because a stream does not create them. The unnamed stream
    // closes at the end of its statement, so the text is in the file before a copy reads it.
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Names in the folder that are leftovers of a copy (temporary files).
    std::vector<std::string> leftovers(const fs::path& folder) {
        // Looks at the folder's own entries, not deeper, and throws if the folder is missing. Each
        // folder a copy wrote to therefore needs its own call.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                names.push_back(e.path().string());
        return names;
    }
    pelorin::testing::TempFolder tempFolder_{"pelorin-copybatch"};
    fs::path root;
};

TEST_F(CopyBatchTest, CopiesEachItemAtomicallyAndSaysHow) {
    write(root / "src/a.txt", "new a");
    write(root / "src/b.txt", "new b");
    write(root / "src/dir/inner/c.txt", "c");
    write(root / "out/b.txt", "old b");
    fs::create_directories(root / "out/taken");
    write(root / "out/taken/keep.txt", "user data");
    write(root / "out/file-in-the-way", "old");

    // The rows run in order on one shared tree, so an output written by one row is there for the
    // next. The source of the "same path" row must exist, because copyOne looks for a vanished
    // source before it compares the paths.
    struct Case {
        const char* what;
        std::string source, output;
        enum { copied, failed, omitted, same } expect;
    } cases[] = {
        {"new file in a new folder", "src/a.txt", "out/deep/er/a", Case::copied},
        {"existing file replaced", "src/b.txt", "out/b.txt", Case::copied},
        {"vanished source", "src/gone.txt", "out/gone.txt", Case::omitted},
        {"same path", "src/a.txt", "src/a.txt", Case::same},
        {"folder at a file's output path", "src/a.txt", "out/taken", Case::failed},
        {"folder copied into a folder", "src/dir", "out/dircopy", Case::copied},
        {"file in the way of a folder", "src/dir", "out/file-in-the-way", Case::failed},
        {"folder copied into itself", "src/dir", "src/dir/inner/copy", Case::failed},
    };
    // The write root stays empty here, so the copier creates and opens the output's own parent:
    // for "out/deep/er/a" it makes "out/deep/er" and writes "a" in it.
    std::vector<BatchCopyRequest> requests;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        requests.push_back({i, (root / cases[i].source).string(), (root / cases[i].output).string()});
    const auto verdicts = AtomicCopier::copyAll(requests);
    ASSERT_EQ(verdicts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto* outcome = std::get_if<EngineOutcome>(&verdicts[i]);
        // An omitted source comes back as the other alternative of the variant, so there is no
        // outcome to look into and the row ends here.
        if (c.expect == Case::omitted) {
            EXPECT_FALSE(outcome) << c.what;
            continue;
        }
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->resultType,
                  c.expect == Case::failed ? LPCompilerResultType::error : LPCompilerResultType::success)
            << c.what;
        // A second message would come only from a folder copy that left links out, and "src/dir"
        // holds none.
        ASSERT_EQ(outcome->messages.size(), 1u) << c.what;
        if (c.expect == Case::same) {
            EXPECT_NE(outcome->messages[0].find("are the same"), std::string::npos);
        }
        if (c.expect == Case::copied) {
            EXPECT_EQ(outcome->messages[0], "Successfully copied this item to its output path.") << c.what;
        }
    }
    EXPECT_EQ(readFile(root / "out/deep/er/a"), "new a");
    EXPECT_TRUE(fs::is_regular_file(root / "out/deep/er/a"));  // never a folder at the output path
    EXPECT_EQ(readFile(root / "out/b.txt"), "new b");
    EXPECT_EQ(readFile(root / "out/taken/keep.txt"), "user data");
    EXPECT_EQ(readFile(root / "out/dircopy/inner/c.txt"), "c");
    EXPECT_EQ(readFile(root / "out/file-in-the-way"), "old");
    // The refusal comes before the output's parent is opened or created, so the source folder
    // gains nothing.
    EXPECT_FALSE(fs::exists(root / "src/dir/inner/copy"));
    EXPECT_TRUE(leftovers(root / "out").empty());
    EXPECT_TRUE(leftovers(root / "out/deep/er").empty());
}

// A folder's links are copied as links when they lead inside what is
// copied, and left out (named in one message) when they lead out of it or
// could: an absolute one, one climbing above the folder, one climbing back
// after a name that may itself be a link. Nothing is written through a link,
// neither one among the sources nor one standing in the output folder.
TEST_F(CopyBatchTest, AFolderCopyKeepsItsInsideLinksAsLinksAndLeavesOutTheRest) {
    // This folder lies beside "src" but still below the write root, so it is the handling of
    // links, not the root, that must keep the copy out of it.
    const fs::path outside = root / "outside";
    write(outside / "secret.txt", "secret");
    // The table below keeps a pointer into this string, so it must outlive the table.
    const std::string absolute = (outside / "secret.txt").string();
    write(root / "src/pkg/lib/cli.mjs", "cli");
    write(root / "src/pkg/sub/file.txt", "file");
    struct Link {
        const char* at;  // below the copied folder
        const char* leadsTo;
        bool copied;
    };
    // Links are judged by their text alone, from their own folder. "../pkg/lib/cli.mjs" in ".bin"
    // climbs to the copied folder and goes down again, so it stays; "../../outside/secret.txt"
    // climbs once too often. "missing/file" stays though nothing is there. "up/../sub" reads like
    // "pkg/sub", but "up" leads to "src", so ".." from there lands above the copied folder.
    const Link links[] = {
        {".bin/cli", "../pkg/lib/cli.mjs", true},
        {"pkg/self", ".", true},
        {"pkg/up", "..", true},
        {"pkg/dangling", "missing/file", true},
        {".bin/leak", "../../outside/secret.txt", false},
        {"pkg/abs", absolute.c_str(), false},
        {"pkg/climb", "up/../sub", false},
        {"pkg/far", "../../../outside", false},
    };
    fs::create_directories(root / "src/.bin");
    for (const Link& l : links) fs::create_symlink(l.leadsTo, root / "src" / l.at);
    // A link in the output folder where a copied folder goes.
    fs::create_directories(root / "build/src/pkg");
    // Entries are copied in sorted order, so the copy gets through ".bin" and part of "pkg" before
    // it meets this link where the folder "lib" should go.
    fs::create_directory_symlink(outside, root / "build/src/pkg/lib");

    const auto verdicts =
        AtomicCopier::copyAll({{0, (root / "src").string(), (root / "build/src").string(), root.string()}});
    ASSERT_EQ(verdicts.size(), 1u);
    const auto* outcome = std::get_if<EngineOutcome>(&verdicts[0]);
    ASSERT_TRUE(outcome);
    // The link standing in the output folder stops the copy, untouched.
    EXPECT_EQ(outcome->resultType, LPCompilerResultType::error);
    EXPECT_TRUE(fs::is_symlink(root / "build/src/pkg/lib"));
    EXPECT_FALSE(fs::exists(outside / "cli.mjs"));

    // The stopped copy is not undone: ".bin/cli" and "pkg/dangling" are already in the output. The
    // second run therefore also shows that existing links are replaced.
    fs::remove(root / "build/src/pkg/lib");
    const auto again =
        AtomicCopier::copyAll({{0, (root / "src").string(), (root / "build/src").string(), root.string()}});
    outcome = std::get_if<EngineOutcome>(&again[0]);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->resultType, LPCompilerResultType::success);
    ASSERT_EQ(outcome->messages.size(), 2u);
    EXPECT_NE(outcome->messages[1].find("Left out 4 symbolic links"), std::string::npos)
        << outcome->messages[1];
    // The message names at most five links and counts the rest, so the check for each name holds
    // only while the table has no more than five left out.
    for (const Link& l : links) {
        SCOPED_TRACE(l.at);
        const fs::path copy = root / "build/src" / l.at;
        EXPECT_EQ(fs::is_symlink(copy), l.copied);
        if (l.copied) {
            EXPECT_EQ(fs::read_symlink(copy), l.leadsTo);
        }
        EXPECT_EQ(outcome->messages[1].find(std::string("\"") + l.at + "\"") != std::string::npos, !l.copied);
    }
    // Read through the copied link, which now resolves to the copy of "cli.mjs" in the output
    // folder.
    EXPECT_EQ(readFile(root / "build/src/.bin/cli"), "cli");
    EXPECT_EQ(readFile(root / "build/src/pkg/sub/file.txt"), "file");
    std::vector<std::string> outsideNames;
    for (const auto& e : fs::directory_iterator(outside))
        outsideNames.push_back(e.path().filename().string());
    EXPECT_EQ(outsideNames, std::vector<std::string>{"secret.txt"});
}

TEST_F(CopyBatchTest, PreparingMakesOneResultPerItemAndOneRequestPerOutputPath) {
    TaskGroupTestModel m(root.string());
    auto* first = m.file("src/a.txt", LPFileTypeOther, std::string("out/a.txt"), 2);
    auto* broken = m.file("src/b.txt", LPFileTypeOther, std::string("out/b.txt"), 2);
    auto* third = m.file("src/c.txt", LPFileTypeOther, std::string("out/c.txt"), 2);
    auto* noOutput = m.file("src/d.txt", LPFileTypeOther, std::nullopt, 2);
    auto group = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {first, broken, third, noOutput}, {});
    // Without its input path no result can be made for this item. It takes no place in the
    // results, which become a, c, d; the requests for a and c carry indexes 0 and 1.
    broken->setInputFullPath(std::nullopt);

    CopyBatch batch = prepareCopyBatch(*group);
    ASSERT_EQ(batch.results.size(), 3u);
    ASSERT_EQ(batch.requests.size(), 2u);
    EXPECT_EQ(batch.requests[0].resultIndex, 0u);
    EXPECT_EQ(batch.requests[1].resultIndex, 1u);
    EXPECT_EQ(batch.requests[1].outputPath, (root / "out/c.txt").string());
    ASSERT_EQ(batch.skippedItemMessages.size(), 1u);
    EXPECT_EQ(batch.skippedItemMessages[0]->title(), "Invalid Data");
    EXPECT_NE(batch.skippedItemMessages[0]->message().find("Item: Unknown Item"), std::string::npos);
    // The result without an output path is reported but not in the group's
    // results.
    EXPECT_EQ(group->associatedResultNodes().size(), 2u);

    // A vanished source leaves the group's results; an outcome is applied.
    std::vector<BatchCopyResult> verdicts{BatchCopyOmitFromLog{},
                                          EngineOutcome::withResult(LPCompilerResultType::warning, {"w"})};
    // Verdicts match requests by position, and each request's index then finds the result. The
    // omitted one only leaves the group: it stays in the batch with its type untouched, so the
    // indexes of the others remain valid.
    applyCopyVerdicts(batch, verdicts, *group);
    ASSERT_EQ(group->associatedResultNodes().size(), 1u);
    EXPECT_EQ(group->associatedResultNodes()[0], batch.results[1]);
    EXPECT_EQ(batch.results[1]->resultType(), LPCompilerResultType::warning);
    EXPECT_EQ(batch.results[0]->resultType(), LPCompilerResultType::none);
}

// The completed count is set by hand, as nothing is copied here. A group of a single item gets the
// bare title, without a progress suffix.
TEST_F(CopyBatchTest, TheFinishingMessageCountsItems) {
    TaskGroupTestModel m(root.string());
    std::vector<LPFilesystemItem*> items;
    items.reserve(10);
    for (int i = 0; i < 10; ++i)
        items.push_back(m.file("f" + std::to_string(i), LPFileTypeOther, "o" + std::to_string(i), 2));
    auto ten = BuildTaskGroup::make(BuildTaskGroupType::processFiles, items, {});
    ten->setNumberOfItemsCompleted(4);
    EXPECT_EQ(copyingFilesFinishedMessage(*ten), "Copying Files   |   4 of 10 items complete");
    auto one = BuildTaskGroup::make(BuildTaskGroupType::processFiles, {items[0]}, {});
    EXPECT_EQ(copyingFilesFinishedMessage(*one), "Copying Files");
}

}  // namespace
}  // namespace pelorin
