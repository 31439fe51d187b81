/*
 * Turns PCM buffers into interleaved floats for the desktop's sound analysis and passes its
 * results to two replaceable callbacks. The callbacks sit in a shared block with its own lock,
 * which the analysis reaches through a weak pointer, so its handlers do not keep the block alive.
 * A failure closes that block for good: later windows and failures are dropped.
 */
#include "ToviVoice/Sounds/SoundClassifier.h"

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviVoice {

SoundClassifier::SoundClassifier(PCMFormat format) : format_(format) {
    std::weak_ptr<Callbacks> weak = callbacks_;
    analysis_ = ToviPlatform::desktop().soundClassification().start({
        .sampleRate = format.sampleRate,
        .channels = format.channels,
        .windowSeconds = windowSeconds,
        .overlap = overlap,
        .onWindow =
            [weak](const ToviPlatform::SoundWindow& window) {
                auto callbacks = weak.lock();
                if (!callbacks) return;
                WindowCallback onWindow;
                {
                    std::lock_guard guard(callbacks->lock);
                    if (callbacks->failed) return;
                    // Copied under the lock and called after it is released, so a callback may
                    // itself call setOnWindow() or setOnFailure() without deadlock.
                    onWindow = callbacks->onWindow;
                }
                if (!onWindow) return;
                LabelConfidences classes;
                for (const auto& label : SoundClasses::reported()) {
                    auto found = window.confidences.find(label);
                    classes[label] = found == window.confidences.end() ? 0.0 : found->second;
                }
                onWindow(classes, window.endSeconds);
            },
        .onFailure =
            [weak](const std::string& why) {
                auto callbacks = weak.lock();
                if (!callbacks) return;
                FailureCallback onFailure;
                {
                    std::lock_guard guard(callbacks->lock);
                    if (callbacks->failed) return;
                    // Set before the callback is told, so a second failure, or a window arriving
                    // meanwhile, finds the run already over.
                    callbacks->failed = true;
                    onFailure = callbacks->onFailure;
                }
                if (onFailure) onFailure("the sound classifier stopped (" + why + ")");
            },
    });
}

SoundClassifier::~SoundClassifier() = default;

std::vector<std::string> SoundClassifier::knownClasses() {
    const auto& desktop = ToviPlatform::desktop();
    // Asked first, so a desktop without a classifier yields an empty list instead of a call for
    // one.
    if (!desktop.hasSoundClassification()) return {};
    return desktop.soundClassification().knownLabels();
}

void SoundClassifier::setOnWindow(WindowCallback callback) {
    std::lock_guard guard(callbacks_->lock);
    callbacks_->onWindow = std::move(callback);
}

void SoundClassifier::setOnFailure(FailureCallback callback) {
    std::lock_guard guard(callbacks_->lock);
    callbacks_->onFailure = std::move(callback);
}

void SoundClassifier::analyze(const PCMBuffer& buffer) {
    const std::size_t frames = buffer.frameLength();
    if (frames == 0 || !(buffer.format() == format_)) return;
    const std::size_t channels = format_.channels ? format_.channels : 1;
    // Grows to the largest buffer seen and is then reused, so steady streaming does not allocate
    // for each call.
    interleaved_.resize(frames * channels);
    const std::size_t stride = buffer.stride();
    for (std::size_t c = 0; c < channels; ++c) {
        if (const float* in = buffer.floatChannel(c)) {
            // Frame f of channel c lands at f * channels + c: in stereo, frame 3 of channel 1 goes
            // to index 7. The stride applies to the input alone.
            for (std::size_t f = 0; f < frames; ++f) interleaved_[f * channels + c] = in[f * stride];
        } else if (const std::int16_t* ints = buffer.int16Channel(c)) {
            // Scales to the float range: -32768 becomes -1.0 and 16384 becomes 0.5.
            for (std::size_t f = 0; f < frames; ++f) interleaved_[f * channels + c] = ints[f * stride] / 32768.0f;
        }
    }
    analysis_->analyze(interleaved_.data(), frames);
}

void SoundClassifier::finish() { analysis_->finish(); }

}  // namespace ToviVoice
