/*
 * Writes the steps of a task to audit.jsonl, one JSON object per line, and keeps one older file
 * beside it. The record() methods read the settings under lock_, build a masked entry on the
 * caller's thread and pass it to queue_, where write() rotates the file if needed and appends the
 * line. entries() goes through flush() before it reads the file back.
 */
#include "ToviAgent/Records/AuditLog.h"

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviAgent/Prompt/FailureDetail.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Files = ToviPlatform::Files;
namespace JC = ToviPlatform::JsonCoding;
using ToviPlatform::Json;

namespace {
using StoreFiles::Fields::field;
// The same table serves encoding and decoding, so changing a key here changes what is written and
// also what is recognised in existing logs.
const auto entryFields = std::make_tuple(field("time", &AuditEntry::time), field("task", &AuditEntry::task),
                                         field("app", &AuditEntry::app), field("bundleID", &AuditEntry::bundleID),
                                         field("action", &AuditEntry::action), field("summary", &AuditEntry::summary),
                                         field("ok", &AuditEntry::ok), field("via", &AuditEntry::via),
                                         field("gate", &AuditEntry::gate), field("detail", &AuditEntry::detail));
}  // namespace

Json AuditEntry::toJson() const { return StoreFiles::Fields::encode(*this, entryFields); }
AuditEntry AuditEntry::fromJson(const Json& json) {
    return StoreFiles::Fields::decode<AuditEntry>(json, "AuditEntry", entryFields);
}

// Without a directory the default one is used. The rotated name comes from the stem, so
// audit.jsonl becomes audit.1.jsonl.
AuditLog::AuditLog(std::optional<StoreFiles::Path> directory, bool includeText, std::int64_t maxBytes,
                   const ToviCore::WallClock& clock)
    : url_(directory.value_or(StoreFiles::defaultDirectory()) / "audit.jsonl"),
      rotatedURL_(url_.parent_path() / (url_.stem().string() + ".1.jsonl")),
      maxBytes_(maxBytes),
      clock_(clock),
      includeText_(includeText) {
    // Queued here, ahead of what record() adds later, so that new entries start on a line of their
    // own.
    queue_.async([this] { cutTornTail(); });
}

// A line counts as complete once its line feed is in the file, so whatever follows the last feed
// is cut. With 10000 bytes and the last feed at offset 9989, the first read starts at 5904 and
// finds the feed at 4085, so end becomes 9990 and ten bytes go. A file with no feed is emptied.
void AuditLog::cutTornTail() {
    constexpr std::size_t chunk = 4096;
    try {
        if (Files::kindOf(url_) != Files::Kind::regular) return;
        auto file = Files::openExisting(url_, Files::Access::readWrite);
        const std::uint64_t size = Files::size(url_).value_or(0);
        // Back from the end to the last line feed, one chunk at a time.
        std::uint64_t end = size;
        while (end > 0) {
            // The sizes are unsigned, so the comparison keeps the subtraction from wrapping round
            // near the start of the file.
            const std::uint64_t from = end > chunk ? end - chunk : 0;
            const std::string bytes = Files::readAt(file, from, static_cast<std::size_t>(end - from));
            const auto feed = bytes.rfind('\n');
            if (feed != std::string::npos) {
                end = from + feed + 1;
                break;
            }
            end = from;
        }
        if (end == size) return;
        Files::truncate(file, end);
        Files::sync(file);
        StoreFiles::log().notice("cut a line a write left unfinished from " + url_.filename().string());
    } catch (const std::exception& error) {
        StoreFiles::log().error("could not check the end of " + url_.filename().string() + " (" + error.what() + ")");
    }
}

bool AuditLog::enabled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return enabled_;
}
void AuditLog::setEnabled(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    enabled_ = on;
}
bool AuditLog::includeText() const {
    std::lock_guard<std::mutex> guard(lock_);
    return includeText_;
}
void AuditLog::setIncludeText(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    includeText_ = on;
}

// Gives a text for failed steps alone. A typing step keeps it when text may be shown; other
// actions keep it when their kind is listed in keptKinds. The step's own detail wins over its
// message, and when text may not be shown the result is sanitized before it is clipped.
std::optional<std::string> AuditLog::detail(const ToviCore::Action& action, const StepRecord& step, bool showText) {
    if (step.ok) return std::nullopt;
    if (action.is<ToviCore::Action::Type>()) {
        if (!showText) return std::nullopt;
    } else if (!FailureDetail::keptKinds().count(action.name())) {
        return std::nullopt;
    }
    std::string text = step.detail ? *step.detail : step.message;
    if (text.empty()) return std::nullopt;
    if (!showText) text = FailureDetail::sanitize(text);
    return ActionCodec::clip(text, maxDetail);
}

