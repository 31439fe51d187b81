#pragma once
// The simulated desktop: one in-process Mac desktop that implements every
// desktop facility coherently on an injected Timebase. A program runs a
// SimMachine; a test builds the SimDesktop, the same machine with the
// hooks that stage it and read what happened on it.
//
//   ToviCore::ManualClock clock;                  // a ToviPlatform::Timebase
//   ToviSim::SimDesktop sim(clock, scene);        // scene: Scene.h / SceneJson.h
//   ToviPlatform::ScopedDesktop scoped(sim.desktop());
//   ... code under test calls ToviPlatform::desktop() ...
//   sim.postedEvents();                           // every event the agent posted
//   sim.person().click({300, 200});               // the person's own input
//   sim.app("editor")->faults.hung = true;        // faults on demand
//
// The Timebase must outlive the SimDesktop. Delayed effects (activation
// delays, late windows, launch delays) happen when their time has come on
// the clock: at the next facility call, or by a timer thread that sleeps on
// the clock while such effects are pending.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Facilities/SimSoundClassification.h"
#include "ToviSim/World/Activation.h"
#include "ToviSim/World/Drags.h"
#include "ToviSim/World/Records.h"
#include "ToviSim/World/Scene.h"

namespace ToviSim {

class World;

// The person at the keyboard and mouse: unmarked input at the HID level,
// seen by listen-only taps and routed like real input.
class Person {
public:
    explicit Person(std::shared_ptr<World> world) : world_(std::move(world)) {}
    void moveMouse(Point to);
    void click(Point at, MouseButton button = MouseButton::left, int count = 1);
    void scroll(Point at, std::int32_t lines);
    // A key press (down and up) with Quartz flags.
    void pressKey(std::uint16_t keyCode, std::uint64_t flags = 0);
    void keyDown(std::uint16_t keyCode, std::uint64_t flags = 0, bool autorepeat = false);
    void keyUp(std::uint16_t keyCode, std::uint64_t flags = 0);
    void flagsChanged(std::uint64_t flags);
    // Types text through the current layout (characters it cannot type go
    // as Unicode events).
    void type(std::string_view text);
    // A hot-key press and release as the system would deliver it.
    void pressHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers);
    // Its down (or up) alone, as when the key is held.
    void holdHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers, bool down);
    // A drag by hand (SimDrags.cpp): the button goes down at `at`, the pointer drags with it
    // held, and it comes up; Quartz flags held throughout.
    void press(Point at, MouseButton button = MouseButton::left, std::uint64_t flags = 0);
    void dragTo(Point to, MouseButton button = MouseButton::left, std::uint64_t flags = 0);
    void release(Point at, MouseButton button = MouseButton::left, std::uint64_t flags = 0);

private:
    std::shared_ptr<World> world_;
};

// A live view of one element for assertions.
struct ElementState {
    std::string key;
    std::string role;
    std::string subrole;
    std::string title;
    std::optional<AttributeValue> value;
    std::optional<Rect> frame;
    bool focused = false;
    bool selected = false;
    bool enabled = true;
    std::optional<bool> disclosing;
    std::optional<std::string> url;
    std::optional<TextRange> selection;
    bool shown = true;
};

struct WindowState {
    std::string key;
    pid_t32 pid = 0;
    std::uint32_t number = 0;
    std::string title;
    Rect frame;
    std::int64_t layer = 0;
    bool onScreen = true;
    bool minimized = false;
    bool main = false;
};

// A microphone of the simulated machine and the format it delivers.
struct SimMicrophone {
    AudioInputDevice device;
    AudioStreamFormat format{.sampleRate = 48000, .channels = 1};
};

// A sound the app played: its frames, rate and volume, and when on the clock.
struct PlayedSound {
    std::size_t frames = 0;
    std::uint32_t sampleRate = 0;
    float volume = 1;
    double at = 0;
};

// What the simulated speech service tells one request, in the order its
// requests start (a request with no script left hears nothing and ends
// with an empty final). Partials are told once that much audio has come;
// the end (the final text, or the error) when its audio ends, or by itself
// once `endsAfter` seconds of audio have come. A request that hangs never
// ends by itself: only a cue ends it.
struct SimSpeechPartial {
    double afterSeconds = 0;
    std::string text;
};
struct SimSpeechScript {
    std::vector<SimSpeechPartial> partials;
    std::string final;
    std::optional<std::string> error;  // the end is this error instead of the final
    std::optional<double> endsAfter;
    bool hangs = false;
};

