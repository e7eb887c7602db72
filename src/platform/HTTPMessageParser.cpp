/*
 * Drives llhttp, which reports what it reads through callbacks; these collect the head, pass body
 * pieces on and pause llhttp where the caller must act. parse() feeds it bytes in a loop and turns
 * the pauses and the flags set by the callbacks into a Stop and a count of bytes read. A pause
 * outlasts the call: the next parse() resumes llhttp before anything else is read. Once failed_ is
 * set, neither parse() nor finish() reaches llhttp again.
 */
#include "platform/HTTPMessageParser.h"

#include <llhttp.h>

#include <algorithm>

namespace pelorin {

struct HTTPMessageParser::State {
    llhttp_t parser;
    llhttp_settings_t settings;
};

struct HTTPMessageParser::Callbacks {
    // The constructor stores `this` in data, so the object must stay at one address; its deleted
    // copy operations see to that.
    static HTTPMessageParser& self(llhttp_t* p) { return *static_cast<HTTPMessageParser*>(p->data); }

    static void finishHeader(HTTPMessageParser& h) {
        // With nothing collected no header is added, as for a head without headers. The strings
        // are cleared after the move because a moved-from string may hold anything.
        if (!h.headerField_.empty() || h.inHeaderValue_)
            h.head_.headers.emplace_back(std::move(h.headerField_), std::move(h.headerValue_));
        h.headerField_.clear();
        h.headerValue_.clear();
        h.inHeaderValue_ = false;
    }

