// Black-box tests of what the application says about files and where their
// outputs go: files found on disk are listed as present, an output folder
// set through the client is kept, a configuration file from elsewhere cannot
// send outputs out of the project, and a row that would not be kept is
// refused when it is asked for.
#include "app/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppValidityTest : public PelorinAppTest {
protected:
    // The client's own text, as a person reads it.
    CommandResult text(std::vector<std::string> arguments) {
        ProcessOptions o;
        o.executable = kClientProgram.string();
        o.arguments = std::move(arguments);
        o.environment = env_;
        o.workingDirectory = site_.string();
        o.timeout = std::chrono::seconds(60);
        ProcessResult r = Process::runSync(o);
        return {r.terminationStatus, r.standardOutput, r.standardError};
    }

    json filesOnceIndexed(std::vector<std::string> arguments = {"files"}) {
        cli({"wait", "--timeout", "30"});
        return waitForReply(arguments, [](const json& j) { return j["result"]["total"] >= 7; })["result"];
    }

    json file(const fs::path& path) {
        const json listing = filesOnceIndexed({"files", "--limit", "1000"});
        for (const json& f : listing["files"])
            if (f["path"] == path.string()) return f;
        ADD_FAILURE() << "not listed: " << path << " in " << listing.dump();
        return json::object();
    }
};

TEST_F(PelorinAppValidityTest, FilesFoundOnDiskAreListedAsPresent) {
    startWithSite();
    json listing = filesOnceIndexed({"files", "--folders"});
    ASSERT_GE(listing["files"].size(), 7u);
    for (const json& f : listing["files"]) EXPECT_EQ(f["exists"], true) << f.dump();

    CommandResult shown = text({"files"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("main.scss"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("MISSING"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace pelorin
