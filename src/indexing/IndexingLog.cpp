/*
 * Sends log lines to one process-wide sink, or to stderr while none is set; a mutex guards the
 * slot that holds it.
 */
#include "indexing/IndexingLog.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace pelorin {

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<IndexingLogSink>& sinkSlot() {
    static std::shared_ptr<IndexingLogSink> slot;
    return slot;
}
}  // namespace

void setIndexingLogSink(IndexingLogSink sink) {
    std::lock_guard lock(sinkMutex());
    sinkSlot() = sink ? std::make_shared<IndexingLogSink>(std::move(sink)) : nullptr;
}

void indexingLog(const std::string& line) {
    // The copied pointer keeps the sink alive if another thread replaces it, and calling it
    // outside the lock lets a sink log or set sinks without a deadlock.
    std::shared_ptr<IndexingLogSink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        (*sink)(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace pelorin
