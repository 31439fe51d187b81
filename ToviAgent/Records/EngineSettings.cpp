/*
 * Converts the screenshot policies to and from text through one shared table, and takes the
 * default look options from the core's full set.
 */
#include "ToviAgent/Records/EngineSettings.h"

namespace ToviAgent {

namespace {

// The word for automatic is "auto", not the enumerator's name; the hash in the header is computed
// from these words too.
constexpr ToviCore::RawTable::Table<ScreenshotPolicy, 2> policies{{
    {ScreenshotPolicy::automatic, "auto"},
    {ScreenshotPolicy::always, "always"},
}};

}  // namespace

std::string rawValue(ScreenshotPolicy value) { return ToviCore::RawTable::word(policies, value); }

ToviCore::ObserveOptions EngineSettings::defaultObserve() { return ToviCore::ObserveOptions::full(); }

}  // namespace ToviAgent

template <>
std::optional<ToviAgent::ScreenshotPolicy> ToviCore::fromRaw<ToviAgent::ScreenshotPolicy>(std::string_view text) {
    return RawTable::find(ToviAgent::policies, text);
}
template <>
const std::vector<ToviAgent::ScreenshotPolicy>& ToviCore::allCases<ToviAgent::ScreenshotPolicy>() {
    static const std::vector<ToviAgent::ScreenshotPolicy> all = RawTable::cases(ToviAgent::policies);
    return all;
}
