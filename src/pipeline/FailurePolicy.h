#pragma once
// What a failing step does to its file's chain.
namespace pelorin {

enum class FailurePolicy : int {
    stopChain = 0,      // the file's chain ends; the task group goes on with other files
    continueChain = 1,  // the next step runs as if the failed step had not run
    failBuild = 2,      // the chain ends and the whole task group is marked to stop
};

}  // namespace pelorin
