/*
 * Converts a standing rule to and from its JSON object, and on the way in returns a rule only once
 * all four members have been read and checked.
 */
#include "ToviCore/Gate/StandingRule.h"

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviCore {

using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

Json StandingRule::toJson() const {
    return Json{
        {"id", id}, {"trigger", rawValue(trigger)}, {"request", request}, {"made", JC::encodeReferenceDate(made)}};
}

StandingRule StandingRule::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "StandingRule");
    std::string id = JC::requireString(o, "id");
    if (!ToviPlatform::Crypto::isUUID(id)) throw JsonDecodeError("Attempted to decode UUID from invalid UUID string.");
    StandingRule rule;
    // Equality compares ids as plain text, so letter case is folded here; without it a lower-case
    // UUID would differ from the same rule held in upper case.
    rule.id = ToviPlatform::Text::uppercased(id);
    rule.trigger = decodeRaw<SoundTrigger>(JC::requireMember(o, "trigger"), "SoundTrigger");
    rule.request = JC::requireString(o, "request");
    rule.made = JC::requireReferenceDate(o, "made");
    return rule;
}

}  // namespace ToviCore
