#include "agent/AgentServer.h"

#include "agent/AgentHTTPHandler.h"
#include "agent/wire/AgentSocketPath.h"
#include "platform/AcceptLoop.h"
#include "platform/Teardown.h"
#include "platform/ToolAncestry.h"

#include <boost/asio.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace pelorin {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;

namespace {

std::string errnoText(int code) { return std::strerror(code); }

// Shared by the server's runtime and its connections.
struct Shared {
    std::shared_ptr<AgentCommandExecutor> executor;
    std::atomic<bool> stopped{false};
    int idleSeconds = AgentServer::idleTimeoutSeconds;
    int maximumConnections = AgentServer::maximumConnections;
    std::optional<std::chrono::milliseconds> commandLimit;
    std::chrono::milliseconds requestLimit{std::chrono::seconds(AgentServer::requestTimeoutSeconds)};
    std::chrono::milliseconds evictableAfter{AgentServer::evictableAfterMilliseconds};
    pid_t application = 0;
    // Connections whose socket is open, counted from accept to close.
    std::atomic<int> openConnections{0};
    std::function<void(const std::string&)> refusalListener;

    // Tells the listener of a refused process the first time it comes.
    void reportRefusal(const ToolAncestry& peer) {
        if (!refusalListener) return;
        {
            std::lock_guard lock(refusalMutex);
            if (!refusedProcesses.insert(peer.process).second) return;
            // Pids come back in time; a long-running application forgets
            // the oldest rather than keep them all.
            if (refusedProcesses.size() > 4096) refusedProcesses = {peer.process};
        }
        refusalListener(peer.description());
    }

private:
    std::mutex refusalMutex;
    std::set<pid_t> refusedProcesses;
};

class Connection;

// The connections of one thread still waiting for their request, oldest
// first; touched on that thread only.
struct WaitingRequests {
    std::list<std::weak_ptr<Connection>> connections;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // `overCapacity`: the connection came above the limit; its request is
    // read and answered 503, never run.
    Connection(std::shared_ptr<asio::io_context> io, Socket socket, std::shared_ptr<Shared> shared,
               bool overCapacity)
        : io_(std::move(io)),
          socket_(std::move(socket)),
          idle_(socket_.get_executor()),
          commandTimer_(socket_.get_executor()),
          requestDeadline_(socket_.get_executor()),
          shared_(std::move(shared)),
          overCapacity_(overCapacity) {}

    ~Connection() {
        if (!closed_) shared_->openConnections.fetch_sub(1);
        leaveWaiting();
    }

    // Counts the connection among its thread's waiting requests until its
    // request has arrived.
    void wait(std::shared_ptr<WaitingRequests> waiting, std::list<std::weak_ptr<Connection>>::iterator at) {
        waiting_ = std::move(waiting);
        waitingAt_ = at;
    }
    // Taken off the list by the thread (to make room for a newer one).
    void forgetWaiting() { waiting_.reset(); }
    std::chrono::steady_clock::time_point acceptedAt() const { return acceptedAt_; }

