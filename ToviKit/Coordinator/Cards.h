#pragma once
// The confirmation and question cards through which the engine asks the
// person, and the engine's link that raises them. The engine calls the link
// (UserLinkBridge) on its own thread; the link ties each request to the live
// task, hops to the main thread where Cards shows it in the window's model,
// and waits for the one-shot reply with a time-out. Cards is main-thread
// state; its answers come from the card buttons, typing, voice, Escape and
// the stop control. A card ends exactly once: by the person's answer, a
// card replacing it, its time-out, the end or stop of its task, or the
// task's standing policy (then it never shows).
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Gate/UserLink.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Coordinator/OnceReply.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/Values/UIChoices.h"
#include "ToviUI/Values/UITask.h"

namespace ToviKit {

using ConfirmReply = OnceReply<bool>;
using AskReply = OnceReply<std::optional<ToviCore::UserAnswer>>;

// What the cards ask of and tell the coordinator around them, on the main
// thread. Each may be left empty: a missing question answers false or none.
struct CardHooks {
    // The task shown as current.
    std::function<std::optional<std::string>()> currentTaskID;
    // Whether the engine reports a running task.
    std::function<bool()> engineRunning;
    // Whether the safety gate shares the screen with the phone companion.
    std::function<bool()> sharing;
    // The autonomy setting in force.
    std::function<ToviUI::UIAutonomy()> autonomy;
    // The task's standing confirmation policy ("wait", "approve", ...).
    std::function<std::optional<std::string>(const std::string& taskID)> policy;
    // Whether the task came by voice.
    std::function<bool(const std::string& taskID)> spoken;
    // A card opened or closed.
    std::function<void()> cardsChanged;
    // A card was raised: the voice follow-up window is kept open.
    std::function<void()> extendFollowUp;
    // A card was raised: the tone, when sounds are on.
    std::function<void()> cardTone;
    // The own-window list is refreshed so the card counts as the app's own.
    std::function<void()> refreshOwnWindows;
    // The person answered: their own pointer motion does not take over for
    // this many seconds.
    std::function<void(double seconds)> graceTakeoverMotion;
    std::function<void(const std::string& text, const std::string& symbol)> appendNote;
    std::function<void(const std::string& text, const std::optional<std::string>& taskID)> showProgress;
};

class Cards {
public:
    static constexpr std::string_view waitingStatus = "Waiting for you";
    static constexpr std::string_view workingStatus = "Working";
    static constexpr std::string_view confirmTimedOutNote = "No answer in time, so I did not go ahead.";
    static constexpr std::string_view askTimedOutNote = "No answer in time.";
    static constexpr std::string_view timedOutSymbol = "clock.badge.xmark";
    static constexpr std::string_view answerSymbol = "text.bubble";
    static constexpr double answerGrace = 2;
    // The hints the request path shows while a card waits for an answer;
    // closing a card clears them.
    [[nodiscard]] static const std::array<std::string, 3>& answerHints();
    [[nodiscard]] static bool isAnswerHint(const std::string& text);

    struct PendingConfirm {
        ToviUI::UIConfirm card;
        std::shared_ptr<ConfirmReply> reply;
        std::string taskID;
    };
    struct PendingAsk {
        std::string question;
        std::shared_ptr<AskReply> reply;
        std::string taskID;
    };

    // What Escape did to the cards.
    enum class Escape { declined, stop };

    // `clock` is the coordinator's: the raise times are read on it.
    Cards(std::shared_ptr<ToviUI::AppModel> model, std::shared_ptr<const ToviCore::Clock> clock, CardHooks hooks);
    Cards(const Cards&) = delete;
    Cards& operator=(const Cards&) = delete;

    // Seconds a card waits from when it shows; settable by the owner.
    double confirmTimeout = 60;
    double askTimeout = 120;
    double voiceAskTimeout = 20;
    // Set by the request path: an answer hint is showing; the next answer
    // is a bare word that gives no consent.
    bool cardNoticeShown = false;
    bool nextAnswerIsBare = false;

    [[nodiscard]] const std::optional<PendingConfirm>& pendingConfirm() const { return pendingConfirm_; }
    [[nodiscard]] const std::optional<PendingAsk>& pendingAsk() const { return pendingAsk_; }
    [[nodiscard]] bool isOpen() const { return pendingConfirm_ || pendingAsk_; }
    [[nodiscard]] double confirmRaisedAt() const { return confirmRaisedAt_; }
    [[nodiscard]] double askRaisedAt() const { return askRaisedAt_; }

