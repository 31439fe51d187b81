#pragma once
// What one call of the computer tool hands from the batch it ran to the
// writer of its result: the look after the batch, the lines and outputs,
// what ran, and the flags the batch set. Filled by the tool turn while the
// batch runs; the writer only reads it, except that it appends the camera
// line to the lines and replaces the swap line.
//
// The services both halves use of the engine come as `TurnServices`, so the
// turns stand on the task, the records and the core protocols alone.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/EngineSettings.h"
#include "ToviAgent/Records/LessonStore.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviAgent/Sight/LiveHost.h"
#include "ToviAgent/Sight/LookPictures.h"
#include "ToviAgent/Sight/SightAsks.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/MediaRecords.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Screen/ScreenWatch.h"

namespace ToviAgent {

struct CallWork {
    Look look;  // the look after the batch; replaced by each later look
    // Set when nothing that can change the screen ran: no look was taken, `look` is the shown one, and
    // this sentence ("Nothing was run. Screen unchanged." or "Screen unchanged.") is the screen part.
    std::optional<std::string> screenUnchanged;
    Look previousLook;  // the look the model saw last, when the look after the batch was taken
    Look beforeActs;    // the task's look right before the batch's first step ran
    std::optional<ToviCore::WatchMark> lookMark;  // the screen watch's mark taken before `look`
    double lookStartedAt = 0;                     // engine clock seconds
    std::vector<std::string> lines;               // one per step and per event, in order
    std::vector<std::string> outputs;             // framed outputs of steps
    std::vector<ToviCore::Action> ranActions;
    std::vector<std::string> actionKeys;  // of the acting steps
    // The loop memory's keys of the changing steps that reached the repeat check, in order: the check
    // asks under their batch key so far, the writer records the batch under all of them.
    std::vector<std::string> repeatKeys;
    std::vector<std::string> seeKeys;
    std::set<std::int64_t> touched;
    std::vector<TriedLedger::Attempt> attempts;      // of the batch, for the tried ledger
    std::optional<ToviCore::ScreenChanges> changes;  // since the batch's mark
    bool batchOK = true;
    bool allRan = true;
    std::int64_t presses = 0;  // clicks and key presses that ran
    std::int64_t others = 0;   // the batch's other actions, run or not
    bool picturesOn = false;
    bool compact = false;
    bool wantsPicture = false;
    bool lookHadPicture = false;
    bool mayDropPicture = false;
    bool acted = false;
    bool freshFullLook = false;
    bool lookAsked = false;
    std::optional<Sight::Look> lookRequest;
    bool seeMissed = false;
    bool seeMissedAgain = false;
    bool chooseFromPicture = false;
    bool seeFailed = false;
    bool seeRefused = false;
    bool seeHeld = false;
    bool notRun = false;
    bool countsAsProgress = false;
    std::int64_t gridSteps = 0;
    struct Failure {
        std::string key;
        std::function<std::string()> closing;  // the sentence for the person, made when needed
    };
    std::optional<Failure> failure;
    struct SwapLine {
        std::size_t index = 0;
        std::string shortForm;
    };
    std::optional<SwapLine> swapLine;
    std::optional<std::string> doneReply;
    std::optional<std::string> endingNote;
    std::optional<std::string> extraNote;
    Look cutAfterClick;  // the screen a click led to, when the rest of the batch was not run
    Look pictureBefore;  // looks kept around the acting steps, for the picture comparison
    Look pictureAfter;
    std::optional<std::pair<ToviCore::Action, ToviCore::ActionResult>> lastStep;
    bool unsettled = false;
    LiveBatch liveBatch;
    std::optional<ToviCore::Screenshot> camera;
    bool notWorking = false;
    std::optional<std::uint64_t> printAtStart;
    std::optional<std::vector<std::uint8_t>> thumbAtStart;
    bool recordTries = true;
    bool learnLessons = true;
    double cropMaxFraction = 0.4;
    double settleMS = 0;                   // what the batch's settle waited
    std::optional<bool> settledSawChange;  // the settler's answer after the batch: none when it cannot tell
    // Writes the call's attempts into the task's ledger once; done on the done path.
    std::function<void(bool done)> flushTried;
};

// What the turns use of the engine; every function is called without a lock held.
struct TurnServices {
    using TaskPtr = std::shared_ptr<TaskContext>;
    std::shared_ptr<ToviCore::Perceiver> perceiver;
    std::shared_ptr<ToviCore::Settler> settler;
    const ToviCore::Clock& clock;
    ToviCore::Sleeper& sleeper;  // paired with `clock`
    std::function<EngineSettings()> settings;
    std::function<std::shared_ptr<ToviCore::ScreenWatch>()> watch;  // none when the screen is not watched
    std::function<std::shared_ptr<LessonStore>()> lessons;
    std::function<ToviCore::ObserveOptions()> lookOptions;  // the turn's look options
    std::function<std::optional<ToviCore::WatchMark>()> lookMark;
    std::function<void(const AgentEvent&, const TaskPtr&)> emit;
    std::function<void(Phase, const TaskPtr&)> phase;
    // The look becomes the task's current one and the one shown to the model.
    std::function<void(const Look&, const TaskPtr&, const std::optional<ToviCore::WatchMark>&)> show;
    std::function<void(const TaskPtr&, const Look&)> rememberForSight;
    std::function<std::optional<Labelled>(const TaskPtr&, const ToviCore::Observation&)> liveLabelled;
    std::function<std::optional<LookResult>(const Sight::Look&, const TaskPtr&, const ToviCore::Observation&)> showLook;
    // Seals the task; with `interrupt` it also cancels it.
    std::function<void(const TaskPtr&, TaskState, const std::string& reply, const std::optional<std::string>& error,
                       bool interrupt, bool silent)>
        end;
    // Seals the task under the engine's lock; true when this call sealed it.
    std::function<bool(const TaskPtr&, TaskState, const std::string& reply, bool silent)> seal;
};

}  // namespace ToviAgent
