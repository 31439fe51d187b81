#pragma once
// The shared state of one running task: its steps and time accounting, the
// looks the model was shown, the person's words on their way to the model,
// the hold, and the memories the task's work keeps between actions. Sealed
// into a TaskRecord once; every part of the task holds the same instance.
//
// `lock` guards every mutable field except the document-read state, which
// `docLock` guards alone. Members take `lock` themselves unless their name
// ends in `Locked`; the public per-task memories below are read and written
// by their owners, who take `lock` around direct access (or touch them only
// from the task's own work, one step at a time, where a field says so). No
// member calls out while holding `lock`, except `tried`, which runs its
// caller's closure under it.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToviAgent/Task/TriedLedger.h"
#include "ToviAgent/Prompt/LoopMemory.h"
#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviAgent/Routes/Workflows.h"
#include "ToviAgent/Sight/LookPictures.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Actions/ActionResult.h"
#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviCore/Runtime/Waits.h"
#include "ToviCore/Screen/MediaRecords.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

// A look kept by the task; shared, never changed once made.
using Look = std::shared_ptr<const ToviCore::Observation>;

// The person's words grouped for the next model input.
struct TurnWords {
    std::vector<std::string> notes;
    std::vector<std::string> before;
    std::vector<std::string> during;
    bool operator==(const TurnWords&) const = default;
};

// A task that went by a direct route, and how far its seal got.
struct FastSeal {
    bool active = false;
    std::int64_t gen = 0;
    std::optional<std::string> clickNote;
    std::optional<std::string> stopNote;
    bool delivering = false;
    bool operator==(const FastSeal&) const = default;
};

// Drops of the task onto one window.
struct WindowDropRecord {
    std::int64_t count = 0;
    std::int64_t windowID = 0;  // the window number
    std::string app;
    bool checked = false;
    bool askedToCheck = false;
    bool operator==(const WindowDropRecord&) const = default;
};

// The document-read marker: none, or pending / armed with its exact flag.
struct DocRead {
    enum class Kind { none, pending, armed };
    Kind kind = Kind::none;
    bool exact = false;

    static DocRead pending(bool exact) { return DocRead{Kind::pending, exact}; }
    static DocRead armed(bool exact) { return DocRead{Kind::armed, exact}; }
    // `exact` counts only for the two cases that carry it.
    bool operator==(const DocRead& other) const {
        return kind == other.kind && (kind == Kind::none || exact == other.exact);
    }
};

// A refusal of a live action, in force until the person says something new.
struct LiveRefusal {
    std::optional<std::string> kind;
    std::string target;
    std::string what;
    std::string why;
    std::int64_t words = 0;  // the count of the person's words when it was made
    bool operator==(const LiveRefusal&) const = default;
};

// One utterance of the person on its way to the model.
struct SteerWord {
    std::int64_t n = 0;
    std::string text;
    bool unsure = false;  // it may or may not have reached the model
    bool operator==(const SteerWord&) const = default;
};

// The steering book: the person's words from routing to hearing.
struct SteerBook {
    std::int64_t said = 0;
    std::vector<std::string> sinceInput;
    std::vector<SteerWord> held;  // sorted by number
    std::vector<SteerWord> handed;
    std::vector<std::int64_t> inFlight;
    std::vector<SteerWord> givenUp;
    std::vector<std::string> inInput;
    std::shared_ptr<ToviCore::ModelSession> target;
    std::shared_ptr<ToviCore::OneShotSignal> chain;  // the last delivery, resolved once it is over

    // Inserted before the first word with a larger number.
    void insertHeld(SteerWord word);
};

// What the task's busy waits learned: when a look after a batch last showed
// an effect of the model's actions and in which window, the longest wait
// that ended with a change, and the fruitless waits in a row before any did.
struct BusyState {
    std::optional<double> lastEffectAt;  // engine clock seconds
    std::optional<std::string> home;     // the window key of that look
    std::optional<double> longest;       // ms
    std::int64_t misses = 0;
    bool operator==(const BusyState&) const = default;
};

// Change detection against a stored base: a fingerprint and a thumbnail.
struct FlipBase {
    std::optional<std::uint64_t> print;
    std::optional<std::vector<std::uint8_t>> thumb;
    bool operator==(const FlipBase&) const = default;
};

class TaskContext : public std::enable_shared_from_this<TaskContext> {
public:
    // What the text says when steering words reach the model.
    static constexpr const char* steerPrefix = "The person adds, while you work: ";

    struct Setup {
        std::string text;
        std::string kind;  // "model" or "reflex"
        double t0 = 0;     // the engine clock at the start
        const ToviCore::Clock& clock;
        ToviCore::Sleeper& sleeper;  // paired with `clock`
        const ToviCore::WallClock& wall;
        // Where deliveries of steering words run; the shared pool when empty.
        ToviCore::Waits::Spawn spawn = {};
    };

