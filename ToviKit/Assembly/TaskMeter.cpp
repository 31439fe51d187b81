/*
 * Measures what a task costs by wrapping the parts the engine works with: a wrapper forwards a
 * call, times it on the meter's clock and books the milliseconds under a kind. Bookings build a
 * list of steps; time spent before a step exists is held in ahead_ and moves into the next step
 * opened. The session wrapper also brackets tool calls and counts the bytes sent to the model.
 * begin() has to come before a task, cost() reads the sums, and taskReport() joins them to the
 * task's record as JSON. One lock guards the sums, so bookings may come from several threads.
 */
#include "ToviKit/Assembly/TaskMeter.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "ToviCore/Screen/ScreenBlock.h"

namespace ToviKit {

// Adds field by field. screenText is a share of text, not an extra amount, so the two must not be
// added together for a total.
SentBytes& SentBytes::operator+=(const SentBytes& other) {
    screenText += other.screenText;
    text += other.text;
    pictures += other.pictures;
    return *this;
}

// Counts bytes, not characters. text takes the whole string, and screenText only the part lying in
// screen blocks: a 1000-byte text with blocks of 300 and 200 bytes gives text 1000 and screenText
// 500.
SentBytes SentBytes::ofText(const std::string& text) {
    SentBytes sent{.text = static_cast<std::int64_t>(text.size())};
    const auto blocks = ToviCore::ScreenBlock::blocks(text, true);
    // Block ranges are half open, so upper minus lower is the length. The heading is searched for
    // only when no block was found, which keeps the same screen text from being counted twice.
    for (const auto& block : blocks)
        sent.screenText += static_cast<std::int64_t>(block.range.upperBound - block.range.lowerBound);
    // A plain tool result lists the screen after its heading, to the end.
    if (blocks.empty())
        if (const auto at = text.find(screenHeading); at != std::string::npos)
            sent.screenText = static_cast<std::int64_t>(text.size() - at - screenHeading.size());
    return sent;
}

// Sums over the parts of one input. A tool result can add both text and a picture; part kinds not
// tested here add nothing.
SentBytes SentBytes::ofParts(const std::vector<ToviCore::LLMPart>& parts) {
    SentBytes sent;
    for (const auto& part : parts) {
        if (const auto* text = part.asText()) sent += ofText(text->text);
        if (const auto* image = std::get_if<ToviCore::LLMPart::Image>(&part.value))
            sent.pictures += static_cast<std::int64_t>(image->jpeg.size());
        if (const auto* result = std::get_if<ToviCore::LLMPart::ToolResult>(&part.value)) {
            sent += ofText(result->text);
            if (result->image) sent.pictures += static_cast<std::int64_t>(result->image->size());
        }
    }
    return sent;
}

// Sums the stored fields only. A new time field must be added here too, or it drops out of the
// totals in taskReport() and of what cost() adds from ahead_.
StepTimes& StepTimes::operator+=(const StepTimes& other) {
    lookMS += other.lookMS;
    gateMS += other.gateMS;
    actMS += other.actMS;
    settleMS += other.settleMS;
    waitMS += other.waitMS;
    personMS += other.personMS;
    modelMS += other.modelMS;
    return *this;
}

namespace {

using ToviCore::CancelToken;
using Json = ToviPlatform::Json;

// Times a call on the meter's clock and books it.
template <class F>
auto timed(TaskMeter& meter, TaskMeter::Kind kind, const std::string& action, F call) {
    // The booking sits in a destructor so that a call which throws or is cancelled by an exception
    // still has its time counted. It runs after the call is over, so a step opened by a booking
    // appears once the judgement or action has ended. The action is held by reference, which is
    // enough because the caller's string lives until timed() returns.
    const double start = meter.nowMS();
    struct Booking {
        TaskMeter& meter;
        TaskMeter::Kind kind;
        const std::string& action;
        double start;
        ~Booking() { meter.book(kind, meter.nowMS() - start, action); }
    } booking{meter, kind, action, start};
    return call();
}

class MeteredPerceiver final : public ToviCore::Perceiver {
public:
    MeteredPerceiver(std::shared_ptr<ToviCore::Perceiver> inner, std::shared_ptr<TaskMeter> meter)
        : inner_(std::move(inner)), meter_(std::move(meter)) {}
    ToviCore::Observation observe(const ToviCore::ObserveOptions& options) override {
        return timed(*meter_, TaskMeter::Kind::look, {}, [&] { return inner_->observe(options); });
    }
    std::optional<bool> seenUnchanged(const std::vector<ToviCore::Rect>& rects,
                                      const ToviCore::Observation& since) override {
        return timed(*meter_, TaskMeter::Kind::look, {}, [&] { return inner_->seenUnchanged(rects, since); });
    }
    // Forwarded without a booking. If it takes time within a tool call, that time shows up in the
    // call's unbooked rest, as waitMS.
    void prepareReading() override { inner_->prepareReading(); }

private:
    std::shared_ptr<ToviCore::Perceiver> inner_;
    std::shared_ptr<TaskMeter> meter_;
};

// The gate's judgement of a step opens the step; the other questions are booked on it.
class MeteredGate final : public ToviCore::ActionGate {
public:
    MeteredGate(std::shared_ptr<ToviCore::ActionGate> inner, std::shared_ptr<TaskMeter> meter)
        : inner_(std::move(inner)), meter_(std::move(meter)) {}
    // Passes the action's name, and a non-empty name is what makes book() open a new step. The two
    // other timed questions pass an empty name, so their time joins the open step, or waits in
    // ahead_ if there is none.
    ToviCore::GateVerdict assess(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                 const std::string& task) override {
        return timed(*meter_, TaskMeter::Kind::gate, action.name(),
                     [&] { return inner_->assess(action, observation, task); });
    }
    ToviCore::GateVerdict assessAlone(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                      const std::string& task) override {
        return timed(*meter_, TaskMeter::Kind::gate, {},
                     [&] { return inner_->assessAlone(action, observation, task); });
    }
    bool needsFreshLook(const ToviCore::Action& action, const ToviCore::Observation* observation) override {
        return timed(*meter_, TaskMeter::Kind::gate, {}, [&] { return inner_->needsFreshLook(action, observation); });
    }
    // How a step ended decides whether the inner gate gives back what it counted.
    void stepEnded(const ToviCore::Action& action, bool asked, ToviCore::StepEnd end) override {
        inner_->stepEnded(action, asked, end);
    }

private:
    std::shared_ptr<ToviCore::ActionGate> inner_;
    std::shared_ptr<TaskMeter> meter_;
};

class MeteredActuator final : public ToviCore::Actuator {
public:
    MeteredActuator(std::shared_ptr<ToviCore::Actuator> inner, std::shared_ptr<TaskMeter> meter)
        : inner_(std::move(inner)), meter_(std::move(meter)) {}
    using ToviCore::Actuator::perform;
    // The name is used only when this action has to open its own step: when none is open, or when
    // the open one has already acted.
    ToviCore::ActionResult perform(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                   const ToviCore::ScreenWindow* dropOnto,
                                   const std::shared_ptr<CancelToken>& cancel) override {
        return timed(*meter_, TaskMeter::Kind::act, action.name(),
                     [&] { return inner_->perform(action, observation, dropOnto, cancel); });
    }
    void releaseAll() override { inner_->releaseAll(); }
    void noteLastClickHadNoVisibleEffect() override { inner_->noteLastClickHadNoVisibleEffect(); }

private:
    std::shared_ptr<ToviCore::Actuator> inner_;
    std::shared_ptr<TaskMeter> meter_;
};

// Keeps time spent waiting for a person apart from the agent's own. Each question is forwarded to
// the same method of the inner link, so its particular form of answer is preserved; say() asks
// nothing and is not timed.
class MeteredUser final : public ToviCore::UserLink {
public:
    MeteredUser(std::shared_ptr<ToviCore::UserLink> inner, std::shared_ptr<TaskMeter> meter)
        : inner_(std::move(inner)), meter_(std::move(meter)) {}
    bool confirm(const ToviCore::ConfirmRequest& request, const std::shared_ptr<CancelToken>& cancel) override {
        return timed(*meter_, TaskMeter::Kind::person, {}, [&] { return inner_->confirm(request, cancel); });
    }
    ToviCore::ConfirmAnswer answerConfirm(const ToviCore::ConfirmRequest& request,
                                          const std::shared_ptr<CancelToken>& cancel) override {
        return timed(*meter_, TaskMeter::Kind::person, {}, [&] { return inner_->answerConfirm(request, cancel); });
    }
    std::optional<std::string> ask(const std::string& question, const std::shared_ptr<CancelToken>& cancel) override {
        return timed(*meter_, TaskMeter::Kind::person, {}, [&] { return inner_->ask(question, cancel); });
    }
    std::optional<ToviCore::UserAnswer> askDetailed(const std::string& question,
                                                    const std::shared_ptr<CancelToken>& cancel) override {
        return timed(*meter_, TaskMeter::Kind::person, {}, [&] { return inner_->askDetailed(question, cancel); });
    }
    void say(const std::string& sentence) override { inner_->say(sentence); }

private:
    std::shared_ptr<ToviCore::UserLink> inner_;
    std::shared_ptr<TaskMeter> meter_;
};

class MeteredSettler final : public ToviCore::Settler {
public:
    MeteredSettler(std::shared_ptr<ToviCore::Settler> inner, std::shared_ptr<TaskMeter> meter)
        : inner_(std::move(inner)), meter_(std::move(meter)) {}
    double settle(const ToviCore::Action& after, const ToviCore::ActionResult& result,
                  const std::shared_ptr<CancelToken>& cancel) override {
        return timed(*meter_, TaskMeter::Kind::settle, {}, [&] { return inner_->settle(after, result, cancel); });
    }
    std::optional<bool> lastSawChange() const override { return inner_->lastSawChange(); }

private:
    std::shared_ptr<ToviCore::Settler> inner_;
    std::shared_ptr<TaskMeter> meter_;
};

// A turn's time outside its tool calls is the model's; its input and the
// tool results are what the model is sent.
class MeteredSession final : public ToviCore::ModelSession {
public:
    MeteredSession(std::shared_ptr<ToviCore::ModelSession> inner, std::shared_ptr<TaskMeter> meter)
        : inner_(std::move(inner)), meter_(std::move(meter)) {}

