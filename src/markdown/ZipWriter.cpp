/*
 * Builds a zip archive in memory from the entries that add has collected, in the order they were
 * added. archive goes over them once, appending each local header and its contents to the output
 * while the matching directory record grows in a second string. The directory and the end record
 * follow, since readers find the entries from the back. There is no zip64 form: sizes and offsets
 * take 32 bits, name lengths and the entry count 16.
 */
#include "markdown/ZipWriter.h"

#include <array>

namespace pelorin {

namespace {

// Zip numbers are little-endian: 0x0800 goes out as 00 08.
void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// 1 January 2000, 00:00, in MS-DOS form: archives come out the same for the
// same contents.
constexpr std::uint32_t kDosTime = 0;
// Years count from 1980 above bit 9, the month sits at bit 5 and the day at bit 0: 20, 1 and 1
// give 0x2821.
constexpr std::uint32_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

std::uint32_t ZipWriter::crc32(const std::string& bytes) {
    // Built once, on the first call: entry i is what eight single-bit steps make of byte i, so the
    // loop below can take a whole byte at a time.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void ZipWriter::add(std::string name, std::string contents) {
    entries_.push_back({std::move(name), std::move(contents)});
}

std::string ZipWriter::archive() const {
    std::string out, directory;
    for (const Entry& e : entries_) {
        // Taken before the local header is appended, because the directory record must point at
        // that header; the first entry gets 0.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(e.contents);
        const auto size = static_cast<std::uint32_t>(e.contents.size());
        const bool isFolder = !e.name.empty() && e.name.back() == '/';
        // Local header.
        put32(out, 0x04034b50);
        put16(out, 10);      // version needed
        put16(out, 0x0800);  // names are UTF-8
        put16(out, 0);       // stored
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.contents;
        // Central directory record.
        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20);  // made by: Unix
        put16(directory, 10);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, kDosTime);
        put16(directory, kDosDate);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        // The upper half is the Unix mode, as the made-by field announces, and 0x10 is the MS-DOS
        // folder flag: a folder gives 0x41ED0010, a file 0x81A40000.
        put32(directory, (isFolder ? (040755u << 16) | 0x10 : (0100644u << 16)));
        put32(directory, offset);
        directory += e.name;
    }
    // Must be read before the directory is appended, while the output still ends where the
    // directory will start.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk, then entries in all: the same number, as there is only one disk.
    put16(out, static_cast<std::uint32_t>(entries_.size()));
    put16(out, static_cast<std::uint32_t>(entries_.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

}  // namespace pelorin
