/*
 * Fetches a JSON list of announcements, picks the newest one meant for this build and offers it
 * once. downloadBroadcast does the blocking fetch on a worker and posts the outcome to the main
 * loop, where handle decodes it, chooses an entry, checks it against the identities stored in the
 * user defaults and calls the offer function. A fetch that brings nothing is tried again later,
 * while a feed that arrives but cannot be decoded is only logged. Work still under way when the
 * controller goes away is dropped by means of the shared alive_ flag.
 */
#include "ui/window/AnnouncementFeed.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/AlertService.h"
#include "platform/AsciiCase.h"
#include "platform/DesktopServices.h"
#include "platform/HTTPFetch.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace {

using json = nlohmann::json;

// An unset variable and an empty one give the same result, an empty string.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

// This text is what the user defaults store for an announcement already offered. Changing its
// format would make old announcements appear again, and an entry with a new timestamp or address
// counts as a new one.
std::string AnnouncementEntry::identity() const { return std::to_string(timestamp) + " " + url; }

// One malformed entry rejects the whole feed, with the reason in error if the caller passed one. A
// well-formed entry whose address is not https is merely left out, so the result can be an empty
// list, which is not a failure.
std::optional<std::vector<AnnouncementEntry>> AnnouncementFeed::decode(std::string_view body, std::string* error) {
    const auto fail = [error](const std::string& why) -> std::optional<std::vector<AnnouncementEntry>> {
        if (error) *error = why;
        return std::nullopt;
    };
    // With exceptions turned off, a syntax error comes back as a discarded value, which has to be
    // tested before anything else.
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return fail("the feed is not JSON");
    if (!parsed.is_array()) return fail("the feed is not a list");
    std::vector<AnnouncementEntry> entries;
    for (const json& item : parsed) {
        if (!item.is_object()) return fail("an entry is not an object");
        AnnouncementEntry entry;
        // The three numbers share one check, each written through its pointer. A value such as 5.0
        // or "5" is not a JSON integer and fails the feed.
        for (auto [key, field] : {std::pair{"timestamp", &entry.timestamp}, std::pair{"minBuild", &entry.minBuild},
                                  std::pair{"maxBuild", &entry.maxBuild}}) {
            const auto found = item.find(key);
            if (found == item.end() || !found->is_number_integer())
                return fail(std::string("an entry lacks the whole number \"") + key + "\"");
            *field = found->get<std::int64_t>();
        }
        const auto url = item.find("url");
        if (url == item.end() || !url->is_string()) return fail("an entry lacks its \"url\"");
        entry.url = url->get<std::string>();
        // Only pages the browser fetches over https.
        if (HTTPFetch::isHTTPSAddress(entry.url)) entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<AnnouncementEntry> AnnouncementFeed::choose(const std::vector<AnnouncementEntry>& entries,
                                                          std::int64_t build) {
    std::optional<AnnouncementEntry> newest;
    // The comparison is strict, so the earlier entry wins a tie: of applicable timestamps 10, 30
    // and 30, the second is chosen. Nothing is returned if no entry applies to the build.
    for (const AnnouncementEntry& entry : entries)
        if (entry.isApplicable(build) && (!newest || entry.timestamp > newest->timestamp)) newest = entry;
    return newest;
}

// Holds its thread until the transfer ends, for up to the time limits below, so it belongs on a
// worker. Failures are returned with arrived left unset and a reason in error, not thrown.
AnnouncementFeed::Fetched AnnouncementFeed::fetchBlocking(const std::string& address,
                                                          const std::string& trustedCertificate) {
    Fetched fetched;
    if (!HTTPFetch::isHTTPSAddress(address)) {
        fetched.error = "the feed's address is not an https address";
        return fetched;
    }
    HTTPFetch::Request request;
    request.address = address;
    request.trustedCertificate = trustedCertificate;
    request.maximumBodySize = maximumBodySize;
    request.timeLimit = std::chrono::seconds(60);
    request.connectTimeLimit = std::chrono::seconds(15);
    HTTPFetch::Result result = HTTPFetch::get(request);
    if (result.outcome == HTTPFetch::Outcome::notStarted) {
        fetched.error = "no connection could be made";
        return fetched;
    }
    if (result.outcome != HTTPFetch::Outcome::arrived) {
        fetched.error =
            result.outcome == HTTPFetch::Outcome::tooLarge ? "the feed is larger than it may be" : std::move(result.error);
        return fetched;
    }
    // Set only here, together with the body; handle decodes the body only when this is true.
    fetched.arrived = true;
    fetched.body = std::move(result.body);
    return fetched;
}

std::string AnnouncementFeed::feedAddress() {
    const std::string overridden = environment(feedAddressVariable);
    return overridden.empty() ? std::string(defaultFeedAddress) : overridden;
}

std::string AnnouncementFeed::trustedCertificate() { return environment(trustedCertificateVariable); }

AnnouncementController::AnnouncementController(UserDefaults& defaults, Options options)
    : defaults_(defaults), options_(std::move(options)) {
    // Filling in the default here lets handle call offer without testing it.
    if (!options_.offer) options_.offer = &AnnouncementController::askAndOpen;
}

// Closures that still hold a weak reference find the flag false or gone, and then do not touch the
// controller.
AnnouncementController::~AnnouncementController() { *alive_ = false; }

void AnnouncementController::downloadBroadcast() {
    std::weak_ptr<bool> alive = alive_;
    // The address and certificate are copied into the task because the controller may be destroyed
    // while the worker is still fetching. The worker passes the pointer to the controller along
    // but does not use it.
    WorkerPool::shared().async([this, alive, address = options_.address, trusted = options_.trustedCertificate] {
        AnnouncementFeed::Fetched fetched = AnnouncementFeed::fetchBlocking(address, trusted);
        MainLoop::post([this, alive, fetched = std::move(fetched)] {
            // The flag is tested on the main loop, right before the call. That is enough only if
            // the controller is also destroyed on that thread, as nothing here locks.
            if (auto a = alive.lock(); a && *a) handle(fetched);
        });
    });
}

void AnnouncementController::handle(const AnnouncementFeed::Fetched& fetched) {
    if (!fetched.arrived) {
        // Offline, or the server did not answer: again in an hour.
        std::weak_ptr<bool> alive = alive_;
        // Each failed fetch schedules one further attempt, so the retries go on until a feed
        // arrives or the controller is gone.
        MainLoop::after(std::chrono::seconds(AnnouncementFeed::retryDelaySeconds), [this, alive] {
            if (auto a = alive.lock(); a && *a) downloadBroadcast();
        });
        if (options_.fetchHandled) options_.fetchHandled();
        return;
    }
    std::string error;
    const std::optional<std::vector<AnnouncementEntry>> entries = AnnouncementFeed::decode(fetched.body, &error);
    std::optional<AnnouncementEntry> chosen;
    if (!entries)
        std::cout << "Error decoding the announcement feed: " << error << std::endl;
    else
        chosen = AnnouncementFeed::choose(*entries, options_.build);
    if (chosen) {
        // A key that was never written counts as an empty list, as on a first run.
        Value::Array shown = defaults_.arrayForKey(AnnouncementFeed::shownAnnouncementsKey).value_or(Value::Array{});
        const Value identity(chosen->identity());
        // Only the chosen entry is looked up. If the newest applicable one was already offered, an
        // older one that was never shown is not offered in its place.
        if (std::find(shown.begin(), shown.end(), identity) == shown.end()) {
            // Remembered before it is offered: offered once, whatever the answer.
            shown.push_back(identity);
            defaults_.set(AnnouncementFeed::shownAnnouncementsKey, Value(shown));
            options_.offer(*chosen);
        }
    }
    // Called after the offer, and also when there was nothing to offer, so a listener hears of
    // each handled fetch exactly once.
    if (options_.fetchHandled) options_.fetchHandled();
}

void AnnouncementController::askAndOpen(const AnnouncementEntry& entry) {
    AlertRequest request;
    request.messageText = "News from Pelorin";
    request.informativeText = "There is an announcement for this version of Pelorin. It opens in your web browser:\n\n" +
                              entry.url;
    request.buttons = {"Open in Browser", "Not Now"};
    request.style = AlertStyle::informational;
    // With nobody there to answer, the second button, "Not Now", is taken, so no browser is
    // opened.
    request.headlessAnswer = kAlertSecondButtonReturn;
    // The address is copied into the callback because the answer may come after entry has gone out
    // of scope.
    AlertService::post(request, [url = entry.url](const AlertAnswer& answer) {
        if (answer.button == kAlertFirstButtonReturn) DesktopServices::shared().openURL(url);
    });
}

}  // namespace pelorin