    [[nodiscard]] static std::shared_ptr<TaskContext> make(Setup setup);
    // A fresh identifier of a task or a step: an upper-case UUID.
    [[nodiscard]] static std::string newID();
    TaskContext(const TaskContext&) = delete;
    TaskContext& operator=(const TaskContext&) = delete;

    // --- Fixed ---------------------------------------------------------------
    const std::string id;  // an upper-case UUID
    const std::string text;
    const std::string kind;
    const ToviPlatform::Date startedDate;
    const double t0;
    const std::shared_ptr<ToviCore::CancelToken> token;  // cancelling it stops the task
    const std::shared_ptr<ToviCore::CancelToken> ended;  // fired by the engine once the task has ended

    mutable std::mutex lock;
    mutable std::mutex docLock;

    // --- Views -----------------------------------------------------------------
    // False once the token is cancelled, else true until sealed.
    [[nodiscard]] bool isLive() const;
    [[nodiscard]] bool isFinished() const;
    // The kind as it stands: "model" once a reflex task was handed to the model.
    [[nodiscard]] std::string kindNow() const;
    [[nodiscard]] std::string kindNowLocked() const { return beganAsReflex ? "model" : kind; }
    [[nodiscard]] std::vector<StepRecord> steps() const;
    [[nodiscard]] std::int64_t stepCount() const;
    [[nodiscard]] std::int64_t loopQuestions() const;
    [[nodiscard]] Look current() const;
    [[nodiscard]] Look shown() const;
    [[nodiscard]] std::shared_ptr<ToviCore::ModelSession> session() const;
    // The dates of the task's days, for what is kept by date.
    [[nodiscard]] const ToviCore::WallClock& wall() const { return wall_; }
    // The request and then each of the person's later words, one a line.
    [[nodiscard]] std::string gateText() const;
    // The record so far: no end, no state, the running timings as they are.
    [[nodiscard]] TaskRecord snapshot() const;
    // The sealed record, or none while running.
    [[nodiscard]] std::optional<TaskRecord> finished() const;

    // Stores a look; the picture-read labels of the one it replaces are kept in earlierSeen.
    void setCurrent(Look look);
    void setCurrentLocked(Look look);
    [[nodiscard]] const Look& currentLocked() const { return current_; }
    void setShown(Look look);
    void setSession(std::shared_ptr<ToviCore::ModelSession> session);
    void addLoopQuestion();
    [[nodiscard]] DocRead docRead() const;
    void setDocRead(DocRead value);
    // A request went to the model: pending becomes armed (keeping its exact flag), armed becomes none.
    void advanceDocRead();

    // --- Time (instants in seconds on the engine clock, sums in ms) -----------
    void addObserve(double ms);
    void addAct(double ms);
    void addSettle(double ms);
    // Seconds since t0 without the person's time (holds, cards and questions), which the time ceiling leaves out.
    [[nodiscard]] double activeElapsed(double now) const;
    void handlerBegan(double at);
    // Time a handler spent waiting on the model counts back as model time.
    void handlerWaited(double ms);
    void willSend(std::int64_t imageBytes);
    void requestSent(double at);
    void firstToken(double at);
    // A streamed usage event and a reply's final usage; each model call is counted once.
    void usage(const ToviCore::LLMUsage& usage);
    void finalUsage(const ToviCore::LLMUsage& usage);
    void turnEnded(double now, const std::optional<ToviCore::TurnResult>& result);
    void noteBusyWait(const std::string& kind);

    // --- Steps and looks ------------------------------------------------------
    void append(StepRecord step);
    // Ignored for an index out of range.
    void noteStep(std::int64_t index, std::string note);
    void notePicture(const ToviCore::Observation& observation);
    void noteCrop(const ToviCore::Observation& observation, ToviCore::Rect rect);
    [[nodiscard]] std::optional<ToviCore::Rect> shownCrop(const ToviCore::Observation& observation) const;

    // --- The person -----------------------------------------------------------
    void addPersonWords(std::string words);
    // Drops refusals made before the person's latest words; call from the task's own work.
    [[nodiscard]] std::vector<LiveRefusal> liveRefusals();

    // Runs `body` on the tried ledger under the lock.
    template <class F>
    auto tried(F&& body) {
        std::lock_guard<std::mutex> guard(lock);
        return body(tried_);
    }