// One request the app started, as it stands.
struct SimSpeechRequestRecord {
    std::string locale;
    bool requiresOnDeviceRecognition = false;
    bool reportsPartialResults = false;
    bool addsPunctuation = false;
    std::vector<std::string> contextualStrings;
    std::vector<std::string> commandPhrases;
    double audioSeconds = 0;
    bool audioEnded = false;
    bool ended = false;      // its final or its error was told
    bool cancelled = false;  // before its end
};

class SimSound;
class SimSpeech;
class SimSynthesis;

// The simulated machine as a program runs it: its world and facilities,
// and the agent's own windows on it.
class SimMachine {
public:
    SimMachine(Timebase& clock, Scene scene = Scene::standard());
    ~SimMachine();
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    // The facilities of this desktop, for install().
    [[nodiscard]] std::shared_ptr<const Desktop> desktop() const { return desktop_; }
    [[nodiscard]] std::optional<WindowState> window(const std::string& key) const;

    // The agent's own windows (SimAppWindows.cpp): one more, in front of its layer; one the agent
    // ordered out coming back in front (as the bar brings itself back).
    void addOwnWindow(const WindowSpec& window);
    void orderFrontOwnWindow(const std::string& key);
    // One of the agent's own windows moved to `frame` (as a panel follows the agent's clicks).
    void moveOwnWindow(const std::string& key, const Rect& frame);

protected:
    std::shared_ptr<World> world_;
    std::shared_ptr<SimSound> sound_;
    std::shared_ptr<SimSoundClassification> soundClasses_;
    std::shared_ptr<SimSpeech> speech_;
    std::shared_ptr<SimSynthesis> synthesis_;
    std::shared_ptr<const Desktop> desktop_;
};

// The simulated machine as a test stages it and reads what happened on it.
class SimDesktop : public SimMachine {
public:
    using SimMachine::SimMachine;

    // --- inspection
    [[nodiscard]] std::vector<PostedEvent> postedEvents() const;  // agent's and person's, in order
    [[nodiscard]] std::vector<PostedEvent> agentEvents() const;   // posted through the facility
    void clearEvents();
    [[nodiscard]] std::vector<ProgramCall> programCalls() const;
    // Served programs running now (taking their time on the clock), in the order started.
    [[nodiscard]] std::vector<ProgramRun> runningPrograms() const;
    [[nodiscard]] std::optional<ElementState> element(const std::string& key) const;
    // The accessibility element of a keyed node, window or app.
    [[nodiscard]] Element axElement(const std::string& key) const;
    [[nodiscard]] std::vector<WindowState> windowsFrontToBack() const;
    [[nodiscard]] std::optional<pid_t32> pidOf(const std::string& appKey) const;
    [[nodiscard]] std::optional<pid_t32> frontmostPid() const;
    [[nodiscard]] Point cursor() const;
    // Every notification the desktop sent: (pid, notification).
    [[nodiscard]] std::vector<std::pair<pid_t32, std::string>> notifications() const;
    // Accessibility observers created and not yet released.
    [[nodiscard]] std::size_t observerCount() const;
    // URLs handed to the workspace or to `open`, in order.
    [[nodiscard]] std::vector<std::string> openedURLs() const;
    // The messages sent (the `send` effect: Mail's Send), oldest first, as they stood when sent.
    [[nodiscard]] std::vector<SentMessage> outbox() const;
    [[nodiscard]] bool displayAsleep() const;
    // Brightness, media, the screen lock, Do Not Disturb, the Trash as they are now.
    [[nodiscard]] SystemSpec system() const;
    // The strokes drawn on the canvas `canvasKey` so far, oldest first (SimDrags.cpp).
    [[nodiscard]] std::vector<Stroke> strokes(const std::string& canvasKey) const;

