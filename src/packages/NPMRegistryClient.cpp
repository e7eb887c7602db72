/*
 * Turns requests about npm packages into HTTP GETs against the configured registry and the JSON
 * replies into PackageRegistryInfo records. A blocking call builds an address from the settings'
 * base address, fetches the body, parses it to an object and copies members out through small
 * readers that yield nothing when a member is absent or of the wrong type. Failures on that path
 * leave as NPMRegistryError, whose text comes from one table. The asynchronous calls read the
 * user's settings first, then run the matching blocking call on a worker pool with their own
 * copies of the arguments. Only the many-name fetch starts threads itself.
 */
#include "packages/NPMRegistryClient.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/Dates.h"
#include "platform/ErrorTable.h"
#include "platform/HTTPFetch.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/PercentEncoding.h"
#include "platform/Process.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace {

using json = nlohmann::json;
using Case = NPMRegistryError::Case;

// What each case tells the user; {0} is what the error carries.
struct RegistryErrorRow {
    // Rows are looked up by this case; the constructor of NPMRegistryError reaches them through
    // describe().
    Case which;
    const char* message;
};

// Rows stand in the order of the enum NPMRegistryError::Case. A message without {0} drops whatever
// the error carries, while transportFailed is nothing but its carried text, so fetch() words those
// messages in full.
constexpr RegistryErrorRow kRegistryErrors[] = {
    {Case::transportFailed, "{0}"},
    {Case::registryReportedError, "Retrieving package information from npm failed with this error: \"{0}\"."},
    {Case::malformedSearchReply,
     "The reply from npm was malformed; it contained no results array for the search term: \"{0}\""},
    {Case::malformedName, "\"{0}\" cannot be used in a registry request."},
    {Case::missingField, "The JSON that npm returned did not contain '{0}'."},
    {Case::rateLimited, "You have exceeded npm's rate limit. Please wait a while and try again."},
    {Case::invalidJSON, "The information that npm returned was not valid JSON."},
    {Case::noVersionsAvailable,
     "Retrieving package information from npm failed because no available versions were found."},
};
// A new case needs its row at the enum's position, or the build stops here.
static_assert(rowsInCaseOrder(kRegistryErrors));

std::string describe(Case which, const std::string& carried) {
    return filledMessage(rowOf(kRegistryErrors, which).message, {carried});
}

// One GET; the body whatever the status, except 429.
std::string fetch(const std::string& address, const NPMRegistryClient::Settings& settings) {
    // The limits on size and time come from the settings, so a caller can tighten them per
    // request, as the tests do with a two-second limit.
    HTTPFetch::Request request;
    request.address = address;
    request.protocols = "http,https";
    request.maximumRedirects = 5;
    request.maximumBodySize = settings.maximumBodySize;
    request.acceptCompressed = true;
    request.timeLimit = settings.timeLimit;
    request.connectTimeLimit = settings.connectTimeLimit;
    HTTPFetch::Result result = HTTPFetch::get(request);
    switch (result.outcome) {
    case HTTPFetch::Outcome::arrived:
        break;
    case HTTPFetch::Outcome::notStarted:
        throw NPMRegistryError(Case::transportFailed, "The npm registry could not be reached.");
    case HTTPFetch::Outcome::tooLarge:
        throw NPMRegistryError(Case::transportFailed, "The npm registry's reply was too large to read.");
    case HTTPFetch::Outcome::timedOut:
        throw NPMRegistryError(Case::transportFailed, "The npm registry did not answer in time.");
    // These two outcomes have no fixed wording here; the text the transport gave is what the user
    // sees.
    case HTTPFetch::Outcome::stopped:
    case HTTPFetch::Outcome::failed:
        throw NPMRegistryError(Case::transportFailed, result.error);
    }
    // Other statuses pass through with their body, because a 404 or 503 from a registry often
    // holds a JSON error text that the callers quote. A 429 is caught first, so its body is not
    // read.
    if (result.status == 429) {
        // This runs on a worker thread, so the notification is handed to the main loop and
        // observers hear of it there, possibly after the exception has reached the caller.
        MainLoop::post([] { NotificationCenter::defaultCenter().post(NPMRegistryClient::rateLimitNotification); });
        throw NPMRegistryError(Case::rateLimited, "");
    }
    // A member of a local is not moved implicitly on return; without std::move a body of many
    // megabytes would be copied.
    return std::move(result.body);
}

