/*
 * Tests the comparison window, from its sizing arithmetic up to real pictures written to a
 * temporary folder. The sizing tests call static functions and need no window; the fixture tests
 * show a window and then wait, because pictures are read off the main thread and the window
 * appears once they are in. Each picture is filled with one colour, so a single pixel tells which
 * file is on which side. Double-clicks end in a recording desktop service and key presses in a
 * recording listener. The last test checks the separator's position and drag limits on an
 * ImageCompareView alone.
 */
#include "ui/files/ImageCompareWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <fstream>

#include "platform/RecordingDesktopServices.h"
#include "platform/testing/TempFolder.h"
#include "ui/files/ImageCompareSeparatorView.h"
#include "ui/files/ImageCompareView.h"

namespace pelorin::testing {
namespace {

// The expected height includes the top padding. Too wide: 90 % of 1440 is 1296, a 4:1 picture is
// then 324 high, and 60 of padding makes 384. Too tall: 90 % of 900 is 810, which leaves 750 for
// the picture, so its width is 750 / 4 = 187.5, rounded to 188. That is under the minimum of 400,
// which does not widen a picture shrunk to fit.
TEST(ImageCompareWindowSizing, ContentSizeFollowsTheImageTheScreenAndTheMinimum) {
    struct Case {
        const char* label;
        std::optional<QSize> image;
        QSize visible;
        int topPadding;
        QSize expected;
    } cases[] = {
        {"small image, minimum applies", QSize(300, 200), QSize(2560, 1440), 40, QSize(400, 340)},
        {"fits as it is", QSize(1000, 700), QSize(2560, 1440), 40, QSize(1000, 740)},
        {"too wide: fitted to 90 % of the width", QSize(4000, 1000), QSize(1440, 900), 60, QSize(1296, 384)},
        {"too tall: fitted to the height", QSize(1000, 4000), QSize(1440, 900), 60, QSize(188, 810)},
        {"unreadable original counts as 800 x 600", std::nullopt, QSize(2560, 1440), 40, QSize(800, 640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ImageCompareWindow::contentSize(c.image, c.visible, c.topPadding, QSize(400, 300)),
                  c.expected);
    }
}

TEST(ImageCompareWindowSizing, KindsByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"jpg", "JPEG"}, {"JPEG", "JPEG"}, {"png", "PNG"}, {"gif", "GIF"},
        {"Webp", "WebP"}, {"avif", "AVIF"}, {"jxl", "jxl"},
    };
    for (const auto& [extension, kind] : cases) {
        EXPECT_EQ(ImageCompareWindow::kindForExtension(extension), kind) << extension;
    }
}

// Members are built in this order and destroyed in reverse: the recording must exist before
// previous installs it, and both come before the windows. The comparison window has no parent here
// and goes before mainWindow does.
class ImageCompareWindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::shared_ptr<RecordingDesktopServices> recording = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<DesktopServices> previous = DesktopServices::install(recording);
    QWidget mainWindow;
    ImageCompareWindow window;

    void SetUp() override {
        mainWindow.resize(200, 200);
        mainWindow.show();
        window.setMainWindow(&mainWindow);
    }
    // Puts back the services that install handed over, so later tests do not write into this
    // recording.
    void TearDown() override { DesktopServices::install(previous); }

    // Writes a picture of one colour and returns its path. A failed save is reported with EXPECT,
    // since ASSERT cannot be used in a function that returns a value.
    QString image(const char* name, QColor colour, QSize size = QSize(120, 80)) {
        QImage pixels(size, QImage::Format_RGB32);
        pixels.fill(colour);
        QString path = QString::fromStdString((folder / name).string());
        // Saved as PNG whatever the name: readers go by the content.
        EXPECT_TRUE(pixels.save(path, "PNG"));
        return path;
    }
    QComboBox* popUp() { return window.findChild<QComboBox*>("optimizedPopUpButton"); }
};