    std::string label() const override { return inner_->label(); }
    // Both turn() forms go through metered(), which hands back a wrapped tool handler. The inner
    // session must be given that handler and not onToolCall, or the tool calls would be counted as
    // model time and never reach the meter.
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, const EventHandler& onEvent,
                              const ToolHandler& onToolCall, const std::shared_ptr<CancelToken>& cancel) override {
        return metered(input, onToolCall,
                       [&](const ToolHandler& handler) { return inner_->turn(input, onEvent, handler, cancel); });
    }
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, bool thinking, const EventHandler& onEvent,
                              const ToolHandler& onToolCall, const std::shared_ptr<CancelToken>& cancel) override {
        return metered(input, onToolCall, [&](const ToolHandler& handler) {
            return inner_->turn(input, thinking, onEvent, handler, cancel);
        });
    }
    void steer(const std::vector<ToviCore::LLMPart>& parts) override { inner_->steer(parts); }
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return inner_->takeUnsentSteers(); }
    void interrupt() override { inner_->interrupt(); }
    void close() override { inner_->close(); }
    void discardLastTurn() override { inner_->discardLastTurn(); }
    bool usesCompactReplies() const override { return inner_->usesCompactReplies(); }
    void prewarm(const std::vector<ToviCore::LLMPart>& input) override { inner_->prewarm(input); }
    bool answersAboutPictures() const override { return inner_->answersAboutPictures(); }
    // A picture question is booked as model time directly, outside any ModelClock. Asked during a
    // tool call, it raises the booked sum, so toolCallEnds() does not count the same time again as
    // waiting. Its bytes are not added to the sent counts.
    std::string answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                       const std::shared_ptr<CancelToken>& cancel) override {
        return timed(*meter_, TaskMeter::Kind::model, {},
                     [&] { return inner_->answer(question, jpeg, schema, cancel); });
    }
    ToviCore::PictureAnswer answerCounted(const std::string& question, const std::string& jpeg,
                                          const std::string& schema,
                                          const std::shared_ptr<CancelToken>& cancel) override {
        return timed(*meter_, TaskMeter::Kind::model, {},
                     [&] { return inner_->answerCounted(question, jpeg, schema, cancel); });
    }

