#pragma once
// The source map an earlier build of a file left beside its output, which a
// later build may no longer make (source maps only for development, say):
// once that build has written the output without a map, the old map no
// longer matches it and goes. Only a map the output linked to before the
// build, that the build left as it was, that reads as a source map and that
// lies inside the project is removed; the output must have been written
// anew and link to no map.
//
// Looked at on the main thread around a file's run; the files read are the
// output's tail and the map's first bytes.
#include <string>

#include "platform/FileStamp.h"

namespace pelorin {

class LeftoverSourceMap {
public:
    // What is beside `output` before its run, in the project at `projectRoot`.
    static LeftoverSourceMap before(const std::string& output, const std::string& projectRoot);
    // After a run that went well: removes the map when the run made none.
    // True when it was removed.
    bool removeIfNoLongerMade() const;
    // An output that goes (one a page's build wrote only to take it in)
    // takes with it the map beside it that it links to. True when a map was
    // removed.
    static bool removeMapOf(const std::string& output);

private:
    std::string output_;
    std::string map_;
    FileStamp outputStamp_;
    FileStamp mapStamp_;
    bool linked_ = false;
};

}  // namespace pelorin
