/*
 * Builds the messages, parts, results and events that loop tests compare against, and plays a
 * model by replaying scripted replies. A test lists the plays, hands the client to the code under
 * test, and afterwards reads the recorded requests to see what was sent. A stream() call records
 * its request and takes the next play under the lock, then delivers the events outside it, so
 * hooks and event handlers may call requests() without a deadlock.
 */
#pragma once
// Helpers for loop-session tests: message builders and a client that plays
// fixed event lists, each optionally ending in an error.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"

namespace ToviTesting {

inline ToviCore::LLMMessage userMsg(std::vector<ToviCore::LLMPart> parts) {
    return ToviCore::LLMMessage{ToviCore::LLMRole::user, std::move(parts)};
}
inline ToviCore::LLMMessage assistantMsg(std::vector<ToviCore::LLMPart> parts) {
    return ToviCore::LLMMessage{ToviCore::LLMRole::assistant, std::move(parts)};
}
inline ToviCore::LLMPart text(std::string t) { return ToviCore::LLMPart::text(std::move(t)); }
// The defaults equal those of toolEvent, so both describe the same call when given the same id.
// The order differs: name comes before args here and after it there, and as both are strings a
// swap still compiles.
inline ToviCore::LLMPart call(std::string id, std::string name = "computer", std::string args = "{}") {
    return ToviCore::LLMPart::toolCall(std::move(id), std::move(name), std::move(args));
}
inline ToviCore::LLMPart result(std::string id, std::string t, std::optional<std::string> image = std::nullopt) {
    return ToviCore::LLMPart::toolResult(std::move(id), std::move(t), std::move(image));
}
inline ToviCore::ToolResult okResult(std::string t) {
    ToviCore::ToolResult r;
    r.ok = true;
    r.text = std::move(t);
    return r;
}

// Plays one entry per request; after the last, every request gets "Done.".
class PlayingClient : public ToviCore::LLMClient {
public:
    struct Play {
        std::vector<ToviCore::LLMEvent> events;
        std::optional<ToviCore::LLMError> error;  // thrown after the events
        std::function<void()> before;             // runs before the events
        std::function<void()> after;              // runs after the events
    };

    explicit PlayingClient(std::vector<Play> plays, bool thinks = false) : plays_(std::move(plays)), thinks_(thinks) {}

    std::string label() const override { return "Playing · test"; }
    void stream(const ToviCore::LLMRequest& request, const EventHandler& onEvent,
                const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        // Kept as it is once next_ has reached the end of plays_, and from the first request on
        // when no plays were given.
        Play play{{ToviCore::LLMEvent::text("Done."), ToviCore::LLMEvent::done({})}, std::nullopt, nullptr, nullptr};
        {
            std::lock_guard<std::mutex> guard(lock_);
            requests_.push_back(request);
            if (next_ < plays_.size()) play = plays_[next_++];
        }
        if (play.before) play.before();
        for (const auto& e : play.events) {
            // Checked before each event, so a cancel made while one event is handled stops the
            // next. Throwing here also skips the after hook and the play's own error.
            if (cancel && cancel->isCancelled())
                throw ToviCore::LLMError(ToviCore::LLMError::Kind::cancelled, "Stopped.");
            onEvent(e);
        }
        if (play.after) play.after();
        if (play.error) throw *play.error;
    }
    bool supportsThinking() const override { return thinks_; }

    // Returns a copy, so a test can look through it while another thread is still streaming.
    std::vector<ToviCore::LLMRequest> requests() const {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Play> plays_;
    std::size_t next_ = 0;
    std::vector<ToviCore::LLMRequest> requests_;
    bool thinks_;
};

inline ToviCore::LLMEvent toolEvent(std::string id, std::string args = "{}", std::string name = "computer") {
    return ToviCore::LLMEvent::toolCall(ToviCore::ToolCall{std::move(id), std::move(name), std::move(args), nullptr});
}

}  // namespace ToviTesting
