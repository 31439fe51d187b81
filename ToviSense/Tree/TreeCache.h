#pragma once
// When a recent tree reading may be reused instead of read again, when a
// reading that found almost nothing deserves one more try, and when a
// fresh reading is kept for reuse.
#include <cstdint>
#include <map>
#include <string>

namespace ToviSense {

struct TreeCacheFacts {
    bool hasSnapshot = false;
    bool samePID = false;
    bool sameWindow = false;
    bool sameMaxElements = false;
    double age = 0;
    bool watchedBeforeSnapshot = false;
    bool notifiedSince = false;
    bool screenChangedSince = false;
    bool screenWatched = false;
    bool hasWebArea = false;
    // The cached reading was cut short by its deadline (cutShort below).
    bool truncated = false;

    bool operator==(const TreeCacheFacts&) const = default;
};

namespace TreeCache {

inline constexpr double maxAge = 3;
inline constexpr double maxAgeUnwatched = 1;
inline constexpr std::int64_t minItems = 3;

[[nodiscard]] bool canReuse(const TreeCacheFacts& facts);
[[nodiscard]] bool shouldRetry(std::int64_t items, bool appHasWindow, bool retried);
[[nodiscard]] bool shouldStore(std::int64_t items, bool truncatedByDeadline);

// The one test of a reading cut short by its deadline: truncated, not by
// the web budget ("axWebCut" not 1), and holding fewer items than its cap.
// A reading cut only by the element cap or the web budget is complete for
// what it was asked. Both the store decision and the reuse fact use it, so
// a kept reading is never one the reuse rule refuses for being cut short.
[[nodiscard]] bool cutShort(bool truncated, const std::map<std::string, double>& stats, std::int64_t items,
                            std::int64_t maxElements);

}  // namespace TreeCache

}  // namespace ToviSense