    void start() {
        if (!peerIsOurUser()) {
            closeNow();
            return;
        }
        boost::system::error_code error;
        socket_.non_blocking(true, error);
        if (error) {
            closeNow();
            return;
        }
        // The request has this long to arrive whole, however slowly it
        // trickles in: a peer sending a line now and then holds no
        // connection for long.
        requestDeadline_.expires_after(shared_->requestLimit);
        requestDeadline_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec && !self->handler_.hasAnswered()) self->closeNow();
        });
        // The application's own processes, and whatever its build tools
        // start, share the user's uid: they are answered, never obeyed.
        const ToolAncestry peer = ToolAncestry::ofSocketPeer(socket_.native_handle(), shared_->application);
        // Out of descriptors, nothing can be told of the peer: it is let go
        // unanswered, as one the server could not accept, and may try again.
        if (peer.outOfDescriptors) {
            closeNow();
            return;
        }
        if (peer.refused()) {
            refusal_ = AgentReply::failure(403, "peerRefused",
                                           "Pelorin takes no commands from its build tools, from what they "
                                           "start or from its own processes: " +
                                               peer.description());
            shared_->reportRefusal(peer);
        }
        // A client sends its request as it connects: it is usually here
        // already, and read without waiting on the loop for it.
        readNow();
    }

    // On the connection's own loop (stop() posts it there).
    void closeNow() {
        if (closed_) return;
        closed_ = true;
        shared_->openConnections.fetch_sub(1);
        leaveWaiting();
        boost::system::error_code ignored;
        idle_.cancel();
        commandTimer_.cancel();
        requestDeadline_.cancel();
        socket_.shutdown(Socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    asio::any_io_executor executor() { return socket_.get_executor(); }

private:
    void leaveWaiting() {
        if (!waiting_) return;
        waiting_->connections.erase(waitingAt_);
        waiting_.reset();
    }

    bool peerIsOurUser() {
        ucred cred{};
        socklen_t length = sizeof cred;
        if (getsockopt(socket_.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
        return cred.uid == geteuid();
    }

    void armIdle() {
        idleArmed_ = true;
        idle_.expires_after(std::chrono::seconds(shared_->idleSeconds));
        idle_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec && !self->handler_.hasAnswered()) self->closeNow();
        });
    }

    // Waits until the socket can be read, then reads what is there.
    void read() {
        socket_.async_wait(Socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
            if (self->closed_) return;
            if (ec) {
                self->closeNow();
                return;
            }
            self->readNow();
        });
    }

    // Reads what is there into the thread's buffer (a connection keeps no
    // read buffer of its own, so a burst of connections costs no fresh
    // memory to fault in and clear); waits, under the idle deadline, when
    // nothing is.
    void readNow() {
        thread_local std::array<char, 16384> buffer;
        boost::system::error_code readError;
        const std::size_t n = socket_.read_some(asio::buffer(buffer), readError);
        if (readError == asio::error::would_block || readError == asio::error::try_again) {
            if (!idleArmed_) armIdle();
            read();
        } else if (readError == asio::error::eof) {
            handle(handler_.endOfInput());
        } else if (readError) {
            closeNow();
        } else {
            handle(handler_.receive(std::string_view(buffer.data(), n)));
        }
    }

    void handle(AgentHTTPHandler::Step step) {
        using Kind = AgentHTTPHandler::Step::Kind;
        if (step.kind != Kind::needMore) {
            requestDeadline_.cancel();
            leaveWaiting();
        }
        if (refusal_ && (step.kind == Kind::respond || step.kind == Kind::execute)) {
            idle_.cancel();
            send(AgentHTTPHandler::responseHead(*refusal_), step.omitBody ? std::string() : refusal_->body);
            return;
        }
        if (overCapacity_ && (step.kind == Kind::respond || step.kind == Kind::execute)) {
            idle_.cancel();
            const AgentReply busy = AgentServer::busyReply(shared_->maximumConnections);
            send(AgentHTTPHandler::responseHead(busy), step.omitBody ? std::string() : busy.body);
            return;
        }
        switch (step.kind) {
        case Kind::needMore:
            armIdle();
            read();
            break;
        case Kind::respond:
            idle_.cancel();
            send(std::move(step.response), {});
            break;
        case Kind::execute:
            idle_.cancel();
            execute(std::move(*step.command), step.omitBody);
            break;
        case Kind::close: closeNow(); break;
        }
    }

    void execute(AgentCommand command, bool omitBody) {
        auto self = shared_from_this();
        auto shared = shared_;
        const std::chrono::milliseconds limit = shared->commandLimit.value_or(AgentServer::commandTimeLimit(command));
        // A reply made on this thread (the status) is sent at once; one from
        // elsewhere comes through the connection's loop.
        shared->executor->execute(std::move(command), [self, shared, omitBody](AgentReply reply) {
            if (shared->stopped.load()) return;
            if (self->io_->get_executor().running_in_this_thread()) {
                self->reply(std::move(reply), omitBody);
                return;
            }
            asio::post(self->executor(), [self, reply = std::move(reply), omitBody]() mutable {
                self->reply(std::move(reply), omitBody);
            });
        });
        if (replied_ || closed_) return;
        // The command gets a time limit: a main loop that never answers must
        // not hold the connection (and its descriptor) for ever. A reply from
        // another thread comes through this loop, after the timer is set.
        commandTimer_.expires_after(limit);
        commandTimer_.async_wait([self, limit, omitBody](const boost::system::error_code& ec) {
            if (ec || self->replied_) return;
            self->replied_ = true;
            const AgentReply timedOut = AgentServer::timedOutReply(limit);
            self->send(AgentHTTPHandler::responseHead(timedOut), omitBody ? std::string() : timedOut.body);
        });
    }

    void reply(AgentReply reply, bool omitBody) {
        if (replied_) return;
        replied_ = true;
        commandTimer_.cancel();
        std::string head = AgentHTTPHandler::responseHead(reply);
        if (omitBody) std::string().swap(reply.body);
        send(std::move(head), std::move(reply.body));
    }

    // Sends the head and the body, then closes. What the socket takes at
    // once is written at once, without copying the two into one; the rest,
    // for a peer that reads slowly, waits on the loop for room.
    void send(std::string head, std::string body) {
        if (closed_) return;
        const std::array<asio::const_buffer, 2> parts{asio::buffer(head), asio::buffer(body)};
        boost::system::error_code error;
        const std::size_t sent = socket_.write_some(parts, error);
        if (error && error != asio::error::would_block && error != asio::error::try_again) {
            closeNow();
            return;
        }
        const std::size_t written = error ? 0 : sent;
        if (written == head.size() + body.size()) {
            closeNow();
            return;
        }
        auto rest = std::make_shared<std::string>();
        if (written < head.size()) {
            rest->reserve(head.size() - written + body.size());
            rest->append(head, written);
            rest->append(body);
        } else {
            rest->assign(body, written - head.size());
        }
        asio::async_write(socket_, asio::buffer(*rest),
                          [self = shared_from_this(), rest](const boost::system::error_code&, std::size_t) {
                              self->closeNow();
                          });
    }

    std::shared_ptr<asio::io_context> io_;  // keeps the context alive while the connection exists
    Socket socket_;
    asio::steady_timer idle_;
    asio::steady_timer commandTimer_;
    asio::steady_timer requestDeadline_;
    std::shared_ptr<Shared> shared_;
    AgentHTTPHandler handler_;
    std::shared_ptr<WaitingRequests> waiting_;
    std::list<std::weak_ptr<Connection>>::iterator waitingAt_;
    std::optional<AgentReply> refusal_;
    std::chrono::steady_clock::time_point acceptedAt_ = std::chrono::steady_clock::now();
    bool overCapacity_ = false;
    bool replied_ = false;
    bool closed_ = false;
    bool idleArmed_ = false;
};

