/*
 * Keeps the state of one running task under a single mutex and turns it into a sealed record.
 * Requests open timing rounds, the next request or the end of the turn closes them, and finish
 * works out the totals. The person's words are either held or queued for the open turn; one
 * background job sends them with the lock released, and words that failed or went unconfirmed
 * return to the held list under their old number. Sealing detaches the turn, so later words
 * collect as held until takeLateSteers adds them to the record.
 */
#include "ToviAgent/Task/TaskContext.h"

#include <algorithm>
#include <limits>

#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace {

const ToviPlatform::Logger& log() {
    static const ToviPlatform::Logger logger("Tovi", "engine");
    return logger;
}

// As a deadline this leaves just the signal or the cancel token to end a wait.
constexpr double never = std::numeric_limits<double>::infinity();

}  // namespace

// Keeps the list sorted by number, whatever order words come back in: 3 put into 1, 4 gives 1, 3,
// 4. A returned word so regains its place among those said later.
void SteerBook::insertHeld(SteerWord word) {
    auto at = std::find_if(held.begin(), held.end(), [&](const SteerWord& w) { return w.n > word.n; });
    held.insert(at, std::move(word));
}

std::string TaskContext::newID() { return ToviPlatform::Text::uppercased(ToviPlatform::Crypto::uuid()); }

// The constructor is private, which rules out make_shared. The task must be owned by a shared_ptr
// because deliverLocked calls weak_from_this.
std::shared_ptr<TaskContext> TaskContext::make(Setup setup) {
    return std::shared_ptr<TaskContext>(new TaskContext(std::move(setup)));
}

// The clock, sleeper and wall clock are kept as references, so they must outlive the task.
TaskContext::TaskContext(Setup setup)
    : id(newID()),
      text(std::move(setup.text)),
      kind(std::move(setup.kind)),
      startedDate(setup.wall.date()),
      t0(setup.t0),
      token(ToviCore::CancelToken::make()),
      ended(ToviCore::CancelToken::make()),
      clock_(setup.clock),
      sleeper_(setup.sleeper),
      wall_(setup.wall),
      spawn_(setup.spawn ? std::move(setup.spawn) : ToviCore::Waits::onPool(ToviPlatform::ThreadPool::shared())) {}

// --- Views -------------------------------------------------------------------

bool TaskContext::isLiveLocked() const { return !token->isCancelled() && !finished_; }

bool TaskContext::isLive() const {
    if (token->isCancelled()) return false;
    std::lock_guard<std::mutex> guard(lock);
    return !finished_;
}

bool TaskContext::isFinished() const {
    std::lock_guard<std::mutex> guard(lock);
    return finished_.has_value();
}

std::vector<StepRecord> TaskContext::steps() const {
    std::lock_guard<std::mutex> guard(lock);
    return steps_;
}

std::int64_t TaskContext::stepCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<std::int64_t>(steps_.size());
}

std::int64_t TaskContext::loopQuestions() const {
    std::lock_guard<std::mutex> guard(lock);
    return loopQuestions_;
}

void TaskContext::addLoopQuestion() {
    std::lock_guard<std::mutex> guard(lock);
    ++loopQuestions_;
}

Look TaskContext::current() const {
    std::lock_guard<std::mutex> guard(lock);
    return current_;
}

Look TaskContext::shown() const {
    std::lock_guard<std::mutex> guard(lock);
    return shown_;
}

std::shared_ptr<ToviCore::ModelSession> TaskContext::session() const {
    std::lock_guard<std::mutex> guard(lock);
    return session_;
}

std::string TaskContext::gateText() const {
    std::lock_guard<std::mutex> guard(lock);
    std::string joined = text;
    for (const auto& words : personWords) joined += "\n" + words;
    return joined;
}

TaskRecord TaskContext::snapshot() const {
    std::lock_guard<std::mutex> guard(lock);
    return TaskRecord{
        .id = id, .text = text, .kind = kindNowLocked(), .started = startedDate, .steps = steps_, .timings = t};
}