private:
    // The model's share of a turn: the time since the turn began or the last
    // tool call ended, booked when a tool call begins and when the turn
    // ends. An interrupted turn can end while a tool call still runs; that
    // call then books no model time.
    class ModelClock {
    public:
        // Starts counting at construction, so it must be made right before the turn. For a turn
        // from 0 to 900 ms with one tool call from 300 to 500, it books 300 when the call begins
        // and 400 at the end, 700 in all.
        explicit ModelClock(std::shared_ptr<TaskMeter> meter) : meter_(std::move(meter)), since_(meter_->nowMS()) {}
        void toolCallBegins() {
            std::lock_guard<std::mutex> guard(lock_);
            if (!ended_) meter_->book(TaskMeter::Kind::model, meter_->nowMS() - since_);
        }
        // Moves the start forward past the tool call, so the call's own duration is left out of
        // the next model share.
        void toolCallEnds() {
            std::lock_guard<std::mutex> guard(lock_);
            since_ = meter_->nowMS();
        }
        void turnEnds() {
            std::lock_guard<std::mutex> guard(lock_);
            meter_->book(TaskMeter::Kind::model, meter_->nowMS() - since_);
            ended_ = true;
        }

    private:
        std::shared_ptr<TaskMeter> meter_;
        std::mutex lock_;
        double since_;
        bool ended_ = false;
    };

    // Wraps one turn: counts its input, starts a model clock, and brackets each tool call for both
    // the clock and the meter. The handler owns its copies of the clock, the meter and onToolCall,
    // so they stay valid if a call outlasts the turn.
    template <class Run>
    ToviCore::TurnResult metered(const std::vector<ToviCore::LLMPart>& input, const ToolHandler& onToolCall, Run run) {
        meter_->turnInput(SentBytes::ofParts(input));
        auto clock = std::make_shared<ModelClock>(meter_);
        const ToolHandler handler = [meter = meter_, clock, onToolCall](const ToviCore::ToolCall& call) {
            // The clock goes first: it books the model's time before the meter notes the booked
            // sum at the call's start. In the other order that model time would count as booked
            // within the call and shrink its waitMS.
            clock->toolCallBegins();
            meter->toolCallBegins();
            ToviCore::ToolResult result;
            try {
                result = onToolCall(call);
            } catch (...) {
                // A failed call is closed as well, with no bytes, so the meter does not stay in a
                // call and the model clock starts afresh before the exception goes on.
                meter->toolCallEnds({});
                clock->toolCallEnds();
                throw;
            }
            auto sent = SentBytes::ofText(result.text);
            if (result.image) sent.pictures += static_cast<std::int64_t>(result.image->size());
            meter->toolCallEnds(sent);
            clock->toolCallEnds();
            return result;
        };
        // Ends the model clock whether the turn returns or throws. It is declared after the shared
        // clock and so destroyed before it, which keeps the reference valid.
        struct Last {
            ModelClock& clock;
            ~Last() { clock.turnEnds(); }
        } last{*clock};
        return run(handler);
    }

    std::shared_ptr<ToviCore::ModelSession> inner_;
    std::shared_ptr<TaskMeter> meter_;
};

