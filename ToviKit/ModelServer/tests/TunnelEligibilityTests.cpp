// The tunnel's two decisions: which settings it may stand in for, and which
// model lists name its model.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ToviKit/ModelServer/TunnelEligibility.h"

namespace ToviKit {
namespace {

// The default self-hosted settings on Runpod.
TunnelChoice defaults() {
    // This must itself be eligible, as the first row below checks: the other rows change one field
    // of it, so a refusal can be put down to that field alone.
    return {.onRunpod = true,
            .selfHosted = true,
            .liveModel = "",
            .baseURL = "http://127.0.0.1:18000/v1",
            .model = "qwen4-35b-a3b",
            .decisionModel = "",
            .decisionURL = "http://127.0.0.1:18001"};
}

// One row: an edit to the default settings and the answer expected after it.
struct EligibleCase {
    const char* name;
    std::function<void(TunnelChoice&)> change;
    bool eligible;
};

TEST(TunnelEligibility, OnlyTheDefaultSelfHostedModelOnRunpod) {
    const EligibleCase cases[] = {
        {"defaults on Runpod", [](TunnelChoice&) {}, true},
        {"defaults on AWS", [](TunnelChoice& c) { c.onRunpod = false; }, false},
        {"another provider", [](TunnelChoice& c) { c.selfHosted = false; }, false},
        {"a live model", [](TunnelChoice& c) { c.liveModel = "gemini"; }, false},
        {"a trailing slash", [](TunnelChoice& c) { c.baseURL = "http://127.0.0.1:18000/v1/"; }, false},
        {"loopback by name", [](TunnelChoice& c) { c.baseURL = "http://localhost:18000/v1"; }, false},
        {"an empty address", [](TunnelChoice& c) { c.baseURL = ""; }, false},
        {"another model", [](TunnelChoice& c) { c.model = "qwen4-35b-a3b "; }, false},
        {"a decision model", [](TunnelChoice& c) { c.decisionModel = "nemotron"; }, false},
        {"another decision address", [](TunnelChoice& c) { c.decisionURL = "http://127.0.0.1:18002"; }, false},
        {"no decision address", [](TunnelChoice& c) { c.decisionURL = ""; }, true},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so no edit carries over into the next.
        TunnelChoice choice = defaults();
        c.change(choice);
        EXPECT_EQ(TamarinTunnel::eligible(choice), c.eligible) << c.name;
    }
}

// The name occurring somewhere in the body isn't enough. The body must parse as an object whose
// "data" is an array of objects, each with a string id, and one id must equal the model's name,
// case included. The row that lacks its last brace holds the right id and still fails, as does the
// bare array.
TEST(TunnelEligibility, ModelListNamesTheTunnelModel) {
    const struct {
        std::string body;
        bool matches;
    } cases[] = {
        {R"({"data":[{"id":"opal-tamarin-1.5-30b","object":"model"}]})", true},
        {R"({"object":"list","data":[{"id":"qwen"},{"id":"opal-tamarin-1.5-30b"}]})", true},
        {R"({"data":[]})", false},
        {R"({"data":[{"name":"opal-tamarin-1.5-30b"}]})", false},
        // An entry without an id fails the whole list, even after a match.
        {R"({"data":[{"id":"opal-tamarin-1.5-30b"},{"name":"x"}]})", false},
        {R"({"data":[{"id":"opal-tamarin-1.5-30b"},{"id":7}]})", false},
        {R"({"models":[{"id":"opal-tamarin-1.5-30b"}]})", false},
        {R"({"data":[{"id":"Opal-Tamarin-1.5-30B"}]})", false},
        {R"({"data":{"id":"opal-tamarin-1.5-30b"}})", false},
        {R"({"data":["opal-tamarin-1.5-30b"]})", false},
        {R"([{"id":"opal-tamarin-1.5-30b"}])", false},
        {R"({"data":[{"id":"opal-tamarin-1.5-30b"}])", false},
        {"", false},
    };
    // The rows have no names, so a failure prints the body itself.
    for (const auto& c : cases) EXPECT_EQ(TamarinTunnel::matches(c.body), c.matches) << c.body;
}

}  // namespace
}  // namespace ToviKit
