/*
 * Captures the microphone through a chain of threads: the capture's callback writes to a ring, and
 * a reader thread empties it into buffers for the owner. Starting, stopping, restarting and
 * rebuilding after an interruption go through queue_, so they do not overlap. Each build() makes
 * its own ring, session and reader, and teardown() stops the session and closes the ring, which
 * ends that reader. Problems reach the owner through a second queue, and lock_ covers the state
 * that the getters read from other threads.
 */
#include "ToviVoice/Audio/MicrophoneSource.h"

#include <algorithm>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviVoice {

namespace {

// The longest wait before a reader looks again whether its ring was closed.
constexpr double readerWakeSeconds = 0.2;

// Copies each block's first channel into the ring: no lock, no allocation.
std::function<void(const ToviPlatform::CapturedBlock&)> ringWriter(std::shared_ptr<SampleRing> ring,
                                                                   ToviPlatform::AudioStreamFormat* format) {
    // The format is a plain pointer, kept alive by the block callback in build() that owns this
    // writer.
    return [ring = std::move(ring), format](const ToviPlatform::CapturedBlock& block) {
        if (block.frames == 0 || !block.data) return;
        // Interleaved stereo holds left and right in turn, so a stride of 2 picks samples 0, 2, 4;
        // separate channels are read with a stride of 1.
        const std::size_t stride = format->interleaved ? std::max<std::uint32_t>(format->channels, 1) : 1;
        if (format->sampleType == ToviPlatform::AudioSampleType::int16)
            ring->write(static_cast<const std::int16_t*>(block.data), block.frames, stride);
        else
            ring->write(static_cast<const float*>(block.data), block.frames, stride);
    };
}

}  // namespace

std::shared_ptr<MicrophoneSource> MicrophoneSource::make(bool useVoiceProcessing,
                                                         std::optional<std::string> deviceUID) {
    return std::shared_ptr<MicrophoneSource>(new MicrophoneSource(useVoiceProcessing, std::move(deviceUID)));
}

MicrophoneSource::MicrophoneSource(bool useVoiceProcessing, std::optional<std::string> deviceUID)
    : useVoiceProcessing_(useVoiceProcessing), deviceUID_(std::move(deviceUID)) {}

MicrophoneSource::~MicrophoneSource() {
    // Unlike a source that only lets its fields go, the capture ends here:
    // nothing it started may outlive it.
    teardown();
    // Comes after the tear-down, since a reader leaves its loop only once its ring is closed.
    readers_.join();
}

void MicrophoneSource::setOnBuffer(BufferCallback callback) {
    // The reader copies the callback under this same lock, so a new one counts from the next copy
    // on; a delivery under way may still use the old one.
    std::lock_guard guard(delivery_->lock);
    delivery_->onBuffer = std::move(callback);
}

void MicrophoneSource::setOnProblem(ProblemCallback callback) {
    std::lock_guard guard(lock_);
    onProblem_ = std::move(callback);
}

bool MicrophoneSource::voiceProcessingActive() const {
    std::lock_guard guard(lock_);
    return vpActive_;
}

std::uint64_t MicrophoneSource::droppedFrames() const {
    std::lock_guard guard(lock_);
    // Counts for the current ring only: each build starts anew, and a stopped source gives 0.
    return ring_ ? ring_->dropped() : 0;
}

std::optional<ToviPlatform::AudioStreamFormat> MicrophoneSource::tapFormat() const {
    std::lock_guard guard(lock_);
    return tapFormat_;
}

bool MicrophoneSource::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

std::vector<ToviPlatform::AudioInputDevice> MicrophoneSource::inputDevices() {
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop->hasAudioCapture()) return {};
    return desktop->audioCapture().inputDevices();
}

void MicrophoneSource::start() {
    queue_.sync([this] { startOnQueue(); });
}

void MicrophoneSource::stop() {
    queue_.sync([this] { teardown(); });
}

void MicrophoneSource::restart() {
    // One task for both steps, so no other queued start or stop can come between them.
    queue_.sync([this] {
        teardown();
        startOnQueue();
    });
}

void MicrophoneSource::startOnQueue() {
    if (isRunning()) return;
    try {
        build(useVoiceProcessing_);
    } catch (const AudioSourceError&) {
        // Without voice processing there is nothing left to fall back to, so the error goes on to
        // the caller.
        if (!useVoiceProcessing_) throw;
        teardown();
        report(noEchoCancellation, false);
        build(false);
    }
}

