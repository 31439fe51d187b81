#pragma once
// JSON-RPC with one running app server over a line transport: numbered
// requests waiting for their replies (with time-outs), notifications and
// replies, the server's notifications and requests routed to the handler of
// their conversation thread, fixed answers to server requests nobody
// handles, and every waiter failed once the process is gone.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviModels/Codex/CodexTransport.h"
#include "ToviModels/Transport/JSON.h"

namespace ToviModels {

// Reading one line of the app server.
namespace CodexWire {

// A notification (no id) or a server request (an id, kept as sent).
struct Call {
    std::string method;
    JSON params;  // an empty object when the message had none
    std::optional<JSON> id;
    bool operator==(const Call&) const = default;
};
// A reply to one of our requests: its result, or the refusal.
struct Reply {
    std::int64_t id = 0;
    std::variant<JSON, ToviCore::LLMError> outcome;
    bool operator==(const Reply&) const = default;
};
using Message = std::variant<Call, Reply>;

// Nothing for a line that is not a JSON object, or a reply whose id is not
// a whole number.
[[nodiscard]] std::optional<Message> read(std::string_view line);
// The conversation thread a call's params name: "threadId", else the
// "id" of "thread" (only when there is no string "threadId").
[[nodiscard]] std::optional<std::string> threadKey(const JSON& params);

}  // namespace CodexWire

// Clock and sleeper of the waits (the app's own real time when not given).
struct CodexTiming {
    const ToviCore::Clock* clock = nullptr;
    ToviCore::Sleeper* sleeper = nullptr;
    [[nodiscard]] const ToviCore::Clock& clockOrSystem() const;
    [[nodiscard]] ToviCore::Sleeper& sleeperOrSystem() const;
};

class CodexConnection : public std::enable_shared_from_this<CodexConnection> {
public:
    using Incoming = CodexWire::Call;
    using ThreadHandler = std::function<void(const Incoming&)>;
    using LostHandler = std::function<void()>;

    [[nodiscard]] static std::shared_ptr<CodexConnection> make(std::shared_ptr<CodexTransport> transport,
                                                               CodexTiming timing = {});
    CodexConnection(const CodexConnection&) = delete;
    CodexConnection& operator=(const CodexConnection&) = delete;

    // Starts the transport; its error passes through.
    void start();
    using Outcome = std::variant<JSON, ToviCore::LLMError>;
    // What becomes of a reply that comes after its waiter was cancelled; it
    // runs on the reader (or on the loss), and holds what it reads.
    using LateReply = std::function<void(const Outcome&)>;

    // Sends the request and blocks for its result; throws LLMError (not
    // running, time-out, refusal, loss, the transport's own, or cancelled
    // once `cancel` is: the late reply then goes to `late`, or is dropped).
    JSON request(const std::string& method, const JSON& params, std::optional<double> timeout,
                 const ToviCore::CancelToken* cancel = nullptr, LateReply late = {});
    // Send and forget; a send error is dropped.
    void notify(const std::string& method, const JSON& params);
    void fire(const std::string& method, const JSON& params);
    void respond(const JSON& id, const JSON& result);
    void respondError(const JSON& id, std::int64_t code, const std::string& message);
    // The fixed answer to a server request no handler took.
    void answerUnhandled(const std::string& method, const JSON& id);
    void handle(std::string_view line);
    // Fails every waiter and calls every lost handler, once.
    void lost();
    [[nodiscard]] bool alive() const;

    void addThread(const std::string& thread, ThreadHandler handler, LostHandler onLost);
    void removeThread(const std::string& thread);

    CodexTransport& transport() { return *transport_; }

    // The answer of answerUnhandled (tests read it).
    [[nodiscard]] static std::variant<JSON, std::pair<std::int64_t, std::string>> unhandledAnswer(
        const std::string& method);

private:
    CodexConnection(std::shared_ptr<CodexTransport> transport, CodexTiming timing)
        : transport_(std::move(transport)), timing_(timing) {}
    void write(const JSON& message);

    std::shared_ptr<CodexTransport> transport_;
    CodexTiming timing_;
    mutable std::mutex lock_;
    std::int64_t nextId_ = 1;
    std::map<std::int64_t, std::shared_ptr<ToviCore::OneShot<Outcome>>> pending_;
    std::map<std::int64_t, LateReply> late_;
    std::map<std::string, ThreadHandler> threads_;
    std::map<std::string, LostHandler> lostHandlers_;
    bool alive_ = true;
};

}  // namespace ToviModels
