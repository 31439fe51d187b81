#include "ToviCore/Gate/StandingRule.h"

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviCore {

using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

namespace {

// Dates are written as a number of seconds since 1 January 2001 00:00:00 UTC,
// which keeps fractions of a second, so a rule reads back equal to itself.
constexpr double referenceDate1970 = 978307200;

}  // namespace

Json StandingRule::toJson() const {
    return Json{{"id", id},
                {"trigger", rawValue(trigger)},
                {"request", request},
                {"made", made.secondsSince1970 - referenceDate1970}};
}

StandingRule StandingRule::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "StandingRule");
    std::string id = JC::requireString(o, "id");
    if (!ToviPlatform::Crypto::isUUID(id)) throw JsonDecodeError("Attempted to decode UUID from invalid UUID string.");
    StandingRule rule;
    rule.id = ToviPlatform::Text::uppercased(id);
    rule.trigger = decodeRaw<SoundTrigger>(JC::requireMember(o, "trigger"), "SoundTrigger");
    rule.request = JC::requireString(o, "request");
    rule.made = ToviPlatform::Date{JC::requireDouble(o, "made") + referenceDate1970};
    return rule;
}

}  // namespace ToviCore
