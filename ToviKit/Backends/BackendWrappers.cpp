/*
 * Passes calls through to an inner back-end while adding one behaviour each: LazyBackend delays
 * the build, ServerErrorBackend rewrites connection errors. LazyBackend's lock covers the build
 * and the shutdown flag, but not the inner back-end's own warm, makeSession or shutdown. Errors
 * are rewritten both when a session is made and during its turns, through the same map function.
 */
#include "ToviKit/Backends/BackendWrappers.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

using ToviCore::LLMError;

LazyBackend::LazyBackend(std::string label, Build build) : label_(std::move(label)), build_(std::move(build)) {}

// The lock is held while build_ runs, so a second caller waits and gets the same back-end. The
// build must therefore not call back into this object. If it throws, inner_ stays empty and the
// next call tries again.
std::shared_ptr<ToviCore::ModelBackend> LazyBackend::resolved() {
    std::lock_guard guard(lock_);
    if (inner_) return inner_;
    inner_ = build_();
    if (isShutDown_) inner_->shutdown();
    return inner_;
}

void LazyBackend::warm() {
    auto inner = resolved();
    {
        // Looks at the flag after the build, since a shutdown may have come before or during it;
        // the lock is released before the inner warm-up starts.
        std::lock_guard guard(lock_);
        if (isShutDown_) return;
    }
    inner->warm();
}

std::shared_ptr<ToviCore::ModelSession> LazyBackend::makeSession(const ToviCore::SessionConfig& config,
                                                                 const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    return resolved()->makeSession(config, cancel);
}

void LazyBackend::shutdown() {
    std::shared_ptr<ToviCore::ModelBackend> inner;
    {
        std::lock_guard guard(lock_);
        isShutDown_ = true;
        // Copied under the lock and shut down outside it, so a slow shutdown does not block other
        // callers. With nothing built yet, the flag alone is left for resolved() to act on.
        inner = inner_;
    }
    if (inner) inner->shutdown();
}

ServerErrorBackend::ServerErrorBackend(std::shared_ptr<ToviCore::ModelBackend> inner, std::string unreachable,
                                       std::optional<std::string> label)
    : inner_(std::move(inner)), unreachable_(std::move(unreachable)), name_(std::move(label)) {}

std::shared_ptr<ToviCore::ModelSession> ServerErrorBackend::makeSession(
    const ToviCore::SessionConfig& config, const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::shared_ptr<ToviCore::ModelSession> session;
    try {
        session = inner_->makeSession(config, cancel);
    } catch (const LLMError& error) {
        throw map(error, unreachable_);
    }
    // The session gets its own copy of the sentence, so it does not depend on this back-end
    // staying alive.
    return std::make_shared<ServerErrorSession>(
        std::move(session), [unreachable = unreachable_](const LLMError& error) { return map(error, unreachable); });
}

LLMError ServerErrorBackend::map(const LLMError& error, const std::string& unreachable) {
    // A network error saying "The server took too long" passes as it is, while one saying
    // "Connection refused" becomes the sentence.
    if (error.kind != LLMError::Kind::network || isSlowNotDown(error.message)) return error;
    return LLMError(LLMError::Kind::network, unreachable, error.status);
}

// Goes by the message's wording, in any case, so these phrases must stay in step with the errors
// that carry them.
bool ServerErrorBackend::isSlowNotDown(std::string_view message) {
    const std::string lower = ToviPlatform::Text::lowercased(message);
    return ToviPlatform::Text::contains(lower, "took too long") ||
           ToviPlatform::Text::contains(lower, "stopped sending");
}

ToviCore::TurnResult ServerErrorSession::turn(const std::vector<ToviCore::LLMPart>& input, const EventHandler& onEvent,
                                              const ToolHandler& onToolCall,
                                              const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    try {
        return inner_->turn(input, onEvent, onToolCall, cancel);
    } catch (const LLMError& error) {
        throw map_(error);
    }
}

}  // namespace ToviKit
