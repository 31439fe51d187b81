/*
 * Carries the engine's questions to the person and the answers back. UserLinkBridge makes a reply
 * object, posts the request to the main thread and blocks its caller on the reply; Cards shows the
 * card there and resolves the reply. A reply is resolved once, and the first to do so wins, be it
 * the person, a policy, a timeout or a cancel. When the waiter gives up first, replyEnded takes
 * the card down. PendingLink passes calls on to a link that can be set later.
 */
#include "ToviKit/Coordinator/Cards.h"

#include <utility>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

const std::array<std::string, 3>& Cards::answerHints() {
    using ToviPlatform::AssistantName::named;
    // Built on the first call and kept, so the names put in by named are those in use at that
    // moment.
    static const std::array<std::string, 3> hints{
        "Say yes again, or press Return.",
        named("Say '@NAME@, yes', or press Return."),
        named("Say '@NAME@, \u2026' to answer."),
    };
    return hints;
}

// Compares whole texts: a notice that merely contains a hint is not one, and clearCardNotices
// leaves it in place.
bool Cards::isAnswerHint(const std::string& text) {
    for (const auto& hint : answerHints())
        if (hint == text) return true;
    return false;
}

Cards::Cards(std::shared_ptr<ToviUI::AppModel> model, std::shared_ptr<const ToviCore::Clock> clock, CardHooks hooks)
    : model_(std::move(model)), clock_(std::move(clock)), hooks_(std::move(hooks)) {}

// No current task compares unequal to every id, so a late request from a finished task is turned
// away rather than shown over another task's work.
bool Cards::serves(const std::string& taskID) const {
    const auto current = hooks_.currentTaskID ? hooks_.currentTaskID() : std::nullopt;
    if (current != taskID) return false;
    return (hooks_.engineRunning && hooks_.engineRunning()) || model_->isRunning.get();
}

// No value means that the person must decide. Replays, sharing and the review setting come before
// the policy lookup, so a policy chosen earlier cannot answer for the person in those cases.
std::optional<std::string> Cards::standingPolicy(const std::string& taskID) const {
    if (model_->replayingWorkflow.get()) return std::nullopt;
    if (hooks_.sharing && hooks_.sharing()) return std::nullopt;
    if (hooks_.autonomy && hooks_.autonomy() == ToviUI::UIAutonomy::review) return std::nullopt;
    return hooks_.policy ? hooks_.policy(taskID) : std::nullopt;
}

void Cards::changed() {
    if (hooks_.cardsChanged) hooks_.cardsChanged();
}

void Cards::raised() {
    // The status text set here is the mark resolveConfirm looks for when it decides whether the
    // line is still its own to change.
    model_->phase.set(ToviUI::UIPhase::waitingForUser);
    model_->statusLine.set(std::string(waitingStatus));
    if (hooks_.extendFollowUp) hooks_.extendFollowUp();
    refreshCardVisibility();
    if (hooks_.cardTone) hooks_.cardTone();
}

void Cards::beginConfirm(const ToviCore::ConfirmRequest& request, const std::string& taskID,
                         std::shared_ptr<ConfirmReply> reply) {
    // The waiter may have timed out or been cancelled while this call sat in the main thread's
    // queue; a card for it would have nobody waiting.
    if (reply->isResolved()) return;
    if (pendingConfirm_) {
        // The reply is copied out first because closeConfirm destroys the pending entry. The card
        // replaced counts as declined, so its waiter is released at once.
        auto replaced = pendingConfirm_->reply;
        closeConfirm();
        replaced->resolve(false);
    }
    if (!serves(taskID)) {
        reply->resolve(false);
        return;
    }
    // "approve" answers yes and "wait" goes on to show the card; any other policy text answers no.
    if (auto policy = standingPolicy(taskID); policy && *policy != "wait") {
        reply->resolve(*policy == "approve");
        return;
    }
    ToviUI::UIConfirm card{.id = ToviPlatform::Crypto::uuid(), .question = request.question, .reason = request.reason};
    // The model gets its copy before the card is moved into the pending entry.
    model_->confirm.set(card);
    pendingConfirm_ = PendingConfirm{.card = std::move(card), .reply = reply, .taskID = taskID};
    cardNoticeShown = false;
    confirmRaisedAt_ = clock_->now();
    // Until now the reply ran on the bridge's unraisedTimeout. The person's time is set only here,
    // when the card is shown, so a slow main thread does not use it up.
    reply->setTimeout(confirmTimeout);
    changed();
    raised();
}

