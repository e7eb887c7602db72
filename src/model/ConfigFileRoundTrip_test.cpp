// Whole configuration files through the model: read a fixture into a fresh
// project, write it, read that into another fresh project and write again.
// The fixtures are written in the exact text form (testdata/model/roundtrip,
// made by generate.py there), so the first write must reproduce them byte
// for byte and the second must equal the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/ConfigFileRepresentation.h"
#include "model/ConfigFileWriter.h"
#include "model/ConfigFileTestModel.h"
#include "model/ProjectConfigFile.h"
#include "platform/Json.h"
#include "BuildPaths.h"

namespace pelorin {
namespace {

std::string readFixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(PELORIN_TESTDATA_DIR) / "model" / "roundtrip" / name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // The fixtures carry the build they were made with; we write ours.
    const std::string made = "\"creatorBuild\" : \"37000\"";
    const std::size_t at = text.find(made);
    if (at != std::string::npos) {
        text.replace(at, made.size(), "\"creatorBuild\" : \"" + ProjectConfigFile::currentCreatorBuildString() + "\"");
    }
    return text;
}

class ConfigFileRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(ConfigFileRoundTrip, WritesTheSameBytesAfterEveryRead) {
    const std::string fixture = readFixture(GetParam());
    ASSERT_FALSE(fixture.empty());
    std::optional<Value> parsed = parseJson(fixture);
    ASSERT_TRUE(parsed && parsed->isDictionary());

    TestModel first;
    ManagedObject* project = first.loadProject(*parsed->dictionaryPtr());
    const std::string written = ConfigFileWriter::text(Value(projectConfigFileRepresentation(*project)));
    EXPECT_EQ(written, fixture);

    std::optional<Value> reparsed = parseJson(written);
    ASSERT_TRUE(reparsed && reparsed->isDictionary());
    TestModel second;
    ManagedObject* again = second.loadProject(*reparsed->dictionaryPtr());
    EXPECT_EQ(ConfigFileWriter::text(Value(projectConfigFileRepresentation(*again))), written);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ConfigFileRoundTrip,
                         ::testing::Values("empty.pelorin3", "every-setting.pelorin3", "stylesheets.pelorin3",
                                           "scripts.pelorin3", "pages.pelorin3", "images.pelorin3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace pelorin
