/*
 * Fills a stamp from a single stat call, so that its fields describe the same moment.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>

namespace pelorin {

namespace {

// 2 s and 5 ns give 2000000005; 64 bits hold about 292 years either side of 1970.
std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

FileStamp FileStamp::of(const std::string& path, Links links) {
    FileStamp stamp;
    struct stat st {};
    const int examined = links == Links::follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    // The default stamp goes back, so two failed examinations compare equal.
    if (examined != 0) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modified = nanoseconds(st.st_mtim);
    stamp.changed = nanoseconds(st.st_ctim);
    return stamp;
}

}  // namespace pelorin
