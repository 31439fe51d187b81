/*
 * Turns settings into a model back-end and the wording shown about it. make tries a live model
 * first, then the provider's choice, then the demo, and wraps the first two in a LazyBackend so
 * that no key is read until a session or warm-up needs one. Labels and the unreachable sentence
 * are worked out at once from the same choice and captured by the builder, so they do not follow
 * later changes to the settings. The address tests share one parser, and clickRouter uses it too
 * before it builds a decision client.
 */
#include "ToviKit/Backends/BackendFactory.h"

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/Backends/BackendWrappers.h"
#include "ToviKit/Backends/DemoBackend.h"
#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviKit/ModelServer/SharedConnection.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviModels/Backends/DecisionClient.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviKit::BackendFactory {

namespace {

namespace Text = ToviPlatform::Text;
using ToviCore::ProviderKind;
using ToviUI::UIModelSettings;

// The parts of an address with a scheme and a host; nothing otherwise.
std::optional<ToviPlatform::Http::URLParts> parsed(std::string_view address) {
    // Requires "://" before splitting, so "localhost:11434" gives nothing instead of being read as
    // some other kind of address. The host is lowercased so callers can compare it exactly; the
    // scheme keeps its case, and a caller that compares it must lowercase it first.
    const std::string text = Text::trimmed(address);
    if (text.find("://") == std::string::npos) return std::nullopt;
    auto parts = ToviPlatform::Http::splitURL(text);
    if (!parts.scheme || parts.scheme->empty() || parts.host.empty()) return std::nullopt;
    parts.host = Text::asciiLowercased(parts.host);
    return parts;
}

// A blank model name counts as none: " " for a local server gives the provider's default name, so
// a label does not end in an empty part.
std::string modelText(const ToviCore::ModelChoice& choice) {
    std::string model = Text::trimmed(choice.model, Text::CharSet::whitespaces);
    return model.empty() ? ToviModels::ModelBackends::defaultModel(choice.provider) : model;
}

// The router with the clock it reads, kept alive together.
struct OwnedRouter {
    // Declaration order matters here: the sleeper is built from the clock and the router from
    // both, and members are destroyed in reverse, so the router goes before what it was given.
    ToviCore::SystemClock clock;
    ToviCore::RealSleeper sleeper;
    ToviAgent::ClickRouter router;

    explicit OwnedRouter(std::shared_ptr<ToviCore::DecisionClient> client)
        : sleeper(clock),
          router(std::move(client),
                 ToviAgent::ClickRouterSettings{.kindThreshold = 0.75,
                                                .targetThreshold = 0.8,
                                                .maxWords = 16,
                                                .budgetMS = 700,
                                                .maxCandidates = 40,
                                                .exactControlsOnly = true,
                                                .backoffSeconds = 20},
                 clock, sleeper) {}
};

}  // namespace

// The tests run from the strongest setting to the weakest; moving the live model below the
// provider's choice would let the ChatGPT plan or the demo hide it.
std::shared_ptr<ToviCore::ModelBackend> make(const ToviSettings& settings,
                                             std::shared_ptr<const ToviCore::SecretStore> secrets,
                                             std::shared_ptr<ToviModels::LiveFrameSource> frames) {
    // Trimmed first, so a live model of spaces and tabs counts as not set and the provider
    // decides.
    if (!Text::trimmed(settings.liveModel, Text::CharSet::whitespaces).empty()) {
        // The label is computed now but the back-end later, so the lambda holds its own copy of
        // the settings and a share of the secrets and frames; the caller's settings may be gone by
        // then.
        return std::make_shared<LazyBackend>(LiveBackends::label(settings),
                                             [settings, secrets = std::move(secrets), frames = std::move(frames)] {
                                                 return LiveBackends::make(settings, *secrets, frames);
                                             });
    }
    auto choice = SettingsMapping::modelChoice(settings);
    // No choice means the demo, returned without a lazy wrapper because it needs no key.
    if (!choice) return DemoBackend::make();
    std::string name = label(*choice);
    if (choice->provider == ProviderKind::local) {
        // The sentence is fixed here, not when a connection fails: for the own server, whether
        // credentials or the models script are present is looked up as make runs.
        std::string unreachable =
            unreachableMessage(choice->baseURL.value_or(ToviModels::ModelBackends::localDefaultURL));
        // Three layers: the lazy wrapper, then the one that rewrites connection errors, then the
        // real back-end. The same name goes to the outer two, so the label stays the same before
        // and after the build.
        return std::make_shared<LazyBackend>(
            name, [choice = *choice, secrets = std::move(secrets), unreachable = std::move(unreachable), name] {
                return std::make_shared<ServerErrorBackend>(ToviModels::ModelBackends::make(choice, *secrets),
                                                            unreachable, name);
            });
    }
    return std::make_shared<LazyBackend>(name, [choice = *choice, secrets = std::move(secrets)] {
        return ToviModels::ModelBackends::make(choice, *secrets);
    });
}

