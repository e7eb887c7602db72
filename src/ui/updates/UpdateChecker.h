#pragma once
// Checks the update feed and fetches a newer release, telling the driver
// each step. A check fetches the feed (https, capped), takes its newest
// item and, when that is newer than this build, verifies the item's Ed25519
// signature over its versions, its archive's length and digest
// (UpdateSignature); only then is the update offered, showing only what was
// signed. The archive is fetched (https, exactly the announced length) only
// when the user chooses to install the update, and kept only when its
// digest is the signed one. Anything else ends in the error state (or, for
// a check the user did not ask for, in a line on standard output) with
// nothing kept. A feed whose newest release is older than this build is
// refused like a bad one.
//
// Installing never runs anything: the verified archive is kept in the
// updates folder for the user, and a copy installed by the system's
// package manager (under /usr) is only told that a release exists, with
// nothing fetched.
// Main thread; the network work runs on the worker pool.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/UpdateFeed.h"

namespace pelorin {

class UpdateDriver;

class UpdateChecker {
public:
    struct Options {
        std::string feedAddress;
        // The authorities to trust instead of the system's (tests).
        std::string trustedCertificate;
        // The maker's Ed25519 public key (base64 of its 32 bytes).
        std::string publicKey;
        std::int64_t runningBuild = 0;
        // Where verified archives are kept.
        std::filesystem::path updatesFolder;
        // The copy running was installed by a package manager.
        bool packageManaged = false;
        // Told what became of an update the user chose to install: the
        // archive kept (empty path when package-managed).
        std::function<void(const UpdateItem& item, const std::filesystem::path& archive)> installed;
        // Told after every check has ended: for tests.
        std::function<void()> checkEnded;
    };

    UpdateChecker(UpdateDriver& driver, Options options);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Refuses a feed that is not https and a key that is not a key.
    bool start(std::string* error = nullptr);
    bool isStarted() const { return started_; }
    // A check the user asked for: every step is shown.
    void checkForUpdates();
    // A check of its own: only a found update is shown.
    void checkInBackground();
    bool canCheck() const { return started_ && !checking_; }
    // The name a verified archive is kept under in the updates folder.
    static std::string archiveFileName(std::int64_t build);

private:
    struct Outcome;
    // What the download of an archive tells while it runs on the worker
    // pool; each is carried to the main loop.
    struct Steps {
        std::function<void(std::uint64_t length)> downloadStarted;
        std::function<void(std::uint64_t received)> received;
        std::function<void()> verifying;
        std::function<void()> verified;
        // Read on the worker: the user cancelled.
        std::function<bool()> cancelled;
    };
    void check(bool userInitiated);
    static Outcome run(const Options& options, const std::atomic<bool>& cancelled);
    static Outcome download(const Options& options, const UpdateItem& item, const Steps& steps);
    Steps steps(const std::shared_ptr<std::atomic<bool>>& cancelled);
    void finish(bool userInitiated, const Outcome& outcome);
    void install(const UpdateItem& item);
    void keep(const Outcome& outcome);
    void ended();

    UpdateDriver& driver_;
    Options options_;
    bool started_ = false;
    bool checking_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