    // --- changes during a test
    void setHung(const std::string& appKey, bool hung);
    void setResponseDelay(const std::string& appKey, double seconds);
    void setActivationRefused(const std::string& appKey, bool refused);
    void setActivationDelay(const std::string& appKey, double seconds);
    // Activations of the app by `way` are taken and never bring it forward (false: they do again).
    void refuseActivation(const std::string& appKey, ActivationWay way, bool refused = true);
    void setUnsupported(const std::string& key, const std::string& attribute);
    void setPermissions(const PermissionsSpec& permissions);
    // Replaces the system settings (e.g. the person unlocks the screen, or runs of a program take longer).
    void setSystem(const SystemSpec& system);
    void setTrusted(bool trusted);
    // The next write of a preferences value fails and stores nothing.
    void failNextPreferenceWrite();
    void selectInputSource(const std::string& sourceID);
    void takeHotKey(TakenHotKey hotKey);
    // The system disables every tap (by time-out, or by user input): each
    // gets the notice (type 0xFFFFFFFE or 0xFFFFFFFF) and stays off until
    // enabled again.
    void disableTaps(bool byTimeout = true);
    // Runs `effect` now (as a behaviour would), e.g. to make a window appear.
    void apply(const Effect& effect, const std::string& ownerKey = {});
    // Pasteboard item data that takes `seconds` to hand over.
    void setPasteboardHandOverDelay(const std::string& boardName, double seconds);
    // The keychain's faults (SimKeychain.cpp): locked, or nothing serving it.
    void setKeychainLocked(bool locked);
    void setKeychainAbsent(bool absent);
    // Puts an item in place of any of its service and account, whatever the
    // faults (an item of empty or non-UTF-8 data, a label of the past).
    void placeKeychainItem(KeychainItemSpec item);
    [[nodiscard]] std::vector<KeychainItemSpec> keychainItems() const;
    // The network path becomes `path` `after` seconds from now on the clock (SimNetworkAndWake.cpp);
    // watchers hear of it when it differs from the path before.
    void setNetworkPath(NetworkPathState path, double after = 0);
    [[nodiscard]] NetworkPathState networkPath() const;
    // The machine wakes `after` seconds from now, having slept `slept` seconds. The clock is the
    // test's: it does not move.
    void wakeFromSleep(double slept, double after = 0);
    // The session's `notice` told `after` seconds from now; a lock, an unlock, the displays' sleep
    // and their waking also change the world as they say.
    void postSessionNotice(SessionNotice notice, double after = 0);
    // The agent's own windows (SimAppWindows.cpp): the seconds the window server takes to drop
    // an ordered-out window; a notification of the app's own (the bar's "ToviOverlayShown") told
    // to the app's window watchers.
    void setOrderOutDelay(double seconds);
    void postOwnNotification(const std::string& notification);
    [[nodiscard]] double volume() const;
    [[nodiscard]] bool muted() const;
    // Sound (SimSound.cpp). The machine starts with one microphone, "sim-microphone" (48 kHz,
    // mono, float); what the person says is heard by the captures running from the next block
    // on, silence after it. A microphone taken away, or the sound server going down,
    // interrupts the captures on it.
    void addMicrophone(SimMicrophone microphone);
    void removeMicrophone(const std::string& uid);
    void sayIntoMicrophone(std::vector<float> samples);
    void setVoiceProcessingAvailable(bool available);
    void setSoundServerDown(bool down);
    // Another process's stream, added or replaced by id (running or not), or gone.
    void setOtherStream(PlaybackStream stream);
    void removeOtherStream(std::uint32_t id);
    [[nodiscard]] std::vector<PlayedSound> playedSounds() const;
    [[nodiscard]] std::size_t capturesRunning() const;
    // The sound classifier and its script (SimSoundClassification.h).
    [[nodiscard]] SimSoundClassification& soundClassification() const { return *soundClasses_; }
    // Speech recognition (SimSpeech.cpp): "en-US" on the device at first; the permission is
    // the world's speech permission. Scripts are taken by the requests in the order they
    // start; cues tell request `index` (0 first, in start order) a result or an error now.
    // Results are told on the service's own thread: flushSpeech() returns once everything
    // told so far has been delivered.
    void setSpeechLocales(std::vector<std::string> locales, bool onDevice = true);
    void scriptSpeech(SimSpeechScript script);
    void cueSpeechResult(std::size_t index, SpeechResult result);
    void flushSpeech();
    [[nodiscard]] std::vector<SimSpeechRequestRecord> speechRequests() const;
    // Speech (SimSynthesis.cpp): the voices there are (a few compact ones and one novelty voice to
    // begin with), the person's language ("en-US"), every utterance handed to a synthesizer in
    // order, how often one was stopped, and the cue that ends the utterance each synthesizer is
    // speaking, finished (how many ended).
    void setSpeechVoices(std::vector<SpeechVoice> voices);
    void setSpeechLanguage(std::string language);
    [[nodiscard]] std::vector<SpeechUtterance> spokenUtterances() const;
    [[nodiscard]] std::size_t speechStops() const;
    std::size_t finishSpeaking();

    // The person's hands on this machine (only tests use them).
    [[nodiscard]] Person person() const { return Person(world_); }
};

}  // namespace ToviSim
