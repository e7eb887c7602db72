#pragma once
// The announcement feed: a small JSON list on the maker's server, fetched
// once per launch, each entry naming a range of application builds and a
// web page. When entries apply to the running build, the newest one is
// offered to the user, whose browser opens its page on request; nothing of
// it is loaded inside the application. The feed is fetched over https only
// (certificates verified, the body read capped); entries whose page is not
// an https address are ignored; an entry offered once is remembered in the
// user defaults and not offered again. Without any data (offline) the feed
// is fetched again an hour later.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class UserDefaults;

struct AnnouncementEntry {
    std::int64_t timestamp = 0;
    std::int64_t minBuild = 0;
    std::int64_t maxBuild = 0;
    std::string url;

    // minBuild <= build <= maxBuild.
    bool isApplicable(std::int64_t build) const { return minBuild <= build && build <= maxBuild; }
    // How the user defaults remember it.
    std::string identity() const;
    bool operator==(const AnnouncementEntry&) const = default;
};

class AnnouncementFeed {
public:
    static constexpr const char* defaultFeedAddress = "https://mirrowdale.com/api/3/elt/broadcast.json";
    // Another feed address (https only), and the certificate file of the
    // authorities to trust for it instead of the system's: for tests.
    static constexpr const char* feedAddressVariable = "PELORIN_ANNOUNCEMENT_FEED";
    static constexpr const char* trustedCertificateVariable = "PELORIN_ANNOUNCEMENT_CA_FILE";
    static constexpr std::size_t maximumBodySize = std::size_t{256} * 1024;
    static constexpr int retryDelaySeconds = 3600;
    // The identities of the entries offered so far.
    static constexpr const char* shownAnnouncementsKey = "shownAnnouncements";

    // The entries of a feed body; none (and why, in `error`) when it is not
    // a JSON array of objects each with the whole numbers "timestamp",
    // "minBuild", "maxBuild" and the text "url". Entries whose url is not
    // an https address are left out.
    static std::optional<std::vector<AnnouncementEntry>> decode(std::string_view body, std::string* error = nullptr);
    // The newest entry that applies to `build` (the first listed of equal
    // timestamps).
    static std::optional<AnnouncementEntry> choose(const std::vector<AnnouncementEntry>& entries, std::int64_t build);

    struct Fetched {
        // False: no data arrived (a transport failure, a refused address,
        // or a body over the cap).
        bool arrived = false;
        std::string body;
        std::string error;
    };
    // One GET of an https address, blocking; `trustedCertificate` (empty:
    // the system's authorities) names the authorities to trust.
    static Fetched fetchBlocking(const std::string& address, const std::string& trustedCertificate);

    // Where this run fetches from, from the environment.
    static std::string feedAddress();
    static std::string trustedCertificate();
};

// Fetches the feed and offers its entry. Main thread.
class AnnouncementController {
public:
    struct Options {
        std::string address = AnnouncementFeed::feedAddress();
        std::string trustedCertificate = AnnouncementFeed::trustedCertificate();
        std::int64_t build = 0;
        // Offers the entry; the default asks through the alert service and
        // opens the page in the user's browser when asked to.
        std::function<void(const AnnouncementEntry&)> offer;
        // Told after each fetch's outcome has been handled: for tests.
        std::function<void()> fetchHandled;
    };

    AnnouncementController(UserDefaults& defaults, Options options);
    ~AnnouncementController();
    AnnouncementController(const AnnouncementController&) = delete;
    AnnouncementController& operator=(const AnnouncementController&) = delete;

    // Starts one fetch and returns at once.
    void downloadBroadcast();
    // What the fetch's outcome does (on the main thread): nothing, a retry
    // an hour later, or the offer of the chosen entry not offered before.
    void handle(const AnnouncementFeed::Fetched& fetched);
    // Asks the user about `entry` and opens its page in the browser.
    static void askAndOpen(const AnnouncementEntry& entry);

private:
    UserDefaults& defaults_;
    Options options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