    static int onMessageBegin(llhttp_t* p) {
        auto& h = self(p);
        // Also drops the head of an interim answer, so that head_ describes the response after it.
        h.head_ = Head{};
        // Enough for what browsers send, without growing on the way.
        h.head_.headers.reserve(16);
        h.headerField_.clear();
        h.headerValue_.clear();
        h.inHeaderValue_ = false;
        h.inMessage_ = true;
        h.headComplete_ = false;
        return 0;
    }
    static int onUrl(llhttp_t* p, const char* at, size_t length) {
        self(p).head_.target.append(at, length);
        return 0;
    }
    static int onHeaderField(llhttp_t* p, const char* at, size_t length) {
        auto& h = self(p);
        // llhttp may hand out a name or a value in pieces, such as "Ho" and "st". A name piece
        // that comes after a value therefore starts a new header, while one after another name
        // piece continues that name.
        if (h.inHeaderValue_) finishHeader(h);
        h.headerField_.append(at, length);
        return 0;
    }
    static int onHeaderValue(llhttp_t* p, const char* at, size_t length) {
        auto& h = self(p);
        h.inHeaderValue_ = true;
        h.headerValue_.append(at, length);
        return 0;
    }
    static int onHeadersComplete(llhttp_t* p) {
        auto& h = self(p);
        // The last header has no name after it to finish it, so it is added here.
        finishHeader(h);
        if (h.kind_ == Kind::request)
            h.head_.method = llhttp_method_name(static_cast<llhttp_method_t>(llhttp_get_method(p)));
        else
            h.head_.status = llhttp_get_status_code(p);
        h.head_.versionMajor = llhttp_get_http_major(p);
        h.head_.versionMinor = llhttp_get_http_minor(p);
        // The length is taken before any of the body is read. A response whose body runs until the
        // close has neither flag and gets 0 as well.
        if (p->flags & F_CHUNKED)
            h.head_.bodyLength.reset();
        else
            h.head_.bodyLength = (p->flags & F_CONTENT_LENGTH) ? p->content_length : 0;
        h.headComplete_ = true;
        // A HEAD answer has no body whatever its Content-Length says.
        if (h.kind_ == Kind::response && h.options_.answersHEAD && h.head_.status >= 200) return 1;
        if (!h.options_.stopAtHeads) return 0;
        // Stop here so that the head is judged before any body is read.
        h.stoppedAtHead_ = true;
        return HPE_PAUSED;
    }
    static int onBody(llhttp_t* p, const char* at, size_t length) {
        auto& h = self(p);
        if (h.bodyHandler_ && !h.bodyHandler_(std::string_view(at, length))) return HPE_USER;
        return 0;
    }
    static int onMessageComplete(llhttp_t* p) {
        auto& h = self(p);
        h.inMessage_ = false;
        // Interim answers (1xx) are followed by the real one.
        if (h.kind_ == Kind::response && h.head_.status < 200) return 0;
        // Pausing here keeps llhttp from reading into a following message. The two answers are
        // asked for now, while llhttp still has this message's flags.
        h.ended_ = true;
        h.keepsAlive_ = llhttp_should_keep_alive(p) != 0;
        h.upgrade_ = llhttp_get_upgrade(p) != 0;
        return HPE_PAUSED;
    }
};

HTTPMessageParser::HTTPMessageParser(Kind kind, Options options)
    : state_(std::make_unique<State>()), kind_(kind), options_(options) {
    llhttp_settings_init(&state_->settings);
    state_->settings.on_message_begin = Callbacks::onMessageBegin;
    state_->settings.on_url = Callbacks::onUrl;
    state_->settings.on_header_field = Callbacks::onHeaderField;
    state_->settings.on_header_value = Callbacks::onHeaderValue;
    state_->settings.on_headers_complete = Callbacks::onHeadersComplete;
    state_->settings.on_body = Callbacks::onBody;
    state_->settings.on_message_complete = Callbacks::onMessageComplete;
    // llhttp_init clears the whole parser, so data is set after it. llhttp keeps the pointer to
    // the settings, which is why State holds both.
    llhttp_init(&state_->parser, kind == Kind::request ? HTTP_REQUEST : HTTP_RESPONSE, &state_->settings);
    state_->parser.data = this;
}

HTTPMessageParser::~HTTPMessageParser() = default;

void HTTPMessageParser::startNextMessage() {
    ended_ = false;
    headComplete_ = false;
    headBytes_ = 0;
}

HTTPMessageParser::Result HTTPMessageParser::parse(std::string_view bytes) {
    Result result;
    if (failed_) return result;
    // What follows an Upgrade request is another protocol's: never parsed.
    if (ended_ && upgrade_) {
        // The bytes count as read although nobody looked at them, so a caller's loop over its
        // input still ends.
        result.consumed = bytes.size();
        return result;
    }
    if (ended_) startNextMessage();
    llhttp_t* p = &state_->parser;
    // After a pause the parser gets one more run even without new bytes: a
    // message without a body ends only then.
    bool mustRun = false;
    if (paused_) {
        llhttp_resume(p);
        paused_ = false;
        mustRun = true;
    }
    static const char none = 0;
    while (!bytes.empty() || mustRun) {
        // An empty view may hold a null pointer; the empty run gets a real address, from which
        // `used` can be worked out below.
        const char* data = bytes.empty() ? &none : bytes.data();
        std::size_t chunk = bytes.size();
        // Noted before the run, since the run itself may complete the head.
        const bool inHead = !headComplete_;
        if (inHead) {
            if (headBytes_ >= options_.maximumHeadBytes) {
                failed_ = true;
                result.stop = Stop::headTooLarge;
                return result;
            }
            // With a limit of 256 and 250 bytes read, llhttp sees at most 6 more, however many
            // came. Body bytes cut off here are read on a later turn of the loop.
            chunk = std::min(chunk, options_.maximumHeadBytes - headBytes_);
        }
        const llhttp_errno_t err = llhttp_execute(p, data, chunk);
        mustRun = false;
        std::size_t used = chunk;
        // A response may switch protocols only in answer to a request that
        // asked to, which no caller sends.
        const bool switched = err == HPE_PAUSED_UPGRADE && kind_ == Kind::request;
        // The error position is where llhttp paused; what lies after it is left to the caller. A
        // response that switches protocols takes the error branch instead and counts as malformed.
        if (err == HPE_PAUSED || switched) {
            used = static_cast<std::size_t>(llhttp_get_error_pos(p) - data);
            if (err == HPE_PAUSED) {
                paused_ = true;
            } else {
                // paused_ stays false, since llhttp is not run again: the upgrade_ test at the top
                // takes all later input.
                ended_ = true;
                upgrade_ = true;
                keepsAlive_ = false;
            }
        } else if (err != HPE_OK) {
            failed_ = true;
            // consumed leaves out the chunk that failed.
            result.stop = err == HPE_USER ? Stop::refused : Stop::malformed;
            return result;
        }
        result.consumed += used;
        bytes.remove_prefix(used);
        if (inHead) headBytes_ += used;
        if (ended_) {
            result.stop = Stop::end;
            return result;
        }
        if (stoppedAtHead_) {
            stoppedAtHead_ = false;
            result.stop = Stop::head;
            return result;
        }
        // Fails as soon as the limit is used up, without waiting for another byte. A head that
        // ends exactly on the limit has headComplete_ set and passes.
        if (inHead && !headComplete_ && headBytes_ >= options_.maximumHeadBytes) {
            failed_ = true;
            result.stop = Stop::headTooLarge;
            return result;
        }
    }
    return result;
}

HTTPMessageParser::Result HTTPMessageParser::finish() {
    Result result;
    if (failed_ || ended_) return result;
    // When the close is a proper end for the body, llhttp calls onMessageComplete, which sets
    // ended_. In the middle of a head or of a counted body it reports an error instead, ended_
    // stays false and the caller gets needMore.
    llhttp_finish(&state_->parser);
    if (ended_) result.stop = Stop::end;
    return result;
}

std::string_view HTTPMessageParser::errorName() const {
    return llhttp_errno_name(llhttp_get_errno(&state_->parser));
}

}  // namespace pelorin
