// The recogniser over the simulated speech service: scripted transcripts,
// failures and hangs, on a manual clock.
#include <gtest/gtest.h>

#include <future>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/ManualClock.h"
#include "ToviVoice/Recognition/LegacyRecognizer.h"

namespace ToviVoice {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// RecognizedSegment; inside the unnamed namespace below it would not be found, and a failed
// comparison would not print the fields.
void PrintTo(const RecognizedSegment& s, std::ostream* out) {
    *out << "{\"" << s.text << "\" " << s.start << "…" << s.end << (s.isFinal ? " final" : " partial") << " session "
         << s.session << "}";
}

namespace {

using ToviSim::SimSpeechPartial;
using ToviSim::SimSpeechScript;

// `seconds` of speech-format audio (a quiet tone; the service only counts it).
PCMBuffer audio(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest frame, so a product that lands a hair below
    // a whole number does not lose one: 0.25 s gives 4000 frames.
    const auto frames = static_cast<std::size_t>(seconds * 16000 + 0.5);
    PCMBuffer buffer(LegacyRecognizer::format(), frames);
    buffer.setFrameLength(frames);
    for (std::size_t i = 0; i < frames; ++i) buffer.int16Channel(0)[i] = static_cast<std::int16_t>(i % 64);
    return buffer;
}

// A recogniser over the simulated desktop, with what it tells gathered in two lists. It is made
// but neither prepared nor started, so a test can script the service and set words first.
class LegacyRecognizerTest : public ::testing::Test {
protected:
    explicit LegacyRecognizerTest(ToviSim::PermissionsSpec permissions = {})
        // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
        : sim(clock, ToviSim::Scene()), scoped(sim.desktop()) {
        sim.setPermissions(permissions);
        // The manual clock serves as both clock and sleeper, so a timed wait ends by its limit
        // only when a test advances it.
        recognizer = LegacyRecognizer::make("en-US", clock, clock);
        // Segments may come on the recogniser's own threads while the test reads the list, hence
        // the lock here and in heard().
        recognizer->setOnSegment([this](const RecognizedSegment& segment) {
            std::lock_guard guard(lock);
            segments.push_back(segment);
        });
        recognizer->setOnFailure([this](const std::string& why) {
            std::lock_guard guard(lock);
            failures.push_back(why);
        });
    }
    // Stopping here, in the destructor's body, comes while the lock and both lists still exist; as
    // members declared after the recogniser they are destroyed before it. It also means a test
    // must not leave the pointer empty.
    ~LegacyRecognizerTest() override { recognizer->stop(); }

    // The flush lets the service deal with this buffer before the next is given, so a partial's
    // end time is that of the audio appended so far.
    void feed(double seconds, double at) {
        recognizer->append(audio(seconds), at);
        sim.flushSpeech();
    }
    // The flush comes before the lock because the callbacks take the same lock: held across a
    // flush that waits for them, it would keep them from finishing.
    std::vector<RecognizedSegment> heard() {
        sim.flushSpeech();
        std::lock_guard guard(lock);
        return segments;
    }
    std::vector<std::string> failed() {
        sim.flushSpeech();
        std::lock_guard guard(lock);
        return failures;
    }

