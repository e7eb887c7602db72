/*
 * Carries an update from feed to kept archive by passing work between the main loop and the worker
 * pool. A check runs on the pool and posts its outcome back; a found update then waits for the
 * user's choice, which either ends the check or starts the download, again on the pool. The static
 * worker functions use copies of the options and never touch the object, and posted work looks at
 * alive_ before it does. checking_ stays set from the start of a check until ended(), so the offer
 * and the download also block a second check.
 */
#include "ui/updates/UpdateChecker.h"

#include <iostream>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/MainLoop.h"
#include "platform/UpdateSignature.h"
#include "platform/WorkerPool.h"
#include "ui/updates/UpdateDriver.h"

namespace pelorin {

// What the worker hands to the main loop. The kind tells which fields count: error with its texts,
// found with the item, and the archive's bytes only when the outcome comes from download().
struct UpdateChecker::Outcome {
    enum class Kind { error, upToDate, found } kind = Kind::error;
    UpdateError error;
    UpdateItem item;
    std::string archive;
};

// The driver is held by reference and must outlive the checker.
UpdateChecker::UpdateChecker(UpdateDriver& driver, Options options) : driver_(driver), options_(std::move(options)) {}

// Work still on the pool or queued on the main loop holds only a weak reference to this flag. It
// finds false, or nothing, and leaves without using the destroyed object.
UpdateChecker::~UpdateChecker() { *alive_ = false; }

// Looks only at the options; nothing is fetched. The address is tested first, so with both wrong
// the error names the address. After a refusal started_ stays false and later checks do nothing.
bool UpdateChecker::start(std::string* error) {
    std::string why;
    if (!UpdateFeed::isHTTPS(options_.feedAddress))
        why = "the update feed's address is not an https address";
    else if (!UpdateSignature::isPublicKey(options_.publicKey))
        why = "the key that signs updates is missing or not a key";
    if (!why.empty()) {
        if (error) *error = why;
        return false;
    }
    started_ = true;
    driver_.showCanCheckForUpdates(true);
    return true;
}

void UpdateChecker::checkForUpdates() { check(true); }

void UpdateChecker::checkInBackground() { check(false); }

void UpdateChecker::check(bool userInitiated) {
    // A request before start() or during a running check is dropped, not queued.
    if (!canCheck()) return;
    checking_ = true;
    driver_.showCanCheckForUpdates(false);
    // Shared because three parties use it at different times: the driver's callback sets it, the
    // worker polls it, and the posted result reads it once more. Atomic because they are on
    // different threads.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    if (userInitiated) {
        driver_.showUserInitiatedUpdateCheck([cancelled](int status) {
            // Status 1 is the cancel answer; other values leave the check running.
            if (status == 1) *cancelled = true;
        });
    }
    WorkerPool::shared().async(
        [this, alive = std::weak_ptr<bool>(alive_), options = options_, userInitiated, cancelled] {
            // Works on the captured copy of the options, since the checker may be destroyed while
            // the worker runs.
            Outcome outcome = run(options, *cancelled);
            MainLoop::post([this, alive, userInitiated, cancelled, outcome = std::move(outcome)]() mutable {
                auto a = alive.lock();
                if (!a || !*a) return;
                // The user may cancel after the worker finished but before this ran, so even a
                // found update is dropped here. ended() is still needed, or checking_ would stay
                // set and block further checks.
                if (*cancelled) {
                    ended();
                    return;
                }
                finish(userInitiated, outcome);
            });
        });
}

