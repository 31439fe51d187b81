/*
 * Keeps lessons in a list held in memory, loaded from disk on first use and written back whole
 * after a change. Readers return copies filtered by age, while update and remove edit a copy of
 * the list and hand it to storeLocked. One mutex guards the list, the read-only reason and the
 * callback. The change callback runs only after that mutex is released. List order matters: new
 * lessons go to the back, and the caps take from the front.
 */
#include "ToviAgent/Records/LessonStore.h"

#include <algorithm>

#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;
using ToviPlatform::Date;
using ToviPlatform::Json;

namespace {
using StoreFiles::Fields::field;
const auto lessonFields =
    std::make_tuple(field("id", &Lesson::id), field("text", &Lesson::text), field("scope", &Lesson::scope),
                    field("key", &Lesson::key), field("created", &Lesson::created));
}  // namespace

Json Lesson::toJson() const { return StoreFiles::Fields::encode(*this, lessonFields); }
Lesson Lesson::fromJson(const Json& json) { return StoreFiles::Fields::decode<Lesson>(json, "Lesson", lessonFields); }

namespace {

// The limit is inclusive: a lesson exactly 2,592,000 seconds old (30 * 86,400) still counts.
bool fresh(const Lesson& lesson, Date now) { return lesson.created >= now.addingSeconds(-LessonStore::maxAgeSeconds); }

// Scope and key together identify a lesson's subject; update keeps one lesson per subject it adds.
bool sameSubject(const Lesson& a, const Lesson& b) { return a.scope == b.scope && a.key == b.key; }

std::vector<Lesson> decodeLessons(const Json& json) { return StoreFiles::Fields::decodeList<Lesson>(json, "lessons"); }

}  // namespace

// The clock is held by reference, so it must outlive the store. No file is read here.
LessonStore::LessonStore(std::optional<StoreFiles::Path> directory, bool persist, const ToviCore::WallClock& clock)
    : url_(directory.value_or(StoreFiles::defaultDirectory()) / "lessons.json"), persist_(persist), clock_(clock) {}

// The caller must hold lock_. The file is read at most once, so later edits to it from elsewhere
// go unseen; a load that yields no value starts an empty list.
std::vector<Lesson>& LessonStore::loadedLocked() {
    if (!lessons_) {
        if (persist_) {
            auto loaded = StoreFiles::load<std::vector<Lesson>>(url_, decodeLessons, clock_);
            readOnly_ = std::move(loaded.readOnly);
            lessons_ = loaded.value.value_or(std::vector<Lesson>{});
        } else {
            lessons_ = std::vector<Lesson>{};
        }
    }
    return *lessons_;
}

// The caller must hold lock_. With a read-only reason set, the list still changes in memory but
// the file is left as it is. The callback is returned as a copy so that it can run after
// unlocking.
std::function<void()> LessonStore::storeLocked(std::vector<Lesson> list) {
    lessons_ = std::move(list);
    if (persist_ && !readOnly_) StoreFiles::writeJSON(url_, StoreFiles::Fields::encodeList(*lessons_));
    return onChange_;
}

std::vector<Lesson> LessonStore::lessons(const std::string& scope, Date now) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Lesson> out;
    for (const Lesson& lesson : loadedLocked())
        if (lesson.scope == scope && fresh(lesson, now)) out.push_back(lesson);
    return out;
}

std::vector<Lesson> LessonStore::all(Date now) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Lesson> out;
    for (const Lesson& lesson : loadedLocked())
        if (fresh(lesson, now)) out.push_back(lesson);
    return out;
}

void LessonStore::update(const std::vector<Subject>& remove, const std::vector<Lesson>& add, Date now) {
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const std::vector<Lesson> before = loadedLocked();
        std::vector<Lesson> list = before;
        std::erase_if(list, [&](const Lesson& l) { return !fresh(l, now); });
        // Keys are masked before they are stored, so the key to forget is masked the same way or
        // it would not match.
        for (const auto& [scope, key] : remove)
            std::erase_if(list, [&s = scope, k = ControlPrivacy::withCardNumbersMasked(key)](const Lesson& l) {
                return l.scope == s && l.key == k;
            });
        for (Lesson lesson : add) {
            lesson.key = ControlPrivacy::withCardNumbersMasked(lesson.key);
            std::string text = ControlPrivacy::withCardNumbersMasked(Text::trimmed(lesson.text));
            std::replace(text.begin(), text.end(), '\n', ' ');
            if (text.empty() || lesson.scope.empty() || lesson.key.empty()) continue;
            // The ellipsis counts towards the limit: a text of 221 characters becomes its first
            // 219 plus the ellipsis, 220 in all.
            if (static_cast<std::int64_t>(Text::clusterCount(text)) > maxChars)
                text = Text::prefix(text, static_cast<std::size_t>(maxChars - 1)) + "\u2026";
            lesson.text = std::move(text);
            auto stored =
                std::find_if(list.begin(), list.end(), [&](const Lesson& l) { return sameSubject(l, lesson); });
            // A lesson that replaces one on the same subject takes over its id, so an id held
            // elsewhere stays valid, but it moves to the back and counts as the newest.
            if (stored != list.end()) lesson.id = stored->id;
            std::erase_if(list, [&](const Lesson& l) { return sameSubject(l, lesson); });
            list.push_back(lesson);
            auto inScope = [&] {
                return std::count_if(list.begin(), list.end(),
                                     [&](const Lesson& l) { return l.scope == lesson.scope; });
            };
            // Drops from the front of the scope: a sixth lesson pushes out the first of the five
            // before it, never itself.
            while (inScope() > maxPerScope)
                list.erase(
                    std::find_if(list.begin(), list.end(), [&](const Lesson& l) { return l.scope == lesson.scope; }));
        }
        if (static_cast<std::int64_t>(list.size()) > maxLessons) list.erase(list.begin(), list.end() - maxLessons);
        // Compares whole lessons, creation time included, so the same text added again with a new
        // time still counts as a change.
        if (list == before) return;
        notify = storeLocked(std::move(list));
    }
    // Called outside the lock, since the mutex is not recursive and a callback that reads the
    // store would otherwise deadlock.
    if (notify) notify();
}

void LessonStore::remove(const std::string& id) {
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Lesson> list = loadedLocked();
        if (std::erase_if(list, [&](const Lesson& l) { return l.id == id; }) == 0) return;
        notify = storeLocked(std::move(list));
    }
    if (notify) notify();
}

std::function<void()> LessonStore::onChange() {
    std::lock_guard<std::mutex> guard(lock_);
    return onChange_;
}

void LessonStore::setOnChange(std::function<void()> callback) {
    std::lock_guard<std::mutex> guard(lock_);
    onChange_ = std::move(callback);
}

std::optional<std::string> LessonStore::readOnlyReason() {
    std::lock_guard<std::mutex> guard(lock_);
    loadedLocked();
    return readOnly_;
}

}  // namespace ToviAgent