std::string TaskContext::kindNow() const {
    std::lock_guard<std::mutex> guard(lock);
    return kindNowLocked();
}

std::optional<TaskRecord> TaskContext::finished() const {
    std::lock_guard<std::mutex> guard(lock);
    return finished_;
}

void TaskContext::setCurrent(Look look) {
    std::lock_guard<std::mutex> guard(lock);
    setCurrentLocked(std::move(look));
}

void TaskContext::setCurrentLocked(Look look) {
    static constexpr std::size_t maxEarlierSeen = 2000;
    // Labels are saved just when the look really changes or goes away; storing a look with the
    // same id again adds nothing.
    if (current_ && (!look || look->id != current_->id)) {
        // The size is checked before adding, so the map may pass the limit by one look's labels
        // and is then emptied whole at the next change.
        if (earlierSeen.size() > maxEarlierSeen) earlierSeen.clear();
        for (const auto& element : current_->elements)
            if (element.seen) earlierSeen[element.id] = element.label;
    }
    current_ = std::move(look);
}

void TaskContext::setShown(Look look) {
    std::lock_guard<std::mutex> guard(lock);
    shown_ = std::move(look);
}

void TaskContext::setSession(std::shared_ptr<ToviCore::ModelSession> session) {
    std::lock_guard<std::mutex> guard(lock);
    session_ = std::move(session);
}

DocRead TaskContext::docRead() const {
    std::lock_guard<std::mutex> guard(docLock);
    return docRead_;
}

void TaskContext::setDocRead(DocRead value) {
    std::lock_guard<std::mutex> guard(docLock);
    docRead_ = value;
}

// Moves the marker one stage per call, so a pending marker is gone after two requests.
void TaskContext::advanceDocRead() {
    std::lock_guard<std::mutex> guard(docLock);
    if (docRead_.kind == DocRead::Kind::pending)
        docRead_ = DocRead::armed(docRead_.exact);
    else if (docRead_.kind == DocRead::Kind::armed)
        docRead_ = DocRead{};
}

// --- Time --------------------------------------------------------------------

void TaskContext::addSumsLocked(double TaskTimings::*sum, double RoundTiming::*roundSum, double ms) {
    t.*sum += ms;
    // The task total always grows, while a round gets its share just while it is open. Time spent
    // between rounds shows up in the total alone.
    if (roundSent && !rounds.empty()) rounds.back().*roundSum += ms;
}

void TaskContext::addObserve(double ms) {
    std::lock_guard<std::mutex> guard(lock);
    addSumsLocked(&TaskTimings::observeMS, &RoundTiming::observeMS, ms);
}

void TaskContext::addAct(double ms) {
    std::lock_guard<std::mutex> guard(lock);
    addSumsLocked(&TaskTimings::actMS, &RoundTiming::actMS, ms);
}

void TaskContext::addSettle(double ms) {
    std::lock_guard<std::mutex> guard(lock);
    addSumsLocked(&TaskTimings::settleMS, &RoundTiming::settleMS, ms);
}

// A hold or question still running is not in userMS yet, so it is subtracted here. With t0 at 100,
// now 160, userMS 10000 and a hold since 155, the result is 60 - 10 - 5 = 45 seconds.
double TaskContext::activeElapsed(double now) const {
    std::lock_guard<std::mutex> guard(lock);
    const double holding = heldSince ? now - *heldSince : 0;
    const double asking = askingSince ? now - *askingSince : 0;
    return (now - t0) - t.userMS / 1000 - holding - asking;
}

void TaskContext::handlerBegan(double at) {
    std::lock_guard<std::mutex> guard(lock);
    handlerStart = at;
}

// Handler time is later subtracted from model time, so lowering both handler sums hands the wait
// back to the model. Negative input counts as zero.
void TaskContext::handlerWaited(double ms) {
    std::lock_guard<std::mutex> guard(lock);
    const double waited = std::max(0.0, ms);
    handlerMSInTurn -= waited;
    handlerMSInRound -= waited;
}

