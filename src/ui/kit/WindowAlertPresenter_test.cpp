/*
 * Drives alerts through AlertService with a WindowAlertPresenter installed. Running an alert
 * blocks the test in the box's nested event loop, so a test first queues its steps with
 * whenAlertShows and only then calls run() or ask(). The steps inspect the open box and click a
 * button, which ends the loop; the test then compares what they recorded and the answer. The
 * presenter that was installed before is put back at the end of each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "platform/AlertService.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "ui/kit/WindowAlertPresenter.h"

namespace pelorin {
namespace {

// Acts on the alert once it is up, from inside its nested event loop.
void whenAlertShows(std::function<void(QMessageBox&)> act) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act = std::move(act), poll] {
        // A modal widget may not be up at the first look, or not visible yet; both cases look
        // again 10 ms later. Once `act` has run, nothing more is scheduled.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            act(*box);
        } else {
            QTimer::singleShot(10, *poll);
        }
    };
    // Only queues the first look: it runs when an event loop does, which is why this is called
    // before the alert is run.
    QTimer::singleShot(0, *poll);
}

// Finds the button by the object name that fill() gives it, so `index` counts in the order asked,
// wherever the platform's layout puts the button. A failed ASSERT_TRUE returns from this helper
// only, not from the test.
void click(QMessageBox& box, int index) {
    auto* button = box.findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(index));
    ASSERT_TRUE(button);
    button->click();
}

class WindowAlertPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = AlertService::installPresenter(&presenter_); }
    // presenter_ is destroyed with the fixture, so it must not stay installed after the test.
    void TearDown() override { AlertService::installPresenter(previous_); }

    UserDefaults defaults_;
    WindowAlertPresenter presenter_;
    AlertPresenter* previous_ = nullptr;
};

TEST_F(WindowAlertPresenterTest, AnswersFollowTheButtonsInTheOrderAsked) {
    struct Case {
        std::vector<std::string> buttons;
        int clicked;  // -1: Return
        std::vector<QString> shown;
        // The first button's answer plus the index of the button: "D" at index 3 gives
        // kAlertFirstButtonReturn + 3. A request without buttons shows a single "OK", which
        // answers as the first.
        int answer;
    } cases[] = {
        {{}, 0, {"OK"}, kAlertFirstButtonReturn},
        {{"Replace", "Cancel"}, 1, {"Replace", "Cancel"}, kAlertSecondButtonReturn},
        {{"Replace", "Cancel"}, -1, {"Replace", "Cancel"}, kAlertFirstButtonReturn},
        {{"Save", "Don't Save", "Cancel"}, 2, {"Save", "Don't Save", "Cancel"}, kAlertThirdButtonReturn},
        {{"A", "B", "C", "D"}, 3, {"A", "B", "C", "D"}, kAlertFirstButtonReturn + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        AlertRequest request;
        request.messageText = "Replace the file?";
        request.informativeText = "It changed on disk.";
        request.buttons = c.buttons;
        std::vector<QString> shown;
        QString text;
        bool modal = false;
        // Capturing the locals by reference works because the steps run while run() below is still
        // waiting.
        whenAlertShows([&](QMessageBox& box) {
            // Counts up until a name is missing, so an extra button would show up in `shown` as
            // well as a missing one.
            for (int i = 0;; ++i) {
                auto* b = box.findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(i));
                if (!b) break;
                shown.push_back(b->text());
            }
            text = box.text() + "|" + box.informativeText();
            // value(0) gives null for an empty list instead of reading past its end.
            modal = box.windowModality() == Qt::ApplicationModal && box.defaultButton() == box.buttons().value(0);
            // The key goes to the box itself, not to a button, so it is the default button that
            // takes it.
            if (c.clicked < 0) QTest::keyClick(&box, Qt::Key_Return);
            else click(box, c.clicked);
        });
        EXPECT_EQ(AlertService::run(request), c.answer);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(text, "Replace the file?|It changed on disk.");
        EXPECT_TRUE(modal);
    }
}

TEST_F(WindowAlertPresenterTest, CheckBoxesComeBackWithTheAnswer) {
    AlertRequest request;
    request.messageText = "Apply to every file?";
    request.buttons = {"Apply", "Cancel"};
    // Asking for both check boxes takes the longer path in fill(): QMessageBox has room for one,
    // so the asker's own is put into the box's grid by hand.
    request.showsSuppressionButton = true;
    request.checkBoxTitle = "Also for new files";
    request.checkBoxInitiallyOn = true;
    whenAlertShows([](QMessageBox& box) {
        auto* suppression = box.findChild<QCheckBox*>("alertSuppressionButton");
        auto* own = box.findChild<QCheckBox*>("alertCheckBox");
        ASSERT_TRUE(suppression && own);
        EXPECT_TRUE(own->isChecked());
        EXPECT_TRUE(own->isVisible());
        // The suppression box starts off and the other on, so one click each turns both round; an
        // answer that merely repeated the initial states would fail below.
        suppression->click();
        own->click();
        // The second button cancels, and the states of the check boxes are still reported with it.
        click(box, 1);
    });
    const AlertAnswer answer = AlertService::ask(request);
    EXPECT_EQ(answer.button, kAlertSecondButtonReturn);
    EXPECT_TRUE(answer.suppressionChecked);
    EXPECT_FALSE(answer.checkBoxOn);
}

TEST_F(WindowAlertPresenterTest, TextThatLooksLikeMarkupIsShownAsItIs) {
    // Both texts often carry names from outside (a project's folder, an
    // address from a feed): none of it may be taken for markup, which could
    // hide the rest of the text or make a link that opens anything.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a comment that would hide the rest",
         "\"<b>site<!--\" has code that its tools run:\n\npostcss.config.js"},
        {"a link to a local file", "<a href=\"file:///etc/passwd\">Read the notes</a>"},
        {"bold text", "https://example.com/<b>news</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertRequest request;
        request.messageText = c.text;
        request.informativeText = c.text;
        request.buttons = {"OK"};
        std::vector<std::string> richLabels;
        whenAlertShows([&](QMessageBox& box) {
            for (QLabel* label : box.findChildren<QLabel*>()) {
                // Picks out the labels that show the case's text, which is both the main and the
                // informative one; the box's other labels do not matter here.
                if (label->text() != QString::fromStdString(c.text)) continue;
                // AutoText lets Qt guess from the text, so such a label counts as plain only when
                // the guess for this very text is plain.
                const bool plain =
                    label->textFormat() == Qt::PlainText ||
                    (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
                if (!plain) richLabels.push_back(label->objectName().toStdString());
            }
            click(box, 0);
        });
        EXPECT_EQ(AlertService::run(request), kAlertFirstButtonReturn);
        // front() is evaluated only when the expectation fails, and then the list has an entry.
        EXPECT_TRUE(richLabels.empty()) << "taken for markup in " << richLabels.front();
    }
}

// The alert shows the icon set on the application, in either look: the
// title bars' icon, not one of its own.
TEST_F(WindowAlertPresenterTest, TheIconIsTheApplicationsOwnInEitherLook) {
    // The window icon belongs to the whole application, so it is kept here and set again at the
    // end.
    const QIcon before = QApplication::windowIcon();
    QPixmap red(64, 64);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        defaults_.set(DefaultsKeys::useDarkMode, dark);
        QImage shown;
        whenAlertShows([&](QMessageBox& box) {
            shown = box.iconPixmap().toImage();
            click(box, 0);
        });
        // No buttons are given, so the box has just "OK", the button at index 0 that the steps
        // click.
        AlertService::run(AlertRequest{"Look"});
        // A null image has no centre pixel to read, so the test stops here in that case.
        ASSERT_FALSE(shown.isNull());
        // The icon is one solid colour, so a single pixel tells it from any other icon.
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    }
    QApplication::setWindowIcon(before);
}

// While an alert waits, the application goes on; what the question was
// about may be gone when it is answered, and the asker, holding its
// identifier, finds that out instead of using a stale object.
class WindowAlertPresenterModelTest : public testing::ControllerTest {};

// The fixture here is the model's, which installs no WindowAlertPresenter, so the test installs
// and restores one itself.
TEST_F(WindowAlertPresenterModelTest, AnObjectDeletedWhileTheAlertWaitsIsSeenGone) {
    WindowAlertPresenter presenter;
    AlertPresenter* previous = AlertService::installPresenter(&presenter);
    start();
    // Keeps the identifier, not the pointer that addProject returns, as the object is deleted
    // before the answer arrives.
    const ObjectID id = addProject("site")->objectID();

    bool timerRan = false;
    whenAlertShows([&](QMessageBox& box) {
        // A timer and a model change run inside the alert's loop.
        QTimer::singleShot(0, [&, boxPointer = &box] {
            // Runs on a later turn of the alert's loop, after the outer steps have returned. The
            // click comes last, so run() cannot return before the deletion has been processed.
            timerRan = true;
            main().deleteObject(main().objectWithID(id));
            main().processPendingChanges();
            click(*boxPointer, 0);
        });
    });
    AlertRequest request;
    request.messageText = "Remove the project?";
    request.buttons = {"Remove", "Cancel"};
    EXPECT_EQ(AlertService::run(request), kAlertFirstButtonReturn);
    EXPECT_TRUE(timerRan);
    ManagedObject* again = main().objectWithID(id);
    // Either outcome counts as gone: the lookup finds nothing, or it returns an object marked as
    // deleted.
    EXPECT_TRUE(again == nullptr || again->isDeleted());
    AlertService::installPresenter(previous);
}

}  // namespace
}  // namespace pelorin
