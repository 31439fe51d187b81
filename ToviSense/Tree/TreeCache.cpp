#include "ToviSense/Tree/TreeCache.h"

namespace ToviSense::TreeCache {

bool canReuse(const TreeCacheFacts& f) {
    if (!f.hasSnapshot || !f.samePID || !f.sameWindow || !f.sameMaxElements) return false;
    if (!f.watchedBeforeSnapshot) return false;
    if (f.notifiedSince || f.screenChangedSince || f.hasWebArea || f.truncated) return false;
    const double limit = f.screenWatched ? maxAge : maxAgeUnwatched;
    return f.age >= 0 && f.age < limit;
}

bool shouldRetry(std::int64_t items, bool appHasWindow, bool retried) {
    return items < minItems && appHasWindow && !retried;
}

bool shouldStore(std::int64_t items, bool truncatedByDeadline) { return items >= minItems && !truncatedByDeadline; }

bool cutShort(bool truncated, const std::map<std::string, double>& stats, std::int64_t items,
              std::int64_t maxElements) {
    if (!truncated) return false;
    const auto web = stats.find("axWebCut");
    if (web != stats.end() && web->second == 1) return false;
    return items < maxElements;
}

}  // namespace ToviSense::TreeCache
