#include "ToviPlatform/Linux/SnapClassifier.h"

#include <aubio/aubio.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <mutex>
#include <numeric>

namespace ToviPlatform::Linux {
namespace {

const std::vector<std::string>& labels() {
    static const std::vector<std::string> known{"clapping",   "click", "finger_snapping", "knock",
                                                "slap_smack", "tap",   "whistling"};
    return known;
}

// fftw's planner is not thread-safe; executing a plan is.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

// How far after an onset its measures look (the sound around it, half a
// second each way): a window scores only onsets it holds that much of.
// Before an onset they look only at what the stream has heard, and need
// some of it: an onset at the stream's very start is the start itself.
constexpr double reach = 0.52;
constexpr double heardBefore = 0.02;

double decibels(double ratio) { return 20 * std::log10(std::max(ratio, 1e-9)); }

// 1 inside [low, high], falling linearly to 0 at the soft edges.
double within(double x, double softLow, double low, double high, double softHigh) {
    if (x >= low && x <= high) return 1;
    if (x < low) return x <= softLow ? 0 : (x - softLow) / (low - softLow);
    return x >= softHigh ? 0 : (softHigh - x) / (softHigh - high);
}
double atLeast(double x, double soft, double full) { return within(x, soft, full, 1e300, 1e301); }
double atMost(double x, double full, double soft) { return within(x, -1e301, -1e300, full, soft); }

class Spectrum {
public:
    // Under a Hann window, or one that rises over `rise` samples and falls over the last `fall`.
    explicit Spectrum(std::size_t size, std::size_t rise = 0, std::size_t fall = 0)
        : size_(size), in_(fftwf_alloc_real(size)), out_(fftwf_alloc_complex(size / 2 + 1)) {
        std::lock_guard guard(plannerLock());
        plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(size), in_, out_, FFTW_ESTIMATE);
        window_.resize(size);
        const auto half = [](std::size_t i, std::size_t n) {
            return static_cast<float>(0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(n)));
        };
        for (std::size_t i = 0; i < size; ++i) {
            if (rise == 0)
                window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (size - 1)));
            else
                window_[i] = std::min(
                    {1.0f, i < rise ? half(i, rise) : 1.0f, i + fall >= size ? half(size - 1 - i, fall) : 1.0f});
        }
    }
    ~Spectrum() {
        {
            std::lock_guard guard(plannerLock());
            fftwf_destroy_plan(plan_);
        }
        fftwf_free(in_);
        fftwf_free(out_);
    }
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    [[nodiscard]] std::size_t size() const { return size_; }
    // Power per bin of `size` samples from `samples` (zeros past `count`).
    const std::vector<float>& power(const float* samples, std::size_t count) {
        for (std::size_t i = 0; i < size_; ++i) in_[i] = i < count ? samples[i] * window_[i] : 0.0f;
        fftwf_execute(plan_);
        power_.resize(size_ / 2 + 1);
        for (std::size_t k = 0; k < power_.size(); ++k) power_[k] = out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1];
        return power_;
    }

private:
    std::size_t size_;
    float* in_;
    fftwf_complex* out_;
    fftwf_plan plan_;
    std::vector<float> window_;
    std::vector<float> power_;
};

std::size_t powerOfTwoNear(double samples) {
    std::size_t n = 64;
    while (n * 2 <= samples * 1.5) n *= 2;
    return n;
}

