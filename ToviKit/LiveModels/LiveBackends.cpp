#include "ToviKit/LiveModels/LiveBackends.h"

#include "ToviKit/Settings/ToviSettings.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Live/LiveBackend.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::LiveBackends {

namespace {

namespace Text = ToviPlatform::Text;
using ToviCore::ProviderKind;

// One read of the stored key, trimmed; no key when it is missing or blank.
ToviCore::KeyUse storedKey(const ToviCore::SecretStore& secrets, ProviderKind provider, bool needed) {
    ToviCore::KeyUse use = ToviCore::keyUse(secrets.read(provider), needed);
    if (use.key) use.key = Text::trimmed(*use.key);
    if (use.key && use.key->empty()) use.key.reset();
    return use;
}

std::shared_ptr<ToviCore::ModelBackend> refused(const ToviSettings& settings, std::string sentence) {
    return std::make_shared<ToviModels::UnavailableBackend>(
        label(settings), ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured, std::move(sentence)));
}

std::shared_ptr<ToviCore::ModelBackend> omni(const ToviSettings& settings, const ToviCore::SecretStore& secrets,
                                             std::shared_ptr<ToviModels::LiveFrameSource> frames) {
    auto url = omniURL(settings);
    if (!url)
        return refused(settings,
                       "Set liveURL to the duplex server's address, for example ws://192.168.1.20:8091/v1/duplex.");
    if (!ToviModels::HTTP::isPrivateHost(url->url)) {
        if (!settings.liveHostedAllowed())
            return refused(settings,
                           hostedRefusal(settings, "This live model would stream your screen to " + url->host));
        if (url->scheme != "wss")
            return refused(settings,
                           "Use a wss:// address for a live server outside your network, so your screen "
                           "is encrypted on the way.");
    }
    const auto actions =
        ToviCore::fromRaw<ToviModels::LiveActions>(Text::lowercased(Text::trimmed(settings.liveActions)))
            .value_or(ToviModels::LiveActions::automatic);
    auto key = sharedKey(settings, *url, secrets);
    if (key.refusal) return refused(settings, std::move(*key.refusal));
    return ToviModels::LiveBackend::omni(url->url, modelName(settings), key, actions, std::move(frames));
}

std::shared_ptr<ToviCore::ModelBackend> gemini(const ToviSettings& settings, const ToviCore::SecretStore& secrets,
                                               std::shared_ptr<ToviModels::LiveFrameSource> frames) {
    if (!settings.liveHostedAllowed())
        return refused(settings, hostedRefusal(settings, "Gemini Live streams your screen to Google"));
    auto key = storedKey(secrets, ProviderKind::gemini, true);
    if (key.refusal) return refused(settings, std::move(*key.refusal));
    if (!key.key) return refused(settings, "Add your Gemini API key in Settings to use Gemini Live.");
    return ToviModels::LiveBackend::gemini(modelName(settings), *key.key, std::move(frames));
}

}  // namespace

std::shared_ptr<ToviCore::ModelBackend> make(const ToviSettings& settings, const ToviCore::SecretStore& secrets,
                                             std::shared_ptr<ToviModels::LiveFrameSource> frames) {
    const std::string kind = Text::lowercased(settings.liveModel);
    if (kind == "omni") return omni(settings, secrets, std::move(frames));
    if (kind == "gemini") return gemini(settings, secrets, std::move(frames));
    return refused(settings, "liveModel must be \"omni\" or \"gemini\".");
}

std::string modelName(const ToviSettings& settings) {
    std::string name = Text::trimmed(settings.liveModelName, Text::CharSet::whitespaces);
    if (!name.empty()) return name;
    return Text::lowercased(settings.liveModel) == "gemini" ? "gemini-live-1" : "openbmb/MiniCPM-o-4_5";
}

std::string label(const ToviSettings& settings) {
    const std::string kind = Text::lowercased(settings.liveModel);
    if (kind == "gemini") return "Live · " + modelName(settings) + " · the screen streams to Google";
    if (kind != "omni") return "Live · " + settings.liveModel;
    std::string live = "Live · " + modelName(settings);
    auto url = omniURL(settings);
    if (!url) return live;
    if (!ToviModels::HTTP::isPrivateHost(url->url)) live += " · the screen streams to " + Text::lowercased(url->host);
    if (url->scheme == "ws") live += " · unencrypted";
    return live;
}

std::string hostedRefusal(const ToviSettings& settings, std::string_view streamsTo) {
    std::string sentence(streamsTo);
    if (!settings.liveHostedOK) return sentence + ". Set liveHostedOK to allow it.";
    const std::string given = Text::trimmed(settings.liveHostedFor);
    sentence += ", but your yes (liveHostedOK) ";
    sentence += given.empty() ? "names no server" : "was for " + given;
    return sentence + ". Set liveHostedOK again, or liveHostedFor to \"" + destination(settings).value_or("") +
           "\", to allow it.";
}

ToviCore::KeyUse sharedKey(const ToviSettings& settings, const Address& liveURL, const ToviCore::SecretStore& secrets) {
    auto base = address(settings.baseURL);
    if (!base || Text::lowercased(base->host) != Text::lowercased(liveURL.host)) return {};
    // Never over plain http or ws: the key would travel readable.
    if (base->scheme != "https" || liveURL.scheme != "wss") return {};
    return storedKey(secrets, ProviderKind::local, false);
}

}  // namespace ToviKit::LiveBackends
