// libFuzzer target: the stores' files as they may be found on disk (cut by
// a kill, edited by hand, written by an older version): history records,
// memory, lessons and audit lines. A record that decodes is written in a
// form that decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviAgent/Records/AuditLog.h"
#include "ToviAgent/Records/LessonStore.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace {

template <class T>
void roundTrip(const ToviPlatform::Json& json) {
    try {
        const T value = T::fromJson(json);
        if (!(T::fromJson(value.toJson()) == value)) std::abort();
    } catch (const ToviPlatform::JsonDecodeError&) {
    } catch (const ToviPlatform::Json::exception&) {
        // The platform parser's own type errors read as "does not decode".
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = ToviPlatform::JsonCoding::parse(text);
    if (!json) return 0;
    roundTrip<ToviAgent::TaskRecord>(*json);
    roundTrip<ToviAgent::StepRecord>(*json);
    roundTrip<ToviAgent::MemoryStore::File>(*json);
    roundTrip<ToviAgent::MemoryNote>(*json);
    roundTrip<ToviAgent::Lesson>(*json);
    roundTrip<ToviAgent::AuditEntry>(*json);
    return 0;
}
