#pragma once
// The window shown after a run that did not end cleanly. It shows the
// crash note that run left (the newest first, when there are several) for
// the user to read, and offers to open the note or to attach the notes to
// a new mail to the maker; "Skip" closes it, and a check box turns it off
// for later launches ("suppressCrashReporter"). Without a note (a run ended
// by a power cut or a forced quit) sending says that none was found. Main
// thread only.
#include <QDialog>

#include <filesystem>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pelorin {

class UserDefaults;

class CrashWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* suppressCrashReporterKey = "suppressCrashReporter";
    // The newest note time already offered (seconds since the epoch):
    // notes are offered once.
    static constexpr const char* crashNotesOfferedUntilKey = "crashNotesOfferedUntil";
    static constexpr const char* mailSubject = "Pelorin Crash Report";

    // `notes`: the notes of the run that ended, newest first (may be none).
    CrashWindow(UserDefaults& defaults, std::vector<std::filesystem::path> notes, QWidget* parent = nullptr);

    // The notes written since those offered last, and records them as
    // offered.
    static std::vector<std::filesystem::path> takeNewNotes(UserDefaults& defaults,
                                                           const std::filesystem::path& folder);

    // Attaches the notes to a new mail, or says that there are none; then
    // closes.
    void submitReportButtonAction();
    // Opens the shown note with the desktop's program for text.
    void openReportButtonAction();
    void skipButtonAction();
    void dontShowAgainCheckboxAction(Qt::CheckState state);

    static std::string mailBody();

private:
    UserDefaults& defaults_;
    std::vector<std::filesystem::path> notes_;
    QPlainTextEdit* noteText_;
    QPushButton* openButton_;
    QPushButton* submitButton_;
    QPushButton* skipButton_;
    QCheckBox* dontShowAgain_;
};

}  // namespace pelorin
