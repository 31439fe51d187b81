#pragma once
// The shared model server is reached through a tunnel whose local end
// listens on 127.0.0.1:18815 and serves one model. Two pure decisions about
// it: whether the settings let the tunnel stand in for the configured
// server, and whether a model list from the tunnel end names that model.
#include <string>
#include <string_view>

namespace ToviKit {

// What the tunnel decision reads of the settings, as plain values: the
// settings record fills it (field for field) where the two meet.
struct TunnelChoice {
    bool onRunpod = false;    // serverHost is runpod
    bool selfHosted = false;  // provider is selfHosted
    std::string liveModel;
    std::string baseURL;
    std::string model;
    std::string decisionModel;
    std::string decisionURL;
};

namespace TamarinTunnel {

inline constexpr int localPort = 18815;
inline constexpr std::string_view modelID = "opal-tamarin-1.5-30b";

// The own server's default address, model and decision address: the only
// configuration the shared server can serve in its place.
inline constexpr std::string_view ownServerURL = "http://127.0.0.1:18000/v1";
inline constexpr std::string_view ownServerModel = "qwen4-35b-a3b";
inline constexpr std::string_view ownDecisionURL = "http://127.0.0.1:18001";

// True for the default self-hosted model on Runpod with nothing that only
// the configured server could serve (no live model, no decision model, the
// default addresses). Comparisons are exact.
[[nodiscard]] bool eligible(const TunnelChoice& choice);

// True when the body is a model list ({"data": [{"id": …}, …]}, every entry
// with a string "id") and some entry's id is exactly the tunnel's model.
// Anything that does not read as such a list is false.
[[nodiscard]] bool matches(std::string_view body);

}  // namespace TamarinTunnel
}  // namespace ToviKit
