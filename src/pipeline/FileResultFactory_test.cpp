/*
 * Checks that a result made from a model item carries the item's and its project's facts, and that
 * taking away a required one gives null. Both tests build their items through the shared test
 * model, whose project is rooted at /work/site.
 */
#include "pipeline/FileResultFactory.h"

#include <gtest/gtest.h>

#include "log/StandardResult.h"
#include "pipeline/TaskGroupTestModel.h"

namespace pelorin {
namespace {

using testing::TaskGroupTestModel;

TEST(FileResultFactoryTest, ReadsTheItemAndItsProject) {
    TaskGroupTestModel m;
    auto* file = m.file("css/main.scss", LPFileTypeSCSS, std::string("css/main.css"));
    auto result = makeFileResult(*file, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fullPathOfProcessedFile(), "/work/site/css/main.scss");
    EXPECT_EQ(result->associatedProjectFullPath(), "/work/site");
    EXPECT_EQ(result->associatedProjectDisplayValue(), "Site");
    EXPECT_EQ(result->fullPathOfOutputFile(), "/work/site/css/main.css");
    EXPECT_EQ(result->typeOfProcessedFile(), LPFileTypeSCSS);
    EXPECT_EQ(result->buildEnvironment(), 1);
    EXPECT_EQ(result->resultType(), LPCompilerResultType::none);
    // The input path without its root: /work/site/css/main.scss less /work/site leaves
    // /css/main.scss.
    EXPECT_EQ(result->anchorRowPrimaryText(), "/css/main.scss");

    // A missing output path, unlike a missing input path, still gives a result.
    auto* noOutput = m.file("a.js", LPFileTypeJavaScript);
    auto plain = makeFileResult(*noOutput, 0);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->fullPathOfOutputFile());
}

TEST(FileResultFactoryTest, MissingFactsGiveNoResult) {
    struct Case {
        const char* what;
        // Takes both the model and the file, as some facts belong to the project and others to the
        // item.
        std::function<void(TaskGroupTestModel&, LPFile*)> spoil;
    } cases[] = {
        {"no input path", [](TaskGroupTestModel&, LPFile* f) { f->setInputFullPath(std::nullopt); }},
        {"no project", [](TaskGroupTestModel&, LPFile* f) { f->setParentProject(nullptr); }},
        {"no root folder", [](TaskGroupTestModel& m, LPFile*) { m.project->setRootFolder(nullptr); }},
        {"no root path",
         [](TaskGroupTestModel& m, LPFile*) { m.project->rootFolder()->setInputFullPath(std::nullopt); }},
        {"no project name", [](TaskGroupTestModel& m, LPFile*) { m.project->setDisplayValue(std::nullopt); }},
    };
    for (const auto& c : cases) {
        // A new model for each case, so that just one fact is missing at a time.
        TaskGroupTestModel m;
        auto* file = m.file("a.js", LPFileTypeJavaScript);
        c.spoil(m, file);
        EXPECT_FALSE(makeFileResult(*file, 0)) << c.what;
    }
}

}  // namespace
}  // namespace pelorin
