/*
 * Writes the remembered window and pause as a JSON object and reads them back under the same four
 * keys.
 */
#include "ToviKit/ServerHours/ServerHoursMemory.h"

namespace ToviKit {

using ToviPlatform::Json;
namespace JC = ToviPlatform::JsonCoding;

Json ServerHoursMemory::toJson() const {
    Json out = Json::object();
    JC::setOptionalReferenceDate(out, "onceStart", onceStart);
    JC::setOptionalReferenceDate(out, "onceEnd", onceEnd);
    JC::setOptionalReferenceDate(out, "pausedUntil", pausedUntil);
    out["pausedReason"] = pausedReason;
    return out;
}

ServerHoursMemory ServerHoursMemory::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "ServerHoursMemory");
    // The three dates may be absent, but an object without a "pausedReason" string is refused
    // whatever else it holds.
    return {.onceStart = JC::optionalReferenceDate(o, "onceStart"),
            .onceEnd = JC::optionalReferenceDate(o, "onceEnd"),
            .pausedUntil = JC::optionalReferenceDate(o, "pausedUntil"),
            .pausedReason = JC::requireString(o, "pausedReason")};
}

}  // namespace ToviKit
