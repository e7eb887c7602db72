#include "preview/ServedStylesheets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

// A wait ends once each of its stylesheets was sent again after it began,
// whatever was sent before, in any order, with others between, and only
// once; one let go never ends, and an empty one ends at once.
TEST(ServedStylesheets, AWaitEndsOnceEveryOneOfItsStylesheetsWasSentAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // sent before the wait began
        std::vector<std::string> waited;
        std::vector<std::string> after;  // sent after it began, in order
        int endsAfter;                   // how many of `after` it takes (-1: it never ends)
    };
    const std::vector<Case> cases = {
        {"one, sent again", {"/a.css"}, {"/a.css"}, {"/a.css", "/a.css"}, 1},
        {"a send before the wait counts not",
         {"/a.css", "/b.css"},
         {"/a.css", "/b.css"},
         {"/b.css", "/x.css", "/a.css"},
         3},
        {"others never end it", {}, {"/a.css"}, {"/b.css", "/c.css"}, -1},
        {"none waited for", {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServedStylesheets served;
        for (const std::string& path : c.before) served.record(path);
        int ended = 0;
        int sent = 0;
        int endedAt = -1;
        ServedStylesheets::Wait wait = served.whenSentAgain(c.waited, [&] {
            ++ended;
            endedAt = sent;
        });
        for (const std::string& path : c.after) {
            ++sent;
            served.record(path);
        }
        EXPECT_EQ(endedAt, c.endsAfter);
        EXPECT_EQ(ended, c.endsAfter < 0 ? 0 : 1);
        for (const std::string& path : c.after) EXPECT_TRUE(served.contains(path)) << path;
    }
}

TEST(ServedStylesheets, AWaitLetGoNeverEnds) {
    ServedStylesheets served;
    int ended = 0;
    ServedStylesheets::Wait wait = served.whenSentAgain({"/a.css"}, [&] { ++ended; });
    ServedStylesheets::Wait other = served.whenSentAgain({"/a.css"}, [&] { ended += 10; });
    wait.reset();
    served.record("/a.css");
    EXPECT_EQ(ended, 10);
}

}  // namespace
}  // namespace pelorin
