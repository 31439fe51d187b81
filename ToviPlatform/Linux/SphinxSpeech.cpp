#include "ToviPlatform/Linux/SphinxSpeech.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Threads.h"

namespace ToviPlatform::Linux {
namespace {

// Samples the decoder takes at a time (0.1 s; the rest once the audio has
// ended), however the audio arrives, so the same audio is heard the same way.
constexpr std::size_t stepFrames = 1600;
// Frames (10 ms) of silence after speech that end an utterance by itself.
// The mean of the features is followed as audio comes (the model's own
// setting, over whole utterances, does not fit audio heard live).
constexpr const char* silenceFrames = "60";
constexpr const char* failedSentence = "Speech recognition stopped working on this machine.";
// The command phrases are searched beside the language model by a second
// decoder, against a loop of the language's commonest words that stands
// for any other speech. A phrase wins the final when that decoder chose it
// and the general model heard no more words than it has, or two for a
// phrase of one word, in its final or any guess before it (measured on
// the project's spoken set: with 25 filler words, or one word more for
// longer phrases, ordinary requests came through as commands). A final
// of the general model's that is a phrase itself stays ("stop" is not
// made "stop that").
constexpr std::size_t fillerWords = 100;
constexpr std::size_t oneWordPhraseHeardAs = 2;
constexpr const char* phraseSearch = "phrases";
// The phrase decoder's word insertion penalty, lower than the model's
// 0.65, so a run of filler words explains other speech better than a
// phrase does. Measured offline on espeak-ng clips in three voices at
// three speeds, with and without a quiet room's floor: of 146 commands
// 75 were heard and of 258 other requests 16 taken for a command with the
// model's own penalty; 77 and 12 with this one and a general final that
// is a phrase kept.
constexpr const char* phraseWordPenalty = "0.2";
// A phrase chosen is also measured against a loop of the model's phones
// over the same frames: per frame, the phrase decoder's acoustic score
// less the loop's, over the phrase's own frames and over the whole
// utterance (the loop, free to say anything, mostly scores better). A
// phrase that fits that closely on both is the final when the general
// model heard up to two words more than the word rule allows; more than
// that is a longer request, however well a phrase fits part of it ("write
// an email to john about the meeting" fitted "brighter" closely). Chosen
// on espeak-ng clips of 40 commands and 30 short other requests in four
// voices at two speeds, with and without a quiet room's floor: of 640
// commands 294 were heard and 39 of 480 other requests taken for a command
// by the word rule alone; 331 and 39 with the loop's word as well. A low
// fit does not tell a wrong phrase from a right one, so it vetoes nothing.
constexpr double phraseFitVouches = -25, utteranceFitVouches = -12;
constexpr std::size_t wordsMoreVouched = 2;
// A contextual word the language model lacks comes in at ten times the
// chance of a word drawn at random from the model's own. Measured offline
// on espeak-ng clips of requests naming Mousepad in 20 voices at up to
// three speeds: the name was heard in 41 of 92 at once the chance, 76 at
// ten times it, and in none of 42 other requests at either.
constexpr float favouredWeight = 10;

struct ModelFiles {
    Files::Path acoustic, language, dictionary, phones;
};

ModelFiles filesOf(const Files::Path& model) {
    return {.acoustic = model / "en-us",
            .language = model / "en-us.lm.bin",
            .dictionary = model / "cmudict-en-us.dict",
            .phones = model / "en-us-phone.lm.bin"};
}

// "en-US", "en_US", "en-us" and "en".
bool servesLocale(std::string locale) {
    std::transform(locale.begin(), locale.end(), locale.begin(),
                   [](unsigned char c) { return c == '_' ? '-' : static_cast<char>(std::tolower(c)); });
    return locale == "en" || locale == "en-us";
}

std::vector<std::string> spaced(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// How the dictionary says `word` (its first pronunciation), if it knows it.
std::optional<std::string> pronunciation(ps_decoder_t* decoder, const std::string& word) {
    char* phones = ps_lookup_word(decoder, word.c_str());
    if (!phones) return std::nullopt;
    std::string out = phones;
    ckd_free(phones);
    return out;
}

// The phrase's words in lower case, or none unless each is made of letters
// alone and known to the decoder's dictionary.
std::optional<std::vector<std::string>> phraseWords(ps_decoder_t* decoder, const std::string& phrase) {
    std::vector<std::string> words;
    std::string word;
    for (char c : phrase + " ") {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) && u < 0x80) {
            word.push_back(static_cast<char>(std::tolower(u)));
        } else if (c == ' ') {
            if (!word.empty()) words.push_back(std::exchange(word, {}));
        } else {
            return std::nullopt;
        }
    }
    if (words.empty()) return std::nullopt;
    for (const auto& w : words)
        if (!pronunciation(decoder, w)) return std::nullopt;
    return words;
}

// The language model's `count` likeliest words, leaving out `except` and
// any word said as one of them is ("know" would hide "no").
std::vector<std::string> commonestWords(ps_decoder_t* decoder, const std::set<std::string>& except, std::size_t count) {
    ngram_model_t* model = ps_get_lm(decoder, "_default");
    if (!model) return {};
    std::set<std::string> said;
    for (const auto& w : except)
        if (auto phones = pronunciation(decoder, w)) said.insert(std::move(*phones));
    std::multimap<std::int32_t, std::string, std::greater<>> ranked;
    const std::int32_t unigrams = ngram_model_get_counts(model)[0];
    for (std::int32_t id = 0; id < unigrams; ++id) {
        const char* word = ngram_word(model, id);
        if (!word) continue;
        std::string w = word;
        if (except.contains(w) || !phraseWords(decoder, w)) continue;
        if (const auto phones = pronunciation(decoder, w); !phones || said.contains(*phones)) continue;
        ranked.emplace(ngram_score(model, word, nullptr), std::move(w));
    }
    std::vector<std::string> out;
    for (auto it = ranked.begin(); it != ranked.end() && out.size() < count; ++it) out.push_back(it->second);
    return out;
}

// A decoder with `arguments` (its config kept in `config`); none when the
// model cannot be loaded. The library's log file is global and replaced by
// each load: one load at a time in the process.
ps_decoder_t* makeDecoder(std::vector<std::string> arguments, cmd_ln_t*& config) {
    static std::mutex loading;
    std::lock_guard guard(loading);
    std::vector<char*> argv;
    for (auto& word : arguments) argv.push_back(word.data());
    config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
    if (!config) return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        config = nullptr;
    }
    return decoder;
}