// The classifier state of one stream: mono history, onsets, tonality per frame.
class Analyzer {
public:
    explicit Analyzer(double rate)
        : rate_(rate),
          fftSize_(powerOfTwoNear(0.021 * rate)),
          hop_(fftSize_ / 4),
          attack_(fftSize_),
          crack_(fftSize_ / 2, static_cast<std::size_t>(std::lround(rate * 0.001)),
                 static_cast<std::size_t>(std::lround(rate * 0.003))),
          tonal_(fftSize_ * 2),
          hopIn_(new_fvec(static_cast<uint_t>(hop_))),
          onsetOut_(new_fvec(1)),
          onset_(new_aubio_onset("hfc", static_cast<uint_t>(fftSize_), static_cast<uint_t>(hop_),
                                 static_cast<uint_t>(std::lround(rate)))) {
        if (!onset_ || !hopIn_ || !onsetOut_) throw SoundClassificationError("the onset detector cannot start");
        aubio_onset_set_threshold(onset_, 0.3f);
        aubio_onset_set_silence(onset_, -60.0f);
        aubio_onset_set_minioi_ms(onset_, 15.0f);
        envelopeFrame_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate / 1000)));
        // A band-pass around 2.5 kHz (RBJ, constant 0 dB peak): the snap's band, mostly above speech's voice.
        const double w = 2 * M_PI * std::min(2500.0, rate * 0.2) / rate, alpha = std::sin(w) / (2 * 0.6);
        const double a0 = 1 + alpha;
        b0_ = alpha / a0;
        b2_ = -alpha / a0;
        a1_ = -2 * std::cos(w) / a0;
        a2_ = (1 - alpha) / a0;
    }
    ~Analyzer() {
        del_aubio_onset(onset_);
        del_fvec(hopIn_);
        del_fvec(onsetOut_);
    }
    Analyzer(const Analyzer&) = delete;
    Analyzer& operator=(const Analyzer&) = delete;

    [[nodiscard]] std::int64_t given() const { return given_; }

    void push(float sample) {
        history_.push_back(sample);
        const double y = b0_ * sample + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = sample;
        y2_ = y1_;
        y1_ = std::fabs(y) < 1e-20 ? 0 : y;
        band_.push_back(static_cast<float>(y1_));
        ++given_;
        hopIn_->data[pending_++] = sample;
        if (pending_ == hop_) {
            pending_ = 0;
            aubio_onset_do(onset_, hopIn_, onsetOut_);
            if (onsetOut_->data[0] > 0) {
                const auto at = static_cast<std::int64_t>(aubio_onset_get_last(onset_));
                if (onsets_.empty() || at > onsets_.back()) onsets_.push_back(at);
            }
        }
        if (given_ % static_cast<std::int64_t>(tonal_.size() / 2) == 0) tonalFrame();
    }

    // Forgets what lies before `from` (absolute), keeping a margin.
    void trim(std::int64_t from) {
        const std::int64_t keepFrom =
            std::max<std::int64_t>(historyStart_, from - static_cast<std::int64_t>(rate_ * 0.6));
        if (keepFrom - historyStart_ > static_cast<std::int64_t>(rate_)) {
            history_.erase(history_.begin(), history_.begin() + (keepFrom - historyStart_));
            band_.erase(band_.begin(), band_.begin() + (keepFrom - historyStart_));
            historyStart_ = keepFrom;
        }
        std::erase_if(onsets_, [&](std::int64_t o) { return o < historyStart_; });
        std::erase_if(tonalFrames_, [&](const auto& f) { return f.first < historyStart_; });
    }

    // The window of `length` samples ending at `end` (absolute).
    SoundWindow window(std::int64_t end, std::int64_t length) {
        SoundWindow result{.endSeconds = static_cast<double>(end) / rate_};
        for (const auto& label : labels()) result.confidences[label] = 0;
        for (std::int64_t o : onsets_) {
            if (o < end - length || !heard(o, end)) continue;
            const OnsetShape shape = measure(o);
            for (const auto& [label, value] : onsetConfidences(shape))
                result.confidences[label] = std::max(result.confidences[label], value);
        }
        result.confidences["whistling"] = whistling(end - length, end);
        return result;
    }

