#pragma once
// A name as texts for people quote it: between curly double quotes, with
// the quotes inside the name turned to single ones, so that a step called
// New "Run Script" Step reads “New ‘Run Script’ Step”, not with one kind
// of quote inside another of the same kind.
#include <string>
#include <string_view>

namespace pelorin {

class QuotedName {
public:
    static std::string quoted(std::string_view name);
};

}  // namespace pelorin
