#pragma once
// The application's side of updating: makes the driver and the checker,
// owns the update window and the status window (made on first use), and
// offers the check-for-updates command, enabled while `canCheckForUpdates`.
//
// Updates are checked only when a key to verify them is known (the
// environment's PELORIN_UPDATE_PUBLIC_KEY, else "updateSigningKey.txt" in
// the resources); without one the command stays disabled. A key or feed
// address that cannot be used is a failed start, told to the user once, 4
// seconds later. Whether checks run on their own is asked once and kept in
// "automaticallyCheckForUpdates"; such checks run at launch and daily.
// PELORIN_UPDATE_FEED names another feed (https; "off": no updates at
// all), PELORIN_UPDATE_CA_FILE the authorities to trust for it, and
// PELORIN_UPDATE_FIRST_CHECK_MS how long after launch the first automatic
// check runs (tests). Main thread only.
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/updates/UpdateChecker.h"
#include "ui/updates/UpdateDriver.h"

namespace pelorin {

class UpdateStatusWindow;
class UpdateWindow;
class UserDefaults;

class UpdateController : public UpdateScreens {
public:
    static constexpr const char* defaultFeedAddress = "https://mirrowdale.com/api/3/appcast.xml";
    static constexpr const char* websiteAddress = "https://mirrowdale.com/pelorin";
    static constexpr const char* feedAddressVariable = "PELORIN_UPDATE_FEED";
    static constexpr const char* trustedCertificateVariable = "PELORIN_UPDATE_CA_FILE";
    static constexpr const char* publicKeyVariable = "PELORIN_UPDATE_PUBLIC_KEY";
    static constexpr const char* firstCheckDelayVariable = "PELORIN_UPDATE_FIRST_CHECK_MS";
    static constexpr const char* publicKeyFileName = "updateSigningKey.txt";
    static constexpr const char* automaticChecksKey = "automaticallyCheckForUpdates";
    static constexpr int startFailureAlertDelaySeconds = 4;

    struct Options {
        std::string feedAddress;
        std::string trustedCertificate;
        // Empty: updates are not checked.
        std::string publicKey;
        std::int64_t runningBuild = 0;
        QString runningVersion;
        std::filesystem::path updatesFolder;
        bool packageManaged = false;
        // Automatic checks: the first this long after start, then daily.
        std::chrono::milliseconds firstAutomaticCheck = std::chrono::seconds(30);
    };
    // What this run uses, from the environment and the resources; none
    // when updates are turned off.
    static std::optional<Options> optionsFromEnvironment();
    // Whether the program at `executable` was installed by a package
    // manager: the Debian package's file list (in `packageDatabase`) names
    // it, or it lies under /usr but not under /usr/local, where a copy
    // installed by hand (`cmake --install`) goes.
    static bool isPackageManaged(const std::filesystem::path& executable,
                                 const std::filesystem::path& packageDatabase = "/var/lib/dpkg/info");

    UpdateController(UserDefaults& defaults, Options options);
    ~UpdateController() override;

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    void checkForUpdates();

    UpdateDriver& driver() { return driver_; }
    UpdateWindow& updateInfoWindow();
    UpdateStatusWindow& updateStatusWindow();

    // UpdateScreens
    void setCanCheckForUpdates(bool can) override;
    void showStatus(UpdateStatusWindowMode mode) override;
    void closeStatus() override;
    void showUpdate(const UpdateItem& item) override;
    void closeUpdate() override;
    void openWebsite() override;
    void askAutomaticChecks(std::function<void(bool)> answer) override;

private:
    void installed(const UpdateItem& item, const std::filesystem::path& archive);
    void armAutomaticChecks();

    UserDefaults& defaults_;
    Options options_;
    UpdateDriver driver_;
    std::unique_ptr<UpdateChecker> checker_;
    bool canCheckForUpdates_ = false;
    std::unique_ptr<UpdateWindow> updateWindow_;
    std::unique_ptr<UpdateStatusWindow> statusWindow_;
    std::vector<std::uint64_t> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
