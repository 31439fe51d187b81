/*
 * Holds the task list in memory behind one mutex and writes full copies of it from a serial queue.
 * The first operation that needs the records loads them, which also settles whether the file may
 * be written. Changes are made under the lock and then queued by saveLocked, so callers do not
 * wait for the disk. To learn whether the data was kept, call flush first and notKept after it.
 */
#include "ToviAgent/Records/TaskHistory.h"

#include <algorithm>

namespace ToviAgent {

using ToviPlatform::Json;

// A negative cap becomes 0, and append then keeps nothing. The clock is held by reference and must
// outlive the store.
HistoryStore::HistoryStore(std::optional<StoreFiles::Path> directory, std::int64_t cap,
                           const ToviCore::WallClock& clock)
    : url_(directory.value_or(StoreFiles::defaultDirectory()) / "history.json"),
      cap_(std::max<std::int64_t>(cap, 0)),
      clock_(clock) {}

// The caller holds lock_. records_ is set even when loading gave nothing, so the file is read once
// per store.
std::vector<TaskRecord>& HistoryStore::loadedLocked() {
    if (!records_) {
        auto loaded = StoreFiles::load<std::vector<TaskRecord>>(
            url_, [](const Json& json) { return StoreFiles::Fields::decodeList<TaskRecord>(json, "history"); }, clock_);
        readOnly_ = std::move(loaded.readOnly);
        records_ = loaded.value.value_or(std::vector<TaskRecord>{});
    }
    return *records_;
}

void HistoryStore::saveLocked() {
    // Changes to a read-only history live in memory only.
    if (readOnly_) return;
    // If three changes are queued before the first job runs, they carry 1, 2 and 3; jobs 1 and 2
    // find writeSeq_ at 3 and skip, and only the last list is written.
    const std::uint64_t seq = ++writeSeq_;
    queue_.async([this, seq, list = *records_] {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (seq != writeSeq_) return;  // a newer list is queued
        }
        // Written from the job's own copy without holding lock_, so other calls can go on during
        // slow disk work.
        const bool written = StoreFiles::writeJSON(url_, StoreFiles::Fields::encodeList(list));
        std::lock_guard<std::mutex> guard(lock_);
        unwritten_ = !written;
    });
}

std::optional<std::string> HistoryStore::readOnlyReason() {
    std::lock_guard<std::mutex> guard(lock_);
    loadedLocked();
    return readOnly_;
}

void HistoryStore::append(const TaskRecord& record) {
    std::lock_guard<std::mutex> guard(lock_);
    auto& records = loadedLocked();
    std::erase_if(records, [&](const TaskRecord& r) { return r.id == record.id; });
    records.insert(records.begin(), record);
    // The list is newest first, so cutting the end drops the oldest.
    if (static_cast<std::int64_t>(records.size()) > cap_) records.resize(static_cast<std::size_t>(cap_));
    saveLocked();
}

void HistoryStore::replace(const TaskRecord& record) {
    std::lock_guard<std::mutex> guard(lock_);
    auto& records = loadedLocked();
    auto it = std::find_if(records.begin(), records.end(), [&](const TaskRecord& r) { return r.id == record.id; });
    if (it == records.end()) return;
    *it = record;
    saveLocked();
}

std::vector<TaskRecord> HistoryStore::list(std::optional<std::int64_t> limit) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto& records = loadedLocked();
    if (!limit) return records;
    // With 3 records, a limit of 10 gives 3 and a limit of -1 gives 0.
    const auto n =
        static_cast<std::size_t>(std::clamp<std::int64_t>(*limit, 0, static_cast<std::int64_t>(records.size())));
    return {records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n)};
}

void HistoryStore::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    // Loading comes first even here: it sets readOnly_, without which an unreadable file would be
    // replaced by an empty list.
    loadedLocked().clear();
    saveLocked();
}

// Must not take lock_: the queued jobs need it, and waiting for them while holding it would
// deadlock.
void HistoryStore::flush() { queue_.flush(); }

std::optional<std::string> HistoryStore::notKept() {
    std::lock_guard<std::mutex> guard(lock_);
    if (readOnly_) return *readOnly_;
    if (unwritten_) return url_.filename().string() + " could not be written";
    return std::nullopt;
}

}  // namespace ToviAgent
