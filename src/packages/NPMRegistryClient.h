#pragma once
// The one part of the application that talks to the npm registry: the
// document of one package, the documents of many (at most six requests in
// flight), the registry's search and its package count. Every package read
// becomes a PackageRegistryInfo; the client keeps no cache and never touches
// PackageRegistry (its callers merge what it returns).
//
// The registry is the user's own npm registry setting ("registry" of npm's
// configuration: the npm_config_registry environment variable, else the
// user's .npmrc, else the public registry). Requests go through libcurl:
// only http and https, certificates verified, with a time limit. Nothing
// from a failed request is returned.
//
// The *Blocking functions may be called from any thread but the main one
// (a rate-limited request posts its notification to the main loop); the
// asynchronous ones run them on the shared worker pool and resume on the
// main thread.
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "packages/PackageRegistry.h"
#include "platform/Task.h"

namespace pelorin {

class NPMRegistryError : public std::runtime_error {
public:
    enum class Case {
        transportFailed,
        registryReportedError,
        malformedSearchReply,
        malformedName,
        missingField,
        rateLimited,
        invalidJSON,
        noVersionsAvailable
    };

    // what() is the text for the user.
    NPMRegistryError(Case which, std::string carried);

    Case which() const { return which_; }
    // The message, search term, name or member the error carries.
    const std::string& carried() const { return carried_; }

private:
    Case which_;
    std::string carried_;
};

class NPMRegistryClient {
public:
    NPMRegistryClient() = delete;

    static constexpr int maximumConcurrentRequests = 6;
    static constexpr const char* publicRegistry = "https://registry.npmjs.org/";
    // Posted (on the main loop) when the registry answers 429.
    static constexpr const char* rateLimitNotification = "LPNPMRateLimitExceededNotification";

    struct Settings {
        // Ends in "/".
        std::string baseAddress = publicRegistry;
        // The most a whole request may take, and the most it may wait to
        // connect.
        std::chrono::milliseconds timeLimit{std::chrono::seconds(60)};
        std::chrono::milliseconds connectTimeLimit{std::chrono::seconds(15)};
        // Bodies larger than this fail the request.
        std::size_t maximumBodySize = 256u << 20;

        // The user's registry: npm_config_registry (any letter case) from
        // `environment`, else "registry" of the user's npm configuration
        // file (npm_config_userconfig, else ~/.npmrc), else the public one.
        static Settings current();
        static std::string registryFromConfiguration(const std::map<std::string, std::string>& environment);
    };

    static PackageRegistryInfo fetchInfoBlocking(const std::string& name, const Settings& settings);
    // The records of the names whose fetch succeeded, in completion order.
    static std::vector<PackageRegistryInfo> fetchInfoBlocking(const std::vector<std::string>& names,
                                                              const Settings& settings);
    // At most 150 hits, in the registry's order.
    static std::vector<PackageRegistryInfo> searchBlocking(const std::string& query, const Settings& settings);
    static std::int64_t totalPackageCountBlocking(const Settings& settings);

    static Task<PackageRegistryInfo> fetchInfo(std::string name);
    static Task<std::vector<PackageRegistryInfo>> fetchInfo(std::vector<std::string> names);
    static Task<std::vector<PackageRegistryInfo>> search(std::string query);
    static Task<std::int64_t> totalPackageCount();

    // "/" travels as "%2F" and "@" as "%40"; nothing else is escaped.
    // Nothing for a name that cannot travel in an address (blanks, control
    // characters, "?", "#", "%" and the like).
    static std::optional<std::string> urlEncoded(const std::string& packageName);
    // Reads a package document (never fails; unreadable members keep their
    // defaults). `fetchedAt` is `now`.
    static PackageRegistryInfo parseRegistryDocument(const std::string& json, const std::string& name, Date now);
};

}  // namespace pelorin
