/*
 * Checks that VoiceSettings pulls an end silence into 300 to 1200, whether it comes through the
 * constructor or the setter, and that changing one constructor argument is enough to make two
 * settings unequal.
 */
#include <gtest/gtest.h>

#include "ToviVoice/Listener/VoiceSettings.h"

namespace ToviVoice {
namespace {

struct SilenceCase {
    std::int64_t given;
    std::int64_t held;
};

class EndSilenceHeld : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(EndSilenceHeld, ByTheConstructorAndTheSetter) {
    VoiceSettings settings(GetParam().given, "en-US", true);
    EXPECT_EQ(settings.endSilenceMS(), GetParam().held);
    // No case holds 700, so the last check passes only if the setter below stored the bounded
    // value itself.
    settings.setEndSilenceMS(700);
    settings.setEndSilenceMS(GetParam().given);
    EXPECT_EQ(settings.endSilenceMS(), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(Bounds, EndSilenceHeld,
                         ::testing::Values(SilenceCase{299, 300}, SilenceCase{300, 300}, SilenceCase{650, 650},
                                           SilenceCase{1200, 1200}, SilenceCase{1201, 1200},
                                           SilenceCase{INT64_MIN, 300}, SilenceCase{INT64_MAX, 1200}));

TEST(VoiceSettings, EqualOnlyWhenEveryFieldIs) {
    const VoiceSettings base(550, "en-US", true);
    // Leaving out the fourth argument must mean the same as passing nullopt.
    EXPECT_EQ(base, VoiceSettings(550, "en-US", true, std::nullopt));
    EXPECT_NE(base, VoiceSettings(551, "en-US", true));
    EXPECT_NE(base, VoiceSettings(550, "en-GB", true));
    EXPECT_NE(base, VoiceSettings(550, "en-US", false));
    EXPECT_NE(base, VoiceSettings(550, "en-US", true, "mic-1"));
}

}  // namespace
}  // namespace ToviVoice
