#pragma once
// What a connection of the preview server and of the refresh WebSocket
// server holds from the moment it is accepted to its close: the socket, the
// TLS stream over it once the client has asked for one, the read buffer, the
// place among the open connections (released when the connection goes) and
// whether it is closed. For the servers' own sources only (it brings in
// Asio). `Derived` is the connection; it has closeNow(), which ends it at
// once and calls closeSocket().
#include "platform/AcceptLoop.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <array>
#include <memory>
#include <utility>

namespace pelorin {

template <class Derived>
class AcceptedStream : public std::enable_shared_from_this<Derived> {
  public:
    using tcp = boost::asio::ip::tcp;

    ~AcceptedStream() { admission_->release(); }

    boost::asio::any_io_executor executor() { return socket_.get_executor(); }

  protected:
    AcceptedStream(tcp::socket socket, std::shared_ptr<acceptloop::Admission> admission)
        : admission_(std::move(admission)), socket_(std::move(socket)) {}

    // Reads what is there into the buffer, through TLS when it is on.
    template <typename Handler>
    void readSome(Handler&& handler) {
        if (tls_)
            tls_->async_read_some(boost::asio::buffer(buffer_), std::forward<Handler>(handler));
        else
            socket_.async_read_some(boost::asio::buffer(buffer_), std::forward<Handler>(handler));
    }

    // Writes all of `buffers`, through TLS when it is on.
    template <typename Buffers, typename Handler>
    void writeStream(const Buffers& buffers, Handler&& handler) {
        if (tls_)
            boost::asio::async_write(*tls_, buffers, std::forward<Handler>(handler));
        else
            boost::asio::async_write(socket_, buffers, std::forward<Handler>(handler));
    }

    // Reads and drops what the peer still sends until it stops or the
    // connection closes.
    void drain() {
        socket_.async_read_some(boost::asio::buffer(buffer_), [self = this->shared_from_this()](
                                                                  const boost::system::error_code& ec, std::size_t) {
            if (self->closed_) return;
            if (ec) return self->closeNow();
            self->drain();
        });
    }

    // The orderly end of the socket: both directions shut down, then closed.
    void closeSocket() {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    std::shared_ptr<acceptloop::Admission> admission_;
    tcp::socket socket_;
    std::unique_ptr<boost::asio::ssl::stream<tcp::socket&>> tls_;
    std::array<char, 16384> buffer_{};
    bool closed_ = false;
};

}  // namespace pelorin