TEST_F(ImageCompareWindowTest, AMissingOutputIsLeftOutOfThePopUp) {
    const QString original = image("a.png", Qt::red);
    const QString first = image("a-out.png", Qt::green);
    const QString third = image("a-out.webp", Qt::blue);
    // The middle file is never written, so row 1 of the pop-up stands for output 2: a row's path
    // has to come from its item data, not from its index in the list passed in.
    window.showWindowWith(original, {first, QString::fromStdString((folder / "gone.png").string()), third});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 60000));
    ASSERT_EQ(popUp()->count(), 2);
    EXPECT_TRUE(popUp()->itemText(0).startsWith("Optimized PNG —\u00A0"));
    EXPECT_TRUE(popUp()->itemText(1).startsWith("Optimized WebP —\u00A0"));
    EXPECT_EQ(popUp()->itemData(1).toString(), third);
    // With several outputs the pop-up takes the label's place.
    EXPECT_FALSE(window.findChild<QLabel*>("optimizedTextField")->isVisibleTo(&window));
    // Nothing has been chosen yet, so the first readable output is on the right.
    EXPECT_EQ(window.comparisonView()->imageB().pixelColor(0, 0), QColor(Qt::green));
    // The line starts in the middle of the view at the window's new size.
    EXPECT_EQ(window.comparisonView()->splitX(), window.comparisonView()->width() / 2.0);
}

TEST_F(ImageCompareWindowTest, DoubleClickRevealsTheOriginalOrTheChosenOutput) {
    const QString original = image("a.png", Qt::red);
    const QString first = image("a-out.png", Qt::green);
    const QString second = image("a-out.webp", Qt::blue);
    window.showWindowWith(original, {first, second});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 60000));
    // Called directly in place of a pick in the pop-up. The output is read on a worker thread, so
    // the blue pixel is what tells that it has arrived.
    window.optimizedPopUpButtonAction(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.comparisonView()->imageB().pixelColor(0, 0) == QColor(Qt::blue); }, 60000));
    // Left of the line (and on the separator around it) is the original,
    // right of it the chosen output.
    ImageCompareView* view = window.comparisonView();
    // middle + 5 is right of the line but still on the separator, which reaches 20 to either side
    // of its centre, so that click counts as one on the original.
    const int middle = static_cast<int>(view->splitX());
    for (int x : {10, middle + 5, view->width() - 10})
        QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(x, view->height() / 2));
    // The whole list is compared in order, so a click that revealed nothing, or revealed twice,
    // fails as well.
    const std::vector<DesktopCall> expected{{"revealFiles", {original.toStdString()}},
                                            {"revealFiles", {original.toStdString()}},
                                            {"revealFiles", {second.toStdString()}}};
    EXPECT_EQ(recording->calls(), expected);
}

TEST_F(ImageCompareWindowTest, OneOutputShowsItsSizeAndNoOutputChangesNothing) {
    window.showWindowWith(image("a.png", Qt::red), {});
    EXPECT_FALSE(window.isVisible());
    window.showWindowWith(image("b.png", Qt::red), {image("b-out.png", Qt::green)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 60000));
    EXPECT_TRUE(window.findChild<QLabel*>("optimizedTextField")->text().startsWith("Optimized — "));
    EXPECT_TRUE(window.findChild<QLabel*>("originalTextField")->text().startsWith("Original — "));
    EXPECT_FALSE(popUp()->isVisibleTo(&window));
}

// A tiny picture still gets a window whose bar shows its sizes and its Fit
// and Fill buttons whole.
TEST_F(ImageCompareWindowTest, ASmallPictureKeepsTheBarWhole) {
    const QString original = image("tiny.png", Qt::red, QSize(4, 4));
    window.showWindowWith(original, {image("tiny-out.png", Qt::green, QSize(4, 4)),
                                     image("tiny-out.webp", Qt::blue, QSize(4, 4))});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.isVisible() && !window.comparisonView()->imageA().isNull(); }, 60000));
    // Lets pending layout and resize events run, so that the widths below are the settled ones.
    QApplication::processEvents();
    auto* label = window.findChild<QLabel*>("originalTextField");
    // The advance is the room the text needs on one line; a narrower label would cut it off.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_GE(popUp()->width(), popUp()->sizeHint().width());
    for (const char* name : {"fitSegment", "fillSegment"}) {
        auto* button = window.findChild<QPushButton*>(name);
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
    }
}

