// The preview server under load, against nginx serving the same files: a
// real headless pelorin-app (its own temporary home) serves a generated
// project; nginx (one worker per processor, as it is usually run, sendfile)
// serves the same bytes on another port (the page as the preview sends it,
// with its refresh script). 200 clients on keep-alive
// connections fetch a 2 KB stylesheet, a 100 KB page, then a 5 MB file, for a
// fixed time each, first from one server and then from the other. Prints
// each server's throughput, the ratio preview/nginx (target: at least 1.0),
// the failed requests, and the application's peak resident
// memory.
//
//   preview_load_bench [--clients N] [--seconds N] [--keep]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "support/BenchSupport.h"
#include "support/HeadlessApp.h"

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int clients = 200;
    int seconds = 10;
    bool keep = false;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    bench::readCountOptions(argc, argv, {{"--clients", o.clients}, {"--seconds", o.seconds}}, o.keep);
    return o;
}


// One keep-alive HTTP/1.1 connection that fetches a path and reads the whole
// body (Content-Length or chunked). Reconnects after a failure.
class Connection {
public:
    // Nothing is opened here; the first fetch connects, so a refused connection shows up as a
    // failed fetch.
    explicit Connection(int port) : port_(port) {}
    ~Connection() { close(); }

    // The body's size, or -1 when the request failed or was not a 200. The
    // body is kept in `body` when one is given.
    long fetch(const std::string& path, std::string* body = nullptr) {
        // fd_ is -1 at the start and after a failure, so this one test covers both the first
        // connection and the reconnection.
        if (fd_ < 0 && !connect()) return -1;
        // Asking for identity encoding keeps compression out of the comparison. HTTP/1.1 keeps the
        // connection open by default, so no Connection header is needed.
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                    "\r\nAccept-Encoding: identity\r\n\r\n";
        if (!sendAll(request)) return fail();
        std::size_t headEnd;
        // One read may bring the head together with part of the body. What follows the blank line
        // stays in buffer_ for skip() to consume.
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!readMore()) return fail();
        std::string head = buffer_.substr(0, headEnd);
        buffer_.erase(0, headEnd + 4);
        // Header names may come in either case, so the copy of the head is lowered before the
        // searches below. The body is not touched.
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A status other than 200 does not end the fetch here: the body is still read to its end,
        // so the connection stays in step for the next request, and -1 is returned at the bottom.
        const bool ok = head.rfind("http/1.1 200", 0) == 0;
        long size = 0;
        if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
            // 17 is the length of the searched text, line break included; atol passes over the
            // blank before the digits.
            size = std::atol(head.c_str() + at + 17);
            if (!skip(static_cast<std::size_t>(size), body)) return fail();
        } else if (head.find("transfer-encoding: chunked") != std::string::npos) {
            while (true) {
                std::size_t lineEnd;
                while ((lineEnd = buffer_.find("\r\n")) == std::string::npos)
                    if (!readMore()) return fail();
                // The size line is hexadecimal and strtol stops at the first other character:
                // "1f4" followed by the line break gives 500.
                const long chunk = std::strtol(buffer_.c_str(), nullptr, 16);
                buffer_.erase(0, lineEnd + 2);
                // The two extra bytes are the line break after the chunk's data. After the zero
                // chunk they are the empty line that closes the body.
                if (!skip(static_cast<std::size_t>(chunk), body) || !skip(2)) return fail();
                // Tested after the skips, so that the end of this body is not left in buffer_ to
                // be taken for the start of the next response's head.
                if (chunk == 0) break;
                size += chunk;
            }
        } else {
            // With neither a length nor chunks there is no telling where the body ends on an open
            // connection, so it counts as a failure.
            return fail();
        }
        return ok ? size : -1;
    }

