#pragma once
// The application's own crash notes: once installed, a crash (a segment
// violation, a bus error, an illegal instruction, an arithmetic fault or an
// abort) writes a short text file into the notes folder before the process
// ends as it would have: the program and its version, when it started, the
// signal, and the stack of the thread that crashed. Notes are this user's
// alone (mode 0600 in a 0700 folder). The next launch offers them to the
// user, who can read them, open them or mail them to the maker.
#include <filesystem>
#include <string>
#include <vector>

namespace pelorin {

class CrashNote {
public:
    CrashNote() = delete;

    // "CrashReports" in the application's data folder.
    static std::filesystem::path defaultFolder();
    // Installs the handlers (once per process; later calls change nothing).
    // `heading` opens every note (the program and its version). False when
    // the folder cannot be made.
    static bool install(const std::filesystem::path& folder, const std::string& heading);

    // The notes in `folder`, newest first ("crash-*.txt").
    static std::vector<std::filesystem::path> notes(const std::filesystem::path& folder);
    // The notes written after `since` (seconds since the epoch).
    static std::vector<std::filesystem::path> notesSince(const std::filesystem::path& folder, long long since);
};

}  // namespace pelorin