private:
    // Whether the audio up to `end` holds all an onset's measures look at after it, and some before it.
    [[nodiscard]] bool heard(std::int64_t onset, std::int64_t end) const {
        return onset >= static_cast<std::int64_t>(rate_ * heardBefore) &&
               onset + static_cast<std::int64_t>(rate_ * reach) <= end;
    }
    [[nodiscard]] float at(std::int64_t i) const {
        return i < historyStart_ || i >= given_ ? 0.0f : history_[static_cast<std::size_t>(i - historyStart_)];
    }
    [[nodiscard]] float bandAt(std::int64_t i) const {
        return i < historyStart_ || i >= given_ ? 0.0f : band_[static_cast<std::size_t>(i - historyStart_)];
    }
    // RMS over [from, from + count), of the whole signal or of the snap's band.
    [[nodiscard]] double rms(std::int64_t from, std::int64_t count, bool band = false) const {
        double sum = 0;
        for (std::int64_t i = from; i < from + count; ++i) {
            const double v = band ? bandAt(i) : at(i);
            sum += v * v;
        }
        return std::sqrt(sum / static_cast<double>(std::max<std::int64_t>(count, 1)));
    }

    [[nodiscard]] std::int64_t ms(double m) const { return static_cast<std::int64_t>(std::lround(m * rate_ / 1000)); }

    struct Shares {
        double centroidHz = 0, midShare = 0, lowShare = 0, highShare = 0, flatness = 0;
    };

    // The spectrum of `spectrum`'s length from `start` less what sounds around it.
    Shares brought(Spectrum& spectrum, std::int64_t start, std::int64_t peakAt) {
        std::vector<float> segment(spectrum.size());
        const auto n = static_cast<std::int64_t>(segment.size());
        // Around it, bin by bin: four times (speech wavers that much) the strongest of two spans
        // just before it and two from 60 ms after it, where a sound's own tail is faint and of its
        // own shape, so taking it off leaves the shares as they were.
        std::vector<float> aside(static_cast<std::size_t>(n / 2 + 1), 0.0f);
        for (std::int64_t from : {start - n - ms(3), start - 2 * n - ms(3), peakAt + ms(60), peakAt + ms(60) + n}) {
            for (std::int64_t i = 0; i < n; ++i) segment[static_cast<std::size_t>(i)] = at(from + i);
            const std::vector<float>& p = spectrum.power(segment.data(), segment.size());
            for (std::size_t k = 0; k < aside.size(); ++k) aside[k] = std::max(aside[k], 4 * p[k]);
        }
        for (std::int64_t i = 0; i < n; ++i) segment[static_cast<std::size_t>(i)] = at(start + i);
        std::vector<float> power = spectrum.power(segment.data(), segment.size());
        for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::max(0.0f, power[k] - aside[k]);
        const double binHz = rate_ / static_cast<double>(spectrum.size());
        double total = 0, weighted = 0, mid = 0, low = 0, high = 0, logSum = 0;
        std::size_t bins = 0;
        for (std::size_t k = 1; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            const double p = power[k];
            total += p;
            weighted += p * hz;
            if (hz >= 1200 && hz <= 4500) mid += p;
            if (hz < 800) low += p;
            if (hz > 6000) high += p;
            logSum += std::log(p + 1e-12);
            ++bins;
        }
        if (total <= 0) return {};
        return {.centroidHz = weighted / total,
                .midShare = mid / total,
                .lowShare = low / total,
                .highShare = high / total,
                .flatness = std::exp(logSum / static_cast<double>(bins)) / (total / static_cast<double>(bins))};
    }

    OnsetShape measure(std::int64_t onset) {
        OnsetShape shape{.at = static_cast<double>(onset) / rate_};
        const auto frame = static_cast<std::int64_t>(envelopeFrame_);
        // aubio places the onset up to a hop early or late: look around it.
        const std::int64_t searchFrom = onset - ms(8);
        std::vector<double> before;
        for (std::int64_t i = std::max<std::int64_t>(searchFrom - ms(100), 0); i + frame <= searchFrom - ms(3);
             i += frame)
            before.push_back(rms(i, frame, true));
        double pre = 1e-6;
        if (!before.empty()) {
            std::nth_element(before.begin(), before.begin() + before.size() / 2, before.end());
            pre = std::max(before[before.size() / 2], 1e-6);
        }
        double peak = 0;
        std::int64_t peakAt = onset;
        for (std::int64_t i = searchFrom; i + frame <= onset + ms(20); i += frame) {
            const double level = rms(i, frame, true);
            if (level > peak) {
                peak = level;
                peakAt = i;
            }
        }
        shape.contrastDB = decibels(peak / pre);
        // What sounds on after it: speech the snap fell into, or the room.
        std::vector<double> after;
        for (std::int64_t i = peakAt + ms(40); i + frame <= peakAt + ms(100); i += frame)
            after.push_back(rms(i, frame, true));
        std::nth_element(after.begin(), after.begin() + after.size() / 2, after.end());
        const double post = after.empty() ? pre : after[after.size() / 2];
        const auto decayTo = [&](double floor) {
            std::int64_t end = peakAt + ms(150);
            for (std::int64_t i = peakAt; i + frame <= peakAt + ms(150); i += frame) {
                if (rms(i, frame, true) < floor) {
                    end = i;
                    break;
                }
            }
            return static_cast<double>(end - peakAt) * 1000 / rate_;
        };
        shape.decayMS = decayTo(std::max(peak * 0.1, pre * 2));
        shape.settleMS = decayTo(std::max({peak * 0.1, pre * 2, post * 2}));
        const double tail = rms(peakAt + ms(60), ms(100), true);
        shape.returnDB = decibels(tail / pre);
        shape.tailDB = decibels(tail / std::max(peak, 1e-9));
        // Over the whole band: speech after a consonant's burst is as loud as the burst.
        double widePeak = 1e-9;
        for (std::int64_t i = peakAt - ms(2); i + frame <= peakAt + ms(4); i += frame)
            widePeak = std::max(widePeak, rms(i, frame));
        shape.wideTailDB = decibels(rms(peakAt + ms(40), ms(120)) / widePeak);
        // In the band, against the loudest of the sound around it (half a second each way), in 5 ms steps;
        // and against the loudest it holds for 11 steps, which a second snap or a click does not.
        const std::int64_t step = ms(5);
        double own = 1e-9, around = 1e-9, steady = 1e-9;
        std::vector<double> levels;
        std::vector<bool> outside;
        for (std::int64_t i = std::max<std::int64_t>(peakAt - ms(500), 0); i + step <= peakAt + ms(500); i += step) {
            const double level = rms(i, step, true);
            levels.push_back(level);
            outside.push_back(i + step <= peakAt - ms(10) || i >= peakAt + ms(25));
            if (outside.back())
                around = std::max(around, level);
            else
                own = std::max(own, level);
        }
        constexpr std::size_t held = 5;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            if (!outside[k]) continue;
            const auto from = levels.begin() + static_cast<std::ptrdiff_t>(k - std::min(k, held));
            const auto to = levels.begin() + static_cast<std::ptrdiff_t>(std::min(levels.size(), k + held + 1));
            steady = std::max(steady, *std::min_element(from, to));
        }
        shape.prominenceDB = decibels(own / around);
        shape.steadyDB = decibels(own / steady);

        // What the onset brought, over its first 21 ms, and over its crack: its first few ms, whole.
        const Shares attack = brought(attack_, peakAt - ms(2), peakAt);
        shape.centroidHz = attack.centroidHz;
        shape.midShare = attack.midShare;
        shape.lowShare = attack.lowShare;
        shape.highShare = attack.highShare;
        shape.flatness = attack.flatness;
        const Shares crack = brought(crack_, peakAt - ms(1), peakAt);
        shape.crackCentroidHz = crack.centroidHz;
        shape.crackMidShare = crack.midShare;
        shape.crackLowShare = crack.lowShare;
        return shape;
    }

    // How much of one frame's energy between 500 Hz and 4 kHz lies in its strongest peak.
    void tonalFrame() {
        const std::size_t n = tonal_.size();
        const std::int64_t from = given_ - static_cast<std::int64_t>(n);
        if (from < historyStart_) return;
        const auto& power = tonal_.power(&history_[static_cast<std::size_t>(from - historyStart_)], n);
        const double binHz = rate_ / static_cast<double>(n);
        double band = 0, best = 0;
        std::size_t bestBin = 0;
        for (std::size_t k = 1; k + 1 < power.size(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            if (hz < 500 || hz > 4000) continue;
            band += power[k];
            const double around = power[k - 1] + power[k] + power[k + 1];
            if (around > best) {
                best = around;
                bestBin = k;
            }
        }
        const double level = rms(from, static_cast<std::int64_t>(n));
        const double share = band > 0 && level > 0.003 ? best / band : 0;
        tonalFrames_.emplace_back(from, Tonal{.share = share, .hz = static_cast<double>(bestBin) * binHz});
    }

    double whistling(std::int64_t from, std::int64_t end) const {
        std::size_t frames = 0, steady = 0;
        double lastHz = 0;
        for (const auto& [start, tonal] : tonalFrames_) {
            if (start < from || start + static_cast<std::int64_t>(tonal_.size()) > end) continue;
            ++frames;
            if (tonal.share > 0.6 && (lastHz == 0 || std::fabs(tonal.hz - lastHz) < 150)) ++steady;
            lastHz = tonal.share > 0.6 ? tonal.hz : 0;
        }
        if (frames == 0) return 0;
        return within(static_cast<double>(steady) / static_cast<double>(frames), 0.3, 0.7, 1, 2);
    }

    struct Tonal {
        double share = 0;
        double hz = 0;
    };

    const double rate_;
    const std::size_t fftSize_;
    const std::size_t hop_;
    Spectrum attack_;
    Spectrum crack_;
    Spectrum tonal_;
    fvec_t* hopIn_;
    fvec_t* onsetOut_;
    aubio_onset_t* onset_;
    std::size_t pending_ = 0;
    std::size_t envelopeFrame_ = 48;
    std::vector<float> history_;
    std::vector<float> band_;
    double b0_ = 0, b2_ = 0, a1_ = 0, a2_ = 0, x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
    std::int64_t historyStart_ = 0;
    std::int64_t given_ = 0;
    std::vector<std::int64_t> onsets_;
    std::vector<std::pair<std::int64_t, Tonal>> tonalFrames_;
};

