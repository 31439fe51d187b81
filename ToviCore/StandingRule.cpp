/*
 * Turns a standing rule into JSON and back, and gives the phrase for its sound trigger. One table
 * holds the stored words, the other the phrases.
 */
#include "ToviCore/StandingRule.h"

#include "ToviPlatform/Crypto.h"
#include "ToviPlatform/Text.h"

namespace ToviCore {

using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

namespace {

// These words are what saved rules contain; changing one makes rules saved with the old word
// unreadable.
constexpr RawTable::Table<SoundTrigger, 4> triggers{{
    {SoundTrigger::snap, "snap"},
    {SoundTrigger::clap, "clap"},
    {SoundTrigger::whistle, "whistle"},
    {SoundTrigger::knock, "knock"},
}};

// A new trigger needs a row here as well as above, and a larger size in both.
constexpr RawTable::Table<SoundTrigger, 4> spokenPhrases{{
    {SoundTrigger::snap, "you snap your fingers"},
    {SoundTrigger::clap, "you clap"},
    {SoundTrigger::whistle, "you whistle"},
    {SoundTrigger::knock, "you knock"},
}};

}  // namespace

TOVI_RAW_CASES(SoundTrigger, triggers)

std::string spoken(SoundTrigger value) {
    return RawTable::word(spokenPhrases, value);
}

Json StandingRule::toJson() const {
    return Json{{"id", id}, {"trigger", rawValue(trigger)}, {"request", request}, {"made", JC::encodeDate(made)}};
}

StandingRule StandingRule::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "StandingRule");
    std::string id = JC::requireString(o, "id");
    // Checked before the rule is filled in, so a malformed id yields no rule.
    if (!ToviPlatform::Crypto::isUUID(id)) throw JsonDecodeError("Attempted to decode UUID from invalid UUID string.");
    StandingRule rule;
    // One letter case for ids, so the same UUID written either way compares equal.
    rule.id = ToviPlatform::Text::uppercased(id);
    rule.trigger = decodeRaw<SoundTrigger>(JC::requireMember(o, "trigger"), "SoundTrigger");
    rule.request = JC::requireString(o, "request");
    rule.made = JC::requireDate(o, "made");
    return rule;
}

}  // namespace ToviCore
