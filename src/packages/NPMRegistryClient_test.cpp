/*
 * Exercises the client over real requests to a fake registry that each test fills with canned
 * replies by path. Most tests set a reply, call a blocking function and check either the record or
 * the error it threw. The rate-limit and NpmTool tests also have to run the main loop, since
 * notifications and task results arrive there. The last test needs no registry and compares error
 * texts alone. The shared notification center, package cache and process environment outlive a
 * test, so the tests touching them drain, use distinct names or restore what they changed.
 */
#include "packages/NPMRegistryClient.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "packages/NpmTool.h"
#include "packages/testing/FakeNpmRegistry.h"
#include "platform/Dates.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace pelorin {
namespace {

using Case = NPMRegistryError::Case;
using Response = testing::FakeNpmRegistry::Response;

// GoogleTest builds a new fixture for each test, so registry_ starts without the replies and
// requests of the test before.
class NPMRegistryClientTest : public ::testing::Test {
protected:
    // The two-second limit keeps the timeout case short, yet leaves room for replies that are
    // delayed by 150 milliseconds.
    NPMRegistryClient::Settings settings() const {
        NPMRegistryClient::Settings s;
        s.baseAddress = registry_.address();
        s.timeLimit = std::chrono::seconds(2);
        return s;
    }
    // The error of `fn`, or nothing when it did not fail.
    template <class F>
    std::optional<NPMRegistryError> errorOf(F fn) {
        // Only NPMRegistryError is caught; another exception passes through and fails the test.
        // The error is returned by copy, as the caught object ends with the handler.
        try {
            fn();
        } catch (const NPMRegistryError& e) {
            return e;
        }
        return std::nullopt;
    }
    testing::FakeNpmRegistry registry_;
};

// The values are chosen to tell right from nearly right: "1.10.0" precedes "1.9.0" as text but is
// newer, the highest version is not the tagged latest, an older version has a title that must not
// be used, and the beta has an unreadable date and file count.
const char* kDocument = R"({
  "name": "ignored-name",
  "description": "Pads strings",
  "license": "MIT",
  "author": {"name": "Ann"},
  "homepage": "https://example.org/pad",
  "dist-tags": {"latest": "1.10.0"},
  "time": {"1.9.0": "2020-01-02T03:04:05.678Z", "1.10.0": "2021-02-03T04:05:06.789Z", "2.0.0-beta": "not a date"},
  "versions": {
    "1.9.0": {"dependencies": {}, "dist": {"fileCount": 3, "unpackedSize": 1000}, "title": "Not this one"},
    "1.10.0": {"dependencies": {"a": "1", "b": "2"}, "devDependencies": {"c": "1"},
               "dist": {"fileCount": 4, "unpackedSize": 2048}, "title": "Pad Strings"},
    "2.0.0-beta": {"dist": {"fileCount": "many"}}
  }
})";

TEST_F(NPMRegistryClientTest, APackageDocumentBecomesARecordWithItsVersionsNewestFirst) {
    registry_.setResponse("/left-pad", Response{200, kDocument});
    PackageRegistryInfo info = NPMRegistryClient::fetchInfoBlocking("left-pad", settings());
    // The document calls itself "ignored-name", so this shows that the requested name is kept.
    EXPECT_EQ(info.name, "left-pad");
    EXPECT_EQ(info.uiName, "Pad Strings");
    EXPECT_EQ(info.author, "Ann");
    EXPECT_EQ(info.packageDescription, "Pads strings");
    EXPECT_EQ(info.license, "MIT");
    EXPECT_EQ(info.homepageURL, "https://example.org/pad");
    EXPECT_EQ(info.latestVersionTag, "1.10.0");
    ASSERT_EQ(info.availableVersions.size(), 3u);
    // The beta sorts first although "dist-tags" names 1.10.0, which is why the latest version is
    // taken from index 1 below.
    EXPECT_EQ(info.availableVersions[0].tag, "2.0.0-beta");
    EXPECT_EQ(info.availableVersions[1].tag, "1.10.0");
    EXPECT_EQ(info.availableVersions[2].tag, "1.9.0");
    const PackageVersion& latest = info.availableVersions[1];
    EXPECT_TRUE(latest.isLatest);
    EXPECT_EQ(latest.numberOfDirectProductionDependencies, 2);
    EXPECT_EQ(latest.numberOfDirectDevelopmentDependencies, 1);
    // Version 1.9.0 has an empty "dependencies" and no "devDependencies": the first counts as 0,
    // the second stays unset.
    EXPECT_EQ(info.availableVersions[2].numberOfDirectProductionDependencies, 0);
    EXPECT_FALSE(info.availableVersions[2].numberOfDirectDevelopmentDependencies);
    // "many" is not a number and "not a date" is not 24 characters long, so both fields stay unset
    // while the version itself is kept.
    EXPECT_FALSE(info.availableVersions[0].fileCount);
    EXPECT_FALSE(info.availableVersions[0].releaseDate);
    EXPECT_EQ(info.latestVersionFileCount, 4u);
    ASSERT_TRUE(info.latestVersionSize);
    EXPECT_EQ(info.latestVersionSize->rawValue, 2048u);
    ASSERT_TRUE(info.latestVersionDate);
    EXPECT_EQ(info.latestVersionDate, latest.releaseDate);
    EXPECT_TRUE(info.fetchedAt);
    EXPECT_FALSE(info.isStale(dateNow()));
}

