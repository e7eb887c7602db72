/*
 * Drives a coordinator of its own against a main window with two fake lists and a plain field,
 * using real files and real preview windows. The tests cover the window chosen for each kind of
 * item, a switch away from a comparison still being read, clamped indexes, items a list cannot
 * give, and lists changing with the keyboard focus. Comparison pictures and focus changes arrive
 * through the event loop, so those checks wait or run the loop first, while an open flag can be
 * checked right after the call that sets it.
 */
#include "ui/files/QuickLookCoordinator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <fstream>

#include "platform/testing/TempFolder.h"
#include "ui/files/FilePreviewWindow.h"
#include "ui/files/QuickLookDataSource.h"

namespace pelorin::testing {
namespace {

// A list that previews a fixed set of items and records the keys it gets.
class FakeList : public QLineEdit, public QuickLookDataSource, public QuickLookListener {
public:
    using QLineEdit::QLineEdit;
    // An empty optional stands for an item the list cannot give.
    std::vector<std::optional<QuickLookItem>> items;
    std::vector<int> keys;
    int numberOfPreviewItems() override { return static_cast<int>(items.size()); }
    // at() throws on an index out of range, so a coordinator that passed one on unclamped would
    // fail the test.
    std::optional<QuickLookItem> previewItemAtIndex(int index) override { return items.at(index); }
    QRect sourceFrameOnScreenForPanelLaunch() override { return {}; }
    bool handleEvent(QKeyEvent* event) override {
        keys.push_back(event->key());
        return true;
    }
};

// The coordinator is declared after mainWindow and so destroyed first, deleting its preview
// windows while their parent still exists. The lists and the field belong to mainWindow.
class QuickLookTest : public ::testing::Test {
protected:
    TempFolder folder;
    QWidget mainWindow;
    FakeList* files = nullptr;
    FakeList* projects = nullptr;
    QLineEdit* other = nullptr;
    QuickLookCoordinator coordinator;
    QuickLookItem plainItem, sourceItem, compareItem;

    void SetUp() override {
        auto* layout = new QVBoxLayout(&mainWindow);
        files = new FakeList(&mainWindow);
        projects = new FakeList(&mainWindow);
        other = new QLineEdit(&mainWindow);
        layout->addWidget(files);
        layout->addWidget(projects);
        layout->addWidget(other);
        mainWindow.show();
        coordinator.setMainWindow(&mainWindow);

        const auto file = [&](const char* name) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::red);
            std::string path = (folder / name).string();
            // PNG names get a real picture, because the comparison window needs readable outputs
            // to show; the other files get a line of text.
            if (std::string(name).ends_with(".png")) {
                image.save(QString::fromStdString(path), "PNG");
            } else {
                std::ofstream(path) << "body { color: red; }";
            }
            return path;
        };
        plainItem = QuickLookItem::plain("a.bin", file("a.bin"));
        sourceItem = QuickLookItem::plain("site.scss", file("site.scss"));
        // Built as a plain item and then marked, so it keeps its path and title, which the source
        // preview uses.
        sourceItem.isSourcePreviewItem = true;
        sourceItem.sourceGrammar = "scss";
        compareItem = QuickLookItem::plain("logo.png", file("logo.png"));
        compareItem.isImageCompareItem = true;
        compareItem.originalImageURL = *compareItem.previewItemURL;
        compareItem.optimizedImageURLs = std::vector<std::string>{file("logo-out.png")};
    }
    void focus(QWidget* widget) {
        // The preview windows take the activation when they open; the user
        // clicking back into the main window gives it back.
        QApplication::setActiveWindow(&mainWindow);
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }, 10000));
    }
    // Which windows are on screen: general, comparison, source.
    std::tuple<bool, bool, bool> shown() {
        const auto visible = [](QWidget* w) { return w && w->isVisible(); };
        return {
            visible(coordinator.systemQuickLookPanelIsOpen() ? &coordinator.filePreviewWindow() : nullptr),
            visible(coordinator.imageComparePanelIsOpen() ? &coordinator.imageCompareWindow() : nullptr),
            visible(coordinator.sourcePreviewPanelIsOpen() ? &coordinator.sourcePreviewWindow() : nullptr)};
    }
};

