#include "ui/window/AutoPause.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The pause as the compiler keeps it: every change is reported back.
class AutoPauseTest : public ::testing::Test {
protected:
    void setPaused(bool paused) {
        paused_ = paused;
        autoPause_.pauseChanged(paused);
    }
    bool paused_ = false;
    AutoPause autoPause_{[this] { return paused_; }, [this](bool p) { setPaused(p); }};
};

TEST_F(AutoPauseTest, ListedApplicationsPauseAndAnyOtherEndsOnlyAnAutomaticPause) {
    const AutoPause::Settings gitOnly{true, false};
    struct Step {
        const char* what;
        const char* activated;
        AutoPause::Settings settings;
        bool pausedAfter;
    };
    const Step steps[] = {
        {"a terminal while only git clients count", "konsole", gitOnly, false},
        {"a git client, in any case", "GitKraken", gitOnly, true},
        {"another git client keeps the pause", "gitg", gitOnly, true},
        {"any other application resumes", "firefox", gitOnly, false},
        {"a terminal once terminals count", "Alacritty", {false, true}, true},
        {"nothing counts any more: the pause stays", "firefox", {false, false}, true},
        {"this application itself resumes", "pelorin", {false, true}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        autoPause_.applicationActivated(s.activated, s.settings);
        EXPECT_EQ(paused_, s.pausedAfter);
    }
}

TEST_F(AutoPauseTest, APauseTheUserMadeIsNotLifted) {
    setPaused(true);
    autoPause_.applicationActivated("firefox", {true, true});
    EXPECT_TRUE(paused_);
    // A listed application while paused by hand does not make it automatic.
    autoPause_.applicationActivated("gitg", {true, true});
    autoPause_.applicationActivated("firefox", {true, true});
    EXPECT_TRUE(paused_);

    // An automatic pause the user resumed by hand is over: pausing by hand
    // again is not lifted either.
    setPaused(false);
    autoPause_.applicationActivated("gitg", {true, true});
    ASSERT_TRUE(paused_);
    setPaused(false);
    setPaused(true);
    autoPause_.applicationActivated("firefox", {true, true});
    EXPECT_TRUE(paused_);
}

}  // namespace
}  // namespace pelorin
