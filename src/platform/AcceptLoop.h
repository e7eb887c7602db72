#pragma once
// The accepting side of the application's servers, for the servers' own
// sources only (it brings in Asio). acceptEach() is the loop every server
// runs on its acceptors, over any kind of socket. The rest is the admission
// that the TCP servers share. Each keeps its own runtime record, derived
// from ConnectionRecord and holding an EventLoop named `loop` after what the
// connections use, and limits.maximumConnections and
// limits.maximumConnectionsPerAddress; these functions work on any such
// record. Connections are made as Connection(runtime, socket, admission) and
// have executor(), start() and closeNow(); they say through their Admission
// when they wait on their peer and release it when they close.
//
// When a new connection would pass either limit, the connection of the same
// address (or, for the overall limit, of any address) that has waited
// longest on its peer is closed to make room: one that has not finished its
// request, an idle keep-alive connection, a page that has not answered a
// ping. Only when every connection is busy for its peer is the new one
// turned away. So clients that open connections and never finish anything
// cannot lock out the browsers that do.
#include <boost/asio.hpp>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::acceptloop {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One connection's place among the open ones: the address it comes from and
// since when it has been waiting on its peer. The connection updates it on
// its own strand; the accept loop reads it when it must make room.
class Admission {
  public:
    using Clock = std::chrono::steady_clock;

    // Waiting from now: a new connection waits for its first request.
    explicit Admission(std::string address) : address_(std::move(address)) { waiting(); }

    const std::string& address() const { return address_; }

    // Waits on its peer from now on (for a request, the rest of one, an
    // answer to a ping), and may be closed to make room.
    void waiting() { since_.store(std::max<std::int64_t>(2, Clock::now().time_since_epoch().count())); }
    // Busy for its peer (answering it, or known to be alive): kept.
    void busy() { since_.store(0); }
    // On its way out: the first to be closed to make room.
    void closing() { since_.store(1); }
    // Since when it waits; 0 while busy.
    std::int64_t waitingSince() const { return since_.load(); }

    // Its slot is free (closed, or chosen to be closed); idempotent.
    void release() { released_.store(true); }
    bool released() const { return released_.load(); }

  private:
    std::string address_;
    std::atomic<std::int64_t> since_{0};
    std::atomic<bool> released_{false};
};

// The open connections and the port. A base of the runtime record, so that
// it outlives the event loop that connections may be left in.
template <class Connection>
struct ConnectionRecord {
    struct Entry {
        std::shared_ptr<Admission> admission;
        std::weak_ptr<Connection> connection;
    };
    std::atomic<bool> stopped{false};
    std::mutex connectionsMutex;
    std::vector<Entry> connections;  // under connectionsMutex
    int port = 0;
};

// The address that limits count by.
inline std::string addressOf(const tcp::socket& socket) {
    boost::system::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) return {};
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

// Decides whether a connection from `address` may be let in, under the
// record's lock, and picks the connection to close for it when one must go.
// False when the new one is to be turned away.
template <class Record>
bool admit(Record& record, const std::string& address, std::size_t maximumConnections,
           std::size_t maximumPerAddress, std::optional<typename Record::Entry>& evicted) {
    std::erase_if(record.connections, [](const auto& entry) { return entry.admission->released(); });
    std::size_t total = record.connections.size();
    std::size_t fromAddress = 0;
    for (const auto& entry : record.connections)
        if (entry.admission->address() == address) ++fromAddress;
    const bool addressFull = fromAddress >= maximumPerAddress;
    if (!addressFull && total < maximumConnections) return true;
    // The one that has waited longest on its peer: of the same address when
    // that address is at its limit, of all otherwise.
    typename Record::Entry* oldest = nullptr;
    std::int64_t oldestSince = 0;
    for (auto& entry : record.connections) {
        const std::int64_t since = entry.admission->waitingSince();
        if (since == 0 || (addressFull && entry.admission->address() != address)) continue;
        if (!oldest || since < oldestSince) {
            oldest = &entry;
            oldestSince = since;
        }
    }
    if (!oldest) return false;
    oldest->admission->release();
    evicted = *oldest;
    return true;
}

// The event loop, the acceptor and the loop's threads: one context per
// thread, each run by its thread alone, and every connection placed on one
// of them in turn for its whole life, so that its handlers never change
// threads and no thread wakes another to run them. The runtime record
// declares it after what the connections use, so that connections left in
// the loop's queue go first.
struct EventLoop {
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptPause;
    std::vector<std::thread> threads;
    std::size_t nextContext = 0;  // on the acceptor's strand

    explicit EventLoop(int threadCount) {
        for (int i = 0; i < std::max(1, threadCount); ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    }
    asio::io_context& first() { return *contexts.front(); }
    // The context the next accepted connection lives on.
    asio::io_context& next() { return *contexts[nextContext++ % contexts.size()]; }
};

// Opens, binds and listens; the acceptor, its pause timer and stop()'s
// closing share one strand. Gives the error of the step that failed.
template <class Runtime>
boost::system::error_code listen(Runtime& runtime, const std::string& bindAddress, int port, int backlog) {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(bindAddress, ec);
    if (ec) return ec;
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    runtime.loop.acceptor = std::make_unique<tcp::acceptor>(asio::make_strand(runtime.loop.first()));
    runtime.loop.acceptPause = std::make_unique<asio::steady_timer>(runtime.loop.acceptor->get_executor());
    runtime.loop.acceptor->open(endpoint.protocol(), ec);
    if (!ec) ::fcntl(runtime.loop.acceptor->native_handle(), F_SETFD, FD_CLOEXEC);  // no child inherits the port
    if (!ec) runtime.loop.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) runtime.loop.acceptor->bind(endpoint, ec);
    if (!ec) runtime.loop.acceptor->listen(backlog, ec);
    if (ec) return ec;
    runtime.port = runtime.loop.acceptor->local_endpoint(ec).port();
    return ec;
}

