#pragma once
// The listen modes as the app keeps them: the chosen mode brought to the
// listener one change at a time, the talk key's capture on top of any mode,
// the listener's state in the window, and retries with growing waits after
// a failure. Main thread. The listener's blocking calls and the timers run
// on work of its own, closed at shutdown; every callback holds it weakly.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviKit/Driving/Driving.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviKit/VoicePipeline/ListenerDriving.h"
#include "ToviKit/VoicePipeline/VocabularyFeed.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"
#include "ToviVoice/Tones/Earcons.h"

namespace ToviKit {

class ListenControl : public std::enable_shared_from_this<ListenControl> {
public:
    using Permissions = std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>;
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        // The main thread; it outlives the control.
        ToviPlatform::MainExecutor* main = nullptr;
        // The speech listener; none: listening says it is not available.
        std::shared_ptr<ListenerDriving> listener;
        // The listener's vocabulary feed; none: not fed.
        std::shared_ptr<VocabularyFeed> vocabularyFeed;
        // The engine, made ready when the talk key goes down.
        std::shared_ptr<EngineBox> engine;
        std::function<double()> clock;
        // The settings in force, and new ones put in force (a listen mode chosen).
        std::function<const ToviSettings&()> settings;
        std::function<void(ToviSettings)> update;
        // The privacy permissions as they stand; none: none is known.
        std::function<Permissions()> permissions;
        // A reply read aloud stops.
        std::function<void()> stopReading;
        std::function<void(const std::string&)> notice;
        // Where the listener's calls and the timers run, made on first use.
        std::function<std::shared_ptr<MonitorWork>()> makeWork;
        // Plays a tone.
        std::function<void(ToviVoice::Earcons::Kind)> tone;
        // The utterance under way ends without its final.
        std::function<void()> lostFinal;
    };
    [[nodiscard]] static std::shared_ptr<ListenControl> make(Parts parts);
    // Ends the retries and closes the work; nothing runs afterwards. Idempotent.
    void shutdown();

    // The listen mode the person chose; the same mode again retries a failed listener.
    void setListenMode(ToviUI::UIListenMode mode);
    // With listening off, the mode it was last on in.
    void resumeListening();
    // Brings the listener in line with the settings' listen mode, one change at a time.
    void applyListenMode(bool restart);
    // The talk key (or button) pressed and released.
    void talkDown();
    void talkUp();
    void listenerState(const ToviVoice::ListenerState& state);
    void listenerRecovered();
    void listenerFailed(const std::string& reason);
    // Every utterance counts as addressed: continuous listening, or the talk key held.
    void refreshSpeechAddressing();
    // A final transcript came: a push-to-talk release waiting for it goes on.
    void finalArrived();
    // Whether the time lies within a press of the talk key.
    [[nodiscard]] bool talkKeyHeld(double at) const;

    [[nodiscard]] bool pushToTalkActive() const { return pushToTalkActive_; }
    // Whether every utterance counts as addressed; read on the listener's thread too.
    [[nodiscard]] const std::shared_ptr<Locked<bool>>& anySpeechIsForTovi() const { return anySpeechIsForTovi_; }
    // Waits before retrying a failed listener, the last one repeated.
    std::vector<double> listenRetryDelays{2, 5, 15, 60};

    static constexpr double talkKeyLeadSeconds = 0.05;
    static constexpr double talkReleaseSeconds = 3;
    static constexpr double finalWaitSeconds = 2.5;

private:
    explicit ListenControl(Parts parts) : parts_(std::move(parts)) {}
    [[nodiscard]] double now() const { return parts_.clock(); }
    [[nodiscard]] const ToviSettings& settings() const { return parts_.settings(); }
    // One turn of the listen chain starts on the main thread once the turn
    // before has ended, and calls `ended` (on the main thread) when done.
    using ListenTurn = std::function<void(std::function<void()> ended)>;
    void chainListen(ListenTurn turn);
    void nextListenTurn();
    // The listener's blocking calls off the main thread; `done` gets the
    // failure's sentence (none: it worked) on the main thread while the
    // control is open.
    void onListener(std::function<void(ListenerDriving&)> work,
                    std::function<void(ListenControl&, std::optional<std::string>)> done);
    void releasePushToTalk(std::int64_t gen);
    void clearPausedNotice();
    [[nodiscard]] MonitorWork& listenWork();

    Parts parts_;
    bool open_ = true;
    std::shared_ptr<Locked<bool>> anySpeechIsForTovi_ = std::make_shared<Locked<bool>>(false);
    ToviUI::UIListenMode lastOnListenMode_ = ToviUI::UIListenMode::continuous;
    // A push-to-talk release waiting for the capture's final, resolved once.
    struct FinalWait {
        bool resolved = false;
        std::function<void()> then;
        void resolve() {
            if (std::exchange(resolved, true)) return;
            if (then) std::exchange(then, nullptr)();
        }
    };
    std::shared_ptr<FinalWait> pushToTalkFinal_;
    bool pushToTalkActive_ = false;
    bool pushToTalkBegan_ = false;
    std::int64_t pushToTalkGen_ = 0;
    std::optional<double> talkDownAt_;
    std::optional<double> talkUpAt_;
    std::size_t listenRetryIndex_ = 0;
    std::shared_ptr<ToviCore::CancelToken> listenRetryTask_;
    std::vector<ListenTurn> listenTurns_;
    bool listenTurnRunning_ = false;
    // The listener's blocking calls and the timers; closed at shutdown.
    std::shared_ptr<MonitorWork> work_;
};

}  // namespace ToviKit
