/*
 * Drives the crash window through real button clicks and checks what reaches the desktop, the
 * alerts and the defaults. The fixture puts a recording desktop in place of the installed one for
 * the length of each test, so no mail program or viewer starts. Notes are small files in a
 * temporary folder, and their names carry the times that the window reads.
 */
#include "ui/window/CrashWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/CrashNote.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class CrashWindowTest : public ::testing::Test {
protected:
    // install() hands back the service it replaces; it is kept so that TearDown can restore it and
    // later tests do not see this recorder.
    void SetUp() override { previous_ = DesktopServices::install(desktop_); }
    void TearDown() override { DesktopServices::install(previous_); }
    static QPushButton* button(CrashWindow& window, const char* name) { return window.findChild<QPushButton*>(name); }

    testing::TempFolder folder_{"crash-window"};
    UserDefaults defaults_;
    testing::RecordingAlertPresenter alerts_;
    std::shared_ptr<RecordingDesktopServices> desktop_ = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<DesktopServices> previous_;
};

// The constructor does not sort, so the notes are passed newest first. That order decides which
// text is shown and how the mail's attachments are listed.
TEST_F(CrashWindowTest, ShowsTheNoteThenOpensItOrAttachesTheNotesToAMail) {
    const fs::path newest = folder_.write("crash-200-2.txt", "Pelorin 3.0.0\nSignal: SIGSEGV\n");
    const fs::path older = folder_.write("crash-100-1.txt", "older");
    CrashWindow window(defaults_, {newest, older});
    window.show();
    EXPECT_EQ(window.findChild<QPlainTextEdit*>("crashNoteText")->toPlainText(), "Pelorin 3.0.0\nSignal: SIGSEGV\n");
    QTest::mouseClick(button(window, "openReportButton"), Qt::LeftButton);
    QTest::mouseClick(button(window, "submitReportButton"), Qt::LeftButton);
    // This has to be an ASSERT: the lines below index the calls and would read past the end if one
    // were absent.
    ASSERT_EQ(desktop_->calls().size(), 2u);
    // The path starts with "/", so the expected link has three slashes after "file:".
    EXPECT_EQ(desktop_->calls()[0], (DesktopCall{"openURL", {"file://" + newest.string()}}));
    EXPECT_EQ(desktop_->calls()[1], (DesktopCall{"composeEmail",
                                                 {CrashWindow::mailSubject, CrashWindow::mailBody(), newest.string(),
                                                  older.string()}}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(alerts_.requests().empty());
}

TEST_F(CrashWindowTest, SendingWithoutANoteSaysNoneWasFoundOnceAndCloses) {
    CrashWindow window(defaults_, {});
    window.show();
    EXPECT_FALSE(button(window, "openReportButton")->isEnabled());
    QTest::mouseClick(button(window, "submitReportButton"), Qt::LeftButton);
    EXPECT_EQ(alerts_.messageTexts(), std::vector<std::string>{"No Crash Reports Found"});
    EXPECT_TRUE(desktop_->calls().empty());
    EXPECT_FALSE(window.isVisible());
}

// The setting is stored by the click on the box, before Skip, which only closes the window.
TEST_F(CrashWindowTest, TheCheckBoxTurnsTheWindowOffAndSkipKeepsThat) {
    CrashWindow window(defaults_, {});
    window.show();
    window.findChild<QCheckBox*>("dontShowAgainCheckbox")->click();
    QTest::mouseClick(button(window, "skipButton"), Qt::LeftButton);
    EXPECT_TRUE(defaults_.boolForKey(CrashWindow::suppressCrashReporterKey));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(desktop_->calls().empty());
}

// The first call stores 100, so the second searches from 101 and finds nothing. The note of time
// 200 then passes, while the first file, still in the folder, stays out.
TEST_F(CrashWindowTest, EachNoteIsOfferedAfterOneUncleanEndOnly) {
    folder_.write("crash-100-1.txt", "first");
    EXPECT_EQ(CrashWindow::takeNewNotes(defaults_, folder_).size(), 1u);
    EXPECT_TRUE(CrashWindow::takeNewNotes(defaults_, folder_).empty());
    folder_.write("crash-200-2.txt", "second");
    EXPECT_EQ(CrashWindow::takeNewNotes(defaults_, folder_),
              std::vector<fs::path>{folder_ / "crash-200-2.txt"});
}

}  // namespace
}  // namespace pelorin
