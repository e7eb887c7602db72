#pragma once
// The update feed: an XML list of the application's releases on the maker's
// server. Each <item> names one release:
//
//   <item>
//     <version>37100</version>            the build number (whole number)
//     <shortVersion>3.1.0</shortVersion>  the version as people read it
//     <notes><![CDATA[<p>...</p>]]></notes> release notes (HTML, shown
//                                          sanitised, never run)
//     <enclosure url="https://..." length="1234"
//                sha256="64 hex digits" signature="base64"/>
//   </item>
//
// The signature is Ed25519 (UpdateSignature) over the build number, the
// short version, the archive's length and its SHA-256 digest: an item is
// verified before it is offered, and its archive is fetched only when the
// user installs it, then held to that length and digest (UpdateChecker). The
// feed and the archive come over https only, each read up to a cap; the
// request carries nothing about this machine.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

struct UpdateItem {
    std::int64_t build = 0;
    std::string displayVersion;
    std::string notes;
    std::string archiveURL;
    std::uint64_t archiveLength = 0;
    // The archive's SHA-256 digest, lower-case hexadecimal.
    std::string archiveSHA256;
    // Over the build number, the short version, the length and the digest.
    std::string signature;

    // The build number's text, as the signature covers it.
    std::string versionString() const { return std::to_string(build); }
    bool operator==(const UpdateItem&) const = default;
};

class UpdateFeed {
public:
    static constexpr std::size_t maximumFeedSize = std::size_t{512} * 1024;
    static constexpr std::uint64_t maximumArchiveSize = std::uint64_t{512} * 1024 * 1024;
    // Time enough for the largest feed on a slow line; a server that keeps
    // a feed trickling in holds no check longer.
    static constexpr std::chrono::seconds feedTimeLimit{30};

    // The items of a feed; none (and why, in `error`) when it is not a
    // feed or an item lacks a field, has a build that is not a positive
    // whole number, no signature or digest, or an archive that is not an
    // https address.
    static std::optional<std::vector<UpdateItem>> decode(std::string_view xml, std::string* error = nullptr);

    enum class Verdict { newer, upToDate, olderOnly, empty };
    struct Choice {
        Verdict verdict = Verdict::empty;
        // The newest item (for `newer`).
        std::optional<UpdateItem> item;
    };
    // What the feed offers a run of `runningBuild`: the newest item when it
    // is newer; up to date when the newest is this build; a feed whose
    // newest item is older than this build offers only a downgrade.
    static Choice choose(const std::vector<UpdateItem>& items, std::int64_t runningBuild);

    struct Fetched {
        bool arrived = false;
        std::string body;
        std::string error;
    };
    // One GET of an https address, blocking, refusing bodies over
    // `maximumSize`; `trustedCertificate` (empty: the system's
    // authorities) names the authorities to trust. No query, no cookies,
    // no identifying headers beyond the program's name.
    // `received`, when given, is told the bytes received so far as they
    // come (on the calling thread); answering false stops the transfer.
    // A transfer that goes on past `timeLimit` (zero: none) ends, however
    // slowly its server keeps sending.
    static Fetched fetchBlocking(const std::string& address, const std::string& trustedCertificate,
                                 std::uint64_t maximumSize,
                                 const std::function<bool(std::uint64_t received)>& received = {},
                                 std::chrono::seconds timeLimit = std::chrono::seconds(0));

    static bool isHTTPS(std::string_view address);
};

}  // namespace pelorin