private:
    bool connect() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A server silent for 30 s makes recv fail, which ends the fetch as a failure instead of
        // holding its thread, and the join in load(), forever.
        timeval timeout{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
        // Puts fd_ back to -1, so the next fetch tries again with a new socket.
        close();
        return false;
    }
    // May be called repeatedly. The buffer is emptied too, because bytes left from the old
    // connection would otherwise be read as the head of the first response on the new one.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        buffer_.clear();
    }
    long fail() {
        close();
        return -1;
    }
    bool sendAll(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
            // a connection the server has closed into an error return; without it SIGPIPE would
            // end the whole benchmark.
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool readMore() {
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero means that the server closed the connection; a negative value is an error or the
        // receive timeout.
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    // Consumes `count` bytes of body, reading what is not buffered yet, and
    // appends them to `kept` when one is given.
    bool skip(std::size_t count, std::string* kept = nullptr) {
        // Empties the buffer as it goes, so a 5 MB body is not gathered in memory. With 100,000
        // bytes to skip and 65,536 buffered, 34,464 remain to be read.
        while (buffer_.size() < count) {
            count -= buffer_.size();
            if (kept) kept->append(buffer_);
            buffer_.clear();
            if (!readMore()) return false;
        }
        if (kept) kept->append(buffer_, 0, count);
        // Bytes past the count stay for the next step, such as a chunk's closing line break or the
        // next size line.
        buffer_.erase(0, count);
        return true;
    }

    int port_;
    int fd_ = -1;
    // Bytes received but not yet consumed; they belong to the connection now open in fd_.
    std::string buffer_;
};

struct Run {
    long responses = 0;
    long failures = 0;
    double bytes = 0;
    double seconds = 0;
    // Decimal megabytes, whereas the memory figures below divide kilobytes by 1024.
    double megabytesPerSecond() const { return bytes / seconds / 1e6; }
    double responsesPerSecond() const { return static_cast<double>(responses) / seconds; }
};

// Runs one thread and one connection per client. The clock is looked at between requests, so a
// request begun before the end is finished and counted, and the run can last longer than
// `seconds`.
Run load(int port, const std::string& path, int clients, int seconds) {
    std::atomic<long> responses{0}, failures{0};
    std::atomic<long long> bytes{0};
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            Connection connection(port);
            while (Clock::now() < end) {
                long size = connection.fetch(path);
                if (size < 0) {
                    ++failures;
                    // Without this pause, a server that refuses connections would have the clients
                    // spinning and inflating the failure count.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                } else {
                    ++responses;
                    bytes += size;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    Run run;
    run.responses = responses;
    run.failures = failures;
    run.bytes = static_cast<double>(bytes.load());
    // Taken after the joins, so the rates divide by the time the last requests really needed and
    // not by the nominal length.
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

bool answers(int port, const std::string& path) {
    Connection connection(port);
    return connection.fetch(path) >= 0;
}

// A refused connection fails at once, so the pause sets the pace of the attempts while the server
// starts.
bool waitUntilServing(int port, const std::string& path) {
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    while (Clock::now() < deadline) {
        if (answers(port, path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Peak and current resident memory of a process, in MB.
std::pair<double, double> residentMegabytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    double peak = 0, now = 0;
    while (std::getline(status, line)) {
        // Both labels are six characters long and their values are in kilobytes: 204800 gives 200
        // MB. A process that is gone leaves both figures at 0.
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1024;
        if (line.rfind("VmRSS:", 0) == 0) now = std::atof(line.c_str() + 6) / 1024;
    }
    return {peak, now};
}

// A launched process with the future that becomes ready once its result is delivered; stop()
// relies on the two belonging together.
struct Server {
    std::shared_ptr<Process> process;
    std::future<ProcessResult> finished;
    void stop() {
        if (!process) return;
        process->terminate(SIGTERM);
        // SIGTERM lets the process finish in its own way; SIGKILL follows if no result has come
        // after 60 s.
        if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) process->terminate(SIGKILL);
    }
};

Server launch(ProcessOptions options) {
    // A promise can be moved but not copied. Sharing it keeps the callback copyable and the
    // promise alive after this function returns.
    auto done = std::make_shared<std::promise<ProcessResult>>();
    Server server;
    server.finished = done->get_future();
    server.process = Process::runAsync(std::move(options), [done](ProcessResult r) { done->set_value(std::move(r)); });
    return server;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const fs::path app = bench::binFolder() / "pelorin-app";
    const char* path = std::getenv("PATH");
    std::string nginx = Process::findExecutable("nginx", path ? path : "");
    // /usr/sbin is often absent from an ordinary user's PATH, so it is tried by name.
    if (nginx.empty() && fs::exists("/usr/sbin/nginx")) nginx = "/usr/sbin/nginx";
    if (!fs::exists(app) || nginx.empty()) {
        std::fprintf(stderr, "preview_load_bench: needs %s (build pelorin-app) and nginx\n", app.c_str());
        return 1;
    }

    const fs::path root = bench::makeTempFolder("pelorin-preview-load");
    for (const char* sub : {"home", "data", "config", "nginx"}) fs::create_directories(root / sub);
    const fs::path site = root / "site";
    fs::create_directories(site);
    {
        std::string page = "<!doctype html><html><head><title>Load</title></head><body>\n";
        while (page.size() < std::size_t{100} * 1024)
            page += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
        page += "</body></html>\n";
        std::ofstream(site / "page.html", std::ios::binary) << page;
        std::string big(std::size_t{5} * 1024 * 1024, '\0');
        // Gives varied bytes that are the same on every run: byte 0 is 0 and byte 1 is 187.
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::ofstream(site / "big.bin", std::ios::binary) << big;
        std::string small;
        // Whole rules are added until 2,048 bytes are reached, so the file ends slightly above:
        // 103 rules, 2,053 bytes.
        for (int i = 0; small.size() < 2048; ++i) small += ".c" + std::to_string(i) + " { margin: 0; }\n";
        std::ofstream(site / "small.css", std::ios::binary) << small;
    }

    const int previewPort = bench::freePortPair();
    bench::HeadlessApp preview(root, {site.string()}, {{"PELORIN_PREVIEW_PORT", std::to_string(previewPort)}});
    if (!waitUntilServing(previewPort, "/page.html")) {
        std::fprintf(stderr, "preview_load_bench: the preview did not answer on port %d\n", previewPort);
        return 1;
    }
    // nginx serves the same bytes as the preview sends: the page as a browser
    // receives it from the preview, with its refresh script (about 11 KB).
    const fs::path sent = root / "as-sent";
    fs::create_directories(sent);
    {
        std::string page;
        if (Connection(previewPort).fetch("/page.html", &page) < 0) {
            std::fprintf(stderr, "preview_load_bench: could not read the page from the preview\n");
            return 1;
        }
        std::ofstream(sent / "page.html", std::ios::binary) << page;
        // Hard links give both servers the same file data without a second copy. Both folders lie
        // under root, on one file system, as hard links require. The page differs from its source
        // and so is written out instead.
        fs::create_hard_link(site / "small.css", sent / "small.css");
        fs::create_hard_link(site / "big.bin", sent / "big.bin");
        std::printf("the page as sent: %zu bytes (%ju in the folder)\n", page.size(),
                    static_cast<std::uintmax_t>(fs::file_size(site / "page.html")));
    }

    // nginx in the foreground, a worker per processor, its files in the
    // bench's folder.
    const int nginxPort = bench::freePortPair();
    const fs::path conf = root / "nginx/nginx.conf";
    // The system's MIME types, else those of an nginx unpacked into a folder
    // of its own (<folder>/usr/sbin/nginx beside <folder>/etc/nginx).
    fs::path mimeTypes = "/etc/nginx/mime.types";
    if (!fs::exists(mimeTypes))
        mimeTypes = fs::path(nginx).parent_path().parent_path().parent_path() / "etc/nginx/mime.types";
    // Started as root, nginx would hand its workers to an unprivileged account that may not be
    // able to read the temporary folder, hence the user line. "daemon off" keeps nginx as the
    // launched process, so that stop() reaches it. The high keepalive_requests keeps nginx from
    // closing connections partway, which would count as failures here. The stream is a temporary,
    // so the file is complete and closed before nginx starts.
    std::ofstream(conf) << (::geteuid() == 0 ? "user root;\n" : "")
                        << "daemon off;\nworker_processes auto;\npid " << (root / "nginx/nginx.pid").string()
                        << ";\nerror_log " << (root / "nginx/error.log").string()
                        << ";\nevents { worker_connections 4096; }\nhttp {\n  include " << mimeTypes.string() << ";\n"
                        << "  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 1000000;\n"
                        << "  client_body_temp_path " << (root / "nginx").string() << ";\n"
                        << "  proxy_temp_path " << (root / "nginx").string() << ";\n"
                        << "  fastcgi_temp_path " << (root / "nginx").string() << ";\n"
                        << "  uwsgi_temp_path " << (root / "nginx").string() << ";\n"
                        << "  scgi_temp_path " << (root / "nginx").string() << ";\n"
                        << "  server {\n    listen 127.0.0.1:" << nginxPort << ";\n    root " << sent.string()
                        << ";\n  }\n}\n";
    ProcessOptions nginxOptions;
    nginxOptions.executable = nginx;
    nginxOptions.arguments = {"-p", (root / "nginx").string(), "-c", conf.string()};
    Server peer = launch(nginxOptions);

    int status = 0;
    if (!waitUntilServing(nginxPort, "/page.html")) {
        std::fprintf(stderr, "preview_load_bench: nginx did not answer on port %d\n", nginxPort);
        // Does not return, so that both servers are still stopped and the folder removed below.
        status = 1;
    } else {
        std::printf("Preview load: %d clients, %d s per run, keep-alive connections\n", options.clients,
                    options.seconds);
        for (const char* file : {"/small.css", "/page.html", "/big.bin"}) {
            // The two loads run one after the other, so the servers do not compete for the
            // processors while being measured.
            Run ours = load(previewPort, file, options.clients, options.seconds);
            Run theirs = load(nginxPort, file, options.clients, options.seconds);
            // The ratio compares responses per second: 50,000 against 40,000 prints 1.25. The
            // small floor avoids a division by zero when nginx answered nothing.
            std::printf("%-11s preview %8.0f responses/s %8.1f MB/s (%ld failed) | nginx %8.0f responses/s "
                        "%8.1f MB/s (%ld failed) | ratio %.2f\n",
                        file, ours.responsesPerSecond(), ours.megabytesPerSecond(), ours.failures,
                        theirs.responsesPerSecond(), theirs.megabytesPerSecond(), theirs.failures,
                        ours.responsesPerSecond() / std::max(1e-9, theirs.responsesPerSecond()));
            // Failed preview requests turn the exit status to 1; nginx's failures and a ratio
            // below the target are just printed.
            if (ours.failures) status = 1;
        }
        // Read while the application still runs, since its /proc entry goes away with it.
        auto [peak, now] = residentMegabytes(preview.pid());
        std::printf("pelorin-app resident memory: %.1f MB now, %.1f MB at the peak\n", now, peak);
    }
    // Both servers have files under root, so they are stopped before it is removed.
    preview.stop();
    peer.stop();
    if (!options.keep) fs::remove_all(root);
    return status;
}
