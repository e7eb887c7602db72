#include "pipeline/LeftoverSourceMap.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/PathContainment.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;

// A source-map comment ends a file: its last bytes are enough.
constexpr std::streamoff kTail = 1024;

std::string tailOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(std::max<std::streamoff>(0, size - kTail));
    std::string text(static_cast<std::size_t>(std::min(size, kTail)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

constexpr std::string_view kLink = "sourceMappingURL=";

bool linksToAMap(const std::string& tail) { return tail.find(kLink) != std::string::npos; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& address) {
    std::string decoded;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size() && hexDigit(address[i + 1]) >= 0 &&
            hexDigit(address[i + 2]) >= 0) {
            decoded += static_cast<char>(hexDigit(address[i + 1]) * 16 + hexDigit(address[i + 2]));
            i += 2;
        } else {
            decoded += address[i];
        }
    }
    return decoded;
}

// Whether the output's last link to a map leads to `map` beside it. The
// link runs to the end of its line, or of its comment in CSS; tools write
// the map's name as a relative address, some with its bytes percent-encoded
// where an address may not hold them ("my%20page.css.map"), some as it is
// ("my page.css.map").
bool linksTo(const std::string& tail, const std::string& map) {
    const std::size_t at = tail.rfind(kLink);
    if (at == std::string::npos) return false;
    const std::size_t start = at + kLink.size();
    std::size_t end = std::min(tail.find('\n', start), tail.find("*/", start));
    if (end == std::string::npos) end = tail.size();
    while (end > start && std::isspace(static_cast<unsigned char>(tail[end - 1])) != 0) --end;
    const std::string address = tail.substr(start, end - start);
    if (address.empty() || address.find(':') != std::string::npos || address.front() == '/') return false;
    const fs::path beside = fs::path(map).parent_path();
    const fs::path wanted = fs::path(map).lexically_normal();
    for (const std::string& name : {address, percentDecoded(address)}) {
        if (name.find('\0') == std::string::npos && (beside / name).lexically_normal() == wanted) return true;
    }
    return false;
}

// Whether the file begins as a source map does: {"version":3 (blanks aside).
bool readsAsSourceMap(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(64, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::erase_if(head, [](unsigned char c) { return std::isspace(c) != 0; });
    return head.starts_with("{\"version\":3");
}

}  // namespace

bool LeftoverSourceMap::removeMapOf(const std::string& output) {
    const std::string map = output + ".map";
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(map, ec)) || !linksTo(tailOf(output), map) ||
        !readsAsSourceMap(map))
        return false;
    return fs::remove(map, ec);
}

LeftoverSourceMap LeftoverSourceMap::before(const std::string& output, const std::string& projectRoot) {
    LeftoverSourceMap found;
    if (output.empty()) return found;
    const std::string map = output + ".map";
    if (!liesBelow(map, projectRoot)) return found;
    found.mapStamp_ = FileStamp::of(map, FileStamp::Links::dontFollow);
    if (!found.mapStamp_.exists) return found;
    std::error_code ec;
    if (fs::symlink_status(map, ec).type() != fs::file_type::regular) return found;
    const std::string tail = tailOf(output);
    if (!linksTo(tail, map)) return found;
    found.output_ = output;
    found.map_ = map;
    found.outputStamp_ = FileStamp::of(output, FileStamp::Links::dontFollow);
    found.linked_ = true;
    return found;
}

bool LeftoverSourceMap::removeIfNoLongerMade() const {
    if (!linked_) return false;
    // The run wrote the map again (it still makes one), or did not write the
    // output at all.
    if (!(FileStamp::of(map_, FileStamp::Links::dontFollow) == mapStamp_)) return false;
    const FileStamp output = FileStamp::of(output_, FileStamp::Links::dontFollow);
    if (!output.exists || output == outputStamp_) return false;
    if (linksToAMap(tailOf(output_)) || !readsAsSourceMap(map_)) return false;
    std::error_code ec;
    return fs::remove(map_, ec);
}

}  // namespace pelorin
