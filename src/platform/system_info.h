// Facts about the system and the process that the program asks for.
#pragma once

#include <string>

namespace qinglan::platform {

// Stands in for GetSystemWow64DirectoryA: the number of characters written
// (the library folder of a 64-bit system) or 0 on a system that is not 64-bit.
unsigned GetSystemWow64DirectoryA(char* buffer, unsigned size);
// Whether the stand-in exists at all (it does on this platform).
bool HasSystemWow64Directory();

// The data-execution-prevention policy: always on (1) here, so the program
// never switches the protection off. Switching it off is refused.
int GetSystemDEPPolicy();
bool SetProcessDEPPolicy(unsigned flags);

unsigned long GetCurrentProcessId();

}  // namespace qinglan::platform
