#include "preview/PreviewHostLedger.h"

#include "platform/AsciiCase.h"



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

}  // namespace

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

void PreviewHostLedger::record(const std::optional<std::string>& hostHeader) {
    if (!hostHeader) return;
    auto parts = split(asciiLowercased(*hostHeader), 0);
    if (!parts || parts->first.empty()) return;
    std::lock_guard lock(mutex_);
    if (hosts_.size() < maximumHostCount) hosts_.insert(std::move(parts->first));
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