UpdateChecker::Steps UpdateChecker::steps(const std::shared_ptr<std::atomic<bool>>& cancelled) {
    // Each step is shown on the main loop, in the order it came, unless
    // the checker is gone or the user cancelled.
    const auto onMain = [alive = std::weak_ptr<bool>(alive_), cancelled](std::function<void()> work) {
        MainLoop::post([alive, cancelled, work = std::move(work)] {
            if (auto a = alive.lock(); a && *a && !*cancelled) work();
        });
    };
    // The bytes reported so far and the announced length. They are shared with the callbacks,
    // which live on after this method returns.
    auto shown = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto expected = std::make_shared<std::atomic<std::uint64_t>>(0);
    Steps reported;
    reported.downloadStarted = [this, onMain, cancelled, expected](std::uint64_t length) {
        // Stored on the worker before the first bytes arrive, so that received can recognise the
        // end of the archive.
        expected->store(length);
        onMain([this, cancelled, length] {
            driver_.showDownloadInitiated([cancelled](int status) {
                if (status == 1) *cancelled = true;
            });
            driver_.showDownloadDidReceiveExpectedContentLength(length);
        });
    };
    reported.received = [this, onMain, shown, expected](std::uint64_t received) {
        // In steps of 64 KB, and the last bytes.
        const std::uint64_t before = shown->load();
        // The first test drops repeats and keeps the unsigned subtraction from wrapping. With
        // 307200 bytes arriving in pieces of 16384, reports go out at 65536, 131072, 196608 and
        // 262144; the last 45056 bytes are under the step but pass because 307200 is the announced
        // length.
        if (received <= before || (received - before < std::uint64_t{64} * 1024 && received != expected->load())) return;
        shown->store(received);
        // Passes the bytes since the last report, not the total, so the reports add up to the
        // amount received.
        onMain([this, delta = received - before] { driver_.showDownloadDidReceiveData(delta); });
    };
    reported.verifying = [this, onMain] { onMain([this] { driver_.showDownloadDidStartExtractingUpdate(); }); };
    reported.verified = [this, onMain] { onMain([this] { driver_.showExtractionReceivedProgress(1.0); }); };
    // Answered directly on the worker, without the main loop, so the transfer can stop at its next
    // piece.
    reported.cancelled = [cancelled] { return cancelled->load(); };
    return reported;
}

// Runs on the worker. The first failing stage decides the outcome; when the user cancelled, the
// caller drops whatever comes back.
UpdateChecker::Outcome UpdateChecker::run(const Options& options, const std::atomic<bool>& cancelled) {
    Outcome outcome;
    const auto fail = [&outcome](std::string description, std::string underlying = {}) {
        outcome.kind = Outcome::Kind::error;
        outcome.error = {std::move(description), std::move(underlying)};
        return outcome;
    };
    // A check the user cancelled lets go of the feed at once, even of one
    // whose server has stopped sending.
    const UpdateFeed::Fetched feed = UpdateFeed::fetchBlocking(
        options.feedAddress, options.trustedCertificate, UpdateFeed::maximumFeedSize,
        [&cancelled](std::uint64_t) { return !cancelled.load(); }, UpdateFeed::feedTimeLimit);
    if (!feed.arrived) return fail("The update feed could not be read.", "The feed " + feed.error);
    std::string why;
    const auto items = UpdateFeed::decode(feed.body, &why);
    if (!items) return fail("The update feed is not valid.", why);
    const UpdateFeed::Choice choice = UpdateFeed::choose(*items, options.runningBuild);
    switch (choice.verdict) {
        case UpdateFeed::Verdict::empty: return fail("The update feed lists no releases.");
        case UpdateFeed::Verdict::olderOnly:
            return fail("The update feed offers only releases older than this one.");
        case UpdateFeed::Verdict::upToDate: outcome.kind = Outcome::Kind::upToDate; return outcome;
        case UpdateFeed::Verdict::newer: break;
    }
    UpdateItem item = *choice.item;
    // This length becomes the cap of the download, so it has to lie between 1 and the maximum
    // before it is used.
    if (item.archiveLength == 0 || item.archiveLength > UpdateFeed::maximumArchiveSize)
        return fail("The update is larger than an update may be.");
    // What the update window shows is what was signed; the archive is
    // fetched only when the user installs the update.
    if (!UpdateSignature::verifyItem(options.publicKey, item.versionString(), item.displayVersion,
                                     item.archiveLength, item.archiveSHA256, item.signature))
        return fail("The update is not signed by the maker of Pelorin.",
                    "Its signature does not match its version and contents");
    outcome.kind = Outcome::Kind::found;
    outcome.item = std::move(item);
    return outcome;
}

// Runs on the worker for an item that run() has already verified. A found outcome from here means
// that the bytes match the signed digest as well.
UpdateChecker::Outcome UpdateChecker::download(const Options& options, const UpdateItem& item,
                                               const Steps& steps) {
    Outcome outcome;
    const auto fail = [&outcome](std::string description, std::string underlying = {}) {
        outcome.kind = Outcome::Kind::error;
        outcome.error = {std::move(description), std::move(underlying)};
        return outcome;
    };
    steps.downloadStarted(item.archiveLength);
    const auto received = [&steps](std::uint64_t bytes) {
        steps.received(bytes);
        return !steps.cancelled();
    };
    UpdateFeed::Fetched archive =
        UpdateFeed::fetchBlocking(item.archiveURL, options.trustedCertificate, item.archiveLength, received);
    if (!archive.arrived) return fail("The update could not be downloaded.", "The archive " + archive.error);
    // The cap passed to the fetch only stops a body that is too long; one that ends early is
    // caught here.
    if (archive.body.size() != item.archiveLength)
        return fail("The update could not be downloaded.", "The archive is not of the announced length");
    steps.verifying();
    // The digest was covered by the signature checked in run(), so equal digests tie these bytes
    // to the maker's key without a second signature check.
    if (UpdateSignature::sha256(archive.body) != item.archiveSHA256)
        return fail("The update is not signed by the maker of Pelorin.",
                    "Its archive is not the one its signature names");
    steps.verified();
    outcome.kind = Outcome::Kind::found;
    outcome.item = item;
    outcome.archive = std::move(archive.body);
    return outcome;
}

