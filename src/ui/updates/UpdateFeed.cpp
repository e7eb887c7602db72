/*
 * Turns the text of an update feed into items, picks the one that matters for the running build,
 * and downloads over HTTPS into memory under a size limit. decode refuses a feed as a whole and
 * gives a reason, so choose works on items that passed its checks. fetchBlocking hands its state
 * to libcurl's callbacks through one Body on its stack: appendBody fills it, and reportProgress
 * reads its size and can stop the transfer. Both decode and fetchBlocking rely on isHTTPS for the
 * addresses they accept.
 */
#include "ui/updates/UpdateFeed.h"

#include <curl/curl.h>

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

namespace pelorin {

namespace {

// Shared by the two callbacks of one transfer, which run on the thread inside curl_easy_perform,
// so it needs no lock.
struct Body {
    std::string bytes;
    std::uint64_t maximum = 0;
    bool tooLarge = false;
    // Points at the caller's function and is not owned. It is null when the caller passed none,
    // and then reportProgress is not installed either.
    const std::function<bool(std::uint64_t)>* received = nullptr;
};

// Reports the bytes stored so far instead of libcurl's own counts. libcurl also calls this when
// nothing new has arrived, so the same size can be reported repeatedly. A nonzero return makes the
// transfer end with CURLE_ABORTED_BY_CALLBACK.
int reportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const Body& body = *static_cast<const Body*>(user);
    return (*body.received)(body.bytes.size()) ? 0 : 1;
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    Body& body = *static_cast<Body*>(user);
    const std::size_t n = size * count;
    // The limit itself still fits: with a maximum of 100 and 90 bytes stored, a chunk of 10 is
    // taken and one of 20 is refused whole. Returning less than was offered makes libcurl end with
    // a write error, and tooLarge remembers the reason for it.
    if (body.bytes.size() + n > body.maximum) {
        body.tooLarge = true;
        return 0;
    }
    body.bytes.append(data, n);
    return n;
}

// Accepts a number only if it fills the whole text, apart from spaces around it. " 37100 " gives
// 37100; "3.1" stops at the dot and gives nothing, as do empty text, a leading plus, a value too
// large for Number and, for an unsigned Number, a minus sign.
template <typename Number>
std::optional<Number> wholeNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    Number value{};
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

bool UpdateFeed::isHTTPS(std::string_view address) {
    std::string lower(address.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "https://" && address.size() > 8;
}

std::optional<std::vector<UpdateItem>> UpdateFeed::decode(std::string_view xml, std::string* error) {
    const auto fail = [error](const std::string& why) -> std::optional<std::vector<UpdateItem>> {
        if (error) *error = why;
        return std::nullopt;
    };
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    // Moves to the root element. Empty input and text that is not XML both end here, since neither
    // has one.
    if (!reader.readNextStartElement()) return fail("the feed is empty or not XML");
    if (reader.name() != u"rss") return fail("the feed is not an update feed");
    std::vector<UpdateItem> items;
    std::string why;
    // The items stand in the root or in its channel.
    const auto readItem = [&reader, &why](UpdateItem& item) {
        bool hasBuild = false;
        bool hasLength = false;
        while (reader.readNextStartElement()) {
            // A view into the reader that holds until the next read, so the comparisons must all
            // come before a branch reads on. It is the local name: a namespace prefix on the
            // element makes no difference.
            const QStringView field = reader.name();
            if (field == u"version") {
                const auto build = wholeNumber<std::int64_t>(reader.readElementText());
                if (!build || *build <= 0) {
                    why = "an item's version is not a whole number";
                    return false;
                }
                item.build = *build;
                hasBuild = true;
            } else if (field == u"shortVersion") {
                item.displayVersion = reader.readElementText().trimmed().toStdString();
            } else if (field == u"notes") {
                item.notes = reader.readElementText().toStdString();
            } else if (field == u"enclosure") {
                const QXmlStreamAttributes attributes = reader.attributes();
                item.archiveURL = attributes.value(QLatin1StringView("url")).toString().toStdString();
                item.signature = attributes.value(QLatin1StringView("signature")).toString().toStdString();
                const auto length = wholeNumber<std::uint64_t>(attributes.value(QLatin1StringView("length")).toString());
                hasLength = length.has_value();
                if (length) item.archiveLength = *length;
                // Reading attributes does not move the reader past the element. Without this skip
                // the loop would take the enclosure's end for the item's end and miss a version
                // written after it.
                reader.skipCurrentElement();
            } else {
                reader.skipCurrentElement();
            }
        }
        // readNextStartElement returns false at a closing tag and on a parse error alike, so the
        // two are told apart here. In the error case the reason stays empty and the parser's
        // message is used.
        if (reader.hasError()) return false;
        if (!hasBuild) why = "an item has no version";
        else if (item.signature.empty() || !hasLength) why = "an item has no signed archive of known length";
        else if (!isHTTPS(item.archiveURL)) why = "an item's archive is not an https address";
        return why.empty();
    };
    const auto readLevel = [&](auto& self) -> bool {
        while (reader.readNextStartElement()) {
            if (reader.name() == u"channel") {
                if (!self(self)) return false;
            } else if (reader.name() == u"item") {
                UpdateItem item;
                // One refused item refuses the feed, including items already read.
                if (!readItem(item)) return false;
                items.push_back(std::move(item));
            } else {
                reader.skipCurrentElement();
            }
        }
        return !reader.hasError();
    };
    const bool read = readLevel(readLevel);
    // The parser's error goes first, because a broken document can also leave a reason behind, or
    // none at all: a version element cut off in the middle looks like a bad number too.
    if (reader.hasError()) return fail("the feed is not well-formed XML: " + reader.errorString().toStdString());
    if (!read) return fail(why);
    return items;
}

// Finds the highest build whatever the order of the list; of two equal builds the earlier one
// stays. With builds 37050, 37200 and 37100 and 37000 running, the item offered is 37200. An empty
// list returns the Choice as constructed.
UpdateFeed::Choice UpdateFeed::choose(const std::vector<UpdateItem>& items, std::int64_t runningBuild) {
    Choice choice;
    const UpdateItem* newest = nullptr;
    for (const UpdateItem& item : items)
        if (!newest || item.build > newest->build) newest = &item;
    if (!newest) return choice;
    if (newest->build > runningBuild) {
        choice.verdict = Verdict::newer;
        choice.item = *newest;
    } else {
        choice.verdict = newest->build == runningBuild ? Verdict::upToDate : Verdict::olderOnly;
    }
    return choice;
}

// Holds the calling thread until the transfer ends. A received function that returns false stops
// it, with "stopped" as the error.
UpdateFeed::Fetched UpdateFeed::fetchBlocking(const std::string& address, const std::string& trustedCertificate,
                                              std::uint64_t maximumSize,
                                              const std::function<bool(std::uint64_t)>& received) {
    Fetched fetched;
    if (!isHTTPS(address)) {
        fetched.error = "the address is not an https address";
        return fetched;
    }
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) {
        fetched.error = "no connection could be made";
        return fetched;
    }
    Body body;
    body.maximum = maximumSize;
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // isHTTPS saw only the first address; this keeps a redirect from leaving HTTPS.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Takes the place of libcurl's default certificate file; an empty path leaves the default in
    // use.
    if (!trustedCertificate.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, trustedCertificate.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // Slow but alive transfers of a large archive go on; a stalled one ends.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // Lets libcurl refuse an announced size that is too large before the body comes. A server that
    // announces none is held to the limit by appendBody.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maximumSize));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (received) {
        body.received = &received;
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &reportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &body);
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Pelorin");
    // Makes a status of 400 or above an error, so that a server's error page is not handed back as
    // the body.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        // A body over the limit shows up as a plain write error, so tooLarge is asked before
        // libcurl's own text is used. That text can be empty, and then the general description of
        // the code serves.
        fetched.error = code == CURLE_ABORTED_BY_CALLBACK ? "stopped"
                        : body.tooLarge || code == CURLE_FILESIZE_EXCEEDED
                            ? "it is larger than it may be"
                            : (errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code)));
        return fetched;
    }
    fetched.arrived = true;
    fetched.body = std::move(body.bytes);
    return fetched;
}

}  // namespace pelorin
