/*
 * Forms the socket path and the lock path by appending a fixed name to directory(), so both land
 * in one folder.
 */
#include "agent/wire/AgentSocketPath.h"

#include "platform/Paths.h"

namespace pelorin {

std::string AgentSocketPath::directory() { return applicationSupportDirectoryPath().string(); }

std::string AgentSocketPath::standard() { return appendingPathComponent(directory(), fileName); }

std::string AgentSocketPath::instanceLock() { return appendingPathComponent(directory(), instanceLockName); }

} // namespace pelorin
