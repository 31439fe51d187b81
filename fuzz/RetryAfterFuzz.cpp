// libFuzzer target: a refused reply's Retry-After and Date headers (the first
// line is the Retry-After value, the rest the Date). A wait read from them is
// a finite number of seconds, never negative, never past the cap; plain
// digits are always read; a date form is read only against a Date.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "ToviModels/Transport/RetryAfter.h"
#include "ToviPlatform/Data/Dates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    const std::string_view value = text.substr(0, cut);
    const std::optional<std::string_view> date =
        cut == std::string_view::npos ? std::nullopt : std::optional(text.substr(cut + 1));
    const auto wait = ToviModels::RetryAfter::seconds(value, date);
    if (wait && (!std::isfinite(*wait) || *wait < 0 || *wait > 1e15)) std::abort();
    std::string_view bare = value;
    const std::size_t first = bare.find_first_not_of(" \t");
    bare = first == std::string_view::npos ? std::string_view() : bare.substr(first);
    bare = bare.substr(0, bare.find_last_not_of(" \t") + 1);
    const bool digits = !bare.empty() && bare.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits && !wait) std::abort();
    if (!digits && wait && !date) std::abort();
    // A date read on its own is a whole second that reads back the same in ISO form.
    if (const auto at = ToviPlatform::Dates::parseHTTPDate(value)) {
        if (!std::isfinite(at->secondsSince1970) || at->secondsSince1970 != std::floor(at->secondsSince1970))
            std::abort();
        const auto back = ToviPlatform::Dates::parseISO8601(ToviPlatform::Dates::iso8601(*at));
        if (!back || *back != *at) std::abort();
    }
    return 0;
}