// A stretch of a decoder's best path: its frames and acoustic score, and
// whether it is a word of the dictionary (not silence, a filler or a phone).
struct Segment {
    int first = 0, last = 0;
    std::int32_t acoustic = 0;
    bool word = false;
};

std::vector<Segment> segmentsOf(ps_decoder_t* decoder) {
    std::vector<Segment> out;
    for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
        Segment s;
        ps_seg_frames(seg, &s.first, &s.last);
        int32 language = 0, backoff = 0;
        (void)ps_seg_prob(seg, &s.acoustic, &language, &backoff);
        const char* word = ps_seg_word(seg);
        s.word = word && std::islower(static_cast<unsigned char>(*word));
        out.push_back(s);
    }
    return out;
}

// How well a phrase's path fits the audio against a phone loop's over the
// same frames: per frame, its acoustic score less the loop's (below 0 when
// the loop explains those frames better; the nearer 0, the better the fit).
struct PhraseFit {
    double phrase = 0;     // over the phrase's own frames
    double utterance = 0;  // over the whole utterance
};

std::optional<PhraseFit> fitOf(const std::vector<Segment>& path, const std::vector<Segment>& loop, int frames) {
    int first = std::numeric_limits<int>::max(), last = -1;
    double phrase = 0, whole = 0, loopOverPhrase = 0, loopWhole = 0;
    for (const auto& s : path) {
        whole += s.acoustic;
        if (!s.word) continue;
        first = std::min(first, s.first);
        last = std::max(last, s.last);
        phrase += s.acoustic;
    }
    if (last < first || frames <= 0) return std::nullopt;
    for (const auto& s : loop) {
        loopWhole += s.acoustic;
        const int overlap = std::min(last, s.last) - std::max(first, s.first) + 1;
        if (overlap > 0 && s.last >= s.first) loopOverPhrase += double(s.acoustic) * overlap / (s.last - s.first + 1);
    }
    return PhraseFit{.phrase = (phrase - loopOverPhrase) / (last - first + 1),
                     .utterance = (whole - loopWhole) / frames};
}