TEST_F(NPMRegistryClientTest, OnlyWebAddressesAreKeptAsHomePages) {
    for (const char* homepage : {"javascript:alert(1)", "file:///etc/passwd", "ftp://x/y", "https://", "not a url"}) {
        // The empty "versions" object is needed, since without that member the fetch throws before
        // a home page can be looked at.
        json doc = {{"homepage", homepage}, {"versions", json::object()}};
        registry_.setResponse("/x", Response{200, doc.dump()});
        EXPECT_FALSE(NPMRegistryClient::fetchInfoBlocking("x", settings()).homepageURL) << homepage;
    }
    // The scheme is compared without regard to case, but the address comes back as it was written.
    json doc = {{"homepage", "HTTP://example.org"}, {"versions", json::object()}};
    registry_.setResponse("/x", Response{200, doc.dump()});
    EXPECT_EQ(NPMRegistryClient::fetchInfoBlocking("x", settings()).homepageURL, "HTTP://example.org");
}

TEST_F(NPMRegistryClientTest, AScopedNameTravelsAsOnePathSegment) {
    EXPECT_EQ(NPMRegistryClient::urlEncoded("@scope/name"), "%40scope%2Fname");
    EXPECT_EQ(NPMRegistryClient::urlEncoded("a.b_c-d~e"), "a.b_c-d~e");
    // The empty name is refused because nothing would be left to send, and "a%2e" because of its
    // percent sign.
    for (const char* bad : {"", "a b", "a?b", "a#b", "a%2e", "\x01"}) EXPECT_FALSE(NPMRegistryClient::urlEncoded(bad));
    // The reply is filed under the plain path, while the client sends "%40scope%2Fname".
    registry_.setResponse("/@scope/name", Response{200, R"({"versions": {}})"});
    PackageRegistryInfo info = NPMRegistryClient::fetchInfoBlocking("@scope/name", settings());
    EXPECT_EQ(info.name, "@scope/name");
    // An empty "versions" object is a success without versions, unlike a missing one.
    EXPECT_TRUE(info.availableVersions.empty());
    EXPECT_TRUE(info.fetchedAt);
}