    // The order of these members matters: the simulation is built on the clock and the scope on
    // the simulation's desktop, and the recogniser keeps references to the clock, so the clock
    // comes first and is destroyed last.
    ToviTesting::ManualClock clock;
    ToviSim::SimDesktop sim;
    ToviPlatform::ScopedDesktop scoped;
    std::shared_ptr<LegacyRecognizer> recognizer;
    std::mutex lock;
    std::vector<RecognizedSegment> segments;
    std::vector<std::string> failures;
};

// The defaulted comparison takes in every field, the session among them, so the whole-segment
// comparisons in later tests also check which request the words came from.
TEST(RecognizedSegment, TheSessionTellsApartOtherwiseEqualSegments) {
    const RecognizedSegment a{.text = "open", .start = 1, .end = 2, .isFinal = true, .session = 1};
    RecognizedSegment b = a;
    EXPECT_EQ(a, b);
    b.session = 2;
    EXPECT_NE(a, b);
}

TEST(LegacyRecognizerStart, AuthorisesFirstThenOpensRequestOne) {
    using ToviPlatform::AuthorizationStatus;
    // Each row is a state of the permission and the service, with the sentence start() must throw
    // or none. The denied and restricted rows would grant a prompt, so asking again in those
    // states would show up as a start that did not fail.
    const struct {
        const char* name;
        const char* locale;
        AuthorizationStatus status;
        bool grantOnPrompt;
        bool onDevice;
        std::optional<std::string> thrown;
    } cases[] = {
        {"authorised", "en-US", AuthorizationStatus::authorized, false, true, std::nullopt},
        {"asked and granted", "en-US", AuthorizationStatus::notDetermined, true, true, std::nullopt},
        {"asked and refused", "en-US", AuthorizationStatus::notDetermined, false, true, LegacyRecognizer::turnedOff},
        {"denied", "en-US", AuthorizationStatus::denied, true, true, LegacyRecognizer::turnedOff},
        {"restricted", "en-US", AuthorizationStatus::restricted, true, true, LegacyRecognizer::turnedOff},
        {"no recogniser for the locale", "fr-FR", AuthorizationStatus::authorized, true, true,
         "On-device speech is not available for fr-FR."},
        {"not on the device", "en-US", AuthorizationStatus::authorized, true, false,
         "On-device speech is not available for en-US."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own clock, desktop and recogniser, so no permission answer or request
        // count carries over and the first session is 1 each time.
        ToviTesting::ManualClock clock;
        ToviSim::SimDesktop sim(clock, ToviSim::Scene());
        ToviPlatform::ScopedDesktop scoped(sim.desktop());
        sim.setPermissions({.speech = c.status, .grantOnPrompt = c.grantOnPrompt});
        // The one locale offered is en-US, which leaves the fr-FR row without a recogniser; the
        // last row has one that cannot work on the device. Both end in the same sentence, with
        // their own locale in it.
        sim.setSpeechLocales({"en-US"}, c.onDevice);
        auto recognizer = LegacyRecognizer::make(c.locale, clock, clock);
        EXPECT_EQ(recognizer->name(), "SFSpeechRecognizer");
        if (c.thrown) {
            try {
                (void)recognizer->start();
                // Without this a start() that returned normally would pass the row, since the
                // checks on the sentence sit in the handler.
                ADD_FAILURE() << "start() did not throw";
            } catch (const RecognizerError& error) {
                EXPECT_EQ(error.description(), *c.thrown);
            }
            // A refused start leaves nothing behind: no request reached the service and no session
            // is current.
            EXPECT_TRUE(sim.speechRequests().empty());
            EXPECT_EQ(recognizer->currentSession(), 0);
            continue;
        }
        // There was no prepareModel() before this, so start() has to do the authorising and the
        // lookup of the recogniser itself.
        const PCMFormat format = recognizer->start();
        EXPECT_EQ(format, (PCMFormat{.sampleRate = 16000,
                                     .channels = 1,
                                     .sampleType = ToviPlatform::AudioSampleType::int16,
                                     .interleaved = true}));
        EXPECT_EQ(recognizer->currentSession(), 1);
        const auto requests = sim.speechRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].locale, "en-US");
        EXPECT_TRUE(requests[0].requiresOnDeviceRecognition);
        EXPECT_TRUE(requests[0].reportsPartialResults);
        EXPECT_TRUE(requests[0].addsPunctuation);
    }
}

TEST(LegacyRecognizerStart, WithoutTheFacilityTheLocaleIsNotAvailable) {
    ToviTesting::ManualClock clock;
    // With no desktop installed there is no speech service to ask, and that must come out as the
    // same kind of error as a missing locale, not as a crash.
    ToviPlatform::ScopedDesktop scoped(nullptr);
    auto recognizer = LegacyRecognizer::make("en-US", clock, clock);
    EXPECT_THROW(recognizer->prepareModel({}), RecognizerError);
}

TEST_F(LegacyRecognizerTest, PreparingReportsFullProgress) {
    std::vector<double> progress;
    recognizer->prepareModel([&](double p) { progress.push_back(p); });
    // One report of 1.0 and nothing between: the service has no model download to follow.
    // Preparing alone opens no request, so the session stays 0.
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_EQ(recognizer->currentSession(), 0);
}

TEST_F(LegacyRecognizerTest, PartialsCarryTheRequestSoFarAndTheFinalComesAtTheCut) {
    // The partials are placed by seconds of audio received: the first 0.25 s passes the mark at
    // 0.1, and the second buffer brings the total to 0.5 and passes the one at 0.3.
    sim.scriptSpeech({.partials = {{0.1, "open"}, {0.3, "open the"}}, .final = "open the settings"});
    (void)recognizer->start();
    feed(0.25, 10.0);
    feed(0.25, 10.25);
    // Each partial covers the request from its beginning, so the start stays at 10.0 while the end
    // moves with the audio given: 10.0 + 0.25, then 10.25 + 0.25.
    EXPECT_EQ(heard(), (std::vector<RecognizedSegment>{
                           {.text = "open", .start = 10.0, .end = 10.25, .isFinal = false, .session = 1},
                           {.text = "open the", .start = 10.0, .end = 10.5, .isFinal = false, .session = 1}}));
    // The cut answers with the session it closed, not the one it opened. Ending that request's
    // audio is what brings its final result.
    EXPECT_EQ(recognizer->cut({}), 1);
    EXPECT_EQ(recognizer->currentSession(), 2);
    EXPECT_TRUE(recognizer->waitClosed(1, 1.5));  // at once: the clock never moves
    const auto all = heard();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], (RecognizedSegment{
                          .text = "open the settings", .start = 10.0, .end = 10.5, .isFinal = true, .session = 1}));
    EXPECT_TRUE(sim.speechRequests()[0].audioEnded);
}