int makeFolders(const std::string& folder) {
    // Creates each missing folder of the path with mode 0700.
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty()) continue;
        struct stat st {};
        if (::stat(partial.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

std::string parentFolder(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// 0 when the socket at the path accepts connections, else the errno.
int probeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof(address.sun_path) - 1));
    int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

struct AgentServer::Runtime {
    // One event loop per network thread, each with an acceptor of its own on
    // the listening socket (a duplicate of its descriptor): a connection is
    // accepted, read, answered and closed by one thread, and the threads
    // share neither a scheduler nor a lock on the way.
    struct Lane {
        std::shared_ptr<asio::io_context> io;
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
        std::unique_ptr<asio::local::stream_protocol::acceptor> acceptor;
        std::unique_ptr<asio::steady_timer> acceptRetry;
        // The lane's open connections; touched on its thread only.
        std::vector<std::weak_ptr<Connection>> connections;
        std::size_t pruneAt = 64;
        std::shared_ptr<WaitingRequests> waiting = std::make_shared<WaitingRequests>();
    };
    std::vector<std::unique_ptr<Lane>> lanes;
    std::vector<std::thread> threads;
    std::string socketPath;
    dev_t device = 0;
    ino_t inode = 0;
    std::shared_ptr<Shared> shared;

    void accept(Lane& lane) {
        acceptloop::acceptEach(*lane.acceptor, lane.acceptor->get_executor(), *lane.acceptRetry,
                               std::chrono::milliseconds(acceptRetryMilliseconds),
                               [this, &lane](Socket socket) { admit(lane, std::move(socket)); });
    }

    // Closes the lane's connection that has waited longest for its request,
    // when it has waited long enough; true when one was closed.
    bool makeRoom(Lane& lane) {
        if (lane.waiting->connections.empty()) return false;
        // A connection leaves the list itself as it ends.
        std::shared_ptr<Connection> oldest = lane.waiting->connections.front().lock();
        if (!oldest || std::chrono::steady_clock::now() - oldest->acceptedAt() < shared->evictableAfter)
            return false;
        lane.waiting->connections.pop_front();
        oldest->forgetWaiting();
        oldest->closeNow();
        return true;
    }

    void admit(Lane& lane, Socket socket) {
        int open = shared->openConnections.fetch_add(1) + 1;
        // At the limit, a peer that has been sending its request for a
        // while makes room for the new one: peers that never finish a
        // request cannot keep out one that sends it whole at once.
        if (open > shared->maximumConnections && makeRoom(lane)) --open;
        if (open > shared->maximumConnections + maximumBusyAnswers) {
            // Far above the limit: not even a reply.
            shared->openConnections.fetch_sub(1);
            boost::system::error_code ignored;
            socket.close(ignored);
            return;
        }
        auto connection = std::make_shared<Connection>(lane.io, std::move(socket), shared,
                                                       open > shared->maximumConnections);
        // Closed connections are dropped from the list once it has doubled.
        if (lane.connections.size() >= lane.pruneAt) {
            std::erase_if(lane.connections, [](const auto& w) { return w.expired(); });
            lane.pruneAt = std::max<std::size_t>(64, 2 * lane.connections.size());
        }
        lane.connections.push_back(connection);
        lane.waiting->connections.push_back(connection);
        connection->wait(lane.waiting, std::prev(lane.waiting->connections.end()));
        connection->start();
    }

    // On the lane's thread: no more connections, and those open are closed.
    static void close(Lane& lane) {
        boost::system::error_code ignored;
        lane.acceptor->close(ignored);
        lane.acceptRetry->cancel();
        for (auto& weak : lane.connections)
            if (auto connection = weak.lock()) connection->closeNow();
        lane.connections.clear();
    }
};

struct AgentServer::Impl {
    std::shared_ptr<AgentCommandExecutor> executor;
    mutable std::mutex mutex;
    std::unique_ptr<Runtime> runtime;
    int idleSeconds = AgentServer::idleTimeoutSeconds;
    int maximumConnections = AgentServer::maximumConnections;
    std::optional<std::chrono::milliseconds> commandLimit;
    std::optional<std::chrono::milliseconds> requestLimit;
    std::optional<std::chrono::milliseconds> evictableAfter;
    bool refusesOwnProcesses = false;
    std::function<void(const std::string&)> refusalListener;
};

std::chrono::seconds AgentServer::commandTimeLimit(const AgentCommand& command) {
    // Commands that wait carry their own time-out; the others may still wait
    // up to the usual time-out for the model to admit them.
    double seconds = AgentWaitDefaults::timeoutSeconds;
    std::visit(
        [&](const auto& record) {
            if constexpr (requires { record.timeoutSeconds; }) {
                double own = record.timeoutSeconds;
                if (std::isfinite(own)) seconds = std::max(seconds, std::min(own, AgentWaitDefaults::maximumTimeoutSeconds));
                else if (own > 0) seconds = AgentWaitDefaults::maximumTimeoutSeconds;
            }
        },
        command.request);
    return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(seconds)) + commandGraceSeconds);
}