// Adds up until requestSent takes the sum for its round and sets it back to zero.
void TaskContext::willSend(std::int64_t imageBytes) {
    std::lock_guard<std::mutex> guard(lock);
    nextImageBytes += imageBytes;
}

// Model time is what remains of the round after handler work. Sent at 10 s, closed at 14 s with
// 1500 ms in handlers, it comes to 2500 ms. Clearing roundSent makes a second call do nothing.
void TaskContext::closeRoundLocked(double now, double inHandlerMS) {
    if (!roundSent || rounds.empty()) return;
    RoundTiming& round = rounds.back();
    round.modelMS = std::max(0.0, (now - *roundSent) * 1000 - handlerMSInRound - inHandlerMS);
    round.endAtMS = (now - t0) * 1000;
    roundSent.reset();
}

void TaskContext::requestSent(double at) {
    std::lock_guard<std::mutex> guard(lock);
    // Must come before handlerMSInRound is zeroed below, as closing the old round still needs that
    // sum.
    closeRoundLocked(at, 0);
    const std::int64_t bytes = std::exchange(nextImageBytes, 0);
    const bool firstOfTurn = turnStart && rounds.size() == roundsAtTurnStart;
    rounds.push_back(RoundTiming{.sentAtMS = (at - t0) * 1000, .imageBytes = bytes});
    // The first round of a turn counts from the start of the turn, so preparation before the
    // request falls under model time. The round's sentAtMS keeps the real sending time.
    roundSent = firstOfTurn ? std::min(at, *turnStart) : at;
    handlerMSInRound = 0;
}

void TaskContext::firstToken(double at) {
    std::lock_guard<std::mutex> guard(lock);
    const double ms = (at - t0) * 1000;
    if (!t.firstTokenMS) t.firstTokenMS = ms;
    if (roundSent && !rounds.empty() && !rounds.back().firstTokenAtMS) rounds.back().firstTokenAtMS = ms;
}

void TaskContext::countUsageLocked(const ToviCore::LLMUsage& u) {
    usageSum.inputTokens += u.inputTokens;
    usageSum.outputTokens += u.outputTokens;
    if (roundSent && !rounds.empty()) {
        rounds.back().inputTokens += u.inputTokens;
        rounds.back().outputTokens += u.outputTokens;
    }
}

void TaskContext::usage(const ToviCore::LLMUsage& u) {
    std::lock_guard<std::mutex> guard(lock);
    // A final usage already counted for this call makes the streamed event a duplicate. It is
    // dropped once and the mark cleared, so a further event for the same call is counted.
    if (finalAddedCall == t.modelCalls) {
        finalAddedCall.reset();
        return;
    }
    countUsageLocked(u);
    lastEventCall = t.modelCalls;
}

void TaskContext::finalUsage(const ToviCore::LLMUsage& u) {
    std::lock_guard<std::mutex> guard(lock);
    // The opposite order: when a streamed event already covered the current call number, the
    // reply's final usage adds nothing.
    if (lastEventCall == t.modelCalls) return;
    countUsageLocked(u);
    finalAddedCall = t.modelCalls;
}

void TaskContext::turnEnded(double now, const std::optional<ToviCore::TurnResult>& result) {
    std::lock_guard<std::mutex> guard(lock);
    if (turnStart) {
        // Clearing turnStart keeps finish from adding the same turn a second time.
        t.modelMS += std::max(0.0, (now - *turnStart) * 1000 - handlerMSInTurn);
        turnStart.reset();
    }
    closeRoundLocked(now, 0);
    if (!result) return;
    t.modelCalls = std::max(t.modelCalls, result->modelCalls);
    // The turn's own usage replaces the streamed sum instead of adding to it. When it reports zero
    // tokens, the streamed sum stands.
    if (result->usage.inputTokens + result->usage.outputTokens > 0) usageSum = result->usage;
}

void TaskContext::noteBusyWait(const std::string& busyKind) {
    std::lock_guard<std::mutex> guard(lock);
    if (!t.busyWaits) t.busyWaits.emplace();
    t.busyWaits->push_back(busyKind);
}