TEST_F(LegacyRecognizerTest, AnEmptyPartialIsNotReportedAndAnEmptyFinalIs) {
    sim.scriptSpeech({.partials = {{0.05, ""}}, .final = ""});
    (void)recognizer->start();
    feed(0.1, 0);
    // An empty partial would only replace the words so far with nothing, so it is dropped; the
    // empty final below is told because it marks the end of its session.
    EXPECT_TRUE(heard().empty());
    (void)recognizer->cut({});
    EXPECT_EQ(heard(),
              (std::vector<RecognizedSegment>{{.text = "", .start = 0, .end = 0.1, .isFinal = true, .session = 1}}));
}

TEST_F(LegacyRecognizerTest, AFinalOfTheCurrentRequestOpensTheNextAtOnce) {
    // The service ends this request by itself once it has 0.2 s of audio, without a cut.
    sim.scriptSpeech({.final = "hello", .endsAfter = 0.2});
    (void)recognizer->start();
    feed(0.2, 0);
    EXPECT_EQ(recognizer->currentSession(), 2);
    EXPECT_TRUE(recognizer->waitClosed(1, 1));
    feed(0.3, 0.2);
    const auto requests = sim.speechRequests();
    ASSERT_EQ(requests.size(), 2u);
    // Audio given after the end goes to the successor alone. This service does not tell what it
    // has heard, so nothing of the first 0.2 s is handed on and the second request has just its
    // own 0.3 s.
    EXPECT_DOUBLE_EQ(requests[0].audioSeconds, 0.2);
    EXPECT_DOUBLE_EQ(requests[1].audioSeconds, 0.3);
    EXPECT_EQ(
        heard(),
        (std::vector<RecognizedSegment>{{.text = "hello", .start = 0, .end = 0.2, .isFinal = true, .session = 1}}));
}

TEST_F(LegacyRecognizerTest, TheCutReplaysIntoTheNewSessionInOrder) {
    sim.scriptSpeech({.final = "first"});
    sim.scriptSpeech({.partials = {{0.15, "again"}}});
    (void)recognizer->start();
    feed(0.5, 0);
    // The replay repeats audio from inside the first request's half second, with its original
    // capture times. The partial at 0.15 s falls in the second buffer, so it is told when the
    // session reaches 0.4 + 0.1 = 0.5.
    std::vector<TimedBuffer> replay;
    replay.push_back({.buffer = audio(0.1), .at = 0.3});
    replay.push_back({.buffer = audio(0.1), .at = 0.4});
    EXPECT_EQ(recognizer->cut(replay), 1);
    const auto all = heard();
    const auto requests = sim.speechRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_DOUBLE_EQ(requests[1].audioSeconds, 0.2);
    // Replaying must not end the new request's audio: it is the current one and live buffers
    // follow.
    EXPECT_FALSE(requests[1].audioEnded);
    // The new session starts at the first replayed buffer and reaches the end of the last.
    EXPECT_NE(std::find(all.begin(), all.end(),
                        RecognizedSegment{.text = "again", .start = 0.3, .end = 0.5, .isFinal = false, .session = 2}),
              all.end());
}

