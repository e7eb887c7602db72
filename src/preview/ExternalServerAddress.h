#pragma once
// A project's External Server Address, parsed and normalised: scheme "http"
// or "https", a host, a port and a base path (empty or beginning with "/",
// without a trailing "/"). Parsing never fails: what cannot be read falls
// back to "http", "localhost" and the scheme's default port.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

struct ExternalServerAddress {
    static constexpr std::string_view fallbackHost = "localhost";
    static constexpr std::string_view fallbackScheme = "http";

    std::string scheme = "http";
    std::string host = "localhost";  // an IPv6 literal keeps its brackets
    int port = 80;
    std::string path;  // percent-encoded

    ExternalServerAddress() = default;
    explicit ExternalServerAddress(const std::optional<std::string>& rawAddress);

    bool usesDefaultPortForScheme() const { return port == (scheme == "https" ? 443 : 80); }
    std::string hostPlusPort() const { return host + ":" + std::to_string(port); }
    std::string addressWithPort() const { return scheme + "://" + hostPlusPort() + path; }
    std::string schemelessAddressWithPort() const { return hostPlusPort() + path; }
    std::string schemelessAddressWithoutPort() const { return host + path; }
    // The origin: scheme and host, with the port unless it is the default.
    std::string origin() const {
        return usesDefaultPortForScheme() ? scheme + "://" + host : scheme + "://" + hostPlusPort();
    }
    // The Host header value for requests to this server.
    std::string hostHeader() const { return usesDefaultPortForScheme() ? host : hostPlusPort(); }

    friend bool operator==(const ExternalServerAddress&, const ExternalServerAddress&) = default;
};

}  // namespace pelorin