void AuditLog::record(const std::string& task, const std::optional<ToviCore::AppInfo>& app,
                      const ToviCore::Action& action, const StepRecord& step, const ToviCore::Observation* observation,
                      bool withheld) {
    bool showText = false;
    {
        // Both settings are read under one lock, so a change made while the entry is being built
        // does not affect it.
        std::lock_guard<std::mutex> guard(lock_);
        if (!enabled_) return;
        showText = includeText_ && !withheld;
    }
    // Typed text is described openly when the setting allows it and the caller did not withhold
    // it. Other kinds of action are described with redaction on, whatever the setting.
    const bool redact = !(showText && action.is<ToviCore::Action::Type>());
    AuditEntry entry = stepEntry(task, step);
    if (app) {
        entry.app = app->name;
        entry.bundleID = app->bundleID;
    }
    entry.action = action.name();
    entry.summary = ControlPrivacy::withCardNumbersMasked(ActionCodec::describe(action, observation, redact));
    entry.detail = detail(action, step, showText);
    if (entry.detail) entry.detail = ControlPrivacy::withCardNumbersMasked(*entry.detail);
    // The entry moves into the closure, so the write does not depend on the caller's arguments. It
    // does use this object, which must still exist when the write runs.
    queue_.async([this, entry = std::move(entry)] { write(entry); });
}

// For steps that come without an action object. The name and summary are taken from the step, and
// the app and detail stay empty.
void AuditLog::record(const std::string& task, const StepRecord& step) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!enabled_) return;
    }
    AuditEntry entry = stepEntry(task, step);
    entry.action = step.action;
    entry.summary = ControlPrivacy::withCardNumbersMasked(step.summary);
    queue_.async([this, entry = std::move(entry)] { write(entry); });
}

AuditEntry AuditLog::stepEntry(const std::string& task, const StepRecord& step) const {
    AuditEntry entry;
    // The time is taken when the step is recorded, so a wait in the queue does not shift it.
    entry.time = clock_.date();
    entry.task = task;
    entry.ok = step.ok;
    entry.via = step.via;
    entry.gate = step.gate;
    return entry;
}

void AuditLog::write(const AuditEntry& entry) {
    const std::string line = StoreFiles::encode(entry.toJson()) + "\n";
    StoreFiles::ensureDirectory(url_.parent_path());
    // An empty log is never rotated: that would only throw away the older file.
    if (auto size = Files::size(url_);
        size && *size > 0 && static_cast<std::int64_t>(*size + line.size()) > maxBytes_) {
        try {
            // Frees the name for the move, which leaves one older file at most. If rotation fails,
            // the line is still appended below, so the log may grow past maxBytes_ but the entry
            // is kept.
            Files::remove(rotatedURL_);
            if (!Files::moveNoReplace(url_, rotatedURL_))
                StoreFiles::log().error("could not rotate " + url_.filename().string());
        } catch (const std::exception& error) {
            StoreFiles::log().error("could not rotate " + url_.filename().string() + " (" + error.what() + ")");
        }
    }
    try {
        Files::appendLine(url_, line, 0600);
    } catch (const std::exception& error) {
        StoreFiles::log().error("could not write an audit line to " + url_.filename().string() + " (" + error.what() +
                                ")");
    }
}

void AuditLog::flush() {
    // Goes through the queue so that writes queued earlier come before the sync.
    queue_.sync([this] {
        try {
            Files::sync(url_);
        } catch (const std::exception& error) {
            StoreFiles::log().error("could not sync " + url_.filename().string() + " (" + error.what() + ")");
        }
    });
}

// Reads the current file and not the rotated one. If it cannot be read, the list is empty.
std::vector<AuditEntry> AuditLog::entries() {
    flush();
    std::vector<AuditEntry> out;
    Files::ReadResult read = Files::read(url_);
    if (!read.ok()) return out;
    std::string_view text = read.data;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        // A last piece without a line feed is still tried, and the empty view then ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (piece.empty() || !ToviPlatform::Text::isValidUTF8(piece)) continue;
        auto json = JC::parse(piece);
        if (!json) continue;
        try {
            out.push_back(AuditEntry::fromJson(*json));
        } catch (const std::exception&) {
            // A line that is JSON but not an entry is skipped like any other unreadable line.
        }
    }
    return out;
}

}  // namespace ToviAgent