// A loop of the model's context-independent phones, free to say anything,
// which a phrase's score is measured against. Made at its first utterance;
// without its arguments or its model it hears nothing.
class PhoneLoop {
public:
    explicit PhoneLoop(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    ~PhoneLoop() { release(); }
    PhoneLoop(const PhoneLoop&) = delete;
    PhoneLoop& operator=(const PhoneLoop&) = delete;

    void start() {
        close();
        if (!decoder_ && !failed_ && !arguments_.empty()) {
            decoder_ = makeDecoder(arguments_, config_);
            failed_ = !decoder_;
        }
        open_ = decoder_ && ps_start_utt(decoder_) >= 0;
    }
    void hear(const std::int16_t* samples, std::size_t frames) {
        if (open_ && ps_process_raw(decoder_, samples, frames, FALSE, FALSE) < 0) close();
    }
    void close() {
        if (open_) (void)ps_end_utt(decoder_);
        open_ = false;
    }
    // The utterance's best path, when the loop heard all of it.
    std::optional<std::vector<Segment>> end() {
        if (!open_) return std::nullopt;
        open_ = false;
        if (ps_end_utt(decoder_) < 0) return std::nullopt;
        return segmentsOf(decoder_);
    }
    void release() {
        close();
        if (decoder_) {
            // The all-phone search keeps its last path until the next one
            // and ps_free leaves it: an empty utterance's path takes its place.
            if (ps_start_utt(decoder_) >= 0 && ps_end_utt(decoder_) >= 0)
                if (ps_seg_t* seg = ps_seg_iter(decoder_)) ps_seg_free(seg);
            ps_free(decoder_);
        }
        if (config_) cmd_ln_free_r(config_);
        decoder_ = nullptr;
        config_ = nullptr;
    }

private:
    const std::vector<std::string> arguments_;
    cmd_ln_t* config_ = nullptr;
    ps_decoder_t* decoder_ = nullptr;
    bool failed_ = false;
    bool open_ = false;
};

// The phrase the phrase decoder chose, and how it fits the audio when the
// phone loop heard it too.
struct PhraseHeard {
    std::string text;
    std::optional<PhraseFit> fit;
};

struct Request {
    std::shared_ptr<JobGate> gate = JobGate::make();
    SpeechRequest callbacks;
    std::size_t heard = 0;  // frames the decoder took; its thread's alone
    // The engine's lock for the fields below.
    std::deque<std::int16_t> pending;
    bool audioEnded = false;
    bool cancelled = false;
    bool done = false;
};

// The decoder and the requests waiting for it, shared by the recogniser,
// its tasks (weakly) and its thread, which alone touches the decoder and
// frees it when it ends.
class Engine {
public:
    // `phraseArguments`: the phrase decoder's settings, without a language
    // model; `loopArguments`: the phone loop's, none without its model.
    Engine(ps_decoder_t* decoder, cmd_ln_t* config, std::vector<std::string> phraseArguments,
           std::vector<std::string> loopArguments)
        : decoder_(decoder),
          config_(config),
          phraseArguments_(std::move(phraseArguments)),
          loop_(std::move(loopArguments)) {}

