/*
 * Runs two sample streams through one WebRTC engine whose state they share. Blocks given to far
 * and near are cleaned and gathered in a pending buffer each, and a full buffer triggers
 * processFar or processNear at once. The far path only teaches the engine what was played and
 * yields no samples; the near path passes through a delay ring, is processed, and is appended to
 * the caller's vector. A partial frame stays pending until a later call fills it.
 */
#include "ToviPlatform/Linux/EchoCanceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ToviPlatform/Desktop/AudioCapture.h"

namespace ToviPlatform::Linux {

namespace {

// Samples as the processing takes them: finite, within [-1, 1]. One that is
// not would poison its adaptive filter for good.
void appendClean(std::vector<float>& to, const float* samples, std::size_t count) {
    // The finite test comes first because clamping a NaN gives NaN back. So 1.7 becomes 1, while
    // an infinity becomes 0, not full scale.
    for (std::size_t i = 0; i < count; ++i)
        to.push_back(std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f);
}

}  // namespace

// Keeps the WebRTC type out of the header.
struct EchoCanceller::Engine {
    std::unique_ptr<webrtc::AudioProcessing> processing;
};

bool EchoCanceller::supportsRate(int sampleRate) {
    return sampleRate == 8000 || sampleRate == 16000 || sampleRate == 32000 || sampleRate == 48000;
}

EchoCanceller::EchoCanceller(int sampleRate, std::size_t lagFrames)
    : rate_(sampleRate), frame_(static_cast<std::size_t>(sampleRate / 100)), engine_(std::make_unique<Engine>()) {
    if (!supportsRate(sampleRate))
        throw AudioCaptureError("Echo cancellation does not run at " + std::to_string(sampleRate) + " Hz.");
    webrtc::Config config;
    // The config takes ownership of both options, so they are not deleted here.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    engine_->processing.reset(webrtc::AudioProcessing::Create(config));
    auto* processing = engine_->processing.get();
    if (!processing || processing->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        processing->echo_cancellation()->enable_drift_compensation(false) != webrtc::AudioProcessing::kNoError ||
        processing->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression) !=
            webrtc::AudioProcessing::kNoError ||
        processing->high_pass_filter()->Enable(true) != webrtc::AudioProcessing::kNoError)
        throw AudioCaptureError("Echo cancellation could not be set up.");
    farPending_.reserve(frame_);
    nearPending_.reserve(frame_);
    // Starts as silence: at 48000 Hz with 3 lag frames it holds 1440 zeros, so the first three
    // frames processed are silent ones. With 0 lag frames it stays empty, which processNear tests
    // for.
    lagged_.assign(lagFrames * frame_, 0.0f);
    frameIn_.resize(frame_);
    frameOut_.resize(frame_);
}

// Defined here because deleting the engine needs its complete type.
EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::far(const float* samples, std::size_t count) {
    while (count > 0) {
        // The buffer is never full on entry, so each pass takes at least one sample and the loop
        // ends. With 300 of 480 samples pending, a block of 500 gives 180 to finish the frame and
        // leaves 320 pending.
        const auto take = std::min(count, frame_ - farPending_.size());
        appendClean(farPending_, samples, take);
        samples += take;
        count -= take;
        if (farPending_.size() == frame_) processFar();
    }
}

void EchoCanceller::near(const float* samples, std::size_t count, std::vector<float>& out) {
    while (count > 0) {
        const auto take = std::min(count, frame_ - nearPending_.size());
        appendClean(nearPending_, samples, take);
        samples += take;
        count -= take;
        if (nearPending_.size() == frame_) processNear(out);
    }
}

void EchoCanceller::processFar() {
    const webrtc::StreamConfig mono(rate_, 1);
    const float* source[] = {farPending_.data()};
    float* dest[] = {farPending_.data()};
    (void)engine_->processing->ProcessReverseStream(source, mono, mono, dest);
    farPending_.clear();
}

void EchoCanceller::processNear(std::vector<float>& out) {
    // The frame in goes into the lag ring; the oldest comes out to process.
    if (lagged_.empty()) {
        frameIn_.swap(nearPending_);
    } else {
        // The oldest frame must be read before the new one overwrites the same slot. The ring's
        // size is a multiple of the frame, so a copy never straddles its end: for 1440 samples the
        // position goes 0, 480, 960, 0.
        std::copy(lagged_.begin() + static_cast<std::ptrdiff_t>(laggedAt_),
                  lagged_.begin() + static_cast<std::ptrdiff_t>(laggedAt_ + frame_), frameIn_.begin());
        std::copy(nearPending_.begin(), nearPending_.end(), lagged_.begin() + static_cast<std::ptrdiff_t>(laggedAt_));
        laggedAt_ = (laggedAt_ + frame_) % lagged_.size();
    }
    // After a swap this buffer holds the previous input frame, which must go before new samples
    // are appended.
    nearPending_.clear();
    nearPending_.reserve(frame_);
    frameIn_.resize(frame_);

    const webrtc::StreamConfig mono(rate_, 1);
    const float* source[] = {frameIn_.data()};
    float* dest[] = {frameOut_.data()};
    // The delay is estimated inside; a reported one is still required.
    (void)engine_->processing->set_stream_delay_ms(0);
    const bool done = engine_->processing->ProcessStream(source, mono, mono, dest) == webrtc::AudioProcessing::kNoError;
    // A failed call passes the unprocessed frame on. Whichever branch runs, exactly one frame is
    // appended, so the output keeps its timing.
    const auto& frame = done ? frameOut_ : frameIn_;
    const bool finite = std::all_of(frame.begin(), frame.end(), [](float v) { return std::isfinite(v); });
    if (finite)
        out.insert(out.end(), frame.begin(), frame.end());
    else
        out.insert(out.end(), frame_, 0.0f);
}

}  // namespace ToviPlatform::Linux
