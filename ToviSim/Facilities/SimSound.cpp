// The simulated machine's sound. Captures deliver 10 ms blocks that follow
// the world's clock (a late tick catches up), the samples the person said
// first and silence after; the app's own sounds are streams of this
// process that end when their length has passed on the clock.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "ToviPlatform/Desktop/WaveSound.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Facilities/internal/SimSound.h"

namespace ToviSim {

namespace {

// Sets both the length of a block and the pause between ticks, so in steady running each tick
// makes one block per capture.
constexpr double tickSeconds = 0.01;

// One running capture. The list in SimSound, the session and the queued deliveries share it, so it
// outlives its removal from the list for as long as one of them needs it.
struct Capture {
    std::shared_ptr<JobGate> gate = JobGate::make();
    AudioCaptureRequest request;
    SimMicrophone microphone;
    bool voiceProcessing = false;
    double startedAt = 0;
    // Together with startedAt this tells how far the capture has come. It moves by whole blocks as
    // they are queued, not as the receiver gets them.
    std::uint64_t delivered = 0;  // frames

    // A session's blocks reach its receiver one at a time and in order, as
    // from a capture thread of its own, whichever thread's transaction ran
    // the tick that made them.
    struct Block {
        std::string bytes;
        std::uint64_t frames = 0;
    };
    std::mutex queueLock;
    std::deque<Block> pending;  // under queueLock
    std::mutex deliverLock;

    void deliver() {
        // Held for the whole drain, callback included, so a second thread waits here and cannot
        // overtake with a later block. queueLock is held just for the pop, which lets a tick queue
        // more blocks while the receiver is busy.
        std::lock_guard delivering(deliverLock);
        for (;;) {
            Block block;
            {
                std::lock_guard guard(queueLock);
                if (pending.empty()) return;
                block = std::move(pending.front());
                pending.pop_front();
            }
            auto pass = gate->enter();
            // Once stopCapture() has closed the gate, blocks still waiting are left undelivered.
            if (!pass) return;
            // The data pointer refers to the local block, so the receiver has to copy what it
            // wants to keep past the call.
            if (request.onBlock) request.onBlock(CapturedBlock{.data = block.bytes.data(), .frames = block.frames});
        }
    }
};

// A sound of this app that is playing now. It leaves the list when its time is up, when its player
// stops or restarts, or when the sound server goes down.
struct OwnStream {
    std::uint32_t id = 0;
    double endsAt = 0;
    std::function<void()> ended;  // tells the player's end watch
};

// One block of `frames` frames in the microphone's format: the said
// samples in the first channel, the others silent.
std::string encodeBlock(const AudioStreamFormat& format, std::deque<float>& said, std::size_t frames) {
    const std::size_t channels = std::max<std::uint32_t>(format.channels, 1);
    const std::size_t width = format.sampleType == AudioSampleType::int16 ? 2 : 4;
    // Zero bytes are silence in both sample types, so just the first channel needs writing. 480
    // frames of stereo int16 make 480 * 2 * 2 = 1920 bytes.
    std::string bytes(frames * channels * width, '\0');
    for (std::size_t i = 0; i < frames; ++i) {
        float sample = 0;
        if (!said.empty()) {
            sample = said.front();
            // Samples are taken out of `said`, so each one is heard once. When they run out in the
            // middle of a block, the rest of it is silence.
            said.pop_front();
        }
        // Interleaved frames are `channels` samples apart; otherwise the first channel fills the
        // front of the buffer in one run. For frame 2 of stereo int16 that is byte 8 interleaved
        // and byte 4 when not.
        const std::size_t at = (format.interleaved ? i * channels : i) * width;
        if (width == 2) {
            // The clamp keeps loud samples from overflowing 16 bits: 1.5 becomes 32767, and 0.5
            // becomes 16384 after rounding. Float samples are copied as they are, without a clamp.
            const auto value = static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
            std::memcpy(bytes.data() + at, &value, 2);
        } else {
            std::memcpy(bytes.data() + at, &sample, 4);
        }
    }
    return bytes;
}

}  // namespace

// The state shared by capture, playback and SimDesktop. It must be owned by a shared_ptr, since
// ticks and late notices take pointers to it from itself. Code that needs both the world's
// transaction and `lock` takes the transaction first; a tick already runs inside one.
class SimSound : public std::enable_shared_from_this<SimSound> {
public:
    explicit SimSound(std::shared_ptr<World> world) : world(std::move(world)) {
        microphones.push_back({.device = {.uid = "sim-microphone", .name = "Built-in Microphone"}});
    }