    void enqueue(const std::shared_ptr<Request>& request) {
        std::lock_guard guard(lock_);
        queue_.push_back(request);
        wake_.notify_all();
    }
    void append(const std::shared_ptr<Request>& request, const std::int16_t* samples, std::size_t frames) {
        std::lock_guard guard(lock_);
        if (request->audioEnded || request->done || request->cancelled) return;
        request->pending.insert(request->pending.end(), samples, samples + frames);
        wake_.notify_all();
    }
    void endAudio(const std::shared_ptr<Request>& request) {
        std::lock_guard guard(lock_);
        request->audioEnded = true;
        wake_.notify_all();
    }
    void cancel(const std::shared_ptr<Request>& request) {
        {
            std::lock_guard guard(lock_);
            request->cancelled = true;
            request->pending.clear();
            wake_.notify_all();
        }
        request->gate->close();
    }
    void shutdown() {
        std::lock_guard guard(lock_);
        stopping_ = true;
        wake_.notify_all();
    }

    // The recogniser's thread.
    void run() {
        bool open = false, hadSpeech = false;
        std::string lastHypothesis;
        std::size_t mostWords = 0;  // in any guess of the general model's this utterance
        std::vector<std::int16_t> chunk;
        for (;;) {
            std::shared_ptr<Request> request;
            bool ended = false;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] {
                    if (stopping_) return true;
                    if (queue_.empty()) return false;
                    const auto& head = *queue_.front();
                    return head.cancelled || head.pending.size() >= stepFrames || head.audioEnded;
                });
                if (stopping_) break;
                request = queue_.front();
                if (request->cancelled) {
                    queue_.pop_front();
                    if (open) (void)ps_end_utt(decoder_);
                    open = false;
                    (void)endPhrases();
                    continue;
                }
                const std::size_t take = std::min(request->pending.size(), stepFrames);
                chunk.assign(request->pending.begin(), request->pending.begin() + static_cast<std::ptrdiff_t>(take));
                request->pending.erase(request->pending.begin(),
                                       request->pending.begin() + static_cast<std::ptrdiff_t>(take));
                ended = request->audioEnded && request->pending.empty();
            }
            bool failed = false;
            if (!open) {
                favour(request->callbacks.contextualStrings);
                failed = ps_start_utt(decoder_) < 0;
                open = !failed;
                hadSpeech = false;
                lastHypothesis.clear();
                mostWords = 0;
                phrasesOpen_ = open && startPhrases(request->callbacks.commandPhrases);
            }
            bool selfEnded = false;
            if (!failed && !chunk.empty()) {
                request->heard += chunk.size();
                failed = ps_process_raw(decoder_, chunk.data(), chunk.size(), FALSE, FALSE) < 0;
                if (phrasesOpen_ && ps_process_raw(phrases_, chunk.data(), chunk.size(), FALSE, FALSE) < 0)
                    closePhrases();
                if (phrasesOpen_) loop_.hear(chunk.data(), chunk.size());
                const bool inSpeech = !failed && ps_get_in_speech(decoder_) != 0;
                hadSpeech = hadSpeech || inSpeech;
                selfEnded = hadSpeech && !inSpeech;
                const char* hypothesis = failed ? nullptr : ps_get_hyp(decoder_, nullptr);
                if (hypothesis && *hypothesis && lastHypothesis != hypothesis && !selfEnded && !ended) {
                    lastHypothesis = hypothesis;
                    mostWords = std::max(mostWords, spaced(lastHypothesis).size());
                    if (request->callbacks.reportsPartialResults)
                        tell(request, SpeechResult{.text = lastHypothesis, .isFinal = false});
                }
                told(request);
            }
            if (!failed && !selfEnded && !ended) continue;
            std::string text;
            if (open) {
                failed = ps_end_utt(decoder_) < 0 || failed;
                open = false;
                if (const char* hypothesis = failed ? nullptr : ps_get_hyp(decoder_, nullptr)) text = hypothesis;
                mostWords = std::max(mostWords, spaced(text).size());
                auto phrase = endPhrases();
                if (phrase && !failed && !phraseSet_.contains(text) && taken(*phrase, mostWords))
                    text = std::move(phrase->text);
            }
            {
                std::lock_guard guard(lock_);
                request->done = true;
                request->pending.clear();
                if (!queue_.empty() && queue_.front() == request) queue_.pop_front();
            }
            if (failed)
                fail(request, failedSentence);
            else
                tell(request, SpeechResult{.text = std::move(text), .isFinal = true});
        }
        if (open) (void)ps_end_utt(decoder_);
        (void)endPhrases();
        if (phrases_) ps_free(phrases_);
        if (phraseConfig_) cmd_ln_free_r(phraseConfig_);
        loop_.release();
        ps_free(decoder_);
        cmd_ln_free_r(config_);
    }

