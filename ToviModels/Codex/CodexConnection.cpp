/*
 * Matches replies read from a line transport to blocked requests, and passes the server's own
 * calls to per-thread handlers or fixed answers. request() stores a one-shot waiter in pending_
 * under its id and then sends. The transport's callbacks lead to handle() and lost(), which take
 * waiters out of the map and resolve them. Whoever removes an id from pending_ under lock_ decides
 * how that request ends. The same mutex guards the id counter, the handler maps and alive_, and it
 * is released before a message is sent or a callback runs.
 */
#include "ToviModels/Codex/CodexConnection.h"

#include <utility>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviModels {

using ToviCore::LLMError;

namespace CodexWire {

// "method" is looked at before "id", so a message with both is a server request and not a reply.
// {"id":7,"method":"x"} gives a Call holding id 7, while {"id":7,"result":{}} gives a Reply. A
// Call keeps its id as JSON, so a string id can be sent back unchanged by respond().
std::optional<Message> read(std::string_view line) {
    std::optional<JSON> parsed = JSON::parse(line);
    if (!parsed || !parsed->objectValue()) return std::nullopt;
    const JSON& message = *parsed;
    if (const JSON* method = message["method"]; method && method->stringValue()) {
        const JSON* params = message["params"];
        Call call{.method = *method->stringValue(), .params = params ? *params : JSON::object(), .id = std::nullopt};
        if (const JSON* id = message["id"]) call.id = *id;
        return call;
    }
    const JSON* idValue = message["id"];
    std::optional<std::int64_t> id = idValue ? idValue->intValue() : std::nullopt;
    if (!id) return std::nullopt;
    // An "error" of null counts as no error: {"id":3,"error":null,"result":5} yields the result 5.
    if (const JSON* error = message["error"]; error && !error->isNull()) {
        const JSON* text = (*error)["message"];
        std::string said = text && text->stringValue() ? *text->stringValue() : error->text();
        return Reply{.id = *id, .outcome = LLMError(LLMError::Kind::server, "Codex refused the request: " + said)};
    }
    const JSON* result = message["result"];
    // A reply with neither error nor result still becomes an outcome, JSON null, so its waiter is
    // resolved and not left blocked.
    return Reply{.id = *id, .outcome = result ? *result : JSON::null()};
}

std::optional<std::string> threadKey(const JSON& params) {
    if (!params.objectValue()) return std::nullopt;
    if (const JSON* thread = params["threadId"]; thread && thread->stringValue()) return *thread->stringValue();
    if (const JSON* thread = params["thread"]; thread && thread->objectValue())
        if (const JSON* id = (*thread)["id"]; id && id->stringValue()) return *id->stringValue();
    return std::nullopt;
}

}  // namespace CodexWire

// The pointers are not owned, so a clock or sleeper passed in has to outlive the connection.
const ToviCore::Clock& CodexTiming::clockOrSystem() const { return clock ? *clock : ToviCore::systemTime().clock; }
ToviCore::Sleeper& CodexTiming::sleeperOrSystem() const { return sleeper ? *sleeper : ToviCore::systemTime().sleeper; }

std::shared_ptr<CodexConnection> CodexConnection::make(std::shared_ptr<CodexTransport> transport, CodexTiming timing) {
    // The constructor is private, out of reach of std::make_shared. Creating objects only here
    // means each has a shared_ptr owner, which weak_from_this() in start() relies on.
    return std::shared_ptr<CodexConnection>(new CodexConnection(std::move(transport), timing));
}

void CodexConnection::start() {
    // The connection owns the transport, so strong references in these callbacks could form a
    // cycle that keeps both alive. lock() holds the connection for the length of one call, and a
    // callback that comes after its destruction does nothing.
    std::weak_ptr<CodexConnection> weak = weak_from_this();
    transport_->start(
        [weak](std::string line) {
            if (auto self = weak.lock()) self->handle(line);
        },
        [weak] {
            if (auto self = weak.lock()) self->lost();
        });
}

void CodexConnection::write(const JSON& message) { transport_->send(message.text()); }

