/*
 * Builds the sessions of a live model and the two ready-made configurations they come from. A
 * factory packs the key into request headers, picks the dialect and options, and wraps address and
 * headers in a socket maker. makeSession then hands each session a clone of the dialect and a copy
 * of the options, while the frame source is shared by them. No connection is opened here: the
 * session calls the maker when it needs one.
 */
#include "ToviModels/Live/LiveBackend.h"

#include "ToviModels/Live/GeminiLiveDialect.h"
#include "ToviModels/Live/LiveModelSession.h"
#include "ToviModels/Live/OmniDuplexDialect.h"
#include "ToviModels/Live/WebSocketLive.h"

namespace ToviModels {

const char* const LiveBackend::noAnswerSchemas =
    "This live model cannot answer in a fixed form. Choose another model for this request.";

LiveBackend::LiveBackend(std::string label, std::unique_ptr<LiveDialect> dialect, LiveOptions options,
                         std::shared_ptr<LiveFrameSource> frames, SocketMaker makeSocket, Timing timing)
    : label_(std::move(label)),
      dialect_(std::move(dialect)),
      options_(std::move(options)),
      frames_(std::move(frames)),
      makeSocket_(std::move(makeSocket)),
      timing_(timing) {}

std::shared_ptr<ToviCore::ModelSession> LiveBackend::makeSession(const ToviCore::SessionConfig& config,
                                                                 const std::shared_ptr<ToviCore::CancelToken>&) {
    // Checked before anything is built, so a schema-bound request fails here and not in the middle
    // of a connection. The cancel token goes unused, since making a session waits for nothing.
    if (config.answerSchema) throw ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured, noAnswerSchemas);
    return std::make_shared<LiveModelSession>(label_, dialect_->clone(), options_, config, frames_, makeSocket_,
                                              timing_);
}

std::shared_ptr<LiveBackend> LiveBackend::omni(const std::string& url, const std::string& model,
                                               const ToviCore::KeyUse& key, LiveActions actions,
                                               std::shared_ptr<LiveFrameSource> frames) {
    ToviPlatform::Http::Headers headers;
    // Without a key the header is left out altogether, rather than sent as an empty bearer token.
    if (key.key) headers.emplace_back("Authorization", "Bearer " + *key.key);
    LiveOptions options = LiveOptions::standard(model, actions);
    options.refusedSentence = key.refusedSentence;
    // The maker captures url and headers by value, because it runs again for later connections,
    // long after this call's references are gone.
    return std::make_shared<LiveBackend>("Live · " + model, std::make_unique<OmniDuplexDialect>(), std::move(options),
                                         std::move(frames),
                                         [url, headers] { return std::make_shared<WebSocketLive>(url, headers); });
}

std::shared_ptr<LiveBackend> LiveBackend::gemini(const std::string& model, const std::string& apiKey,
                                                 std::shared_ptr<LiveFrameSource> frames) {
    ToviPlatform::Http::Headers headers{{"x-goog-api-key", apiKey}};
    // Tool calls are fixed here, so the session does not depend on what the server reports about
    // them.
    return std::make_shared<LiveBackend>("Live · " + model + " · the screen streams to Google",
                                         std::make_unique<GeminiLiveDialect>(model),
                                         LiveOptions::standard(model, LiveActions::tools), std::move(frames),
                                         [headers] { return std::make_shared<WebSocketLive>(geminiURL(), headers); });
}

const std::string& LiveBackend::geminiURL() {
    static const std::string url = "wss://generativelanguage.googleapis.com/v1beta/interactions/live";
    return url;
}

}  // namespace ToviModels
