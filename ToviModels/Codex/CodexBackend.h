#pragma once
// The ChatGPT plan as the agent's model: the person's installed Codex
// program, run in its app-server mode as a child and spoken to over
// JSON-RPC, told to be a bare model (read-only sandbox, no approvals, its
// own tools off, the app's tools offered as dynamic tools). One process
// serves every session; one conversation thread is kept started ahead for
// the latest session settings.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Models/ModelChoice.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviModels/Codex/CodexConnection.h"
#include "ToviModels/Codex/CodexLocator.h"
#include "ToviModels/Codex/CodexReading.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviModels {

class CodexBackend : public ToviCore::ModelBackend, public std::enable_shared_from_this<CodexBackend> {
public:
    // Makes the transport of each new connection; throws LLMError.
    using TransportFactory = std::function<std::shared_ptr<CodexTransport>()>;
    using ModelInfo = CodexReading::ModelInfo;

    static constexpr const char* defaultModel = "gpt-6.2-sol";
    static constexpr const char* defaultTier = "ultrafast";
    static constexpr const char* conversationLostMessage =
        "Codex restarted, so this conversation was lost. Start again with a summary of what was done.";

    // Without a factory the person's own Codex is found and run.
    [[nodiscard]] static std::shared_ptr<CodexBackend> make(const ToviCore::ModelChoice& choice,
                                                            TransportFactory factory = {}, CodexTiming timing = {});
    // Finds Codex in `around` and starts it with its lean flags.
    [[nodiscard]] static TransportFactory realTransport(CodexLocator::Surroundings around, CodexTiming timing = {});
    ~CodexBackend() override;

    // The label of the back-end `choice` makes (the model, and the tier the
    // choice names or the default model's default tier).
    [[nodiscard]] static std::string labelFor(const ToviCore::ModelChoice& choice);
    [[nodiscard]] std::string label() const override;
    void warm() override;
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void shutdown() override;

    // Records the settings and starts a thread for them ahead; never fails.
    void prepare(const ToviCore::SessionConfig& config);
    // A connection and a thread on it for these settings. Throws LLMError
    // (stopped once `cancel` is, while the thread is being started).
    std::pair<std::shared_ptr<CodexConnection>, std::string> thread(const ToviCore::SessionConfig& config,
                                                                    const ToviCore::CancelToken* cancel = nullptr);
    std::string startThread(const ToviCore::SessionConfig& config, CodexConnection& connection,
                            const ToviCore::CancelToken* cancel = nullptr);
    [[nodiscard]] JSON threadParams(const ToviCore::SessionConfig& config) const;
    [[nodiscard]] static std::string instructions(const ToviCore::SessionConfig& config);
    std::shared_ptr<CodexConnection> liveConnection();
    // The models the local Codex offers, in its order. Throws LLMError.
    std::vector<ModelInfo> listModels();

    // Returns once every background pre-start begun so far has ended.
    void waitForPrestarts() { jobs_.join(); }

    [[nodiscard]] const std::string& model() const { return model_; }
    [[nodiscard]] const std::optional<std::string>& tier() const { return tier_; }

private:
    using Outcome = std::variant<std::shared_ptr<CodexConnection>, std::exception_ptr>;
    struct Attempt {
        std::shared_ptr<ToviCore::OneShot<Outcome>> result = ToviCore::OneShot<Outcome>::make();
    };
    struct Prestarted {
        ToviCore::SessionConfig config;
        std::shared_ptr<CodexConnection> connection;
        std::string thread;
    };

    CodexBackend(const ToviCore::ModelChoice& choice, TransportFactory factory, CodexTiming timing);
    std::shared_ptr<CodexConnection> connect();
    static void prestart(const std::weak_ptr<CodexBackend>& weak, const ToviCore::SessionConfig& config,
                         const std::shared_ptr<CodexConnection>& connection);

    std::string model_;
    std::optional<std::string> tier_;
    TransportFactory factory_;
    CodexTiming timing_;
    mutable std::mutex lock_;  // guards the fields below
    std::shared_ptr<CodexConnection> connection_;
    std::shared_ptr<Attempt> connecting_;
    std::optional<Prestarted> prestarted_;
    std::optional<ToviCore::SessionConfig> lastConfig_;
    bool isShutDown_ = false;
    ToviPlatform::ThreadGroup jobs_{"tovi.codex.prestart"};
};

// The error of a back-end that was shut down.
[[nodiscard]] ToviCore::LLMError codexShutDown();

}  // namespace ToviModels