    // --- Steering -------------------------------------------------------------
    // A new utterance: delivered at once while a turn is open, else held.
    void routeSteer(std::string text);
    // A turn opens on `session`: it takes new words, and the held ones in order.
    void steerTurnBegins(std::shared_ptr<ToviCore::ModelSession> session);
    // The words since the last input; held and handed words go with them.
    [[nodiscard]] std::vector<std::string> takeSteersForInput();
    void modelHeard();
    // Ends delivery to the open turn and waits for the last delivery, up to
    // `withinMS` when given (else until the task's token is cancelled); words
    // still in flight then go back to held as unsure. Returns the turn's session.
    std::shared_ptr<ToviCore::ModelSession> closeSteers(std::optional<double> withinMS = std::nullopt);
    // Steering messages the session reports as never sent.
    void takeBackSteers(const std::vector<std::vector<ToviCore::LLMPart>>& unsent);
    // The person's words of a steering message.
    [[nodiscard]] static std::string steerWord(const std::vector<ToviCore::LLMPart>& parts);
    // Words held after the seal join the record as unused or unsure; none when there are none.
    [[nodiscard]] std::optional<TaskRecord> takeLateSteers();

    // --- Holding --------------------------------------------------------------
    // Starts or prolongs a hold; the hold's generation. `began` tells whether a new hold began.
    std::int64_t hold(double now, bool* began = nullptr);
    // Ends the hold unless it is not held or `onlyGen` is stale.
    bool unhold(double now, std::optional<std::int64_t> onlyGen = std::nullopt);
    [[nodiscard]] bool isHeld() const;
    // A card or question waits on the person: its time is the person's, like a hold's.
    void personWaitBegan(double now);
    void personWaitEnded(double now);
    // Returns once the hold ends or the token is cancelled; at once when not held.
    void waitWhileHeld();

    // --- End --------------------------------------------------------------------
    // Seals the record once; none on a later call.
    std::optional<TaskRecord> finish(TaskState state, std::string reply, std::optional<std::string> error, double now,
                                     bool silent);
    void releaseWaiters(const TaskRecord& record);
    // Resolves with the released record (at once when already released).
    [[nodiscard]] std::shared_ptr<const ToviCore::OneShot<TaskRecord>> wait() const { return waiter_; }

    // --- Timings and rounds (task lock) -----------------------------------------
    TaskTimings t;
    std::optional<double> turnStart;
    std::optional<double> handlerStart;
    double handlerMSInTurn = 0;
    ToviCore::LLMUsage usageSum;
    ToviCore::LLMUsage sightUsage;
    std::vector<RoundTiming> rounds;
    std::size_t roundsAtTurnStart = 0;
    std::optional<double> roundSent;
    double handlerMSInRound = 0;
    std::int64_t nextImageBytes = 0;
    std::optional<std::int64_t> lastEventCall;
    std::optional<std::int64_t> finalAddedCall;

    // --- Looks (task lock) --------------------------------------------------------
    std::optional<ToviCore::WatchMark> currentMark;
    std::optional<ToviCore::WatchMark> shownMark;
    std::map<std::int64_t, std::string> earlierSeen;  // picture-read labels of earlier looks, by id
    std::optional<std::uint64_t> picturedID;
    std::optional<std::pair<std::uint64_t, ToviCore::Rect>> cropped;
    std::optional<std::pair<std::int64_t, Look>> gateLook;  // with the action epoch
    std::optional<std::pair<std::int64_t, Look>> sight;
    std::int64_t gateLooks = 0;
    std::int64_t sightLooks = 0;
    // What sight found and kept: the labelled grid shown to the model, the grid
    // look as asked, the grids by their lower-cased words, the chess board.
    std::optional<Labelled> labelled;
    std::optional<LabelSpec> labelSpec;
    std::map<std::string, KeptGrid> grids;
    std::optional<KeptBoard> board;

    // --- The person and the hold (task lock) ----------------------------------------
    std::vector<std::string> personWords;
    SteerBook steers;
    std::optional<TurnWords> turnWords;
    std::optional<double> heldSince;
    std::optional<double> askingSince;  // while a card or question waits on the person
    std::int64_t holdGen = 0;
    Phase lastPhase = Phase::observing;