class MeteredBackend final : public ToviCore::ModelBackend {
public:
    MeteredBackend(std::shared_ptr<ToviCore::ModelBackend> inner, std::shared_ptr<TaskMeter> meter)
        : inner_(std::move(inner)), meter_(std::move(meter)) {}
    std::string label() const override { return inner_->label(); }
    void warm() override { inner_->warm(); }
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<CancelToken>& cancel) override {
        auto session = inner_->makeSession(config, cancel);
        // A null session is handed on as it is, so the caller can still test for it; a wrapper
        // around null would look usable and fail on its first forwarded call.
        if (!session) return session;
        return std::make_shared<MeteredSession>(std::move(session), meter_);
    }
    void shutdown() override { inner_->shutdown(); }

private:
    std::shared_ptr<ToviCore::ModelBackend> inner_;
    std::shared_ptr<TaskMeter> meter_;
};

// Writes the stored times plus the derived agentMS. The same keys are used for single steps and
// for the totals.
Json timesJson(const StepTimes& t) {
    return Json{{"lookMS", t.lookMS}, {"gateMS", t.gateMS},     {"actMS", t.actMS},     {"settleMS", t.settleMS},
                {"waitMS", t.waitMS}, {"personMS", t.personMS}, {"modelMS", t.modelMS}, {"agentMS", t.agentMS()}};
}

Json sentJson(const SentBytes& s) {
    return Json{{"screenTextBytes", s.screenText}, {"textBytes", s.text}, {"pictureBytes", s.pictures}};
}

}  // namespace

