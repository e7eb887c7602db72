#pragma once
// The accepting side that the preview server and the refresh WebSocket
// server share. Each keeps its own runtime record; these functions work on
// any record with these members:
//   io (asio::io_context), work (optional work guard), acceptor and
//   acceptPause (unique_ptrs), threads, stopped, connectionCount,
//   connectionsMutex, connections (weak_ptrs), port, limits.maximumConnections.
// Connections are made as Connection(runtime, socket) and have executor(),
// start() and closeNow().
#include <boost/asio.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelorin::acceptloop {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Opens, binds and listens; the acceptor, its pause timer and stop()'s
// closing share one strand. Gives the error of the step that failed.
template <class Runtime>
boost::system::error_code listen(Runtime& runtime, const std::string& bindAddress, int port, int backlog) {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(bindAddress, ec);
    if (ec) return ec;
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    runtime.acceptor = std::make_unique<tcp::acceptor>(asio::make_strand(runtime.io));
    runtime.acceptPause = std::make_unique<asio::steady_timer>(runtime.acceptor->get_executor());
    runtime.acceptor->open(endpoint.protocol(), ec);
    if (!ec) runtime.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) runtime.acceptor->bind(endpoint, ec);
    if (!ec) runtime.acceptor->listen(backlog, ec);
    if (ec) return ec;
    runtime.port = runtime.acceptor->local_endpoint(ec).port();
    return ec;
}

// Accepts connections until the acceptor closes. A failed accept (out of
// descriptors, for example) pauses the loop instead of spinning on it;
// connections above the limit are closed at once.
template <class Connection, class Runtime>
void accept(Runtime& runtime) {
    runtime.acceptor->async_accept(
        asio::make_strand(runtime.io), [&runtime](const boost::system::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !runtime.acceptor->is_open()) return;
            if (ec) {
                runtime.acceptPause->expires_after(std::chrono::milliseconds(50));
                runtime.acceptPause->async_wait([&runtime](const boost::system::error_code& waited) {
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
    runtime.work.emplace(runtime.io.get_executor());
    accept<Connection>(runtime);
    for (int i = 0; i < threads; ++i) runtime.threads.emplace_back([io = &runtime.io] { io->run(); });
}

// Closes the acceptor and every open connection; nothing new starts after.
template <class Runtime>
void closeAll(Runtime& runtime) {
    asio::post(runtime.acceptor->get_executor(), [runtime = &runtime] {
        boost::system::error_code ignored;
        runtime->acceptor->close(ignored);
        runtime->acceptPause->cancel();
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
    runtime.work.reset();
    for (auto& thread : runtime.threads)
        if (thread.joinable()) thread.join();
    runtime.acceptPause.reset();
    runtime.acceptor.reset();
}

}  // namespace pelorin::acceptloop
