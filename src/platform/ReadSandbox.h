#pragma once
// Keeps a program the application starts from reading anything but what it
// needs: the system's programs and libraries, and the folders given (the
// project's, a request's own temporary folder). A tool of the build is also
// kept from writing anywhere but the folders given for that. The kernel's
// Landlock rules do the keeping, for the program and everything it starts,
// whatever path, "..", or link it names: a stylesheet, a page or a text that
// names a file outside its project gets an error, never the file's bytes.
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// What a tool of the build may read and write besides the system's files.
// It travels to the launcher (pelorin-child) in one environment variable,
// which the launcher reads and removes before it starts the tool.
struct ToolRules {
    static constexpr const char* kVariable = "PELORIN_TOOL_RULES";

    std::vector<std::string> readable;
    // Also readable.
    std::vector<std::string> writable;

    // The variable's value, and back; paths may hold any byte but NUL.
    std::string encoded() const;
    static ToolRules decoded(std::string_view text);

    friend bool operator==(const ToolRules&, const ToolRules&) = default;
};

class ReadSandbox {
public:
    // Whether the kernel can keep a program to its rules.
    static bool available();

    // Opens the system's folders and `readable` (files or folders; those
    // that cannot be opened are left out) now, before the program is
    // started. Where the program writes stays the caller's choice.
    explicit ReadSandbox(const std::vector<std::string>& readable);
    // A tool of the build: it reads what a tool's runtime needs besides,
    // and writes only to /dev/null and the rules' writable folders.
    explicit ReadSandbox(const ToolRules& rules);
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
    void add(const std::string& path, unsigned long long folderAccess, unsigned long long fileAccess);
    unsigned long long handled_ = 0;
    std::vector<Rule> rules_;
};

}  // namespace pelorin