AgentReply AgentServer::busyReply(int maximumConnections) {
    return AgentReply::failure(503, "serverBusy",
                               "Pelorin is already serving " + std::to_string(maximumConnections) +
                                   " connections. Try again when some of them have finished.");
}

AgentReply AgentServer::timedOutReply(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    return AgentReply::failure(503, "commandTimedOut",
                               "Pelorin did not answer within " + std::to_string(seconds) + " " +
                                   (seconds == 1 ? "second" : "seconds") +
                                   ". The command may still be running; ask GET /v1/status to see what Pelorin is doing.");
}

AgentServer::AgentServer(std::shared_ptr<AgentCommandExecutor> executor) : impl_(std::make_unique<Impl>()) {
    impl_->executor = std::move(executor);
}

AgentServer::~AgentServer() { tearDown("the agent server", [this] { stop(); }); }

void AgentServer::setIdleTimeoutForTesting(int seconds) { impl_->idleSeconds = seconds; }
void AgentServer::setMaximumConnectionsForTesting(int connections) { impl_->maximumConnections = connections; }
void AgentServer::setCommandTimeLimitForTesting(std::chrono::milliseconds limit) { impl_->commandLimit = limit; }
void AgentServer::setRequestTimeLimitForTesting(std::chrono::milliseconds limit) {
    impl_->requestLimit = limit;
}
void AgentServer::setEvictableAfterForTesting(std::chrono::milliseconds wait) {
    impl_->evictableAfter = wait;
}
void AgentServer::setRefusesOwnProcesses(bool refuses) { impl_->refusesOwnProcesses = refuses; }
void AgentServer::setRefusalListener(std::function<void(const std::string&)> listener) {
    impl_->refusalListener = std::move(listener);
}

