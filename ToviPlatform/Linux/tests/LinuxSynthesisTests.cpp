/*
 * Runs the shared synthesis contract on a synthesis that plays through the host's audio playback,
 * and checks how locale and language names become tags. The contract suite calls makeEspeak for a
 * harness, asks it what is missing, and takes the synthesis from it. The tag checks are plain
 * table lookups that need no sound server.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/SpeechSynthesisContract.h"
#include "ToviPlatform/Linux/EspeakSpeech.h"
#include "ToviPlatform/Linux/PulseSound.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"

namespace ToviPlatform::Linux {
namespace {

std::optional<std::string> speechServerMissing() {
    // The first reason found is the one given: speechMissing is asked only after both sound server
    // checks have passed.
    if (auto why = SoundTesting::serverMissing()) return why;
    if (auto why = soundServerMissing()) return why;
    return speechMissing();
}

class EspeakHarness : public Contract::SynthesisHarness {
public:
    std::optional<std::string> missing() override { return speechServerMissing(); }
    std::shared_ptr<SpeechSynthesis> speech() override {
        // Built on the first call and kept, so later calls on the same harness share one synthesis
        // and its playback.
        if (!synthesis_) synthesis_ = makeSpeechSynthesis(makeAudioPlayback());
        return synthesis_;
    }

private:
    std::shared_ptr<SpeechSynthesis> synthesis_;
};

std::unique_ptr<Contract::SynthesisHarness> makeEspeak() { return std::make_unique<EspeakHarness>(); }

TEST(EspeakLanguage, LocalesAndTheLibrarysLanguagesBecomeTags) {
    // The encoding after a dot and the modifier after an @ are dropped, and underscores become
    // hyphens. C, POSIX and an empty locale name no language, so they fall back to en-US.
    const std::pair<const char*, const char*> locales[] = {
        {"en_US.UTF-8", "en-US"}, {"de_DE@euro", "de-DE"},      {"pt_BR", "pt-BR"}, {"fr", "fr"},
        {"C", "en-US"},           {"C.UTF-8", "en-US"},         {"POSIX", "en-US"}, {"", "en-US"},
        {"sr_RS@latin", "sr-RS"}, {"zh_Hans_CN", "zh-Hans-CN"},
    };
    for (const auto& [locale, tag] : locales) EXPECT_EQ(languageOfLocale(locale), tag) << locale;
    // Case follows the part's role: a region goes to capitals and a script gets one, so "sr-latn"
    // becomes "sr-Latn". Stray hyphens at the ends go, and an empty name stays empty instead of
    // falling back.
    const std::pair<const char*, const char*> languages[] = {
        {"en-us", "en-US"},
        {"en-gb-x-rp", "en-GB-x-rp"},
        {"cmn", "cmn"},
        {"es-419", "es-419"},
        {"sr-latn", "sr-Latn"},
        {"--de--", "de"},
        {"", ""},
    };
    for (const auto& [language, tag] : languages) EXPECT_EQ(languageTag(language), tag) << language;
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(SoundServer, SynthesisContract,
                         ::testing::Values(SynthesisHarnessFactory(ToviPlatform::Linux::makeEspeak)));
}  // namespace ToviPlatform::Contract
