#pragma once
// The host names under which browsers reached the preview server during one
// run of the servers, taken from the Host header of every request. Pages of
// these hosts may open the refresh WebSocket and are the only origins that
// cross-origin answers name. Grows to at most maximumHostCount hosts; safe
// on any thread.
//
// Only hosts that name this computer are answered, and so recorded: an IP
// address, a loopback name ("localhost", names under ".localhost"), or this
// computer's own host name and ".local" name. A name that anybody's DNS
// could point at this computer (DNS rebinding) would otherwise let any web
// page the user visits read the whole preview.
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

    // `computerNames`: this computer's own names, any case.
    explicit PreviewHostLedger(const std::set<std::string>& computerNames = thisComputerNames());

    // Records the host of a Host header value (lower case, without the
    // port). False, with nothing recorded, when the host names another
    // computer and must not be answered; true otherwise (also without a
    // header, and when the ledger is full).
    bool record(const std::optional<std::string>& hostHeader);
    bool contains(std::string_view host) const;
    std::size_t size() const;

    // Whether a lower-case host (an IPv6 address without brackets) names
    // this computer.
    bool answers(std::string_view host) const;

    // The Origin header value itself when it is an http or https origin whose
    // host was recorded; absent otherwise ("null", other schemes, paths).
    std::optional<std::string> allowedOrigin(std::string_view origin) const;

    // "host", "host:port", "[v6]" or "[v6]:port" into host and port; the
    // default port when none is given; absent when malformed.
    static std::optional<std::pair<std::string, int>> split(std::string_view authority, int defaultPort);

    // The system's host name, its first label when it has several, and the
    // first label with ".local"; lower case.
    static std::set<std::string> thisComputerNames();
    static std::set<std::string> computerNamesFor(std::string_view hostName);

  private:
    const std::set<std::string, std::less<>> computerNames_;
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> hosts_;
};

}  // namespace pelorin