    std::shared_ptr<World> world;
    Watchers<PlaybackChange> changes;

    // Guards the fields below. Callbacks and change notices are sent with it released, because a
    // receiver may call back into code that takes it.
    mutable std::mutex lock;
    std::vector<SimMicrophone> microphones;
    std::deque<float> said;
    bool voiceProcessingAvailable = true;
    bool serverDown = false;
    std::vector<std::shared_ptr<Capture>> captures;
    std::vector<PlaybackStream> others;
    std::vector<OwnStream> own;
    std::vector<PlayedSound> played;
    std::uint32_t nextStreamId = 1000;
    // True while a tick is scheduled, which keeps several starts from scheduling several chains of
    // ticks.
    bool ticking = false;

    // Arms the next tick unless one is armed (world lock held).
    void armLocked(World::Tx& /*held*/) {
        if (ticking) return;
        ticking = true;
        std::weak_ptr<SimSound> weak = weak_from_this();
        world->schedule(tickSeconds, [weak](World::Tx& tx) {
            if (auto self = weak.lock()) self->tick(tx);
        });
    }

    // Delivers what is due to every capture and ends the own sounds whose time is up.
    void tick(World::Tx& tx) {
        const double now = world->clock.now();
        bool again = false;
        bool streamsChanged = false;
        {
            std::lock_guard guard(lock);
            // Cleared first because this tick is now spent; otherwise armLocked() below would take
            // it for one still to come and the chain would end.
            ticking = false;
            for (const auto& capture : captures) {
                const double rate = capture->microphone.format.sampleRate;
                const auto block = static_cast<std::uint64_t>(rate * tickSeconds);
                // Counts from the start time and not from the last tick, so rounding does not add
                // up. The small addend keeps a product just under a whole number, such as
                // 479.9999999, from being floored to 479 and holding a block back for another
                // tick.
                const auto due = static_cast<std::uint64_t>(std::floor((now - capture->startedAt) * rate + 1e-6));
                bool made = false;
                // Makes each whole block that is due. At 48000 Hz a block is 480 frames; 0.035 s
                // after the start 1680 are due, so three blocks go out and 240 frames wait. A rate
                // below 100 gives a block of 0, and the first test then keeps the loop from
                // running forever.
                while (block > 0 && capture->delivered + block <= due) {
                    auto bytes = encodeBlock(capture->microphone.format, said, block);
                    capture->delivered += block;
                    std::lock_guard queued(capture->queueLock);
                    capture->pending.push_back({.bytes = std::move(bytes), .frames = block});
                    made = true;
                }
                // One job per capture is enough for several blocks, as deliver() empties the
                // queue.
                if (made) tx.later([capture] { capture->deliver(); });
            }
            const auto before = own.size();
            std::erase_if(own, [&](const OwnStream& s) {
                // A sound whose end falls exactly on this tick is over. Its `ended` is copied into
                // the transaction before the entry is erased.
                if (s.endsAt > now) return false;
                if (s.ended) tx.later(s.ended);
                return true;
            });
            streamsChanged = own.size() != before;
            // Ticks go on while there is something to serve. With no captures and no own sounds
            // the chain stops, and the next start() or play() arms it again.
            again = !captures.empty() || !own.empty();
        }
        // Several sounds ending in one tick give one notice. The job holds a strong pointer so the
        // sound still exists when it runs.
        if (streamsChanged) tx.later([self = shared_from_this()] { self->changes.deliver(PlaybackChange::streams); });
        if (again) {
            std::lock_guard guard(lock);
            armLocked(tx);
        }
    }

    // Ends the captures `matches` picks, each told `why` once.
    void interrupt(const std::function<bool(const Capture&)>& matches, const std::string& why) {
        std::vector<std::shared_ptr<Capture>> ended;
        {
            std::lock_guard guard(lock);
            for (const auto& capture : captures)
                if (matches(*capture)) ended.push_back(capture);
            std::erase_if(captures, matches_ptr(matches));
        }
        for (const auto& capture : ended) {
            // Called with `lock` released, since a receiver may well stop its session in answer,
            // and stopCapture() takes the lock. A capture whose session was stopped in the
            // meantime has a closed gate and is not told.
            auto pass = capture->gate->enter();
            if (pass && capture->request.onInterrupted) capture->request.onInterrupted(why);
        }
    }