JSON CodexConnection::request(const std::string& method, const JSON& params, std::optional<double> timeout,
                              const ToviCore::CancelToken* cancel, LateReply late) {
    auto waiter = ToviCore::OneShot<Outcome>::make();
    std::int64_t id = 0;
    {
        // The alive_ check and the insertion share one lock with the swap in lost(). Either lost()
        // finds this waiter and fails it, or the request sees alive_ false; no waiter can slip in
        // after the swap and block for good.
        std::lock_guard guard(lock_);
        if (!alive_) throw LLMError(LLMError::Kind::network, "Codex is not running.");
        id = nextId_++;
        // Registered before sending, because the reply may be read on another thread before
        // write() returns.
        pending_[id] = waiter;
    }
    // True for one party only. False means handle() or lost() already holds the waiter and is
    // about to resolve it, so the outcome must be read from the waiter.
    auto take = [&] {
        std::lock_guard guard(lock_);
        return pending_.erase(id) > 0;
    };
    try {
        write(JSON::object({{"id", JSON(static_cast<long long>(id))}, {"method", method}, {"params", params}}));
    } catch (const LLMError& error) {
        // If the waiter is already gone, the send error is dropped and the outcome set by handle()
        // or lost() is used below.
        if (take()) throw;
    }
    if (timeout || cancel) {
        const auto& clock = timing_.clockOrSystem();
        // With a cancel token but no time-out, the huge offset stands for no limit: the wait then
        // ends by reply, loss or cancellation.
        const double deadline = clock.now() + (timeout ? *timeout : 1e12);
        std::optional<Outcome> got = waiter->waitFor(timing_.sleeperOrSystem(), deadline, cancel);
        if (!got && cancel && cancel->isCancelled()) {
            // Moving the id from pending_ to late_ under one lock leaves no gap in which handle()
            // would find it in neither map and drop the reply. If the erase finds nothing, the
            // reply won the race and is returned despite the cancellation.
            std::lock_guard guard(lock_);
            if (pending_.erase(id) > 0) {
                if (late) late_[id] = std::move(late);
                throw stoppedError();
            }
        }
        // A reply taken by handle() right at the deadline makes take() false, and its result is
        // returned below. After a real time-out the id is in neither map, so a later reply is
        // ignored.
        if (!got && take()) throw LLMError(LLMError::Kind::network, "Codex did not answer " + method + " in time.");
    }
    // Whoever took the waiter out of `pending_` resolves it.
    Outcome outcome = waiter->wait();
    if (auto* error = std::get_if<LLMError>(&outcome)) throw *error;
    return std::get<JSON>(std::move(outcome));
}

void CodexConnection::notify(const std::string& method, const JSON& params) {
    try {
        write(JSON::object({{"method", method}, {"params", params}}));
    } catch (const LLMError&) {}
}

// Uses up an id so the message is a request and not a notification, but registers no waiter. The
// reply then matches nothing in handle() and is dropped.
void CodexConnection::fire(const std::string& method, const JSON& params) {
    std::int64_t id = 0;
    {
        std::lock_guard guard(lock_);
        id = nextId_++;
    }
    try {
        write(JSON::object({{"id", JSON(static_cast<long long>(id))}, {"method", method}, {"params", params}}));
    } catch (const LLMError&) {}
}

void CodexConnection::respond(const JSON& id, const JSON& result) {
    try {
        write(JSON::object({{"id", id}, {"result", result}}));
    } catch (const LLMError&) {}
}

void CodexConnection::respondError(const JSON& id, std::int64_t code, const std::string& message) {
    try {
        write(JSON::object(
            {{"id", id},
             {"error", JSON::object({{"code", JSON(static_cast<long long>(code))}, {"message", message}})}}));
    } catch (const LLMError&) {}
}

