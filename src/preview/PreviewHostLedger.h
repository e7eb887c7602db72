#pragma once
// The host names under which browsers reached the preview server during one
// run of the servers, taken from the Host header of every request. Pages of
// these hosts may open the refresh WebSocket and are the only origins that
// cross-origin answers name. Grows to at most maximumHostCount hosts; safe
// on any thread.
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace pelorin {

class PreviewHostLedger {
  public:
    static constexpr std::size_t maximumHostCount = 256;

    // Records the host of a Host header value (lower case, without the port).
    void record(const std::optional<std::string>& hostHeader);
    bool contains(std::string_view host) const;
    std::size_t size() const;

    // The Origin header value itself when it is an http or https origin whose
    // host was recorded; absent otherwise ("null", other schemes, paths).
    std::optional<std::string> allowedOrigin(std::string_view origin) const;

    // "host", "host:port", "[v6]" or "[v6]:port" into host and port; the
    // default port when none is given; absent when malformed.
    static std::optional<std::pair<std::string, int>> split(std::string_view authority, int defaultPort);

  private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> hosts_;
};

}  // namespace pelorin