    // Adapts the test to the shared pointers in the list. The result keeps a reference to
    // `matches`, so it may be used only while that function is alive, as in the single call above.
    static std::function<bool(const std::shared_ptr<Capture>&)> matches_ptr(
        const std::function<bool(const Capture&)>& matches) {
        return [&matches](const std::shared_ptr<Capture>& c) { return matches(*c); };
    }

    // Leaving the list first means no tick makes further blocks; closing the gate then turns away
    // those already queued. A session stopped by hand comes here again from its destructor, and
    // the second erase finds nothing.
    void stopCapture(const std::shared_ptr<Capture>& capture) {
        {
            std::lock_guard guard(lock);
            std::erase(captures, capture);
        }
        capture->gate->close();
    }
};

namespace {

// What the caller holds while recording; letting go of it stops the capture. The format comes from
// the capture's own copy of the microphone, so it stays readable after the device has been
// removed.
class SimCaptureSession : public AudioCaptureSession {
public:
    SimCaptureSession(std::shared_ptr<SimSound> sound, std::shared_ptr<Capture> capture)
        : sound_(std::move(sound)), capture_(std::move(capture)) {}
    ~SimCaptureSession() override { stop(); }
    AudioStreamFormat format() const override { return capture_->microphone.format; }
    bool voiceProcessingActive() const override { return capture_->voiceProcessing; }
    void stop() override { sound_->stopCapture(capture_); }

private:
    std::shared_ptr<SimSound> sound_;
    std::shared_ptr<Capture> capture_;
};

class SimAudioCapture : public AudioCapture {
public:
    explicit SimAudioCapture(std::shared_ptr<SimSound> sound) : sound_(std::move(sound)) {}

    std::vector<AudioInputDevice> inputDevices() override {
        std::lock_guard guard(sound_->lock);
        std::vector<AudioInputDevice> out;
        if (sound_->serverDown) return out;
        for (const auto& microphone : sound_->microphones) out.push_back(microphone.device);
        return out;
    }

    // Every refusal is thrown before the capture joins the list, so a failed start leaves nothing
    // behind. Without a deviceUID the first microphone in the list is the default.
    std::unique_ptr<AudioCaptureSession> start(AudioCaptureRequest request) override {
        World::Tx tx(*sound_->world);
        std::lock_guard guard(sound_->lock);
        if (sound_->serverDown) throw AudioCaptureError("Nothing serves sound here.");
        if (sound_->microphones.empty()) throw AudioCaptureError("No microphone input is available.");
        const SimMicrophone* chosen = &sound_->microphones.front();
        if (request.deviceUID) {
            chosen = nullptr;
            for (const auto& microphone : sound_->microphones)
                if (microphone.device.uid == *request.deviceUID) chosen = &microphone;
            if (!chosen) throw AudioCaptureError("No input device " + *request.deviceUID + ".", -1);
        }
        if (request.voiceProcessing && !sound_->voiceProcessingAvailable)
            throw AudioCaptureError("Voice processing is not available for this input.");
        auto capture = std::make_shared<Capture>();
        capture->request = std::move(request);
        // Copied because `chosen` points into the microphone list, which may change as soon as
        // `lock` is released.
        capture->microphone = *chosen;
        capture->startedAt = sound_->world->clock.now();
        // Read from the capture, since `request` was moved from above.
        capture->voiceProcessing = capture->request.voiceProcessing;
        sound_->captures.push_back(capture);
        // A tick may already be armed for something else. If the capture starts at 1.004 and that
        // tick comes at 1.010, just 288 of the 480 frames at 48000 Hz are due, so the first block
        // comes with the next tick, at 1.020.
        sound_->armLocked(tx);
        return std::make_unique<SimCaptureSession>(sound_, capture);
    }

private:
    std::shared_ptr<SimSound> sound_;
};

// Plays one wave as a stream in SimSound::own, found again by the player's id. The player keeps no
// playing flag of its own; whether its entry is in that list is the whole answer.
class SimPlayer : public SoundPlayer {
public:
    SimPlayer(std::shared_ptr<SimSound> sound, WaveSound wave, std::uint32_t id)
        : sound_(std::move(sound)), wave_(std::move(wave)), id_(id) {}
    ~SimPlayer() override { stop(); }

    void setVolume(float volume) override {
        std::lock_guard guard(sound_->lock);
        // The volume is noted when play() runs, so a change made during a sound shows up in the
        // next one played.
        volume_ = std::clamp(volume, 0.0f, 1.0f);
    }

