#pragma once
// The back-end of the live duplex models: what every live session of one
// configuration shares (label, wire dialect, options, frame source) and the
// maker of a fresh socket for each connection, with the factories of the
// two kinds of live server. Each session gets its own copy of the dialect
// and options; a question that needs an answer in a fixed form is refused,
// since no live server takes an answer schema.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviCore/Models/ModelChoice.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviModels/Live/LiveVocabulary.h"
#include "ToviModels/Transport/HTTP.h"

namespace ToviModels {

class LiveBackend final : public ToviCore::ModelBackend {
public:
    // Called once for every connection; safe from any thread.
    using SocketMaker = std::function<std::shared_ptr<LiveSocket>()>;

    LiveBackend(std::string label, std::unique_ptr<LiveDialect> dialect, LiveOptions options,
                std::shared_ptr<LiveFrameSource> frames, SocketMaker makeSocket, Timing timing = Timing::system());

    [[nodiscard]] std::string label() const override { return label_; }
    void warm() override {}
    // A new LiveModelSession; fails (not configured) for a config with an
    // answer schema.
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void shutdown() override {}

    [[nodiscard]] const LiveDialect& dialect() const { return *dialect_; }
    [[nodiscard]] const LiveOptions& options() const { return options_; }
    [[nodiscard]] const std::shared_ptr<LiveFrameSource>& frames() const { return frames_; }
    [[nodiscard]] const SocketMaker& makeSocket() const { return makeSocket_; }

    // A vLLM-Omni duplex server at `url`; the key, when given, only in the
    // "Authorization" header as a bearer token, and the key's refused
    // sentence said for an upgrade refused with 401 or 403 (its refusal is
    // the caller's to tell).
    [[nodiscard]] static std::shared_ptr<LiveBackend> omni(const std::string& url, const std::string& model,
                                                           const ToviCore::KeyUse& key, LiveActions actions,
                                                           std::shared_ptr<LiveFrameSource> frames);
    // Google's hosted live-interactions service; the key only in the
    // "x-goog-api-key" header.
    [[nodiscard]] static std::shared_ptr<LiveBackend> gemini(const std::string& model, const std::string& apiKey,
                                                             std::shared_ptr<LiveFrameSource> frames);

    // The hosted service's address: wss, no query (the key travels in a
    // header field, never in the address).
    [[nodiscard]] static const std::string& geminiURL();

    // The refusal of a schema-bound session.
    static const char* const noAnswerSchemas;

private:
    std::string label_;
    std::unique_ptr<LiveDialect> dialect_;
    LiveOptions options_;
    std::shared_ptr<LiveFrameSource> frames_;
    SocketMaker makeSocket_;
    Timing timing_;
};

}  // namespace ToviModels