void MicrophoneSource::build(bool voiceProcessing) {
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop->hasAudioCapture()) throw AudioSourceError(noInput);
    auto& capture = desktop->audioCapture();
    std::optional<std::string> device;
    if (deviceUID_) {
        const auto devices = capture.inputDevices();
        const bool present =
            std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == *deviceUID_; });
        if (present)
            device = deviceUID_;
        else
            report(deviceNotConnected, false);
    }

    // The ring and the format the writer reads are made before the capture
    // starts; the format is filled in once it is known, before any block
    // can be copied (blocks wait for the first wake of the writer below).
    auto format = std::make_shared<ToviPlatform::AudioStreamFormat>();
    // Filled only after the capture has started, because the ring's size depends on the rate the
    // session reports. Blocks that come earlier find no ring and are dropped.
    auto pending = std::make_shared<std::shared_ptr<SampleRing>>();
    auto gate = std::make_shared<std::mutex>();
    // Weak, because the source owns the session: a strong reference in its callbacks could keep
    // the source alive for good.
    std::weak_ptr<MicrophoneSource> weak = weak_from_this();
    ToviPlatform::AudioCaptureRequest request{
        .voiceProcessing = voiceProcessing,
        .deviceUID = device,
        .onBlock =
            [format, pending, gate, writer = std::function<void(const ToviPlatform::CapturedBlock&)>()](
                const ToviPlatform::CapturedBlock& block) mutable {
                if (!writer) {
                    // Taking the gate also makes the format, written before the ring was set,
                    // visible to the capture's thread. Once the writer exists, blocks pass without
                    // this lock.
                    std::lock_guard guard(*gate);  // once: the ring of this build
                    if (!*pending) return;
                    writer = ringWriter(*pending, format.get());
                }
                writer(block);
            },
        .onInterrupted =
            [weak](const std::string&) {
                // Rebuilding moves to queue_, away from the thread that reports the interruption.
                // The task holds the source weakly too, so waiting in the queue does not prolong
                // its life.
                if (auto self = weak.lock())
                    self->queue_.async([weak] {
                        if (auto again = weak.lock()) again->interrupted();
                    });
            }};
    std::unique_ptr<ToviPlatform::AudioCaptureSession> session;
    try {
        session = capture.start(std::move(request));
    } catch (const ToviPlatform::AudioCaptureError& error) {
        // Both cases become AudioSourceError, the type that startOnQueue() catches to try again
        // without voice processing.
        if (device && error.status != 0)
            throw AudioSourceError("Could not open that microphone (" + std::to_string(error.status) + ").");
        throw AudioSourceError(error.what());
    }
    const auto tap = session->format();
    // Written as a negation so that a rate of NaN is refused as well.
    if (!(tap.sampleRate > 0) || tap.channels == 0) {
        session->stop();
        throw AudioSourceError(noInput);
    }
    *format = tap;
    // Two seconds of the one channel that is stored: 96000 samples at 48000 Hz.
    auto ring = std::make_shared<SampleRing>(static_cast<std::size_t>(2 * tap.sampleRate));
    {
        std::lock_guard guard(*gate);
        *pending = ring;
    }

    // The reader: everything pending per wake, in one buffer; it ends when
    // its ring is closed (by a tear-down, or the source going).
    readers_.start([delivery = delivery_, ring, rate = tap.sampleRate] {
        std::vector<float> samples;
        for (;;) {
            if (ring->isClosed()) return;
            if (!ring->waitForSignal(readerWakeSeconds)) continue;
            samples.clear();
            if (ring->takeAll(samples) == 0) continue;
            PCMBuffer buffer(PCMFormat::standard(rate), samples.size());
            std::copy(samples.begin(), samples.end(), buffer.floatChannel(0));
            buffer.setFrameLength(samples.size());
            // Samples taken from a ring that has been closed since are dropped instead of
            // delivered.
            if (ring->isClosed()) return;
            BufferCallback deliver;
            {
                std::lock_guard guard(delivery->lock);
                deliver = delivery->onBuffer;
            }
            if (deliver) deliver(buffer);
        }
    });

    // Reached only when everything above succeeded, so a build that throws leaves running_ false.
    std::lock_guard guard(lock_);
    session_ = std::move(session);
    ring_ = ring;
    running_ = true;
    vpActive_ = session_->voiceProcessingActive();
    tapFormat_ = tap;
}

void MicrophoneSource::teardown() {
    std::unique_ptr<ToviPlatform::AudioCaptureSession> session;
    std::shared_ptr<SampleRing> ring;
    {
        // The session and ring are moved out under the lock and ended outside it, so the getters
        // need not wait for the capture to stop. A second call finds both empty and does nothing.
        // The reader is not joined here.
        std::lock_guard guard(lock_);
        session = std::move(session_);
        ring = std::move(ring_);
        running_ = false;
    }
    if (session) session->stop();
    if (ring) ring->close();
}

void MicrophoneSource::interrupted() {
    // A stop that ran before this task has already ended the capture, and rebuilding would turn
    // the microphone on again.
    if (!isRunning()) return;
    teardown();
    try {
        startOnQueue();
    } catch (const std::exception& error) {
        report(std::string(stoppedWorking) + error.what(), true);
    }
}

void MicrophoneSource::report(const std::string& message, bool fatal) {
    ProblemCallback callback;
    {
        std::lock_guard guard(lock_);
        callback = onProblem_;
    }
    if (!callback) return;
    // Runs on its own queue, so a callback that calls stop() or restart() does not wait for queue_
    // from within one of its tasks.
    problems_.async([callback = std::move(callback), message, fatal] { callback(message, fatal); });
}

}  // namespace ToviVoice
