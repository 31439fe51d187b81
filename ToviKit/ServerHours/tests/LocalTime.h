#pragma once
// The server-hours tests' instants, written as a zone's wall-clock time.
#include <string>

#include "ToviPlatform/Data/Dates.h"

namespace ToviKit::ServerHoursTesting {

// "2026-03-02 09:00", optionally with ":ss", on that zone's clock.
inline ToviPlatform::Date local(const std::string& text,
                                const ToviPlatform::TimeZone& zone = ToviPlatform::TimeZone::utc()) {
    ToviPlatform::Dates::DateParts parts;
    parts.year = std::stoi(text.substr(0, 4));
    parts.month = std::stoi(text.substr(5, 2));
    parts.day = std::stoi(text.substr(8, 2));
    parts.hour = std::stoi(text.substr(11, 2));
    parts.minute = std::stoi(text.substr(14, 2));
    if (text.size() > 16) parts.second = std::stoi(text.substr(17, 2));
    return ToviPlatform::Dates::fromParts(parts, zone);
}

}  // namespace ToviKit::ServerHoursTesting