// The cases run in order on one coordinator, so each starts with the previous case's window open
// and also checks that it closes. The expected values are in the order general, comparison,
// source.
TEST_F(QuickLookTest, EachKindOfItemGetsItsWindowAndTheOthersClose) {
    focus(files);
    auto sourceWithoutURL = sourceItem;
    sourceWithoutURL.previewItemURL.reset();
    // Marked as both kinds: the comparison is tested for first and wins.
    auto compareAndSource = compareItem;
    compareAndSource.isSourcePreviewItem = true;
    struct Case {
        const char* label;
        QuickLookItem item;
        std::tuple<bool, bool, bool> windows;
    } cases[] = {
        {"source", sourceItem, {false, false, true}},
        {"plain after source", plainItem, {true, false, false}},
        {"comparison", compareItem, {false, true, false}},
        {"source after comparison", sourceItem, {false, false, true}},
        {"comparison wins over source", compareAndSource, {false, true, false}},
        {"source without a file", sourceWithoutURL, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        files->items = {c.item};
        coordinator.updateQuickLookPanel(true);
        const auto [general, comparison, source] = c.windows;
        const auto onScreen = [&] {
            return std::make_tuple(coordinator.filePreviewWindow().isVisible(),
                                   coordinator.imageCompareWindow().isVisible(),
                                   coordinator.sourcePreviewWindow().isVisible());
        };
        // The comparison window shows once its images are read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen() == c.windows; }, 60000));
        EXPECT_EQ(shown(), c.windows);
        EXPECT_EQ(coordinator.systemQuickLookPanelIsOpen(), general);
        EXPECT_EQ(coordinator.imageComparePanelIsOpen(), comparison);
        EXPECT_EQ(coordinator.sourcePreviewPanelIsOpen(), source);
    }
}

TEST_F(QuickLookTest, AComparisonStillReadingItsImagesStaysHiddenWhenAnotherItemTakesOver) {
    focus(files);
    files->items = {compareItem, plainItem};
    coordinator.updateQuickLookPanel(true);
    // Called before the event loop runs again, so the pictures of the first item cannot have been
    // handed over yet.
    coordinator.presentPreviewItem(1);
    // Lets the reads finish and then delivers what they queued; a comparison window that had not
    // dropped its showing would appear here.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(coordinator.imageCompareWindow().isVisible());
    EXPECT_FALSE(coordinator.imageComparePanelIsOpen());
    EXPECT_TRUE(coordinator.filePreviewWindow().isVisible());
}

TEST_F(QuickLookTest, NothingOpensUnlessAskedAndIndexesAreClamped) {
    focus(files);
    files->items = {plainItem, sourceItem};
    // With nothing open and no request to open, the call returns before it looks for a list, so
    // datasource() stays null although a list has the focus.
    coordinator.updateQuickLookPanel(false);
    EXPECT_EQ(coordinator.datasource(), nullptr);
    EXPECT_EQ(shown(), std::make_tuple(false, false, false));

    coordinator.updateQuickLookPanel(true);
    EXPECT_EQ(coordinator.datasource(), files);
    // 7 is clamped to 1, the source item, and -3 below to 0, the plain one.
    coordinator.presentPreviewItem(7);
    EXPECT_TRUE(coordinator.sourcePreviewPanelIsOpen());
    coordinator.presentPreviewItem(-3);
    EXPECT_TRUE(coordinator.systemQuickLookPanelIsOpen());
    EXPECT_FALSE(coordinator.sourcePreviewPanelIsOpen());

    // An item the list cannot give changes nothing.
    files->items = {std::nullopt};
    // The missing item ends the call before a window or flag is touched, so the general window
    // stays up.
    coordinator.presentPreviewItem(0);
    EXPECT_TRUE(coordinator.filePreviewWindow().isVisible());
}

TEST_F(QuickLookTest, FocusMovesSwitchListsAndClosingForgetsTheList) {
    files->items = {sourceItem};
    projects->items = {plainItem};
    focus(files);
    coordinator.updateQuickLookPanel(true);
    ASSERT_TRUE(coordinator.sourcePreviewPanelIsOpen());

    focus(projects);
    // The focus change is handled in a queued call, so the switch to the other list is waited for.
    // Its plain item then replaces the source preview.
    EXPECT_TRUE(QTest::qWaitFor([&] { return coordinator.systemQuickLookPanelIsOpen(); }, 10000));
    EXPECT_EQ(coordinator.datasource(), projects);
    EXPECT_FALSE(coordinator.sourcePreviewWindow().isVisible());

    // A control outside any list keeps the last list.
    focus(other);
    QApplication::processEvents();
    EXPECT_EQ(coordinator.datasource(), projects);

    // Arrow keys in a preview window reach the list.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent straight to the preview window, which hands the key on through the coordinator to the
    // list it holds.
    QApplication::sendEvent(&coordinator.filePreviewWindow(), &down);
    EXPECT_EQ(projects->keys, std::vector<int>{Qt::Key_Down});

    // This was the last open window, so closing it also ends the watch on the focus and lets go of
    // the list.
    coordinator.filePreviewWindow().close();
    EXPECT_FALSE(coordinator.systemQuickLookPanelIsOpen());
    EXPECT_EQ(coordinator.datasource(), nullptr);
}

}  // namespace
}  // namespace pelorin::testing
