#pragma once
// The line log of the indexing code: scanners, path helpers and the folder
// watcher report their problems here with fixed texts. Until a sink is
// installed the lines go to standard error.
#include <functional>
#include <string>

namespace pelorin {

using IndexingLogSink = std::function<void(const std::string& line)>;

// Installs the receiver of every line (any thread may log; the sink is called
// on the logging thread). An empty function restores standard error.
void setIndexingLogSink(IndexingLogSink sink);

void indexingLog(const std::string& line);

}  // namespace pelorin
