#pragma once
// Back-ends that wrap another: one built only on first use, and one that
// turns a model server that cannot be reached into one plain sentence.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Models/ModelProtocols.h"

namespace ToviKit {

// Builds the real back-end on first use, once, however many callers ask at
// the same time; shut down before that, it shuts the back-end down the
// moment it is built.
class LazyBackend : public ToviCore::ModelBackend {
public:
    using Build = std::function<std::shared_ptr<ToviCore::ModelBackend>()>;

    LazyBackend(std::string label, Build build);

    // The label given, never the inner back-end's.
    [[nodiscard]] std::string label() const override { return label_; }
    void warm() override;
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void shutdown() override;

    // The inner back-end, built when needed.
    std::shared_ptr<ToviCore::ModelBackend> resolved();

private:
    const std::string label_;
    std::mutex lock_;
    std::shared_ptr<ToviCore::ModelBackend> inner_;  // guarded by lock_
    bool isShutDown_ = false;                        // guarded by lock_
    const Build build_;
};

// A self-hosted or local server's back-end whose connection failures read
// as the one sentence `unreachable`.
class ServerErrorBackend : public ToviCore::ModelBackend {
public:
    ServerErrorBackend(std::shared_ptr<ToviCore::ModelBackend> inner, std::string unreachable,
                       std::optional<std::string> label = std::nullopt);

    [[nodiscard]] std::string label() const override { return name_ ? *name_ : inner_->label(); }
    void warm() override { inner_->warm(); }
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void shutdown() override { inner_->shutdown(); }

    [[nodiscard]] const std::shared_ptr<ToviCore::ModelBackend>& inner() const { return inner_; }
    [[nodiscard]] const std::string& unreachable() const { return unreachable_; }

    // A network failure that is not a slow server becomes the sentence,
    // keeping its status; every other error passes unchanged.
    [[nodiscard]] static ToviCore::LLMError map(const ToviCore::LLMError& error, const std::string& unreachable);
    // The server answered slowly or broke off: it is not down.
    [[nodiscard]] static bool isSlowNotDown(std::string_view message);

private:
    std::shared_ptr<ToviCore::ModelBackend> inner_;
    std::string unreachable_;
    std::optional<std::string> name_;
};

class ServerErrorSession : public ToviCore::ModelSession {
public:
    using Map = std::function<ToviCore::LLMError(const ToviCore::LLMError&)>;

    ServerErrorSession(std::shared_ptr<ToviCore::ModelSession> inner, Map map)
        : inner_(std::move(inner)), map_(std::move(map)) {}

    using ToviCore::ModelSession::turn;
    [[nodiscard]] std::string label() const override { return inner_->label(); }
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, const EventHandler& onEvent,
                              const ToolHandler& onToolCall,
                              const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void steer(const std::vector<ToviCore::LLMPart>& parts) override { inner_->steer(parts); }
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return inner_->takeUnsentSteers(); }
    void interrupt() override { inner_->interrupt(); }
    void close() override { inner_->close(); }
    [[nodiscard]] bool usesCompactReplies() const override { return inner_->usesCompactReplies(); }
    void prewarm(const std::vector<ToviCore::LLMPart>& input) override { inner_->prewarm(input); }

private:
    std::shared_ptr<ToviCore::ModelSession> inner_;
    Map map_;
};

}  // namespace ToviKit
