/*
 * Wraps a WebSocketServer so that the application pushes commands while pages relay messages to
 * one another. Outgoing commands are turned into JSON once and the same bytes go to all clients.
 * Incoming messages arrive through the handler that the constructor installs and end in forward(),
 * which relays, ignores or reports them. Starting, stopping and the origin policy pass straight
 * through to the wrapped server.
 */
#include "preview/BrowserRefreshServer.h"

#include "platform/Json.h"
#include "platform/Utf8.h"

#include <iostream>

namespace pelorin {

BrowserRefreshServer::BrowserRefreshServer() : server_(std::make_unique<WebSocketServer>()) {
    // The server stops (joining its threads, the only callers of the handler)
    // before it is destroyed, so the handler may use it directly.
    WebSocketServer* server = server_.get();
    // forward() is static, so the handler needs the server pointer alone and not this object. It
    // is installed here, before start() can be called, so the first client message already finds
    // it.
    server_->onMessage([server](const std::string& bytes, WebSocketServer::ClientID from) {
        forward(*server, bytes, from);
    });
}

BrowserRefreshServer::~BrowserRefreshServer() = default;

void BrowserRefreshServer::start(int port, const std::optional<PreviewServer::TLSMaterial>& material,
                                 const std::string& bindAddress) {
    server_->start(port, material, bindAddress);
}

void BrowserRefreshServer::stop() { server_->stop(); }

std::optional<int> BrowserRefreshServer::port() const { return server_->port(); }

std::size_t BrowserRefreshServer::clientCount() const { return server_->clientCount(); }

void BrowserRefreshServer::updateOriginPolicy(WebSocketServer::OriginPolicy policy) {
    server_->updateOriginPolicy(std::move(policy));
}

void BrowserRefreshServer::pushBrowserCommandToAllClients(const BrowserCommand& command) {
    std::string bytes;
    try {
        // Serialising comes before any sending, so a command that fails here reaches no page, and
        // the caller sees no exception.
        bytes = command.jsonData();
    } catch (const std::exception&) {
        std::cout << "A request to issue a browserRefreshCommand was received, but the command could not be "
                     "serialized to JSON."
                  << std::endl;
        return;
    }
    server_->pushBinaryData(bytes);
}

void BrowserRefreshServer::forward(WebSocketServer& server, const std::string& bytes,
                                   WebSocketServer::ClientID from) {
    auto parsed = parseJson(bytes);
    // JSON that is a bare number or string is reported like text that does not parse; only an
    // object or an array gets past this point.
    if (!parsed || !(parsed->isDictionary() || parsed->isArray())) {
        // Reported in a bounded form: a page may send up to a megabyte.
        constexpr std::size_t shown = 1000;
        // Validity is tested on the whole message first, so an invalid result after the cut can
        // only come from a character split at byte 1000. If a two-byte character starts at the
        // last kept byte, the loop below drops that byte and 999 remain.
        std::string text = isValidUtf8(bytes) ? bytes.substr(0, shown) : "[Cannot convert to String]";
        while (!text.empty() && !isValidUtf8(text)) text.pop_back();  // a cut sequence
        // Tests the message and not the shown text, so the placeholder for undecodable bytes never
        // gets the dots.
        if (isValidUtf8(bytes) && bytes.size() > shown) text += "...";
        // One line of output, whatever the page sent.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        std::cout << "Invalid client message received from " << from.description()
                  << ". Unable to parse as JSON. String value of message payload: " << text << std::endl;
        return;
    }
    // An array gives no dictionary, so it is dropped here without a report, as is an empty object.
    const auto* object = parsed->dictionaryPtr();
    if (!object || object->empty()) return;
    const Value* code = parsed->find("c");
    // The code must be a string and match exactly: both {"c":"bs"} and {"c":["BS"]} end here.
    if (!code || !code->stringPtr() || *code->stringPtr() != "BS") return;
    // Sends the bytes as received instead of writing the parsed value out again, which keeps the
    // page's own spacing and key order. Passing the sender leaves it out, so a page does not get
    // its own event back.
    server.pushBinaryData(bytes, from);
}

}  // namespace pelorin
