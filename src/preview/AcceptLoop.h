#pragma once
// The accepting side that the preview server and the refresh WebSocket
// server share. Each keeps its own runtime record, derived from
// ConnectionRecord and holding an EventLoop named `loop` after what the
// connections use, and limits.maximumConnections; these functions work on
// any such record. Connections are made as Connection(runtime, socket) and
// have executor(), start() and closeNow().
#include <boost/asio.hpp>
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::acceptloop {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The open connections and the port. A base of the runtime record, so that
// it outlives the event loop that connections may be left in.
template <class Connection>
struct ConnectionRecord {
    std::atomic<bool> stopped{false};
    std::atomic<std::size_t> connectionCount{0};
    std::mutex connectionsMutex;
    std::vector<std::weak_ptr<Connection>> connections;
    int port = 0;
};

// The event loop, the acceptor and the loop's threads. The runtime record
// declares it after what the connections use, so that connections left in
// the loop's queue go first.
struct EventLoop {
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptPause;
    std::vector<std::thread> threads;

    explicit EventLoop(int threadCount) : io(threadCount) {}
};

// Opens, binds and listens; the acceptor, its pause timer and stop()'s
// closing share one strand. Gives the error of the step that failed.
template <class Runtime>
boost::system::error_code listen(Runtime& runtime, const std::string& bindAddress, int port, int backlog) {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(bindAddress, ec);
    if (ec) return ec;
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    runtime.loop.acceptor = std::make_unique<tcp::acceptor>(asio::make_strand(runtime.loop.io));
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

// Accepts connections until the acceptor closes. A failed accept (out of
// descriptors, for example) pauses the loop instead of spinning on it;
// connections above the limit are closed at once.
template <class Connection, class Runtime>
void accept(Runtime& runtime) {
    runtime.loop.acceptor->async_accept(
        asio::make_strand(runtime.loop.io),
        [&runtime](const boost::system::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !runtime.loop.acceptor->is_open()) return;
            if (ec) {
                runtime.loop.acceptPause->expires_after(std::chrono::milliseconds(50));
                runtime.loop.acceptPause->async_wait([&runtime](const boost::system::error_code& waited) {
                    if (!waited && !runtime.stopped.load()) accept<Connection>(runtime);
                });
                return;
            }
            std::shared_ptr<Connection> connection;
            {
                // Registered under the lock that stop() takes, so that every
                // connection either is closed by stop() or never starts.
                std::lock_guard lock(runtime.connectionsMutex);
                if (runtime.stopped.load()) return;
                if (runtime.connectionCount.load() < runtime.limits.maximumConnections) {
                    runtime.connectionCount.fetch_add(1);
                    connection = std::make_shared<Connection>(runtime, std::move(socket));
                    std::erase_if(runtime.connections, [](const auto& w) { return w.expired(); });
                    runtime.connections.push_back(connection);
                }
            }
            if (connection) {
                asio::dispatch(connection->executor(), [connection] { connection->start(); });
            } else {
                boost::system::error_code ignored;
                socket.close(ignored);
            }
            accept<Connection>(runtime);
        });
}

// Starts accepting and runs the event loop on `threads` threads of its own.
template <class Connection, class Runtime>
void run(Runtime& runtime, int threads) {
    runtime.loop.work.emplace(runtime.loop.io.get_executor());
    accept<Connection>(runtime);
    for (int i = 0; i < threads; ++i)
        runtime.loop.threads.emplace_back([io = &runtime.loop.io] { io->run(); });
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
    for (auto& weak : runtime.connections)
        if (auto connection = weak.lock()) asio::post(connection->executor(), [connection] { connection->closeNow(); });
    runtime.connections.clear();
}

// Lets the event loop run out and waits for its threads.
template <class Runtime>
void join(Runtime& runtime) {
    runtime.loop.work.reset();
    for (auto& thread : runtime.loop.threads)
        if (thread.joinable()) thread.join();
    runtime.loop.acceptPause.reset();
    runtime.loop.acceptor.reset();
}

}  // namespace pelorin::acceptloop
