/*
 * Turns a model wish, the environment and the loopback ports into a back-end and the words that
 * name it. pick learns about its surroundings through the functions it is handed, so it opens no
 * socket and reads no variable itself, and a wish it cannot meet comes back as a string in place
 * of a Picked. Wished and unwished providers meet in one helper, which builds the back-end and its
 * wording from the same choice. Scripts take a second path, from a file or the library to a
 * scripted model.
 */
#include "ToviKit/Assembly/ModelPick.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::ModelPick {

using ToviCore::ProviderKind;

// The order decides when nothing was asked for: with both OPENAI_API_KEY and GEMINI_API_KEY set,
// pick takes openAI.
const std::vector<KeyName>& keyNames() {
    static const std::vector<KeyName> names{
        {ProviderKind::anthropic, "ANTHROPIC_API_KEY"},
        {ProviderKind::openAI, "OPENAI_API_KEY"},
        {ProviderKind::gemini, "GEMINI_API_KEY"},
        {ProviderKind::openRouter, "OPENROUTER_API_KEY"},
    };
    return names;
}

// The sentence pick gives when no local server answers spells these ports out, so the two change
// together.
const std::vector<int>& localPorts() {
    static const std::vector<int> ports{11434, 1234};
    return ports;
}

std::optional<std::string> EnvironmentSecrets::secret(ProviderKind provider) const {
    for (const auto& name : keyNames())
        if (name.provider == provider) {
            auto value = read_ ? read_(name.variable) : std::nullopt;
            // A variable set to nothing counts as unset, so pick moves on to the next provider
            // instead of building one with an empty key.
            if (value && !value->empty()) return value;
        }
    return std::nullopt;
}

