#include "pipeline/LeftoverSourceMap.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "indexing/ProjectPaths.h"
#include "platform/Paths.h"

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

bool linksToAMap(const std::string& tail) { return tail.find("sourceMappingURL=") != std::string::npos; }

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

LeftoverSourceMap LeftoverSourceMap::before(const std::string& output, const std::string& projectRoot) {
    LeftoverSourceMap found;
    if (output.empty()) return found;
    const std::string map = output + ".map";
    if (!ProjectPaths::isBelow(map, projectRoot)) return found;
    found.mapStamp_ = FileStamp::of(map, FileStamp::Links::dontFollow);
    if (!found.mapStamp_.exists) return found;
    std::error_code ec;
    if (fs::symlink_status(map, ec).type() != fs::file_type::regular) return found;
    const std::string tail = tailOf(output);
    if (!linksToAMap(tail) || tail.find(lastPathComponent(map)) == std::string::npos) return found;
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
