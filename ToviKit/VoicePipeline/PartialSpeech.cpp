// Partial transcripts: the utterance kept up to date from the listener's
// thread, a spoken stop or hold performed there at once, then on the main
// thread the words shown, the step taken ahead and the utterance's timer.
#include <algorithm>

#include "ToviKit/VoicePipeline/SpeechAhead.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"

namespace ToviKit {

namespace {

bool contains(const std::vector<std::string>& log, std::string_view entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

}  // namespace

// Runs on the listener's thread and touches only the shared boxes. The returned log carries what
// was done back to the main thread, where partialMain and stepAhead look for its "stop" and "hold"
// entries.
std::vector<std::string> VoiceSide::partialIntake(const Boxes& boxes, const std::string& text,
                                                  const std::optional<std::string>& tidied) {
    const double now = boxes.clock();
    const std::int64_t generation = boxes.stopGeneration->get();
    struct Seen {
        bool wasStarted = false;
        bool wasStopped = false;
        bool addressed = false;
        bool holding = false;
    };
    // The snapshot is made in the same locked step as the update, so wasStarted tells how things
    // stood just before this partial and no other writer can come between.
    const Seen seen = boxes.utterance->modify([&](UtteranceState& u) {
        // After a silence longer than utteranceGapSeconds the words belong to a new utterance. The
        // old gen is carried over so that numbers keep rising and a timer armed for an earlier
        // partial cannot match by chance.
        if (now - u.lastAt > utteranceGapSeconds) u = UtteranceState::fresh(u.gen);
        u.lastAt = now;
        u.lastPartial = text;
        u.lastTidied = tidied;
        ++u.gen;
        const bool wasStarted = u.started;
        if (!u.started) u.startedAt = now;
        u.started = true;
        // Only the first partial stores the stop generation. If the generation has moved on by the
        // time stepAhead runs, nothing is taken ahead for this utterance.
        if (!u.stopGen) u.stopGen = generation;
        return Seen{.wasStarted = wasStarted, .wasStopped = u.stopped, .addressed = u.addressed, .holding = u.holding};
    });
    const auto engine = boxes.engine->get();
    const auto router = boxes.router->get();
    std::vector<std::string> log;
    if (!seen.wasStarted) log.emplace_back("prepare");
    // Without an engine or a router the record above is still up to date; only the spoken stop and
    // hold are passed over.
    if (!engine || !router) return log;
    const bool sendAhead = boxes.anySpeechIsForTovi->get() || seen.addressed || router->stripWakeWord(text);
    engine->prepare(sendAhead);
    // Later partials usually repeat the words already heard, so without this the same spoken
    // "stop" would stop the engine again with each of them.
    if (seen.wasStopped) return log;
    switch (router->stopSignal(text, engine->isRunning())) {
        case ToviReflex::StopSignal::hold:
            // A repeated hold is skipped only while the engine is still held. If the hold has
            // lapsed meanwhile, the next partial that signals one holds it anew.
            if (seen.holding && engine->isHeld()) break;
            boxes.utterance->modify([](UtteranceState& u) { u.holding = true; });
            engine->hold(holdSeconds);
            log.emplace_back("hold");
            break;
        case ToviReflex::StopSignal::stop:
            boxes.utterance->modify([](UtteranceState& u) { u.stopped = true; });
            // Asked before the engine is stopped, while isRunning can still be true. The time
            // passed on is the one read on entry, so it does not include the work done since.
            if (engine->isRunning() && boxes.stopAsked) boxes.stopAsked(now);
            engine->stop("you said stop");
            log.emplace_back("stop");
            break;
        case ToviReflex::StopSignal::none:
            break;
    }
    return log;
}

// Does both halves in turn on the calling thread. The intake must come first, because partialMain
// reads its log and the record it has just updated.
std::vector<std::string> VoiceSide::hearPartial(const std::string& text, const std::optional<std::string>& tidied) {
    return partialMain(text, partialIntake(boxes(), text, tidied));
}

std::vector<std::string> VoiceSide::partialMain(const std::string& text, std::vector<std::string> log) {
    const auto& model = parts_.model;
    model->partial.set(text);
    // Set before the record is read below, so that both the reply check here and stepAhead count a
    // held talk key as addressing the assistant.
    if (model->talkHeld() || listen_->pushToTalkActive())
        utterance_->modify([](UtteranceState& u) { u.addressed = true; });
    const UtteranceState s = utterance_->get();
    const auto& message = model->message();
    const auto router = parts_.router->get();
    // A shown reply gives way only to an utterance that is addressed and began no earlier than the
    // reply appeared. With a reply shown at 50, words begun at 48 leave it up and words begun at
    // 51 dismiss it. An open confirmation or question keeps it too.
    if (message && message->kind == ToviUI::UIMessageKind::reply && !model->confirm() && !model->question() &&
        (s.addressed || router->stripWakeWord(text)) &&
        s.startedAt.value_or(now()) >= parts_.replyShownAt().value_or(0))
        model->dismissMessage();
    if (contains(log, "stop")) parts_.stopEverything("you said stop");
    if (const auto ahead = stepAhead(text, log)) log.push_back("ahead:" + *ahead);
    scheduleUtteranceTimeout(utterance_->get().gen);
    return log;
}

// One timer at a time however fast partials come: an armed timer that
// finds a newer partial waits again for the rest of the time.
void VoiceSide::scheduleUtteranceTimeout(std::int64_t gen) {
    utteranceTimerGen_ = gen;
    utteranceTimerFrom_ = now();
    // Each partial starts again with the short held check, even if the timer had already moved on
    // to the longer gap.
    utteranceTimerHeldCheck_ = true;
    if (utteranceTimer_ && !utteranceTimer_->isCancelled()) return;
    armUtteranceTimer(heldFinalSeconds);
}

void VoiceSide::armUtteranceTimer(double seconds) {
    if (!open_) return;
    auto token = ToviCore::CancelToken::make();
    utteranceTimer_ = token;
    // A waiting timer must not keep this object alive, so the callback holds it weakly. Comparing
    // the token makes a callback whose timer has since been replaced do nothing.
    std::weak_ptr<VoiceSide> weak = weak_from_this();
    voiceWork()->after(seconds, token, [weak, token](bool elapsed) {
        const auto self = weak.lock();
        if (!elapsed || token->isCancelled() || !self || !self->open_ || self->utteranceTimer_ != token) return;
        self->utteranceTimerFired();
    });
}

// Waits in two stages, both counted from the last partial. If the held check were 2 seconds and
// the gap 5, a held task would get its final at 2, while other speech would wait 3 more and then
// go to lostFinal.
void VoiceSide::utteranceTimerFired() {
    const double target = utteranceTimerHeldCheck_ ? heldFinalSeconds : utteranceGapSeconds;
    const double waited = now() - utteranceTimerFrom_;
    // A newer partial came meanwhile.
    if (waited < target - 1e-9) return armUtteranceTimer(target - waited);
    // Emptied so that the next partial arms a new timer; scheduleUtteranceTimeout leaves an
    // existing one in place.
    utteranceTimer_.reset();
    const UtteranceState u = utterance_->get();
    // A different gen means the utterance was continued or ended since the timer was last set, so
    // there is nothing left to time out.
    if (u.gen != utteranceTimerGen_ || !u.started) return;
    if (utteranceTimerHeldCheck_) {
        // A held task gets the last partial as its final.
        if (u.holding) {
            (void)hearFinal(u.lastPartial, std::nullopt, u.lastTidied);
            return;
        }
        utteranceTimerHeldCheck_ = false;
        return armUtteranceTimer(utteranceGapSeconds - waited);
    }
    lostFinal();
}

// A held task still needs an answer, so the last partial stands in for the missing final.
// Otherwise the words are dropped and the record starts afresh.
void VoiceSide::lostFinal() {
    const UtteranceState s = utterance_->get();
    if (!s.started) return;
    if (s.holding) {
        (void)hearFinal(s.lastPartial, std::nullopt, s.lastTidied);
        return;
    }
    // Raising gen by one tells a timer set for the ended utterance that it is stale.
    utterance_->modify([](UtteranceState& u) { u = UtteranceState::fresh(u.gen + 1); });
    parts_.model->partial.set("");
}

// Ends an utterance that brought no final words. A held task with words so far goes to hearFinal
// instead, which is why that case returns before the timer and record are cleared.
void VoiceSide::hearUnheard() {
    const UtteranceState s = utterance_->get();
    if (s.holding && !s.lastPartial.empty()) {
        (void)hearFinal(s.lastPartial, std::nullopt, s.lastTidied);
        return;
    }
    if (utteranceTimer_) (void)std::exchange(utteranceTimer_, nullptr)->cancel("unheard");
    utterance_->modify([](UtteranceState& u) { u = UtteranceState::fresh(u.gen + 1); });
    parts_.model->partial.set("");
    listen_->finalArrived();
    // Uses the copy taken before the reset. Someone whose "stop" was already acted on was
    // understood, so no notice is shown.
    if (!s.stopped) (void)parts_.model->showMessage(didntCatch, ToviUI::UIMessageKind::notice);
}

// Passes through a row of refusals and hands over at most one step per utterance. The returned
// text, such as "open Safari", is only for the log.
std::optional<std::string> VoiceSide::stepAhead(const std::string& raw, const std::vector<std::string>& log) {
    const auto engine = parts_.engine->get();
    const auto router = parts_.router->get();
    if (!engine || !router) return std::nullopt;
    // Read before the checks, so the engine is given the count from before them and can compare it
    // with its own when the step is carried out.
    const std::int64_t stopsSeen = engine->stopCount();
    const auto& model = parts_.model;
    if (parts_.recording() || model->replayingWorkflow()) return std::nullopt;
    const ToviSettings& chosen = settings();
    if (!chosen.actOnPartialSpeech || !chosen.prepareScreen || chosen.autonomy < ToviUI::UIAutonomy::careful)
        return std::nullopt;
    if (contains(log, "stop") || contains(log, "hold")) return std::nullopt;
    if (engine->isRunning() || model->confirm() || model->question()) return std::nullopt;
    const UtteranceState s = utterance_->get();
    const std::int64_t generation = parts_.stopGeneration->get();
    const std::int64_t startGen = s.stopGen.value_or(generation);
    if (s.actedAhead || s.stopped || startGen != generation) return std::nullopt;
    // Asked as if a task were running, though none is, so that words which would stop or hold a
    // running task also prevent a step ahead.
    if (router->stopSignal(raw, true) != ToviReflex::StopSignal::none) return std::nullopt;
    std::string text = raw;
    if (const auto rest = router->stripWakeWord(raw)) {
        text = *rest;
    } else if (!s.addressed && !listen_->anySpeechIsForTovi()->get()) {
        return std::nullopt;
    }
    const auto step = SpeechAhead::firstStep(text, *router, ToviReflex::ReflexContext{.frontApp = parts_.frontApp()});
    if (!step) return std::nullopt;
    // Marked before the work is queued, since the next partial will probably contain the same
    // first clause and would otherwise start the step twice.
    utterance_->modify([](UtteranceState& u) { u.actedAhead = true; });
    // Off the main thread: the engine carries the step out and blocks meanwhile.
    parts_.offMain([stopGeneration = parts_.stopGeneration, routerNow = parts_.router, engine, step = *step, text,
                    stopsSeen, startGen] {
        // Checked again because this runs later on another thread, and a stop may have come in
        // between.
        if (stopGeneration->get() != startGen) return;
        (void)engine->actAhead(step, text, stopsSeen, [routerNow, step](const std::string& final) {
            // The router is fetched when the final words are compared, so a router replaced
            // meanwhile is the one asked; with none, the step does not count as covered.
            const auto router = routerNow->get();
            return router && SpeechAhead::covers(final, step, *router);
        });
    });
    if (const auto* open = step->as<ToviCore::Action::Open>()) return "open " + open->what;
    return step->name();
}

}  // namespace ToviKit
