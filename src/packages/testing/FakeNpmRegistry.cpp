#include "packages/testing/FakeNpmRegistry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/Process.h"

namespace fs = std::filesystem;

namespace pelorin::testing {

namespace {

// The path before its query with "%2F" (any case) and "%40" decoded, as
// npm and the application encode a scoped name; the query as it came.
std::string decodedPath(const std::string& whole) {
    const std::size_t question = whole.find('?');
    std::string path = whole.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : whole.substr(question);
    for (std::size_t at; (at = path.find("%2F")) != std::string::npos || (at = path.find("%2f")) != std::string::npos;)
        path.replace(at, 3, "/");
    for (std::size_t at; (at = path.find("%40")) != std::string::npos;) path.replace(at, 3, "@");
    return path + query;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Numeric order of dotted versions (enough for fixtures).
bool versionLess(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    for (int i = 0; i < 3; ++i) {
        int p = 0, q = 0;
        char dot;
        x >> p;
        y >> q;
        x >> dot;
        y >> dot;
        if (p != q) return p < q;
    }
    return a < b;
}

const char* statusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

FakeNpmRegistry::FakeNpmRegistry() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::system_error(errno, std::generic_category(), "FakeNpmRegistry: cannot bind a loopback port");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 64);
    std::string pattern = (fs::temp_directory_path() / "fake-registry-XXXXXX").string();
    if (::mkdtemp(pattern.data())) packDirectory_ = pattern;
    acceptor_ = std::thread([this] { serve(); });
}

FakeNpmRegistry::~FakeNpmRegistry() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::vector<std::thread> handlers;
    {
        std::lock_guard lock(mutex_);
        handlers.swap(handlers_);
    }
    for (std::thread& t : handlers) t.join();
    std::error_code ec;
    if (!packDirectory_.empty()) fs::remove_all(packDirectory_, ec);
}

std::string FakeNpmRegistry::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void FakeNpmRegistry::setResponse(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(response);
}

void FakeNpmRegistry::setDelay(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    responses_[path].delay = delay;
}

void FakeNpmRegistry::removeResponse(const std::string& path) {
    std::lock_guard lock(mutex_);
    responses_.erase(path);
}

std::vector<std::string> FakeNpmRegistry::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeNpmRegistry::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(requests_.begin(), requests_.end(), path));
}

int FakeNpmRegistry::peakConcurrency() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

std::vector<FakeNpmRegistry::RequestRecord> FakeNpmRegistry::requestLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void FakeNpmRegistry::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    log_.clear();
    peak_ = active_;
}

void FakeNpmRegistry::serve() {
    while (true) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) continue;
        handlers_.emplace_back([this, fd] { answer(fd); });
    }
}