void Cards::beginAsk(const std::string& question, const std::string& taskID, std::shared_ptr<AskReply> reply) {
    if (reply->isResolved()) return;
    if (pendingAsk_) withdrawAsk()->resolve(std::nullopt);
    if (!serves(taskID)) {
        reply->resolve(std::nullopt);
        return;
    }
    // Even "approve" gives no answer here, since a question needs words and a policy has none.
    if (auto policy = standingPolicy(taskID); policy && *policy != "wait") {
        reply->resolve(std::nullopt);
        return;
    }
    pendingAsk_ = PendingAsk{.question = question, .reply = reply, .taskID = taskID};
    cardNoticeShown = false;
    askRaisedAt_ = clock_->now();
    // A task that hooks_.spoken reports as spoken gets voiceAskTimeout, others askTimeout; an
    // unset hook counts as not spoken.
    reply->setTimeout(hooks_.spoken && hooks_.spoken(taskID) ? voiceAskTimeout : askTimeout);
    changed();
    model_->question.set(question);
    raised();
}

// Does not resolve the reply. A caller that still has to answer the waiter must copy the reply
// before calling.
void Cards::closeConfirm() {
    pendingConfirm_.reset();
    model_->confirm.set(std::nullopt);
    clearCardNotices();
    changed();
}

// Hands back the reply unresolved, or null when no question was pending, so callers test
// pendingAsk_ before they use the result directly. It also resets nextAnswerIsBare, which must not
// carry over to a later question.
std::shared_ptr<AskReply> Cards::withdrawAsk() {
    auto reply = pendingAsk_ ? pendingAsk_->reply : nullptr;
    pendingAsk_.reset();
    model_->question.set(std::nullopt);
    clearCardNotices();
    nextAnswerIsBare = false;
    if (reply) changed();
    return reply;
}

void Cards::grace(bool byPerson) {
    if (byPerson && hooks_.graceTakeoverMotion) hooks_.graceTakeoverMotion(answerGrace);
}

void Cards::note(std::string_view text, std::string_view symbol) {
    if (hooks_.appendNote) hooks_.appendNote(std::string(text), std::string(symbol));
}

void Cards::resolveConfirm(bool yes, bool byPerson) {
    if (!pendingConfirm_) return;
    grace(byPerson);
    auto reply = pendingConfirm_->reply;
    closeConfirm();
    // A waiter that gave up first keeps its no; the window says what it got.
    const bool taken = reply->resolve(yes) ? yes : reply->value().value_or(false);
    // Changes the status only if it is still the waiting text; a line set by something else
    // meanwhile is kept.
    if (model_->isRunning.get() && model_->statusLine.get() == waitingStatus)
        model_->statusLine.set(taken ? std::string(workingStatus) : std::string());
}

void Cards::resolveAsk(const std::optional<std::string>& answer, bool byPerson) {
    if (!pendingAsk_) {
        // Clears a question the window may still show with nobody waiting for it.
        model_->question.set(std::nullopt);
        return;
    }
    grace(byPerson);
    // Read before withdrawAsk, which resets the flag; read afterwards, every answer would count as
    // consent.
    const bool consent = !nextAnswerIsBare;
    auto reply = withdrawAsk();
    // Added before resolve lets the waiting thread go on, so the answer is noted ahead of what the
    // task does with it.
    if (answer) note("You: " + *answer, answerSymbol);
    reply->resolve(answer ? std::optional(ToviCore::UserAnswer{.text = *answer, .countsAsConsent = consent})
                          : std::nullopt);
}

// Touches only cards of the given task. Nothing here counts as the person's act, so no grace time
// starts.
void Cards::endPending(const std::string& taskID) {
    if (pendingConfirm_ && pendingConfirm_->taskID == taskID) resolveConfirm(false, false);
    if (pendingAsk_ && pendingAsk_->taskID == taskID) withdrawAsk()->resolve(std::nullopt);
}

void Cards::endAll() {
    resolveConfirm(false, false);
    if (pendingAsk_)
        withdrawAsk()->resolve(std::nullopt);
    else
        model_->question.set(std::nullopt);
}

