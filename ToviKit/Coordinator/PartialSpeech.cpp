// Partial transcripts: the utterance kept up to date from the listener's
// thread, a spoken stop or hold performed there at once, then on the main
// thread the words shown, the step taken ahead and the utterance's timer.
#include <algorithm>

#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/Workflows/WorkflowSide.h"
#include "ToviKit/Coordinator/SpeechAhead.h"

namespace ToviKit {

namespace {

bool contains(const std::vector<std::string>& log, std::string_view entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

}  // namespace

// Works from `boxes` alone and leaves the window untouched, so it can run away from the main
// thread. The log it returns is how partialMain and stepAhead learn that a stop or hold was
// already performed.
std::vector<std::string> Coordinator::partialIntake(const VoiceBoxes& boxes, const std::string& text) {
    const double now = boxes.clock();
    const std::int64_t generation = boxes.stopGeneration->get();
    struct Seen {
        bool wasStarted = false;
        bool wasStopped = false;
        bool addressed = false;
        bool holding = false;
    };
    // Reading the old flags and writing the new state happen in one modify call. The returned
    // flags are those from before this partial, apart from the reset after a long gap, so
    // `wasStarted` is false exactly for an utterance's first partial.
    const Seen seen = boxes.utterance->modify([&](UtteranceState& u) {
        if (now - u.lastAt > utteranceGapSeconds) u = UtteranceState::fresh(u.gen);
        u.lastAt = now;
        u.lastPartial = text;
        ++u.gen;
        const bool wasStarted = u.started;
        if (!u.started) u.startedAt = now;
        u.started = true;
        // Pinned by the first partial and then left alone. If the stop generation goes from 4 to 5
        // while the person is talking, the utterance still holds 4, and stepAhead refuses to act
        // for it.
        if (!u.stopGen) u.stopGen = generation;
        return Seen{.wasStarted = wasStarted, .wasStopped = u.stopped, .addressed = u.addressed, .holding = u.holding};
    });
    const auto engine = boxes.engine->get();
    const auto router = boxes.router->get();
    std::vector<std::string> log;
    // Logged once per utterance, even when the engine or router is absent, while the engine's
    // prepare below is called again for each partial that finds both.
    if (!seen.wasStarted) log.emplace_back("prepare");
    if (!engine || !router) return log;
    const bool sendAhead = boxes.anySpeechIsForTovi->get() || seen.addressed || router->stripWakeWord(text);
    engine->prepare(sendAhead);
    // One spoken stop is enough for an utterance: the partials that follow it, which often repeat
    // the same words, must not stop the engine again.
    if (seen.wasStopped) return log;
    switch (router->stopSignal(text, engine->isRunning())) {
        case ToviReflex::StopSignal::hold:
            // A repeated hold is skipped only while the engine is still held. If the hold has run
            // out, the same words hold it anew.
            if (seen.holding && engine->isHeld()) break;
            boxes.utterance->modify([](UtteranceState& u) { u.holding = true; });
            engine->hold(holdSeconds);
            log.emplace_back("hold");
            break;
        case ToviReflex::StopSignal::stop:
            boxes.utterance->modify([](UtteranceState& u) { u.stopped = true; });
            // Asked before the engine is told to stop, while the task can still count as running.
            if (engine->isRunning() && boxes.line) boxes.line->stopAsked(now);
            engine->stop("you said stop");
            log.emplace_back("stop");
            break;
        case ToviReflex::StopSignal::none:
            break;
    }
    return log;
}

std::vector<std::string> Coordinator::voicePartial(const std::string& text) {
    return partialMain(text, partialIntake(voiceBoxes(), text));
}

std::vector<std::string> Coordinator::partialMain(const std::string& text, std::vector<std::string> log) {
    model_->partial.set(text);
    // The mark outlasts the key: once set, letting go in mid-sentence leaves the utterance
    // addressed. It is set before the state is read below, so this same partial already benefits.
    if (model_->talkHeld() || pushToTalkActive_) utterance_->modify([](UtteranceState& u) { u.addressed = true; });
    const UtteranceState s = utterance_->get();
    const auto& message = model_->message();
    const auto router = routerBox_->get();
    // A shown reply goes only when the person began speaking after it appeared. Speech begun at
    // 10.0 leaves a reply shown at 10.4 in place, since those words were not a response to it.
    if (message && message->kind == ToviUI::UIMessageKind::reply && !model_->confirm() && !model_->question() &&
        (s.addressed || router->stripWakeWord(text)) &&
        s.startedAt.value_or(now()) >= events_->book().replyShownAt.value_or(0))
        model_->dismissMessage();
    if (contains(log, "stop")) stopEverything("you said stop");
    if (const auto ahead = stepAhead(text, log)) log.push_back("ahead:" + *ahead);
    // The number is read again because the listener's thread may have taken in a newer partial
    // since `s` was read.
    scheduleUtteranceTimeout(utterance_->get().gen);
    return log;
}

// One timer at a time however fast partials come: an armed timer that
// finds a newer partial waits again for the rest of the time.
void Coordinator::scheduleUtteranceTimeout(std::int64_t gen) {
    utteranceTimerGen_ = gen;
    utteranceTimerFrom_ = now();
    utteranceTimerHeldCheck_ = true;
    if (utteranceTimer_ && !utteranceTimer_->isCancelled()) return;
    armUtteranceTimer(heldFinalSeconds);
}

void Coordinator::armUtteranceTimer(double seconds) {
    if (shutDown_) return;
    auto token = ToviCore::CancelToken::make();
    utteranceTimer_ = token;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    voiceWork().after(seconds, token, [weak, token](bool elapsed) {
        const auto self = weak.lock();
        // Comparing tokens makes a callback count only if its timer is still the current one. The
        // weak pointer keeps a waiting timer from holding the coordinator alive.
        if (!elapsed || token->isCancelled() || !self || self->shutDown_ || self->utteranceTimer_ != token) return;
        self->utteranceTimerFired();
    });
}

void Coordinator::utteranceTimerFired() {
    // The timer has two stages, both measured from the last partial: first the held check, then
    // the gap after which the utterance is given up. With a target of 2 seconds and a partial 1.5
    // seconds ago, it waits another 0.5; the tiny tolerance avoids re-arming over a rounding
    // error.
    const double target = utteranceTimerHeldCheck_ ? heldFinalSeconds : utteranceGapSeconds;
    const double waited = now() - utteranceTimerFrom_;
    // A newer partial came meanwhile.
    if (waited < target - 1e-9) return armUtteranceTimer(target - waited);
    // Cleared before the returns below, because scheduleUtteranceTimeout arms nothing while an
    // uncancelled timer is present.
    utteranceTimer_.reset();
    const UtteranceState u = utterance_->get();
    if (u.gen != utteranceTimerGen_ || !u.started) return;
    if (utteranceTimerHeldCheck_) {
        // A held task gets the last partial as its final.
        if (u.holding) {
            (void)voiceFinal(u.lastPartial, std::nullopt);
            return;
        }
        utteranceTimerHeldCheck_ = false;
        // The time already waited counts: with a gap of 3 seconds and 1 second gone, the second
        // stage lasts 2.
        return armUtteranceTimer(utteranceGapSeconds - waited);
    }
    lostFinal();
}

void Coordinator::lostFinal() {
    const UtteranceState s = utterance_->get();
    if (!s.started) return;
    if (s.holding) {
        (void)voiceFinal(s.lastPartial, std::nullopt);
        return;
    }
    // The number moves on by one, so that a timer or reader still holding the old one no longer
    // matches.
    utterance_->modify([](UtteranceState& u) { u = UtteranceState::fresh(u.gen + 1); });
    model_->partial.set("");
}

std::optional<std::string> Coordinator::stepAhead(const std::string& raw, const std::vector<std::string>& log) {
    const auto engine = engineBox_->get();
    const auto router = routerBox_->get();
    if (!engine || !router) return std::nullopt;
    // Taken before the checks, so the count handed to actAhead dates from before them.
    const std::int64_t stopsSeen = engine->stopCount();
    if (workflows_->recording() || model_->replayingWorkflow()) return std::nullopt;
    if (!settings_.actOnPartialSpeech || !settings_.prepareScreen || settings_.autonomy < ToviUI::UIAutonomy::careful)
        return std::nullopt;
    if (contains(log, "stop") || contains(log, "hold")) return std::nullopt;
    if (engine->isRunning() || model_->confirm() || model_->question()) return std::nullopt;
    const UtteranceState s = utterance_->get();
    const std::int64_t generation = stopGeneration_->get();
    const std::int64_t startGen = s.stopGen.value_or(generation);
    if (s.actedAhead || s.stopped || startGen != generation) return std::nullopt;
    // Asked as if a task were running, unlike in partialIntake, so that words which would stop a
    // task are not taken for a step while the engine is idle.
    if (router->stopSignal(raw, true) != ToviReflex::StopSignal::none) return std::nullopt;
    std::string text = raw;
    if (const auto rest = router->stripWakeWord(raw)) {
        text = *rest;
    } else if (!s.addressed && !anySpeechIsForTovi_->get()) {
        return std::nullopt;
    }
    const auto step = SpeechAhead::firstStep(text, *router, ToviReflex::ReflexContext{.frontApp = deps_.frontApp()});
    if (!step) return std::nullopt;
    // Marked before the work is handed off, so the next partial cannot start a second step while
    // the first is under way.
    utterance_->modify([](UtteranceState& u) { u.actedAhead = true; });
    // Off the main thread: the engine carries the step out and blocks meanwhile.
    offMain<bool>(
        [boxes = voiceBoxes(), engine, step = *step, text, stopsSeen, startGen] {
            // Checked again on the worker, since a stop may have come between the hand-off and
            // this point.
            if (boxes.stopGeneration->get() != startGen) return false;
            const auto routerNow = boxes.router;
            // The engine gets a test for the final words: the step fits only if the router in
            // place at that time finds it covered by them. Without a router the answer is no.
            return engine->actAhead(step, text, stopsSeen, [routerNow, step](const std::string& final) {
                const auto router = routerNow->get();
                return router && SpeechAhead::covers(final, step, *router);
            });
        },
        [](Coordinator&, bool) {});
    if (const auto* open = step->as<ToviCore::Action::Open>()) return "open " + open->what;
    return step->name();
}

}  // namespace ToviKit
