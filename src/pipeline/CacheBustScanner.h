#pragma once
// Rewrites the addresses that a page's link tags (href) and script tags
// (src) refer to, so that each carries the query item "pncachebust" whose
// value changes with the referenced file's content (its MD5 in upper-case
// hexadecimal, or the time when the file cannot be read). One pass over the
// bytes, no regular expressions; canonical links, remote fonts, other
// schemes than http and https and a few hosts that refuse unknown query
// items are left alone. Escapes already in an address are kept as they are
// and a fragment stays a fragment. Pure functions of their arguments (and
// of the referenced files): safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class CacheBustScanner {
  public:
    static constexpr const char* queryItemName = "pncachebust";

    // The page with its references rewritten. `filePath` is the page's own
    // path (relative addresses start from its folder); `webRootPath`, when
    // given, is where addresses beginning with "/" start. With
    // `readableRoot`, only a file inside that folder (its links followed) is
    // read for its hash; any other reference takes the time instead.
    static std::string bust(std::string_view page, const std::string& filePath,
                            const std::optional<std::string>& webRootPath,
                            const std::optional<std::string>& readableRoot = std::nullopt);
    // One attribute value rewritten, or nothing when it stays as it is.
    static std::optional<std::string> bustURI(const std::string& value, const std::string& filePath,
                                              const std::optional<std::string>& webRootPath,
                                              const std::optional<std::string>& readableRoot = std::nullopt);
    // Files larger than this are not read for a hash: they take the time.
    static constexpr std::uint64_t maxHashedSize = std::uint64_t{256} * 1024 * 1024;
    // The address path resolved against the base: its folder, or the base
    // itself when `basePathIsFolder`. ".." drops a component, "." is skipped.
    static std::string resolve(const std::string& path, const std::string& base, bool basePathIsFolder);
    // 32 upper-case hexadecimal digits of the bytes' MD5.
    static std::string contentHash(std::string_view bytes);
    // Escapes what a query may not hold, leaving valid "%XX" escapes and the
    // first "#" alone.
    static std::string percentEncoded(std::string_view value);
    static std::string percentDecoded(std::string_view value);

  private:
    static bool isCanonicalLink(std::string_view page, std::size_t tagStart);
    static std::string bustValue(const std::string& path, const std::string& filePath,
                                 const std::optional<std::string>& webRootPath,
                                 const std::optional<std::string>& readableRoot);
};

}  // namespace pelorin
