/*
 * Collects a stream of bytes under a limit by writing the beginning straight to the caller's
 * string and holding the latest bytes aside. append() may be called with chunks of any size;
 * finish() then joins the two parts, with a line between them if bytes were dropped. That line can
 * be read back into its number.
 */
#include "platform/KeptOutput.h"

#include <algorithm>
#include <charconv>

namespace pelorin {

namespace {

// How many bytes at the end of `text` begin a UTF-8 character they do not
// finish.
std::size_t unfinishedCharacterAtEnd(const std::string& text) {
    // Looks back for the byte that starts the last character. If the text ends in E2 80, the
    // second byte from the end announces three bytes but only two are there, so the result is 2.
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t length = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

void KeptOutput::append(const char* data, std::size_t size) {
    if (bound_.keepsEverything()) {
        kept_.append(data, size);
        return;
    }
    total_ += size;
    if (kept_.size() < bound_.head) {
        const std::size_t taken = std::min(size, bound_.head - kept_.size());
        kept_.append(data, taken);
        data += taken;
        size -= taken;
    }
    if (size == 0) return;
    tail_.append(data, size);
    // Trimmed now and then rather than on every chunk.
    if (tail_.size() > 2 * bound_.tail + 65536) tail_.erase(0, tail_.size() - bound_.tail);
}

std::uint64_t KeptOutput::finish() {
    if (bound_.keepsEverything() || total_ == 0) return 0;
    if (tail_.size() > bound_.tail) tail_.erase(0, tail_.size() - bound_.tail);
    // Nothing was dropped: with head 4 and tail 4, a stream of 8 bytes is joined without a line.
    if (total_ == kept_.size() + tail_.size()) {
        kept_ += tail_;
        total_ = 0;
        tail_.clear();
        return 0;
    }
    // Cut where characters begin, so that text stays text.
    kept_.resize(kept_.size() - unfinishedCharacterAtEnd(kept_));
    // Continuation bytes at the start of the tail belong to a character whose first byte was
    // dropped; there can be at most three.
    std::size_t continuation = 0;
    while (continuation < tail_.size() && continuation < 3 &&
           (static_cast<unsigned char>(tail_[continuation]) & 0xC0) == 0x80)
        ++continuation;
    tail_.erase(0, continuation);
    // Computed after both cuts, so the bytes of split characters count as left out too.
    const std::uint64_t leftOut = total_ - kept_.size() - tail_.size();
    kept_ += leftOutLine(leftOut);
    kept_ += tail_;
    // A total of zero makes a second finish() return 0 at once.
    total_ = 0;
    tail_.clear();
    return leftOut;
}

namespace {

constexpr std::string_view kLeftOutStart = "[... ";
constexpr std::string_view kLeftOutEnd = " bytes of this output were left out here ...]";

}  // namespace

std::string KeptOutput::leftOutLine(std::uint64_t bytes) {
    return "\n\n" + std::string(kLeftOutStart) + std::to_string(bytes) + std::string(kLeftOutEnd) + "\n\n";
}

std::optional<std::uint64_t> KeptOutput::leftOutBytesIn(std::string_view line) {
    if (!line.starts_with(kLeftOutStart) || !line.ends_with(kLeftOutEnd)) return std::nullopt;
    const std::string_view digits =
        line.substr(kLeftOutStart.size(), line.size() - kLeftOutStart.size() - kLeftOutEnd.size());
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    // The whole middle part must be one number that fits 64 bits.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return bytes;
}

}  // namespace pelorin