private:
    // The request's contextual words (the apps' names among them) that the
    // dictionary can say but the language model gives no chance ("mousepad"):
    // added to the model before an utterance opens, so the general model
    // can hear them at all. Words the
    // dictionary lacks stay unheard; a word once added stays for the
    // decoder's life.
    void favour(const std::vector<std::string>& strings) {
        if (strings == favouredFor_) return;
        favouredFor_ = strings;
        ngram_model_t* model = ps_get_lm(decoder_, "_default");
        if (!model) return;
        bool added = false;
        for (const auto& text : strings)
            for (const auto& w : phraseWords(decoder_, text).value_or(std::vector<std::string>{}))
                if (!favoured_.contains(w) && ngram_score(model, w.c_str(), nullptr) <= ngram_zero(model) &&
                    ngram_model_add_word(model, w.c_str(), favouredWeight) >= 0) {
                    favoured_.insert(w);
                    added = true;
                }
        // Searched anew (the old search goes; the new one holds the model
        // too), between utterances, as the library allows it.
        if (added && ps_set_lm(decoder_, "_default", model) >= 0) (void)ps_set_search(decoder_, "_default");
    }
    // Opens the phrase decoder's utterance for a request's phrases (the
    // grammar made again when they change); false when there are none it
    // can search.
    bool startPhrases(const std::vector<std::string>& phrases) {
        if (phrases != grammarFor_) {
            grammarFor_ = phrases;
            grammarReady_ = makeGrammar(phrases);
        }
        if (!grammarReady_) return false;
        if (ps_start_utt(phrases_) < 0) return false;
        loop_.start();
        return true;
    }
    bool makeGrammar(const std::vector<std::string>& phrases) {
        std::vector<std::string> kept;
        std::set<std::string> words;
        for (const auto& phrase : phrases) {
            const auto found = phraseWords(decoder_, phrase);
            if (!found) continue;
            std::string joined;
            for (const auto& w : *found) joined += (joined.empty() ? "" : " ") + w;
            if (std::find(kept.begin(), kept.end(), joined) != kept.end()) continue;
            kept.push_back(joined);
            words.insert(found->begin(), found->end());
        }
        phraseSet_ = std::set<std::string>(kept.begin(), kept.end());
        if (kept.empty()) return false;
        const auto filler = commonestWords(decoder_, words, fillerWords);
        if (filler.empty()) return false;
        if (!phrases_ && !phrasesFailed_) phrases_ = makeDecoder(phraseArguments_, phraseConfig_);
        phrasesFailed_ = !phrases_;
        if (!phrases_) return false;
        fsg_model_t* grammar = phraseGrammar(kept, filler);
        const bool set = ps_set_fsg(phrases_, phraseSearch, grammar) >= 0 && ps_set_search(phrases_, phraseSearch) >= 0;
        fsg_model_free(grammar);
        return set;
    }
    // Either one of the phrases or one filler word after another: half
    // the chance each way, the phrases alike, the filler words alike.
    fsg_model_t* phraseGrammar(const std::vector<std::string>& phrases, const std::vector<std::string>& filler) {
        logmath_t* math = ps_get_logmath(phrases_);
        const auto weight = static_cast<float32>(cmd_ln_float32_r(phraseConfig_, "-lw"));
        const auto logp = [&](double p) { return static_cast<int32>(logmath_log(math, p) * weight); };
        constexpr int32 start = 0, final = 1, loop = 2, afterFiller = 3;
        int32 states = 4;
        for (const auto& phrase : phrases) states += static_cast<int32>(spaced(phrase).size()) - 1;
        fsg_model_t* fsg = fsg_model_init(phraseSearch, math, weight, states);
        fsg->start_state = start;
        fsg->final_state = final;
        int32 next = afterFiller + 1;
        for (const auto& phrase : phrases) {
            const auto words = spaced(phrase);
            int32 from = start;
            for (std::size_t i = 0; i < words.size(); ++i) {
                const int32 to = i + 1 == words.size() ? final : next++;
                const double p = i == 0 ? 0.5 / static_cast<double>(phrases.size()) : 1.0;
                fsg_model_trans_add(fsg, from, to, logp(p), fsg_model_word_add(fsg, words[i].c_str()));
                from = to;
            }
        }
        (void)fsg_model_null_trans_add(fsg, start, loop, logp(0.5));
        for (const auto& word : filler)
            fsg_model_trans_add(fsg, loop, afterFiller, logp(1.0 / static_cast<double>(filler.size())),
                                fsg_model_word_add(fsg, word.c_str()));
        (void)fsg_model_null_trans_add(fsg, afterFiller, loop, 0);
        (void)fsg_model_null_trans_add(fsg, afterFiller, final, 0);
        return fsg;
    }
    void closePhrases() {
        if (phrasesOpen_) (void)ps_end_utt(phrases_);
        phrasesOpen_ = false;
        loop_.close();
    }
    // Ends the phrase decoder's utterance: the phrase it chose, if it chose one.
    std::optional<PhraseHeard> endPhrases() {
        if (!phrasesOpen_) return std::nullopt;
        phrasesOpen_ = false;
        const auto loop = loop_.end();
        if (ps_end_utt(phrases_) < 0) return std::nullopt;
        const char* hypothesis = ps_get_hyp(phrases_, nullptr);
        if (!hypothesis || !phraseSet_.contains(hypothesis)) return std::nullopt;
        PhraseHeard heard{.text = hypothesis};
        if (loop) heard.fit = fitOf(segmentsOf(phrases_), *loop, ps_get_n_frames(phrases_));
        return heard;
    }
    // Whether the phrase is the final, the general model having heard
    // `words` at most: when that leaves room for the phrase being all that
    // was said, or the phone loop vouches for it.
    static bool taken(const PhraseHeard& heard, std::size_t words) {
        const std::size_t allowed = std::max(spaced(heard.text).size(), oneWordPhraseHeardAs);
        if (words <= allowed) return true;
        return words <= allowed + wordsMoreVouched && heard.fit && heard.fit->phrase >= phraseFitVouches &&
               heard.fit->utterance >= utteranceFitVouches;
    }

    void tell(const std::shared_ptr<Request>& request, const SpeechResult& result) {
        auto pass = request->gate->enter();
        if (pass && request->callbacks.onResult) request->callbacks.onResult(result);
    }
    // How far the decoder has heard the request.
    void told(const std::shared_ptr<Request>& request) {
        auto pass = request->gate->enter();
        if (pass && request->callbacks.onHeard) request->callbacks.onHeard(request->heard);
    }
    void fail(const std::shared_ptr<Request>& request, const std::string& why) {
        auto pass = request->gate->enter();
        if (pass && request->callbacks.onError) request->callbacks.onError(why);
    }

    ps_decoder_t* decoder_;
    cmd_ln_t* config_;
    // The phrase decoder and its grammar: the recogniser's thread's alone.
    const std::vector<std::string> phraseArguments_;
    cmd_ln_t* phraseConfig_ = nullptr;
    ps_decoder_t* phrases_ = nullptr;
    bool phrasesFailed_ = false;
    std::vector<std::string> grammarFor_;
    // The contextual words last favoured, and the words added for them.
    std::vector<std::string> favouredFor_;
    std::set<std::string> favoured_;
    std::set<std::string> phraseSet_;
    bool grammarReady_ = false;
    bool phrasesOpen_ = false;
    PhoneLoop loop_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Request>> queue_;
    bool stopping_ = false;
};

