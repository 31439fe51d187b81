/*
 * Ties each phase to its text form in one table, which the conversion to text, the conversion back
 * and the list of cases all read, so a new phase needs a row here and a larger table size.
 */
#include "ToviAgent/Records/EngineEvents.h"

namespace ToviAgent {

namespace {

constexpr ToviCore::RawTable::Table<Phase, 7> phases{{
    {Phase::idle, "idle"},
    {Phase::observing, "observing"},
    {Phase::thinking, "thinking"},
    {Phase::acting, "acting"},
    {Phase::settling, "settling"},
    {Phase::waitingForUser, "waitingForUser"},
    {Phase::held, "held"},
}};

}  // namespace

std::string rawValue(Phase value) { return ToviCore::RawTable::word(phases, value); }

}  // namespace ToviAgent

template <>
std::optional<ToviAgent::Phase> ToviCore::fromRaw<ToviAgent::Phase>(std::string_view text) {
    return RawTable::find(ToviAgent::phases, text);
}
template <>
const std::vector<ToviAgent::Phase>& ToviCore::allCases<ToviAgent::Phase>() {
    // Built on the first call; later callers share it by reference.
    static const std::vector<ToviAgent::Phase> all = RawTable::cases(ToviAgent::phases);
    return all;
}