// Like the other wrapping methods, needs the meter to be owned by a shared_ptr, since
// shared_from_this() throws otherwise. The wrapper then shares ownership, so the meter lives as
// long as anything that books on it.
std::shared_ptr<ToviCore::Perceiver> TaskMeter::perceiver(std::shared_ptr<ToviCore::Perceiver> inner) {
    return std::make_shared<MeteredPerceiver>(std::move(inner), shared_from_this());
}
std::shared_ptr<ToviCore::ActionGate> TaskMeter::gate(std::shared_ptr<ToviCore::ActionGate> inner) {
    return std::make_shared<MeteredGate>(std::move(inner), shared_from_this());
}
std::shared_ptr<ToviCore::Actuator> TaskMeter::actuator(std::shared_ptr<ToviCore::Actuator> inner) {
    return std::make_shared<MeteredActuator>(std::move(inner), shared_from_this());
}
std::shared_ptr<ToviCore::Settler> TaskMeter::settler(std::shared_ptr<ToviCore::Settler> inner) {
    return std::make_shared<MeteredSettler>(std::move(inner), shared_from_this());
}
std::shared_ptr<ToviCore::ModelBackend> TaskMeter::backend(std::shared_ptr<ToviCore::ModelBackend> inner) {
    return std::make_shared<MeteredBackend>(std::move(inner), shared_from_this());
}
std::shared_ptr<ToviCore::UserLink> TaskMeter::user(std::shared_ptr<ToviCore::UserLink> inner) {
    // No link stays no link, so whoever receives the result can still see that there is nobody to
    // ask.
    if (!inner) return nullptr;
    return std::make_shared<MeteredUser>(std::move(inner), shared_from_this());
}

// Clears the sums and the state of an open call or step together. Leftover ahead_ time would
// otherwise land in the new task's first step, and a stale stepOpen_ would point book() at a step
// that is gone.
void TaskMeter::begin() {
    std::lock_guard guard(lock_);
    cost_ = {};
    ahead_ = {};
    inCall_ = stepOpen_ = actedInStep_ = false;
    callFirstStep_.reset();
    bookedMS_ = callStartMS_ = bookedAtCallStart_ = 0;
}

// Returns a copy, with the time not yet given to a step added to its outside part, such as the
// model's closing reply. ahead_ itself is left alone, so a reading taken midway does not rob the
// next step.
TaskCost TaskMeter::cost() const {
    std::lock_guard guard(lock_);
    TaskCost cost = cost_;
    cost.outside += ahead_;
    return cost;
}

// The caller must hold lock_. Moves the time gathered in ahead_ into the new step and empties it,
// so it is counted once. The returned reference, like earlier pointers into the steps, is good
// only until another step is added.
MeteredStep& TaskMeter::openStepLocked(const std::string& action, bool judged) {
    cost_.steps.push_back(MeteredStep{.action = action, .times = std::exchange(ahead_, {}), .judged = judged});
    stepOpen_ = true;
    actedInStep_ = false;
    return cost_.steps.back();
}

// Within a tool call, a look of 40 ms waits in ahead_; a gate booking of 5 ms named "click" opens
// a step that takes over the 40; an act of 20 and a settle of 100 join it. A further look of 60
// brings its lookMS to 100.
void TaskMeter::book(Kind kind, double ms, const std::string& action) {
    std::lock_guard guard(lock_);
    bookedMS_ += ms;
    StepTimes* open = stepOpen_ ? &cost_.steps.back().times : nullptr;
    switch (kind) {
        // inCall_ is tested as well because a step stays open after its tool call ends; without
        // the test, a look between two calls would be charged to the old step.
        case Kind::look:
            // The look a tool result is made from is its step's; others lead up to the next step.
            (inCall_ && open ? open->lookMS : ahead_.lookMS) += ms;
            break;
        case Kind::gate:
            if (!action.empty())
                openStepLocked(action, true).times.gateMS += ms;
            else
                (open ? open->gateMS : ahead_.gateMS) += ms;
            break;
        case Kind::act:
            // An action with no judged step to go to, or a second action after one judgement, gets
            // a step of its own, marked as not judged. open is set anew because adding a step can
            // move the list's storage.
            if (!open || actedInStep_) open = &openStepLocked(action, false).times;
            open->actMS += ms;
            actedInStep_ = true;
            break;
        case Kind::settle:
            (open ? open->settleMS : ahead_.settleMS) += ms;
            break;
        // Goes to ahead_ even while a step is open, because the model's time is charged to the
        // step it leads up to, not the one before.
        case Kind::model:
            ahead_.modelMS += ms;
            break;
        case Kind::person:
            (open ? open->personMS : ahead_.personMS) += ms;
            break;
    }
}

