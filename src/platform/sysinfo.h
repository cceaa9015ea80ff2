#pragma once
// Facts about the running program and the machine.

#include <cstdint>
#include <string>

namespace platform {

// The folder of the running executable (CP936, ending in '/').
std::string programFolder();
// The full path of the running executable (CP936).
std::string programPath();

// The roaming application-data folder: $XDG_CONFIG_HOME, else ~/.config (CP936, ending in '/').
// Empty when neither can be determined.
std::string appDataFolder();

// The program's file version, from the build's project version.
struct FileVersion {
    bool known = false;
    unsigned major = 0, minor = 0, release = 0, build = 0;
};
FileVersion fileVersion();

// Empty when the name cannot be read.
std::string computerName();
std::string userName();
// e.g. "Linux 6.1.0 (build:#1 SMP PREEMPT_DYNAMIC Debian 6.1.112-1)".
std::string osVersionText();

// The bytes of memory this process can still take: the smaller of what its address-space limit
// (RLIMIT_AS) leaves beside what it maps already, and what the system has available (MemAvailable
// and free swap). UINT64_MAX when neither is known.
uint64_t memoryRoom();

} // namespace platform
