#pragma once
// Writes a zip archive of stored (uncompressed) entries: enough for the
// packages the Markdown service makes, which every zip reader opens.
#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

class ZipWriter {
  public:
    // A file entry; a name ending in "/" is a folder entry (no contents).
    void add(std::string name, std::string contents);
    // The whole archive.
    std::string archive() const;

    static std::uint32_t crc32(const std::string& bytes);

  private:
    struct Entry {
        std::string name;
        std::string contents;
    };
    std::vector<Entry> entries_;
};

}  // namespace pelorin
