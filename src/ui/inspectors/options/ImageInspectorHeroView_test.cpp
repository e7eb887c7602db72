// The image preview: files decoded off the main thread, the newest one
// shown, and an SVG drawn without running anything it holds.
#include <gtest/gtest.h>

#include <QImage>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"
#include "ui/inspectors/options/ImageInspectorHeroView.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// A listening socket on loopback that counts the connections made to it.
class LoopbackListener {
public:
    LoopbackListener() {
        // Non-blocking, so that accepted() ends when the queue is empty instead of waiting for a
        // connection.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
            ADD_FAILURE() << "no loopback listener";
        // The address was bound with port 0, for which the system picks a free port; it is read
        // back here so that tests can build URLs with it.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(fd_); }
    int port() const { return port_; }
    // Counts the connections queued since the last call and closes them. The system completes a
    // connection to a listening socket without accept(), so one made earlier is still found here.
    int accepted() {
        int count = 0;
        for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++count) ::close(c);
        return count;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// True at the first pixel that is not fully transparent; an empty image gives false.
bool hasPaintedPixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) return true;
        }
    }
    return false;
}

// GoogleTest builds a new fixture object for each test, so each one has its own folder and file
// names cannot clash.
class ImageInspectorHeroViewTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& text) {
        auto path = folder_.path() / name;
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path png(const std::string& name, int width, int height) {
        auto path = folder_.path() / name;
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString(path.string()));
        return path;
    }
    testing::TempFolder folder_{"pelorin-hero"};
};

// The SVG tries the listener in four ways: an onload handler, a fetch in a script, an image made
// by that script and a linked remote image. The plain rectangle shows that the rest of the file is
// still drawn.
TEST_F(ImageInspectorHeroViewTest, SvgWithScriptIsDrawnAndRunsNothing) {
    LoopbackListener listener;
    const std::string origin = "http://127.0.0.1:" + std::to_string(listener.port());
    const auto svg = write("icon.svg",
                           "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='64' height='64' onload=\"fetch('" + origin + "/onload')\">"
                           "<script>fetch('" + origin + "/script'); new Image().src='" + origin + "/img';</script>"
                           "<image xlink:href='" + origin + "/remote.png' width='10' height='10'/>"
                           "<rect x='8' y='8' width='48' height='48' fill='#3366cc'/></svg>");
    ImageInspectorHeroView view;
    view.resize(300, 180);
    view.setImage(QString::fromStdString(svg.string()));
    // The result is delivered through the event loop, so the loop has to run for isLoading() to
    // turn false.
    ASSERT_TRUE(testing::runLoopUntil([&] { return !view.isLoading(); }, 60s));
    const QImage shown = view.currentImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(64, 64));
    EXPECT_TRUE(hasPaintedPixels(shown));
    // The rectangle spans 8 to 56 both ways, so the centre pixel must have its fill colour.
    EXPECT_EQ(QColor(shown.pixel(32, 32)), QColor("#3366cc"));
    // Whatever the file asks for is never fetched.
    EXPECT_EQ(listener.accepted(), 0);
}

TEST_F(ImageInspectorHeroViewTest, OnlyTheNewestFileIsShown) {
    const auto big = png("big.png", 3000, 1500);
    const auto small = png("small.png", 40, 20);
    ImageInspectorHeroView view;
    view.setImage(QString::fromStdString(big.string()));
    // The loop has not run since the first call, so no result can have been delivered yet.
    // Whichever decode ends first, the big picture finds small.png in pending_ and is dropped.
    view.setImage(QString::fromStdString(small.string()));
    ASSERT_TRUE(testing::runLoopUntil([&] { return !view.isLoading(); }, 60s));
    // Let any late result of the first load arrive: it must be dropped.
    testing::runLoopFor(300ms);
    EXPECT_EQ(view.currentImage().size(), QSize(40, 20));

    // A large picture is decoded no larger than it is shown.
    view.setImage(QString::fromStdString(big.string()));
    ASSERT_TRUE(testing::runLoopUntil([&] { return !view.isLoading(); }, 60s));
    // The longer side is limited to 1000, so 3000x1500 shrinks to a third with its proportions
    // kept.
    EXPECT_EQ(view.currentImage().size(), QSize(1000, 500));

    // A file that cannot be read keeps the picture; none clears it.
    view.setImage(QString::fromStdString((folder_.path() / "missing.png").string()));
    // Gives the failed decode time to reach apply(), which ignores a null image.
    testing::runLoopFor(300ms);
    EXPECT_EQ(view.currentImage().size(), QSize(1000, 500));
    view.setImage(std::nullopt);
    // Checked without running the loop, because clearing happens inside setImage() itself and no
    // worker takes part.
    EXPECT_TRUE(view.currentImage().isNull());
    EXPECT_FALSE(view.isLoading());
}

}  // namespace
}  // namespace pelorin
