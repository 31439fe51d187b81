#pragma once
// Spoken requests as the app keeps them: the listener's events (partials
// taken at once on its thread, every other event on the main thread), each
// final judged against the open card or question and handed to the front
// door as a request of source voice, the utterance and its one timer, and
// the step taken ahead of a final; the listen modes and push-to-talk are
// its ListenControl's. Main thread, unless said otherwise. Its timers and
// the listener's blocking calls run on work of its own, closed at
// shutdown; every callback holds the side weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviCore/Actions/ActingContracts.h"
#include "ToviKit/Driving/Driving.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviKit/VoicePipeline/ListenControl.h"
#include "ToviKit/VoicePipeline/ListenerDriving.h"
#include "ToviKit/VoicePipeline/UtteranceState.h"
#include "ToviKit/VoicePipeline/VocabularyFeed.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"
#include "ToviVoice/Tones/Earcons.h"

namespace ToviKit {

// Lower-cased words, apostrophes kept inside them.
[[nodiscard]] std::vector<std::string> requestWords(std::string_view text);

class VoiceSide : public std::enable_shared_from_this<VoiceSide> {
public:
    // What the front door made of a spoken request.
    struct Handed {
        // Its log entry; "stop" for a stop.
        std::string log;
        // Taken up (not refused, empty or without the wake word): its tone plays.
        bool heard = false;
    };
    using Permissions = ListenControl::Permissions;
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        // The main thread; it outlives the side.
        ToviPlatform::MainExecutor* main = nullptr;
        // The speech listener; none: nothing is heard, and listening says
        // it is not available.
        std::shared_ptr<ListenerDriving> listener;
        // Plays a tone; none: no tone.
        std::function<void(ToviVoice::Earcons::Kind)> earcon;
        // The listener's vocabulary feed; none: not fed.
        std::shared_ptr<VocabularyFeed> vocabularyFeed;
        // The engine, the router and the stop generation; read on the
        // listener's thread too.
        std::shared_ptr<EngineBox> engine;
        std::shared_ptr<RouterBox> router;
        std::shared_ptr<Locked<std::int64_t>> stopGeneration;
        // Notes when a stop of the running task was asked for; any thread.
        std::function<void(double at)> stopAsked;
        // Seconds, on the front door's clock; any thread.
        std::function<double()> clock;
        // The settings in force, and new ones put in force (a listen mode chosen).
        std::function<const ToviSettings&()> settings;
        std::function<void(ToviSettings)> update;
        // The privacy permissions as they stand; none: none is known.
        std::function<Permissions()> permissions;
        std::function<std::optional<ToviCore::AppInfo>()> frontApp;
        // The words as a request of source voice, addressed or not.
        std::function<Handed(const std::string& text, bool addressed)> submit;
        // Everything the agent does stops, for `reason`.
        std::function<void(const std::string& reason)> stopEverything;
        // A reply read aloud stops.
        std::function<void()> stopReading;
        // A workflow recording is open: nothing is taken ahead.
        std::function<bool()> recording;
        // When the last reply was shown; none: none was.
        std::function<std::optional<double>()> replyShownAt;
        // The open card and question: when each was raised, their notices
        // cleared, whether the hint how to answer them may still show (once:
        // asking marks it shown), and whether the next answer is bare (said
        // without the wake word, so no consent).
        std::function<double()> confirmRaisedAt;
        std::function<double()> askRaisedAt;
        std::function<void()> clearCardNotices;
        std::function<bool()> firstHint;
        std::function<void(bool bare)> bareAnswer;
        std::function<void(const std::string&)> notice;
        // Where the timers and the listener's calls run, made on first use.
        std::function<std::shared_ptr<MonitorWork>()> makeWork;
        // Runs `work` off the main thread while the front door lives.
        std::function<void(std::function<void()> work)> offMain;
    };
    [[nodiscard]] static std::shared_ptr<VoiceSide> make(Parts parts);

    // Installs the listener's event callback, gives the listener the
    // router's command phrases and makes the feed the one in use; once.
    void attach();
    // The window's listen mode and talk button, each holding the side weakly.
    void installActions(ToviUI::AppActions& actions);
    // Lets go of the listener and the feed, ends the timers and waits for
    // the listener's calls; nothing of the side runs afterwards. Idempotent.
    void shutdown();
    // The listener's voice settings from the app's; its others stay.
    void applySettings(const ToviSettings& settings);
    // The listener gets the command phrases of the router in the box.
    void routerChanged();

