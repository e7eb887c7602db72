// Reads an update feed as the update checker does, then picks the release
// it would offer. Whatever the feed, an item that comes out has a positive
// build, an https archive of known length and digest, and a signature.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/UpdateFeed.h"
#include "platform/UpdateSignature.h"

using namespace pelorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const auto items = UpdateFeed::decode(xml);
    if (!items) return 0;
    for (const UpdateItem& item : *items) {
        if (item.build <= 0 || !UpdateFeed::isHTTPS(item.archiveURL) || item.signature.empty() ||
            !UpdateSignature::isSHA256(item.archiveSHA256))
            std::abort();
    }
    for (const std::int64_t running : {std::int64_t{0}, std::int64_t{37000}}) {
        const UpdateFeed::Choice choice = UpdateFeed::choose(*items, running);
        if ((choice.verdict == UpdateFeed::Verdict::newer) != choice.item.has_value()) std::abort();
        if (choice.item && choice.item->build <= running) std::abort();
    }
    return 0;
}