// Parses without exceptions: a syntax error gives a discarded value. Valid JSON that is not an
// object, such as [1,2], counts as invalid too, so callers may use find() on the result directly.
json parseObject(const std::string& bytes) {
    json parsed = json::parse(bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) throw NPMRegistryError(Case::invalidJSON, "");
    return parsed;
}

// The registry's timestamps: "2021-03-04T05:06:07.890Z" exactly.
std::optional<Date> registryDate(const json& value) {
    // The shape is checked before parsing: 24 characters with T at index 10, the dot at 19 and Z
    // at 23. A date without milliseconds has 20 characters and is therefore refused.
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 24 || text[10] != 'T' || text[19] != '.' || text[23] != 'Z') return std::nullopt;
    return dateFromISO8601(text);
}

// The pointer looks into `object` and holds only while that document lives unchanged. A member
// whose value is JSON null still gives a pointer, so callers check the type as well.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member of another type reads as absent, so one odd field does not spoil the rest of a record.
std::optional<std::string> stringMember(const json& object, const char* key) {
    const json* m = member(object, key);
    if (!m || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

// Accepts whole numbers from zero up. The text "many", the fraction 1.5 and -1 all give nothing.
std::optional<std::uint64_t> unsignedMember(const json& object, const char* key) {
    const json* m = member(object, key);
    if (!m || !m->is_number_integer()) return std::nullopt;
    // is_number_integer() holds for both of the library's integer kinds. Unsigned values are read
    // as such, since one above the int64 maximum would not fit the signed read below.
    if (m->is_number_unsigned()) return m->get<std::uint64_t>();
    const std::int64_t v = m->get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

// Zero and absent stay apart: "dependencies": {} gives 0, and no such member gives nothing.
std::optional<std::int64_t> memberCount(const json& object, const char* key) {
    const json* m = member(object, key);
    if (!m || !m->is_object()) return std::nullopt;
    return static_cast<std::int64_t>(m->size());
}

// Web addresses of packages are shown as links: only http and https.
std::optional<std::string> webAddress(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string lower;
    for (char c : text->substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    if (!web) return std::nullopt;
    // Blanks, control characters, quotes, angle brackets and backslashes refuse the whole address.
    // Bytes from 0x80 up pass.
    for (unsigned char c : *text)
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') return std::nullopt;
    const std::size_t hostStart = text->find("//") + 2;
    if (hostStart >= text->size() || (*text)[hostStart] == '/') return std::nullopt;
    // The original spelling is returned, not the lowered copy.
    return text;
}

// `package` must be an object, which searchBlocking() checks. A hit without a name is reported on
// standard output and skipped; other missing members just leave their fields unset.
std::optional<PackageRegistryInfo> parseSearchResult(const json& package) {
    std::optional<std::string> name = stringMember(package, "name");
    if (!name) {
        // The result is named by its members, not written out: a reply may
        // nest deeper than writing it out could follow.
        std::string members;
        for (const auto& [key, value] : package.items()) {
            // The length is tested before a name is added, so the list ends soon after 200
            // characters, though one long name can carry it further.
            if (members.size() > 200) {
                members += ", …";
                break;
            }
            members += (members.empty() ? "" : ", ") + key;
        }
        std::cout << "An npm search result carried no 'name' field; its members: " << members << std::endl;
        return std::nullopt;
    }
    PackageRegistryInfo info(*name);
    if (const json* author = member(package, "author")) info.author = stringMember(*author, "name");
    info.packageDescription = stringMember(package, "description");
    if (const json* links = member(package, "links")) info.homepageURL = webAddress(stringMember(*links, "homepage"));
    std::optional<std::string> version = stringMember(package, "version");
    const json* date = member(package, "date");
    // The version is recorded when a date string stands beside it. A string that registryDate()
    // refuses still records the version, without a date; with no date member at all the tag keeps
    // its initial value.
    if (version && date && date->is_string()) {
        PackageVersion v(*version, registryDate(*date));
        info.latestVersionTag = *version;
        // Read the date out of the version before the move below empties it.
        info.latestVersionDate = v.releaseDate;
        info.availableVersions.push_back(std::move(v));
    }
    return info;
}

// Only ASCII letters and digits stay as they are: "pad @scope/x" becomes "pad%20%40scope%2Fx". The
// bound at 0x80 keeps the answer independent of the locale that isalnum consults.
std::string percentEncodedQuery(const std::string& query) {
    return percentEncoded(query, [](unsigned char c) { return c < 0x80 && std::isalnum(c); });
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Without this return, blank text would send npos to substr, which throws.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What a registry said went wrong, when its reply is an error document
// ({"error": "Not found"}, or {"message": "..."} from some registries).
std::optional<std::string> reportedError(const json& reply) {
    // "error" wins over "message" when both hold text. A blank one is passed over, so the user is
    // not shown an empty quotation.
    for (const char* key : {"error", "message"})
        if (auto text = stringMember(reply, key); text && !trimmed(*text).empty()) return trimmed(*text);
    return std::nullopt;
}

std::string withTrailingSlash(std::string address) {
    if (address.empty() || address.back() != '/') address += '/';
    return address;
}

}  // namespace

// The base class is initialized before the members, so describe() reads `carried` before it is
// moved into carried_.
NPMRegistryError::NPMRegistryError(Case which, std::string carried)
    : std::runtime_error(describe(which, carried)), which_(which), carried_(std::move(carried)) {}

std::string NPMRegistryClient::Settings::registryFromConfiguration(
    const std::map<std::string, std::string>& environment) {
    auto variable = [&](const char* lowerName) -> std::optional<std::string> {
        // The map is walked in key order, where capitals sort first: if both NPM_CONFIG_REGISTRY
        // and npm_config_registry hold text, the capital one wins. A blank value counts as unset
        // and the search goes on.
        for (const auto& [key, value] : environment) {
            std::string lower;
            for (char c : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == lowerName && !trimmed(value).empty()) return trimmed(value);
        }
        return std::nullopt;
    };
    if (auto registry = variable("npm_config_registry")) return withTrailingSlash(*registry);
    std::filesystem::path userConfig;
    // A configured file replaces the one in HOME. If it cannot be opened, the loop below reads no
    // line and the public registry is the answer; HOME is not tried afterwards.
    if (auto configured = variable("npm_config_userconfig")) {
        userConfig = *configured;
    } else if (auto home = environment.find("HOME"); home != environment.end()) {
        userConfig = std::filesystem::path(home->second) / ".npmrc";
    }
    if (!userConfig.empty()) {
        std::ifstream in(userConfig);
        std::string line;
        while (std::getline(in, line)) {
            line = trimmed(line);
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            const std::size_t eq = line.find('=');
            // The key must match in full, so a scoped setting such as "@scope:registry" is passed
            // over.
            if (eq == std::string::npos || trimmed(line.substr(0, eq)) != "registry") continue;
            std::string value = trimmed(line.substr(eq + 1));
            // The size test keeps a lone quote mark, which is both front and back, from being
            // taken for a pair; its size minus 2 would wrap around.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty()) return withTrailingSlash(value);
        }
    }
    return publicRegistry;
}

NPMRegistryClient::Settings NPMRegistryClient::Settings::current() {
    Settings settings;
    settings.baseAddress = registryFromConfiguration(Process::currentEnvironment());
    return settings;
}

// Turning the slash into %2F keeps a scoped name in one path segment. Refusing "%" means that text
// already escaped is not taken as a name.
std::optional<std::string> NPMRegistryClient::urlEncoded(const std::string& packageName) {
    std::string out;
    // Reading bytes as unsigned makes the 0x7F bound catch non-ASCII bytes, which could be
    // negative as plain char.
    for (unsigned char c : packageName) {
        if (c == '/') {
            out += "%2F";
        } else if (c == '@') {
            out += "%40";
        } else if (c <= 0x20 || c >= 0x7F || std::string_view("\"#%<>?\\^`{|}").find(static_cast<char>(c)) !=
                                                    std::string_view::npos) {
            return std::nullopt;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// The record keeps the `name` asked for, whatever name the document states. Bytes that are not a
// JSON object still give a record, with just its name and `fetchedAt` set; fetchInfoBlocking()
// rules out such input before it calls this.
PackageRegistryInfo NPMRegistryClient::parseRegistryDocument(const std::string& bytes, const std::string& name,
                                                            Date now) {
    PackageRegistryInfo info(name);
    json document = json::parse(bytes, nullptr, false);
    if (document.is_object()) {
        if (const json* author = member(document, "author")) info.author = stringMember(*author, "name");
        info.packageDescription = stringMember(document, "description");
        info.license = stringMember(document, "license");
        info.homepageURL = webAddress(stringMember(document, "homepage"));
        if (const json* tags = member(document, "dist-tags"))
            if (auto latest = stringMember(*tags, "latest")) info.latestVersionTag = *latest;
        const json* versions = member(document, "versions");
        // The version list is taken whole or not at all: one entry that is not an object leaves
        // availableVersions empty.
        bool usable = versions && versions->is_object();
        if (usable)
            for (const auto& [tag, version] : versions->items()) usable = usable && version.is_object();
        if (usable) {
            const json* times = member(document, "time");
            info.availableVersions.reserve(versions->size());
            for (const auto& [tag, object] : versions->items()) {
                // Version tags are the keys of "versions", and the release dates sit in a separate
                // "time" object under the same keys.
                PackageVersion v(tag, std::nullopt);
                if (times && times->is_object())
                    if (const json* t = member(*times, tag.c_str())) v.releaseDate = registryDate(*t);
                if (const json* dist = member(object, "dist")) {
                    v.fileCount = unsignedMember(*dist, "fileCount");
                    v.unpackedSize = unsignedMember(*dist, "unpackedSize");
                }
                v.numberOfDirectProductionDependencies = memberCount(object, "dependencies");
                v.numberOfDirectDevelopmentDependencies = memberCount(object, "devDependencies");
                // The latest version is the one that "dist-tags" names, not the highest. It alone
                // supplies the display name and the latestVersion fields, so the tag has to be
                // read before this loop.
                if (tag == info.latestVersionTag) {
                    v.isLatest = true;
                    if (auto title = stringMember(object, "title")) info.uiName = *title;
                    info.latestVersionDate = v.releaseDate;
                    info.latestVersionFileCount = v.fileCount;
                    if (v.unpackedSize) info.latestVersionSize = FileSize(*v.unpackedSize);
                }
                info.availableVersions.push_back(std::move(v));
            }
            // The library hands out keys in text order, where "1.10.0" precedes "1.9.0"; sorting
            // by version puts the newest first. Versions that compare equal keep their key order.
            std::stable_sort(info.availableVersions.begin(), info.availableVersions.end(),
                             [](const PackageVersion& a, const PackageVersion& b) { return a > b; });
        }
    }
    info.fetchedAt = now;
    return info;
}

PackageRegistryInfo NPMRegistryClient::fetchInfoBlocking(const std::string& name, const Settings& settings) {
    std::optional<std::string> encoded = urlEncoded(name);
    // A name that cannot be sent fails before a connection is made.
    if (!encoded) throw NPMRegistryError(Case::malformedName, name);
    const std::string bytes = fetch(settings.baseAddress + *encoded, settings);
    json document = parseObject(bytes);
    // Checked ahead of "versions", so a reply holding both is an error. An "error" that is not a
    // string is ignored here.
    if (auto error = document.find("error"); error != document.end() && error->is_string())
        throw NPMRegistryError(Case::registryReportedError, error->get<std::string>());
    // Presence is enough: "versions": {} is accepted and gives a record with no versions.
    if (!document.contains("versions")) throw NPMRegistryError(Case::noVersionsAvailable, "");
    return parseRegistryDocument(bytes, name, dateNow());
}

std::vector<PackageRegistryInfo> NPMRegistryClient::fetchInfoBlocking(const std::vector<std::string>& names,
                                                                     const Settings& settings) {
    std::vector<PackageRegistryInfo> results;
    if (names.empty()) return results;
    results.reserve(names.size());
    std::mutex mutex;
    std::atomic<std::size_t> next{0};
    // A sliding window: each of (at most) six workers starts the next name
    // as soon as its request has ended.
    auto worker = [&] {
        // The atomic increment gives an index to one worker only. With nine names and six workers,
        // indices 0 to 8 are fetched, then each worker draws one of 9 to 14 and stops.
        for (std::size_t i = next++; i < names.size(); i = next++) {
            // An exception that left a thread's function would end the program, so it is caught
            // here. A rate-limited name is dropped as well, but its notification has been posted
            // by then.
            try {
                PackageRegistryInfo info = fetchInfoBlocking(names[i], settings);
                // The lock is taken after the fetch has ended; holding it earlier would make the
                // requests run one by one.
                std::lock_guard lock(mutex);
                results.push_back(std::move(info));
            } catch (...) {
                // A failed name is left out.
            }
        }
    };
    const std::size_t count = std::min<std::size_t>(names.size(), maximumConcurrentRequests);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(worker);
    // The workers use this function's locals by reference, so they must finish before it returns.
    // After the joins, `results` needs no lock.
    for (std::thread& t : threads) t.join();
    return results;
}

std::vector<PackageRegistryInfo> NPMRegistryClient::searchBlocking(const std::string& query,
                                                                  const Settings& settings) {
    // The base address ends in "/", so the path starts without one.
    const std::string address = settings.baseAddress + "-/v1/search?size=150&text=" + percentEncodedQuery(query);
    json reply = parseObject(fetch(address, settings));
    auto objects = reply.find("objects");
    if (objects == reply.end() || !objects->is_array()) {
        // A registry's own explanation is preferred; the search term is carried when there is
        // none.
        if (auto said = reportedError(reply)) throw NPMRegistryError(Case::registryReportedError, *said);
        throw NPMRegistryError(Case::malformedSearchReply, query);
    }
    // Elements that are not objects fail the entire search before a record is built, while the
    // loop below merely skips an object with no usable "package".
    for (const json& element : *objects)
        if (!element.is_object()) throw NPMRegistryError(Case::malformedSearchReply, query);
    std::vector<PackageRegistryInfo> results;
    for (const json& element : *objects) {
        const json* package = member(element, "package");
        if (!package || !package->is_object()) continue;
        if (auto info = parseSearchResult(*package)) results.push_back(std::move(*info));
    }
    return results;
}

// The count is a member of the document at the registry's root. A value that is not a whole number
// is reported as missing, unless the reply carries an error text.
std::int64_t NPMRegistryClient::totalPackageCountBlocking(const Settings& settings) {
    json root = parseObject(fetch(settings.baseAddress, settings));
    auto count = root.find("doc_count");
    if (count == root.end() || !count->is_number_integer()) {
        if (auto said = reportedError(root)) throw NPMRegistryError(Case::registryReportedError, *said);
        throw NPMRegistryError(Case::missingField, "doc_count");
    }
    return count->get<std::int64_t>();
}

// Arguments are taken by value, since a reference could dangle once the coroutine suspends. The
// closure copies them again for the worker thread.
Task<PackageRegistryInfo> NPMRegistryClient::fetchInfo(std::string name) {
    // Settings are read afresh for each call, so a changed environment or .npmrc applies from the
    // next request on.
    Settings settings = Settings::current();
    auto work =
        runOn(WorkerPool::toolWaits(), [name, settings] { return fetchInfoBlocking(name, settings); });
    co_return co_await work;
}

Task<std::vector<PackageRegistryInfo>> NPMRegistryClient::fetchInfo(std::vector<std::string> names) {
    Settings settings = Settings::current();
    auto work =
        runOn(WorkerPool::toolWaits(), [names, settings] { return fetchInfoBlocking(names, settings); });
    co_return co_await work;
}

Task<std::vector<PackageRegistryInfo>> NPMRegistryClient::search(std::string query) {
    Settings settings = Settings::current();
    auto work = runOn(WorkerPool::toolWaits(), [query, settings] { return searchBlocking(query, settings); });
    co_return co_await work;
}

Task<std::int64_t> NPMRegistryClient::totalPackageCount() {
    Settings settings = Settings::current();
    auto work = runOn(WorkerPool::toolWaits(), [settings] { return totalPackageCountBlocking(settings); });
    co_return co_await work;
}

}  // namespace pelorin