// Gives either a result or an error code with its text. Tool calls and approvals get an ordinary
// result that says no, in the shape their method uses; other methods get the JSON-RPC error for an
// unknown method.
std::variant<JSON, std::pair<std::int64_t, std::string>> CodexConnection::unhandledAnswer(const std::string& method) {
    if (method == "item/tool/call")
        return JSON::object(
            {{"contentItems",
              JSON::array({JSON::object({{"type", "inputText"}, {"text", "This tool call is no longer active."}})})},
             {"success", false}});
    if (method == "item/commandExecution/requestApproval" || method == "item/fileChange/requestApproval")
        return JSON::object({{"decision", "decline"}});
    if (method == "execCommandApproval" || method == "applyPatchApproval")
        return JSON::object(
            {{"decision",
              JSON::object({{"denied", JSON::object({{"rejection", ToviPlatform::AssistantName::named(
                                                                       "@NAME@ does not run commands or edit files "
                                                                       "through Codex.")}})}})}});
    return std::pair<std::int64_t, std::string>{
        -32601, ToviPlatform::AssistantName::named("@NAME@ does not handle ") + method + "."};
}

void CodexConnection::answerUnhandled(const std::string& method, const JSON& id) {
    auto answer = unhandledAnswer(method);
    if (auto* result = std::get_if<JSON>(&answer))
        respond(id, *result);
    else
        respondError(id, std::get<1>(answer).first, std::get<1>(answer).second);
}

void CodexConnection::handle(std::string_view line) {
    std::optional<CodexWire::Message> message = CodexWire::read(line);
    if (!message) return;
    if (auto* call = std::get_if<CodexWire::Call>(&*message)) {
        if (std::optional<std::string> key = CodexWire::threadKey(call->params)) {
            ThreadHandler handler;
            {
                std::lock_guard guard(lock_);
                // The handler is copied so it can run without lock_, which is not recursive; it
                // may therefore call addThread() or removeThread() itself. The price is that a
                // handler already copied can still run after removeThread() has returned.
                if (auto found = threads_.find(*key); found != threads_.end()) handler = found->second;
            }
            if (handler) {
                handler(*call);
                return;
            }
        }
        // Reached with no thread key, no registration or an empty handler. Only a call with an id
        // expects an answer; a notification ends here.
        if (call->id) answerUnhandled(call->method, *call->id);
        return;
    }
    auto& reply = std::get<CodexWire::Reply>(*message);
    std::shared_ptr<ToviCore::OneShot<Outcome>> waiter;
    LateReply late;
    {
        std::lock_guard guard(lock_);
        if (auto found = pending_.find(reply.id); found != pending_.end()) {
            waiter = std::move(found->second);
            pending_.erase(found);
        } else if (auto gone = late_.find(reply.id); gone != late_.end()) {
            late = std::move(gone->second);
            late_.erase(gone);
        }
    }
    // At most one of waiter and late is set, so a late callback never sees an outcome that was
    // moved into a waiter.
    if (waiter) waiter->resolve(std::move(reply.outcome));
    if (late) late(reply.outcome);
}

void CodexConnection::lost() {
    std::map<std::int64_t, std::shared_ptr<ToviCore::OneShot<Outcome>>> waiters;
    std::map<std::int64_t, LateReply> lates;
    std::vector<LostHandler> handlers;
    {
        std::lock_guard guard(lock_);
        // Makes a second call do nothing, so waiters and handlers hear of the loss once.
        if (!alive_) return;
        alive_ = false;
        waiters.swap(pending_);
        lates.swap(late_);
        for (const auto& [thread, handler] : lostHandlers_) handlers.push_back(handler);
    }
    const LLMError gone(LLMError::Kind::network, "Codex stopped unexpectedly.");
    // All of this runs on local copies without the lock, so the callbacks may use the connection
    // again. Blocked requests are released before the lost handlers run.
    for (auto& [id, waiter] : waiters) waiter->resolve(gone);
    for (auto& [id, late] : lates) late(gone);
    for (auto& handler : handlers)
        if (handler) handler();
}

bool CodexConnection::alive() const {
    std::lock_guard guard(lock_);
    return alive_;
}

// Registering a thread again replaces both of its handlers. The two maps change under one lock, so
// the pair comes and goes together.
void CodexConnection::addThread(const std::string& thread, ThreadHandler handler, LostHandler onLost) {
    std::lock_guard guard(lock_);
    threads_[thread] = std::move(handler);
    lostHandlers_[thread] = std::move(onLost);
}

void CodexConnection::removeThread(const std::string& thread) {
    std::lock_guard guard(lock_);
    threads_.erase(thread);
    lostHandlers_.erase(thread);
}

}  // namespace ToviModels
