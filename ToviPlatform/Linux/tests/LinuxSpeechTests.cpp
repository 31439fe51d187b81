#include "ToviPlatform/Desktop/tests/SpeechContract.h"
#include "ToviPlatform/Linux/SphinxSpeech.h"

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

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sphinx, SpeechContract,
                         ::testing::Values(SpeechHarnessFactory(ToviPlatform::Linux::makeSphinx)));
}  // namespace ToviPlatform::Contract
