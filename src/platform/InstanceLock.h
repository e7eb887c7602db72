#pragma once
// An exclusive, non-blocking lock on a lock file, held for as long as the
// object lives. The kernel lets go of it when the process ends, however it
// ends, so a crash never leaves a stale lock behind. The holder's process id
// is written into the file for the message of the one that finds it taken.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pelorin {

class InstanceLock {
public:
    // Tries once to take the lock on `file` (created with mode 0600 when
    // missing; a symbolic link is not followed). Never waits.
    explicit InstanceLock(std::filesystem::path file);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Whether this object holds the lock.
    bool isHeld() const { return fd_ >= 0; }
    // Whether another open file (another process, as a rule) holds it.
    bool isHeldElsewhere() const { return heldElsewhere_; }
    // When held elsewhere: the process id that holder wrote (0 when unknown).
    pid_t holder() const { return holder_; }
    // When the lock could not be tried at all: why, for people.
    const std::string& error() const { return error_; }
    const std::filesystem::path& file() const { return file_; }

    // Whether another open file holds the lock on `file` now, asked without
    // creating the file; a missing or unreadable file is held by nobody.
    static bool isHeldElsewhere(const std::filesystem::path& file);

private:
    std::filesystem::path file_;
    int fd_ = -1;
    bool heldElsewhere_ = false;
    pid_t holder_ = 0;
    std::string error_;
};

}  // namespace pelorin