    // Raise a card for the task's request; a reply resolved already is a
    // request nobody waits for any more and is dropped.
    void beginConfirm(const ToviCore::ConfirmRequest& request, const std::string& taskID,
                      std::shared_ptr<ConfirmReply> reply);
    void beginAsk(const std::string& question, const std::string& taskID, std::shared_ptr<AskReply> reply);
    // The answers; with nothing open a late or second answer is ignored.
    void resolveConfirm(bool yes, bool byPerson);
    void resolveAsk(const std::optional<std::string>& answer, bool byPerson);
    // Ends the cards of that task (its end or stop); others stay.
    void endPending(const std::string& taskID);
    // What a stop does: declines the confirmation, not as the person's
    // answer, and withdraws the question.
    void endAll();
    // One Escape declines an open card; a second in the same task, or one
    // with no card open, is a stop the caller carries out.
    [[nodiscard]] Escape escapeDecline();
    void refreshCardVisibility();
    void clearCardNotices();

    // The waiter gave up first (its time-out, or its task was cancelled)
    // and resolved the reply itself: its card, if still open, goes (with
    // the time-out note after a time-out).
    void replyEnded(const std::shared_ptr<ConfirmReply>& reply, bool timedOut);
    void replyEnded(const std::shared_ptr<AskReply>& reply, bool timedOut);
    void say(const std::string& text, const std::optional<std::string>& taskID);

private:
    [[nodiscard]] bool serves(const std::string& taskID) const;
    [[nodiscard]] std::optional<std::string> standingPolicy(const std::string& taskID) const;
    void raised();
    void closeConfirm();
    // Clears the question and its flags; the reply it held, for resolving.
    std::shared_ptr<AskReply> withdrawAsk();
    void grace(bool byPerson);
    void note(std::string_view text, std::string_view symbol);
    void changed();

    std::shared_ptr<ToviUI::AppModel> model_;
    std::shared_ptr<const ToviCore::Clock> clock_;
    CardHooks hooks_;
    std::optional<PendingConfirm> pendingConfirm_;
    std::optional<PendingAsk> pendingAsk_;
    double confirmRaisedAt_ = 0;
    double askRaisedAt_ = 0;
    std::optional<std::string> escapeDeclinedTask_;
};

// The engine's link to the person while the coordinator is being built;
// forwards to its target once one is set.
class PendingLink : public ToviCore::UserLink {
public:
    void setTarget(std::shared_ptr<ToviCore::UserLink> target);
    [[nodiscard]] bool confirm(const ToviCore::ConfirmRequest& request,
                               const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] ToviCore::ConfirmAnswer answerConfirm(const ToviCore::ConfirmRequest& request,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] std::optional<std::string> ask(const std::string& question,
                                                 const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] std::optional<ToviCore::UserAnswer> askDetailed(
        const std::string& question, const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void say(const std::string& sentence) override;

private:
    [[nodiscard]] std::shared_ptr<ToviCore::UserLink> target() const;

    mutable std::mutex lock_;
    std::shared_ptr<ToviCore::UserLink> target_;
};

// The engine's real link: called on the engine's threads, it blocks the
// calling task until the card is answered, times out, the task's token is
// cancelled or the link shuts down. Every wait is bounded.
class UserLinkBridge : public ToviCore::UserLink {
public:
    struct Parts {
        std::weak_ptr<Cards> cards;
        // Reads the live task box (safe from any thread).
        std::function<std::optional<std::string>()> liveTaskID;
        std::shared_ptr<ToviPlatform::MainExecutor> main;
        ReplyTime time;
        // How long a request waits for its card to show before giving up;
        // the card sets its own time-out when it shows.
        double unraisedTimeout = 120;
    };

    explicit UserLinkBridge(Parts parts);

    [[nodiscard]] bool confirm(const ToviCore::ConfirmRequest& request,
                               const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] ToviCore::ConfirmAnswer answerConfirm(const ToviCore::ConfirmRequest& request,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] std::optional<std::string> ask(const std::string& question,
                                                 const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] std::optional<ToviCore::UserAnswer> askDetailed(
        const std::string& question, const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void say(const std::string& sentence) override;

    // Answers every request still waiting (no, or no answer), and every
    // later one at once.
    void shutdown();

private:
    // The reply, or `fallback` when it times out (`timedOut` set) or the token is cancelled.
    template <class T>
    T await(const std::shared_ptr<OnceReply<T>>& reply, T fallback, const ToviCore::CancelToken* token,
            bool* timedOut = nullptr);

    Parts parts_;
    OpenReplies open_;
};

}  // namespace ToviKit