// The first Escape on a task's card declines it; the next one for the same task stops, even on a
// new card. For tasks A, A, B the results are declined, stop, declined. Without a current task,
// Escape declines each open card.
Cards::Escape Cards::escapeDecline() {
    if (!isOpen()) return Escape::stop;
    const auto current = hooks_.currentTaskID ? hooks_.currentTaskID() : std::nullopt;
    if (current && escapeDeclinedTask_ == current) return Escape::stop;
    escapeDeclinedTask_ = current;
    if (pendingConfirm_)
        resolveConfirm(false, true);
    else
        resolveAsk(std::nullopt, true);
    return Escape::declined;
}

void Cards::refreshCardVisibility() {
    if (hooks_.refreshOwnWindows) hooks_.refreshOwnWindows();
}

// Removes only the hints on how to answer, in the notice and in the message; other texts stay for
// the person to read.
void Cards::clearCardNotices() {
    cardNoticeShown = false;
    if (const auto& notice = model_->notice.get(); notice && isAnswerHint(*notice)) model_->notice.set(std::nullopt);
    if (const auto& message = model_->message.get();
        message && message->kind == ToviUI::UIMessageKind::notice && isAnswerHint(message->text))
        model_->dismissMessage(message->id);
}

void Cards::replyEnded(const std::shared_ptr<ConfirmReply>& reply, bool timedOut) {
    // This call was posted and may arrive after another card took the place. Comparing the reply
    // objects keeps it from closing that newer card.
    if (!pendingConfirm_ || pendingConfirm_->reply != reply) return;
    // The waiter has already resolved the reply, so this only takes the card down and settles the
    // status. The timeout note follows only if the card was still up.
    resolveConfirm(false, false);
    if (timedOut) note(confirmTimedOutNote, timedOutSymbol);
}

void Cards::replyEnded(const std::shared_ptr<AskReply>& reply, bool timedOut) {
    if (!pendingAsk_ || pendingAsk_->reply != reply) return;
    // The reply returned here needs no resolve: await settled it before posting this call.
    withdrawAsk();
    if (timedOut) note(askTimedOutNote, timedOutSymbol);
}

void Cards::say(const std::string& text, const std::optional<std::string>& taskID) {
    if (hooks_.showProgress) hooks_.showProgress(text, taskID);
}

// PendingLink

void PendingLink::setTarget(std::shared_ptr<ToviCore::UserLink> target) {
    std::lock_guard<std::mutex> guard(lock_);
    target_ = std::move(target);
}

// Returns a copy of the pointer, so the lock is free again before the link is called. A call that
// blocks on the person therefore does not hold up setTarget, and the link stays alive until the
// call ends.
std::shared_ptr<ToviCore::UserLink> PendingLink::target() const {
    std::lock_guard<std::mutex> guard(lock_);
    return target_;
}

bool PendingLink::confirm(const ToviCore::ConfirmRequest& request,
                          const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    // Folds three answers into two: unanswered counts as no. Callers that must tell them apart use
    // answerConfirm.
    return answerConfirm(request, cancel) == ToviCore::ConfirmAnswer::yes;
}

ToviCore::ConfirmAnswer PendingLink::answerConfirm(const ToviCore::ConfirmRequest& request,
                                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    auto link = target();
    // With no target nobody was asked, so the result is unanswered and not a refusal.
    return link ? link->answerConfirm(request, cancel) : ToviCore::ConfirmAnswer::unanswered;
}

std::optional<std::string> PendingLink::ask(const std::string& question,
                                            const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    auto link = target();
    return link ? link->ask(question, cancel) : std::nullopt;
}

std::optional<ToviCore::UserAnswer> PendingLink::askDetailed(const std::string& question,
                                                             const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    auto link = target();
    return link ? link->askDetailed(question, cancel) : std::nullopt;
}

void PendingLink::say(const std::string& sentence) {
    if (auto link = target()) link->say(sentence);
}

// UserLinkBridge

UserLinkBridge::UserLinkBridge(Parts parts) : parts_(std::move(parts)) {}

