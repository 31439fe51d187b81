#pragma once
// What a conversation learns from its sealed model tasks: the approaches
// that did not work, carried to its next tasks and named in a note (each at
// most three times, for fifteen minutes), and the lessons for later tasks,
// written to the lesson store in order on a queue of its own.
//
// It keeps no lock of its own: its owner calls it under the owner's lock,
// all but flush and drain, which wait for the lesson queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Records/LessonStore.h"
#include "ToviAgent/Task/CarriedTry.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Dispatch.h"

namespace ToviAgent {

class TaskLearning {
public:
    // `clock` times what is carried, `wall` dates the lessons; both outlive
    // the queue's last write.
    TaskLearning(std::shared_ptr<LessonStore> lessons, const ToviCore::Clock& clock, const ToviCore::WallClock& wall);
    TaskLearning(const TaskLearning&) = delete;
    TaskLearning& operator=(const TaskLearning&) = delete;

    struct Sealed {
        TaskState state = TaskState::done;
        // The conversation now.
        std::int64_t conversation = 0;
        // The settings of the same names.
        bool recordTries = true;
        bool learnLessons = true;
    };
    // What a sealed model task tried: what did not work is carried when the
    // task belongs to the conversation now, and its lessons are queued.
    void keep(TaskContext& task, const Sealed& sealed);
    // The note on the approaches carried in `conversation`; none when
    // nothing is left to name. Those named count one showing more.
    [[nodiscard]] std::optional<std::string> note(std::int64_t conversation, double now);
    [[nodiscard]] const std::vector<CarriedTry>& carried() const { return carried_; }
    // A new conversation: nothing is carried into it.
    void forget() { carried_.clear(); }
    // Returns once the lesson updates queued so far are applied.
    void flush();
    // Applies every queued update, for a shutdown.
    void drain();

    static constexpr std::size_t maxCarried = 4;
    static constexpr double carriedSeconds = 900;
    static constexpr std::int64_t carriedShows = 3;

private:
    const std::shared_ptr<LessonStore> lessons_;
    const ToviCore::Clock& clock_;
    const ToviCore::WallClock& wall_;
    std::vector<CarriedTry> carried_;
    // Last, so that it is destroyed first: its pending writes still see the store.
    ToviPlatform::SerialQueue queue_{"tovi.lessons"};
};

}  // namespace ToviAgent
