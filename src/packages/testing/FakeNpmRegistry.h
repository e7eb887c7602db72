#pragma once
// A small npm registry of our own for tests: an HTTP/1.1 server on
// 127.0.0.1 (a free port) that answers GET requests from a table of paths
// (package documents, tarballs, searches) and records every request. Tarballs
// come from `npm pack` of fixture folders, so npm installs from it as from
// the real registry. Each connection is answered once and closed.
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::testing {

class FakeNpmRegistry {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        // Waits this long before answering (a registry that hangs).
        std::chrono::milliseconds delay{0};
    };

    FakeNpmRegistry();
    ~FakeNpmRegistry();
    FakeNpmRegistry(const FakeNpmRegistry&) = delete;
    FakeNpmRegistry& operator=(const FakeNpmRegistry&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/"
    std::string address() const;

    // The answer to a GET of `path` (with its query, "%2F" and "%2f" read
    // as "/"); 404 {"error":"Not found"} for paths without one.
    void setResponse(const std::string& path, Response response);
    void removeResponse(const std::string& path);
    // Answers of `path` wait this long from now on.
    void setDelay(const std::string& path, std::chrono::milliseconds delay);

    // Packs the package folder with npm (`npmCli` run by `node`, with
    // `environment`) and serves it: its tarball, and its version in the
    // package's document ("latest" is the highest version published).
    // False (with npm's words in `error`) when packing failed.
    bool publish(const std::filesystem::path& packageFolder, const std::string& node, const std::string& npmCli,
                 const std::map<std::string, std::string>& environment, std::string* error = nullptr);
    // The package document served for `name` (empty when unknown).
    std::string document(const std::string& name) const;

    // When each request arrived and when its answer was sent.
    struct RequestRecord {
        std::string path;
        std::chrono::steady_clock::time_point received;
        std::chrono::steady_clock::time_point answered;
    };
    std::vector<RequestRecord> requestLog() const;

    // Paths requested so far, in order.
    std::vector<std::string> requests() const;
    std::size_t requestCount(const std::string& path) const;
    // The most requests answered at the same time.
    int peakConcurrency() const;
    void clearRequests();

    // npm's configuration for runs against this registry, added to `base`:
    // the registry, a private cache and user configuration below `scratch`,
    // and no audit, funding or update checks (nothing reaches the network).
    std::map<std::string, std::string> npmEnvironment(const std::filesystem::path& scratch,
                                                      std::map<std::string, std::string> base) const;
    // Publishes every folder of `fixtures` (each a package folder).
    bool publishAll(const std::filesystem::path& fixtures, const std::string& node, const std::string& npmCli,
                    const std::map<std::string, std::string>& environment, std::string* error = nullptr);

private:
    struct Version {
        std::string version;
        std::string manifest;  // the package.json, as JSON text
        std::string tarballPath;
        std::string integrity;
        std::string shasum;
    };
    void serve();
    void answer(int fd);
    void rebuildDocument(const std::string& name);

    int listener_ = -1;
    int port_ = 0;
    bool stopping_ = false;
    std::thread acceptor_;
    std::vector<std::thread> handlers_;
    mutable std::mutex mutex_;
    std::map<std::string, Response> responses_;
    std::map<std::string, std::vector<Version>> packages_;
    std::vector<std::string> requests_;
    std::vector<RequestRecord> log_;
    int active_ = 0;
    int peak_ = 0;
    std::filesystem::path packDirectory_;
};

}  // namespace pelorin::testing
