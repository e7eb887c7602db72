#include "preview/PreviewHostLedger.h"

#include "platform/AsciiCase.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <array>

namespace pelorin {

namespace {

std::optional<int> decimalPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return std::nullopt;
    return value;
}

// Four decimal parts from 0 to 255, as browsers write an IPv4 host.
bool isIPv4Address(std::string_view host) {
    int parts = 0;
    while (true) {
        auto dot = host.find('.');
        std::string_view part = host.substr(0, dot);
        if (part.empty() || part.size() > 3 || ++parts > 4) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool isIPv6Address(std::string_view host) {
    if (host.find(':') == std::string_view::npos || host.size() >= INET6_ADDRSTRLEN) return false;
    std::array<unsigned char, 16> bytes{};
    return ::inet_pton(AF_INET6, std::string(host).c_str(), bytes.data()) == 1;
}

}  // namespace

PreviewHostLedger::PreviewHostLedger(const std::set<std::string>& computerNames)
    : computerNames_([&] {
          std::set<std::string, std::less<>> names;
          for (const auto& name : computerNames)
              if (!name.empty()) names.insert(asciiLowercased(name));
          return names;
      }()) {}

std::set<std::string> PreviewHostLedger::computerNamesFor(std::string_view hostName) {
    std::set<std::string> names;
    std::string name = asciiLowercased(hostName);
    while (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return names;
    names.insert(name);
    std::string label = name.substr(0, name.find('.'));
    if (label.empty()) return names;
    names.insert(label);
    names.insert(label + ".local");
    return names;
}

std::set<std::string> PreviewHostLedger::thisComputerNames() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return computerNamesFor(name.data());
}

bool PreviewHostLedger::answers(std::string_view host) const {
    // "name." is the same name, made absolute.
    if (host.ends_with('.')) host.remove_suffix(1);
    if (host.empty()) return false;
    if (isIPv4Address(host) || isIPv6Address(host)) return true;
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    return computerNames_.find(host) != computerNames_.end();
}

std::optional<std::pair<std::string, int>> PreviewHostLedger::split(std::string_view authority,
                                                                    int defaultPort) {
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string host(authority.substr(1, close - 1));
        std::string_view rest = authority.substr(close + 1);
        if (rest.empty()) return std::make_pair(std::move(host), defaultPort);
        if (rest.front() != ':') return std::nullopt;
        auto port = decimalPort(rest.substr(1));
        if (!port) return std::nullopt;
        return std::make_pair(std::move(host), *port);
    }
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return std::make_pair(std::string(authority), defaultPort);
    auto port = decimalPort(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    return std::make_pair(std::string(authority.substr(0, colon)), *port);
}

bool PreviewHostLedger::record(const std::optional<std::string>& hostHeader) {
    if (!hostHeader) return true;
    auto parts = split(asciiLowercased(*hostHeader), 0);
    if (!parts || parts->first.empty() || !answers(parts->first)) return false;
    std::lock_guard lock(mutex_);
    if (hosts_.size() < maximumHostCount) hosts_.insert(std::move(parts->first));
    return true;
}

bool PreviewHostLedger::contains(std::string_view host) const {
    std::lock_guard lock(mutex_);
    return hosts_.find(host) != hosts_.end();
}

std::size_t PreviewHostLedger::size() const {
    std::lock_guard lock(mutex_);
    return hosts_.size();
}

std::optional<std::string> PreviewHostLedger::allowedOrigin(std::string_view origin) const {
    std::string lower = asciiLowercased(origin);
    std::string_view rest = lower;
    if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    else if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else
        return std::nullopt;
    // An origin is scheme and authority only.
    if (rest.empty() || rest.find_first_of("/?#@ \t\r\n\\") != std::string_view::npos) return std::nullopt;
    auto parts = split(rest, 0);
    if (!parts || parts->first.empty() || !contains(parts->first)) return std::nullopt;
    return std::string(origin);
}

}  // namespace pelorin
