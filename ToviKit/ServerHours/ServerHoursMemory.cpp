#include "ToviKit/ServerHours/ServerHoursMemory.h"

namespace ToviKit {

namespace {

using ToviPlatform::Date;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;

// 1 January 2001 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceDate = 978307200;

void putDate(Json& object, const char* key, const std::optional<Date>& date) {
    if (date) object[key] = date->secondsSince1970 - kReferenceDate;
}

std::optional<Date> takeDate(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) throw JsonDecodeError(std::string("ServerHoursMemory.") + key + ": not a number");
    return Date{it->get<double>() + kReferenceDate};
}

}  // namespace

Json ServerHoursMemory::toJson() const {
    Json out = Json::object();
    putDate(out, "onceStart", onceStart);
    putDate(out, "onceEnd", onceEnd);
    putDate(out, "pausedUntil", pausedUntil);
    out["pausedReason"] = pausedReason;
    return out;
}

ServerHoursMemory ServerHoursMemory::fromJson(const Json& json) {
    if (!json.is_object()) throw JsonDecodeError("ServerHoursMemory: not an object");
    auto reason = json.find("pausedReason");
    if (reason == json.end() || !reason->is_string()) throw JsonDecodeError("ServerHoursMemory.pausedReason: missing");
    return {.onceStart = takeDate(json, "onceStart"),
            .onceEnd = takeDate(json, "onceEnd"),
            .pausedUntil = takeDate(json, "pausedUntil"),
            .pausedReason = reason->get<std::string>()};
}

}  // namespace ToviKit
