#pragma once
// Keeps a program this service starts from reading anything but what it
// needs: the system's programs and libraries, and the folders given (the
// project's, the request's own temporary folder). The kernel's Landlock
// rules do the keeping, for the program and everything it starts, whatever
// path, "..", or link it names. pandoc may otherwise take any file a text
// names into a book or a document.
#include <string>
#include <vector>

namespace pelorin {

class ReadSandbox {
public:
    // Whether the kernel can keep a program to its rules.
    static bool available();

    // Opens the system's folders and `readable` (files or folders; those
    // that cannot be opened are left out) now, before the program is
    // started.
    explicit ReadSandbox(const std::vector<std::string>& readable);
    ~ReadSandbox();
    ReadSandbox(const ReadSandbox&) = delete;
    ReadSandbox& operator=(const ReadSandbox&) = delete;

    // In the child, between fork and exec: keeps this process and all it
    // starts to the rules. 0, or the errno value of what failed; only
    // system calls, so it is safe after fork.
    int enter() const;

private:
    struct Rule {
        int fd;
        unsigned long long access;
    };
    std::vector<Rule> rules_;
};

}  // namespace pelorin