// --- Steps and looks ---------------------------------------------------------

void TaskContext::append(StepRecord step) {
    std::lock_guard<std::mutex> guard(lock);
    steps_.push_back(std::move(step));
}

void TaskContext::noteStep(std::int64_t index, std::string note) {
    std::lock_guard<std::mutex> guard(lock);
    if (index < 0 || index >= static_cast<std::int64_t>(steps_.size())) return;
    steps_[static_cast<std::size_t>(index)].note = std::move(note);
}

void TaskContext::notePicture(const ToviCore::Observation& observation) {
    std::lock_guard<std::mutex> guard(lock);
    picturedID = observation.id;
}

void TaskContext::noteCrop(const ToviCore::Observation& observation, ToviCore::Rect rect) {
    std::lock_guard<std::mutex> guard(lock);
    cropped = std::make_pair(observation.id, rect);
}

std::optional<ToviCore::Rect> TaskContext::shownCrop(const ToviCore::Observation& observation) const {
    std::lock_guard<std::mutex> guard(lock);
    // Only the latest crop is remembered, and it answers only for the look it was cut from.
    if (!cropped || cropped->first != observation.id) return std::nullopt;
    return cropped->second;
}

// --- The person --------------------------------------------------------------

void TaskContext::addPersonWords(std::string words) {
    std::lock_guard<std::mutex> guard(lock);
    personWords.push_back(std::move(words));
}

std::vector<LiveRefusal> TaskContext::liveRefusals() {
    // Under the lock, as every writer of `refusals` holds it.
    std::lock_guard<std::mutex> guard(lock);
    const auto said = static_cast<std::int64_t>(personWords.size());
    // A refusal made when two utterances were on record stays while the count is 2 and is dropped
    // once it reaches 3.
    std::erase_if(refusals, [&](const LiveRefusal& r) { return r.words < said; });
    return refusals;
}

// --- Steering ----------------------------------------------------------------

void TaskContext::routeSteer(std::string words) {
    std::lock_guard<std::mutex> guard(lock);
    steers.said += 1;
    // Copied before the text is moved into the numbered word. This list records the words whether
    // they are held or sent at once.
    steers.sinceInput.push_back(words);
    SteerWord word{.n = steers.said, .text = std::move(words)};
    if (steers.target)
        deliverLocked(std::move(word), steers.target);
    else
        steers.insertHeld(std::move(word));
}

void TaskContext::steerTurnBegins(std::shared_ptr<ToviCore::ModelSession> turnSession) {
    std::lock_guard<std::mutex> guard(lock);
    if (!isLiveLocked()) return;
    steers.target = turnSession;
    // The list is emptied before the loop, and the lock is kept throughout, so a word routed
    // meanwhile queues behind the held ones.
    for (auto& word : std::exchange(steers.held, {})) deliverLocked(std::move(word), turnSession);
}

// Held and handed are cleared because the returned words travel in the next input; keeping them
// would pass the same words on again.
std::vector<std::string> TaskContext::takeSteersForInput() {
    std::lock_guard<std::mutex> guard(lock);
    steers.held.clear();
    steers.handed.clear();
    return std::exchange(steers.sinceInput, {});
}

// Until this runs, the words in inInput count as not heard, and finish would record them as
// unused.
void TaskContext::modelHeard() {
    std::lock_guard<std::mutex> guard(lock);
    steers.inInput.clear();
}

// Deliveries run one after another on one job at a time, in the order they
// were asked for, so the words reach the model in the order they were said.
void TaskContext::deliverLocked(SteerWord word, const std::shared_ptr<ToviCore::ModelSession>& to) {
    auto done = ToviCore::OneShotSignal::make();
    // Waiting for the newest signal is enough, since one job resolves deliveries in queue order
    // and the earlier ones are over by then.
    steers.chain = done;
    deliveries_.push_back(Delivery{.word = std::move(word), .session = to, .done = done});
    // A running job checks the queue again under the lock before it stops, so it will pick this
    // delivery up.
    if (pumping_) return;
    pumping_ = true;
    // The weak pointer keeps a waiting job from prolonging the task's life. This call is made with
    // the lock held and the job takes the same lock, so a Spawn given in Setup must not run the
    // job inside the call.
    spawn_([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->pumpDeliveries();
    });
}