class FeatureAnalysis : public SoundAnalysis {
public:
    explicit FeatureAnalysis(SoundAnalysisRequest request)
        : request_(std::move(request)),
          analyzer_(request_.sampleRate),
          length_(std::max<std::int64_t>(1, std::llround(request_.windowSeconds * request_.sampleRate))),
          hop_(std::max<std::int64_t>(
              1, std::llround(static_cast<double>(length_) * (1 - std::clamp(request_.overlap, 0.0, 0.99))))) {}

    void analyze(const float* samples, std::size_t frames) override {
        const std::size_t channels = request_.channels;
        for (std::size_t f = 0; f < frames; ++f) {
            float mono = 0;
            for (std::size_t c = 0; c < channels; ++c) mono += samples[f * channels + c];
            mono /= static_cast<float>(channels);
            if (!std::isfinite(mono)) mono = 0;
            analyzer_.push(std::clamp(mono, -1.0f, 1.0f));
            const std::int64_t given = analyzer_.given();
            if (given >= length_ && (given - length_) % hop_ == 0) {
                SoundWindow window = analyzer_.window(given, length_);
                analyzer_.trim(given - length_ + hop_);
                if (request_.onWindow) request_.onWindow(window);
            }
        }
    }

    void finish() override {}

private:
    SoundAnalysisRequest request_;
    Analyzer analyzer_;
    const std::int64_t length_;
    const std::int64_t hop_;
};