TEST_F(LegacyRecognizerTest, ACutWithoutACurrentSessionAnswersZero) {
    EXPECT_EQ(recognizer->cut({}), 0);  // not prepared: nothing opens
    EXPECT_EQ(recognizer->currentSession(), 0);
    // The progress callback may be empty. Calling an empty std::function throws, so it has to be
    // tested before it is used.
    recognizer->prepareModel({});
    EXPECT_EQ(recognizer->cut({}), 0);  // prepared: a request opens all the same
    EXPECT_EQ(recognizer->currentSession(), 1);
    // No session 7 was ever opened, so there is nothing to wait for. The clock stands still here,
    // so a wait that did sleep would not return.
    EXPECT_TRUE(recognizer->waitClosed(7, 5));
}

TEST_F(LegacyRecognizerTest, TheVocabularyIsCutToAHundredAndReachesOnlyLaterRequests) {
    std::vector<std::string> words;
    for (int i = 0; i < 150; ++i) words.push_back("word" + std::to_string(i));
    // 150 words are more than vocabularyLimit: word0 to word99 go in and the rest are left off, so
    // the order of the list decides which are kept.
    recognizer->setVocabulary(words);
    (void)recognizer->start();
    // Session 1 is already open and keeps the words it was opened with; the new list takes effect
    // at the next cut.
    recognizer->setVocabulary({"Lanternfly"});
    (void)recognizer->cut({});
    const auto requests = sim.speechRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].contextualStrings, std::vector<std::string>(words.begin(), words.begin() + 100));
    EXPECT_EQ(requests[1].contextualStrings, std::vector<std::string>{"Lanternfly"});
}

TEST_F(LegacyRecognizerTest, CommandPhrasesReachLaterRequestsWhole) {
    std::vector<std::string> phrases;
    for (int i = 0; i < 150; ++i) phrases.push_back("phrase " + std::to_string(i));
    // Unlike the vocabulary, the phrases are not held to a hundred: all 150 arrive. They travel in
    // a field of their own and must not turn up among the contextual words.
    recognizer->setCommandPhrases(phrases);
    (void)recognizer->start();
    recognizer->setCommandPhrases({"stop"});
    (void)recognizer->cut({});
    const auto requests = sim.speechRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].commandPhrases, phrases);
    EXPECT_EQ(requests[1].commandPhrases, std::vector<std::string>{"stop"});
    EXPECT_TRUE(requests[1].contextualStrings.empty());
}

TEST_F(LegacyRecognizerTest, AWaitThatRunsOutCancelsAndForgetsTheRequest) {
    // A request that hangs gives no final at the cut, so the wait for it can end only by its
    // limit, a cue from the test or a stop.
    sim.scriptSpeech({.partials = {{0.1, "open"}}, .hangs = true});
    (void)recognizer->start();
    feed(0.2, 0);
    EXPECT_EQ(recognizer->cut({}), 1);
    auto wait = std::async(std::launch::async, [&] { return recognizer->waitClosed(1, 1.5); });
    // The clock may move only once the waiter sleeps: advanced earlier, it would not count against
    // a limit measured from the start of the wait.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(1.49);
    // A wait of zero only looks whether the answer is there: at 1.49 s of 1.5 it must not be. The
    // last 0.01 s then reaches the limit.
    EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.01);
    ASSERT_TRUE(ToviTesting::settles(wait));
    EXPECT_FALSE(wait.get());
    // Running out cancels the closed request alone; the one the cut opened goes on.
    EXPECT_TRUE(sim.speechRequests()[0].cancelled);
    EXPECT_FALSE(sim.speechRequests()[1].cancelled);
    // Forgotten: a late final is not told, and a wait now answers at once.
    sim.cueSpeechResult(0, {.text = "open it", .isFinal = true});
    // The same wait that just answered false now answers true, because an unknown session counts
    // as closed. The one segment left is the partial told before the cut.
    EXPECT_TRUE(recognizer->waitClosed(1, 1));
    EXPECT_EQ(heard().size(), 1u);
}