TEST_F(ImageCompareWindowTest, PicturesAreReadNoLargerThanTheScreenWhateverSizeTheyDeclare) {
    // A few bytes of SVG declare 20000 x 10000 pixels, which at four bytes a pixel would take 800
    // MB if the picture were read at its declared size.
    const std::string drawing =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"10000\">"
        "<rect width=\"20000\" height=\"10000\" fill=\"red\"/></svg>";
    // The temporary stream closes at the end of the statement, so the file is written out before
    // the window reads it.
    std::ofstream(folder / "a.svg") << drawing;
    std::ofstream(folder / "a-out.svg") << drawing;
    window.showWindowWith(QString::fromStdString((folder / "a.svg").string()),
                          {QString::fromStdString((folder / "a-out.svg").string())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 60000));
    QScreen* screen = mainWindow.screen();
    ASSERT_NE(screen, nullptr);
    // Logical size times the pixel ratio gives device pixels: a 1920 x 1080 area at ratio 2 allows
    // 3840 x 2160, in which a 2:1 picture can be at most 3840 x 1920.
    const QSize bound = (QSizeF(screen->availableGeometry().size()) * screen->devicePixelRatio()).toSize();
    for (const QImage& image : {window.comparisonView()->imageA(), window.comparisonView()->imageB()}) {
        ASSERT_FALSE(image.isNull());
        EXPECT_LE(image.width(), bound.width());
        EXPECT_LE(image.height(), bound.height());
        // Both sides are whole pixels and an error of one in the height counts twice here, hence
        // the tolerance of 2.
        EXPECT_NEAR(image.width(), 2 * image.height(), 2);
        // A red pixel in the middle shows that the drawing was rendered, not just an empty picture
        // of the right size.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));
    }
}

struct RecordingCompareListener : ImageCompareWindowListener {
    std::vector<std::string> calls;
    void imageCompareWillCloseByUserAction() override { calls.push_back("close"); }
    bool imageCompareHandleArrowKeyDownEvent(QKeyEvent* event) override {
        // Qt numbers the arrow keys in a row from Key_Left: left 0, up 1, right 2, down 3.
        calls.push_back("arrow " + std::to_string(event->key() - Qt::Key_Left));
        return true;
    }
};

TEST_F(ImageCompareWindowTest, SpaceClosesAndArrowsGoToTheListener) {
    RecordingCompareListener listener;
    window.setListener(&listener);
    window.showWindowWith(image("a.png", Qt::red), {image("a-out.png", Qt::green)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 60000));
    // The letter A leaves no entry in the list, so it is not passed on. Space comes last because
    // it hides the window.
    for (int key : {Qt::Key_Down, Qt::Key_Left, Qt::Key_A, Qt::Key_Space}) {
        QTest::keyClick(&window, static_cast<Qt::Key>(key));
    }
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"arrow 3", "arrow 0", "close"}));
    EXPECT_FALSE(window.isVisible());
}

// Escape and Ctrl+W close the window as its close button does.
TEST_F(ImageCompareWindowTest, EscapeAndCtrlWClose) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                              {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        RecordingCompareListener listener;
        window.setListener(&listener);
        window.showWindowWith(image("a.png", Qt::red), {image("a-out.png", Qt::green)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 60000));
        window.activateWindow();
        // Qt runs a window's shortcuts only while that window is active, so the key is sent after
        // the activation has arrived.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, key, modifiers);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(listener.calls, std::vector<std::string>{"close"});
        // The listener lives for one pass of the loop and the window keeps a bare pointer to it,
        // so the window must let go first.
        window.setListener(nullptr);
    }
}

TEST(ImageCompareView, SeparatorPlacementAndDragLimits) {
    ImageCompareView view;
    view.resize(400, 300);
    view.show();
    // Before any images the left edge sits at the middle.
    EXPECT_EQ(view.separatorView()->x(), 200);
    view.setImages(QImage(), QImage());
    EXPECT_EQ(view.splitX(), 200);
    // The separator is 20 wide on either side of its line (see the drag cases below), so a line at
    // 200 has its left edge at 180. The expected 360 is that edge scaled by 800 / 400: the edge
    // follows the view's width in proportion, not the line.
    view.resize(800, 300);
    EXPECT_EQ(view.separatorView()->x(), 360);
    // Changing the right image must leave the separator where it is.
    view.changeImageB(QImage(10, 10, QImage::Format_RGB32));
    EXPECT_EQ(view.separatorView()->x(), 360);

    // The centre line stays 3 points inside either side; the grab point
    // stays under the pointer in between.
    struct Case {
        // delta is how far inside the separator it was grabbed, so the left edge is pointer -
        // delta: 200 - 10 = 190 and 200 - 30 = 170. Past the sides the centre stops at 3 and at
        // 397, and the edge lies 20 to the left of it, at -17 and 377.
        double pointer, delta, width, leftEdge;
    } cases[] = {{-500, 10, 400, -17}, {900, 10, 400, 377}, {200, 10, 400, 190}, {200, 30, 400, 170}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ImageCompareSeparatorView::leftEdgeForDrag(c.pointer, c.delta, c.width), c.leftEdge);
    }
}

}  // namespace
}  // namespace pelorin::testing
