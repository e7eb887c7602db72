// Black-box test of the preview: the half-written or left-over temporary
// copies that atomic writes make beside a file (a copy of the project's
// configuration file left by a crash, say) are never served.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppPrivateFilesTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        port_ = freePort();
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);
    }

    int status(const std::string& path, std::string* body) {
        ProcessOptions o;
        o.executable = "curl";
        o.arguments = {"-s", "--path-as-is", "--max-time", "20", "-w", "\n%{http_code}",
                       "http://127.0.0.1:" + std::to_string(port_) + path};
        o.timeout = std::chrono::seconds(60);
        std::string out = Process::runSync(o).standardOutput;
        std::size_t cut = out.rfind('\n');
        if (cut == std::string::npos) return 0;
        *body = out.substr(0, cut);
        return std::atoi(out.c_str() + cut + 1);
    }

    int port_ = 0;
};

TEST_F(PelorinAppPrivateFilesTest, TemporaryCopiesOfWrittenFilesAreNotServed) {
    const char* names[] = {".config.pelorin3.tmp-nrs9srop8i", ".index.html.tmp-0a1b2c3d4e"};
    for (const char* name : names) std::ofstream(site_ / name, std::ios::binary) << "SECRET-TEMPORARY";
    startWithSite();
    std::string body;
    testing::eventually([&] { return status("/index.html", &body) == 200; }, testing::eventuallyDeadline,
                        std::chrono::milliseconds(100));
    ASSERT_EQ(status("/index.html", &body), 200);
    for (const char* name : names) {
        EXPECT_EQ(status(std::string("/") + name, &body), 404) << name;
        EXPECT_EQ(body.find("SECRET"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace pelorin
