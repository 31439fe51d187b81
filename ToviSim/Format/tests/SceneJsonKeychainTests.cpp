/*
 * Reads the keychain part of a scene and compares the parsed items and flags, without running a
 * desktop. Wrong input goes through `expectSceneError`, which looks for a given piece of the
 * error's message.
 */
#include <gtest/gtest.h>

#include "ToviSim/Format/SceneJson.h"
#include "ToviSim/Format/tests/SceneErrors.h"

namespace ToviSim {
namespace {

TEST(SceneJsonKeychain, AJsonSceneBringsItsItemsAndFaults) {
    const Scene scene = sceneFromJson(R"({"keychain": {"locked": true, "items": [
        {"service": "com.lanternfly.app", "account": "openai", "label": "Lanternfly: OpenAI API key", "data": "sk-1"},
        {"service": "com.lanternfly.app", "account": "anthropic", "accessible": "ak", "data": {"base64": "/w=="}},
        {"service": "com.lanternfly.app", "account": "gemini"}]}})");
    EXPECT_TRUE(scene.keychain.locked);
    EXPECT_FALSE(scene.keychain.absent);
    ASSERT_EQ(scene.keychain.items.size(), 3u);
    // Fields not named here keep their defaults, so the comparison also shows that the reader
    // leaves alone what the JSON omits.
    EXPECT_EQ(scene.keychain.items[0], (KeychainItemSpec{.service = "com.lanternfly.app",
                                                         .account = "openai",
                                                         .label = "Lanternfly: OpenAI API key",
                                                         .data = "sk-1"}));
    // `/w==` decodes to the single byte 0xff, which is not valid UTF-8 by itself; the `base64`
    // form can carry such data where a plain JSON string cannot.
    EXPECT_EQ(scene.keychain.items[1].data, std::string("\xff", 1));
    EXPECT_EQ(scene.keychain.items[1].accessible, "ak");
    EXPECT_EQ(scene.keychain.items[2].data, "");
    EXPECT_TRUE(sceneFromJson("{}").keychain.items.empty());
}

TEST(SceneJsonKeychain, ItemsWithoutTheirNamesOrMisspeltAreErrors) {
    // Entries that give a bare path fix where the error is reported and leave its wording open.
    // For the misspelt `lock`, the path of the object around it is enough.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"keychain": {"items": [{"account": "openai"}]}})",
         "$.keychain.items[0]: missing \"service\" or \"account\""},
        {R"({"keychain": {"lock": true}})", "$.keychain"},
        {R"({"keychain": {"items": [{"service": "s", "account": "a", "data": {"base64": "*"}}]}})",
         "$.keychain.items[0].data.base64: not Base64"},
        {R"({"keychain": {"absent": "yes"}})", "$.keychain.absent"},
    };
    for (const auto& [json, message] : cases) Testing::expectSceneError(json, message);
}

}  // namespace
}  // namespace ToviSim