    void play() override {
        {
            World::Tx tx(*sound_->world);
            std::lock_guard guard(sound_->lock);
            if (sound_->serverDown) {
                // The end is still told, so a caller waiting for it does not hang. Nothing is
                // recorded as played and no stream change is announced.
                tx.later([ends = ends_]() mutable { ends.deliver(true); });  // it cannot play
                return;
            }
            const double now = sound_->world->clock.now();
            // Two bytes per sample and channel: 96000 bytes of stereo make 24000 frames, which at
            // 48000 Hz end 0.5 s from now.
            const std::size_t frames = wave_.samples.size() / (2u * wave_.channels);
            sound_->played.push_back({.frames = frames, .sampleRate = wave_.sampleRate, .volume = volume_, .at = now});
            // Playing again while still playing starts over: the old entry goes without its end
            // being told, and the player has one stream at most.
            std::erase_if(sound_->own, [&](const OwnStream& s) { return s.id == id_; });
            sound_->own.push_back({.id = id_,
                                   .endsAt = now + static_cast<double>(frames) / wave_.sampleRate,
                                   .ended = [ends = ends_]() mutable { ends.deliver(true); }});
            sound_->armLocked(tx);
        }
        sound_->changes.deliver(PlaybackChange::streams);
    }

    void onEnded(RunLoop runLoop, std::function<void()> ended) override {
        auto watch = ends_.add(std::move(runLoop), [ended = std::move(ended)](const bool&) { ended(); });
        std::lock_guard guard(endLock_);
        // There is one watch per player, so calling this again replaces the earlier one.
        endWatch_ = std::move(watch);
    }

    // Stopping does not tell `ended`; that is kept for sounds that run out or are cut off by the
    // server. The change is announced only if a stream was really removed, so destroying a
    // finished player stays silent.
    void stop() override {
        bool removed = false;
        {
            std::lock_guard guard(sound_->lock);
            removed = std::erase_if(sound_->own, [&](const OwnStream& s) { return s.id == id_; }) > 0;
        }
        if (removed) sound_->changes.deliver(PlaybackChange::streams);
    }

    bool isPlaying() const override {
        World::Tx tx(*sound_->world);  // ends what is due first
        std::lock_guard guard(sound_->lock);
        return std::any_of(sound_->own.begin(), sound_->own.end(), [&](const OwnStream& s) { return s.id == id_; });
    }

private:
    std::shared_ptr<SimSound> sound_;
    WaveSound wave_;
    std::uint32_t id_;
    float volume_ = 1;
    Watchers<bool> ends_;
    std::mutex endLock_;
    std::shared_ptr<Watch> endWatch_;  // dropped with the player: nothing told after
};

class SimAudioPlayback : public AudioPlayback {
public:
    explicit SimAudioPlayback(std::shared_ptr<SimSound> sound) : sound_(std::move(sound)) {}

    std::shared_ptr<SoundPlayer> makePlayer(const std::string& wavBytes) override {
        auto wave = readWaveSound(wavBytes);
        std::lock_guard guard(sound_->lock);
        // Unreadable bytes and a server that is down both give a null player, which callers have
        // to check for.
        if (!wave || sound_->serverDown) return nullptr;
        return std::make_shared<SimPlayer>(sound_, std::move(*wave), sound_->nextStreamId++);
    }

    std::vector<PlaybackStream> streams() override {
        // Opened before the list is read so that own sounds already due to end are gone from it.
        World::Tx tx(*sound_->world);
        std::lock_guard guard(sound_->lock);
        return streamsLocked();
    }

    bool outputRunning() override {
        World::Tx tx(*sound_->world);
        std::lock_guard guard(sound_->lock);
        const auto all = streamsLocked();
        return std::any_of(all.begin(), all.end(), [](const PlaybackStream& s) { return s.running; });
    }

    std::shared_ptr<Watch> watch(RunLoop runLoop, std::function<void(const PlaybackChange&)> handler) override {
        return sound_->changes.add(std::move(runLoop), std::move(handler));
    }

private:
    std::vector<PlaybackStream> streamsLocked() const {
        std::vector<PlaybackStream> out;
        if (sound_->serverDown) return out;
        // An entry in `own` is by that fact running, so the flag is fixed here; other programs'
        // streams carry whatever flag they were set with. While the server is down both are
        // hidden, though the others stay stored and show again afterwards.
        for (const auto& s : sound_->own)
            out.push_back({.id = s.id,
                           .pid = static_cast<pid_t32>(::getpid()),
                           .application = ToviPlatform::AssistantName::named("@NAME@"),
                           .running = true});
        for (const auto& s : sound_->others) out.push_back(s);
        return out;
    }

