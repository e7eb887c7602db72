/*
 * Reads an update feed, picks the newest build in it and fetches files over HTTPS. decode turns
 * the XML into items and refuses the whole feed if one item is incomplete, choose compares the
 * highest build with the running one, and fetchBlocking loads an address within limits of size and
 * time. decode only checks that a signature is present and that the digest has the right form;
 * neither is compared with an archive here.
 */
#include "platform/UpdateFeed.h"

#include <QString>
#include <QXmlStreamReader>

#include <charconv>

#include "platform/HTTPFetch.h"
#include "platform/UpdateSignature.h"

namespace pelorin {

namespace {

// Accepts the text only if the number uses all of it once outer spaces are trimmed: " 42 " gives
// 42, while "42a", "+42", an empty text and a value too large for the type give nothing. An
// unsigned type also refuses "-1".
template <typename Number>
std::optional<Number> wholeNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    Number value{};
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

// decode and fetchBlocking share this test, so an item's archive address that decode accepts is
// not turned away by fetchBlocking's own check.
bool UpdateFeed::isHTTPS(std::string_view address) { return HTTPFetch::isHTTPSAddress(address); }

std::optional<std::vector<UpdateItem>> UpdateFeed::decode(std::string_view xml, std::string* error) {
    const auto fail = [error](const std::string& why) -> std::optional<std::vector<UpdateItem>> {
        if (error) *error = why;
        return std::nullopt;
    };
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    if (!reader.readNextStartElement()) return fail("the feed is empty or not XML");
    if (reader.name() != u"rss") return fail("the feed is not an update feed");
    std::vector<UpdateItem> items;
    std::string why;
    // Entered with the reader on the item's start tag, and leaves it on the end tag when the item
    // is good. False means one of two things: `why` names what the item lacks, or it is empty and
    // the reader holds an XML error.
    const auto readItem = [&reader, &why](UpdateItem& item) {
        bool hasBuild = false;
        bool hasLength = false;
        while (reader.readNextStartElement()) {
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
                // If an item has several enclosures, each overwrites the one before, the known
                // length included, so the last one counts.
                const QXmlStreamAttributes attributes = reader.attributes();
                item.archiveURL = attributes.value(QLatin1StringView("url")).toString().toStdString();
                item.signature = attributes.value(QLatin1StringView("signature")).toString().toStdString();
                item.archiveSHA256 =
                    attributes.value(QLatin1StringView("sha256")).toString().toLower().toStdString();
                const auto length = wholeNumber<std::uint64_t>(attributes.value(QLatin1StringView("length")).toString());
                hasLength = length.has_value();
                if (length) item.archiveLength = *length;
                reader.skipCurrentElement();
            } else {
                // Skips the unknown field with all it contains; otherwise its inner elements would
                // be read as fields of the item.
                reader.skipCurrentElement();
            }
        }
        // Looked at before the fields, because broken XML ends the loop early and would otherwise
        // be reported as a missing version.
        if (reader.hasError()) return false;
        if (!hasBuild) why = "an item has no version";
        else if (item.signature.empty() || !UpdateSignature::isSHA256(item.archiveSHA256) || !hasLength)
            why = "an item has no signed archive of known length and digest";
        else if (!isHTTPS(item.archiveURL)) why = "an item's archive is not an https address";
        return why.empty();
    };
    // The items stand in the root or in a channel, channels within channels
    // included. One flat pass over the tokens, with no call per level, so
    // that no depth of nesting can exhaust the stack.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        // Going on without skipping is what enters a channel: its children are simply the next
        // tokens. Other elements are skipped whole, so an item inside one of them is not found.
        if (reader.name() == u"channel") continue;
        if (reader.name() != u"item") {
            reader.skipCurrentElement();
            continue;
        }
        UpdateItem item;
        if (!readItem(item)) break;
        items.push_back(std::move(item));
    }
    if (reader.hasError()) return fail("the feed is not well-formed XML: " + reader.errorString().toStdString());
    if (!why.empty()) return fail(why);
    return items;
}

// The order of the feed does not matter, except that the first of several items with the same
// highest build is taken. With build 40 running, items 38 and 41 give newer with item 41, 40 gives
// upToDate, and 38 alone gives olderOnly. The item is filled in only for newer, and an empty list
// leaves the choice at its defaults.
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

// Blocks the calling thread until the transfer ends. Each outcome but arrival returns early with
// an error text, so `arrived` and the body are set only for a transfer that came through.
UpdateFeed::Fetched UpdateFeed::fetchBlocking(const std::string& address,
                                              const std::string& trustedCertificate,
                                              std::uint64_t maximumSize,
                                              const std::function<bool(std::uint64_t)>& received,
                                              std::chrono::seconds timeLimit) {
    Fetched fetched;
    if (!isHTTPS(address)) {
        fetched.error = "the address is not an https address";
        return fetched;
    }
    HTTPFetch::Request request;
    request.address = address;
    request.trustedCertificate = trustedCertificate;
    request.maximumBodySize = maximumSize;
    request.refuseDeclaredOversize = true;
    request.connectTimeLimit = std::chrono::seconds(15);
    // Slow but alive transfers of a large archive go on; a stalled one ends.
    request.stallTimeLimit = std::chrono::seconds(60);
    request.timeLimit = timeLimit;
    request.failOnErrorStatus = true;
    request.received = received;
    HTTPFetch::Result result = HTTPFetch::get(request);
    switch (result.outcome) {
    case HTTPFetch::Outcome::arrived:
        break;
    case HTTPFetch::Outcome::notStarted:
        fetched.error = "no connection could be made";
        return fetched;
    case HTTPFetch::Outcome::stopped:
        fetched.error = "stopped";
        return fetched;
    case HTTPFetch::Outcome::tooLarge:
        fetched.error = "it is larger than it may be";
        return fetched;
    case HTTPFetch::Outcome::timedOut:
    // These two pass on the fetch's own text, as the cause differs from case to case.
    case HTTPFetch::Outcome::failed:
        fetched.error = std::move(result.error);
        return fetched;
    }
    fetched.arrived = true;
    fetched.body = std::move(result.body);
    return fetched;
}

}  // namespace pelorin