// The first input is kept apart from later ones and is reported as firstLook; the test must come
// before turns is raised.
void TaskMeter::turnInput(const SentBytes& sent) {
    std::lock_guard guard(lock_);
    (cost_.turns == 0 ? cost_.firstInput : cost_.otherInput) += sent;
    cost_.turns += 1;
}

void TaskMeter::toolCallBegins() {
    const double now = nowMS();
    std::lock_guard guard(lock_);
    callStartMS_ = now;
    bookedAtCallStart_ = bookedMS_;
    inCall_ = true;
    stepOpen_ = false;  // a call's steps are its own
    // Remembers where this call's steps will start. With 3 steps so far it holds 3; if the list
    // has 5 when the call ends, steps 3 and 4 belong to the call.
    callFirstStep_ = cost_.steps.size();
    cost_.toolCalls += 1;
}

// Closes the call and charges its result's bytes and its unbooked time to the last step it opened.
// A call that opened no step adds its bytes to the later input and leaves its time for the next
// step.
void TaskMeter::toolCallEnds(const SentBytes& result) {
    const double now = nowMS();
    std::lock_guard guard(lock_);
    inCall_ = false;
    // What the call took beyond the bookings made during it: 500 ms with 380 booked leaves 120 as
    // waitMS. Bookings that overlap on several threads can add up to more than the elapsed time,
    // hence the floor of zero.
    const double unbooked = std::max(0.0, now - callStartMS_ - (bookedMS_ - bookedAtCallStart_));
    if (callFirstStep_ && cost_.steps.size() > *callFirstStep_) {
        cost_.steps.back().sent += result;
        cost_.steps.back().times.waitMS += unbooked;
    } else {
        cost_.otherInput += result;
        ahead_.waitMS += unbooked;
    }
    callFirstStep_.reset();
}

// Joins two lists made separately: the record's steps and the metered ones. They share no key but
// the action's name, so they are matched by name and order.
Json taskReport(const ToviAgent::TaskRecord& record, const TaskCost& cost) {
    Json steps = Json::array();
    std::size_t next = 0;  // the first metered step not yet matched
    for (const auto& step : record.steps) {
        Json entry{{"index", step.index},  {"action", step.action}, {"summary", step.summary},
                   {"verdict", step.gate}, {"ok", step.ok},         {"result", step.message},
                   {"ms", step.ms}};
        // Searches onward from the last match, so repeated actions pair up in turn. With recorded
        // click, type and metered click, scroll, type, the second search skips scroll and next
        // becomes 3. A recorded step without a match gets zeros and leaves next where it was.
        auto found = std::find_if(cost.steps.begin() + static_cast<std::ptrdiff_t>(next), cost.steps.end(),
                                  [&](const MeteredStep& m) { return m.action == step.action; });
        if (found != cost.steps.end()) {
            entry.update(timesJson(found->times));
            entry.update(sentJson(found->sent));
            next = static_cast<std::size_t>(found - cost.steps.begin()) + 1;
        } else {
            entry.update(timesJson({}));
            entry.update(sentJson({}));
        }
        steps.push_back(std::move(entry));
    }
    // The totals come from the metered steps themselves, so steps skipped in the matching still
    // count, as does time outside any step.
    StepTimes total = cost.outside;
    SentBytes sent = cost.firstInput;
    sent += cost.otherInput;
    for (const auto& m : cost.steps) {
        total += m.times;
        sent += m.sent;
    }
    Json totals = timesJson(total);
    totals.update(sentJson(sent));
    // The part of the task's whole time that the meter did not account for; held at zero because
    // overlapping bookings can exceed the total.
    totals["otherMS"] = std::max(0.0, record.timings.totalMS - total.allMS());
    totals["ms"] = record.timings.totalMS;
    totals["modelCalls"] = record.timings.modelCalls;
    totals["toolCalls"] = cost.toolCalls;
    totals["inputTokens"] = record.timings.inputTokens;
    totals["outputTokens"] = record.timings.outputTokens;
    // A record without a state is reported as "running", and the error key is present only when
    // there is an error, so readers must allow for its absence.
    Json report{{"id", record.id},
                {"text", record.text},
                {"kind", record.kind},
                {"state", record.state ? ToviAgent::rawValue(*record.state) : "running"},
                {"reply", record.reply},
                {"steps", std::move(steps)},
                {"firstLook", sentJson(cost.firstInput)},
                {"laterInput", sentJson(cost.otherInput)},
                {"totals", std::move(totals)}};
    if (record.error) report["error"] = *record.error;
    return report;
}

}  // namespace ToviKit