bool AgentServer::isRunning() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->runtime != nullptr;
}

std::optional<std::string> AgentServer::socketPath() const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->runtime) return std::nullopt;
    return impl_->runtime->socketPath;
}

void AgentServer::start(const std::string& path) {
    if (isRunning()) throw AgentServerError::alreadyRunning();
    if (path.size() > static_cast<std::size_t>(AgentSocketPath::maximumPathLength))
        throw AgentServerError::pathTooLong(path, AgentSocketPath::maximumPathLength);

    const std::string folder = parentFolder(path);
    if (int err = makeFolders(folder); err != 0) throw AgentServerError::directoryUnavailable(folder, errnoText(err));

    // Something at the socket path: a socket that refuses connections is an
    // old one and goes; a live socket means another instance serves it; any
    // other kind of file is never deleted.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            throw AgentServerError::bindFailed(path, "Something that is not a socket is in the way; it was left alone.");
        int probe = probeSocket(path);
        if (probe == 0)
            throw AgentServerError::bindFailed(path, "Another instance of Pelorin is already listening on this socket.");
        if (probe != ECONNREFUSED) throw AgentServerError::bindFailed(path, errnoText(probe));
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw AgentServerError::bindFailed(path, errnoText(errno));
    }

    auto runtime = std::make_unique<Runtime>();
    for (int i = 0; i < threadCount; ++i) {
        auto lane = std::make_unique<Runtime::Lane>();
        lane->io = std::make_shared<asio::io_context>(1);
        lane->keepRunning.emplace(asio::make_work_guard(*lane->io));
        lane->acceptor = std::make_unique<asio::local::stream_protocol::acceptor>(*lane->io);
        lane->acceptRetry = std::make_unique<asio::steady_timer>(*lane->io);
        runtime->lanes.push_back(std::move(lane));
    }
    runtime->socketPath = path;
    runtime->shared = std::make_shared<Shared>();
    runtime->shared->executor = impl_->executor;
    runtime->shared->idleSeconds = impl_->idleSeconds;
    runtime->shared->maximumConnections = impl_->maximumConnections;
    runtime->shared->commandLimit = impl_->commandLimit;
    if (impl_->requestLimit) runtime->shared->requestLimit = *impl_->requestLimit;
    if (impl_->evictableAfter) runtime->shared->evictableAfter = *impl_->evictableAfter;
    runtime->shared->refusalListener = impl_->refusalListener;
    if (impl_->refusesOwnProcesses) runtime->shared->application = ::getpid();
    asio::local::stream_protocol::acceptor& listening = *runtime->lanes.front()->acceptor;

    boost::system::error_code ec;
    asio::local::stream_protocol::endpoint endpoint(path);
    listening.open(endpoint.protocol(), ec);
    if (!ec) ::fcntl(listening.native_handle(), F_SETFD, FD_CLOEXEC);  // no child inherits the socket
    if (!ec) listening.bind(endpoint, ec);
    if (ec) throw AgentServerError::bindFailed(path, ec.message());
    struct stat bound {};
    if (::lstat(path.c_str(), &bound) == 0) {
        runtime->device = bound.st_dev;
        runtime->inode = bound.st_ino;
    }
    // Past the bind, a failure closes every descriptor and removes the socket.
    auto abandon = [&](AgentServerError error) {
        boost::system::error_code ignored;
        for (auto& lane : runtime->lanes) lane->acceptor->close(ignored);
        ::unlink(path.c_str());
        throw error;
    };
    if (::chmod(path.c_str(), AgentSocketPath::fileMode) != 0)
        abandon(AgentServerError::permissionsFailed(path, errnoText(errno)));
    listening.listen(listenBacklog, ec);
    if (ec) abandon(AgentServerError::bindFailed(path, ec.message()));
    // The other lanes accept on duplicates of the listening descriptor.
    for (std::size_t i = 1; i < runtime->lanes.size(); ++i) {
        const int copy = ::fcntl(listening.native_handle(), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) abandon(AgentServerError::bindFailed(path, errnoText(errno)));
        runtime->lanes[i]->acceptor->assign(endpoint.protocol(), copy, ec);
        if (ec) {
            ::close(copy);
            abandon(AgentServerError::bindFailed(path, ec.message()));
        }
    }

    for (auto& lane : runtime->lanes) runtime->accept(*lane);
    for (auto& lane : runtime->lanes) runtime->threads.emplace_back([io = lane->io] { io->run(); });

    std::lock_guard lock(impl_->mutex);
    impl_->runtime = std::move(runtime);
}

void AgentServer::stop() {
    std::unique_ptr<Runtime> runtime;
    {
        std::lock_guard lock(impl_->mutex);
        runtime = std::move(impl_->runtime);
    }
    if (!runtime) return;
    runtime->shared->stopped = true;

    for (auto& lane : runtime->lanes) {
        asio::post(*lane->io, [lane = lane.get()] { Runtime::close(*lane); });
        // Each loop ends once what was posted to it has run.
        lane->keepRunning.reset();
    }
    for (auto& thread : runtime->threads)
        if (thread.joinable()) thread.join();
    for (auto& lane : runtime->lanes) {
        lane->acceptRetry.reset();
        lane->acceptor.reset();
    }

    struct stat current {};
    if (::lstat(runtime->socketPath.c_str(), &current) == 0 && S_ISSOCK(current.st_mode) &&
        current.st_dev == runtime->device && current.st_ino == runtime->inode)
        ::unlink(runtime->socketPath.c_str());
}

} // namespace pelorin
