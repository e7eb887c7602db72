#pragma once
// The update status window: every step of an update but the offer of one
// (checking, downloading, verifying, ready, installing, an error, up to
// date), with the application's icon, a headline, a detail text, a
// progress bar (0 to 100) and two buttons. A button press closes the
// window and hands the press, in the mode last shown, to the driver; the
// close box answers nothing. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/updates/UpdateDriver.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelorin {

class UpdateStatusWindow : public QWidget {
    Q_OBJECT

public:
    // What fills the window beyond the mode.
    struct Facts {
        std::uint64_t downloadContentLength = 0;
        std::uint64_t downloadedLength = 0;
        double extractionProgress = 0;
        std::optional<UpdateError> error;
        QString shortVersion;
        QString build;
        // The maker's web domain, named in the error text.
        QString webDomain = "mirrowdale.com";
    };
    using ButtonHandler = std::function<void(UpdateStatusWindowButton, UpdateStatusWindowMode)>;

    explicit UpdateStatusWindow(ButtonHandler handler, QWidget* parent = nullptr);
    ~UpdateStatusWindow() override;

    // Fills the window for the mode and brings it to the front.
    void showOrUpdateWindow(UpdateStatusWindowMode mode, const Facts& facts);
    void buttonAction(UpdateStatusWindowButton button);

    static QString downloadText(std::uint64_t received, std::uint64_t expected);
    static QString extractionText(double percent);
    static QString errorText(const UpdateError& error, const QString& webDomain);
    static QString versionText(const QString& shortVersion, const QString& build);

private:
    void applyAppearance();
    void setIndeterminate();
    void setDeterminate(double value);

    ButtonHandler handler_;
    UpdateStatusWindowMode mode_ = UpdateStatusWindowMode::checkingForUpdate;
    QLabel* imageView_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* primaryLabel_ = nullptr;
    QLabel* secondaryLabel_ = nullptr;
    QPushButton* primaryButton_ = nullptr;
    QPushButton* secondaryButton_ = nullptr;
};

}  // namespace pelorin