void TaskContext::pumpDeliveries() {
    std::unique_lock<std::mutex> guard(lock);
    while (!deliveries_.empty()) {
        Delivery delivery = std::move(deliveries_.front());
        deliveries_.pop_front();
        // The turn may have closed since the word was queued. The word goes back to held, and the
        // signal is still resolved, or closeSteers would go on waiting for it.
        if (steers.target != delivery.session || !isLiveLocked()) {
            steers.insertHeld(delivery.word);
            delivery.done->resolve({});
            continue;
        }
        // Entered in both lists before unlocking, so closeSteers and takeBackSteers can find the
        // word while it is being sent.
        steers.handed.push_back(delivery.word);
        steers.inFlight.push_back(delivery.word.n);
        // The session call may take time, and other threads need the lock meanwhile. The delivery
        // is a local value, so the call reads no guarded state.
        guard.unlock();
        bool reached = true;
        try {
            delivery.session->steer(
                {ToviCore::LLMPart::Text{steerPrefix + ToviCore::ScreenBlock::sanitize(delivery.word.text)}});
        } catch (const std::exception& error) {
            // The words stay with the task, as words that may not have been heard.
            log().error(std::string("steering words not delivered: ") + error.what());
            reached = false;
        }
        guard.lock();
        std::erase(steers.inFlight, delivery.word.n);
        if (!reached) {
            // An exception does not tell whether the session took the words, so they return to
            // held marked as unsure.
            std::erase_if(steers.handed, [&](const SteerWord& w) { return w.n == delivery.word.n; });
            steers.insertHeld(SteerWord{.n = delivery.word.n, .text = delivery.word.text, .unsure = true});
        }
        delivery.done->resolve({});
    }
    // Cleared under the same lock that saw the queue empty, so the next delivery is sure to start
    // a new job.
    pumping_ = false;
}

std::shared_ptr<ToviCore::ModelSession> TaskContext::closeSteers(std::optional<double> withinMS) {
    std::shared_ptr<ToviCore::ModelSession> taken;
    std::shared_ptr<ToviCore::OneShotSignal> last;
    {
        std::lock_guard<std::mutex> guard(lock);
        // With the target gone, new words are held, and queued deliveries for this turn fail the
        // job's check and return to held.
        taken = std::exchange(steers.target, nullptr);
        last = steers.chain;
    }
    if (!last) return taken;
    const double deadline = withinMS ? clock_.now() + *withinMS / 1000 : never;
    // Waited for without the lock, because the job needs it to finish its delivery.
    if (last->waitFor(sleeper_, deadline, token.get())) return taken;
    std::lock_guard<std::mutex> guard(lock);
    for (std::int64_t n : std::exchange(steers.inFlight, {})) {
        auto at =
            std::find_if(steers.handed.begin(), steers.handed.end(), [&](const SteerWord& w) { return w.n == n; });
        // The word is no longer in handed if takeSteersForInput took it for the next input, so
        // there is nothing to put back.
        if (at == steers.handed.end()) continue;
        SteerWord word{.n = at->n, .text = at->text, .unsure = true};
        steers.handed.erase(at);
        steers.insertHeld(word);
        // Remembered so that a later report of the same words as unsent does not put them into
        // held twice.
        steers.givenUp.push_back(std::move(word));
    }
    return taken;
}

