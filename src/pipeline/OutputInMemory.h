#pragma once
// A stylesheet step's output kept in memory for the next step of its chain
// instead of being written to the chain's staged output and read back: the
// CSS and its source map exactly as the files would hold them. The step that
// reads it says so (`taken`); the plan executor writes what no step took to
// the staged output before anything reads that, so a step that takes no
// input in memory finds the files as before.
#include <optional>
#include <string>

namespace pelorin {

struct OutputInMemory {
    std::string css;
    std::optional<std::string> sourceMap;
    // Set (main thread) by the step that reads the output from here.
    bool taken = false;
    // Set once the plan executor wrote it to the staged output.
    bool written = false;
};

}  // namespace pelorin
