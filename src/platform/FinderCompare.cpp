/*
 * Compares UTF-8 names with an ICU collator that each thread sets up on its first comparison and
 * keeps, and falls back to byte order when ICU fails.
 */
#include "platform/FinderCompare.h"

#include <unicode/ucol.h>

#include <memory>

namespace pelorin {

namespace {

struct CollatorDeleter {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread: a collator is not safe to share while comparing.
UCollator* collator() {
    thread_local std::unique_ptr<UCollator, CollatorDeleter> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("", &status);  // the root (default) collation
        if (U_FAILURE(status)) return std::unique_ptr<UCollator, CollatorDeleter>();
        // Case and width are third-level differences and accents second-level ones, so stopping at
        // the second makes "File" equal "file" but keeps e before e-acute.
        ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        return std::unique_ptr<UCollator, CollatorDeleter>(c);
    }();
    // Null when the collator could not be opened; the thread does not try again.
    return instance.get();
}

}  // namespace

int finderCompare(std::string_view a, std::string_view b) {
    UCollator* c = collator();
    // In byte order case counts and digits are plain characters: "file10" then sorts before
    // "file2".
    if (!c) return a < b ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a < b ? -1 : (a == b ? 0 : 1);
    return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

}  // namespace pelorin
