#pragma once
// What the tools' launcher adds to the kernel's Landlock rules for a tool of
// the build, with namespaces of its own: the files and folders the rules
// leave writable but that must stay as they are (version control's history,
// the project's settings) mounted read-only; a network of its own with
// nothing in it (no host by any protocol, no abstract socket of the
// desktop); and, where the kernel's rules do not keep the tool from sockets
// by path, the folders holding the application's and the session's sockets
// covered by an empty one. The program and all it starts see only that;
// nothing of it outlives them.
#include "platform/ReadSandbox.h"

namespace pelorin {

struct ToolNamespaces {
    // Which namespaces a tool kept to `rules` needs, with the kernel's rules
    // of `landlockVersion`.
    struct Needs {
        bool mounts = false;
        // The socket folders are covered (within `mounts`).
        bool covers = false;
        bool network = false;
        bool any() const { return mounts || network; }
    };
    static Needs needs(const ToolRules& rules, long landlockVersion);

    // Whether this machine lets the launcher make them (a user namespace
    // where the process is no superuser), probed once.
    static bool available();

    // In the launcher's child before exec (the launcher is single-threaded):
    // makes what `needs` names and sets it up. 0, also where the system
    // lets no namespaces be made (then nothing is made), or the errno value
    // of what failed.
    static int enter(const ToolRules& rules, Needs needs);
};

}  // namespace pelorin
