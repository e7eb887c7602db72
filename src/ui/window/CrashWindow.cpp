/*
 * Shows the dialog for a run that ended badly and acts on the user's choice. takeNewNotes() picks
 * the notes not offered before and moves the mark in the defaults; the list it returns is in the
 * form the constructor takes. The first note fills the text box and is the one that gets opened,
 * while a mail carries every note still on disk. Mail and links go through DesktopServices, and
 * sending and skipping both end in close().
 */
#include "ui/window/CrashWindow.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "platform/AlertService.h"
#include "platform/AtomicFile.h"
#include "platform/CrashNote.h"
#include "platform/DesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// The note's time from its name ("crash-<time>-<pid>.txt"); 0 when unreadable.
long long noteTime(const fs::path& note) {
    // The six characters of "crash-" are skipped and std::stoll stops at the next "-", so
    // "crash-200-2.txt" gives 200. A name shorter than the prefix makes substr throw, and one
    // without digits makes stoll throw; both end in the 0 below.
    try {
        return std::stoll(note.filename().string().substr(6));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// The list is moved into notes_ before the body runs, so the body must read notes_ and not the
// emptied parameter. The defaults are kept by reference and must outlive the window, since the
// check box writes to them.
CrashWindow::CrashWindow(UserDefaults& defaults, std::vector<fs::path> notes, QWidget* parent)
    : QDialog(parent), defaults_(defaults), notes_(std::move(notes)) {
    setObjectName("crashWindow");
    setWindowTitle("Pelorin Quit Unexpectedly");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto* title = new QLabel("Pelorin did not quit correctly last time.", this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* explanation = new QLabel(
        notes_.empty()
            ? "No crash note was written: the run may have ended with the computer (a power cut or a hard "
              "restart), or Pelorin was forced to quit."
            : "Pelorin wrote the note below when it crashed. It holds the program's version and where in the "
              "program the crash happened, and nothing of your projects. Read it, then open it or send it to us "
              "in a mail so that we can fix the problem.",
        this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    noteText_ = new QPlainTextEdit(this);
    noteText_->setObjectName("crashNoteText");
    noteText_->setReadOnly(true);
    noteText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    noteText_->setMinimumSize(520, 220);
    if (!notes_.empty()) {
        // Only the first note is shown. A failed read puts a placeholder in the box, and the rest
        // of the window works as usual.
        const std::optional<std::string> text = AtomicFile::read(notes_.front());
        noteText_->setPlainText(QString::fromStdString(text.value_or("(The note could not be read.)")));
    } else {
        // The box is hidden rather than left out, so noteText_ points to a widget in both cases.
        noteText_->hide();
    }
    column->addWidget(noteText_, 1);

    dontShowAgain_ = new QCheckBox("Don't show this window after an unclean quit again", this);
    dontShowAgain_->setObjectName("dontShowAgainCheckbox");
    column->addWidget(dontShowAgain_);

    auto* buttons = new QHBoxLayout;
    openButton_ = new QPushButton("Open Note", this);
    openButton_->setObjectName("openReportButton");
    openButton_->setEnabled(!notes_.empty());
    skipButton_ = new QPushButton("Skip", this);
    skipButton_->setObjectName("skipButton");
    submitButton_ = new QPushButton("Send in a Mail…", this);
    submitButton_->setObjectName("submitReportButton");
    // The default button of a dialog also answers the Return key.
    submitButton_->setDefault(true);
    buttons->addWidget(openButton_);
    buttons->addStretch(1);
    buttons->addWidget(skipButton_);
    buttons->addWidget(submitButton_);
    column->addLayout(buttons);

    connect(openButton_, &QPushButton::clicked, this, [this] { openReportButtonAction(); });
    connect(submitButton_, &QPushButton::clicked, this, [this] { submitReportButtonAction(); });
    connect(skipButton_, &QPushButton::clicked, this, [this] { skipButtonAction(); });
    connect(dontShowAgain_, &QCheckBox::stateChanged, this,
            [this](int state) { dontShowAgainCheckboxAction(static_cast<Qt::CheckState>(state)); });
}

std::vector<fs::path> CrashWindow::takeNewNotes(UserDefaults& defaults, const fs::path& folder) {
    const long long offeredUntil = defaults.integerForKey(crashNotesOfferedUntilKey);
    // Adding 1 leaves out the second already offered: after "crash-100-1.txt" the next search
    // starts at 101.
    std::vector<fs::path> notes = CrashNote::notesSince(folder, offeredUntil + 1);
    // The front note's time can stand for the whole list only because the newest comes first. An
    // empty result leaves the mark where it was.
    if (!notes.empty()) defaults.set(crashNotesOfferedUntilKey, Value(static_cast<std::int64_t>(noteTime(notes.front()))));
    return notes;
}

std::string CrashWindow::mailBody() {
    return "What were you doing when Pelorin crashed?\n\n\n\n"
           "(The crash notes are attached. They hold Pelorin's version and where in the program it crashed.)\n";
}

void CrashWindow::submitReportButtonAction() {
    std::vector<std::string> files;
    std::error_code ec;
    // The files are checked at the click, as a note may have been deleted while the window was
    // open. With the error code argument a failed check counts as "no file" and does not throw.
    for (const fs::path& note : notes_)
        if (fs::is_regular_file(note, ec)) files.push_back(note.string());
    if (files.empty()) {
        AlertRequest request;
        request.messageText = "No Crash Reports Found";
        request.informativeText =
            "You may see this window if your computer lost power, you performed a hard reboot, or you "
            "force-quit Pelorin. Either way, the app appears okay.";
        AlertService::run(request);
    } else {
        DesktopServices::shared().composeEmail(mailSubject, mailBody(), files);
    }
    close();
}

void CrashWindow::openReportButtonAction() {
    // The button is disabled without notes, but the method is public, and front() on an empty
    // vector is undefined.
    if (notes_.empty()) return;
    DesktopServices::shared().openURL(QUrl::fromLocalFile(QString::fromStdString(notes_.front().string()))
                                          .toString()
                                          .toStdString());
}

void CrashWindow::skipButtonAction() { close(); }

void CrashWindow::dontShowAgainCheckboxAction(Qt::CheckState state) {
    // Each change is stored at once, so closing has nothing left to save, and clearing the box
    // again stores false.
    defaults_.set(suppressCrashReporterKey, Value(state == Qt::Checked));
}

}  // namespace pelorin
