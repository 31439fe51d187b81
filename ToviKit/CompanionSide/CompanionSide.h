#pragma once
// The phone companion session: opening and ending it, the phone's messages
// and the state the phone is shown. Main thread throughout.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviKit/Companion/Companion.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"

namespace ToviKit {

class CompanionSide final : public CompanionSession, public std::enable_shared_from_this<CompanionSide> {
public:
    // What the side needs of the front door.
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        // The main thread and the companion's time; they outlive the side.
        ToviPlatform::MainExecutor* main = nullptr;
        ToviPlatform::Timebase* time = nullptr;
        CompanionHost host;
        // A task runs or waits, a request is queued, or a card or question is open.
        std::function<bool()> busy;
        // A task runs, in the engine or in the window.
        std::function<bool()> running;
        // A card or question waits for the person, shown or not yet.
        std::function<bool()> cardOpen;
        std::function<bool()> questionOpen;
        // The card waiting for the person, and its id when the phone may
        // answer it now (the running task's, within its time).
        std::function<std::optional<ToviUI::UIConfirm>()> pendingCard;
        std::function<std::optional<std::string>()> answerableCard;
        // The id of the task shown as current, if any.
        std::function<std::optional<std::string>()> currentTask;
        std::function<void(bool approve)> resolveCard;
        // What the running task does now, for the phone's state.
        std::function<std::string()> stepSummary;
        std::function<void(const std::string&)> notice;
        // Stops everything the agent does.
        std::function<void(const std::string& reason)> stopEverything;
        // Sharing starts: the reading aloud and the recording end.
        std::function<void()> sharingStarts;
        // The perception, the actuator and the gate kept to `target` (none: every app).
        std::function<void(const std::optional<ToviCore::AppInfo>& target)> restrictTo;
        std::function<void(const std::optional<ToviCore::AppInfo>& target)> shareGate;
        // The engine's conversation and the last reply forgotten.
        std::function<void()> newConversation;
        // The confirmation policies chosen for requests are dropped.
        std::function<void()> clearConfirmPolicies;
        // Whether the router reads the text as one of the app's own control phrases.
        std::function<bool(const std::string& text)> routesToTovi;
        std::function<std::int64_t()> stopGeneration;
        // The phone's words as a typed request; the sentence of a refusal, if any.
        std::function<std::optional<std::string>(const std::string& text)> submit;
        // Runs `work` off the main thread, then `done` with its result on it
        // while the front door lives.
        std::function<void(std::function<bool()> work, std::function<void(bool)> done)> offMain;
    };
    [[nodiscard]] static std::shared_ptr<CompanionSide> make(Parts parts);

    // Opens a session sharing the application in front, or ends the open one.
    void toggle();
    // Puts a started channel in place and shares `target` with the phone.
    void open(std::shared_ptr<CompanionChannel> channel, const ToviCore::AppInfo& target);
    // Tells the phone the agent halted (every stop but the phone's own).
    void halted(const std::string& reason);
    // The channel of the session ended last is let go.
    void forgetClosed() { closing_.reset(); }

    // Ends the open session (nothing when none is open); "companion
    // closed" or "companion disconnected".
    void endCompanion(const std::string& reason) override;
    // One message from the phone: "stop" (answered "idle" when nothing ran
    // or waited), "approve"/"decline" with the open
    // card's exact id, "prompt" with at most 2000 characters, "left" when the
    // paired phone's connection went (said in a notice); others are ignored.
    void companionCommand(const CompanionWire::Message& message) override;
    // The "state" message the phone is shown: after a stop, until another
    // task starts, "Stopped" and "The task stopped."; after a card, never
    // the step before it again; card numbers and the secrets stated in the
    // conversation's requests masked (phoneSafe).
    [[nodiscard]] CompanionWire::Message companionState() override;
    [[nodiscard]] bool isCurrentCompanion(const CompanionChannel& channel) const override {
        return channel_.get() == &channel;
    }
    [[nodiscard]] const std::shared_ptr<CompanionChannel>& channel() const { return channel_; }
    [[nodiscard]] const std::optional<ToviCore::AppInfo>& target() const { return target_; }

    // The text with each card number shown as its last four after a mask
    // (ToviAgent::ControlPrivacy::withCardNumbersMasked), and each of
    // `secrets` masked whole.
    [[nodiscard]] static std::string phoneSafe(std::string_view text, const std::vector<std::string>& secrets);

private:
    explicit CompanionSide(Parts parts) : parts_(std::move(parts)) {}
    [[nodiscard]] ToviPlatform::Timebase& time();
    // The phone's words through the front door; a refusal said in a notice.
    void submit(const std::string& text);
    [[nodiscard]] std::vector<std::string> statedSecrets() const;
    Parts parts_;
    std::shared_ptr<CompanionChannel> channel_;
    std::optional<ToviCore::AppInfo> target_;
    // Set by a stop while something ran or waited: the task current then.
    std::optional<std::optional<std::string>> stoppedTask_;
    // The channel of the session ended last, kept while its host is given
    // its time to end.
    std::shared_ptr<CompanionChannel> closing_;
    // The task and its step summary while the phone was last shown a card.
    struct StepSeen {
        std::optional<std::string> task;
        std::string summary;
    };
    std::optional<StepSeen> stepBeforeCard_;
};

}  // namespace ToviKit
