// What the engine keeps of what a task tried: approaches that did not work,
// carried to the next tasks of the conversation, and lessons for later ones.
#include <algorithm>
#include <set>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Sight/PictureHelpers.h"

namespace ToviAgent {

namespace {

std::string cameTo(const TriedLedger::Entry& entry, bool& notAllowed) {
    notAllowed = false;
    if (const auto* failed = std::get_if<TriedLedger::Failed>(&entry.last)) {
        notAllowed = failed->how == TriedLedger::FailHow::gate;
        return notAllowed ? "not allowed" : "failed";
    }
    return "led to another page or window and straight back";
}

}  // namespace

void AgentEngine::keepTriedLocked(const std::shared_ptr<TaskContext>& task, TaskState state) {
    if (!parts_.settings.recordTries) return;
    const bool done = state == TaskState::done;
    auto [unresolved, resolved, lessons] = task->tried([&](const TriedLedger& ledger) {
        return std::make_tuple(ledger.unresolved(), ledger.resolved(), ledger.lessons(done));
    });
    std::int64_t gen = 0;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        gen = task->conversationGen;
    }
    if (gen == conversationGen_) {
        std::set<std::string> worked;
        for (const auto& r : resolved) worked.insert(r.id);
        std::stable_sort(unresolved.begin(), unresolved.end(), [](const auto& a, const auto& b) {
            return std::max(a.tries, a.bounces) > std::max(b.tries, b.bounces);
        });
        const double now = parts_.clock.now();
        std::vector<CarriedTry> fresh;
        for (std::size_t i = 0; i < std::min(unresolved.size(), maxCarried); ++i) {
            const auto& entry = unresolved[i];
            bool notAllowed = false;
            std::string words = cameTo(entry, notAllowed);
            fresh.push_back(CarriedTry{.key = entry.id,
                                       .kept = entry.attempt.kept,
                                       .words = std::move(words),
                                       .app = entry.attempt.app,
                                       .at = now,
                                       .gen = conversationGen_,
                                       .tries = entry.tries,
                                       .notAllowed = notAllowed});
        }
        std::vector<CarriedTry> next = fresh;
        for (const auto& old : carried_) {
            const bool renewed =
                std::any_of(fresh.begin(), fresh.end(), [&](const CarriedTry& t) { return t.key == old.key; });
            if (!worked.contains(old.key) && !renewed) next.push_back(old);
        }
        if (next.size() > maxCarried) next.resize(maxCarried);
        carried_ = std::move(next);
    }
    if (!parts_.settings.learnLessons) return;
    std::vector<LessonStore::Subject> remove;
    if (done)
        for (const auto& r : resolved)
            if (r.scope) remove.emplace_back(*r.scope, r.key);
    std::vector<Lesson> add;
    const auto created = parts_.wall.date();
    for (const auto& lesson : lessons)
        add.push_back(Lesson{.id = TaskContext::newID(),
                             .text = lesson.text,
                             .scope = lesson.scope,
                             .key = lesson.key,
                             .created = created});
    if (remove.empty() && add.empty()) return;
    lessonQueue_.async([store = parts_.lessons, &wall = parts_.wall, remove = std::move(remove), add = std::move(add)] {
        store->update(remove, add, wall.date());
    });
}

std::optional<std::string> AgentEngine::carriedNoteLocked(double now) {
    std::erase_if(carried_, [&](const CarriedTry& t) {
        return t.gen != conversationGen_ || now - t.at >= carriedSeconds || t.shown >= carriedShows;
    });
    const auto note = CarriedTry::note(carried_);
    if (!note) return std::nullopt;
    for (auto& t : carried_)
        if (std::find(note->keys.begin(), note->keys.end(), t.key) != note->keys.end()) t.shown += 1;
    return note->text;
}

std::optional<std::string> AgentEngine::carriedNote() {
    std::lock_guard<std::mutex> guard(lock);
    return carriedNoteLocked(parts_.clock.now());
}

std::vector<CarriedTry> AgentEngine::carried() const {
    std::lock_guard<std::mutex> guard(lock);
    return carried_;
}

void AgentEngine::rememberForSight(TaskContext& task, const Look& look) {
    if (!look || !look->screenshot || look->screenshot->jpeg.empty()) return;
    std::int64_t epoch = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        epoch = actionEpoch_;
    }
    const bool needsThumb = [&] {
        std::lock_guard<std::mutex> guard(task.lock);
        task.sight = std::make_pair(epoch, look);
        return !task.lastThumb.has_value();
    }();
    if (!needsThumb) return;
    // Made outside the lock: it decodes the picture.
    auto thumb = PictureThumb::make(*look);
    std::lock_guard<std::mutex> guard(task.lock);
    if (!task.lastThumb) task.lastThumb = std::move(thumb);
}

void AgentEngine::flushLessons() {
    lessonQueue_.sync([] {});
}

}  // namespace ToviAgent