    // --- Memories kept between actions ------------------------------------------------
    std::int64_t toolCalls = 0;
    std::shared_ptr<ToviCore::ActionStream> replyStream;
    std::int64_t namedHits = 0;
    std::int64_t namedMissCount = 0;
    bool compact = false;
    bool aheadDone = false;
    std::optional<std::string> doneSummary;
    std::int64_t pushbacksInARow = 0;
    bool endedSilently = false;
    bool addressed = true;
    // What this task types is patient text: step records, events and audit lines give only its length.
    bool chartText = false;
    std::optional<std::vector<std::uint8_t>> lastThumb;
    bool stickyPictures = false;
    bool picturesFromUnseen = false;
    std::int64_t effectSeenStreak = 0;
    std::int64_t stallStreak = 0;
    std::int64_t streakFlips = 0;
    bool stallNoted = false;
    bool backAndForth = false;
    std::optional<std::string> sightRepeatKey;
    std::int64_t sightRepeats = 0;
    std::int64_t pointingFailures = 0;
    std::int64_t pictureClaimsRefused = 0;
    bool unseenAction = false;
    bool usedLook = false;
    bool ranAction = false;
    bool actedYet = false;
    std::map<std::string, std::int64_t> refusedPoints;
    std::map<std::string, std::int64_t> sightMisses;
    std::map<std::string, std::int64_t> sameFailTotals;
    std::vector<LiveRefusal> refusals;
    std::optional<std::string> lastProgress;
    std::int64_t roundsSinceCheck = 0;
    std::optional<std::int64_t> manyStepsNotedAt;  // the tool call that was told it wandered
    std::vector<std::set<std::string>> recentKinds;
    std::optional<std::string> previousReply;
    std::optional<std::int64_t> departedLinkID;
    bool checkDestination = false;
    bool repeatPushedBack = false;
    bool saveHeld = false;
    bool holdsFirstActions = false;
    bool maySilence = false;
    bool choseNotForMe = false;
    bool holdOpen = true;
    std::optional<std::string> scrollRunWay;
    std::int64_t scrollRun = 0;
    bool lastSawFull = true;
    bool lastSawPicture = false;
    std::optional<std::pair<ToviCore::Action, ToviCore::ActionResult>> unsettled;
    std::int64_t cameraShots = 0;
    std::int64_t recordings = 0;
    std::int64_t recordSeconds = 0;
    std::int64_t capturesInARow = 0;
    std::int64_t captures = 0;
    bool lastReadWasWindowText = false;
    std::optional<std::string> failKey;
    std::int64_t failStreak = 0;
    std::optional<std::string> sameFailKey;
    std::int64_t sameFailStreak = 0;
    bool sameFailMoved = false;
    std::map<std::string, WindowDropRecord> windowDrops;
    std::optional<std::string> batchKey;
    std::int64_t batchStreak = 0;
    std::set<std::string> lessonScopes;
    std::set<std::string> looksSinceChange;  // look requests since the screen last changed, lower-cased
    // The grey cells of the last picture compared, by look id.
    std::optional<std::pair<std::uint64_t, std::vector<std::uint8_t>>> changeCells;
    BusyState busy;  // touched by the task's tool calls alone
    LoopMemory loops;
    ScreenState lastState;
    std::optional<std::uint64_t> lastFingerprint;
    std::optional<std::string> lastOutputKey;
    std::optional<FlipBase> flipBase;
    std::optional<std::string> flipKey;
    bool thinking = false;
    std::int64_t followUps = 0;
    bool fastPath = false;
    FastSeal fastSeal;
    std::vector<std::string> taskNotes;
    bool modelTurnStarted = false;
    bool beganAsReflex = false;
    bool handsOver = false;
    std::shared_ptr<WorkflowRecording> recording;  // the recording the task's steps go to
    bool finalDelivered = false;                   // touched only on the engine's event queue
    std::int64_t diffsSinceFull = 0;
    std::int64_t diffCharsSinceFull = 0;
    std::int64_t fullListingChars = 0;
    std::optional<std::string> shownWindowsKey;
    std::optional<std::string> shownDockLine;
    std::int64_t conversationGen = 0;
    double sightBookedMS = 0;
    double sightAskMS = 0;

private:
    explicit TaskContext(Setup setup);

    void addSumsLocked(double TaskTimings::*sum, double RoundTiming::*roundSum, double ms);
    void closeRoundLocked(double now, double inHandlerMS);
    void countUsageLocked(const ToviCore::LLMUsage& usage);
    void deliverLocked(SteerWord word, const std::shared_ptr<ToviCore::ModelSession>& session);
    void pumpDeliveries();
    [[nodiscard]] bool isLiveLocked() const;

    struct Delivery {
        SteerWord word;
        std::shared_ptr<ToviCore::ModelSession> session;
        std::shared_ptr<ToviCore::OneShotSignal> done;
    };

    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    const ToviCore::WallClock& wall_;
    ToviCore::Waits::Spawn spawn_;

    std::optional<TaskRecord> finished_;
    std::optional<TaskRecord> released_;
    std::shared_ptr<ToviCore::OneShot<TaskRecord>> waiter_ = ToviCore::OneShot<TaskRecord>::make();
    std::vector<StepRecord> steps_;
    Look current_;
    Look shown_;
    std::shared_ptr<ToviCore::ModelSession> session_;
    std::int64_t loopQuestions_ = 0;
    std::vector<std::shared_ptr<ToviCore::OneShotSignal>> holdWaiters_;
    TriedLedger tried_;
    std::deque<Delivery> deliveries_;
    bool pumping_ = false;
    DocRead docRead_;  // under docLock
};

}  // namespace ToviAgent
