/*
 * Holds notes and per-app texts as one File value, loaded on first use and kept in memory from
 * then on. Each change copies that value, edits the copy and passes it to saveLocked, which
 * replaces the old value and rewrites the file. One mutex guards the value and the read-only
 * reason; the overloads that take an AppInfo lock only through the string versions they call.
 */
#include "ToviAgent/Records/MemoryStore.h"

#include <algorithm>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;
using ToviPlatform::Json;

namespace {
using StoreFiles::Fields::field;
const auto noteFields = std::make_tuple(field("id", &MemoryNote::id), field("text", &MemoryNote::text),
                                        field("source", &MemoryNote::source), field("created", &MemoryNote::created));
const auto fileFields =
    std::make_tuple(field("notes", &MemoryStore::File::notes), field("apps", &MemoryStore::File::apps));
}  // namespace

Json MemoryNote::toJson() const { return StoreFiles::Fields::encode(*this, noteFields); }
MemoryNote MemoryNote::fromJson(const Json& json) {
    return StoreFiles::Fields::decode<MemoryNote>(json, "MemoryNote", noteFields);
}

Json MemoryStore::File::toJson() const { return StoreFiles::Fields::encode(*this, fileFields); }
MemoryStore::File MemoryStore::File::fromJson(const Json& json) {
    return StoreFiles::Fields::decode<File>(json, "memory", fileFields);
}

MemoryStore::MemoryStore(std::optional<StoreFiles::Path> directory, bool persist, const ToviCore::WallClock& clock)
    : url_(directory.value_or(StoreFiles::defaultDirectory()) / "memory.json"), persist_(persist), clock_(clock) {}

bool MemoryStore::isProtected(const std::string& source) { return source == "person" || source == "user"; }

// The caller must hold lock_, and the reference is valid only while it is held. A load that yields
// no value starts from an empty File.
MemoryStore::File& MemoryStore::loadedLocked() {
    if (!file_) {
        if (persist_) {
            auto loaded = StoreFiles::load<File>(url_, File::fromJson, clock_);
            readOnly_ = std::move(loaded.readOnly);
            file_ = loaded.value.value_or(File{});
        } else {
            file_ = File{};
        }
    }
    return *file_;
}

// Memory is updated even when the store is read-only or does not persist, so a change then lasts
// only as long as this object.
void MemoryStore::saveLocked(File file) {
    file_ = std::move(file);
    if (persist_ && !readOnly_) StoreFiles::writeJSON(url_, file_->toJson());
}

std::vector<MemoryNote> MemoryStore::notes() {
    std::lock_guard<std::mutex> guard(lock_);
    return loadedLocked().notes;
}

std::optional<std::string> MemoryStore::notes(const std::string& app) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto& apps = loadedLocked().apps;
    auto it = apps.find(app);
    // An empty text from the file counts as no note, which lets the AppInfo lookup go on to the
    // name.
    if (it == apps.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

// An empty bundle identifier is treated like a missing one; otherwise such apps would all share
// one key.
std::string MemoryStore::appKey(const ToviCore::AppInfo& app) {
    return app.bundleID && !app.bundleID->empty() ? *app.bundleID : app.name;
}

std::optional<std::string> MemoryStore::notes(const ToviCore::AppInfo& app) {
    if (auto kept = notes(appKey(app))) return kept;
    // The second lookup is skipped when the name was already the key.
    return app.name == appKey(app) ? std::nullopt : notes(app.name);
}

std::map<std::string, std::string> MemoryStore::appNotes() {
    std::lock_guard<std::mutex> guard(lock_);
    return loadedLocked().apps;
}

std::optional<std::string> MemoryStore::readOnlyReason() {
    std::lock_guard<std::mutex> guard(lock_);
    loadedLocked();
    return readOnly_;
}

std::optional<MemoryNote> MemoryStore::add(const std::string& raw, const std::string& source) {
    // Masking comes before the cut, so a card number is judged whole and not by what the cut
    // leaves of it.
    std::string text = ControlPrivacy::withCardNumbersMasked(Text::trimmed(raw));
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (text.empty()) return std::nullopt;
    if (static_cast<std::int64_t>(Text::clusterCount(text)) > maxNoteChars)
        text = Text::prefix(text, static_cast<std::size_t>(maxNoteChars));

    std::lock_guard<std::mutex> guard(lock_);
    File file = loadedLocked();
    // Compares the text as it would be stored, so two long notes that differ only after their
    // first 300 characters count as the same.
    for (const MemoryNote& note : file.notes)
        if (Text::equalFolded(note.text, text)) return std::nullopt;
    MemoryNote note{ToviPlatform::Crypto::uuid(), text, source, clock_.date()};
    file.notes.push_back(note);
    while (static_cast<std::int64_t>(file.notes.size()) > maxNotes) {
        // The earliest unprotected note goes first. Only when every note is protected does the
        // oldest of them go, so the cap holds either way.
        auto victim = std::find_if(file.notes.begin(), file.notes.end(),
                                   [](const MemoryNote& n) { return !isProtected(n.source); });
        file.notes.erase(victim == file.notes.end() ? file.notes.begin() : victim);
    }
    saveLocked(std::move(file));
    return note;
}

void MemoryStore::remove(const std::string& id) {
    std::lock_guard<std::mutex> guard(lock_);
    File file = loadedLocked();
    std::erase_if(file.notes, [&](const MemoryNote& n) { return n.id == id; });
    saveLocked(std::move(file));
}

void MemoryStore::clearNotes() {
    std::lock_guard<std::mutex> guard(lock_);
    File file = loadedLocked();
    file.notes.clear();
    saveLocked(std::move(file));
}

void MemoryStore::setNotes(const std::optional<std::string>& raw, const std::string& app) {
    std::lock_guard<std::mutex> guard(lock_);
    File file = loadedLocked();
    // A missing text counts as empty and removes the note. Unlike in add, line feeds within the
    // text are kept.
    const std::string text = ControlPrivacy::withCardNumbersMasked(Text::trimmed(raw.value_or("")));
    if (text.empty())
        file.apps.erase(app);
    else
        file.apps[app] = Text::prefix(text, static_cast<std::size_t>(maxAppNoteChars));
    saveLocked(std::move(file));
}

void MemoryStore::setNotes(const std::optional<std::string>& text, const ToviCore::AppInfo& app) {
    setNotes(text, appKey(app));
}

// Walks from the newest note back and stops at the first that does not fit, even if an older,
// shorter one would. With room for 100 and lengths 10, 60 and 50 from oldest to newest, it takes
// the 50, stops at the 60 (110 in all) and never reaches the 10.
std::vector<std::string> MemoryStore::promptLines(std::int64_t maxChars) {
    std::vector<MemoryNote> copy;
    {
        // Copies the notes so that measuring them does not hold the lock.
        std::lock_guard<std::mutex> guard(lock_);
        copy = loadedLocked().notes;
    }
    std::vector<std::string> kept;
    std::int64_t total = 0;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        const auto length = static_cast<std::int64_t>(Text::clusterCount(it->text));
        if (total + length > maxChars) break;
        kept.push_back(it->text);
        total += length;
    }
    // Collected newest first, so turned back into stored order.
    std::reverse(kept.begin(), kept.end());
    return kept;
}

}  // namespace ToviAgent
