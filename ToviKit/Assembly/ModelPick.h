#pragma once
// Which model a request goes to: the one of the stored settings when asked
// for; else, when the person has not set one up in the app, a provider key
// in the environment, else a model server on this machine that answers,
// else the scripted model; the person is told which.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviCore/Models/ModelChoice.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/Text/DesktopWords.h"

namespace ToviKit::ModelPick {

// The environment variable holding each provider's key, in the order tried.
struct KeyName {
    ToviCore::ProviderKind provider;
    const char* variable;
};
[[nodiscard]] const std::vector<KeyName>& keyNames();
// The loopback ports a local model server is looked for on, in order.
[[nodiscard]] const std::vector<int>& localPorts();

// Provider keys read from the environment.
class EnvironmentSecrets : public ToviCore::SecretStore {
public:
    using Read = std::function<std::optional<std::string>(const std::string& name)>;
    explicit EnvironmentSecrets(Read read) : read_(std::move(read)) {}
    [[nodiscard]] std::optional<std::string> secret(ToviCore::ProviderKind provider) const override;

private:
    Read read_;
};

struct Picked {
    std::shared_ptr<ToviCore::ModelBackend> backend;
    std::optional<ToviCore::ModelChoice> choice;  // none for the scripted, demo and live models
    std::string said;                             // which model, as the person reads it
    bool scripted = false;
};

struct Surroundings {
    EnvironmentSecrets::Read environment;
    // Whether something listens on the loopback port.
    std::function<bool(int port)> answers;
    // The scripted model, for when no other can be had.
    std::function<std::shared_ptr<ToviCore::ModelBackend>()> scripted;
    // The back-end of the stored settings, or why they cannot be read.
    std::function<std::variant<Picked, std::string>()> stored;
};

// `wanted` is the person's "--model" text: "PROVIDER[:MODEL]" with a
// provider's short name ("openai", "anthropic", "gemini", "openrouter",
// "local"), "scripted" or "settings" (the stored settings' back-end); none:
// the first that can be had. An error is a
// sentence for the person.
[[nodiscard]] std::variant<Picked, std::string> pick(const std::optional<std::string>& wanted,
                                                     const Surroundings& around);

// The back-end the settings give, named as the window names it.
[[nodiscard]] Picked fromSettings(const ToviKit::ToviSettings& settings,
                                  std::shared_ptr<const ToviCore::SecretStore> secrets);

// The scripted model playing `script` for the person: no model answers, so
// it reports no tokens.
[[nodiscard]] std::shared_ptr<ToviCore::ModelBackend> played(const ModelScript& script);
// The same, playing the library's script for `request` on the scene
// `scene`; none when the library has no such script.
[[nodiscard]] std::shared_ptr<ToviCore::ModelBackend> sceneScript(std::string_view scene, std::string_view request);

// A script the person gives in a file, for the window app: the model of
// the request it is written for (a script's request is compared without
// case and outer spaces), on the desktop and scene it names.
struct GivenScript {
    std::string request;
    ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice;
    std::string scene;
    // The scripted model playing it, made anew for each task.
    std::function<std::shared_ptr<ToviCore::ModelBackend>()> model;
};
// The script of the file, or a sentence naming why it cannot be read.
[[nodiscard]] std::variant<GivenScript, std::string> scriptFile(const std::string& path);
// The model of `request`: the given script's when it is that request's,
// else, on the practice desktop's scene `scene`, the library's; none else.
[[nodiscard]] std::shared_ptr<ToviCore::ModelBackend> requestScript(const std::optional<GivenScript>& given,
                                                                    const std::optional<std::string>& scene,
                                                                    std::string_view request);

// True when a TCP connection to 127.0.0.1:`port` opens within `seconds`.
[[nodiscard]] bool loopbackAnswers(int port, double seconds = 0.3);

}  // namespace ToviKit::ModelPick
