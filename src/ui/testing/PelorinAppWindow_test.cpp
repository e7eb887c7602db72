// Black-box tests of the real pelorin-app with its window: on a private
// virtual X display it opens a window that shows on the screen and quits
// cleanly on SIGTERM; without a display it runs headless and still serves
// the agent interface.
#include <QImage>

#include <set>

#include "app/PelorinAppFixture.h"
#include "ui/testing/VirtualDisplay.h"

namespace pelorin {
namespace {

const fs::path kScreenGrab = kBinaryDir / "bin/pelorin-ui-screengrab";

class PelorinAppWindowTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        launchOptions_.clear();
        // The platform comes from the display the test gives, never from
        // the shell the tests run in.
        env_.erase("QT_QPA_PLATFORM");
    }

    // What the display shows: the share of the screen that is not the
    // bare background, and how many colours it has.
    struct Screen {
        double coveredShare = 0;
        std::size_t colours = 0;
    };
    std::optional<Screen> grab(const std::string& display, const fs::path& png) {
        ProcessOptions o;
        o.executable = kScreenGrab.string();
        o.arguments = {png.string()};
        std::map<std::string, std::string> environment = env_;
        environment["DISPLAY"] = display;
        o.environment = environment;
        o.timeout = std::chrono::seconds(60);
        if (!Process::runSync(o).succeeded()) return std::nullopt;
        QImage image(QString::fromStdString(png.string()));
        if (image.isNull()) return std::nullopt;
        const QRgb background = image.pixel(0, 0);
        std::set<QRgb> colours;
        std::size_t covered = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb p = image.pixel(x, y);
                colours.insert(p);
                if (p != background) ++covered;
            }
        }
        const int sampled = ((image.width() + 1) / 2) * ((image.height() + 1) / 2);
        return Screen{static_cast<double>(covered) / sampled, colours.size()};
    }
};

TEST_F(PelorinAppWindowTest, OpensAWindowOnTheDisplayAndQuitsCleanlyOnSIGTERM) {
    testing::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << "Xvfb did not start (scripts/setup installs it)";
    env_["DISPLAY"] = display.display();
    fs::path sample = root_ / "sample";
    fs::copy(fs::path(PELORIN_SOURCE_DIR) / "examples/sample-site", sample, fs::copy_options::recursive);
    start({sample.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });

    // The window covers a good part of the screen with more than a flat
    // colour: panes, their headers and the project's name.
    const fs::path png = root_ / "screen.png";
    std::optional<Screen> shown;
    EXPECT_TRUE(testing::eventually(
        [&] {
            shown = grab(display.display(), png);
            return shown && shown->coveredShare > 0.3 && shown->colours > 8;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(250)))
        << "covered " << (shown ? shown->coveredShare : 0) << ", colours " << (shown ? shown->colours : 0);

    const ProcessResult quit = stop(SIGTERM);
    EXPECT_EQ(quit.terminationSignal, 0) << quit.standardError;
    EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
    EXPECT_EQ(storedBool("appQuitCorrectly"), true);
    std::optional<Value> preferences = readPlistFile(preferencesPath());
    const Value* frame = preferences ? preferences->find("mainWindowFrame") : nullptr;
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isArray());
    EXPECT_EQ(frame->arrayPtr()->size(), 4u);

    // The store was saved: the next run, without a window, has the project.
    launchOptions_ = {"--headless"};
    start();
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
}

TEST_F(PelorinAppWindowTest, WithoutAReachableDisplayRunsHeadlessAndServesTheAgent) {
    const std::map<std::string, std::string> cases[] = {
        {},
        {{"DISPLAY", ":98765"}},
        {{"WAYLAND_DISPLAY", "no-such-compositor"}, {"XDG_RUNTIME_DIR", root_.string()}},
    };
    for (const auto& environment : cases) {
        SCOPED_TRACE(environment.empty() ? std::string("nothing") : environment.begin()->second);
        env_.erase("DISPLAY");
        env_.erase("WAYLAND_DISPLAY");
        for (const auto& [name, value] : environment) env_[name] = value;
        start({site_.string()});
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
        const ProcessResult quit = stop(SIGTERM);
        EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
    }
}

}  // namespace
}  // namespace pelorin
