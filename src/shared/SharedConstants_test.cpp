/*
 * Checks the shared conversions mostly through tables of inputs and expected results: terms for
 * kind masks and files, their wording, environment-bound settings, the processor name and relative
 * paths.
 */
#include "shared/SharedConstants.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(SharedConstantsTest, ProcessingTermForFileTypes) {
    // Covers single kinds, mixtures and the empty set. 0xC000 joins two image kinds and stays
    // optimize, while 0x8002 joins an image kind with a compiled one and becomes process.
    struct Case {
        std::int64_t type;
        ProcessingTerm term;
    } cases[] = {
        {0x2, ProcessingTerm::compile},     {0x10, ProcessingTerm::process},
        {0x8000, ProcessingTerm::optimize}, {0x8002, ProcessingTerm::process},
        {0, ProcessingTerm::compile},       {0x40000, ProcessingTerm::compile},
        {0x200000, ProcessingTerm::optimize}, {0x1000000, ProcessingTerm::process},
        {0x2000, ProcessingTerm::process},  {0xC000, ProcessingTerm::optimize},
    };
    // A failure prints the mask in hexadecimal, as the table writes it.
    for (const auto& c : cases)
        EXPECT_EQ(processingTermForFileTypeSet(fileTypeFromBits(c.type)), c.term) << std::hex << c.type;
}

TEST(SharedConstantsTest, ProcessingTermForFiles) {
    ProcessingTermFileFacts sass{0, LPFileTypeSass};
    ProcessingTermFileFacts less{0, LPFileTypeLess};
    ProcessingTermFileFacts png{0, LPFileTypePNG};
    // Differs from the first Sass file only in its action, which shows that copying wins over the
    // kind.
    ProcessingTermFileFacts copiedSass{2, LPFileTypeSass};
    ProcessingTermFileFacts untyped{0, std::nullopt};

    EXPECT_EQ(processingTermForFile(copiedSass), ProcessingTerm::copy);
    EXPECT_EQ(processingTermForFile(untyped), ProcessingTerm::process);
    EXPECT_EQ(processingTermBestFit({sass, less}), ProcessingTerm::compile);
    // Compile and optimize disagree, so the neutral term is expected.
    EXPECT_EQ(processingTermBestFit({sass, png}), ProcessingTerm::process);
    EXPECT_EQ(processingTermBestFit({}), ProcessingTerm::compile);
    // Copy can be the common term as well, although no kind mask leads to it.
    EXPECT_EQ(processingTermBestFit({copiedSass, copiedSass}), ProcessingTerm::copy);
    EXPECT_EQ(processingTermBestFit({png}), ProcessingTerm::optimize);
}

TEST(SharedConstantsTest, Wording) {
    const char* plain[] = {"compile", "process", "optimize", "copy"};
    // The cast relies on the enumerators running from 0 to 3 in the order of this array.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stringRepresentation(static_cast<ProcessingTerm>(i)), plain[i]);
}

TEST(SharedConstantsTest, EnvironmentalBool) {
    // 4 is the first number past the valid range.
    EXPECT_EQ(environmentalBoolFromRawValue(4), std::nullopt);
    EXPECT_EQ(environmentalBoolFromRawValue(2), EnvironmentalBool::productionOnly);
    struct Case {
        EnvironmentalBool value;
        bool production;
        bool development;
    } cases[] = {
        {EnvironmentalBool::never, false, false},
        {EnvironmentalBool::always, true, true},
        {EnvironmentalBool::productionOnly, true, false},
        {EnvironmentalBool::developmentOnly, false, true},
    };
    // Each setting is tried in both environments, so a swap of the two bound ones would show.
    for (const auto& c : cases) {
        EXPECT_EQ(boolValue(c.value, LPBuildEnvironmentProduction), c.production);
        EXPECT_EQ(boolValue(c.value, LPBuildEnvironmentDevelopment), c.development);
    }
}

TEST(SharedConstantsTest, MachineHardwareName) {
    // The name depends on the machine running the test, so only properties that hold on each one
    // are checked.
    auto name = getMachineHardwareName();
    // Must stop the test on failure, since the lines below dereference the optional.
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
    // Finds padding left over from the fixed-size system field.
    EXPECT_EQ(name->find('\0'), std::string::npos);
    EXPECT_NE(*name, "aarch64");
}

TEST(SharedConstantsTest, RelativePathAddition) {
    struct Case {
        const char* folder;
        const char* path;
        // nullopt is expected when the path equals the folder or is one of its parents, and it
        // differs from an empty string. "/a/bc/d" against "/a/b" gives "bc/d", since whole
        // components are compared and not characters.
        std::optional<std::string> expected;
    } cases[] = {
        {"/Users/a/Site", "/Users/a/Site/css/main.css", "css/main.css"},
        {"/a/b", "/a/b", std::nullopt},
        {"/a/b/c/d", "/a/b", std::nullopt},
        {"/a/b", "/a/bc/d", "bc/d"},
        {"/x/y", "/a/b", "a/b"},
        {"/a/b/", "/a/b/c", "c"},
        // Path identity is exact on Linux.
        {"/Users/a/Site", "/users/a/site/css/main.css", "users/a/site/css/main.css"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativePathAddition(c.folder, c.path), c.expected) << c.folder << " " << c.path;
}

}  // namespace
}  // namespace pelorin
