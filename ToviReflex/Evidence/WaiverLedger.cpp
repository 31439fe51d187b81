/*
 * Counts the acts done under each waiver and tells how many fall under the current grant. `used`
 * is the running count and `base` its value when the grant began, so sync starts a new grant by
 * moving the base up instead of clearing the count. A judgement can work on a snapshot, after
 * which apply merges only what changed between its before and after copies. SharedWaiverLedger
 * puts these steps under one lock.
 */
#include "ToviReflex/Evidence/WaiverLedger.h"

#include <algorithm>

namespace ToviCore {
namespace {
// rawValue below spells the same three words in a switch; the two must agree for a value to
// survive being written and read back.
constexpr RawTable::Table<ToviReflex::WaiverKind, 3> kWaiverWords{{
    {ToviReflex::WaiverKind::delete_, "delete"},
    {ToviReflex::WaiverKind::send, "send"},
    {ToviReflex::WaiverKind::call, "call"},
}};
}  // namespace
template <>
std::optional<ToviReflex::WaiverKind> fromRaw<ToviReflex::WaiverKind>(std::string_view text) {
    return RawTable::find(kWaiverWords, text);
}
template <>
const std::vector<ToviReflex::WaiverKind>& allCases<ToviReflex::WaiverKind>() {
    static const std::vector<ToviReflex::WaiverKind> all = RawTable::cases(kWaiverWords);
    return all;
}
}  // namespace ToviCore

namespace ToviReflex {

namespace {
// A missing kind reads as 0 and is not inserted, which matters because ledger equality compares
// the maps entry by entry.
std::int64_t read(const std::map<WaiverKind, std::int64_t>& map, WaiverKind kind) {
    auto it = map.find(kind);
    return it == map.end() ? 0 : it->second;
}
}  // namespace

std::string rawValue(WaiverKind kind) {
    switch (kind) {
        case WaiverKind::delete_:
            return "delete";
        case WaiverKind::send:
            return "send";
        case WaiverKind::call:
            return "call";
    }
    return {};
}

// With 5 used and a base of 3, 2 are spent under this grant.
std::int64_t WaiverLedger::spent(WaiverKind kind) const { return read(used, kind) - read(base, kind); }

void WaiverLedger::refund(WaiverKind kind, std::int64_t n) {
    // A negative n counts as 0. With 5 used and a base of 3, a refund of 1 leaves 4, and a refund
    // of 4 stops at 3.
    const std::int64_t m = n > 0 ? n : 0;
    const std::int64_t have = read(used, kind);
    const std::int64_t floor = read(base, kind);
    // Never below the base; compared before subtracting, so no overflow.
    used[kind] = (have <= floor || m >= have - floor) ? floor : have - m;
    if (n > 0) lastCounted.erase(kind);
}

// A kind absent from `epochs` reads as epoch 0, so callers should pass the full map unless they
// mean that. Any difference starts a new count, not just a higher number.
void WaiverLedger::sync(const std::map<WaiverKind, std::int64_t>& epochs) {
    for (WaiverKind kind : ToviCore::allCases<WaiverKind>()) {
        const std::int64_t now = read(epochs, kind);
        if (now == read(epoch, kind)) continue;
        epoch[kind] = now;
        base[kind] = read(used, kind);
        lastCounted.erase(kind);
    }
}

// Takes the larger count per kind, not the sum, and brings the last-counted record along only
// where the other count was higher. Base and epoch stay as they are.
void WaiverLedger::countAtLeast(const WaiverLedger& other) {
    for (const auto& [kind, n] : other.used) {
        if (read(used, kind) >= n) continue;
        used[kind] = n;
        if (auto it = other.lastCounted.find(kind); it != other.lastCounted.end()) lastCounted[kind] = it->second;
    }
    seq = std::max(seq, other.seq);
}

void WaiverLedger::apply(const WaiverLedger& before, const WaiverLedger& after) {
    // Starting from this ledger's own epochs keeps kinds the judgement did not regrant from
    // looking changed to sync.
    std::map<WaiverKind, std::int64_t> epochs = epoch;
    for (WaiverKind kind : ToviCore::allCases<WaiverKind>())
        if (read(after.epoch, kind) != read(before.epoch, kind)) epochs[kind] = read(after.epoch, kind);
    // Must run before the growth is added: with 4 used and 1 new act, base becomes 4 and used 5,
    // so 1 is spent. The other way round the new act would vanish into the base.
    sync(epochs);
    // Advanced first because the positions below are measured from it. If the copy went from 5 to
    // 7 while this ledger stood at 8, it becomes 10, and an act the copy counted at 6 is recorded
    // at 9.
    seq += after.seq - before.seq;
    for (WaiverKind kind : ToviCore::allCases<WaiverKind>()) {
        const std::int64_t grew = read(after.used, kind) - read(before.used, kind);
        if (grew > 0) used[kind] = read(used, kind) + grew;
        const auto counted = after.lastCounted.find(kind);
        if (counted == after.lastCounted.end()) continue;
        const auto was = before.lastCounted.find(kind);
        if (was != before.lastCounted.end() && was->second == counted->second) continue;
        // The same number of steps back from this ledger's own step count.
        lastCounted[kind] = Counted{.seq = seq - (after.seq - counted->second.seq), .dialogs = counted->second.dialogs};
    }
}

bool WaiverLedger::refundable(StepEnd end) { return end == StepEnd::declined || end == StepEnd::refusedBeforeActing; }

// Each amount goes through refund, so a step counted before the latest grant cannot lower the
// count below the new base.
void WaiverLedger::refundStep(const std::map<WaiverKind, std::int64_t>& added, StepEnd end) {
    if (!refundable(end)) return;
    for (const auto& [kind, n] : added) refund(kind, n);
}

void SharedWaiverLedger::reset() {
    std::lock_guard lock(mutex_);
    ledger_ = WaiverLedger{};
}

WaiverLedger SharedWaiverLedger::snapshot() const {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released.
    return ledger_;
}

}  // namespace ToviReflex