    std::shared_ptr<SimSound> sound_;
};

}  // namespace

// Capture and playback have to be given the same SimSound to share one server state and one chain
// of ticks.
std::shared_ptr<SimSound> makeSimSound(std::shared_ptr<World> world) {
    return std::make_shared<SimSound>(std::move(world));
}

std::shared_ptr<AudioCapture> makeAudioCapture(std::shared_ptr<SimSound> sound) {
    return std::make_shared<SimAudioCapture>(std::move(sound));
}

std::shared_ptr<AudioPlayback> makeAudioPlayback(std::shared_ptr<SimSound> sound) {
    return std::make_shared<SimAudioPlayback>(std::move(sound));
}

void SimDesktop::addMicrophone(SimMicrophone microphone) {
    std::lock_guard guard(sound_->lock);
    // Added at the back, so it becomes the default only if there was no microphone before.
    sound_->microphones.push_back(std::move(microphone));
}

void SimDesktop::removeMicrophone(const std::string& uid) {
    bool wasDefault = false;
    {
        std::lock_guard guard(sound_->lock);
        // Worked out before the erase, after which the next microphone would already be in front.
        wasDefault = !sound_->microphones.empty() && sound_->microphones.front().device.uid == uid;
        std::erase_if(sound_->microphones, [&](const SimMicrophone& m) { return m.device.uid == uid; });
    }
    // Ends captures that record from this device and, if it was the default, those that asked for
    // no particular one. They are not moved to the next microphone; the receiver has to start
    // again. interrupt() takes `lock` itself, hence the block above.
    sound_->interrupt(
        [&](const Capture& c) { return c.microphone.device.uid == uid || (wasDefault && !c.request.deviceUID); },
        "The input device " + uid + " went away.");
}

void SimDesktop::sayIntoMicrophone(std::vector<float> samples) {
    std::lock_guard guard(sound_->lock);
    // Joins the samples still waiting, and they keep until a capture takes them. 4800 samples fill
    // ten blocks at 48000 Hz.
    sound_->said.insert(sound_->said.end(), samples.begin(), samples.end());
}

void SimDesktop::setVoiceProcessingAvailable(bool available) {
    std::lock_guard guard(sound_->lock);
    sound_->voiceProcessingAvailable = available;
}

void SimDesktop::setSoundServerDown(bool down) {
    std::vector<OwnStream> cut;
    {
        std::lock_guard guard(sound_->lock);
        sound_->serverDown = down;
        // Sounds are moved out under the same lock that sets the flag, so no new one can start in
        // between and be missed. Their ends are told below with the lock released.
        if (down) cut.swap(sound_->own);
    }
    for (const auto& stream : cut)
        if (stream.ended) stream.ended();
    // Captures and own sounds that were cut do not come back when the server does; their owners
    // have to start them again.
    if (down) sound_->interrupt([](const Capture&) { return true; }, "The sound server went away.");
    sound_->changes.deliver(PlaybackChange::streams);
}

void SimDesktop::setOtherStream(PlaybackStream stream) {
    {
        World::Tx tx(*world_);
        std::lock_guard guard(sound_->lock);
        // A stream with a known id is replaced and moves to the end of the list. This has to come
        // before the push, which moves `stream` away along with its id.
        std::erase_if(sound_->others, [&](const PlaybackStream& s) { return s.id == stream.id; });
        sound_->others.push_back(std::move(stream));
    }
    sound_->changes.deliver(PlaybackChange::streams);
}

void SimDesktop::removeOtherStream(std::uint32_t id) {
    {
        std::lock_guard guard(sound_->lock);
        std::erase_if(sound_->others, [&](const PlaybackStream& s) { return s.id == id; });
    }
    // Told even when no stream had this id, so watchers should read the list again and not assume
    // it differs.
    sound_->changes.deliver(PlaybackChange::streams);
}

// The log of every sound that started, in order, with the volume it had then. Stopping a sound
// early does not take it out.
std::vector<PlayedSound> SimDesktop::playedSounds() const {
    std::lock_guard guard(sound_->lock);
    return sound_->played;
}

std::size_t SimDesktop::capturesRunning() const {
    std::lock_guard guard(sound_->lock);
    // Captures that were stopped or interrupted have already left the list, so they are not
    // counted even if their session object still exists.
    return sound_->captures.size();
}

}  // namespace ToviSim
