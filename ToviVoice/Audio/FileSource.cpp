/*
 * Renders a script of files, silence and noise into one float array at construction, then plays it
 * from a thread that hands out chunks as the clock makes them due. play() alternates tick() with a
 * short sleep until the array is used up or its token is cancelled. The token in token_ marks the
 * current run: start() sets it, stop() and a finished run clear it. The samples do not change
 * after construction, so the playing thread reads them without the lock.
 */
#include "ToviVoice/Audio/FileSource.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "ToviPlatform/Desktop/WaveSound.h"
#include "ToviPlatform/System/Files.h"
#include "ToviVoice/Audio/PCMConverter.h"

namespace ToviVoice {
namespace {

std::string lastComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void checkLength(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        throw AudioSourceError("A scripted stretch needs a length of 0 seconds or more.");
}

// Appends one file to out, converted to the script's rate so that files of different rates can
// follow each other; only the first channel of the converted audio is kept.
void renderFile(const std::string& path, double sampleRate, std::vector<float>& out) {
    const std::string bytes =
        ToviPlatform::Files::readAll(ToviPlatform::Files::openExisting(path, ToviPlatform::Files::Access::read));
    const auto wave = ToviPlatform::readWaveSound(bytes);
    if (!wave) throw AudioSourceError("Could not read " + lastComponent(path) + ".");
    const PCMFormat format{.sampleRate = static_cast<double>(wave->sampleRate),
                           .channels = wave->channels,
                           .sampleType = AudioSampleType::int16,
                           .interleaved = true};
    // A sample takes two bytes, so 8 bytes of stereo make 8 / (2 * 2) = 2 frames.
    const std::size_t frames = wave->samples.size() / (2u * wave->channels);
    PCMBuffer buffer(format, frames);
    std::copy_n(wave->samples.data(), wave->samples.size(), reinterpret_cast<char*>(buffer.int16Channel(0)));
    buffer.setFrameLength(frames);
    auto converter = PCMConverter::make(format, PCMFormat::standard(sampleRate));
    auto converted = converter ? converter->convert(buffer, true) : std::nullopt;
    if (!converted || !converted->floatChannel(0))
        throw AudioSourceError("Could not convert " + lastComponent(path) + ".");
    out.insert(out.end(), converted->floatChannel(0), converted->floatChannel(0) + converted->frameLength());
}

}  // namespace

FileSource::FileSource(std::vector<Segment> segments, double sampleRate, double speed, double chunkSeconds,
                       const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper)
    : segments_(std::move(segments)),
      sampleRate_(sampleRate),
      speed_(speed),
      chunkSeconds_(chunkSeconds),
      clock_(clock),
      sleeper_(sleeper) {
    if (!std::isfinite(sampleRate) || sampleRate < 1) throw AudioSourceError("A scripted source needs a sample rate.");
    if (!std::isfinite(speed) || speed <= 0) throw AudioSourceError("A scripted source needs a speed above 0.");
    // tick() moves on by this many samples, and with a chunk of 0 its loop would not end. 48000 Hz
    // and 0.02 s give 960.
    if (!std::isfinite(chunkSeconds) || sampleRate * chunkSeconds < 1)
        throw AudioSourceError("A scripted source needs at least one sample a chunk.");
    std::mt19937 random{std::random_device{}()};
    for (const auto& segment : segments_) {
        if (const auto* file = std::get_if<File>(&segment)) {
            renderFile(file->path, sampleRate_, samples_);
        } else if (const auto* silence = std::get_if<Silence>(&segment)) {
            checkLength(silence->seconds);
            samples_.resize(samples_.size() + static_cast<std::size_t>(silence->seconds * sampleRate_), 0.0f);
        } else if (const auto* noise = std::get_if<Noise>(&segment)) {
            checkLength(noise->seconds);
            if (!std::isfinite(noise->rms) || noise->rms < 0)
                throw AudioSourceError("Scripted noise needs a level of 0 or more.");
            // Uniform noise between -a and a has an RMS of a divided by the square root of 3, so a
            // level of 0.1 needs a peak of about 0.173.
            const float a = noise->rms * 1.732f;
            std::uniform_real_distribution<float> uniform(-a, std::nextafter(a, a + 1));
            const auto n = static_cast<std::size_t>(noise->seconds * sampleRate_);
            for (std::size_t i = 0; i < n; ++i) samples_.push_back(std::clamp(uniform(random), -a, a));
        }
    }
}

FileSource::FileSource(const std::string& path, double leadingSilence, double trailingSilence, double speed,
                       const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper)
    : FileSource({Silence{leadingSilence}, File{path}, Silence{trailingSilence}}, 48000, speed, 0.02, clock, sleeper) {}

FileSource::~FileSource() { stop(); }

void FileSource::setOnBuffer(BufferCallback callback) {
    std::lock_guard guard(lock_);
    onBuffer_ = std::move(callback);
}

double FileSource::tickPeriod() const {
    // A 20 ms chunk gives 10 ms at speed 1 and 2 ms at speed 4 (2.5 rounded down); at speed 100
    // the result would be 0 and is raised to 1.
    const double ms = std::max(1.0, std::floor(chunkSeconds_ * 1000 / speed_ * 0.5));
    return ms / 1000;
}

bool FileSource::isPlaying() const {
    std::lock_guard guard(lock_);
    return token_ != nullptr;
}

void FileSource::start() {
    std::lock_guard guard(lock_);
    if (token_) return;
    token_ = ToviCore::CancelToken::make();
    player_.start([this, token = token_] { play(token); });
}

// Also from the source's own callbacks: the playing thread is not waited for then.
void FileSource::stop() {
    {
        std::lock_guard guard(lock_);
        if (token_) token_->cancel("stopped");
        token_.reset();
    }
    // Wakes a play() that sleeps between ticks. The lock is released by now because the playing
    // thread takes it too, and joining while holding it would deadlock.
    sleeper_.notify();
    player_.join();
}

void FileSource::restart() {
    stop();
    start();
}

void FileSource::play(const std::shared_ptr<ToviCore::CancelToken>& token) {
    const double started = clock_.now();
    std::size_t position = 0;
    for (;;) {
        if (token->isCancelled()) return;
        if (!tick(position, started)) break;
        // A sleep cut short ends the run without the finished callback.
        if (!sleeper_.sleep(tickPeriod(), token.get())) return;
    }
    {
        std::lock_guard guard(lock_);
        if (token_ != token) return;  // stopped meanwhile
        token_.reset();
    }
    // Called without the lock and after token_ is cleared, so the callback may start the source
    // again.
    if (onFinished_) onFinished_();
}

bool FileSource::tick(std::size_t& position, double started) {
    const auto chunk = static_cast<std::size_t>(sampleRate_ * chunkSeconds_);
    const std::size_t total = samples_.size();
    const double elapsed = std::max(0.0, clock_.now() - started);
    // The samples owed by now, never more than the script has. The small addend keeps a product
    // that rounding left just under 960 from being cut to 959.
    const std::size_t due = std::min(total, static_cast<std::size_t>(elapsed * speed_ * sampleRate_ + 1e-6));
    // With chunks of 960, a total of 2000 and 1000 due, one chunk goes out and 40 samples wait.
    // Once all 2000 are due, a second chunk and a last one of 80 follow, and the result is false.
    // An empty script returns false at once, without a buffer.
    for (;;) {
        std::size_t n = 0;
        if (position + chunk <= due)
            n = std::min(total - position, chunk);
        else if (due == total && position < total)
            n = std::min(total - position, chunk);
        else
            return position < total;
        PCMBuffer buffer(PCMFormat::standard(sampleRate_), n);
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position), n, buffer.floatChannel(0));
        buffer.setFrameLength(n);
        position += n;
        BufferCallback deliver;
        {
            // Copied under the lock but called outside it, so the callback can use the source's
            // methods that lock.
            std::lock_guard guard(lock_);
            deliver = onBuffer_;
        }
        if (deliver) deliver(buffer);
    }
}

}  // namespace ToviVoice
