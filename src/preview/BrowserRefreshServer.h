#pragma once
// The refresh service as the rest of the application sees it: a
// WebSocketServer that speaks the command vocabulary of the page script.
// Commands go to every connected page as one binary frame each; a page's
// browser-sync message (a JSON object whose "c" is "BS") is relayed,
// byte for byte, to every other page.
#include "preview/BrowserCommand.h"
#include "preview/WebSocketServer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace pelorin {

class BrowserRefreshServer {
  public:
    static constexpr int defaultPort = 5758;

    BrowserRefreshServer();
    ~BrowserRefreshServer();
    BrowserRefreshServer(const BrowserRefreshServer&) = delete;
    BrowserRefreshServer& operator=(const BrowserRefreshServer&) = delete;

    // Throws WebSocketServerError.
    void start(int port, const std::optional<PreviewServer::TLSMaterial>& material,
               const std::string& bindAddress = "0.0.0.0");
    void stop();
    std::optional<int> port() const;
    std::size_t clientCount() const;

    void updateOriginPolicy(WebSocketServer::OriginPolicy policy);
    // Serialises the command and sends it to every connected page; a command
    // that cannot be serialised is reported on the standard output and
    // dropped. Callable from any thread.
    void pushBrowserCommandToAllClients(const BrowserCommand& command);

    // The wrapped server, for its limits.
    WebSocketServer& server() { return *server_; }

  private:
    static void forward(WebSocketServer& server, const std::string& bytes, WebSocketServer::ClientID from);
    std::unique_ptr<WebSocketServer> server_;
};

}  // namespace pelorin
