#pragma once
// Sources that write one output: when a build starts a file whose output
// another source of its project writes too (two stylesheets of one name
// sent to one folder, a file copied into the build folder where another is
// compiled), the log says so once per output and task group, naming the
// sources and the output. Which file's output stays is left to the order
// the builds run in. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelorin {

class AppMessageEntry;
class BuildTaskGroup;
class LPFile;
class LPProject;

class SharedOutputReports {
  public:
    // The warning to log for the file starting in the group, or nothing when
    // no other source writes its output, or when the group said so already.
    std::shared_ptr<AppMessageEntry> reportFor(const BuildTaskGroup& group, LPFile& file);

  private:
    struct GroupClaims {
        std::weak_ptr<const BuildTaskGroup> group;
        std::int64_t project = 0;
        // Output path -> the sources that write it.
        std::unordered_map<std::string, std::vector<std::int64_t>> sources;
        std::unordered_set<std::string> reported;
    };
    GroupClaims& claimsFor(const BuildTaskGroup& group, LPProject& project);

    std::vector<GroupClaims> claims_;
};

}  // namespace pelorin
