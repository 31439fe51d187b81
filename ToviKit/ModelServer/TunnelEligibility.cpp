/*
 * Both decisions depend on their arguments and the header's constants alone, so they hold no state
 * and need no order of calls.
 */
#include "ToviKit/ModelServer/TunnelEligibility.h"

#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviKit::TamarinTunnel {

bool eligible(const TunnelChoice& choice) {
    // An empty decision address passes like the default one, but an empty base address or model
    // does not.
    return choice.onRunpod && choice.selfHosted && choice.liveModel.empty() && choice.baseURL == ownServerURL &&
           choice.model == ownServerModel && choice.decisionModel.empty() &&
           (choice.decisionURL.empty() || choice.decisionURL == ownDecisionURL);
}

bool matches(std::string_view body) {
    const auto json = ToviPlatform::JsonCoding::parse(body);
    if (!json || !json->is_object()) return false;
    const auto data = json->find("data");
    if (data == json->end() || !data->is_array()) return false;
    // The whole list must read before any entry counts.
    bool named = false;
    for (const auto& entry : *data) {
        if (!entry.is_object()) return false;
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string()) return false;
        // Once set, `named` only saves comparisons: the model followed by {"id": 7} still gives
        // false.
        if (!named && id->get_ref<const std::string&>() == modelID) named = true;
    }
    return named;
}

}  // namespace ToviKit::TamarinTunnel
