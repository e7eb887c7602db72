#pragma once
// The update window: announces a verified update with the application's
// icon, a sentence naming the offered and the running version, the
// release notes (sanitised HTML: no scripts, nothing fetched) and two
// buttons, Install Update and Remind Me Later. However it closes, the way
// it closed is handed to the driver; the close box, and any close without
// a button, means remind later: the answer is reset each time the window
// is shown, so an earlier Install never carries over to another update.
// Main thread only.
#include <QString>
#include <QWidget>

#include <functional>

#include "platform/UpdateFeed.h"
#include "ui/updates/UpdateDriver.h"

class QLabel;
class QPushButton;

namespace pelorin {

class DocumentationBrowser;

class UpdateWindow : public QWidget {
    Q_OBJECT

public:
    using CloseHandler = std::function<void(UpdateWindowCloseAction)>;

    // `runningVersion` and `runningBuild`: this copy's.
    UpdateWindow(QString runningVersion, QString runningBuild, CloseHandler handler, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    void showWindow(const UpdateItem& item);
    void installButtonAction();
    void dismissButtonAction();

    static QString infoText(const UpdateItem& item, const QString& runningVersion, const QString& runningBuild);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString runningVersion_;
    QString runningBuild_;
    CloseHandler handler_;
    UpdateWindowCloseAction closeAction_ = UpdateWindowCloseAction::remindLater;
    QLabel* imageView_ = nullptr;
    QLabel* updateInfoLabel_ = nullptr;
    DocumentationBrowser* notes_ = nullptr;
    QPushButton* installButton_ = nullptr;
    QPushButton* dismissButton_ = nullptr;
};

}  // namespace pelorin
