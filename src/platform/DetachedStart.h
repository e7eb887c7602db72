#pragma once
// Starting a program that outlives us (a browser, a file manager, a
// terminal): with its argument vector, never through a shell, in a session
// of its own, its output going nowhere, holding none of our descriptors
// (not even those opened without close-on-exec) and with the default
// SIGPIPE whatever this process ignores.
#include <string>
#include <vector>

namespace pelorin {

// argv[0] is the program, looked up on PATH when it names no folder; the
// program works in `workingFolder` when one is given. False when the program
// was not found or could not be started.
bool startDetached(const std::vector<std::string>& argv, const std::string& workingFolder = {});

// The last step of such a start, in the child of a fork (async-signal-safe
// calls only): standard streams on `devNull` (when it is open), none of our
// other descriptors, the default SIGPIPE, `folder` (when given) as its
// working folder, then `program` with `args`. Ends the child with
// `folderFailure` when the folder cannot be entered, 127 when the program
// cannot be run.
[[noreturn]] void execDetachedChild(int devNull, const char* folder, const char* program, char* const* args,
                                    int folderFailure);

}  // namespace pelorin