void FakeNpmRegistry::answer(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string path;
    {
        std::istringstream line(request.substr(0, request.find("\r\n")));
        std::string method;
        line >> method >> path;
    }
    path = decodedPath(path);
    Response response;
    const auto received = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
        peak_ = std::max(peak_, ++active_);
        auto it = responses_.find(path);
        if (it != responses_.end())
            response = it->second;
        else
            response = Response{404, R"({"error":"Not found"})"};
    }
    if (response.delay.count() > 0) std::this_thread::sleep_for(response.delay);
    // No longer in flight before the client can have the answer: a client
    // that starts its next request on the answer never finds this one still
    // counted, however late this thread runs on.
    {
        std::lock_guard lock(mutex_);
        --active_;
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + statusText(response.status) +
                       "\r\nContent-Type: " + response.contentType +
                       "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    std::string all = head + response.body;
    std::size_t sent = 0;
    while (sent < all.size()) {
        const ssize_t n = ::send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    {
        std::lock_guard lock(mutex_);
        log_.push_back({path, received, std::chrono::steady_clock::now()});
    }
    ::shutdown(fd, SHUT_WR);
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
}

bool FakeNpmRegistry::publish(const fs::path& packageFolder, const std::string& node, const std::string& npmCli,
                              const std::map<std::string, std::string>& environment, std::string* error) {
    ProcessOptions o;
    o.executable = node;
    o.arguments = {npmCli, "pack", "--json", "--pack-destination", packDirectory_.string()};
    o.workingDirectory = packageFolder.string();
    o.environment = environment;
    o.timeout = std::chrono::seconds(120);
    ProcessResult r = Process::runSync(o);
    nlohmann::json report = nlohmann::json::parse(r.standardOutput, nullptr, false);
    if (r.terminationStatus != 0 || !report.is_array() || report.empty()) {
        if (error) *error = r.standardOutput + r.standardError;
        return false;
    }
    const nlohmann::json& packed = report[0];
    Version v;
    v.version = packed.value("version", "");
    v.integrity = packed.value("integrity", "");
    v.shasum = packed.value("shasum", "");
    v.tarballPath = (packDirectory_ / packed.value("filename", "")).string();
    v.manifest = readAll(packageFolder / "package.json");
    const std::string name = packed.value("name", "");
    const std::string base = name.substr(name.find('/') == std::string::npos ? 0 : name.find('/') + 1);
    const std::string tarballPath = "/" + name + "/-/" + base + "-" + v.version + ".tgz";
    setResponse(tarballPath, Response{200, readAll(v.tarballPath), "application/octet-stream"});
    {
        std::lock_guard lock(mutex_);
        auto& versions = packages_[name];
        versions.erase(std::remove_if(versions.begin(), versions.end(),
                                      [&](const Version& old) { return old.version == v.version; }),
                       versions.end());
        versions.push_back(v);
    }
    rebuildDocument(name);
    return true;
}

void FakeNpmRegistry::rebuildDocument(const std::string& name) {
    nlohmann::json document;
    {
        std::lock_guard lock(mutex_);
        const auto& versions = packages_[name];
        std::string latest;
        nlohmann::json all = nlohmann::json::object();
        nlohmann::json times = nlohmann::json::object();
        int day = 0;
        for (const Version& v : versions) {
            nlohmann::json manifest = nlohmann::json::parse(v.manifest, nullptr, false);
            if (!manifest.is_object()) manifest = nlohmann::json::object();
            const std::string base = name.substr(name.find('/') == std::string::npos ? 0 : name.find('/') + 1);
            const std::string tarball =
                address().append(name).append("/-/").append(base).append("-").append(v.version).append(".tgz");
            manifest["dist"] = {{"tarball", tarball},
                                {"integrity", v.integrity},
                                {"shasum", v.shasum}};
            all[v.version] = manifest;
            char stamp[48];
            std::snprintf(stamp, sizeof stamp, "2024-01-%02dT10:00:00.000Z", (day++ % 28) + 1);
            times[v.version] = stamp;
            if (latest.empty() || versionLess(latest, v.version)) latest = v.version;
        }
        document = {{"name", name}, {"dist-tags", {{"latest", latest}}}, {"versions", all}, {"time", times}};
    }
    setResponse("/" + name, Response{200, document.dump()});
}

std::map<std::string, std::string> FakeNpmRegistry::npmEnvironment(const fs::path& scratch,
                                                                  std::map<std::string, std::string> base) const {
    fs::create_directories(scratch / "npm-cache");
    std::ofstream(scratch / "npmrc") << "";
    std::ofstream(scratch / "global-npmrc") << "";
    // Variables of any letter case: the ones given here win.
    for (auto it = base.begin(); it != base.end();) {
        std::string lower = it->first;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        it = lower.rfind("npm_config_", 0) == 0 ? base.erase(it) : std::next(it);
    }
    base["npm_config_registry"] = address();
    base["npm_config_cache"] = (scratch / "npm-cache").string();
    base["npm_config_userconfig"] = (scratch / "npmrc").string();
    base["npm_config_globalconfig"] = (scratch / "global-npmrc").string();
    base["npm_config_audit"] = "false";
    base["npm_config_fund"] = "false";
    base["npm_config_update_notifier"] = "false";
    base["npm_config_loglevel"] = "error";
    base["npm_config_fetch_retries"] = "0";
    return base;
}

bool FakeNpmRegistry::publishAll(const fs::path& fixtures, const std::string& node, const std::string& npmCli,
                                 const std::map<std::string, std::string>& environment, std::string* error) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(fixtures))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders)
        if (!publish(folder, node, npmCli, environment, error)) return false;
    return true;
}

std::string FakeNpmRegistry::document(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = responses_.find("/" + name);
    return it == responses_.end() ? std::string() : it->second.body;
}

}  // namespace pelorin::testing