namespace {

// The numeric IPv4 address is the one loopbackAnswers connects to; a host name could resolve to
// another.
std::string localURL(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/v1"; }

Picked provider(ProviderKind kind, const std::string& model, const EnvironmentSecrets& secrets,
                std::optional<std::string> baseURL = std::nullopt) {
    ToviCore::ModelChoice choice{.provider = kind,
                                 .model = model.empty() ? ToviModels::ModelBackends::defaultModel(kind) : model,
                                 .baseURL = std::move(baseURL)};
    auto backend = ToviModels::ModelBackends::make(choice, secrets);
    std::string said = ToviCore::displayName(kind) + ", " + choice.model;
    if (choice.baseURL) said += " at " + *choice.baseURL;
    return Picked{.backend = std::move(backend), .choice = std::move(choice), .said = std::move(said)};
}

}  // namespace

// A wish is met or refused, never swapped for another model; without one the search ends at the
// scripted model, so it yields no error. `scripted` must be callable, while the other three
// functions may be empty.
std::variant<Picked, std::string> pick(const std::optional<std::string>& wanted, const Surroundings& around) {
    const EnvironmentSecrets secrets(around.environment);
    const auto scripted = [&] {
        return Picked{
            .backend = around.scripted(), .said = "the scripted model (no model service was set up)", .scripted = true};
    };
    if (wanted) {
        // Only the first colon splits, so a model name may hold more: "openrouter:a/b:c" gives
        // "openrouter" and "a/b:c". "openai" and "openai:" both leave the model empty, which means
        // the provider's default.
        const auto colon = wanted->find(':');
        const std::string name = wanted->substr(0, colon);
        const std::string model = colon == std::string::npos ? "" : wanted->substr(colon + 1);
        if (name == "scripted") return scripted();
        if (*wanted == "settings") {
            if (!around.stored) return std::string("The stored settings cannot be read here.");
            return around.stored();
        }
        const auto kind = ToviCore::fromRaw<ProviderKind>(name);
        if (!kind)
            return "Unknown model \"" + *wanted +
                   "\": use openai, anthropic, gemini, openrouter, chatgpt, local or scripted, with \":MODEL\" if "
                   "you like.";
        // Handled before the key check, since a local server has no row in keyNames. With both
        // ports answering, 11434 wins.
        if (*kind == ProviderKind::local) {
            for (int port : localPorts())
                if (around.answers && around.answers(port)) return provider(*kind, model, secrets, localURL(port));
            return std::string("No model server answers on this machine (ports 11434 and 1234).");
        }
        // A kind without a row in keyNames has no variable to ask for: the loop ends without a
        // return and the provider is built below.
        if (!secrets.secret(*kind)) {
            for (const auto& key : keyNames())
                if (key.provider == *kind)
                    return ToviCore::displayName(*kind) + " needs a key: set " + key.variable + ".";
        }
        return provider(*kind, model, secrets);
    }
    // Keys come before ports, so no port is probed once a key is found.
    for (const auto& key : keyNames())
        if (secrets.secret(key.provider)) return provider(key.provider, "", secrets);
    for (int port : localPorts())
        if (around.answers && around.answers(port)) return provider(ProviderKind::local, "", secrets, localURL(port));
    return scripted();
}

Picked fromSettings(const ToviKit::ToviSettings& settings, std::shared_ptr<const ToviCore::SecretStore> secrets) {
    auto backend = BackendFactory::make(settings, std::move(secrets));
    std::string said = backend->label();
    std::optional<ToviCore::ModelChoice> choice;
    // A live model is named by `said` alone and leaves `choice` empty; a field of only spaces
    // counts as no live model.
    if (ToviPlatform::Text::trimmed(settings.liveModel, ToviPlatform::Text::CharSet::whitespaces).empty())
        choice = SettingsMapping::modelChoice(settings);
    return Picked{.backend = std::move(backend), .choice = std::move(choice), .said = std::move(said)};
}

std::shared_ptr<ToviCore::ModelBackend> played(const ModelScript& script) {
    auto model = scriptedModel(script);
    model->client->reportUsage(std::nullopt);
    return model;
}

std::shared_ptr<ToviCore::ModelBackend> sceneScript(std::string_view scene, std::string_view request) {
    const auto script = libraryScript(scene, request);
    if (!script) return nullptr;
    return played(*script);
}

std::variant<GivenScript, std::string> scriptFile(const std::string& path) {
    const auto file = ToviPlatform::Files::read(path);
    if (!file.ok()) return "cannot be read.";
    auto read = readScript(file.data);
    if (auto* problem = std::get_if<std::string>(&read)) return std::move(*problem);
    auto script = std::get<ModelScript>(std::move(read));
    // Copied, not moved, because the whole script goes into the closure on the next line. The
    // closure has to own it, as `read` is gone by the time a task asks for its model.
    GivenScript given{.request = script.request, .desktop = script.desktop, .scene = script.scene};
    given.model = [script = std::move(script)] { return scriptedModel(script); };
    return given;
}

std::shared_ptr<ToviCore::ModelBackend> requestScript(const std::optional<GivenScript>& given,
                                                      const std::optional<std::string>& scene,
                                                      std::string_view request) {
    // The request is wrapped in a script that is otherwise default, so the rule for comparing
    // requests stays in playsRequest. A given script for another request falls through to the
    // library.
    if (given && playsRequest(ModelScript{.request = given->request}, request)) return given->model();
    if (!scene) return nullptr;
    return sceneScript(*scene, request);
}

bool loopbackAnswers(int port, double seconds) {
    // Non-blocking, so that connect returns at once and the wait is bounded by poll rather than by
    // the system's own connect timeout.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Any other error, such as a refusal reported at once, leaves `open` false.
    if (!open && errno == EINPROGRESS) {
        pollfd waiting{.fd = fd, .events = POLLOUT, .revents = 0};
        // 0.3 seconds becomes 300 ms. A result of 1 only says the attempt has settled; a refused
        // connection wakes poll too, so SO_ERROR tells the two apart. A timeout gives 0 and counts
        // as no answer.
        if (::poll(&waiting, 1, static_cast<int>(seconds * 1000)) == 1) {
            int error = 0;
            socklen_t size = sizeof error;
            open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    ::close(fd);
    return open;
}

}  // namespace ToviKit::ModelPick
