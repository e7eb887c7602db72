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
    // Files and folders inside the writable folders that stay read-only
    // (version control's history, the project's settings): the launcher
    // mounts them read-only for the tool (see ToolNamespaces).
    std::vector<std::string> readOnly;
    // Folders whose sockets a tool must not reach (the application's data
    // folder, the session's runtime folder): where the kernel's rules do not
    // cover connecting to a socket by its path, the launcher covers them
    // with an empty folder.
    std::vector<std::string> hidden;

    // The variable's value, and back; paths may hold any byte but NUL.
    std::string encoded() const;
    static ToolRules decoded(std::string_view text);

    friend bool operator==(const ToolRules&, const ToolRules&) = default;
};

class ReadSandbox {
public:
    // Whether the kernel can keep a program to its rules.
    static bool available();
    // The version of the kernel's Landlock rules used: what the kernel
    // offers, at most $PELORIN_TOOL_LANDLOCK_ABI when that is set (to try
    // what an older kernel gets); 0 when it offers none.
    static long version();

    // Opens the system's folders and `readable` (files or folders; those
    // that cannot be opened are left out) now, before the program is
    // started. Where the program writes and which hosts it reaches stay the
    // caller's choice; where the kernel can, the program connects to no
    // socket by path and to no abstract socket, and signals no process
    // outside its own.
    explicit ReadSandbox(const std::vector<std::string>& readable);
    // A tool of the build: it reads what a tool's runtime needs besides,
    // and writes only to /dev/null and the rules' writable folders. Where
    // the kernel can, it also connects to no socket by path, to no abstract
    // socket and to no TCP port, and signals no process outside its own.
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
    unsigned long long handledNet_ = 0;
    unsigned long long scoped_ = 0;
    std::vector<Rule> rules_;
};

}  // namespace pelorin