// Blocks until the reply has a value, the token is cancelled or the time runs out. It must not run
// on the main thread, where the card it waits for is raised.
template <class T>
T UserLinkBridge::await(const std::shared_ptr<OnceReply<T>>& reply, T fallback, const ToviCore::CancelToken* token,
                        bool* timedOutOut) {
    if (auto value = reply->wait(token)) return std::move(*value);
    // A wait that ends without a value was either cancelled or ran out of time, so a token that is
    // not cancelled means a timeout.
    const bool timedOut = !(token && token->isCancelled());
    // The person may answer between the end of the wait and this line. If the fallback gets in
    // first, the card is taken down; if not, the answer already stored is returned below. A
    // beginConfirm still in the queue finds the reply resolved and raises nothing.
    if (reply->resolve(fallback)) {
        if (timedOutOut) *timedOutOut = timedOut;
        parts_.main->post([cards = parts_.cards, reply, timedOut] {
            if (auto held = cards.lock()) held->replyEnded(reply, timedOut);
        });
        return fallback;
    }
    return *reply->value();
}

bool UserLinkBridge::confirm(const ToviCore::ConfirmRequest& request,
                             const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    return answerConfirm(request, cancel) == ToviCore::ConfirmAnswer::yes;
}

ToviCore::ConfirmAnswer UserLinkBridge::answerConfirm(const ToviCore::ConfirmRequest& request,
                                                      const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    using ToviCore::ConfirmAnswer;
    const auto taskID = parts_.liveTaskID ? parts_.liveTaskID() : std::nullopt;
    // Without a live task, or once cancelled, the answer is no and nothing is posted.
    if (!taskID || (cancel && cancel->isCancelled())) return ConfirmAnswer::no;
    auto reply = ConfirmReply::make(parts_.time, parts_.unraisedTimeout);
    if (!open_.add(reply, false)) return ConfirmAnswer::no;
    // If Cards is gone, the posted call answers no itself; otherwise the caller would wait out the
    // whole unraisedTimeout.
    parts_.main->post([cards = parts_.cards, request, id = *taskID, reply] {
        if (auto held = cards.lock())
            held->beginConfirm(request, id, reply);
        else
            reply->resolve(false);
    });
    bool timedOut = false;
    if (await<bool>(reply, false, cancel.get(), &timedOut)) return ConfirmAnswer::yes;
    // Unanswered is kept for a timeout that beat every answer. A person's no, a policy's no and a
    // cancel leave timedOut false and come back as no.
    return timedOut ? ConfirmAnswer::unanswered : ConfirmAnswer::no;
}

std::optional<ToviCore::UserAnswer> UserLinkBridge::askDetailed(const std::string& question,
                                                                const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    using Answer = std::optional<ToviCore::UserAnswer>;
    const auto taskID = parts_.liveTaskID ? parts_.liveTaskID() : std::nullopt;
    if (!taskID || (cancel && cancel->isCancelled())) return std::nullopt;
    auto reply = AskReply::make(parts_.time, parts_.unraisedTimeout);
    // The type is named because it cannot be deduced from std::nullopt. A refused add ends the
    // call before any card is posted.
    if (!open_.add<Answer>(reply, std::nullopt)) return std::nullopt;
    parts_.main->post([cards = parts_.cards, question, id = *taskID, reply] {
        if (auto held = cards.lock())
            held->beginAsk(question, id, reply);
        else
            reply->resolve(std::nullopt);
    });
    // No flag for a timeout is passed, so a timeout, a cancel and a declined question all look the
    // same to the caller: no value.
    return await<Answer>(reply, std::nullopt, cancel.get());
}

std::optional<std::string> UserLinkBridge::ask(const std::string& question,
                                               const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    auto answer = askDetailed(question, cancel);
    if (!answer) return std::nullopt;
    // Keeps only the words; whether they count as consent is lost, so a caller that needs that
    // must use askDetailed.
    return std::move(answer->text);
}

void UserLinkBridge::say(const std::string& sentence) {
    // The task is read now, on the caller's thread, because another may be live when the posted
    // call runs. Unlike the questions, this does not wait.
    auto taskID = parts_.liveTaskID ? parts_.liveTaskID() : std::nullopt;
    parts_.main->post([cards = parts_.cards, sentence, taskID = std::move(taskID)] {
        if (auto held = cards.lock()) held->say(sentence, taskID);
    });
}

void UserLinkBridge::shutdown() { open_.close(); }

}  // namespace ToviKit
