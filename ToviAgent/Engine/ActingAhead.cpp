// A ready action carried out while the person is still speaking, the note it
// leaves for the next model task, and the short wait of a direct route for
// more words.
#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

bool AgentEngine::actAhead(const ToviCore::Action& action, const std::string& words,
                           std::optional<std::int64_t> stopsSeen, Covers covers) {
    // Counted as a job: a shutdown meanwhile cancels the action and waits for this to return.
    const auto pass = jobs_->enter();
    if (!pass) return false;
    auto done = ToviCore::OneShotSignal::make();
    auto token = ToviCore::CancelToken::make();
    std::shared_ptr<ToviCore::ActionGate> gate;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (current_ || ahead_ || (stopsSeen && *stopsSeen != stops_)) return false;
        // The slot is taken while the gate is asked, and a stop meanwhile cancels the token.
        ahead_ = done;
        aheadToken_ = token;
        gate = parts_.gate;
    }
    // The action belongs to no task: it is judged on its own, so it spends no task's waivers and
    // leaves the gate no judgement waiting for a step's end.
    const bool allowed = gate && gate->assessAlone(action, nullptr, words).isAllow();
    std::string described;
    std::int64_t gen = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!allowed || current_ || token->isCancelled() || (stopsSeen && *stopsSeen != stops_)) {
            if (ahead_ == done) ahead_.reset();
            if (aheadToken_ == token) aheadToken_.reset();
            return false;
        }
        gen = conversationGen_;
        aheadNote_.reset();
    }
    described = ActionCodec::describe(action, nullptr, false);
    // `done` resolves once the job is over, however it ends (a throw, or never run).
    struct Over {
        std::shared_ptr<ToviCore::OneShotSignal> done;
        ~Over() { done->resolve({}); }
    };
    auto over = std::make_shared<Over>();
    over->done = done;
    const bool started = spawnJob(
        [this, action, token, described, gen, covers, over] { performAhead(action, token, described, gen, covers); });
    over.reset();
    // The action is bounded by the actuator and the settler, and a stop or shutdown cuts both short.
    if (started) done->wait();
    std::lock_guard<std::mutex> guard(lock);
    if (ahead_ == done) ahead_.reset();
    if (aheadToken_ == token) aheadToken_.reset();
    return true;
}

void AgentEngine::performAhead(const ToviCore::Action& action, const std::shared_ptr<ToviCore::CancelToken>& token,
                               const std::string& described, std::int64_t gen, const Covers& covers) {
    if (token->isCancelled()) return;
    markAction();
    const double t0 = parts_.clock.now();
    const ToviCore::ActionResult result = parts_.actuator->perform(action, nullptr, token);
    const StepRecord step{.id = TaskContext::newID(),
                          .index = 0,
                          .action = action.name(),
                          .summary = described,
                          .ok = result.ok,
                          .via = result.via,
                          .message = result.message,
                          .ms = (parts_.clock.now() - t0) * 1000,
                          .gate = "allow"};
    std::shared_ptr<AuditLog> audit;
    {
        std::lock_guard<std::mutex> guard(lock);
        audit = parts_.audit;
    }
    if (audit) audit->record("ahead", result.app, action, step, nullptr);
    if (token->isCancelled()) parts_.actuator->releaseAll();
    if (result.ok && !token->isCancelled() && parts_.settler) (void)parts_.settler->settle(action, result, token);
    markAction();

    const std::string who(ToviCore::AssistantName::display);
    std::optional<std::string> text;
    if (result.ok)
        text = "While the person was still speaking, " + who + " already did this (do not do it again): " + described +
               ".";
    else if (!token->isCancelled())
        text = "While the person was still speaking, " + who + " tried this and it failed: " + described + " (" +
               result.message + ").";
    if (!text) return;
    std::lock_guard<std::mutex> guard(lock);
    if (conversationGen_ != gen) return;
    aheadNote_ = AheadNote{.text = *text, .ok = result.ok, .gen = gen, .at = parts_.clock.now(), .covers = covers};
}

std::optional<AgentEngine::AheadNote> AgentEngine::takeAheadNoteLocked(double now) {
    auto note = std::exchange(aheadNote_, std::nullopt);
    if (!note || note->gen != conversationGen_ || now - note->at > aheadNoteLifeSeconds) return std::nullopt;
    return note;
}

std::optional<AgentEngine::AheadNote> AgentEngine::takeAheadNote() {
    std::lock_guard<std::mutex> guard(lock);
    return takeAheadNoteLocked(parts_.clock.now());
}

bool AgentEngine::wordsArrive(const std::shared_ptr<TaskContext>& task) {
    const double start = parts_.clock.now();
    double grace = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        grace = parts_.settings.fastPathGraceMS / 1000;
    }
    for (;;) {
        if (task->token->isCancelled() || task->isFinished()) return false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            if (!task->personWords.empty()) return true;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!pendingSteer_.empty()) return true;
        }
        if (parts_.clock.now() >= start + grace) return false;
        parts_.sleeper.sleep(wordsPollSeconds, task->token.get());
    }
}

}  // namespace ToviAgent