TEST_F(LegacyRecognizerTest, AFinalWhileWaitingAnswersTrue) {
    sim.scriptSpeech({.hangs = true});
    (void)recognizer->start();
    feed(0.1, 0);
    (void)recognizer->cut({});
    auto wait = std::async(std::launch::async, [&] { return recognizer->waitClosed(1, 3); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    // The simulation counts requests from 0 and the recogniser counts sessions from 1, so request
    // 0 is session 1. The clock has not moved, so this final alone ends the wait.
    sim.cueSpeechResult(0, {.text = "done", .isFinal = true});
    ASSERT_TRUE(ToviTesting::settles(wait));
    EXPECT_TRUE(wait.get());
    EXPECT_FALSE(sim.speechRequests()[0].cancelled);
}

TEST_F(LegacyRecognizerTest, StopEndsEveryWaitFalseAndCancelsEveryRequest) {
    sim.scriptSpeech({.hangs = true});
    sim.scriptSpeech({.hangs = true});
    (void)recognizer->start();
    feed(0.1, 0);
    (void)recognizer->cut({});
    // The limit is far off and the clock stands still, so an answer can come only from stop().
    auto wait = std::async(std::launch::async, [&] { return recognizer->waitClosed(1, 30); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    recognizer->stop();
    ASSERT_TRUE(ToviTesting::settles(wait));
    EXPECT_FALSE(wait.get());
    EXPECT_EQ(recognizer->currentSession(), 0);
    // Both are covered: the request already cut and waiting for its final, and the current one.
    for (const auto& request : sim.speechRequests()) EXPECT_TRUE(request.cancelled);
    feed(0.1, 1);  // no request: dropped
    EXPECT_EQ(sim.speechRequests().size(), 2u);
    // Still prepared: start opens the next id without asking again.
    (void)recognizer->start();
    // Sessions 1 and 2 were used before the stop. The count goes on from there, so a late
    // reference to an old session cannot mean a new one.
    EXPECT_EQ(recognizer->currentSession(), 3);
}

TEST_F(LegacyRecognizerTest, AnErrorOfTheCurrentRequestIsReportedAndNothingReopens) {
    sim.scriptSpeech({.partials = {{0.1, "open"}}, .error = "The speech service failed.", .endsAfter = 0.2});
    (void)recognizer->start();
    feed(0.3, 0);
    // An error differs from a final of the current request: the owner is told, the session becomes
    // 0 and no second request opens.
    EXPECT_EQ(failed(), std::vector<std::string>{"The speech service failed."});
    EXPECT_EQ(recognizer->currentSession(), 0);
    EXPECT_EQ(sim.speechRequests().size(), 1u);
    // The failed request counts as closed, so a caller already about to wait for its last words is
    // not held up.
    EXPECT_TRUE(recognizer->waitClosed(1, 1));
    feed(0.1, 0.3);
    EXPECT_EQ(failed().size(), 1u);
}

TEST_F(LegacyRecognizerTest, AnErrorOfACutRequestClosesItAndRecognitionGoesOn) {
    // With no point set for it, the error comes when the cut ends the audio. By then session 2 is
    // current, so the error just closes session 1 and onFailure stays silent.
    sim.scriptSpeech({.error = "The speech service failed."});
    sim.scriptSpeech({.partials = {{0.1, "next"}}});
    (void)recognizer->start();
    feed(0.1, 0);
    EXPECT_EQ(recognizer->cut({}), 1);
    EXPECT_TRUE(recognizer->waitClosed(1, 1));
    feed(0.1, 0.1);
    EXPECT_TRUE(failed().empty());
    EXPECT_EQ(recognizer->currentSession(), 2);
    EXPECT_EQ(
        heard(),
        (std::vector<RecognizedSegment>{{.text = "next", .start = 0.1, .end = 0.2, .isFinal = false, .session = 2}}));
}

TEST_F(LegacyRecognizerTest, BuffersInAnotherFormatAreNotHeard) {
    (void)recognizer->start();
    // A buffer in another format is dropped whole, not converted: its samples read as 16 kHz
    // integers would be noise to the service, and would upset the count of frames that segment
    // times rest on.
    PCMBuffer floats(PCMFormat::standard(48000), 480);
    floats.setFrameLength(480);
    recognizer->append(floats, 0);
    EXPECT_DOUBLE_EQ(sim.speechRequests()[0].audioSeconds, 0);
}

TEST_F(LegacyRecognizerTest, DroppingTheRecognizerCancelsItsRequests) {
    sim.scriptSpeech({.hangs = true});
    (void)recognizer->start();
    feed(0.1, 0);
    // The fixture holds the last owning pointer, so this runs the destructor at once; a callback
    // that owned the recogniser would keep it alive and the request uncancelled.
    recognizer.reset();
    EXPECT_TRUE(sim.speechRequests()[0].cancelled);
    // The fixture's destructor calls stop() through this pointer, so it must point to a recogniser
    // again.
    recognizer = LegacyRecognizer::make("en-US", clock, clock);
}

TEST_F(LegacyRecognizerTest, AServiceThatDoesNotTellWhatItHeardKeepsUp) {
    (void)recognizer->start();
    feed(1.0, 0);
    EXPECT_EQ(recognizer->heardThrough(), std::nullopt);
    // A stall limit of 0 leaves no time to wait, so true here means the answer came without
    // waiting.
    EXPECT_TRUE(recognizer->waitHeard(1.0, 0));
}

// A speech service whose engine falls behind the audio, as pocketsphinx on
// a busy machine does: it tells what it has heard and ends requests by
// itself when the test says so. Callbacks come on the test's thread.
class LaggingSpeech : public ToviPlatform::SpeechRecognition,
                      public ToviPlatform::SpeechRecognizer,
                      public std::enable_shared_from_this<LaggingSpeech> {
public:
    // Shared by the list below and the task the recogniser owns, so a test can still inspect the
    // audio after the recogniser has let the task go.
    struct Request {
        ToviPlatform::SpeechRequest callbacks;
        std::vector<std::int16_t> samples;
        bool ended = false;  // by its audio's end, by itself or with an error
        bool cancelled = false;
    };
    class Task : public ToviPlatform::SpeechTask {
    public:
        explicit Task(std::shared_ptr<Request> request) : request_(std::move(request)) {}
        // Samples that arrive after the request has ended or been cancelled are not recorded, so
        // audio sent to the wrong request is missing from the sums the tests check.
        void append(const std::int16_t* samples, std::size_t frames) override {
            if (!request_->ended && !request_->cancelled)
                request_->samples.insert(request_->samples.end(), samples, samples + frames);
        }
        // The end of the audio brings no final by itself: after a cut the old request stays open
        // until the test calls say() or fail() on it.
        void endAudio() override {}
        void cancel() override { request_->cancelled = true; }

    private:
        std::shared_ptr<Request> request_;
    };

    ToviPlatform::AuthorizationStatus authorizationStatus() override {
        return ToviPlatform::AuthorizationStatus::authorized;
    }
    void requestAuthorization(std::function<void(ToviPlatform::AuthorizationStatus)> completion) override {
        completion(ToviPlatform::AuthorizationStatus::authorized);
    }
    // shared_from_this() needs an owning shared_ptr to exist, so this class must be made with
    // make_shared, as the fixture does.
    std::shared_ptr<ToviPlatform::SpeechRecognizer> recognizer(const std::string&) override {
        return shared_from_this();
    }
    [[nodiscard]] std::string localeIdentifier() const override { return "en-US"; }
    [[nodiscard]] bool supportsOnDeviceRecognition() const override { return true; }
    // This is what makes the recogniser keep the unheard audio and answer heardThrough() with a
    // time.
    [[nodiscard]] bool tellsHeard() const override { return true; }
    std::unique_ptr<ToviPlatform::SpeechTask> start(ToviPlatform::SpeechRequest request) override {
        // The hook runs before the request is recorded and before the recogniser has its task, so
        // a test sees the state between two requests.
        if (onStart) onStart();
        requests.push_back(std::make_shared<Request>());
        requests.back()->callbacks = std::move(request);
        return std::make_unique<Task>(requests.back());
    }

    // Request `index` has heard `seconds` of its audio.
    void hear(std::size_t index, double seconds) {
        // The service reports a running total from the request's first frame, not an increment:
        // 0.25 s and later 1.0 s are told as 4000 and then 16000 frames.
        requests.at(index)->callbacks.onHeard(static_cast<std::size_t>(seconds * 16000 + 0.5));
    }
    void say(std::size_t index, const std::string& text, bool isFinal) {
        // A copy of the pointer, not a reference into the list: a final can make the recogniser
        // start its next request inside onResult, and that adds to the list and may move its
        // elements.
        const auto request = requests.at(index);
        // Marked before the callback, so anything appended to this request while the final is
        // handled is not recorded. A partial leaves the mark as it was.
        request->ended = request->ended || isFinal;
        request->callbacks.onResult({.text = text, .isFinal = isFinal});
    }
    void fail(std::size_t index) {
        requests.at(index)->ended = true;
        requests.at(index)->callbacks.onError("The speech service failed.");
    }
    // The audio this request was given, whether or not it has been heard.
    [[nodiscard]] double seconds(std::size_t index) const {
        return static_cast<double>(requests.at(index)->samples.size()) / 16000;
    }

    std::vector<std::shared_ptr<Request>> requests;
    std::function<void()> onStart;  // as each request starts
};

class LegacyRecognizerBehind : public LegacyRecognizerTest {
protected:
    // The base has made the recogniser but not started it, so the service can still be exchanged.
    // The desktop is copied with only its speech facility replaced, and installed before start(),
    // which looks the service up.
    LegacyRecognizerBehind() : lagging(std::make_shared<LaggingSpeech>()) {
        auto desktop = std::make_shared<ToviPlatform::Desktop>(*sim.desktop());
        desktop->speechRecognitionFacility = lagging;
        installed.emplace(desktop);
        (void)recognizer->start();
    }
    // A second of audio from `at` in ten buffers whose samples count their
    // place (sample i of the second is i % 32768), as a capture gives it.
    void second(double at) {
        // Ten buffers of 1600 frames make one second. The value of a sample is its place, 0 to
        // 15999, so a test can tell exactly which part of the audio reached a request.
        for (int b = 0; b < 10; ++b) {
            PCMBuffer buffer(LegacyRecognizer::format(), 1600);
            buffer.setFrameLength(1600);
            for (int i = 0; i < 1600; ++i)
                buffer.int16Channel(0)[i] = static_cast<std::int16_t>((b * 1600 + i) % 32768);
            recognizer->append(buffer, at + b * 0.1);
        }
    }

    std::shared_ptr<LaggingSpeech> lagging;
    std::optional<ToviPlatform::ScopedDesktop> installed;
};

TEST_F(LegacyRecognizerBehind, ARequestThatEndsItselfHandsWhatItHadNotHeardToTheNext) {
    second(0);
    // The engine heard 0.4 s, found the speech over and ended the request there.
    lagging->hear(0, 0.4);
    // Optional, so that a hook that never ran is told apart from a recogniser that had heard
    // nothing.
    std::optional<double> heardAsTheNextStarts;
    lagging->onStart = [&] { heardAsTheNextStarts = recognizer->heardThrough(); };
    lagging->say(0, "hello", true);
    // While its audio passes to the next request, it stays unheard.
    ASSERT_TRUE(heardAsTheNextStarts);
    // Request 0 is over by now, but its last 0.6 s must not count as done: an answer of 1.0 here
    // would release a wait for words that no request has heard yet.
    EXPECT_DOUBLE_EQ(*heardAsTheNextStarts, 0.4);
    EXPECT_DOUBLE_EQ(*recognizer->heardThrough(), 0.4);
    EXPECT_EQ(recognizer->currentSession(), 2);
    ASSERT_EQ(lagging->requests.size(), 2u);
    // The 0.6 s it had not heard went first to the next request, as they were.
    ASSERT_EQ(lagging->requests[1]->samples.size(), 9600u);
    // 0.4 s is 6400 frames, so the hand-over starts at sample 6400 and runs to 15999, which is
    // 9600 frames with none lost or repeated.
    EXPECT_EQ(lagging->requests[1]->samples.front(), 6400);
    EXPECT_EQ(lagging->requests[1]->samples.back(), 15999);
    second(1);
    // The 0.6 s handed on and the new second.
    EXPECT_DOUBLE_EQ(lagging->seconds(1), 1.6);
    // Its words begin where that audio was captured.
    lagging->say(1, "again", false);
    const auto segments = heard();
    ASSERT_EQ(segments.size(), 2u);
    // The start is the capture time of the first handed-on sample, 0.4, not the time request 1
    // opened; the end is that of the second buffer run, 1 + 1.
    EXPECT_EQ(segments[1], (RecognizedSegment{.text = "again", .start = 0.4, .end = 2.0, .session = 2}));
}

TEST_F(LegacyRecognizerBehind, HeardThroughFollowsWhatTheServiceHeardAndWhatItLetGo) {
    EXPECT_EQ(recognizer->heardThrough(), std::nullopt);  // nothing to hear
    second(0);
    // Audio was given and none of it heard, so the answer is the time of its first sample; none
    // would mean the recogniser keeps up.
    EXPECT_EQ(recognizer->heardThrough(), 0.0);
    lagging->hear(0, 0.25);
    EXPECT_DOUBLE_EQ(*recognizer->heardThrough(), 0.25);
    // A cut whose next request hears 0.2 s again first: what was heard stays.
    std::vector<TimedBuffer> replay;
    replay.push_back({.buffer = audio(0.2), .at = 0.8});
    EXPECT_EQ(recognizer->cut(replay), 1);
    // Request 1 has heard its replay through 1.0, but request 0 still has audio waiting from 0.25.
    // The earliest unheard sample decides, so the answer does not move.
    lagging->hear(1, 0.2);
    EXPECT_DOUBLE_EQ(*recognizer->heardThrough(), 0.25);
    lagging->hear(0, 1.0);
    lagging->say(0, "first", true);
    EXPECT_DOUBLE_EQ(*recognizer->heardThrough(), 1.0);
    // A request that fails is done with its audio.
    second(1);
    lagging->fail(1);
    // Request 1 had heard just its 0.2 s of replay when it failed. The second after that will not
    // be heard by anyone, so it counts as done and a wait for it need not last.
    EXPECT_DOUBLE_EQ(*recognizer->heardThrough(), 2.0);
}

TEST_F(LegacyRecognizerBehind, AWaitToHearLastsWhileTheServiceHearsOnAndEndsWhenItStalls) {
    second(0);
    auto wait = std::async(std::launch::async, [&] { return recognizer->waitHeard(1.0, 5); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(4);
    // The limit is on time without progress, not on the whole wait: 4 + 4.9 = 8.9 s pass in all,
    // yet the wait still stands because only 4.9 s have gone by since this report.
    lagging->hear(0, 0.5);  // heard more: five seconds more to hear on
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(4.9);
    EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Hearing through 1.0, the time asked for, ends the wait with true without the clock moving.
    lagging->hear(0, 1.0);
    ASSERT_TRUE(ToviTesting::settles(wait));
    EXPECT_TRUE(wait.get());

    second(1);
    // This time nothing more is heard, so the five seconds run from the start of the wait: 4.99 is
    // not enough and the next 0.01 ends it with false.
    auto stalled = std::async(std::launch::async, [&] { return recognizer->waitHeard(2.0, 5); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(4.99);
    EXPECT_EQ(stalled.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.01);
    ASSERT_TRUE(ToviTesting::settles(stalled));
    EXPECT_FALSE(stalled.get());
}

TEST_F(LegacyRecognizerBehind, StopEndsAWaitToHear) {
    second(0);
    auto wait = std::async(std::launch::async, [&] { return recognizer->waitHeard(1.0, 30); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    // Stopping leaves no audio to be heard, yet the answer is false: true would tell the caller
    // that the words up to 1.0 had been dealt with.
    recognizer->stop();
    ASSERT_TRUE(ToviTesting::settles(wait));
    EXPECT_FALSE(wait.get());
}

}  // namespace
}  // namespace ToviVoice
