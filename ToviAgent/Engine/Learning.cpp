// The engine's side of what its tasks teach (TaskLearning), and the
// reference picture a task keeps for sight.
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Sight/PictureHelpers.h"

namespace ToviAgent {

std::optional<std::string> AgentEngine::carriedNote() {
    std::lock_guard<std::mutex> guard(lock);
    return learning_.note(conversationGen_, parts_.clock.now());
}

std::vector<CarriedTry> AgentEngine::carried() const {
    std::lock_guard<std::mutex> guard(lock);
    return learning_.carried();
}

void AgentEngine::rememberForSight(TaskContext& task, const Look& look) {
    if (!look || !look->screenshot || look->screenshot->jpeg.empty()) return;
    std::int64_t epoch = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        epoch = looks_.epochLocked();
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

void AgentEngine::flushLessons() { learning_.flush(); }

}  // namespace ToviAgent