// Accepts connections on `acceptor` until it closes and hands each to
// `take`, which owns it from then on. A failed accept (out of descriptors or
// memory: the connection stays in the backlog, and accepting again at once
// would fail at once, for ever) waits `pauseFor` on `pause` instead of
// spinning; the pause runs on the acceptor's executor, where the acceptor is
// closed. Each socket is made on the executor `executorFor()` gives, called
// on the acceptor's executor.
template <class Acceptor, class ExecutorFor, class Take>
void acceptEachOn(Acceptor& acceptor, ExecutorFor executorFor, asio::steady_timer& pause,
                  std::chrono::milliseconds pauseFor, Take take) {
    using Socket = typename Acceptor::protocol_type::socket;
    auto socketExecutor = executorFor();
    acceptor.async_accept(socketExecutor, [&acceptor, executorFor = std::move(executorFor), &pause, pauseFor,
                                           take = std::move(take)](const boost::system::error_code& ec,
                                                                   Socket socket) mutable {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) {
            pause.expires_after(pauseFor);
            pause.async_wait([&acceptor, executorFor = std::move(executorFor), &pause, pauseFor,
                              take = std::move(take)](const boost::system::error_code& waited) mutable {
                if (waited || !acceptor.is_open()) return;
                acceptEachOn(acceptor, std::move(executorFor), pause, pauseFor, std::move(take));
            });
            return;
        }
        take(std::move(socket));
        acceptEachOn(acceptor, std::move(executorFor), pause, pauseFor, std::move(take));
    });
}

// acceptEachOn() with every socket made on `socketExecutor`.
template <class Acceptor, class Executor, class Take>
void acceptEach(Acceptor& acceptor, Executor socketExecutor, asio::steady_timer& pause,
                std::chrono::milliseconds pauseFor, Take take) {
    acceptEachOn(
        acceptor, [socketExecutor] { return socketExecutor; }, pause, pauseFor, std::move(take));
}

// Accepts connections until the acceptor closes. A connection over the
// limits makes room or is closed at once.
template <class Connection, class Runtime>
void accept(Runtime& runtime) {
    acceptEachOn(*runtime.loop.acceptor, [&runtime] { return runtime.loop.next().get_executor(); },
               *runtime.loop.acceptPause, std::chrono::milliseconds(50), [&runtime](tcp::socket socket) {
                   std::shared_ptr<Connection> connection;
                   std::optional<typename Runtime::Entry> evicted;
                   {
                       // Registered under the lock that stop() takes, so that
                       // every connection either is closed by stop() or never
                       // starts.
                       std::lock_guard lock(runtime.connectionsMutex);
                       if (runtime.stopped.load()) return;
                       std::string address = addressOf(socket);
                       if (!admit(runtime, address, runtime.limits.maximumConnections,
                                  runtime.limits.maximumConnectionsPerAddress, evicted)) {
                           // Full, and nobody waiting on a peer to make room for it.
                           boost::system::error_code ignored;
                           socket.close(ignored);
                           return;
                       }
                       auto admission = std::make_shared<Admission>(std::move(address));
                       connection = std::make_shared<Connection>(runtime, std::move(socket), admission);
                       runtime.connections.push_back({std::move(admission), connection});
                   }
                   if (evicted) {
                       if (auto victim = evicted->connection.lock())
                           asio::post(victim->executor(), [victim] { victim->closeNow(); });
                   }
                   asio::dispatch(connection->executor(), [connection] { connection->start(); });
               });
}

// Starts accepting and runs each of the event loop's contexts on a thread of
// its own.
template <class Connection, class Runtime>
void run(Runtime& runtime) {
    for (auto& context : runtime.loop.contexts) runtime.loop.work.push_back(asio::make_work_guard(*context));
    accept<Connection>(runtime);
    for (auto& context : runtime.loop.contexts)
        runtime.loop.threads.emplace_back([io = context.get()] { io->run(); });
}

// Closes the acceptor and every open connection; nothing new starts after.
template <class Runtime>
void closeAll(Runtime& runtime) {
    asio::post(runtime.loop.acceptor->get_executor(), [runtime = &runtime] {
        boost::system::error_code ignored;
        runtime->loop.acceptor->close(ignored);
        runtime->loop.acceptPause->cancel();
    });
    std::lock_guard lock(runtime.connectionsMutex);
    runtime.stopped = true;
    for (auto& entry : runtime.connections)
        if (auto connection = entry.connection.lock())
            asio::post(connection->executor(), [connection] { connection->closeNow(); });
    runtime.connections.clear();
}

// Lets the event loop run out and waits for its threads.
template <class Runtime>
void join(Runtime& runtime) {
    runtime.loop.work.clear();
    for (auto& thread : runtime.loop.threads)
        if (thread.joinable()) thread.join();
    runtime.loop.acceptPause.reset();
    runtime.loop.acceptor.reset();
}

}  // namespace pelorin::acceptloop
