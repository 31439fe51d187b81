// The stored records of the memory, lesson and audit stores through their
// JSON form: round trips, every required key, bad values.
#include <gtest/gtest.h>

#include <functional>

#include "ToviAgent/Records/AuditLog.h"
#include "ToviAgent/Records/LessonStore.h"
#include "ToviAgent/Records/MemoryStore.h"

namespace ToviAgent {
namespace {

using ToviPlatform::Date;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

// One record type: a full value, its required keys and its optional keys.
struct Kind {
    const char* name;
    Json full;
    // Hides the record type, so one loop can check types that share no base class.
    std::function<Json(const Json&)> roundTrip;  // decode, then encode again
    // Decoding must throw when one of these is missing.
    std::vector<std::string> required;
    // These may be missing or null. Both decode to no value, which is left out when encoding.
    std::vector<std::string> optional;
};

template <class T>
std::function<Json(const Json&)> through() {
    return [](const Json& j) { return T::fromJson(j).toJson(); };
}

std::vector<Kind> kinds() {
    const Date at{1767225600};
    // Every optional field is set here, so that erasing the optional keys later really takes
    // something away.
    AuditEntry entry{at, "T", "Mail", "com.apple.mail", "click", "Click Save", false, "ax", "allow", "It failed"};
    MemoryStore::File file{{MemoryNote{"N", "likes tea", "user", at}}, {{"Mail", "use the sidebar"}}};
    return {
        {"MemoryNote",
         MemoryNote{"N", "likes tea", "user", at}.toJson(),
         through<MemoryNote>(),
         {"id", "text", "source", "created"},
         {}},
        {"MemoryStore::File", file.toJson(), through<MemoryStore::File>(), {"notes", "apps"}, {}},
        {"Lesson",
         Lesson{"L", "Use Send", "Mail", "send", at}.toJson(),
         through<Lesson>(),
         {"id", "text", "scope", "key", "created"},
         {}},
        {"AuditEntry",
         entry.toJson(),
         through<AuditEntry>(),
         {"time", "task", "action", "summary", "ok", "via", "gate"},
         {"app", "bundleID", "detail"}},
    };
}

TEST(StoreRecordJson, RoundTripsAndRequiredKeys) {
    for (const Kind& k : kinds()) {
        // Going through text as well as through the record shows that nothing is lost in either
        // step.
        EXPECT_EQ(k.roundTrip(*JC::parse(JC::encode(k.full))), k.full) << k.name;
        for (const auto& key : k.required) {
            Json j = k.full;
            // Guards the table itself: a misspelt key would erase nothing, and the check below
            // would then say nothing about the real key.
            ASSERT_TRUE(j.contains(key)) << k.name << " " << key;
            j.erase(key);
            EXPECT_THROW(k.roundTrip(j), JsonDecodeError) << k.name << " without " << key;
        }
        Json bare = k.full;
        for (const auto& key : k.optional) bare.erase(key);
        EXPECT_EQ(k.roundTrip(bare), bare) << k.name;
        for (const auto& key : k.optional) {
            // Puts back one optional key at a time as null. The result must equal bare, so the
            // null is read as absent and not written out again. For a record without optional
            // keys, bare is simply the full value.
            Json withNull = bare;
            withNull[key] = nullptr;
            EXPECT_EQ(k.roundTrip(withNull), bare) << k.name << " " << key;
        }
    }
}

TEST(StoreRecordJson, BadValues) {
    struct Case {
        const char* what;
        std::function<void()> decode;
    };
    // Takes the object by value, so each case changes its own copy and the shared records below
    // stay as they were.
    auto with = [](Json j, const std::string& key, Json value) {
        j[key] = std::move(value);
        return j;
    };
    // These three are complete records, so the one replaced value is the only reason a decode can
    // throw.
    const Json note = MemoryNote{"N", "t", "user", Date{0}}.toJson();
    const Json lesson = Lesson{"L", "t", "s", "k", Date{0}}.toJson();
    const Json entry = AuditEntry{Date{0}, "T", std::nullopt, std::nullopt, "click", "s", true, "ax", "allow"}.toJson();
    // The lambdas hold references to the records above and run in the loop at the end, so those
    // records must stay in scope until then.
    const std::vector<Case> cases{
        {"note date with a fraction", [&] { MemoryNote::fromJson(with(note, "created", "1970-01-01T00:00:00.5Z")); }},
        {"note text a number", [&] { MemoryNote::fromJson(with(note, "text", 3)); }},
        {"lesson date as a number", [&] { Lesson::fromJson(with(lesson, "created", 0)); }},
        {"audit ok as text", [&] { AuditEntry::fromJson(with(entry, "ok", "true")); }},
        {"audit app a number", [&] { AuditEntry::fromJson(with(entry, "app", 1)); }},
        {"memory notes an object",
         [&] {
             // Both keys are present in this and the following File cases, so the error comes from
             // a value's type and not from a missing key.
             MemoryStore::File::fromJson(Json{{"notes", Json::object()}, {"apps", Json::object()}});
         }},
        {"memory apps a list",
         [&] {
             MemoryStore::File::fromJson(Json{{"notes", Json::array()}, {"apps", Json::array()}});
         }},
        {"memory app note a number",
         [&] {
             MemoryStore::File::fromJson(Json{{"notes", Json::array()}, {"apps", {{"Mail", 1}}}});
         }},
        {"memory notes null",
         [&] {
             // Null is not taken for an empty list here, unlike null in an optional field of
             // AuditEntry.
             MemoryStore::File::fromJson(Json{{"notes", nullptr}, {"apps", Json::object()}});
         }},
        {"memory note not an object",
         [&] {
             // The list itself is of the right type; its single element, the number 1, is what
             // fails.
             MemoryStore::File::fromJson(Json{{"notes", {1}}, {"apps", Json::object()}});
         }},
    };
    // Another exception type would fail the test too: each bad value has to surface as
    // JsonDecodeError.
    for (const auto& c : cases) EXPECT_THROW(c.decode(), JsonDecodeError) << c.what;
}

}  // namespace
}  // namespace ToviAgent
