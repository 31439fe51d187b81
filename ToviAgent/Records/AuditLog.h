#pragma once
// A local, append-only record of every action the agent carries out: one
// JSON object per line in "audit.jsonl", moved to "audit.1.jsonl" when the
// file would pass its size limit. All file work runs on "tovi.audit".
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Records/StoreFiles.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/System/Dispatch.h"

namespace ToviAgent {

struct AuditEntry {
    ToviPlatform::Date time;
    std::string task;
    std::optional<std::string> app;
    std::optional<std::string> bundleID;
    std::string action;
    std::string summary;
    bool ok = false;
    std::string via;
    std::string gate;
    std::optional<std::string> detail;

    bool operator==(const AuditEntry&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Throws ToviPlatform::JsonDecodeError.
    static AuditEntry fromJson(const ToviPlatform::Json& json);
};

class AuditLog {
public:
    static constexpr std::int64_t defaultMaxBytes = 5 * 1024 * 1024;
    static constexpr std::int64_t maxDetail = 300;

    // Touches no file.
    explicit AuditLog(std::optional<StoreFiles::Path> directory = std::nullopt, bool includeText = false,
                      std::int64_t maxBytes = defaultMaxBytes,
                      const ToviCore::WallClock& clock = ToviCore::systemTime().wall);
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // Builds one entry and queues its line; nothing while disabled. `withheld`: typed text is never
    // shown, whatever the setting (patient text). A card number in an entry keeps only its last
    // four digits (ControlPrivacy::withCardNumbersMasked), in both forms.
    void record(const std::string& task, const std::optional<ToviCore::AppInfo>& app, const ToviCore::Action& action,
                const StepRecord& step, const ToviCore::Observation* observation = nullptr, bool withheld = false);
    // A step the agent took through no action of its own (the server
    // hours' start): the step's own name and summary; nothing while disabled.
    void record(const std::string& task, const StepRecord& step);
    // Why a failed step failed, cleaned and cut; none for steps that worked.
    [[nodiscard]] static std::optional<std::string> detail(const ToviCore::Action& action, const StepRecord& step,
                                                           bool showText);
    // Returns once every line queued before the call is written and synced to disk.
    void flush();
    // The entries of "audit.jsonl" in file order, after a flush; lines
    // that do not decode are skipped.
    [[nodiscard]] std::vector<AuditEntry> entries();

    [[nodiscard]] bool enabled() const;
    void setEnabled(bool on);
    [[nodiscard]] bool includeText() const;
    void setIncludeText(bool on);

    const StoreFiles::Path& url() const { return url_; }
    const StoreFiles::Path& rotatedURL() const { return rotatedURL_; }
    [[nodiscard]] std::int64_t maxBytes() const { return maxBytes_; }

private:
    // The time, task and the step's outcome.
    [[nodiscard]] AuditEntry stepEntry(const std::string& task, const StepRecord& step) const;
    void write(const AuditEntry& entry);
    // Cuts a last line that a kill left without its line feed (a write
    // that was never acknowledged), so that every line of the file is whole.
    void cutTornTail();

    StoreFiles::Path url_;
    StoreFiles::Path rotatedURL_;
    std::int64_t maxBytes_;
    const ToviCore::WallClock& clock_;
    mutable std::mutex lock_;
    bool includeText_;
    bool enabled_ = true;
    // Last, so its pending lines are written while the rest still exists.
    ToviPlatform::SerialQueue queue_{"tovi.audit"};
};

}  // namespace ToviAgent