// Joins the text parts with line breaks, skips other parts, and cuts the steering prefix off if it
// is there, undoing what pumpDeliveries put in front.
std::string TaskContext::steerWord(const std::vector<ToviCore::LLMPart>& parts) {
    std::string joined;
    bool first = true;
    for (const auto& part : parts) {
        const auto* textPart = std::get_if<ToviCore::LLMPart::Text>(&part.value);
        if (!textPart) continue;
        if (!first) joined += "\n";
        joined += textPart->text;
        first = false;
    }
    const std::string_view prefix = steerPrefix;
    if (joined.starts_with(prefix)) joined.erase(0, prefix.size());
    return joined;
}

void TaskContext::takeBackSteers(const std::vector<std::vector<ToviCore::LLMPart>>& unsent) {
    if (unsent.empty()) return;
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& message : unsent) {
        const auto read = ToviCore::UnsentSteer::read(message);
        const std::string words = steerWord(read.parts);
        // What was sent had been sanitized, so both sides are compared in that form. The stored
        // text stays as the person said it.
        const std::string clean = ToviCore::ScreenBlock::sanitize(words);
        auto same = [&](const SteerWord& w) { return ToviCore::ScreenBlock::sanitize(w.text) == clean; };
        // Words given up by closeSteers were already put back in held, so just the memory of them
        // is erased. This is checked before handed. Each match uses up one entry, so two equal
        // utterances are matched one by one.
        if (auto at = std::find_if(steers.givenUp.begin(), steers.givenUp.end(), same); at != steers.givenUp.end()) {
            steers.givenUp.erase(at);
        } else if (auto handed = std::find_if(steers.handed.begin(), steers.handed.end(), same);
                   handed != steers.handed.end()) {
            // Known words keep their original number and return to their old place in the order.
            SteerWord word{.n = handed->n, .text = handed->text, .unsure = read.unconfirmed};
            steers.handed.erase(handed);
            steers.insertHeld(std::move(word));
        } else {
            // Words matching no entry get a new number and so go to the end of the held list.
            steers.said += 1;
            steers.insertHeld(SteerWord{.n = steers.said, .text = words, .unsure = read.unconfirmed});
        }
    }
}

namespace {

struct Leftovers {
    std::vector<std::string> unused;
    std::vector<std::string> unsure;
};

Leftovers sortHeld(const std::vector<SteerWord>& held) {
    Leftovers out;
    for (const auto& word : held) (word.unsure ? out.unsure : out.unused).push_back(word.text);
    return out;
}

}  // namespace

std::optional<TaskRecord> TaskContext::takeLateSteers() {
    std::lock_guard<std::mutex> guard(lock);
    if (!finished_ || steers.held.empty()) return std::nullopt;
    // Taking the list out means a word joins the record once; a second call with no new words
    // returns none.
    const Leftovers late = sortHeld(std::exchange(steers.held, {}));
    finished_->addUnused(late.unused, late.unsure);
    return finished_;
}

// --- Holding -----------------------------------------------------------------

std::int64_t TaskContext::hold(double now, bool* began) {
    std::lock_guard<std::mutex> guard(lock);
    // Each call makes earlier generations stale. If one hold returned 4 and a second returned 5,
    // an unhold limited to 4 does nothing. The start time stays that of the first call.
    holdGen += 1;
    if (began) *began = !heldSince;
    if (!heldSince) heldSince = now;
    return holdGen;
}

void TaskContext::personWaitBegan(double now) {
    std::lock_guard<std::mutex> guard(lock);
    // A repeated begin keeps the first start, and an end without a begin is ignored, so one wait
    // is booked once.
    if (!askingSince) askingSince = now;
}

void TaskContext::personWaitEnded(double now) {
    std::lock_guard<std::mutex> guard(lock);
    if (!askingSince) return;
    t.userMS += (now - *askingSince) * 1000;
    askingSince.reset();
}

bool TaskContext::isHeld() const {
    std::lock_guard<std::mutex> guard(lock);
    return heldSince.has_value();
}