TEST_F(NPMRegistryClientTest, EachFailureOfTheRegistryHasItsError) {
    struct Failure {
        const char* name;
        Response response;
        Case which;
        std::string carried;
    };
    // The two error documents differ in status, 404 and 200, yet give the same case, because the
    // body decides. A page that is not JSON gives invalidJSON even with status 500. The 429 body
    // holds an error text that must not be carried, and the last reply comes after five seconds,
    // past the limit of two.
    const std::vector<Failure> failures = {
        {"not found", Response{404, R"({"error":"Not found"})"}, Case::registryReportedError, "Not found"},
        {"error beside versions", Response{200, R"({"error":"gone","versions":{}})"}, Case::registryReportedError,
         "gone"},
        {"garbage", Response{200, "<html>oops</html>"}, Case::invalidJSON, ""},
        {"an array", Response{200, "[1,2]"}, Case::invalidJSON, ""},
        {"server error page", Response{500, "Internal error"}, Case::invalidJSON, ""},
        {"no versions", Response{200, R"({"name":"x"})"}, Case::noVersionsAvailable, ""},
        {"rate limited", Response{429, R"({"error":"slow down"})"}, Case::rateLimited, ""},
        {"too slow", Response{200, R"({"versions":{}})", "application/json", std::chrono::seconds(5)},
         Case::transportFailed, "The npm registry did not answer in time."},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // All rows share one path, so each reply replaces the one before.
        registry_.setResponse("/x", f.response);
        auto error = errorOf([&] { NPMRegistryClient::fetchInfoBlocking("x", settings()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->which(), f.which) << error->what();
        EXPECT_EQ(error->carried(), f.carried);
    }
    // The blank makes urlEncoded() refuse the name, so the registry is not asked.
    auto malformed = errorOf([&] { NPMRegistryClient::fetchInfoBlocking("a b", settings()); });
    ASSERT_TRUE(malformed);
    EXPECT_EQ(std::string(malformed->what()), "\"a b\" cannot be used in a registry request.");

    NPMRegistryClient::Settings nowhere = settings();
    {
        // The inner registry is destroyed at the closing brace, which leaves an address where
        // nothing is expected to answer.
        testing::FakeNpmRegistry closed;
        nowhere.baseAddress = closed.address();
    }
    auto refused = errorOf([&] { NPMRegistryClient::fetchInfoBlocking("x", nowhere); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->which(), Case::transportFailed);
    // The wording depends on how the transport failed, so the test asks just for some text.
    EXPECT_FALSE(std::string(refused->what()).empty());
}

TEST_F(NPMRegistryClientTest, ARateLimitedRequestPostsTheNotification) {
    // The 429 in another test posts to the same notification center; running the loop first
    // delivers what is still queued, before the observer below exists.
    testing::runLoopFor(std::chrono::milliseconds(50));  // earlier tests' notifications
    std::atomic<int> posted{0};
    Subscription s = NotificationCenter::defaultCenter().observe(NPMRegistryClient::rateLimitNotification, nullptr,
                                                                 [&](const Notification&) { ++posted; });
    registry_.setResponse("/x", Response{429, "{}"});
    auto error = errorOf([&] { NPMRegistryClient::fetchInfoBlocking("x", settings()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()),
              "You have exceeded npm's rate limit. Please wait a while and try again.");
    // The fetch runs on this thread and merely queues the notification, so the loop has to run
    // before the count can change.
    EXPECT_TRUE(testing::runLoopUntil([&] { return posted >= 1; }));
    // The extra 50 milliseconds give a second, unwanted notification time to show up before the
    // count is compared with 1.
    testing::runLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(posted, 1);
}

TEST_F(NPMRegistryClientTest, ManyNamesAreFetchedSixAtATimeAndFailuresAreLeftOut) {
    // The vector type is spelled out because a bare {} would fit the overload for a single name as
    // well.
    EXPECT_TRUE(NPMRegistryClient::fetchInfoBlocking(std::vector<std::string>{}, settings()).empty());
    EXPECT_TRUE(registry_.requests().empty());
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        names.push_back("p" + std::to_string(i));
        // The delay makes the requests overlap; with instant replies, the peak checked below might
        // stay at one.
        registry_.setResponse("/p" + std::to_string(i),
                              Response{200, R"({"versions":{}})", "application/json", std::chrono::milliseconds(150)});
    }
    // Replaces the reply set in the loop, so p4 fails as invalid JSON while the other eight
    // succeed.
    registry_.setResponse("/p4", Response{200, "garbage"});
    std::vector<PackageRegistryInfo> infos = NPMRegistryClient::fetchInfoBlocking(names, settings());
    EXPECT_EQ(infos.size(), 8u);
    // Results come in completion order, so the test checks which names are there and not their
    // positions.
    for (const PackageRegistryInfo& info : infos) EXPECT_NE(info.name, "p4");
    // Nine requests for nine names: the failed one was sent too, and none was repeated.
    EXPECT_EQ(registry_.requests().size(), 9u);
    // The client promises at most six requests in flight, and more than one;
    // a busy machine may not reach the full six at any moment.
    EXPECT_LE(registry_.peakConcurrency(), 6);
    EXPECT_GT(registry_.peakConcurrency(), 1);
}

TEST_F(NPMRegistryClientTest, SearchesAndThePackageCount) {
    // Four hits give two records: the second has no name and the fourth has no "package", and both
    // are skipped without failing the search.
    const std::string hits = R"({"objects": [
        {"package": {"name": "pad-a", "description": "A", "version": "1.2.0", "date": "2022-01-01T00:00:00.000Z",
                     "author": {"name": "Bo"}, "links": {"homepage": "http://pad.example"}}},
        {"package": {"description": "no name"}},
        {"package": {"name": "pad-b", "version": "3.0.0"}},
        {"score": 1}
    ]})";
    // The query part is filed in its encoded form, so this also checks that blank, "@" and "/" are
    // escaped.
    registry_.setResponse("/-/v1/search?size=150&text=pad%20%40scope%2Fx", Response{200, hits});
    std::vector<PackageRegistryInfo> found = NPMRegistryClient::searchBlocking("pad @scope/x", settings());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "pad-a");
    EXPECT_EQ(found[0].author, "Bo");
    EXPECT_EQ(found[0].homepageURL, "http://pad.example");
    EXPECT_EQ(found[0].latestVersionTag, "1.2.0");
    ASSERT_EQ(found[0].availableVersions.size(), 1u);
    EXPECT_TRUE(found[0].latestVersionDate);
    // A search hit is a partial record, so it is not marked as fetched.
    EXPECT_FALSE(found[0].fetchedAt);
    // This hit has a version but no date, so the version is not recorded and the tag keeps its
    // initial value, "latest".
    EXPECT_EQ(found[1].latestVersionTag, "latest");
    EXPECT_TRUE(found[1].availableVersions.empty());

    // The reply is a valid object with neither "objects" nor an error text, so the error carries
    // the search term.
    registry_.setResponse("/-/v1/search?size=150&text=none", Response{200, R"({"total":0})"});
    auto error = errorOf([&] { NPMRegistryClient::searchBlocking("none", settings()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->which(), Case::malformedSearchReply);
    EXPECT_EQ(error->carried(), "none");

    // A registry that answers with an error document is quoted, not called malformed.
    struct Said {
        const char* name;
        std::string path;
        Response response;
        std::function<void()> request;
        std::string carried;
    };
    // The statuses 503, 400 and 401 play no part in the outcome; the text in the body does. The
    // second reply has blanks around its message, which must be gone in the result.
    const std::vector<Said> said = {
        {"search refused", "/-/v1/search?size=150&text=pad",
         Response{503, R"({"error": "search is down for maintenance"})"},
         [&] { NPMRegistryClient::searchBlocking("pad", settings()); }, "search is down for maintenance"},
        {"search with a message", "/-/v1/search?size=150&text=pad", Response{400, R"({"message": " bad text "})"},
         [&] { NPMRegistryClient::searchBlocking("pad", settings()); }, "bad text"},
        {"count refused", "/", Response{401, R"({"error": "authentication required"})"},
         [&] { NPMRegistryClient::totalPackageCountBlocking(settings()); }, "authentication required"},
    };
    for (const Said& s : said) {
        SCOPED_TRACE(s.name);
        registry_.setResponse(s.path, s.response);
        auto reported = errorOf(s.request);
        ASSERT_TRUE(reported);
        EXPECT_EQ(reported->which(), Case::registryReportedError);
        // Comparing the full text checks the trimmed message and its table row together.
        EXPECT_EQ(std::string(reported->what()),
                  "Retrieving package information from npm failed with this error: \"" + s.carried + "\".");
    }

    registry_.setResponse("/", Response{200, R"({"doc_count": 123456})"});
    EXPECT_EQ(NPMRegistryClient::totalPackageCountBlocking(settings()), 123456);
    // A count that is text is treated like a missing one.
    registry_.setResponse("/", Response{200, R"({"doc_count": "many"})"});
    auto missing = errorOf([&] { NPMRegistryClient::totalPackageCountBlocking(settings()); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->which(), Case::missingField);
    EXPECT_EQ(std::string(missing->what()), "The JSON that npm returned did not contain 'doc_count'.");
}

TEST_F(NPMRegistryClientTest, TheRegistryIsTheUsersNpmSetting) {
    using Env = std::map<std::string, std::string>;
    // With no npm variable set, the file below HOME is looked for; it does not exist, so the
    // public registry is returned.
    EXPECT_EQ(NPMRegistryClient::Settings::registryFromConfiguration(Env{{"HOME", "/nonexistent"}}),
              "https://registry.npmjs.org/");
    // Shows two things at once: the variable is found in capitals, and the missing slash is added.
    EXPECT_EQ(NPMRegistryClient::Settings::registryFromConfiguration(Env{{"NPM_CONFIG_REGISTRY", "http://r.test"}}),
              "http://r.test/");
    const pelorin::testing::TempFolder folder;
    const fs::path rc = folder / "npmrc";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is read. The comment and the other key are skipped, and the quotes are taken off the
    // value.
    std::ofstream(rc) << "; a comment\nsave-exact=true\nregistry = \"https://mirror.test/npm/\"\n";
    EXPECT_EQ(NPMRegistryClient::Settings::registryFromConfiguration(Env{{"npm_config_userconfig", rc.string()}}),
              "https://mirror.test/npm/");
}

// The registry helpers of NpmTool keep what they fetched in the
// shared cache: a fresh record is not asked for again, a failure caches
// nothing.
TEST_F(NPMRegistryClientTest, FetchedRecordsAreCachedAndFailuresAreNot) {
    ::setenv("npm_config_registry", registry_.address().c_str(), 1);
    // The variable set above is what leads NpmTool's requests to the fake registry. The cache is
    // shared by the process, so names are used that no other test here fetches.
    registry_.setResponse("/cached-a", Response{200, R"({"versions":{"1.0.0":{}}})"});
    registry_.setResponse("/cached-b", Response{200, "not json"});
    // Left empty until the task reports, which keeps "not finished" apart from an answer of false.
    std::optional<bool> any;
    NpmTool::refreshRegistryInfo({"cached-a", "cached-b"}).start([&](bool b) { any = b; });
    // Tasks resume on the main thread, so this thread has to run the loop; blocking it would leave
    // the task unfinished.
    ASSERT_TRUE(testing::runLoopUntil([&] { return any.has_value(); }, std::chrono::seconds(20)));
    // One success is enough for true, even though cached-b failed.
    EXPECT_TRUE(*any);
    ASSERT_TRUE(PackageRegistry::shared().info("cached-a"));
    EXPECT_FALSE(PackageRegistry::shared().info("cached-b"));
    // Forget the first round, so that a request seen below can only come from the second.
    registry_.clearRequests();
    any.reset();
    NpmTool::refreshRegistryInfo({"cached-a"}).start([&](bool b) { any = b; });
    ASSERT_TRUE(testing::runLoopUntil([&] { return any.has_value(); }, std::chrono::seconds(20)));
    // False here means that nothing was refreshed: the record is still fresh, and the empty
    // request list confirms that the registry was not asked.
    EXPECT_FALSE(*any);
    EXPECT_TRUE(registry_.requests().empty());

    // Short queries look a name up exactly; a failure keeps a known name.
    registry_.setResponse("/abc", Response{200, R"({"versions":{}})"});
    std::optional<NpmTool::SearchResult> result;
    NpmTool::searchForPackages("abc").start([&](NpmTool::SearchResult r) { result = std::move(r); });
    ASSERT_TRUE(testing::runLoopUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(result->names, std::vector<std::string>{"abc"});
    // The body "down" is not JSON, so this lookup fails, but the record cached by the first search
    // still yields the name.
    registry_.setResponse("/abc", Response{500, "down"});
    result.reset();
    NpmTool::searchForPackages("abc").start([&](NpmTool::SearchResult r) { result = std::move(r); });
    ASSERT_TRUE(testing::runLoopUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(result->names, std::vector<std::string>{"abc"});
    EXPECT_TRUE(PackageRegistry::shared().info("abc")->fetchedAt);
    result.reset();
    // No reply is set for this name and it is not cached, so the result has neither a name nor an
    // error, and the cache gains no entry.
    NpmTool::searchForPackages("xyz").start([&](NpmTool::SearchResult r) { result = std::move(r); });
    ASSERT_TRUE(testing::runLoopUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(result->names.empty());
    EXPECT_FALSE(result->error);
    EXPECT_FALSE(PackageRegistry::shared().info("xyz"));
    ::unsetenv("npm_config_registry");
}

// What each case tells the user; the text an error carries is put in as it
// is, braces and all.
TEST(NPMRegistryErrorText, EveryCase) {
    // The first row carries "{0}" itself, which shows that carried text is not searched for
    // placeholders again. Rows with empty carried text belong to messages without a placeholder.
    const struct {
        Case which;
        const char* carried;
        const char* message;
    } cases[] = {
        {Case::transportFailed, "Timed out {0}", "Timed out {0}"},
        {Case::registryReportedError, "gone", "Retrieving package information from npm failed with this error: \"gone\"."},
        {Case::malformedSearchReply, "sass",
         "The reply from npm was malformed; it contained no results array for the search term: \"sass\""},
        {Case::malformedName, "a b", "\"a b\" cannot be used in a registry request."},
        {Case::missingField, "doc_count", "The JSON that npm returned did not contain 'doc_count'."},
        {Case::rateLimited, "", "You have exceeded npm's rate limit. Please wait a while and try again."},
        {Case::invalidJSON, "", "The information that npm returned was not valid JSON."},
        {Case::noVersionsAvailable, "",
         "Retrieving package information from npm failed because no available versions were found."},
    };
    for (const auto& c : cases) {
        NPMRegistryError error(c.which, c.carried);
        // what() is turned into a string because comparing two char pointers would compare
        // addresses, not text.
        EXPECT_EQ(std::string(error.what()), c.message);
        EXPECT_EQ(error.carried(), c.carried);
    }
}

}  // namespace
}  // namespace pelorin