std::string label(const ToviCore::ModelChoice& choice) {
    const std::string model = modelText(choice);
    switch (choice.provider) {
        case ProviderKind::local: {
            // The shared address is compared as a whole string, before any parsing. The model then
            // picks the wording: the shared model's own name gives the assistant's name, another
            // model at the same address gives the backup wording.
            if (choice.baseURL && *choice.baseURL == UIModelSettings::sharedModelURL())
                return model == UIModelSettings::sharedModel().model ? ToviCore::AssistantName::named("@NAME@ Fast")
                                                                     : "Runpod with Fast backup";
            const std::string address = choice.baseURL.value_or(ToviModels::ModelBackends::localDefaultURL);
            return (isLocalRunner(address) ? "On this Mac" : "Your server") + std::string(" · ") + model;
        }
        case ProviderKind::openAI:
            return "OpenAI · " + model;
        case ProviderKind::anthropic:
            return "Anthropic · " + model;
        case ProviderKind::gemini:
            return "Google Gemini · " + model;
        case ProviderKind::openRouter:
            return "OpenRouter · " + model;
        case ProviderKind::chatGPTPlan:
            return ToviModels::CodexBackend::labelFor(choice);
    }
    // Every case above returns, so this is reached only by a provider value outside them.
    return model;
}

// The shared address is tested first, then the own server, then any other address; the two
// optional arguments matter only for the own server.
std::string unreachableMessage(std::string_view baseURL, std::optional<bool> canStart, std::optional<bool> shared) {
    using ToviCore::AssistantName::named;
    if (baseURL == UIModelSettings::sharedModelURL())
        return "Shared model unavailable. Check the connection in Settings › Model.";
    if (isToviServer(baseURL)) {
        // value_or evaluates its argument even when the caller gave a value, so the resources are
        // consulted either way; the given value still decides.
        if (shared.value_or(SharedConnection::bundled().has_value()))
            return named("@NAME@'s model server is off right now. @NAME@ connects by itself when it is back on.");
        return canStart.value_or(ModelsScript::bundledScript().has_value())
                   ? named("@NAME@'s model server is off. Choose @NAME@ Fast in Model settings.")
                   : named("@NAME@'s model server is off. Start it with " + ModelsScript::startCommand() + ".");
    }
    std::string place;
    if (auto parts = ToviPlatform::Http::splitURL(Text::trimmed(baseURL));
        Text::trimmed(baseURL).find("://") != std::string::npos && !parts.host.empty()) {
        place = Text::asciiLowercased(parts.host);
        if (parts.port) place += ":" + std::to_string(*parts.port);
    } else {
        place = std::string(baseURL);
    }
    return "Could not reach your model server at " + place + ".";
}

bool isLocalRunner(std::string_view address) {
    auto parts = parsed(address);
    if (!parts || (parts->host != "localhost" && parts->host != "127.0.0.1")) return false;
    // The port is optional, and an empty optional equals neither number, so an address without a
    // port is not a local runner.
    return parts->port == 11434 || parts->port == 1234;
}

bool isToviServer(std::string_view address) { return UIModelSettings::isToviServer(address); }

bool isToviDecisionServer(std::string_view address) {
    auto standard = parsed(UIModelSettings::toviDecisionURL);
    auto parts = parsed(address);
    if (!standard || !parts) return false;
    const std::string& host = parts->host;
    const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
    return loopback && parts->port == standard->port;
}

// Null means there is no router for these settings: another provider, an address that does not
// parse, or a scheme other than http and https. Callers must check for it.
std::shared_ptr<ToviAgent::ClickRouter> clickRouter(const ToviSettings& settings) {
    if (settings.provider != ToviUI::UIProvider::selfHosted) return nullptr;
    const std::string address = Text::trimmed(settings.decisionURL);
    auto parts = parsed(address);
    if (!parts) return nullptr;
    const std::string scheme = Text::asciiLowercased(*parts->scheme);
    if (scheme != "http" && scheme != "https") return nullptr;
    auto client = std::make_shared<ToviModels::NemotronDecisionClient>(address, Text::trimmed(settings.decisionModel),
                                                                       std::nullopt);
    auto owned = std::make_shared<OwnedRouter>(std::move(client));
    // This shared pointer points at the router but owns the whole OwnedRouter, so the clock and
    // sleeper live until the last copy of the pointer is gone.
    return {owned, &owned->router};
}

}  // namespace ToviKit::BackendFactory
