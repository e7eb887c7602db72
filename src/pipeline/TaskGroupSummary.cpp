#include "pipeline/TaskGroupSummary.h"

void pelorin::TaskGroupSummary::coalesce(BuildTaskGroup&) {}
std::string pelorin::TaskGroupSummary::countText(std::int64_t n, bool) { return std::to_string(n); }
std::string pelorin::TaskGroupSummary::quotedFileName(const std::string& path) { return path; }