    // What the listener's thread touches: locked boxes only.
    struct Boxes {
        std::shared_ptr<Locked<UtteranceState>> utterance;
        std::shared_ptr<EngineBox> engine;
        std::shared_ptr<RouterBox> router;
        std::shared_ptr<Locked<std::int64_t>> stopGeneration;
        std::shared_ptr<Locked<bool>> anySpeechIsForTovi;
        // Where a spoken stop of a running task is timed.
        std::function<void(double at)> stopAsked;
        std::function<double()> clock;
    };
    [[nodiscard]] Boxes boxes() const;
    // The partial intake, on the listener's thread: keeps the utterance,
    // warms the engine up and performs a spoken stop or hold at once, so
    // that it reaches the engine while the main thread is busy. The log:
    // "prepare" for an utterance's first partial, "hold", "stop". `tidied`
    // is the words' tidied form from the listener (none: they need none).
    static std::vector<std::string> partialIntake(const Boxes& boxes, const std::string& text,
                                                  const std::optional<std::string>& tidied = std::nullopt);
    // One event on the main thread.
    void hearEvent(const ToviVoice::VoiceEvent& event);
    // A final transcript into a request, or refused with a notice; the log
    // of what was done. `info` is none for a final made of the last
    // partial. Its tidied form stands for it unless a question is open.
    std::vector<std::string> hearFinal(std::string text, const std::optional<ToviVoice::UtteranceInfo>& info,
                                       const std::optional<std::string>& tidied = std::nullopt);
    // The partial intake run on the main thread, then partialMain.
    std::vector<std::string> hearPartial(const std::string& text,
                                         const std::optional<std::string>& tidied = std::nullopt);
    // The main thread's half of a partial: the words shown, the reply they
    // answer dismissed, a spoken stop carried through, the step ahead, the
    // utterance's timer restarted.
    std::vector<std::string> partialMain(const std::string& text, std::vector<std::string> log);
    // The lost utterance's timer for generation `gen`.
    void scheduleUtteranceTimeout(std::int64_t gen);
    // Ends an utterance whose final will not come: held words become the
    // final, others are dropped.
    void lostFinal();
    // Speech the recogniser gave no words for: held words become the final;
    // otherwise the person is told it was not caught.
    void hearUnheard();
    static constexpr const char* didntCatch = "Didn't catch that";
    // Starts the one step an utterance may take ahead; the log's text for it.
    std::optional<std::string> stepAhead(const std::string& text, const std::vector<std::string>& log);
    // When the utterance began, on the front door's clock.
    [[nodiscard]] double onset(const UtteranceState& state, const std::optional<ToviVoice::UtteranceInfo>& info) const;
    [[nodiscard]] std::optional<ToviReflex::ControlIntent> controlIntent(const std::string& text) const;
    // The utterance no longer holds its task.
    void releaseHold();

    // The tone, after the listener was told to ignore the microphone for it.
    void playEarcon(ToviVoice::Earcons::Kind kind);

    // The listen modes, push-to-talk and the listener's health.
    [[nodiscard]] ListenControl& listen() { return *listen_; }
    [[nodiscard]] UtteranceState utterance() const { return utterance_->get(); }
    [[nodiscard]] std::optional<double> lastSpeechEndToFinalMS() const { return lastSpeechEndToFinalMS_; }

    static constexpr double cardMarginSeconds = 0.3;
    static constexpr double bareAnswerSeconds = 8;
    static constexpr double onsetWindowSeconds = 120;
    static constexpr double levelSpacingSeconds = 0.05;
    static constexpr double toneMuteSeconds = 0.05;
    static constexpr double utteranceGapSeconds = 1.5;
    static constexpr double heldFinalSeconds = 1.2;
    static constexpr double holdSeconds = 3;

private:
    explicit VoiceSide(Parts parts);
    [[nodiscard]] double now() const { return parts_.clock(); }
    [[nodiscard]] const ToviSettings& settings() const { return parts_.settings(); }
    [[nodiscard]] bool engineRunning() const;
    void armUtteranceTimer(double seconds);
    void utteranceTimerFired();
    // The words go to the front door; its log entry appended.
    void handVoice(const std::string& text, bool addressed, std::vector<std::string>& log);
    // The timers' work, made on first use; its listen control shares it.
    [[nodiscard]] const std::shared_ptr<MonitorWork>& voiceWork();

    Parts parts_;
    bool open_ = true;
    std::shared_ptr<Locked<UtteranceState>> utterance_ = std::make_shared<Locked<UtteranceState>>();
    std::shared_ptr<ToviCore::CancelToken> utteranceTimer_;
    // The generation the timer serves, the partial it counts from, and
    // whether it is still before the held task's check.
    std::int64_t utteranceTimerGen_ = 0;
    double utteranceTimerFrom_ = 0;
    bool utteranceTimerHeldCheck_ = true;
    std::optional<double> lastSpeechEndToFinalMS_;
    double lastLevelAt_ = -1000000;
    // The timers and the listener's blocking calls; closed at shutdown.
    std::shared_ptr<MonitorWork> voiceWork_;
    std::shared_ptr<ListenControl> listen_;
};

}  // namespace ToviKit