// Runs on the main loop. Errors and "up to date" end the check at once, without waiting for the
// user to close the message; a found update leaves it open until the choice arrives.
void UpdateChecker::finish(bool userInitiated, const Outcome& outcome) {
    if (userInitiated) driver_.dismissUserInitiatedUpdateCheck();
    switch (outcome.kind) {
        case Outcome::Kind::error:
            if (userInitiated) {
                driver_.showUpdaterError(outcome.error, [] {});
            } else {
                std::cout << "Update check: " << outcome.error.description
                          << (outcome.error.underlyingDescription.empty() ? "" : " ")
                          << outcome.error.underlyingDescription << std::endl;
            }
            ended();
            return;
        case Outcome::Kind::upToDate:
            if (userInitiated) driver_.showUpdateNotFound([] {});
            ended();
            return;
        case Outcome::Kind::found: break;
    }
    // The item is copied into the callback because the outcome is gone by the time the user
    // answers. Choice 0 installs; any other value ends the check.
    driver_.showUpdateFound(outcome.item, userInitiated,
                            [this, alive = std::weak_ptr<bool>(alive_), item = outcome.item](int choice) {
                                auto a = alive.lock();
                                if (!a || !*a) return;
                                if (choice == 0)
                                    install(item);
                                else
                                    ended();
                            });
}

void UpdateChecker::install(const UpdateItem& item) {
    if (options_.packageManaged) {
        // The package manager updates it: nothing is fetched.
        if (options_.installed) options_.installed(item, {});
        ended();
        return;
    }
    // A new flag for the download's own cancel button; the one made in check() belonged to the
    // checking window.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const Steps reported = steps(cancelled);
    WorkerPool::shared().async(
        [this, alive = std::weak_ptr<bool>(alive_), options = options_, item, cancelled, reported] {
            Outcome outcome = download(options, item, reported);
            MainLoop::post([this, alive, cancelled, outcome = std::move(outcome)]() mutable {
                auto a = alive.lock();
                if (!a || !*a) return;
                // Cancelling may come after the last byte was verified; the archive is then
                // dropped unsaved.
                if (!*cancelled) keep(outcome);
                ended();
            });
        });
}

// Saves a verified archive, or shows why there is none. The caller runs ended() afterwards in
// either case.
void UpdateChecker::keep(const Outcome& outcome) {
    if (outcome.kind != Outcome::Kind::found) {
        driver_.showUpdaterError(outcome.error, [] {});
        return;
    }
    driver_.closeDownloadStatus();
    std::error_code error;
    // The error code form does not throw. Its result is not examined, as the write below decides
    // whether saving worked.
    std::filesystem::create_directories(options_.updatesFolder, error);
    // Named by the verified build number alone (digits only): no text of
    // the feed goes into a path.
    const std::filesystem::path path = options_.updatesFolder / archiveFileName(outcome.item.build);
    std::string why;
    if (!AtomicFile::write(path, outcome.archive, &why)) {
        driver_.showUpdaterError({"The update could not be saved.", why}, [] {});
        return;
    }
    // Told only after the write succeeded, so the path names a complete file.
    if (options_.installed) options_.installed(outcome.item, path);
}

std::string UpdateChecker::archiveFileName(std::int64_t build) {
    // Build 37100 gives "Pelorin-37100.tar.gz"; a later download of the same build has the same
    // name.
    return "Pelorin-" + std::to_string(build) + ".tar.gz";
}

// The common end of failed, cancelled, declined and installed checks. checking_ is cleared first,
// so whoever is told below may start the next check straight away.
void UpdateChecker::ended() {
    checking_ = false;
    if (started_) driver_.showCanCheckForUpdates(true);
    if (options_.checkEnded) options_.checkEnded();
}

}  // namespace pelorin
