#pragma once
// The errors of system calls, told by the names the system gives them.
#include <string>

namespace ToviPlatform {

// The errno's name as the system spells it ("ENOENT"); "errno N" for a
// number the system has no name for.
[[nodiscard]] std::string errnoName(int code);
// The system's sentence for the errno ("No such file or directory").
[[nodiscard]] std::string errnoText(int code);

}  // namespace ToviPlatform
