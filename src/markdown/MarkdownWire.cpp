/*
 * Moves length-prefixed frames over a stream socket, where a single send or recv may carry only
 * part of what was asked for. readFrame fetches the four length bytes and then the payload through
 * readExactly, which loops until it has the full count. Both reads share one deadline, so it
 * bounds the whole frame and not each part. After a status other than ok the stream may stand in
 * the middle of a frame, so the next bytes can't be taken for a header.
 */
#include "markdown/MarkdownWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pelorin {

namespace {

MarkdownWire::Status readExactly(int fd, char* into, std::size_t size,
                                 const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    std::size_t done = 0;
    while (done < size) {
        int wait = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return MarkdownWire::Status::timedOut;
            // The cast above drops the fraction, so one is added to keep poll from waking just
            // short of the deadline: 5.7 ms left counts as 5 and waits 6. The one-hour cap keeps
            // the value within an int; a later deadline just takes more turns of the loop.
            wait = static_cast<int>(std::min<long long>(left.count() + 1, 1000LL * 60 * 60));
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return MarkdownWire::Status::failed;
        }
        if (ready == 0) continue;  // the deadline is checked above
        const ssize_t n = ::recv(fd, into + done, size - done, 0);
        if (n == 0) return MarkdownWire::Status::closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == ECONNRESET) return MarkdownWire::Status::closed;
            return MarkdownWire::Status::failed;
        }
        done += static_cast<std::size_t>(n);
    }
    return MarkdownWire::Status::ok;
}

}  // namespace

MarkdownWire::Status MarkdownWire::writeFrame(int fd, const std::string& payload) {
    if (payload.size() > maximumFrameSize) return Status::failed;
    const auto size = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(payload.size() + 4);
    // Highest byte first: a payload of 258 bytes is announced as 00 00 01 02.
    frame.push_back(static_cast<char>((size >> 24) & 0xff));
    frame.push_back(static_cast<char>((size >> 16) & 0xff));
    frame.push_back(static_cast<char>((size >> 8) & 0xff));
    frame.push_back(static_cast<char>(size & 0xff));
    frame += payload;
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == EPIPE || errno == ECONNRESET) return Status::closed;
            return Status::failed;
        }
        done += static_cast<std::size_t>(n);
    }
    return Status::ok;
}

MarkdownWire::Status MarkdownWire::readFrame(int fd, std::string& payload,
                                             std::optional<std::chrono::steady_clock::time_point> deadline) {
    unsigned char header[4];
    Status status = readExactly(fd, reinterpret_cast<char*>(header), 4, deadline);
    if (status != Status::ok) return status;
    const std::uint32_t size = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                               (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
    // Checked before the buffer is sized, since four length bytes can announce almost 4 GiB.
    if (size > maximumFrameSize) return Status::failed;
    payload.assign(size, '\0');
    // A length of zero is a valid frame with an empty payload.
    return size ? readExactly(fd, payload.data(), size, deadline) : Status::ok;
}

}  // namespace pelorin
