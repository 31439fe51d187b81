#include "ToviPlatform/Linux/SphinxSpeech.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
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

struct ModelFiles {
    Files::Path acoustic, language, dictionary;
};

ModelFiles filesOf(const Files::Path& model) {
    return {
        .acoustic = model / "en-us", .language = model / "en-us.lm.bin", .dictionary = model / "cmudict-en-us.dict"};
}

// "en-US", "en_US", "en-us" and "en".
bool servesLocale(std::string locale) {
    std::transform(locale.begin(), locale.end(), locale.begin(),
                   [](unsigned char c) { return c == '_' ? '-' : static_cast<char>(std::tolower(c)); });
    return locale == "en" || locale == "en-us";
}

struct Request {
    std::shared_ptr<JobGate> gate = JobGate::make();
    SpeechRequest callbacks;  // engine's lock for the fields below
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
    Engine(ps_decoder_t* decoder, cmd_ln_t* config) : decoder_(decoder), config_(config) {}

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
                failed = ps_start_utt(decoder_) < 0;
                open = !failed;
                hadSpeech = false;
                lastHypothesis.clear();
            }
            bool selfEnded = false;
            if (!failed && !chunk.empty()) {
                failed = ps_process_raw(decoder_, chunk.data(), chunk.size(), FALSE, FALSE) < 0;
                const bool inSpeech = !failed && ps_get_in_speech(decoder_) != 0;
                hadSpeech = hadSpeech || inSpeech;
                selfEnded = hadSpeech && !inSpeech;
                const char* hypothesis = failed ? nullptr : ps_get_hyp(decoder_, nullptr);
                if (hypothesis && *hypothesis && lastHypothesis != hypothesis && !selfEnded && !ended) {
                    lastHypothesis = hypothesis;
                    if (request->callbacks.reportsPartialResults)
                        tell(request, SpeechResult{.text = lastHypothesis, .isFinal = false});
                }
            }
            if (!failed && !selfEnded && !ended) continue;
            std::string text;
            if (open) {
                failed = ps_end_utt(decoder_) < 0 || failed;
                open = false;
                if (const char* hypothesis = failed ? nullptr : ps_get_hyp(decoder_, nullptr)) text = hypothesis;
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
        ps_free(decoder_);
        cmd_ln_free_r(config_);
    }

private:
    void tell(const std::shared_ptr<Request>& request, const SpeechResult& result) {
        auto pass = request->gate->enter();
        if (pass && request->callbacks.onResult) request->callbacks.onResult(result);
    }
    void fail(const std::shared_ptr<Request>& request, const std::string& why) {
        auto pass = request->gate->enter();
        if (pass && request->callbacks.onError) request->callbacks.onError(why);
    }

    ps_decoder_t* decoder_;
    cmd_ln_t* config_;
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
        std::vector<std::string> words{"-hmm",
                                       files.acoustic.string(),
                                       "-lm",
                                       files.language.string(),
                                       "-dict",
                                       files.dictionary.string(),
                                       "-logfn",
                                       "/dev/null",
                                       "-vad_postspeech",
                                       silenceFrames};
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        std::lock_guard guard(loading_);  // the library's log setting is global
        cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
        if (!config) return nullptr;
        ps_decoder_t* decoder = ps_init(config);
        if (!decoder) {
            cmd_ln_free_r(config);
            return nullptr;
        }
        return std::make_shared<SphinxRecognizer>(localeIdentifier, std::make_shared<Engine>(decoder, config));
    }

private:
    Files::Path model_;
    std::mutex loading_;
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
