// Reads a keyed archive of a predicate, as a hook's stored condition is
// read: raw and as base64 text. A predicate that was read archives again
// and reads back to the same format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/KeyedArchive.h"
#include "platform/PredicateFormat.h"
#include "model/HookSync.h"

using namespace pelorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto predicate = unarchivePredicate(bytes)) {
        auto archived = archivePredicate(*predicate);
        if (archived) {
            auto again = unarchivePredicate(std::string_view(
                reinterpret_cast<const char*>(archived->data()), archived->size()));
            const std::string first = predicateFormat(*predicate);
            const std::string second = again ? predicateFormat(*again) : "(unreadable)";
            if (second != first) {
                std::fprintf(stderr, "read: %s\nread again: %s\n", first.c_str(), second.c_str());
                std::abort();
            }
        }
    }
    (void)HookSync::restoredPredicate(bytes);
    return 0;
}
