#pragma once
// Why the browser-refreshing server could not start, in words for the user.
#include <stdexcept>
#include <string>

namespace pelorin {

class WebSocketServerError : public std::runtime_error {
  public:
    enum class Kind { bindFailed, tlsConfigurationFailed, alreadyRunning };

    static WebSocketServerError bindFailed(int port, const std::string& reason);
    static WebSocketServerError tlsConfigurationFailed(const std::string& reason);
    static WebSocketServerError alreadyRunning();

    Kind kind() const { return kind_; }

  private:
    WebSocketServerError(Kind kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}
    Kind kind_;
};

}  // namespace pelorin
