/*
 * Checks the choice of image on its own, then the controller against a recording view. The fixture
 * gives the tray three observables both as status and as observations, without the main loop in
 * between, so an assignment such as compiling_ = true has reached the record by the next line.
 * statusReads_ counts how often the status is asked, which shows whether a hidden icon stays idle.
 */
#include "ui/window/TrayIcon.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "platform/Observable.h"

namespace pelorin {
namespace {

using Image = TrayIconView::Image;

// Records what the controller asks of the icon.
class RecordingTrayIconView : public TrayIconView {
public:
    // Shared with the test, because the view itself is moved into the TrayIcon. images keeps the
    // whole sequence, so a test can count updates; the other fields hold the last value.
    struct Record {
        bool available = true;
        bool visible = false;
        QMenu* menu = nullptr;
        std::vector<Image> images;
        QString toolTip;
    };
    explicit RecordingTrayIconView(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    bool isAvailable() const override { return record_->available; }
    void setImage(Image image) override { record_->images.push_back(image); }
    void setToolTip(const QString& text) override { record_->toolTip = text; }
    void setMenu(QMenu* menu) override { record_->menu = menu; }
    void setVisible(bool visible) override { record_->visible = visible; }
    void setActivatedHandler(std::function<void()>) override {}

private:
    std::shared_ptr<Record> record_;
};

TEST(TrayIconTest, PausedOutranksWorkWhichOutranksErrorsWhichOutrankWarnings) {
    using R = LPCompilerResultType;
    struct Case {
        bool paused;
        bool compiling;
        R latest;
        Image expected;
    };
    // Lower-ranked conditions stay on in several rows to prove the order: {true, true, error} must
    // give paused and {false, true, error} compiling.
    const Case cases[] = {
        {true, true, R::error, Image::paused},      {true, false, R::warning, Image::paused},
        {false, true, R::error, Image::compiling},  {false, true, R::none, Image::compiling},
        {false, false, R::error, Image::error},     {false, false, R::warning, Image::warning},
        {false, false, R::success, Image::normal},  {false, false, R::none, Image::normal},
    };
    for (const Case& c : cases) {
        // Names the failing row, as all rows share the one expectation below.
        SCOPED_TRACE(::testing::Message() << c.paused << c.compiling << toInt(c.latest));
        EXPECT_EQ(TrayIcon::imageFor({c.paused, c.compiling, c.latest}), c.expected);
    }
}

// The tray over observable values standing in for the compiler, the model
// and the log.
class TrayIconControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turns an observable into an Observe. The old and new values are dropped, since the tray
        // reads the status itself.
        auto observe = [](auto& observable) {
            return [&observable](std::function<void()> changed) {
                return observable.subscribe([changed = std::move(changed)](const auto&, const auto&) { changed(); });
            };
        };
        tray_ = std::make_unique<TrayIcon>(
            std::make_unique<RecordingTrayIconView>(record_), &menu_,
            [this] {
                ++statusReads_;
                return TrayIcon::Status{paused_.get(), compiling_.get(), latest_.get()};
            },
            std::vector<TrayIcon::Observe>{observe(paused_), observe(compiling_), observe(latest_)});
    }
    // Normal also stands for no image yet; where the difference matters, a test looks at images
    // directly.
    Image shown() const { return record_->images.empty() ? Image::normal : record_->images.back(); }

    std::shared_ptr<RecordingTrayIconView::Record> record_ = std::make_shared<RecordingTrayIconView::Record>();
    QMenu menu_;
    Observable<bool> paused_{false};
    Observable<bool> compiling_{false};
    Observable<LPCompilerResultType> latest_{LPCompilerResultType::none};
    int statusReads_ = 0;
    // Declared last so that it is destroyed first: its destructor ends the subscriptions while the
    // observables, the menu and the counter still exist.
    std::unique_ptr<TrayIcon> tray_;
};

TEST_F(TrayIconControllerTest, ItFollowsTheStateWhileShownAndWatchesNothingWhileHidden) {
    tray_->configure(0);
    EXPECT_FALSE(tray_->isShown());
    // Nothing is subscribed yet, so this change is seen only when configure(2) reads the status.
    latest_ = LPCompilerResultType::error;
    EXPECT_EQ(statusReads_, 0);
    EXPECT_TRUE(record_->images.empty());

    tray_->configure(2);
    ASSERT_TRUE(tray_->isShown());
    EXPECT_TRUE(record_->visible);
    EXPECT_EQ(record_->menu, &menu_);
    EXPECT_EQ(shown(), Image::error);
    EXPECT_EQ(record_->toolTip, TrayIcon::toolTipFor(Image::error));

    // Switching between the shown modes does not observe twice.
    tray_->configure(1);
    tray_->configure(2);
    // One change must add exactly one image; a doubled subscription would add two.
    const std::size_t before = record_->images.size();
    compiling_ = true;
    EXPECT_EQ(record_->images.size(), before + 1);
    EXPECT_EQ(shown(), Image::compiling);
    paused_ = true;
    EXPECT_EQ(shown(), Image::paused);

    tray_->configure(0);
    EXPECT_FALSE(record_->visible);
    const std::size_t hidden = record_->images.size();
    // A real change of value, from true to false, which would add an image if the tray were still
    // subscribed.
    paused_ = false;
    EXPECT_EQ(record_->images.size(), hidden);
}

TEST_F(TrayIconControllerTest, OpeningTheMenuAcknowledgesAResultUnlessWatchingIsPaused) {
    tray_->configure(2);
    latest_ = LPCompilerResultType::error;
    ASSERT_EQ(shown(), Image::error);
    tray_->menuWillOpen();
    EXPECT_EQ(shown(), Image::normal);
    // Until the next change of anything watched.
    latest_ = LPCompilerResultType::warning;
    EXPECT_EQ(shown(), Image::warning);

    paused_ = true;
    // Returns before touching the view, so the paused image set by the change above stays.
    tray_->menuWillOpen();
    EXPECT_EQ(shown(), Image::paused);
    // A build while paused keeps the paused image.
    compiling_ = true;
    EXPECT_EQ(shown(), Image::paused);
}

TEST_F(TrayIconControllerTest, WithoutATrayNothingIsShownOrWatched) {
    // configure then finds show equal to shown_, both false, and returns before it sets a menu or
    // reads the status.
    record_->available = false;
    tray_->configure(2);
    EXPECT_FALSE(tray_->isShown());
    EXPECT_FALSE(record_->visible);
    latest_ = LPCompilerResultType::error;
    EXPECT_EQ(statusReads_, 0);
}

}  // namespace
}  // namespace pelorin
