#pragma once
// A spoken-request set of the project's own, made at test time: sentences
// said by espeak-ng in one voice, laid into one 48 kHz track over digital
// silence or a quiet room's floor, with bursts of pink noise after the
// requests; the plain engine (pocketsphinx on its own, deciding its own
// utterances as it hears the whole track) on the same audio; and the
// scoring of what was heard against what was said.
#include <pocketsphinx.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/tests/SoundClips.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"

namespace ToviPlatform::Linux::SpokenSet {

// Lower-case words of letters, digits and apostrophes; "20" and "twenty"
// stay apart (the engine writes numbers as words).
inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text + " ") {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '\'') {
            word.push_back(static_cast<char>(std::tolower(u)));
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

// Word-level edit distance (substitutions, insertions, deletions).
inline std::size_t editDistance(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
    std::vector<std::size_t> row(heard.size() + 1);
    for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= said.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (said[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[heard.size()];
}

enum class Floor { digitalSilence, quietRoom };

// One request in the track: its words and where it is said (seconds).
struct Request {
    std::string text;
    double start = 0;
    double end = 0;
};

// Where noise plays (seconds).
struct Span {
    double start = 0;
    double end = 0;
};

// Pink noise (Paul Kellet's filter over white), `rms` its level.
inline std::vector<float> pinkNoise(double seconds, double rms, std::uint32_t seed) {
    SoundClips::Noise white(seed);
    std::vector<float> out(static_cast<std::size_t>(seconds * SoundClips::rate));
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& s : out) {
        const double w = white.next();
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        s = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        b6 = w * 0.115926;
    }
    double sum = 0;
    for (float s : out) sum += double(s) * s;
    const double gain = out.empty() ? 0 : rms / std::sqrt(sum / static_cast<double>(out.size()));
    for (auto& s : out) s = static_cast<float>(s * gain);
    return out;
}

inline double fromDBFS(double db) { return std::pow(10.0, db / 20); }

// The track: `lead` seconds of the floor, each sentence with `gap` seconds
// of the floor after it, then pink noise at −35 dBFS for 2 s and for 6 s,
// each followed by 4 s of the floor. The folder goes with the set.
class Track {
public:
    static constexpr double lead = 2.0, gap = 2.8, noiseDBFS = -35, floorDBFS = -60;

    Track(const std::string& tag, const std::string& voice, const std::vector<std::string>& sentences, Floor floor)
        : folder_(std::filesystem::temp_directory_path() /
                  ("lanternfly-set-" + tag + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        std::vector<float> track(static_cast<std::size_t>(lead * SoundClips::rate), 0.0f);
        const auto at = [&] { return static_cast<double>(track.size()) / SoundClips::rate; };
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            const std::string name = (folder_ / ("said-" + std::to_string(i))).string();
            (void)SoundTesting::programOutput("/usr/bin/espeak-ng",
                                              {"-v", voice, "-s", "165", "-w", name + ".wav", sentences[i]});
            (void)SoundTesting::programOutput("/usr/bin/sox", {"-D", name + ".wav", "-r", "48000", name + "-48k.wav"});
            std::ifstream in(name + "-48k.wav", std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            auto said = SoundClips::fromWav(bytes).value_or(std::vector<float>{});
            // espeak-ng's own silence at either end is not speech.
            const auto voiced = [](float s) { return std::fabs(s) > 0.003f; };
            const auto first = std::find_if(said.begin(), said.end(), voiced);
            const auto last = std::find_if(said.rbegin(), said.rend(), voiced).base();
            if (first < last) said = std::vector<float>(first, last);
            requests_.push_back({.text = sentences[i],
                                 .start = at(),
                                 .end = at() + static_cast<double>(said.size()) / SoundClips::rate});
            track.insert(track.end(), said.begin(), said.end());
            track.resize(track.size() + static_cast<std::size_t>(gap * SoundClips::rate), 0.0f);
        }
        for (double seconds : {2.0, 6.0}) {
            track.resize(track.size() + static_cast<std::size_t>(2.0 * SoundClips::rate), 0.0f);
            noise_.push_back({.start = at(), .end = at() + seconds});
            const auto burst = pinkNoise(seconds, fromDBFS(noiseDBFS), 7 + static_cast<std::uint32_t>(seconds));
            track.insert(track.end(), burst.begin(), burst.end());
            track.resize(track.size() + static_cast<std::size_t>(2.0 * SoundClips::rate), 0.0f);
        }
        if (floor == Floor::quietRoom) {
            const auto room = pinkNoise(at(), fromDBFS(floorDBFS), 3);
            for (std::size_t i = 0; i < track.size(); ++i) track[i] += room[i];
        }
        seconds_ = at();
        std::ofstream(file(), std::ios::binary) << SoundClips::wav(track);
        (void)SoundTesting::programOutput(
            "/usr/bin/sox", {"-D", file(), "-r", "16000", "-b", "16", "-e", "signed-integer", "-t", "raw", raw16k()});
    }
    ~Track() { std::filesystem::remove_all(folder_); }
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    [[nodiscard]] std::string file() const { return (folder_ / "track.wav").string(); }
    [[nodiscard]] std::string raw16k() const { return (folder_ / "track-16k.raw").string(); }
    [[nodiscard]] const std::vector<Request>& requests() const { return requests_; }
    [[nodiscard]] const std::vector<Span>& noise() const { return noise_; }
    [[nodiscard]] double seconds() const { return seconds_; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    // The track at 16 kHz as the engine takes it.
    [[nodiscard]] std::vector<std::int16_t> samples16k() const {
        std::ifstream in(raw16k(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

private:
    std::filesystem::path folder_;
    std::vector<Request> requests_;
    std::vector<Span> noise_;
    double seconds_ = 0;
};

// One final: its words, where its speech began in the track (seconds), and
// when it came (seconds in the track's time; the engine's: where it decided).
struct Heard {
    std::string text;
    double onset = 0;
    double arrived = 0;
};

// The plain engine: one pocketsphinx decoder with the model's own settings
// hearing the whole track and cutting an utterance wherever its own voice
// activity detection says speech ended.
inline std::vector<Heard> plainEngine(const std::vector<std::int16_t>& audio) {
    const auto model = defaultSpeechModel();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (model / "en-us").c_str(), "-lm",
                                   (model / "en-us.lm.bin").c_str(), "-dict", (model / "cmudict-en-us.dict").c_str(),
                                   "-logfn", "/dev/null", nullptr);
    if (!config) return {};
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return {};
    }
    std::vector<Heard> heard;
    constexpr std::size_t step = 2048;
    bool inUtterance = false;
    double onset = 0;
    const auto finish = [&](double now) {
        (void)ps_end_utt(decoder);
        const char* text = ps_get_hyp(decoder, nullptr);
        if (text && *text) heard.push_back({.text = text, .onset = onset, .arrived = now});
        (void)ps_start_utt(decoder);
        inUtterance = false;
    };
    (void)ps_start_utt(decoder);
    for (std::size_t i = 0; i < audio.size(); i += step) {
        const std::size_t n = std::min(step, audio.size() - i);
        (void)ps_process_raw(decoder, audio.data() + i, n, FALSE, FALSE);
        const double now = static_cast<double>(i + n) / 16000;
        const bool inSpeech = ps_get_in_speech(decoder) != 0;
        if (inSpeech && !inUtterance) {
            inUtterance = true;
            onset = static_cast<double>(i) / 16000;
        } else if (!inSpeech && inUtterance) {
            finish(now);
        }
    }
    finish(static_cast<double>(audio.size()) / 16000);
    (void)ps_end_utt(decoder);
    ps_free(decoder);
    cmd_ln_free_r(config);
    return heard;
}

// What a listener or the engine made of a track.
struct Score {
    std::size_t requests = 0;
    std::size_t held = 0;  // requests heard with exactly their words
    std::size_t edits = 0;
    std::size_t wordsSaid = 0;
    std::size_t falseOnSilence = 0;
    std::size_t falseOnNoise = 0;
    std::vector<double> endToFinal;  // seconds from the end of a request's speech to its last final
    std::vector<std::string> heardPerRequest;
    std::vector<std::string> strays;  // finals of no request

    [[nodiscard]] double wer() const {
        return wordsSaid ? static_cast<double>(edits) / static_cast<double>(wordsSaid) : 0;
    }
    [[nodiscard]] double percentile(double p) const {
        if (endToFinal.empty()) return 0;
        auto sorted = endToFinal;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
    }
    // Whether request `index` (of the set's sentences) was heard with its words.
    [[nodiscard]] bool heldAt(const Track& track, std::size_t index) const {
        return words(heardPerRequest.at(index)) == words(track.requests().at(index).text);
    }
};

// Each final goes to the request whose speech is nearest its onset (within
// 1.5 s); the others are false finals, on noise when they began within
// a second of a burst, else on silence.
inline Score score(const Track& track, const std::vector<Heard>& heard) {
    Score s;
    const auto& requests = track.requests();
    s.requests = requests.size();
    s.heardPerRequest.assign(requests.size(), "");
    std::vector<std::optional<double>> lastArrival(requests.size());
    for (const auto& h : heard) {
        std::optional<std::size_t> best;
        double bestDistance = 1.5;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const double distance = std::max({0.0, requests[i].start - h.onset, h.onset - requests[i].end});
            if (distance <= bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        if (best) {
            auto& text = s.heardPerRequest[*best];
            text += (text.empty() ? "" : " ") + h.text;
            lastArrival[*best] = std::max(lastArrival[*best].value_or(h.arrived), h.arrived);
            continue;
        }
        const bool onNoise = std::any_of(track.noise().begin(), track.noise().end(), [&](const Span& span) {
            return h.onset > span.start - 1.0 && h.onset < span.end + 1.0;
        });
        (onNoise ? s.falseOnNoise : s.falseOnSilence) += 1;
        s.strays.push_back(h.text);
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto said = words(requests[i].text), got = words(s.heardPerRequest[i]);
        s.wordsSaid += said.size();
        s.edits += editDistance(said, got);
        if (said == got) ++s.held;
        if (lastArrival[i]) s.endToFinal.push_back(*lastArrival[i] - requests[i].end);
    }
    return s;
}

// One line of figures.
inline std::string describe(const std::string& who, const Score& s) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << who << ": held " << s.held << "/" << s.requests << ", a final for " << s.endToFinal.size() << ", WER "
        << s.wer() << ", end to final median " << s.percentile(0.5) << " s, p90 " << s.percentile(0.9)
        << " s, false finals on silence " << s.falseOnSilence << ", on noise " << s.falseOnNoise;
    return out.str();
}

}  // namespace ToviPlatform::Linux::SpokenSet
