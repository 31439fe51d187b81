/*
 * Shares one connection to a Codex child process among callers, and gives out conversation threads
 * on it. A request for a thread first goes through liveConnection, which reuses, joins or makes a
 * connection, then takes the thread started ahead or starts a new one. Pre-starts run in the
 * background and leave their result under lock_, where the next request with equal settings picks
 * it up. Requests to Codex are made without holding lock_, and shutdown is final: later connection
 * attempts throw the cancelled error.
 */
#include "ToviModels/Codex/CodexBackend.h"

#include "ToviModels/Codex/CodexSession.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviModels {

using ToviCore::LLMError;
using ToviCore::SessionConfig;

// Has kind cancelled, so callers can tell a deliberate shutdown from a set-up problem, which is
// reported as notConfigured.
LLMError codexShutDown() { return LLMError(LLMError::Kind::cancelled, "The ChatGPT plan connection was shut down."); }

namespace {

// Spaces and tabs only: line breaks stay.
std::string trimmedBlanks(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    // An all-blank string must leave here, as substr throws when its start is npos. Otherwise "
    // \tgpt x " gives first 2 and last 6, so 5 characters: "gpt x".
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Accepts null, so callers can pass on whatever they took out of connection_. They call it after
// releasing lock_, so other threads needing the lock do not wait for the close.
void closeAndLose(const std::shared_ptr<CodexConnection>& connection) {
    if (!connection) return;
    connection->transport().close();
    connection->lost();
}

}  // namespace

std::shared_ptr<CodexBackend> CodexBackend::make(const ToviCore::ModelChoice& choice, TransportFactory factory,
                                                 CodexTiming timing) {
    if (!factory) factory = realTransport(CodexLocator::Surroundings::current(), timing);
    // The constructor is private, so make_shared cannot reach it. The shared_ptr is required:
    // makeSession, warm and prepare rely on weak_from_this.
    return std::shared_ptr<CodexBackend>(new CodexBackend(choice, std::move(factory), timing));
}

CodexBackend::TransportFactory CodexBackend::realTransport(CodexLocator::Surroundings around, CodexTiming timing) {
    // Runs once per new connection, so the search for the program is repeated after a failure or a
    // lost connection, while `around` stays as captured here.
    return [around = std::move(around), timing]() -> std::shared_ptr<CodexTransport> {
        std::optional<ToviPlatform::Files::Path> executable = CodexLocator::find(around);
        if (!executable)
            throw LLMError(LLMError::Kind::notConfigured,
                           "Codex is not installed. Install it, then run `codex login` in Terminal to use your "
                           "ChatGPT plan.");
        std::vector<std::string> arguments = CodexLocator::leanFlags(*executable, around, timing);
        arguments.push_back("app-server");
        return std::make_shared<ProcessTransport>(
            ProcessTransport::Options{.executable = *executable,
                                      .arguments = std::move(arguments),
                                      .environment = CodexLocator::childEnvironment(around),
                                      .folder = CodexLocator::scratchDirectory()});
    };
}

namespace {

struct ModelAndTier {
    std::string model;
    std::optional<std::string> tier;
};

// A blank model with no tier becomes "gpt-6.2-sol" with "ultrafast"; another model with no tier
// keeps none; a tier named by the choice is kept with either.
ModelAndTier modelAndTier(const ToviCore::ModelChoice& choice) {
    ModelAndTier out{.model = trimmedBlanks(choice.model), .tier = choice.tier};
    if (out.model.empty()) out.model = CodexBackend::defaultModel;
    // Must follow the line that fills in the default model, or a blank choice would get the model
    // without its tier.
    if (!out.tier && out.model == CodexBackend::defaultModel) out.tier = CodexBackend::defaultTier;
    return out;
}

std::string labelOf(const ModelAndTier& chosen) {
    std::string text = std::string("ChatGPT plan \u00B7 ") + chosen.model;
    if (chosen.tier) text += " (" + *chosen.tier + ")";
    return text;
}

}  // namespace

CodexBackend::CodexBackend(const ToviCore::ModelChoice& choice, TransportFactory factory, CodexTiming timing)
    : factory_(std::move(factory)), timing_(timing) {
    // model_ and tier_ are set only here, which is why label and threadParams can read them
    // without lock_.
    auto chosen = modelAndTier(choice);
    model_ = std::move(chosen.model);
    tier_ = std::move(chosen.tier);
}

std::string CodexBackend::labelFor(const ToviCore::ModelChoice& choice) { return labelOf(modelAndTier(choice)); }

CodexBackend::~CodexBackend() {
    std::shared_ptr<CodexConnection> held;
    {
        std::lock_guard guard(lock_);
        held = std::move(connection_);
        prestarted_.reset();
    }
    // Closing comes before the join: a pre-start may be waiting for a reply on this connection,
    // and the close ends that wait. When it wakes, its weak pointer no longer locks, so it leaves
    // without touching the fields.
    closeAndLose(held);
    jobs_.join();
}

std::string CodexBackend::label() const { return labelOf({.model = model_, .tier = tier_}); }

// At most one caller at a time runs connect for a given attempt; callers that arrive meanwhile
// share its result, whether a connection or an error. A stored connection that is no longer alive
// is treated as absent.
std::shared_ptr<CodexConnection> CodexBackend::liveConnection() {
    std::shared_ptr<Attempt> attempt;
    bool mine = false;
    {
        std::lock_guard guard(lock_);
        if (isShutDown_) throw codexShutDown();
        if (connection_ && connection_->alive()) return connection_;
        if (connecting_) {
            attempt = connecting_;
        } else {
            attempt = connecting_ = std::make_shared<Attempt>();
            mine = true;
        }
    }
    if (mine) {
        // The first caller makes the connection; the others wait for it.
        try {
            // lock_ must be free here, because connect takes it and std::mutex is not recursive.
            attempt->result->resolve(connect());
        } catch (...) {
            // A failure has to be resolved too, or the callers waiting on this attempt would get
            // no outcome.
            attempt->result->resolve(std::current_exception());
        }
    }
    Outcome outcome = attempt->result->wait();
    std::shared_ptr<CodexConnection> made;
    bool shutDown = false;
    {
        std::lock_guard guard(lock_);
        // Another caller or shutdown may have cleared this attempt already, and a newer one may
        // stand in its place; the comparison keeps that one. Clearing also means a failure is not
        // remembered: the next call tries again.
        if (connecting_ == attempt) connecting_.reset();
        // If a different live connection is already stored it stays, yet this caller still returns
        // the one its own attempt made.
        if (auto* connection = std::get_if<std::shared_ptr<CodexConnection>>(&outcome)) {
            made = *connection;
            shutDown = isShutDown_;
            // Every caller stores it: a waiter may get here before the
            // maker, after the attempt was cleared.
            if (!shutDown && !(connection_ && connection_ != made && connection_->alive())) connection_ = made;
        }
    }
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
    if (shutDown) {
        // shutdown could not close this connection, since it was not in connection_ when shutdown
        // ran.
        closeAndLose(made);
        throw codexShutDown();
    }
    return made;
}

std::shared_ptr<CodexConnection> CodexBackend::connect() {
    std::shared_ptr<CodexTransport> transport = factory_();
    {
        // Catches a shutdown that came while the factory ran. The throw is outside the try below,
        // so it keeps its cancelled kind instead of being reworded as notConfigured.
        std::lock_guard guard(lock_);
        if (isShutDown_) {
            transport->close();
            throw codexShutDown();
        }
    }
    auto connection = CodexConnection::make(std::move(transport), timing_);
    connection->start();
    try {
        (void)connection->request(
            "initialize",
            JSON::object({{"capabilities", JSON::object({{"experimentalApi", true}})},
                          {"clientInfo", JSON::object({{"name", "tovi"},
                                                       {"title", ToviPlatform::AssistantName::named("@NAME@")},
                                                       {"version", "1.0.0"}})}}),
            30);
        connection->notify("initialized", JSON::object());
        const JSON account = connection->request("account/read", JSON::object(), 30);
        // A reply that is not an object, has no account or has a null one counts as not signed in.
        const JSON* member = account.objectValue() ? account["account"] : nullptr;
        if (!member || member->isNull())
            throw LLMError(LLMError::Kind::notConfigured,
                           "Codex is not signed in. Run `codex login` in Terminal, then try again.");
    } catch (const LLMError& error) {
        // The connection is not yet in connection_, so neither shutdown nor the destructor could
        // reach it; it must be closed here.
        closeAndLose(connection);
        // The sign-in message above passes unchanged; other kinds, such as a failed request, are
        // wrapped so the user sees the cause and a next step.
        if (error.kind == LLMError::Kind::notConfigured) throw;
        throw LLMError(LLMError::Kind::notConfigured, "Codex did not start: " + error.message +
                                                          " Run `codex login` in Terminal if you have not signed in.");
    }
    return connection;
}

// With tools named read and write, the system text is followed by "Use only these tools: read,
// write." and the ban on others. Without tools it is returned unchanged.
std::string CodexBackend::instructions(const SessionConfig& config) {
    if (config.tools.empty()) return config.system;
    std::string names;
    for (const auto& tool : config.tools) names += (names.empty() ? "" : ", ") + tool.name;
    return config.system + "\n\nUse only these tools: " + names +
           ". Do not use apply_patch, MCP resources, sub-agents or any other tool.";
}

// Reads no field guarded by lock_, so prestart can call it while holding the lock and startThread
// without it.
JSON CodexBackend::threadParams(const SessionConfig& config) const {
    JSON::Array tools;
    for (const auto& tool : config.tools) {
        std::optional<JSON> schema = JSON::parse(tool.parameters);
        // Parameters that do not parse, or parse to something else such as [1], are replaced by an
        // object schema with no properties, so the tool is still offered.
        if (!schema || !schema->objectValue())
            schema = JSON::object({{"type", "object"}, {"properties", JSON::object()}});
        tools.push_back(JSON::object(
            {{"type", "function"}, {"name", tool.name}, {"description", tool.description}, {"inputSchema", *schema}}));
    }
    std::vector<std::pair<std::string, JSON>> members{
        {"approvalPolicy", "never"},
        {"baseInstructions", instructions(config)},
        {"config", JSON::object({{"web_search", "disabled"}})},
        {"cwd", CodexLocator::scratchDirectory().string()},
        {"dynamicTools", JSON::array(std::move(tools))},
        {"ephemeral", true},
        {"model", model_},
        {"sandbox", "read-only"},
        {"serviceName", "tovi"},
    };
    // With no tier the member is left out altogether, not sent as null.
    if (tier_) members.emplace_back("serviceTier", *tier_);
    return JSON::object(std::move(members));
}

namespace {

// The thread a reply to "thread/start" names.
std::string startedThread(const JSON& reply) {
    // Each level is checked before the next is read: {"thread":{"id":"t1"}} gives "t1", while a
    // missing or non-string id is a badReply.
    const JSON* thread = reply.objectValue() ? reply["thread"] : nullptr;
    const JSON* id = thread && thread->objectValue() ? (*thread)["id"] : nullptr;
    if (!id || !id->stringValue()) throw LLMError(LLMError::Kind::badReply, "Codex did not start a conversation.");
    return *id->stringValue();
}

}  // namespace

std::string CodexBackend::startThread(const SessionConfig& config, CodexConnection& connection,
                                      const ToviCore::CancelToken* cancel) {
    return startedThread(connection.request("thread/start", threadParams(config), 30, cancel));
}

void CodexBackend::prestart(const std::weak_ptr<CodexBackend>& weak, const SessionConfig& config,
                            const std::shared_ptr<CodexConnection>& connection) {
    // The back-end is held only around its own fields, never during the
    // wait: its owner's release ends it (closing the connection ends the
    // wait), and its destructor joins this.
    JSON params;
    {
        const auto self = weak.lock();
        if (!self) return;
        std::lock_guard guard(self->lock_);
        // Skips the request when a thread for equal settings already waits on this same live
        // connection.
        if (self->isShutDown_ || (self->prestarted_ && self->prestarted_->config == config &&
                                  self->prestarted_->connection == connection && connection->alive()))
            return;
        params = self->threadParams(config);
    }
    std::string thread;
    try {
        thread = startedThread(connection->request("thread/start", params, 30));
    } catch (const std::exception&) {
        // Losing a pre-start costs only time: thread() starts one on demand when none matches.
        return;
    }
    const auto self = weak.lock();
    if (!self) return;
    // self is declared before guard, so the mutex is unlocked before this reference is dropped.
    // The result replaces any earlier pre-start, so the last to finish is kept.
    std::lock_guard guard(self->lock_);
    if (!self->isShutDown_)
        self->prestarted_ = Prestarted{.config = config, .connection = connection, .thread = thread};
}

std::pair<std::shared_ptr<CodexConnection>, std::string> CodexBackend::thread(const SessionConfig& config,
                                                                              const ToviCore::CancelToken* cancel) {
    std::shared_ptr<CodexConnection> connection = liveConnection();
    {
        std::lock_guard guard(lock_);
        // The connection must match as well as the settings, because a thread started on an
        // earlier connection cannot be used on a new one.
        if (prestarted_ && prestarted_->config == config && prestarted_->connection == connection) {
            std::string id = std::move(prestarted_->thread);
            // A thread started ahead is handed out once; leaving it would put two conversations on
            // the same thread.
            prestarted_.reset();
            return {connection, id};
        }
    }
    // Only this step heeds `cancel`; the wait in liveConnection does not.
    return {connection, startThread(config, *connection, cancel)};
}

// The settings are recorded first so that a later warm can use them. Once the session has its
// thread, another is started in the background for the next session with equal settings. The
// cancel token is not used.
std::shared_ptr<ToviCore::ModelSession> CodexBackend::makeSession(const SessionConfig& config,
                                                                  const std::shared_ptr<ToviCore::CancelToken>&) {
    {
        std::lock_guard guard(lock_);
        lastConfig_ = config;
    }
    auto session = CodexSession::make(weak_from_this(), config, label(), timing_);
    session->ensureThread();
    std::shared_ptr<CodexConnection> connection;
    {
        std::lock_guard guard(lock_);
        // A shutdown may have come during ensureThread, so the new session is closed instead of
        // returned.
        if (isShutDown_) {
            session->close();
            throw codexShutDown();
        }
        connection = connection_;
    }
    if (connection && connection->alive()) {
        std::weak_ptr<CodexBackend> weak = weak_from_this();
        // The job captures a weak pointer, so a pending pre-start does not keep the back-end
        // alive.
        jobs_.start([weak, config, connection] { prestart(weak, config, connection); });
    }
    return session;
}

// Failures are swallowed here; a later call that needs the connection tries again and reports its
// own error. Before any settings are recorded, only the connection is made. The pre-start runs on
// the caller's thread, so this returns after it ends.
void CodexBackend::warm() {
    std::shared_ptr<CodexConnection> connection;
    try {
        connection = liveConnection();
    } catch (const std::exception&) {
        return;
    }
    std::optional<SessionConfig> config;
    {
        std::lock_guard guard(lock_);
        config = lastConfig_;
    }
    if (config) prestart(weak_from_this(), *config, connection);
}

void CodexBackend::prepare(const SessionConfig& config) {
    {
        std::lock_guard guard(lock_);
        // Stored before connecting, so the settings remain for a later warm even if the connection
        // fails now.
        lastConfig_ = config;
    }
    std::shared_ptr<CodexConnection> connection;
    try {
        connection = liveConnection();
    } catch (const std::exception&) {
        return;
    }
    prestart(weak_from_this(), config, connection);
}

void CodexBackend::shutdown() {
    std::shared_ptr<CodexConnection> taken;
    {
        std::lock_guard guard(lock_);
        // Set under the same lock as the fields are cleared, so a connection or pre-start that
        // finishes later sees it and does not store its result. Nothing sets it back.
        isShutDown_ = true;
        taken = std::move(connection_);
        connection_.reset();
        prestarted_.reset();
        // The attempt runs on its caller's thread; it sees isShutDown_ and
        // closes what it made.
        connecting_.reset();
    }
    closeAndLose(taken);
}

std::vector<CodexBackend::ModelInfo> CodexBackend::listModels() {
    // Makes the connection if there is none, so listing models can itself start Codex and can fail
    // with the same errors as starting a session.
    std::shared_ptr<CodexConnection> connection = liveConnection();
    return CodexReading::modelList(connection->request("model/list", JSON::object({{"includeHidden", false}}), 20));
}

}  // namespace ToviModels
