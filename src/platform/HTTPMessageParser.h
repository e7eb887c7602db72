#pragma once
// Reads HTTP/1.x messages, requests or responses, from bytes as they
// arrive, without any I/O. parse() reads until the next thing its caller
// must act on (the end of a message; with stopAtHeads, also each complete
// head before any byte of its body) and says how many bytes it read; the
// rest waits for the next call. Body bytes go to the body handler as they
// are read, so that a caller decides what to keep.
//
// The head (start line and headers) may be at most maximumHeadBytes long.
// After a CONNECT or Upgrade message what follows is another protocol's:
// parse() reads nothing more. Interim responses (1xx) are skipped: the
// response that follows them is the one handed out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelorin {

class HTTPMessageParser {
  public:
    enum class Kind { request, response };
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Head {
        std::string method;  // of a request: in capitals
        std::string target;  // of a request: as received
        int status = 0;      // of a response
        int versionMajor = 1;
        int versionMinor = 1;
        Headers headers;  // in the order received
        // The body's length as the head gives it (0 without one); none for
        // a chunked body.
        std::optional<std::uint64_t> bodyLength = 0;
    };

    struct Options {
        std::size_t maximumHeadBytes = 65536;
        // parse() stops at each complete head (Stop::head) before reading
        // any of its body.
        bool stopAtHeads = false;
        // The responses read answer a HEAD request: none has a body,
        // whatever its head says.
        bool answersHEAD = false;
    };

    enum class Stop {
        needMore,      // every byte given was read
        head,          // the head is complete; its body is read from the next call
        end,           // the message is complete
        headTooLarge,  // no complete head within maximumHeadBytes
        refused,       // the body handler refused a piece
        malformed,     // the bytes are not a message of this kind
    };
    struct Result {
        Stop stop = Stop::needMore;
        std::size_t consumed = 0;  // bytes of the input read
    };

    // Takes each piece of a body as it is read; false stops the message
    // with Stop::refused.
    using BodyHandler = std::function<bool(std::string_view)>;

    HTTPMessageParser(Kind kind, Options options);
    ~HTTPMessageParser();
    HTTPMessageParser(const HTTPMessageParser&) = delete;
    HTTPMessageParser& operator=(const HTTPMessageParser&) = delete;

    void setBodyHandler(BodyHandler handler) { bodyHandler_ = std::move(handler); }

    // Reads from `bytes`. After `head` or `end` the next call goes on (with
    // the unread bytes, or none: a message without a body ends only then);
    // after `end` it starts on the next message. After headTooLarge,
    // refused or malformed nothing more is read.
    Result parse(std::string_view bytes);
    // The peer closed its side: ends a message whose body runs until the
    // close (Stop::end); anything else stays as it is (Stop::needMore).
    Result finish();

    // The current message's head, complete once isHeadComplete().
    const Head& head() const { return head_; }
    Head takeHead() { return std::exchange(head_, Head{}); }
    // Some byte of a message that has not ended has been read.
    bool isInMessage() const { return inMessage_; }
    bool isHeadComplete() const { return headComplete_; }
    // Of the message that ended: whether the connection may carry another
    // one, and whether it switched to another protocol (CONNECT, Upgrade).
    bool keepsAlive() const { return keepsAlive_; }
    bool isUpgrade() const { return upgrade_; }
    // The parser's name for what made the bytes malformed.
    std::string_view errorName() const;

  private:
    struct State;
    struct Callbacks;
    void startNextMessage();

    std::unique_ptr<State> state_;
    Kind kind_;
    Options options_;
    BodyHandler bodyHandler_;
    Head head_;
    std::string headerField_;
    std::string headerValue_;
    bool inHeaderValue_ = false;
    std::size_t headBytes_ = 0;
    bool inMessage_ = false;
    bool headComplete_ = false;
    bool stoppedAtHead_ = false;
    bool ended_ = false;
    bool keepsAlive_ = true;
    bool upgrade_ = false;
    bool paused_ = false;
    bool failed_ = false;
};

}  // namespace pelorin
