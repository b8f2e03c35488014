/*
 * Answers system questions with fixed Linux values: a 32-bit library folder on machines that uname
 * reports as 64-bit, protection always on, and the process id from getpid.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

namespace qinglan::platform {

unsigned GetSystemWow64DirectoryA(char* buffer, unsigned size) {
    utsname name{};
    if (uname(&name) != 0) return 0;
    const std::string machine = name.machine;
    const bool is64 = machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" || machine == "s390x" ||
                      machine == "riscv64";
    if (!is64) return 0;
    const char* folder = "/usr/lib32";
    const unsigned length = static_cast<unsigned>(std::strlen(folder));
    // The folder is copied, with its terminator, only when size exceeds its length. Its length (10
    // for "/usr/lib32") is returned either way.
    if (buffer && size > length) std::memcpy(buffer, folder, length + 1);
    return length;
}

bool HasSystemWow64Directory() { return true; }

int GetSystemDEPPolicy() { return 1; }

bool SetProcessDEPPolicy(unsigned) { return false; }

unsigned long GetCurrentProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace qinglan::platform
