#include "ToviPlatform/System/SystemError.h"

#include <string.h>

#include <system_error>

namespace ToviPlatform {

std::string errnoName(int code) {
    if (const char* name = ::strerrorname_np(code)) return name;
    return "errno " + std::to_string(code);
}

std::string errnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace ToviPlatform
