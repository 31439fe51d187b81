#pragma once
// The confirmations a request can waive, and the per-task count of acts done
// under those waivers. A plain value; its holder serialises access.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Gate/StepEnd.h"
#include "ToviCore/Support/RawValue.h"

namespace ToviReflex {

// Raw values "delete", "send", "call", in this order.
enum class WaiverKind { delete_, send, call };

[[nodiscard]] std::string rawValue(WaiverKind kind);

class WaiverLedger {
public:
    // The step number at which a kind was last counted, and the dialogs on
    // screen then (identifiers as OneActPerAsk::dialogs gives them).
    struct Counted {
        std::int64_t seq = 0;
        std::set<std::string> dialogs;
        bool operator==(const Counted&) const = default;
    };

    std::map<WaiverKind, std::int64_t> used;
    std::map<WaiverKind, std::int64_t> base;
    std::map<WaiverKind, std::int64_t> epoch;
    std::int64_t seq = 0;
    std::map<WaiverKind, Counted> lastCounted;

    [[nodiscard]] const std::map<WaiverKind, std::int64_t>& counted() const { return used; }
    // Acts counted under the kind's current grant (may be negative; callers read below 0 as 0).
    [[nodiscard]] std::int64_t spent(WaiverKind kind) const;
    // Gives back up to n uses, never below the grant's base. Only for a step
    // that did not run at all (see refundable).
    void refund(WaiverKind kind, std::int64_t n);
    // Starts a new count for every kind whose grant epoch changed.
    void sync(const std::map<WaiverKind, std::int64_t>& epochs);
    // Raises this ledger's counts (and seq) to at least the other's.
    void countAtLeast(const WaiverLedger& other);
    // Adds what one judgement changed on its own copy, from `before` to
    // `after`, to this ledger as it stands now: the grants it saw given anew,
    // its steps, the uses it counted and where. What happened here meanwhile
    // (a refund, another judgement) stands.
    void apply(const WaiverLedger& before, const WaiverLedger& after);

    // Whether a step's uses may be given back once it has ended: only when the
    // person declined it, or it was refused before it acted. A step that ran
    // and failed may still have sent, deleted or called, so it keeps its uses;
    // so does a stopped one.
    using StepEnd = ToviCore::StepEnd;
    [[nodiscard]] static bool refundable(StepEnd end);

    // Gives back what a step added (per kind) when `end` allows it.
    void refundStep(const std::map<WaiverKind, std::int64_t>& added, StepEnd end);

    bool operator==(const WaiverLedger&) const = default;
};

// One task's ledger shared between threads: every read and change happens
// under its lock, and callers work on copies.
class SharedWaiverLedger {
public:
    // A new, empty ledger for a task that begins (or ends).
    void reset();
    [[nodiscard]] WaiverLedger snapshot() const;
    // Runs `change` on the ledger under the lock; `change` must not call back into this holder.
    template <class Change>
    auto update(Change&& change) {
        std::lock_guard lock(mutex_);
        return change(ledger_);
    }

private:
    mutable std::mutex mutex_;
    WaiverLedger ledger_;
};

}  // namespace ToviReflex

namespace ToviCore {
template <>
std::optional<ToviReflex::WaiverKind> fromRaw<ToviReflex::WaiverKind>(std::string_view text);
template <>
const std::vector<ToviReflex::WaiverKind>& allCases<ToviReflex::WaiverKind>();
}  // namespace ToviCore
