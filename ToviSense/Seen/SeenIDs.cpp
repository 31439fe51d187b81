/*
 * Carries ids from one look to the next by matching each item with the nearest unclaimed entry of
 * the previous look that has the same kind and key. An unmatched item takes a rested id from
 * freed, or else a new one from next. Each call replaces entries and advances looks, so calls must
 * follow the order of the looks.
 */
#include "ToviSense/Seen/SeenIDs.h"

#include <cmath>
#include <set>

namespace ToviSense {

std::vector<std::int64_t> SeenIDs::assign(const std::vector<SeenItem>& items) {
    std::vector<std::int64_t> out;
    out.reserve(items.size());
    std::vector<Entry> fresh;
    fresh.reserve(items.size());
    std::set<std::int64_t> taken;
    for (const auto& item : items) {
        Entry entry{.kind = item.kind,
                    .key = item.kind == SeenKind::text ? item.text : std::string(),
                    .centre = item.centre(),
                    .id = 0};
        const Entry* best = nullptr;
        double bestDistance = 0;
        for (const auto& old : entries) {
            // Skipping taken ids keeps two items with equal text from sharing one; the earlier
            // item in the list chooses first.
            if (taken.count(old.id) || old.kind != entry.kind || old.key != entry.key) continue;
            const double dx = old.centre.x - entry.centre.x;
            const double dy = old.centre.y - entry.centre.y;
            // The limit holds for each axis, so a move of 4 by 4 still matches although its
            // distance is about 5.7.
            if (!(std::fabs(dx) <= tolerance && std::fabs(dy) <= tolerance)) continue;
            const double d = std::hypot(dx, dy);
            if (best == nullptr || d < bestDistance) {
                best = &old;
                bestDistance = d;
            }
        }
        if (best != nullptr) {
            entry.id = best->id;
        } else {
            auto reused = freed.end();
            for (auto it = freed.begin(); it != freed.end(); ++it)
                if (looks - it->second >= quarantineLooks && !taken.count(it->first)) {
                    reused = it;
                    break;  // the map is ordered: the smallest id first
                }
            if (reused != freed.end()) {
                entry.id = reused->first;
                freed.erase(reused);
            } else {
                entry.id = next++;
            }
        }
        taken.insert(entry.id);
        out.push_back(entry.id);
        fresh.push_back(std::move(entry));
    }
    // Has to run before entries is replaced, as the old list is what shows which ids went
    // unclaimed.
    for (const auto& old : entries)
        if (!taken.count(old.id)) freed[old.id] = looks;
    entries = std::move(fresh);
    ++looks;
    return out;
}

}  // namespace ToviSense