class SphinxTask : public SpeechTask {
public:
    SphinxTask(std::weak_ptr<Engine> engine, std::shared_ptr<Request> request)
        : engine_(std::move(engine)), request_(std::move(request)) {}
    ~SphinxTask() override { cancel(); }
    void append(const std::int16_t* samples, std::size_t frames) override {
        if (!samples || frames == 0) return;
        if (auto engine = engine_.lock()) engine->append(request_, samples, frames);
    }
    void endAudio() override {
        if (auto engine = engine_.lock()) engine->endAudio(request_);
    }
    void cancel() override {
        if (auto engine = engine_.lock())
            engine->cancel(request_);
        else
            request_->gate->close();
    }

private:
    std::weak_ptr<Engine> engine_;
    std::shared_ptr<Request> request_;
};

class SphinxRecognizer : public SpeechRecognizer {
public:
    SphinxRecognizer(std::string locale, std::shared_ptr<Engine> engine)
        : locale_(std::move(locale)), engine_(std::move(engine)) {
        thread_.start([engine = engine_] { engine->run(); });
    }
    ~SphinxRecognizer() override {
        engine_->shutdown();
        thread_.join();
    }
    std::string localeIdentifier() const override { return locale_; }
    bool supportsOnDeviceRecognition() const override { return true; }
    bool tellsHeard() const override { return true; }
    std::unique_ptr<SpeechTask> start(SpeechRequest request) override {
        auto shared = std::make_shared<Request>();
        shared->callbacks = std::move(request);
        engine_->enqueue(shared);
        return std::make_unique<SphinxTask>(engine_, shared);
    }

private:
    std::string locale_;
    std::shared_ptr<Engine> engine_;
    ThreadGroup thread_{"tovi.speech"};
};