class FeatureClassification : public SoundClassification {
public:
    [[nodiscard]] std::vector<std::string> knownLabels() const override { return labels(); }
    [[nodiscard]] std::unique_ptr<SoundAnalysis> start(SoundAnalysisRequest request) override {
        if (!(request.sampleRate >= 8000 && request.sampleRate <= 384000) || request.channels == 0 ||
            request.channels > 8 || !(request.windowSeconds >= 0.25 && request.windowSeconds <= 4))
            throw SoundClassificationError("the audio format cannot be classified");
        return std::make_unique<FeatureAnalysis>(std::move(request));
    }
};

}  // namespace

std::map<std::string, double> onsetConfidences(const OnsetShape& s) {
    // Out of its surroundings, and back to them afterwards.
    const double isolated =
        atLeast(s.contrastDB, 10, 18) * std::max(atMost(s.returnDB, 6, 12), atMost(s.tailDB, -16, -8));
    std::map<std::string, double> c;
    // A snap stands out over everything around it, or far over all but brief sounds (another snap
    // in a quiet room), and what follows it is much quieter; within speech it is gone within 20 ms
    // to the level the speech goes on at.
    const double standsOut =
        atMost(s.wideTailDB, -10, -4) * std::max(atLeast(s.prominenceDB, 1.5, 4.5), atLeast(s.steadyDB, 20, 30));
    c["finger_snapping"] = isolated * standsOut * within(s.settleMS, 0, 1, 20, 30) *
                           within(s.crackCentroidHz, 1000, 1400, 4500, 6000) * atLeast(s.crackMidShare, 0.3, 0.45) *
                           atMost(s.crackLowShare, 0.4, 0.6);
    c["click"] = isolated * atMost(s.decayMS, 2, 4) * atLeast(s.flatness, 0.15, 0.3);
    c["tap"] = isolated * atMost(s.decayMS, 3, 6) * atLeast(s.lowShare, 0.3, 0.5);
    c["clapping"] = isolated * within(s.decayMS, 18, 26, 45, 60) * within(s.centroidHz, 400, 600, 1300, 1700);
    c["slap_smack"] = isolated * within(s.decayMS, 15, 30, 150, 151) * atLeast(s.lowShare, 0.3, 0.5) *
                      atMost(s.centroidHz, 1200, 1800);
    c["knock"] = isolated * atLeast(s.lowShare, 0.45, 0.65) * within(s.decayMS, 5, 10, 80, 120);
    return c;
}

std::shared_ptr<SoundClassification> makeSoundClassification() { return std::make_shared<FeatureClassification>(); }

}  // namespace ToviPlatform::Linux
