#pragma once
// Sources that write one output: when a build starts a file whose output
// another source of its project writes too (two stylesheets of one name
// sent to one folder, a file copied into the build folder where another is
// compiled, one file's output where another writes its map, a file where a
// whole build copies a folder's), the log says so once per path and task
// group, naming the sources and the output. Which file's output stays is
// left to the order the builds run in. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "indexing/OutputClaims.h"

namespace pelorin {

class AppMessageEntry;
class BuildTaskGroup;
class LPFile;
class LPProject;

class SharedOutputReports {
  public:
      // The warnings to log for the file starting in the group: one for each
      // path it writes (its output, its map, its declaration file) that
      // another source writes too, or a whole build copies a file to, unless
      // the group said so already.
      std::vector<std::shared_ptr<AppMessageEntry>> reportsFor(const BuildTaskGroup& group, LPFile& file);

  private:
    struct GroupClaims {
        std::weak_ptr<const BuildTaskGroup> group;
        std::int64_t project = 0;
        // Output path -> the sources that write it.
        std::unordered_map<std::string, std::vector<std::int64_t>> sources;
        std::unordered_set<std::string> reported;
        std::vector<OutputClaims::CopiedFolder> copiedFolders;
        std::string projectRoot;
    };
    GroupClaims& claimsFor(const BuildTaskGroup& group, LPProject& project);

    std::vector<GroupClaims> claims_;
};

}  // namespace pelorin