class SphinxRecognition : public SpeechRecognition {
public:
    explicit SphinxRecognition(Files::Path model) : model_(std::move(model)) {}
    AuthorizationStatus authorizationStatus() override { return AuthorizationStatus::authorized; }
    void requestAuthorization(std::function<void(AuthorizationStatus)> completion) override {
        if (completion) completion(AuthorizationStatus::authorized);
    }
    std::shared_ptr<SpeechRecognizer> recognizer(const std::string& localeIdentifier) override {
        if (!servesLocale(localeIdentifier) || speechModelMissing(model_)) return nullptr;
        const auto files = filesOf(model_);
        std::vector<std::string> common{
            "-hmm",      files.acoustic.string(), "-dict",      files.dictionary.string(), "-logfn",
            "/dev/null", "-vad_postspeech",       silenceFrames};
        auto general = common;
        general.insert(general.end(), {"-lm", files.language.string()});
        auto phrases = common;
        phrases.insert(phrases.end(), {"-wip", phraseWordPenalty});
        std::vector<std::string> loop;
        if (std::error_code error; std::filesystem::exists(files.phones, error)) {
            loop = common;
            loop.insert(loop.end(), {"-allphone", files.phones.string(), "-allphone_ci", "yes"});
        }
        cmd_ln_t* config = nullptr;
        ps_decoder_t* decoder = makeDecoder(general, config);
        if (!decoder) return nullptr;
        return std::make_shared<SphinxRecognizer>(
            localeIdentifier, std::make_shared<Engine>(decoder, config, std::move(phrases), std::move(loop)));
    }

private:
    Files::Path model_;
};

}  // namespace

Files::Path defaultSpeechModel() { return "/usr/share/pocketsphinx/model/en-us"; }

std::shared_ptr<SpeechRecognition> makeSpeechRecognition(Files::Path model) {
    return std::make_shared<SphinxRecognition>(std::move(model));
}

std::optional<std::string> speechModelMissing(const Files::Path& model) {
    const auto files = filesOf(model);
    for (const auto& path : {files.acoustic / "mdef", files.language, files.dictionary}) {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            return "no speech model at " + path.string() + " (the pocketsphinx-en-us package)";
    }
    return std::nullopt;
}

}  // namespace ToviPlatform::Linux
