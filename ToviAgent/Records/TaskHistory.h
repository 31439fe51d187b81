#pragma once
// The task history: sealed task records, newest first, capped, kept in
// "history.json" and written in the background on "tovi.history".
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Records/StoreFiles.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviPlatform/System/Dispatch.h"

namespace ToviAgent {

class HistoryStore {
public:
    // Reads nothing; the first operation loads the file.
    explicit HistoryStore(std::optional<StoreFiles::Path> directory = std::nullopt, std::int64_t cap = 500,
                          const ToviCore::WallClock& clock = ToviCore::systemTime().wall);
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const StoreFiles::Path& url() const { return url_; }
    [[nodiscard]] std::int64_t cap() const { return cap_; }
    std::optional<std::string> readOnlyReason();

    // Puts the record first, drops older ones with its id and those past the cap.
    void append(const TaskRecord& record);
    // Replaces the first record with the same id in place; nothing when none has it.
    void replace(const TaskRecord& record);
    // The newest `limit` records (all when none), newest first; a negative limit gives none.
    [[nodiscard]] std::vector<TaskRecord> list(std::optional<std::int64_t> limit = std::nullopt);
    void clear();
    // Returns once every write queued before the call has finished or been skipped.
    void flush();
    // Why the records are not on disk as they are now (the file could not
    // be read, so it is not written over, or the latest write failed, as on
    // a full disk); nothing when they are. Asked after flush.
    [[nodiscard]] std::optional<std::string> notKept();

private:
    std::vector<TaskRecord>& loadedLocked();
    void saveLocked();

    StoreFiles::Path url_;
    std::int64_t cap_;
    const ToviCore::WallClock& clock_;
    std::mutex lock_;
    std::optional<std::vector<TaskRecord>> records_;
    std::optional<std::string> readOnly_;
    std::uint64_t writeSeq_ = 0;
    bool unwritten_ = false;  // the latest write failed
    // Last, so its pending writes run while the rest still exists.
    ToviPlatform::SerialQueue queue_{"tovi.history"};
};

}  // namespace ToviAgent
