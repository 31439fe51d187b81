#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "ToviPlatform/Desktop/tests/SpeechContract.h"
#include "ToviPlatform/Linux/SphinxSpeech.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"

namespace ToviPlatform::Linux {
namespace {

// pocketsphinx and its model, when installed (scripts/setup installs them).
class SphinxHarness : public Contract::SpeechHarness {
public:
    std::optional<std::string> missing() override { return speechModelMissing(); }
    std::shared_ptr<SpeechRecognition> recognition() override { return recognition_; }

private:
    std::shared_ptr<SpeechRecognition> recognition_ = makeSpeechRecognition();
};

std::unique_ptr<Contract::SpeechHarness> makeSphinx() { return std::make_unique<SphinxHarness>(); }

TEST(SphinxSpeech, AModelFolderWithoutTheModelIsMissingAndServesNothing) {
    const Files::Path nowhere = "/nonexistent/lanternfly-model";
    EXPECT_TRUE(speechModelMissing(nowhere).has_value());
    EXPECT_EQ(makeSpeechRecognition(nowhere)->recognizer("en-US"), nullptr);
}

TEST(SphinxSpeech, RecognitionNeedsNoPermissionHere) {
    auto recognition = makeSpeechRecognition();
    EXPECT_EQ(recognition->authorizationStatus(), AuthorizationStatus::authorized);
    std::optional<AuthorizationStatus> answer;
    recognition->requestAuthorization([&](AuthorizationStatus status) { answer = status; });
    EXPECT_EQ(answer, AuthorizationStatus::authorized);
}

// One sentence said by espeak-ng, at 16 kHz with half a second of silence
// either side, made the same way every run.
std::vector<std::int16_t> said(const std::string& sentence, const std::string& voice,
                               const std::string& speed = "165") {
    const auto folder = std::filesystem::temp_directory_path() / ("lanternfly-phrase-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto wav = (folder / "said.wav").string(), raw = (folder / "said.raw").string();
    (void)SoundTesting::programOutput("/usr/bin/espeak-ng", {"-v", voice, "-s", speed, "-w", wav, sentence});
    (void)SoundTesting::programOutput("/usr/bin/sox", {"-D", wav, "-r", "16000", "-b", "16", "-e", "signed-integer",
                                                       "-t", "raw", raw, "pad", "0.5", "0.5"});
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove_all(folder);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The final heard for `samples` given `phrases` (and the words to favour).
std::optional<std::string> finalFor(SpeechRecognizer& recognizer, const std::vector<std::int16_t>& samples,
                                    std::vector<std::string> phrases, std::vector<std::string> contextual = {}) {
    std::mutex lock;
    std::condition_variable done;
    std::optional<std::string> final;
    auto task = recognizer.start({.contextualStrings = std::move(contextual),
                                  .commandPhrases = std::move(phrases),
                                  .onResult = [&](const SpeechResult& result) {
                                      if (!result.isFinal) return;
                                      std::lock_guard guard(lock);
                                      final = result.text;
                                      done.notify_all();
                                  }});
    task->append(samples.data(), samples.size());
    task->endAudio();
    std::unique_lock guard(lock);
    done.wait_for(guard, std::chrono::seconds(60), [&] { return final.has_value(); });
    return final;
}

// A request whose engine is behind holds a sentence, the silence that
// ends it and the next sentence, all given at once: it ends by itself
// after the first and tells that it heard no further, so the caller can
// hand the rest to the next request. (The recogniser first hears one
// sentence in the same voice, as a listener's has.)
TEST(SphinxSpeech, ARequestThatEndsItselfTellsHowMuchOfItsAudioItHeard) {
    if (auto why = SoundTesting::speechToolsMissing()) GTEST_SKIP() << *why;
    auto recognizer = makeSpeechRecognition()->recognizer("en-US");
    ASSERT_NE(recognizer, nullptr);
    ASSERT_TRUE(recognizer->tellsHeard());
    (void)finalFor(*recognizer, said("send a message to my mother", "en-gb"), {});
    // Half a second of silence either side of each sentence, two seconds between them.
    auto audio = said("close all the windows", "en-gb");
    const std::size_t first = audio.size();
    audio.resize(audio.size() + 2 * 16000, 0);
    const auto next = said("play some music", "en-gb");
    audio.insert(audio.end(), next.begin(), next.end());
    Contract::SpeechRecorder recorder;
    auto task = recognizer->start(recorder.request());
    task->append(audio.data(), audio.size());
    ASSERT_TRUE(recorder.waitEnd());
    const auto results = recorder.results();
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(results.back().isFinal);
    EXPECT_NE(results.back().text, "");
    const auto told = recorder.heard();
    ASSERT_FALSE(told.empty());
    // Past the first sentence's speech, short of the next's.
    EXPECT_GT(told.back().frames, first - 8000);
    EXPECT_LT(told.back().frames, first + 2 * 16000 + 8000);
    EXPECT_LT(told.back().frames, audio.size());
}

// An installed app's name the language model gives no chance ("mousepad"
// is in the dictionary, not in the model) is heard once a request names it
// among its contextual words, and stays unheard without. Each on a
// recogniser of its own that first heard one sentence in the same voice.
TEST(SphinxSpeech, AnAppsNameAmongTheContextualWordsCanBeHeard) {
    if (auto why = SoundTesting::speechToolsMissing()) GTEST_SKIP() << *why;
    const auto first = said("send a message to my mother", "en-us+klatt2", "160");
    const auto samples = said("make a note in mousepad", "en-us+klatt2", "160");
    const auto heard = [&](const std::vector<std::string>& contextual) {
        auto recognizer = makeSpeechRecognition()->recognizer("en-US");
        if (!recognizer) return std::optional<std::string>();
        (void)finalFor(*recognizer, first, {}, contextual);
        return finalFor(*recognizer, samples, {}, contextual);
    };
    const auto named = heard({"Claude Code", "Mousepad", "XTerm", "Chromium Web Browser"});
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->ends_with(" mousepad")) << *named;
    const auto without = heard({});
    ASSERT_TRUE(without);
    EXPECT_EQ(without->find("mousepad"), std::string::npos) << *without;
}

struct PhraseCase {
    std::string name, sentence, voice;
    std::vector<std::string> phrases;
    std::string final;
    std::optional<std::string> alone;  // the final without the phrases, when it differs
};

class SphinxPhrases : public ::testing::TestWithParam<PhraseCase> {};

// Each on a recogniser of its own that first heard one sentence in the
// same voice (what it heard before changes how it hears).
TEST_P(SphinxPhrases, AreTheFinalOnlyWhenSaidAlone) {
    if (auto why = SoundTesting::speechToolsMissing()) GTEST_SKIP() << *why;
    const auto& c = GetParam();
    const auto first = said("send a message to my mother", c.voice);
    const auto samples = said(c.sentence, c.voice);
    const auto heard = [&](const std::vector<std::string>& phrases) {
        auto recognizer = makeSpeechRecognition()->recognizer("en-US");
        if (!recognizer) return std::optional<std::string>();
        (void)finalFor(*recognizer, first, phrases);
        return finalFor(*recognizer, samples, phrases);
    };
    EXPECT_EQ(heard(c.phrases), c.final);
    EXPECT_EQ(heard({}), c.alone.value_or(c.final));
}

const std::vector<std::string> someCommands{"stop",       "stop it",           "yes",  "no",        "cancel",
                                            "volume up",  "take a screenshot", "mute", "next song", "lock the screen",
                                            "full screen"};

// With commands that share words with everyday requests.
const std::vector<std::string> moreCommands = [] {
    auto all = someCommands;
    all.insert(all.end(), {"stop that", "volume down", "open new tab", "show all windows", "return", "undo", "lock mac",
                           "open new window", "page down", "scroll down", "what did you say", "focus mode on"});
    return all;
}();

INSTANTIATE_TEST_SUITE_P(
    Spoken, SphinxPhrases,
    ::testing::Values(PhraseCase{.name = "ACommandOfThreeWords",
                                 .sentence = "take a screenshot",
                                 .voice = "en-gb",
                                 .phrases = someCommands,
                                 .final = "take a screenshot",
                                 .alone = "the results"},
                      PhraseCase{.name = "ACommandHeardAnyway",
                                 .sentence = "yes",
                                 .voice = "en-us",
                                 .phrases = someCommands,
                                 .final = "yes"},
                      PhraseCase{.name = "AWordTheGeneralModelMishears",
                                 .sentence = "mute",
                                 .voice = "en-gb",
                                 .phrases = someCommands,
                                 .final = "mute",
                                 .alone = "you"},
                      PhraseCase{.name = "ThreeWordsTheGeneralModelMishears",
                                 .sentence = "lock the screen",
                                 .voice = "en-us",
                                 .phrases = someCommands,
                                 .final = "lock the screen",
                                 .alone = "three"},
                      // The general model's guesses on the way had more words than the phrase.
                      PhraseCase{.name = "ACommandTheGeneralModelHeardLonger",
                                 .sentence = "next song",
                                 .voice = "en-gb",
                                 .phrases = someCommands,
                                 .final = "next story"},
                      // More words than the phrase, but the phrase fits its frames nearly as well as the phone loop.
                      PhraseCase{.name = "ACommandThePhoneLoopVouchesFor",
                                 .sentence = "volume down",
                                 .voice = "en-gb",
                                 .phrases = moreCommands,
                                 .final = "volume down",
                                 .alone = "all you out"},
                      // Requests that are no command keep the general model's words.
                      PhraseCase{.name = "ARequestThatIsNone",
                                 .sentence = "close all the windows",
                                 .voice = "en-gb",
                                 .phrases = someCommands,
                                 .final = "will the windows"},
                      // Short, and said much as a command is: the filler words explain it better.
                      PhraseCase{.name = "AShortRequestLikeACommand",
                                 .sentence = "open music",
                                 .voice = "en-us",
                                 .phrases = moreCommands,
                                 .final = "oh you're the"},
                      PhraseCase{.name = "AShortRequestNearACommand",
                                 .sentence = "new message",
                                 .voice = "en-gb",
                                 .phrases = moreCommands,
                                 .final = "you"},
                      PhraseCase{.name = "ARequestMisheardStaysMisheard",
                                 .sentence = "open the calculator",
                                 .voice = "en-gb",
                                 .phrases = someCommands,
                                 .final = "and the calculator"},
                      // Phrases with words outside the dictionary or signs of a grammar are left out, the rest kept.
                      PhraseCase{.name = "OddPhrasesLeftOut",
                                 .sentence = "take a screenshot",
                                 .voice = "en-gb",
                                 .phrases = {"take a | screenshot", "<other>", "Lanternfly", "take a screenshot;",
                                             "take a screenshot"},
                                 .final = "take a screenshot",
                                 .alone = "the results"},
                      PhraseCase{.name = "OnlyOddPhrases",
                                 .sentence = "take a screenshot",
                                 .voice = "en-gb",
                                 .phrases = {"take a | screenshot", "<other>", "zzqx"},
                                 .final = "the results"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sphinx, SpeechContract,
                         ::testing::Values(SpeechHarnessFactory(ToviPlatform::Linux::makeSphinx)));
}  // namespace ToviPlatform::Contract
