#include "ToviAgent/Engine/TaskLearning.h"

#include <algorithm>
#include <set>
#include <tuple>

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

TaskLearning::TaskLearning(std::shared_ptr<LessonStore> lessons, const ToviCore::Clock& clock,
                           const ToviCore::WallClock& wall)
    : lessons_(std::move(lessons)), clock_(clock), wall_(wall) {}

void TaskLearning::keep(TaskContext& task, const Sealed& sealed) {
    if (!sealed.recordTries) return;
    const bool done = sealed.state == TaskState::done;
    auto [unresolved, resolved, lessons] = task.tried([&](const TriedLedger& ledger) {
        return std::make_tuple(ledger.unresolved(), ledger.resolved(), ledger.lessons(done));
    });
    std::int64_t gen = 0;
    {
        std::lock_guard<std::mutex> guard(task.lock);
        gen = task.conversationGen;
    }
    if (gen == sealed.conversation) {
        std::set<std::string> worked;
        for (const auto& r : resolved) worked.insert(r.id);
        std::stable_sort(unresolved.begin(), unresolved.end(), [](const auto& a, const auto& b) {
            return std::max(a.tries, a.bounces) > std::max(b.tries, b.bounces);
        });
        const double now = clock_.now();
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
                                       .gen = sealed.conversation,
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
    if (!sealed.learnLessons) return;
    std::vector<LessonStore::Subject> remove;
    if (done)
        for (const auto& r : resolved)
            if (r.scope) remove.emplace_back(*r.scope, r.key);
    std::vector<Lesson> add;
    const auto created = wall_.date();
    for (const auto& lesson : lessons)
        add.push_back(Lesson{.id = TaskContext::newID(),
                             .text = lesson.text,
                             .scope = lesson.scope,
                             .key = lesson.key,
                             .created = created});
    if (remove.empty() && add.empty()) return;
    queue_.async([store = lessons_, &wall = wall_, remove = std::move(remove), add = std::move(add)] {
        store->update(remove, add, wall.date());
    });
}

std::optional<std::string> TaskLearning::note(std::int64_t conversation, double now) {
    std::erase_if(carried_, [&](const CarriedTry& t) {
        return t.gen != conversation || now - t.at >= carriedSeconds || t.shown >= carriedShows;
    });
    const auto note = CarriedTry::note(carried_);
    if (!note) return std::nullopt;
    for (auto& t : carried_)
        if (std::find(note->keys.begin(), note->keys.end(), t.key) != note->keys.end()) t.shown += 1;
    return note->text;
}

void TaskLearning::flush() {
    queue_.sync([] {});
}

void TaskLearning::drain() { queue_.flush(); }

}  // namespace ToviAgent