bool TaskContext::unhold(double now, std::optional<std::int64_t> onlyGen) {
    std::vector<std::shared_ptr<ToviCore::OneShotSignal>> woken;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!heldSince || (onlyGen && *onlyGen != holdGen)) return false;
        t.userMS += (now - *heldSince) * 1000;
        heldSince.reset();
        holdGen += 1;
        // Taken out under the lock but resolved after it is released, because a woken
        // waitWhileHeld takes the lock itself.
        woken = std::exchange(holdWaiters_, {});
    }
    for (const auto& waiter : woken) waiter->resolve({});
    return true;
}

void TaskContext::waitWhileHeld() {
    if (token->isCancelled()) return;
    auto wake = ToviCore::OneShotSignal::make();
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!heldSince) return;
        // Registered under the same lock that checked heldSince, so an unhold cannot fall between
        // the two and leave this wait asleep.
        holdWaiters_.push_back(wake);
    }
    wake->waitFor(sleeper_, never, token.get());
    std::lock_guard<std::mutex> guard(lock);
    // Needed when cancelling ended the wait; after an unhold the list was already emptied.
    std::erase(holdWaiters_, wake);
}

// --- End ---------------------------------------------------------------------

std::optional<TaskRecord> TaskContext::finish(TaskState state, std::string reply, std::optional<std::string> error,
                                              double now, bool silent) {
    std::lock_guard<std::mutex> guard(lock);
    if (finished_) return std::nullopt;
    // A hold or question still open ends here as the person's time, before the timings are copied.
    for (auto* since : {&heldSince, &askingSince}) {
        if (!*since) continue;
        t.userMS += (now - **since) * 1000;
        since->reset();
    }
    TaskTimings timings = t;
    // A handler still running is not yet in the handler sums. For a turn from 10 to 20 s with 3000
    // ms of finished handlers and one running since 18, model time is 10000 - 3000 - 2000 = 5000
    // ms.
    const double inHandler = handlerStart ? (now - *handlerStart) * 1000 : 0;
    if (turnStart) timings.modelMS += std::max(0.0, (now - *turnStart) * 1000 - handlerMSInTurn - inHandler);
    // Comes before the rounds are copied, so the last one carries its end and model time.
    closeRoundLocked(now, inHandler);
    if (!rounds.empty()) timings.rounds = rounds;
    if (namedHits > 0) timings.namedSteps = namedHits;
    if (namedMissCount > 0) timings.namedMisses = namedMissCount;
    timings.inputTokens = usageSum.inputTokens + sightUsage.inputTokens;
    timings.outputTokens = usageSum.outputTokens + sightUsage.outputTokens;
    timings.totalMS = (now - t0) * 1000;
    const double accounted = timings.userMS + timings.settleMS + timings.actMS + timings.modelMS + timings.observeMS;
    // Overhead is whatever no other sum explains: 10000 in total, 500 for the decision and 8000
    // accounted leave 1500. Overlapping sums could exceed the total, so it stops at zero.
    timings.overheadMS = std::max(0.0, timings.totalMS - timings.decisionMS.value_or(0) - accounted);

    Leftovers left = sortHeld(steers.held);
    // Words in an input the model was not noted to have heard are listed ahead of the held ones.
    left.unused.insert(left.unused.begin(), steers.inInput.begin(), steers.inInput.end());
    steers.held.clear();
    steers.inInput.clear();
    // From here on routeSteer finds no target and holds new words, which is where takeLateSteers
    // looks for them.
    steers.target.reset();

    TaskRecord record{.id = id,
                      .text = text,
                      .kind = kindNowLocked(),
                      .started = startedDate,
                      .ended = wall_.date(),
                      .state = state,
                      .reply = std::move(reply),
                      .steps = steps_,
                      .timings = std::move(timings),
                      .error = std::move(error)};
    if (silent) record.notForTovi = true;
    record.addUnused(left.unused, left.unsure);
    finished_ = record;
    return record;
}

// Separate from finish, so sealing alone wakes nobody: those on wait() get the record passed here.
// It is resolved after the lock is released.
void TaskContext::releaseWaiters(const TaskRecord& record) {
    {
        std::lock_guard<std::mutex> guard(lock);
        released_ = record;
    }
    waiter_->resolve(record);
}

}  // namespace ToviAgent
